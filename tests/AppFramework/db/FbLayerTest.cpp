/*
 * Checks the Firebird access layer against a real embedded database that is built anew for each
 * fixture test; the parser test alone runs without one. Tables and seed rows go in through
 * ScriptRunner on the connection, while statements and data sets work in the fixture's single
 * transaction and read the results back there. The tests run from parameter parsing through value
 * round trips, error codes and script splitting to the editing, searching and calculated fields of
 * TDataSet. Since every fixture test has its own file, keys such as 1, 2 and 3 can be reused
 * freely.
 */
#include "TestDb.h"
#include "db/DataSet.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "db/ScriptRunner.h"
#include "db/SqlParams.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Member order carries the lifetimes: tra is built on conn, so conn has to be declared before it,
// and destruction in reverse order ends the transaction object first and removes the temporary
// directory last.
class FbLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("t.fdb"));
        TestDb::MakeEmptyDatabase(path);
        conn.attach(TestDb::Embedded(path));
        // The column order is relied on further down: insertAndRead binds and returns values in
        // this order, and the tests index the row by it, so a new column belongs at the end and in
        // the insert statement too.
        ScriptRunner(conn).run(QStringLiteral(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, I INTEGER, B BIGINT, N NUMERIC(15,2),"
            " D DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, V VARCHAR(100), C CHAR(10),"
            " TB BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY, BO BOOLEAN);"));
    }
    void TearDown() override
    {
        // Ending the transaction comes before closing the connection it runs on. What a test wrote
        // through tra is thrown away here.
        tra.rollback();
        conn.detach();
    }
    // Takes one value per column with the key in values[0], and returns the row in the same order,
    // so row[i] answers values[i]. The insert is not committed; the select sees it because both
    // statements share tra.
    QVariantList insertAndRead(const QVariantList& values)
    {
        FbStatement ins(tra);
        ins.prepare(QStringLiteral("insert into T (ID, S, I, B, N, D, DT, TM, TS, V, C, TB, BB, BO) values "
                                   "(:ID, :S, :I, :B, :N, :D, :DT, :TM, :TS, :V, :C, :TB, :BB, :BO)"));
        for (int i = 0; i < values.size(); ++i) ins.setParam(i, values[i]);
        ins.execute();
        FbStatement sel(tra);
        sel.prepare(QStringLiteral("select * from T where ID = :ID"));
        sel.setParam(QStringLiteral("ID"), values[0]);
        sel.execute();
        // EXPECT and not ASSERT, because the fatal form returns without a value and so compiles
        // only in void functions.
        EXPECT_TRUE(sel.fetch());
        return sel.row();
    }
    QTemporaryDir dir;
    QString path;
    FbConnection conn;
    FbTransaction tra{conn};
};

TEST(SqlParamsParse, NamedPositionalQuotedAndComments)
{
    // Four placeholders should survive: :id, ?, :V_2 and :ID. The colons inside the literal, the
    // quoted identifier and the two comments are plain text, and the newline ends the first
    // comment, so :V_2 counts again.
    const ParsedSql p = parseSqlParams(QStringLiteral(
        "select ':X' as a, \"A:B\" from T where ID = :id and N = ? -- :C\n and V = :V_2 /* :D */ and I = :ID"));
    // Names come back in upper case, a bare ? has an empty name, and a repeated name keeps an
    // entry per occurrence, so an index in the list is also the position of the ? in the rewritten
    // SQL.
    EXPECT_EQ(p.names, (QStringList{QStringLiteral("ID"), QString(), QStringLiteral("V_2"), QStringLiteral("ID")}));
    EXPECT_TRUE(p.sql.contains(QStringLiteral("':X'")));
    EXPECT_TRUE(p.sql.contains(QStringLiteral("-- :C")));
    EXPECT_EQ(p.sql.count(u'?'), 4);
}

TEST_F(FbLayer, EveryTypeRoundTrips)
{
    const QDate d(2026, 2, 28);
    const QTime t(13, 45, 7, 120);
    const QDateTime ts(QDate(2031, 12, 31), QTime(23, 59, 59));
    QByteArray bin;
    for (int i = 0; i < 70000; ++i) bin.append(char(i % 256));   // spans several blob segments
    const QString cyr = QStringLiteral("Иван Петров Ъгълов – ё");
    const QVariantList row = insertAndRead({1, 7, -123456, qlonglong(9000000000LL), 1234.56, 0.1 + 0.2, d, t, ts,
                                            QStringLiteral("Пловдив, ул. „Марица“ 5"), QStringLiteral("АБВ"),
                                            cyr, bin, true});
    EXPECT_EQ(row[1].toInt(), 7);
    EXPECT_EQ(row[2].toInt(), -123456);
    EXPECT_EQ(row[3].toLongLong(), 9000000000LL);
    // N is a scaled decimal in the database, so it is compared with a tolerance. The DOUBLE
    // PRECISION column below must return the identical value: 0.1 + 0.2 is not exactly 0.3, and
    // rounding on the way would show.
    EXPECT_DOUBLE_EQ(row[4].toDouble(), 1234.56);
    EXPECT_EQ(row[5].toDouble(), 0.1 + 0.2);
    EXPECT_EQ(row[6].toDate(), d);
    EXPECT_EQ(row[7].toTime(), t);
    EXPECT_EQ(row[8].toDateTime(), ts);
    EXPECT_EQ(row[9].toString(), QStringLiteral("Пловдив, ул. „Марица“ 5"));
    EXPECT_EQ(row[10].toString(), QStringLiteral("АБВ"));   // CHAR padding removed
    EXPECT_EQ(row[11].toString(), cyr);
    EXPECT_EQ(row[12].toByteArray(), bin);
    EXPECT_EQ(row[13].toBool(), true);
}

TEST_F(FbLayer, NullsStayNull)
{
    // The key 2 plus thirteen invalid QVariants fill the fourteen columns, so each nullable type
    // is bound as null once.
    QVariantList vals{2};
    for (int i = 1; i < 14; ++i) vals << QVariant();
    const QVariantList row = insertAndRead(vals);
    for (int i = 1; i < 14; ++i) EXPECT_TRUE(row[i].isNull()) << "column " << i;
}

TEST_F(FbLayer, TextIsStoredInTheDatabaseCharacterSet)
{
    insertAndRead({3, 0, 0, 0, 0, 0, QDate(2020, 1, 1), QTime(0, 0), QDateTime(QDate(2020, 1, 1), QTime(0, 0)),
                   QStringLiteral("Щастие"), QString(), QString(), QByteArray(), false});
    FbStatement st(tra);
    // rdb$database holds a single row, so the cross join adds the character set name without
    // multiplying the rows of T. In UTF-8 the six Cyrillic letters would take 12 octets instead of
    // 6.
    st.prepare(QStringLiteral("select octet_length(V), rdb$character_set_name from T cross join rdb$database where ID = 3"));
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toInt(), 6);   // one byte per letter: WIN1251
    EXPECT_EQ(st.value(1).toString(), QStringLiteral("WIN1251"));
}

TEST_F(FbLayer, ServerErrorsCarryTextAndCode)
{
    struct Case { const char* sql; int sqlCode; const char* text; };
    const Case cases[] = {
        {"insert into NO_SUCH_TABLE values (1)", -204, "NO_SUCH_TABLE"},
        {"insert into T (ID) values (NULL)", -625, "ID"},
        {"select 1/0 from rdb$database", -802, "divide"},
    };
    for (const auto& c : cases) {
        try {
            FbStatement st(tra);
            st.prepare(QString::fromLatin1(c.sql));
            st.execute();
            // A select may run into its error only when a row is computed, as with 1/0, so it is
            // fetched as well; an error from prepare, execute or fetch ends in the same catch.
            if (st.kind() == FbStatement::Kind::Select) st.fetch();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const FbError& e) {
            EXPECT_EQ(e.sqlCode(), c.sqlCode) << c.sql;
            EXPECT_TRUE(e.message().contains(QLatin1String(c.text), Qt::CaseInsensitive)) << e.message().toStdString();
        }
    }
    // a duplicate key
    FbStatement st(tra);
    st.prepare(QStringLiteral("insert into T (ID) values (?)"));
    st.setParam(0, 10);
    // The first insert stands outside the try because it has to succeed. The second execute reuses
    // the bound value 10 and thereby repeats the key.
    st.execute();
    try {
        st.execute();
        ADD_FAILURE() << "duplicate accepted";
    } catch (const FbError& e) {
        EXPECT_EQ(e.sqlCode(), -803);
    }
}

TEST_F(FbLayer, ScriptRunnerHandlesTerminatorsCommentsAndCommit)
{
    const QString script = QStringLiteral(
        "SET SQL DIALECT 3;\nSET NAMES UTF8;\n"
        "/* a table ; with a semicolon in the comment */\n"
        "CREATE TABLE X (A INTEGER, S VARCHAR(20)); -- trailing ; comment\n"
        "INSERT INTO X VALUES (1, 'a;b');\nCOMMIT;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P (IN_A INTEGER) RETURNS (OUT_A INTEGER) AS\n"
        "BEGIN\n  OUT_A = IN_A * 2;\n  SUSPEND;\nEND^\n"
        "SET TERM ; ^\n"
        "INSERT INTO X VALUES (2, 'Ж');\n");
    // The seven are SET SQL DIALECT, SET NAMES, CREATE TABLE, INSERT, COMMIT, CREATE PROCEDURE and
    // the last INSERT. Semicolons in comments, in 'a;b' and in the procedure body must not split
    // anything.
    EXPECT_EQ(ScriptRunner::splitStatements(script).size(), 7);   // the two SET TERM lines are consumed
    ScriptRunner(conn).run(script);
    FbStatement st(tra);
    // Three scalar subqueries check the run at once: both inserts arrived, the procedure doubles
    // 21 to 42, and the literal kept its semicolon.
    st.prepare(QStringLiteral("select (select count(*) from X), (select OUT_A from P(21)), (select S from X where A = 1) from rdb$database"));
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toInt(), 2);
    EXPECT_EQ(st.value(1).toInt(), 42);
    EXPECT_EQ(st.value(2).toString(), QStringLiteral("a;b"));
}

TEST_F(FbLayer, ScriptErrorNamesTheStatement)
{
    try {
        // The first statement is valid, so the message has to quote the second one, where 'x'
        // cannot become an integer.
        ScriptRunner(conn).run(QStringLiteral("CREATE TABLE Y (A INTEGER);\nINSERT INTO Y VALUES ('x');\n"));
        FAIL() << "no error";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("INSERT INTO Y"))) << e.message().toStdString();
    }
}

TEST_F(FbLayer, DataSetEditsThroughItsOwnStatements)
{
    TDataSet ds(tra);
    ds.setSelectSQL(QStringLiteral("select ID, V, N from T where ID >= :MIN_ID order by ID"));
    ds.setParam(QStringLiteral("MIN_ID"), 100);
    ds.setInsertSQL(QStringLiteral("insert into T (ID, V, N) values (:ID, :V, :N)"));
    // OLD_ID stands for the key before the edit. Without it, changing 101 to 201 would look for a
    // row 201 that does not exist yet.
    ds.setModifySQL(QStringLiteral("update T set ID = :ID, V = :V, N = :N where ID = :OLD_ID"));
    ds.setDeleteSQL(QStringLiteral("delete from T where ID = :OLD_ID"));
    ds.setRefreshSQL(QStringLiteral("select ID, V, N from T where ID = :ID"));
    int posts = 0, scrolls = 0;
    // Fills N when the operator left it empty; the value 1.5 is looked for again after the reopen,
    // which proves that it reached the database.
    ds.beforePost = [&](TDataSet& d) {
        ++posts;
        if (d.field(QStringLiteral("N")).isNull()) d.setField(QStringLiteral("N"), 1.5);
    };
    ds.afterScroll = [&](TDataSet&) { ++scrolls; };
    ds.open();
    EXPECT_TRUE(ds.isEmpty());
    for (int id : {100, 101, 102}) {
        ds.append();
        ds.setField(QStringLiteral("ID"), id);
        ds.setField(QStringLiteral("V"), QStringLiteral("ред %1").arg(id));
        ds.post();
    }
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(ds.recordCount(), 3);
    ASSERT_TRUE(ds.locate(QStringLiteral("ID"), 101));
    ds.edit();
    ds.setField(QStringLiteral("ID"), 201);
    ds.post();
    EXPECT_EQ(ds.field(QStringLiteral("ID")).toInt(), 201);
    ds.first();
    ds.remove();
    // Reading again makes the checks below look at stored rows: 100 was deleted and 101 became
    // 201, which leaves 102 and 201.
    ds.reopen(QStringLiteral("ID"));
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_FALSE(ds.locate(QStringLiteral("ID"), 100));
    ASSERT_TRUE(ds.locate(QStringLiteral("ID"), 201));
    EXPECT_EQ(ds.field(QStringLiteral("V")).toString(), QStringLiteral("ред 101"));
    EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("N")).toDouble(), 1.5);
    EXPECT_GT(scrolls, 0);
}

TEST_F(FbLayer, LocateMatchesAllFieldsNotJustTheFirst)
{
    // Rows 1 and 2 share I = 5, so a search by the first field alone would stop at row 1. For the
    // miss, 6 and 'a' both occur, but in different rows.
    ScriptRunner(conn).run(QStringLiteral("INSERT INTO T (ID, I, V) VALUES (1, 5, 'a');"
                                          "INSERT INTO T (ID, I, V) VALUES (2, 5, 'b');"
                                          "INSERT INTO T (ID, I, V) VALUES (3, 6, 'b');"));
    TDataSet ds(tra);
    ds.setSelectSQL(QStringLiteral("select ID, I, V from T order by ID"));
    ds.open();
    ASSERT_TRUE(ds.locate(QStringList{QStringLiteral("I"), QStringLiteral("V")}, QVariantList{5, QStringLiteral("b")}));
    EXPECT_EQ(ds.field(QStringLiteral("ID")).toInt(), 2);
    EXPECT_FALSE(ds.locate(QStringList{QStringLiteral("I"), QStringLiteral("V")}, QVariantList{6, QStringLiteral("a")}));
    EXPECT_EQ(ds.field(QStringLiteral("ID")).toInt(), 2);   // a miss keeps the position
}

TEST_F(FbLayer, CalculatedFieldsAreComputedOncePerRow)
{
    ScriptRunner(conn).run(QStringLiteral("INSERT INTO T (ID, N) VALUES (1, 10);INSERT INTO T (ID, N) VALUES (2, 20);"));
    TDataSet ds(tra);
    ds.setSelectSQL(QStringLiteral("select ID, N from T order by ID"));
    int calls = 0;
    ds.setCalcFields({QStringLiteral("DOUBLE_N")}, [&](const TDataSet&, const QVariantList& row, QVariantList& calc) {
        ++calls;
        // row[1] is N, the second column of the select, and calc[0] is the first name in the list
        // given to setCalcFields.
        calc[0] = row[1].toDouble() * 2;
    });
    ds.open();
    ds.last();
    EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("DOUBLE_N")).toDouble(), 40.0);
    ds.first();
    // Two rows give two calls, although last() and first() visit them again and a field was read.
    EXPECT_EQ(calls, 2);
}

} // namespace
