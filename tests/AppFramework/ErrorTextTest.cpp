// The operator's words for database errors, checked on errors the engine
// really raises: each case provokes its error on an embedded database.
#include "ErrorLog.h"
#include "ErrorText.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "db/DataSet.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "db/ScriptRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

namespace {

// Gives each test a small database of its own, built so that every rule in it can be broken by one
// short statement: a key, a short text column, a required field, a check, a reference between two
// tables and a procedure that refuses.
class ErrorText : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("e.fdb"));
        TestDb::MakeEmptyDatabase(path);
        conn.attach(TestDb::Embedded(path));
        // The terminator is switched to "^" around the procedure because its body contains a
        // semicolon, which would otherwise end the statement too early. Kind 1 is referenced by
        // item 1, so deleting it breaks the reference.
        ScriptRunner(conn).run(QStringLiteral(
            "CREATE TABLE KINDS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(5) NOT NULL,"
            " QTY INTEGER CHECK (QTY >= 0));"
            "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, KIND_ID INTEGER REFERENCES KINDS(ID));"
            "CREATE EXCEPTION E_REFUSED 'Операцията не е разрешена.';"
            "SET TERM ^ ;"
            "CREATE PROCEDURE REFUSE AS BEGIN EXCEPTION E_REFUSED; END^"
            "SET TERM ; ^"
            "INSERT INTO KINDS (ID, NAME) VALUES (1, 'ring');"
            "INSERT INTO ITEMS (ID, KIND_ID) VALUES (1, 1);"));
    }
    // Tests may end with a transaction open or with the connection already detached, hence the two
    // checks. The rollback comes first because Firebird refuses to detach while a transaction is
    // active.
    void TearDown() override
    {
        if (tra.isActive()) tra.rollback();
        if (conn.isConnected()) conn.detach();
    }
    // Leaves the transaction open, so the caller decides whether the work is committed or rolled
    // back.
    void exec(FbTransaction& t, const QString& sql)
    {
        FbStatement st(t);
        st.prepare(sql);
        st.execute();
    }
    // The error the statement raises; fails the test when there is none.
    FbError raised(const std::function<void()>& fn)
    {
        try {
            fn();
        } catch (const FbError& e) {
            return e;
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and an empty error is handed back to let the caller go on.
        ADD_FAILURE() << "no error";
        return FbError(QString());
    }
    // Members are destroyed in reverse order, so the transaction goes before its connection and
    // the directory with the database file goes last.
    QTemporaryDir dir;
    QString path;
    FbConnection conn;
    FbTransaction tra{conn};
};

// One statement and what its error has to become. Both texts are fragments, so the wording around
// them may change without breaking the test.
struct Case {
    const char* name;
    const char* sql;
    TErrorKind kind;
    const char* lead;        // a part of the lead text
    const char* engineText;  // a part of the engine's text, in the details
};

TEST_F(ErrorText, StatementErrorsGetTheirOwnLeadAndKeepTheEngineTextInTheDetails)
{
    // The two reference errors share their kind and the engine's words but need different leads:
    // deleting kind 1 fails because an item uses it, inserting an item of kind 99 fails because
    // there is no such kind. The text that is too long has eight characters for a column of five.
    const Case cases[] = {
        {"duplicate key", "insert into KINDS (ID, NAME) values (1, 'x')", TErrorKind::Duplicate,
         "Такъв запис вече съществува", "violation of PRIMARY or UNIQUE KEY"},
        {"too long", "update KINDS set NAME = 'bracelet' where ID = 1", TErrorKind::TooLong, "твърде дълга",
         "string right truncation"},
        {"row used elsewhere", "delete from KINDS where ID = 1", TErrorKind::UsedElsewhere,
         "Записът се използва другаде", "FOREIGN KEY"},
        {"missing parent", "insert into ITEMS (ID, KIND_ID) values (2, 99)", TErrorKind::UsedElsewhere,
         "вече не съществува", "FOREIGN KEY"},
        {"empty required field", "insert into KINDS (ID, NAME) values (2, null)", TErrorKind::Invalid,
         "задължително поле", "validation error"},
        {"check", "update KINDS set QTY = -1 where ID = 1", TErrorKind::Invalid, "Проверете въведените данни",
         "CHECK constraint"},
        {"procedure refuses", "execute procedure REFUSE", TErrorKind::RuleOfDatabase, "Операцията не е разрешена.",
         "E_REFUSED"},
        {"no case of its own", "update KINDS set QTY = 1 / 0 where ID = 1", TErrorKind::Other,
         "Грешка при работа с базата данни", "divide by zero"},
    };
    // The cases share one transaction. A statement that fails is undone by itself, so row 1 is
    // unchanged for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FbError e = raised([&] { exec(tra, QString::fromUtf8(c.sql)); });
        const TErrorReport r = DescribeError(e);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_TRUE(r.lead.contains(QString::fromUtf8(c.lead))) << r.lead.toStdString();
        EXPECT_TRUE(r.details.contains(QString::fromUtf8(c.engineText), Qt::CaseInsensitive)) << r.details.toStdString();
        // the same words for the error seen as a std::exception (the event loop's catch)
        EXPECT_EQ(DescribeError(static_cast<const std::exception&>(e)).lead, r.lead);
    }
}

TEST_F(ErrorText, ARowAnotherAttachmentChangesIsReportedAsLocked)
{
    FbConnection other;
    other.attach(TestDb::Embedded(path));
    FbTransaction otherTra(other);
    exec(otherTra, QStringLiteral("update KINDS set NAME = 'chain' where ID = 1"));   // left uncommitted
    // Both attachments are driven from this one thread, so the update has to fail and not wait for
    // the other side, which cannot finish before this line returns.
    const FbError e = raised([&] { exec(tra, QStringLiteral("update KINDS set NAME = 'coin' where ID = 1")); });
    const TErrorReport r = DescribeError(e);
    EXPECT_EQ(r.kind, TErrorKind::RowLocked);
    EXPECT_TRUE(r.lead.startsWith(QStringLiteral("Записът се променя в момента от друго работно място")));
    EXPECT_TRUE(r.details.contains(QStringLiteral("conflict"), Qt::CaseInsensitive)) << r.details.toStdString();
    // Ends the other transaction before its connection is detached.
    otherTra.rollback();
    other.detach();
}

TEST_F(ErrorText, SavingARowAnotherWorkstationDeletedSaysSoAndKeepsTheEdit)
{
    exec(tra, QStringLiteral("insert into KINDS (ID, NAME) values (2, 'coin')"));
    // Without the commit the other attachment could not see the row, let alone delete it.
    tra.commit();
    TDataSet ds(tra);
    ds.setSelectSQL(QStringLiteral("select ID, NAME from KINDS where ID = 2"));
    // OLD_ID stands for the key as it was before the edit, so the row is found by its original
    // value.
    ds.setModifySQL(QStringLiteral("update KINDS set NAME = :NAME where ID = :OLD_ID"));
    ds.open();
    ds.edit();
    ds.setField(QStringLiteral("NAME"), QStringLiteral("bar"));
    {
        FbConnection other;
        other.attach(TestDb::Embedded(path));
        FbTransaction otherTra(other);
        exec(otherTra, QStringLiteral("delete from KINDS where ID = 2"));
        otherTra.commit();
        other.detach();
    }
    TErrorReport r;
    try {
        // The row was deleted after it was read, so the update has nothing to change, and that
        // must be reported as an error and not pass as a save.
        ds.post();
        ADD_FAILURE() << "the post went through";
    } catch (const std::exception& e) {
        r = DescribeError(e);
    }
    EXPECT_EQ(r.kind, TErrorKind::RowDeleted);
    EXPECT_TRUE(r.lead.startsWith(QStringLiteral("Записът е изтрит от друго работно място"))) << r.lead.toStdString();
    EXPECT_EQ(ds.state(), TDataSet::State::Edit);   // the operator still has the typed values
    ds.cancel();
}

TEST_F(ErrorText, AttachErrorsSayWhatIsWrongWithTheFile)
{
    // Releases the fixture's hold on the file, so that the attachments below are the first to open
    // it in its changed state.
    conn.detach();
    // not a database at all
    const QString junk = dir.filePath(QStringLiteral("junk.fdb"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file exists and has content, so the error is about what is in it and not about a
        // missing or empty file.
        f.write(QByteArray(16384, 'x'));
    }
    FbConnection c;
    // The same connection object is used for all three attempts, so a failed attach must leave it
    // ready for another.
    TErrorReport r = DescribeError(raised([&] { c.attach(TestDb::Embedded(junk)); }));
    EXPECT_EQ(r.kind, TErrorKind::Damaged);
    EXPECT_TRUE(r.lead.contains(QStringLiteral("повредена"))) << r.lead.toStdString();
    EXPECT_TRUE(r.details.contains(QStringLiteral("not a valid database"))) << r.details.toStdString();

    // a file that may only be read
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    r = DescribeError(raised([&] { c.attach(TestDb::Embedded(path)); }));
    // Put back straight after the attempt, ahead of the checks.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(r.kind, TErrorKind::ReadOnly) << r.details.toStdString();
    EXPECT_TRUE(r.lead.contains(QStringLiteral("само за четене")));

    // no server where the settings point
    FbConnectParams remote;
    // Firebird's host/port:path form, aimed at a local port where no server is expected to listen.
    // The connection fails before any login, so the password plays no part.
    remote.database = QStringLiteral("127.0.0.1/1:") + path;
    remote.embedded = false;
    remote.password = QStringLiteral("x");
    r = DescribeError(raised([&] { c.attach(remote); }));
    EXPECT_EQ(r.kind, TErrorKind::ServerUnreachable) << r.details.toStdString();
    EXPECT_TRUE(r.lead.startsWith(QStringLiteral("Няма връзка със сървъра")));
}

TEST_F(ErrorText, ADatabaseAnotherProgramHoldsIsReportedAsInUse)
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty()) GTEST_SKIP() << "isql-fb (firebird3.0-utils) is not installed";
    // The embedded engine keeps the file to itself, so this process has to let go before the other
    // program can open it.
    conn.detach();
    QProcess holder;
    holder.start(isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
    ASSERT_TRUE(holder.waitForStarted(5000));
    // An answer to a query proves that the program has really attached. Having started is not
    // enough, since the attempt below could then come first.
    holder.write("select 'held' from rdb$database;\n");
    QByteArray out;
    while (!out.contains("held") && holder.waitForReadyRead(10000)) out += holder.readAllStandardOutput();
    ASSERT_TRUE(out.contains("held")) << out.constData();

    FbConnection c;
    const TErrorReport r = DescribeError(raised([&] { c.attach(TestDb::Embedded(path)); }));
    // The end of its input makes isql quit and release the file. Waiting for its exit before that
    // would only run into the timeout.
    holder.closeWriteChannel();
    holder.waitForFinished(5000);
    EXPECT_EQ(r.kind, TErrorKind::DatabaseInUse) << r.details.toStdString();
    EXPECT_TRUE(r.lead.contains(QStringLiteral("заета от друга програма")));
}

TEST_F(ErrorText, WrongPasswordOnTheTestServer)
{
    // The test needs a running server and is skipped, not failed, on a machine where none is
    // named.
    const QString host = qEnvironmentVariable("KORVINA_TEST_FB_HOST");
    if (host.isEmpty()) GTEST_SKIP() << "no test Firebird server (KORVINA_TEST_FB_HOST)";
    FbConnectParams remote;
    remote.database = host + u':' + path;
    remote.embedded = false;
    remote.password = QStringLiteral("certainly-not-the-password");
    // Never attached successfully in this test, so there is nothing to detach at the end.
    FbConnection c;
    const TErrorReport r = DescribeError(raised([&] { c.attach(remote); }));
    EXPECT_EQ(r.kind, TErrorKind::WrongPassword) << r.details.toStdString();
    EXPECT_TRUE(r.lead.startsWith(QStringLiteral("Грешно потребителско име или парола")));
}

TEST(ErrorTextOther, TheProgramsOwnTextsStayAndForeignOnesGetAGeneralLead)
{
    // An error made from a text alone carries words already meant for the operator. They become
    // the lead unchanged, with nothing left for the details.
    const TErrorReport own = DescribeError(FbError(QStringLiteral("Паролата не е сменена!")));
    EXPECT_EQ(own.lead, QStringLiteral("Паролата не е сменена!"));
    EXPECT_TRUE(own.details.isEmpty());

    // An exception from elsewhere is of no use to the operator, so its text moves to the details
    // under a general lead.
    const TErrorReport foreign = DescribeError(std::runtime_error("vector::_M_range_check"));
    EXPECT_TRUE(foreign.lead.startsWith(QStringLiteral("Възникна неочаквана грешка")));
    EXPECT_EQ(foreign.details, QStringLiteral("vector::_M_range_check"));
}

TEST(ErrorLogFile, EntriesAreOneLineWithTimeBoundedAndTheFileRotates)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("korvina.log"));
    // The path is shared by the whole program, so entries written from here on go to this file
    // until it is set again.
    ErrorLog::SetPath(log);
    ReportError(TErrorReport{TErrorKind::Other, QStringLiteral("Водеща"), QStringLiteral("ред 1\nред 2")});
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString first = QString::fromUtf8(f.readAll());
    f.close();
    // The line break inside the details has become " | ", the same mark that separates the lead
    // from the details, so one report stays one line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Водеща \\| ред 1 \\| ред 2\n$"))
                    .match(first).hasMatch()) << first.toStdString();

    // Three times the limit, so the entry has to be cut.
    ErrorLog::Append(QString(ErrorLog::kMaxLine * 3, u'я'));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    ASSERT_GE(lines.size(), 2);
    // Decoded first, because the limit counts characters and this letter takes two bytes in UTF-8.
    // The 30 extra leave room for the time in front.
    EXPECT_LE(QString::fromUtf8(lines[1]).size(), ErrorLog::kMaxLine + 30);

    {
        // Fills the file past its limit directly, without writing that many entries.
        QFile big(log);
        ASSERT_TRUE(big.open(QIODevice::Append));
        big.write(QByteArray(ErrorLog::kMaxBytes + 1, 'x'));
    }
    ErrorLog::Append(QStringLiteral("след смяната"));
    EXPECT_TRUE(QFile::exists(log + QStringLiteral(".1")));
    // The old content has moved to the ".1" file, and the new one holds just the short entry that
    // set off the change.
    EXPECT_LT(QFile(log).size(), 200);
    // Clears the shared path, so that later tests do not log into a directory that is about to be
    // removed.
    ErrorLog::SetPath(QString());
}

} // namespace
