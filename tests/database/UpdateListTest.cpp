// The update list: an older database brought to the current version through
// the program's real start-up is, object for object, a new database.
#include "data/DM.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "data/UpdatesDM.h"
#include "db/FbStatement.h"
#include "db/ScriptRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

namespace {

QString fixtureScript()
{
    QFile f(QStringLiteral(KORVINA_BEFORE_UPDATES));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no fixture script");
    return QString::fromUtf8(f.readAll());
}

// A data folder with a shop database at `version`: the schema as it stood
// before the list, then the program's own items up to that version (without
// the finishing step, as the program that wrote them had none).
struct OldShop {
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    QStringList messages;
    MessageSink saved;

    explicit OldShop(int version)
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        const QString db = database();
        FbConnection::createDatabase(TestDb::Embedded(db));
        {
            FbConnection conn;
            conn.attach(TestDb::Embedded(db));
            ScriptRunner(conn).run(fixtureScript());
            conn.detach();
        }
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        if (version > 10079) {
            Tdm dm(paths, settings.get());
            dm.ApplyConnectionParams();
            dm.IBDatabase.attach(dm.ConnectParams());
            dm.IBTransaction.start();
            if (!dm.RunUpdateList([] { return std::make_unique<TUpdatesDM>(); }, 10079, version))
                throw std::runtime_error("the fixture could not be brought to its version");
            dm.IBTransaction.commit();
            dm.IBDatabase.detach();
        }
        saved = Messages();
        Messages().systemError = [this](const QString& c, const QString& t) { messages << c + u'|' + t; };
        Messages().message = [this](MsgKind, const QString& t) { messages << t; };
        Messages().errorReport = [this](const QString&, const QString& lead, const QString& details) {
            messages << lead + u'|' + details;
        };
    }
    ~OldShop() { Messages() = saved; }
    QString database() const { return paths.file(QStringLiteral(".bvd000")); }
};

QList<QVariantList> rows(const QString& db, const QString& sql)
{
    FbConnection conn;
    conn.attach(TestDb::Embedded(db));
    QList<QVariantList> out;
    {
        FbTransaction tra(conn);
        FbStatement st(tra);
        st.prepare(sql);
        st.execute();
        while (st.fetch()) out << st.row();
        st.close();
        tra.commit();
    }
    conn.detach();
    return out;
}

QVariant value(const QString& db, const QString& sql)
{
    const auto r = rows(db, sql);
    return r.isEmpty() ? QVariant() : r.first().value(0);
}

// Names the engine makes up differ from database to database.
QString norm(const QVariant& v)
{
    QString s = v.toString().trimmed();
    if (s.startsWith(QStringLiteral("RDB$")) && s.size() > 4 && s[4].isDigit()) return QStringLiteral("RDB$*");
    if (s.startsWith(QStringLiteral("INTEG_"))) return QStringLiteral("INTEG_*");
    return s;
}

QString line(const QVariantList& r)
{
    QStringList parts;
    for (const QVariant& v : r) parts << (v.isNull() ? QStringLiteral("<null>") : norm(v));
    return parts.join(u'|');
}

// Everything that makes the schema, one line per object or part, in a fixed order.
QStringList describe(const QString& db)
{
    const char* const queries[] = {
        // tables and views; a view's source as written
        "select 'relation', r.RDB$RELATION_NAME, r.RDB$RELATION_TYPE, r.RDB$VIEW_SOURCE from RDB$RELATIONS r "
        "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        // columns with their position, type, default, nullability and domain
        "select 'field', rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION, rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, "
        "f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_SCALE, f.RDB$SEGMENT_LENGTH, f.RDB$CHARACTER_SET_ID, "
        "coalesce(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), coalesce(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE), "
        "rf.RDB$FIELD_SOURCE, f.RDB$COMPUTED_SOURCE "
        "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 2, 3",
        // user domains
        "select 'domain', f.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$DEFAULT_SOURCE, f.RDB$NULL_FLAG "
        "from RDB$FIELDS f where f.RDB$FIELD_NAME not starting with 'RDB$' and f.RDB$FIELD_NAME not starting with 'MON$' "
        "and f.RDB$FIELD_NAME not starting with 'SEC$' and coalesce(f.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        // indexes with their columns or expression
        "select 'index', i.RDB$INDEX_NAME, i.RDB$RELATION_NAME, coalesce(i.RDB$UNIQUE_FLAG, 0), coalesce(i.RDB$INDEX_TYPE, 0), "
        "coalesce(i.RDB$INDEX_INACTIVE, 0), i.RDB$EXPRESSION_SOURCE, "
        "(select list(trim(s.RDB$FIELD_NAME), ',') from (select s2.RDB$FIELD_NAME from RDB$INDEX_SEGMENTS s2 "
        "  where s2.RDB$INDEX_NAME = i.RDB$INDEX_NAME order by s2.RDB$FIELD_POSITION) s) "
        "from RDB$INDICES i where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 order by 3, 2",
        // constraints: keys by their index, not-null by their column
        "select 'constraint', c.RDB$CONSTRAINT_TYPE, c.RDB$RELATION_NAME, c.RDB$CONSTRAINT_NAME, c.RDB$INDEX_NAME, "
        "(select first 1 cc.RDB$TRIGGER_NAME from RDB$CHECK_CONSTRAINTS cc where cc.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME "
        "  and c.RDB$CONSTRAINT_TYPE = 'NOT NULL') "
        "from RDB$RELATION_CONSTRAINTS c join RDB$RELATIONS r on r.RDB$RELATION_NAME = c.RDB$RELATION_NAME "
        "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 3, 2, 6, 4",
        // procedures and functions: source and parameters
        "select 'procedure', p.RDB$PROCEDURE_NAME, p.RDB$PROCEDURE_SOURCE from RDB$PROCEDURES p "
        "where coalesce(p.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'parameter', pp.RDB$PROCEDURE_NAME, pp.RDB$PARAMETER_TYPE, pp.RDB$PARAMETER_NUMBER, pp.RDB$PARAMETER_NAME, "
        "f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_SCALE "
        "from RDB$PROCEDURE_PARAMETERS pp join RDB$FIELDS f on f.RDB$FIELD_NAME = pp.RDB$FIELD_SOURCE "
        "where coalesce(pp.RDB$SYSTEM_FLAG, 0) = 0 order by 2, 3, 4",
        "select 'function', fn.RDB$FUNCTION_NAME, fn.RDB$FUNCTION_SOURCE, fn.RDB$DETERMINISTIC_FLAG from RDB$FUNCTIONS fn "
        "where coalesce(fn.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'argument', a.RDB$FUNCTION_NAME, a.RDB$ARGUMENT_POSITION, a.RDB$ARGUMENT_NAME, f.RDB$FIELD_TYPE "
        "from RDB$FUNCTION_ARGUMENTS a left join RDB$FIELDS f on f.RDB$FIELD_NAME = a.RDB$FIELD_SOURCE "
        "join RDB$FUNCTIONS fn on fn.RDB$FUNCTION_NAME = a.RDB$FUNCTION_NAME "
        "where coalesce(fn.RDB$SYSTEM_FLAG, 0) = 0 order by 2, 3",
        // triggers of the shop's tables (not those the engine makes for checks)
        "select 'trigger', t.RDB$TRIGGER_NAME, t.RDB$RELATION_NAME, t.RDB$TRIGGER_TYPE, t.RDB$TRIGGER_SEQUENCE, "
        "coalesce(t.RDB$TRIGGER_INACTIVE, 0), t.RDB$TRIGGER_SOURCE from RDB$TRIGGERS t "
        "where coalesce(t.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'generator', g.RDB$GENERATOR_NAME from RDB$GENERATORS g where coalesce(g.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'exception', e.RDB$EXCEPTION_NAME, e.RDB$MESSAGE from RDB$EXCEPTIONS e "
        "where coalesce(e.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'role', r.RDB$ROLE_NAME from RDB$ROLES r where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'privilege', p.RDB$USER, p.RDB$PRIVILEGE, p.RDB$RELATION_NAME, p.RDB$FIELD_NAME from RDB$USER_PRIVILEGES p "
        "where p.RDB$USER = 'KORVINA_ROLE' order by 2, 4, 3",
        // the rows the items write
        "select 'right item', ID, PARENT_ID, DESCRIPTION, DESC_DISPLAY from USER_RIGHT_ITEMS order by 2",
        "select 'right', USER_ID, ITEM_ID, IS_ALLOWED from USER_RIGHTS order by 2, 3",
        "select 'counter', ID from COUNTERS order by 2",
        "select 'version', KEY_VALUE from APP_CONFIG where KEY_ID = 101",
    };
    QStringList out;
    for (const char* q : queries)
        for (const auto& r : rows(db, QString::fromLatin1(q))) out << line(r);
    return out;
}

// The lines only one of the two descriptions has, for a readable failure.
std::string difference(const QStringList& updated, const QStringList& fresh)
{
    QStringList only;
    for (const QString& l : updated) if (!fresh.contains(l)) only << QStringLiteral("updated only: ") + l.left(300);
    for (const QString& l : fresh) if (!updated.contains(l)) only << QStringLiteral("new only:     ") + l.left(300);
    return only.join(u'\n').toStdString();
}

// A new database as the program makes it, started once (the grants run at every start).
QStringList freshDescription()
{
    static QStringList cached;
    if (!cached.isEmpty()) return cached;
    TestDb::ShopSession fresh;
    EXPECT_TRUE(fresh.connect());
    fresh.dm->Shutdown();
    cached = describe(fresh.database());
    return cached;
}

// What the items of the list must bring themselves: every table with its
// columns (type, nullability, default, domain; not the position or the text
// width, which the finishing step sets), every view as written, domain,
// constraint, trigger, generator and the rights rows. The finishing step only
// adds routines, indexes, counter rows, widths and the column order, all
// taken from the creation script; comparing after it alone would compare the
// creation script with itself.
QStringList describeItemsPart(const QString& db)
{
    const char* const queries[] = {
        "select 'relation', r.RDB$RELATION_NAME, r.RDB$RELATION_TYPE, r.RDB$VIEW_SOURCE from RDB$RELATIONS r "
        "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'field', rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_SCALE, "
        "f.RDB$CHARACTER_SET_ID, coalesce(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), coalesce(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE), "
        "rf.RDB$FIELD_SOURCE, f.RDB$COMPUTED_SOURCE "
        "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 2, 3",
        "select 'domain', f.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$DEFAULT_SOURCE, f.RDB$NULL_FLAG "
        "from RDB$FIELDS f where f.RDB$FIELD_NAME not starting with 'RDB$' and f.RDB$FIELD_NAME not starting with 'MON$' "
        "and f.RDB$FIELD_NAME not starting with 'SEC$' and coalesce(f.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'constraint', c.RDB$CONSTRAINT_TYPE, c.RDB$RELATION_NAME, c.RDB$CONSTRAINT_NAME, c.RDB$INDEX_NAME, "
        "(select first 1 cc.RDB$TRIGGER_NAME from RDB$CHECK_CONSTRAINTS cc where cc.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME "
        "  and c.RDB$CONSTRAINT_TYPE = 'NOT NULL') "
        "from RDB$RELATION_CONSTRAINTS c join RDB$RELATIONS r on r.RDB$RELATION_NAME = c.RDB$RELATION_NAME "
        "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 order by 3, 2, 6, 4",
        "select 'trigger', t.RDB$TRIGGER_NAME, t.RDB$RELATION_NAME, t.RDB$TRIGGER_TYPE, t.RDB$TRIGGER_SEQUENCE, "
        "coalesce(t.RDB$TRIGGER_INACTIVE, 0), t.RDB$TRIGGER_SOURCE from RDB$TRIGGERS t "
        "where coalesce(t.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'generator', g.RDB$GENERATOR_NAME from RDB$GENERATORS g where coalesce(g.RDB$SYSTEM_FLAG, 0) = 0 order by 2",
        "select 'right item', ID, PARENT_ID, DESCRIPTION, DESC_DISPLAY from USER_RIGHT_ITEMS order by 2",
        "select 'right', USER_ID, ITEM_ID, IS_ALLOWED from USER_RIGHTS order by 2, 3",
        "select 'version', KEY_VALUE from APP_CONFIG where KEY_ID = 101",
    };
    QStringList out;
    for (const char* q : queries)
        for (const auto& r : rows(db, QString::fromLatin1(q))) out << line(r);
    return out;
}

struct StartCase {
    int version;
    bool skipSwitch;
    bool starts;
};

class UpdateListStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(UpdateListStart, BringsTheDatabaseToTheCurrentVersionAndMakesItANewDatabase)
{
    const StartCase c = GetParam();
    OldShop shop(c.version);
    {
        Tdm dm(shop.paths, shop.settings.get());
        dm.SkipOldFormatCheck = c.skipSwitch;
        EXPECT_EQ(dm.StartUp(), c.starts) << shop.messages.join(u'\n').toStdString();
    }
    if (!c.starts) {
        // refused before any item: the database is as it was
        EXPECT_EQ(shop.messages.value(0), QStringLiteral("Базата данни е със стар формат! Необходимо е да се обнови с версия 1.6 на програмата!"));
        EXPECT_TRUE(shop.messages.value(1).startsWith(QStringLiteral("Грешка: 401|Неуспешно обновяване на базата данни.")));
        EXPECT_EQ(value(shop.database(), QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = 101")).toString(), QStringLiteral("10079"));
        EXPECT_FALSE(value(shop.database(), QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'JOURNAL'")).isValid());
        return;
    }
    EXPECT_TRUE(shop.messages.isEmpty()) << shop.messages.join(u'\n').toStdString();
    // the copy made before the updates keeps the old version
    EXPECT_TRUE(QFile::exists(shop.database() + u'.' + QString::number(c.version)));
    const QStringList updated = describe(shop.database());
    const QStringList fresh = freshDescription();
    EXPECT_TRUE(updated == fresh) << difference(updated, fresh);
    // the data the items move
    const QString db = shop.database();
    EXPECT_EQ(value(db, QStringLiteral("select count(*) from BUYERS where EGN = '8002023456' and NAME = 'Мария Иванова'")).toInt(), 1);
    EXPECT_EQ(value(db, QStringLiteral("select IS_SCRAPPED from OBTAINED_GOODS where ID = 1")).toInt(), 0);
    EXPECT_EQ(value(db, QStringLiteral("select ITEM_STATUS from OBTAINED_GOODS where ID = 1")).toString(), QStringLiteral("запазен"));
    EXPECT_EQ(value(db, QStringLiteral("select count(*) from CONTRACTS where IS_OWNER = 1 and OVERPAID_INTEREST = 0")).toInt(), 2);
    EXPECT_EQ(value(db, QStringLiteral("select PAYMENT_PREPAY from CONTRACT_PAYMENTS where ID = 1")).toDouble(), 0.0);
    EXPECT_EQ(value(db, QStringLiteral("select ITEM_TYPE from TAXES where ID = 1")).toInt(), 0);
    EXPECT_EQ(value(db, QStringLiteral("select count(*) from CASH_VIEW")).toInt(), 5);
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdateListStart,
    ::testing::Values(StartCase{10079, false, false},   // older than the format of 1.6: refused
                      StartCase{10079, true, true},     // the switch lets every item run, 10080 too
                      StartCase{10080, false, true},    // 10081 (empty) and every later item
                      StartCase{10100, false, true},
                      StartCase{10120, false, true},
                      StartCase{10133, false, true},
                      StartCase{10134, false, true}),
    [](const auto& info) {
        return QStringLiteral("v%1%2").arg(info.param.version).arg(info.param.skipSwitch ? QStringLiteral("_switch") : QString())
            .toStdString();
    });


// The items alone, run on the old schema up to the current version, make the
// tables, columns, views and rights of a new database; a column, view or right
// that only the creation script brings is a missing item.
TEST(UpdateListItems, BringEveryTableColumnViewTriggerAndRightOfANewDatabase)
{
    const QStringList before = describeItemsPart(OldShop(10079).database());
    OldShop shop(Tdm::kSchemaVersion);
    const QStringList items = describeItemsPart(shop.database());
    QStringList fresh;
    {
        TestDb::ShopSession session;
        ASSERT_TRUE(session.connect());
        session.dm->Shutdown();
        fresh = describeItemsPart(session.database());
    }
    // the old schema is really older: without its items the comparison fails
    EXPECT_FALSE(before == fresh);
    EXPECT_TRUE(before.contains(QStringLiteral("version|10079")));
    EXPECT_FALSE(before.join(u'\n').contains(QStringLiteral("relation|JOURNAL|")));
    // The columns the program has added since the list's last item; the
    // finishing step adds them (and would add any later one). A column of the
    // creation script that is neither here nor made by an item is missing.
    const QStringList laterColumns = {QStringLiteral("field|BRANCHES|EXCH_KEY|"),
                                      QStringLiteral("field|BRANCHES|LAST_EXPORT_TIME|")};
    QStringList expected;
    for (const QString& l : fresh)
        if (std::none_of(laterColumns.begin(), laterColumns.end(), [&](const QString& c) { return l.startsWith(c); })) expected << l;
    EXPECT_EQ(fresh.size() - expected.size(), laterColumns.size());
    EXPECT_TRUE(items == expected) << difference(items, expected);
}

// A list of the test's own: each item notes its version in JOURNAL.
std::unique_ptr<TBaseUpdatesDM> notingList(const QList<int>& versions, int failing = 0)
{
    auto list = std::make_unique<TBaseUpdatesDM>();
    int serial = 0;
    for (int v : versions) {
        TUpdateItem item;
        item.versionID = v;
        item.Description = QStringLiteral("item %1").arg(v);
        item.serial = serial++;
        item.SQLCode << QStringLiteral("INSERT INTO JOURNAL (ID, CONTEXT) VALUES ((SELECT COUNT(*) + 1 FROM JOURNAL), %1)").arg(v);
        if (v == failing) {
            // the item's first statement is written, then one fails: nothing of it may stay
            item.SQLCode.prepend(QStringLiteral("CREATE TABLE HALF_DONE (ID INTEGER)"));
            item.SQLCode << QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)");
        }
        list->sqlUpdates << item;
    }
    return list;
}

struct EngineCase {
    const char* name;
    int stored;
    QList<int> carried;        // the list in the order it is carried
    int failing;
    bool starts;
    QList<int> ran;            // versions noted, in the order they ran
    int storedAfter;
};

class UpdateEngine : public ::testing::TestWithParam<EngineCase> {};

TEST_P(UpdateEngine, RunsTheNewerItemsInOrderEachWhole)
{
    const EngineCase c = GetParam();
    OldShop shop(10079);
    TestDb::MakeShopDatabase(shop.database());   // a current schema: the items of the case only note themselves
    {
        FbConnection conn;
        conn.attach(TestDb::Embedded(shop.database()));
        FbTransaction tra(conn);
        FbStatement st(tra);
        st.prepare(QStringLiteral("update APP_CONFIG set KEY_VALUE = ? where KEY_ID = 101"));
        st.setParam(0, QString::number(c.stored));
        st.execute();
        st.close();
        // an index switched off shows whether the activation ran
        FbStatement off(tra);
        off.prepare(QStringLiteral("alter index CONTRACTS_STATUS_IDX1 inactive"));
        off.execute();
        tra.commit();
        conn.detach();
    }
    {
        Tdm dm(shop.paths, shop.settings.get());
        dm.UpdateList = [&] { return notingList(c.carried, c.failing); };
        EXPECT_EQ(dm.StartUp(), c.starts) << shop.messages.join(u'\n').toStdString();
    }
    QList<int> ran;
    for (const auto& r : rows(shop.database(), QStringLiteral("select CONTEXT from JOURNAL order by ID"))) ran << r.value(0).toInt();
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(value(shop.database(), QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = 101")).toString().toInt(), c.storedAfter);
    EXPECT_FALSE(value(shop.database(), QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'HALF_DONE'")).isValid());
    const int inactive = value(shop.database(), QStringLiteral(
        "select coalesce(RDB$INDEX_INACTIVE, 0) from RDB$INDICES where RDB$INDEX_NAME = 'CONTRACTS_STATUS_IDX1'")).toInt();
    EXPECT_EQ(inactive, c.stored == Tdm::kSchemaVersion ? 1 : 0);
    if (c.failing) {
        // told with the item's place in the sorted list and its place as carried
        QList<int> sorted = c.carried;
        std::sort(sorted.begin(), sorted.end());
        const QString where = QStringLiteral("Грешка при обновление на базата данни!\r\n%1 - %2")
                                  .arg(sorted.indexOf(c.failing)).arg(c.carried.indexOf(c.failing));
        ASSERT_FALSE(shop.messages.isEmpty());
        EXPECT_TRUE(shop.messages.first().startsWith(where)) << shop.messages.first().toStdString();
        EXPECT_TRUE(shop.messages.first().contains(QStringLiteral("NO_SUCH_TABLE"))) << shop.messages.first().toStdString();
    } else {
        EXPECT_TRUE(shop.messages.isEmpty()) << shop.messages.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateEngine, ::testing::Values(
    // a database at 10120 runs the newer items in ascending order, whatever the order carried
    EngineCase{"from10120", 10120, {10131, 10090, 10206, 10121, 10120, 10125, 10122}, 0, true, {10121, 10122, 10125, 10131, 10206}, 10206},
    // a current database runs nothing and switches no index on
    EngineCase{"current", 10206, {10120, 10206}, 0, true, {}, 10206},
    // a failing item: the ones before it stay, it leaves nothing, the later ones do not run,
    // the stored version is the last item that succeeded and the start ends
    EngineCase{"failing", 10120, {10125, 10121, 10133, 10130}, 10130, false, {10121, 10125}, 10125}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed item of the real list stops the start; the next start tries it again and ends where a new database is.
TEST(UpdateListRetry, AFailedItemIsTriedAgainAtTheNextStart)
{
    OldShop shop(10079);
    {
        Tdm dm(shop.paths, shop.settings.get());
        dm.SkipOldFormatCheck = true;
        dm.UpdateList = [] {
            auto list = std::make_unique<TUpdatesDM>();
            for (TUpdateItem& item : list->sqlUpdates)
                if (item.versionID == 10101) item.SQLCode << QStringLiteral("UPDATE NO_SUCH_TABLE SET X = 1");
            return std::unique_ptr<TBaseUpdatesDM>(std::move(list));
        };
        EXPECT_FALSE(dm.StartUp());
    }
    ASSERT_FALSE(shop.messages.isEmpty());
    EXPECT_TRUE(shop.messages.first().startsWith(QStringLiteral("Грешка при обновление на базата данни!\r\n18 - 18")))
        << shop.messages.first().toStdString();
    EXPECT_EQ(value(shop.database(), QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = 101")).toString(), QStringLiteral("10100"));
    // the item's own first statement is gone with it
    EXPECT_FALSE(value(shop.database(), QStringLiteral("select 1 from COUNTERS where ID = 203")).isValid());
    EXPECT_EQ(value(shop.database(), QStringLiteral("select count(*) from BUYERS")).toInt(), 0);
    shop.messages.clear();
    {
        Tdm dm(shop.paths, shop.settings.get());
        dm.SkipOldFormatCheck = true;
        EXPECT_TRUE(dm.StartUp()) << shop.messages.join(u'\n').toStdString();
    }
    const QStringList updated = describe(shop.database());
    const QStringList fresh = freshDescription();
    EXPECT_TRUE(updated == fresh) << difference(updated, fresh);
}

// A database the old program left at the current version still has
// 15-character password columns: the first log-in stores a hash without a fault.
TEST(UpdateListPasswords, FirstLogInOnNarrowPasswordColumnsStoresTheHash)
{
    OldShop shop(10134);
    {
        FbConnection conn;
        conn.attach(TestDb::Embedded(shop.database()));
        FbTransaction tra(conn);
        for (const char* sql : {"update USERS set PASS = 'tajna' where ID = 1",
                                "insert into APP_CONFIG_KEYS (KEY_ID, NAME) values (1003, 'AUTH_MODE')",
                                "insert into APP_CONFIG (KEY_ID, KEY_VALUE) values (1003, '1')"}) {
            FbStatement st(tra);
            st.prepare(QString::fromLatin1(sql));
            st.execute();
        }
        tra.commit();
        conn.detach();
    }
    ASSERT_EQ(value(shop.database(), QStringLiteral(
        "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "where rf.RDB$RELATION_NAME = 'USERS' and rf.RDB$FIELD_NAME = 'PASS'")).toInt(), 15);
    {
        Tdm dm(shop.paths, shop.settings.get());
        dm.LoginPrompt = [](QString* login, QString* password) {
            *login = QStringLiteral("admin");
            *password = QStringLiteral("tajna");
            return true;
        };
        EXPECT_TRUE(dm.StartUp()) << shop.messages.join(u'\n').toStdString();
        EXPECT_TRUE(dm.UserIsAdmin);
    }
    const QString stored = value(shop.database(), QStringLiteral("select PASS from USERS where ID = 1")).toString();
    EXPECT_TRUE(TBaseDM::IsPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(TBaseDM::PasswordMatches(stored, QStringLiteral("tajna")));
}

} // namespace

namespace {

// A shop that kept its accounts before the money journal: the update writes
// the entry of every money row, so the journal's days add up to the day
// report from the start and a later change of an old row is reversed.
TEST(UpdateListMoneyJournal, MoneyRowsOfAnOlderShopGetTheirEntries)
{
    OldShop shop(10134);
    const QDate day(2026, 3, 2);
    {
        FbConnection conn;
        conn.attach(TestDb::Embedded(shop.database()));
        FbTransaction tra(conn);
        for (const char* sql : {
                 "insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (9001, '2026-03-02', '2026-03-02 09:00', 1, 500, 0)",
                 "insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (9002, '2026-03-02', '2026-03-02 10:00', 2, 20, 1)",
                 "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, STATUS, CONTRACT_TIME, CONTRACT_DATE, CONTRACT_CASHOUT_DATE, "
                 "CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, INTEREST, INTEREST_TYPE, ITEM_DESCRIPTION) "
                 "values (9001, 9001, 1, 2, '2026-03-02 11:00', '2026-03-02', '2026-03-02', 30, 30, 300, 300, 0, -1, 'Часовник')",
                 "insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, LOAN_AMOUNT, "
                 "LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (9001, 9001, '2026-03-02', 40, 5, 300, '2026-03-02', 0, 0)"}) {
            FbStatement st(tra);
            st.prepare(QString::fromUtf8(sql));
            st.execute();
        }
        tra.commit();
        conn.detach();
    }
    Tdm dm(shop.paths, shop.settings.get());
    dm.SkipOldFormatCheck = true;
    ASSERT_TRUE(dm.StartUp()) << shop.messages.join(u'\n').toStdString();
    EXPECT_EQ(dm.StoredSchemaVersion(), Tdm::kSchemaVersion);
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL where SRC_ID = 9001 or SRC_ID = 9002")).toInt(), 4);
    EXPECT_DOUBLE_EQ(dm.SelectValue(QStringLiteral("select sum(AMOUNT) from MONEY_JOURNAL where SRC_ID = 9001 or SRC_ID = 9002"))
                         .toDouble(), 500 - 20 - 300 + 45);
    // every day of the older shop, the new rows' day among them
    const auto days = dm.SelectRows(QStringLiteral("select MOVE_DATE, sum(AMOUNT) from MONEY_JOURNAL where BRANCH_ID is null "
                                                   "group by MOVE_DATE"));
    ASSERT_FALSE(days.isEmpty());
    bool seen = false;
    for (const QVariantList& r : days) {
        seen = seen || r.value(0).toDate() == day;
        EXPECT_NEAR(r.value(1).toDouble(), dm.SelectValue(QStringLiteral("select THE_CASH from DAY_CASH_MOVEMENTS(:D, null)"),
                                                          {{QStringLiteral("D"), r.value(0)}}).toDouble(), 1e-6)
            << r.value(0).toDate().toString(Qt::ISODate).toStdString();
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL where ENTRY_TYPE = 2")).toInt(), 0);
    dm.ExecSQL(QStringLiteral("delete from CASH where ID = 9002"));
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL where ENTRY_TYPE = 2")).toInt(), 1);
}

} // namespace
