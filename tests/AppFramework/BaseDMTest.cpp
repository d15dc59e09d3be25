#include "data/DM.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "db/DataSetModel.h"
#include "db/FbError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <thread>

namespace {

// The caller gives the key and no counter is drawn, which lets a test place keys ahead of or
// behind a counter on purpose.
void addClient(Tdm& dm, int id)
{
    dm.ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
                              "values (:ID, 'Иван', 'Иванов', '7501011234', 'София', 'ул. Витоша 1', '123456789', 'София')"),
               {{QStringLiteral("ID"), id}});
}

// A connected main data module on a fresh shop database.
class Services : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a module
        // that did not start.
        ASSERT_TRUE(dm->StartUp());
    }
    // Owns everything the references below point to. It has to stay the first member: members are
    // initialised in order of declaration, and the references bind to parts of it.
    TestDb::ShopSession shop;
    QTemporaryDir& dir = shop.dir;
    AppPaths& paths = shop.paths;
    std::unique_ptr<TXMLSettings>& settings = shop.settings;
    std::unique_ptr<Tdm>& dm = shop.dm;
};

// Pins what the select helpers give when there is nothing to give. SelectValue returns a null
// value both for no row and for a null column, so a caller that must tell these apart needs
// RowExists; SelectValues returns an empty list for no row.
TEST_F(Services, SelectServicesOnNoRowsAndNulls)
{
    EXPECT_TRUE(dm->SelectValue(QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = -5")).isNull());
    EXPECT_TRUE(dm->SelectValue(QStringLiteral("select cast(null as integer) from rdb$database")).isNull());
    EXPECT_TRUE(dm->SelectValues(QStringLiteral("select 1, 2 from rdb$database where 1 = 0")).isEmpty());
    EXPECT_EQ(dm->SelectValues(QStringLiteral("select 1, 'б' from rdb$database")), (QVariantList{1, QStringLiteral("б")}));
    const auto rows = dm->SelectRows(QStringLiteral("select ID from CONTRACT_STATUSES where ID <= :N order by ID"),
                                     {{QStringLiteral("N"), 2}});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][0].toInt(), 2);
    // A "?" placeholder has no name, so its value is passed in a pair without one.
    EXPECT_TRUE(dm->RowExists(QStringLiteral("select 1 from CONTRACT_STATUSES where ID = ?"), {{QString(), 4}}));
    EXPECT_FALSE(dm->RowExists(QStringLiteral("select 1 from CONTRACT_STATUSES where ID = ?"), {{QString(), 99}}));
    // Creates the value row first; without it the update below would match nothing, and the null
    // case would not differ from the missing key checked after it.
    dm->WriteConfigById(900, QString());
    dm->ExecSQL(QStringLiteral("update APP_CONFIG set KEY_VALUE = null where KEY_ID = 900"));
    // QString compares null and empty as equal, so this asks for no text and does not fix which of
    // the two comes back.
    EXPECT_EQ(dm->ReadConfigById(900), QString());
    EXPECT_EQ(dm->ReadConfigById(-5), QString());
}

TEST_F(Services, ConfigurationReadsAndWrites)
{
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("NO_SUCH_KEY"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    // a known name with no value row reads empty, not the default
    dm->ExecSQL(QStringLiteral("insert into APP_CONFIG_KEYS (NAME, KEY_ID) values ('ONLY_NAME', 950)"));
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("ONLY_NAME"), QStringLiteral("dflt")), QString());

    dm->WriteConfig(QStringLiteral("НОВ_КЛЮЧ"), QStringLiteral("стойност"));
    const int id = dm->SelectValue(QStringLiteral("select KEY_ID from APP_CONFIG_KEYS where NAME = 'НОВ_КЛЮЧ'")).toInt();
    EXPECT_GT(id, 1001);
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("НОВ_КЛЮЧ"), QString()), QStringLiteral("стойност"));
    dm->WriteConfig(QStringLiteral("НОВ_КЛЮЧ"), QStringLiteral("друга"));
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from APP_CONFIG_KEYS where NAME = 'НОВ_КЛЮЧ'")).toInt(), 1);
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("НОВ_КЛЮЧ"), QString()), QStringLiteral("друга"));
    // the first start wrote the business default
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("MIN_INTRS_CONTRACT"), QString()), QStringLiteral("2"));
    EXPECT_EQ(dm->StoredSchemaVersion(), 10206);
}

TEST_F(Services, ResyncCountersNeverMovesACounterDown)
{
    // Reads the stored value directly, because NextCounterValue would move the counter it is meant
    // to observe.
    auto counter = [&](int id) { return dm->SelectValue(QStringLiteral("select VAL from COUNTERS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(); };
    // With no keys left there is no highest key to follow, so the resync has to fall back on its
    // lower bound, 1002.
    dm->ExecSQL(QStringLiteral("delete from APP_CONFIG_KEYS"));
    dm->ExecSQL(QStringLiteral("update COUNTERS set VAL = 0 where ID = 7"));
    dm->ResyncCounters();
    EXPECT_EQ(counter(7), 1002);
    dm->ExecSQL(QStringLiteral("insert into APP_CONFIG_KEYS (NAME, KEY_ID) values ('K1500', 1500)"));
    dm->ResyncCounters();
    // Counter 7 is set one above the highest key: 1500 gives 1501.
    EXPECT_EQ(counter(7), 1501);

    // a client key in use raises the counter; a counter already ahead stays ahead
    dm->ExecSQL(QStringLiteral("update COUNTERS set VAL = 40 where ID = 2"));
    dm->ExecSQL(QStringLiteral("update COUNTERS set VAL = 0 where ID = 3"));
    // The higher key goes in first, so a resync that followed the last row inserted and not the
    // maximum would be noticed.
    addClient(*dm, 25);
    addClient(*dm, 12);
    dm->ResyncCounters();
    // The highest client key is 25 and the counter stands at 40. Lowering it could hand out keys a
    // second time.
    EXPECT_EQ(counter(2), 40);
    EXPECT_EQ(dm->NextCounterValue(2), 41);
    // Now the counter is behind: 3 is less than 25, so the resync lifts it and the next draw gives
    // 26.
    dm->ExecSQL(QStringLiteral("update COUNTERS set VAL = 3 where ID = 2"));
    dm->ResyncCounters();
    EXPECT_EQ(dm->NextCounterValue(2), 26);
}

// A draw has to be kept apart from the business transaction. If the rollback undid it, the second
// draw would return the first key again; the price is a gap in the keys when work is abandoned.
TEST_F(Services, CounterDrawIsIndependentOfTheBusinessTransaction)
{
    const int a = dm->NextCounterValue(5);
    dm->IBTransaction.rollback();   // the business work is thrown away, the key is not reused
    const int b = dm->NextCounterValue(5);
    EXPECT_EQ(b, a + 1);
}

TEST_F(Services, TwoAttachmentsNeverDrawTheSameKey)
{
    // Taken before the disconnect, so that both threads get the path of the database the module
    // had open.
    const QString db = dm->DatabasePath;
    dm->Disconnect();
    // two independent attachments (two workstations) drawing from counter 3 at once
    auto draw = [&](QList<int>* out) {
        FbConnection conn;
        conn.attach(TestDb::Embedded(db));
        FbTransaction tra(conn);
        for (int i = 0; i < 150; ++i) {
            // Two attachments that update the same counter row can conflict. The loser rolls back
            // and tries the same draw again in a new transaction.
            for (int attempt = 0;; ++attempt) {
                tra.start();
                try {
                    FbStatement st(tra);
                    st.prepare(QStringLiteral("EXECUTE PROCEDURE GETCOUNTERVAL(3)"));
                    st.execute();
                    st.fetch();
                    out->append(st.value(0).toInt());
                    st.close();
                    tra.commit();
                    break;
                } catch (const FbError&) {
                    tra.rollback();
                    // Bounds the retries so that a lasting error cannot loop forever. ASSERT
                    // returns from the lambda only, so that thread ends early and the total at the
                    // end falls short.
                    ASSERT_LT(attempt, 500);
                }
            }
        }
        conn.detach();
    };
    QList<int> a, b;
    std::thread t1(draw, &a), t2(draw, &b);
    // Both threads must be finished before their lists are read.
    t1.join();
    t2.join();
    QSet<int> all;
    for (int v : a + b) all.insert(v);
    // Two threads of 150 draws make 300 keys; a set drops duplicates, so a single shared key would
    // leave fewer.
    EXPECT_EQ(all.size(), 300);
}

TEST_F(Services, DatasetWorkBecomesVisibleToOthersWhenIdle)
{
    FbConnection other;
    other.attach(TestDb::Embedded(dm->DatabasePath));
    FbTransaction tra(other);
    // Each count runs in a transaction of its own. One kept open could go on showing the state
    // from before the commit.
    auto brandCount = [&] {
        tra.start();
        FbStatement st(tra);
        st.prepare(QStringLiteral("select count(*) from BRANDS where NAME = 'Омега'"));
        st.execute();
        st.fetch();
        const int n = st.value(0).toInt();
        st.close();
        tra.commit();
        return n;
    };
    const int id = dm->AddBrand(QStringLiteral("Омега"));
    EXPECT_GT(id, 0);
    EXPECT_EQ(brandCount(), 0);   // not yet committed
    // The commit is left to the event loop, which does not run by itself in a test, so it is
    // driven by hand. The second pass serves whatever the first one queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(brandCount(), 1);
    other.detach();
}

// The unit changes only above the limit: 1024 is still written in bytes and 1025 is the first in
// Kb. In the same way 1048576, which is 1024 times 1024, stays "1024.0Kb".
TEST(ServiceHelpers, FileSizeText)
{
    EXPECT_EQ(TBaseDM::FileSizeText(1024), QStringLiteral("1024B"));
    EXPECT_EQ(TBaseDM::FileSizeText(1025), QStringLiteral("1.0Kb"));
    EXPECT_EQ(TBaseDM::FileSizeText(1048576), QStringLiteral("1024.0Kb"));
    EXPECT_EQ(TBaseDM::FileSizeText(1048577), QStringLiteral("1.0Mb"));
}

TEST(ServiceHelpers, FieldAsText)
{
    EXPECT_EQ(TBaseDM::FieldAsText(QByteArray("ab")), QStringLiteral("YWI"));
    EXPECT_EQ(TBaseDM::FieldAsText(QByteArray("abcd")), QStringLiteral("YWJjZA"));
    EXPECT_EQ(TBaseDM::FieldAsText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(TBaseDM::FieldAsText(QDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
    EXPECT_EQ(TBaseDM::FieldAsText(qlonglong(-7)), QStringLiteral("-7"));
    EXPECT_EQ(TBaseDM::FieldAsText(QVariant()), QString());
}

// The extension may come with or without its dot. The file exists on return, which keeps the name
// from being given out twice, and deleting it is up to the caller.
TEST(ServiceHelpers, TempFileNameCreatesAFreshFile)
{
    const QString a = TBaseDM::TempFileName(QStringLiteral(".xml"));
    const QString b = TBaseDM::TempFileName(QStringLiteral("xml"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(a.endsWith(QStringLiteral(".xml")));
    EXPECT_TRUE(a.section(u'/', -1).startsWith(u'~'));
    QFile::remove(a);
    QFile::remove(b);
}

// Blanks between groups are ignored. The refused ones differ from the good one by a single change:
// a wrong check digit, one character too few, and one too many.
TEST(ServiceHelpers, IbanCheck)
{
    EXPECT_TRUE(TBaseDM::IbanValid(QStringLiteral("BG80BNBG96611020345678")));
    EXPECT_TRUE(TBaseDM::IbanValid(QStringLiteral("BG80 BNBG 9661 1020 3456 78")));
    EXPECT_FALSE(TBaseDM::IbanValid(QStringLiteral("BG81BNBG96611020345678")));
    EXPECT_FALSE(TBaseDM::IbanValid(QStringLiteral("BG80BNBG9661102034567")));
    EXPECT_FALSE(TBaseDM::IbanValid(QStringLiteral("BG80BNBG966110203456789")));
}

TEST_F(Services, BankAccountRules)
{
    TDataSet* q = dm->qBankAccounts;
    // The rules act when the record is posted: both codes are put in upper case and the fields
    // show the cleaned text afterwards.
    q->append();
    q->setField(QStringLiteral("BANK_NAME"), QStringLiteral("БНБ"));
    q->setField(QStringLiteral("ACCOUNT_CODE"), QStringLiteral("bg80bnbg96611020345678"));
    q->setField(QStringLiteral("BANK_CODE"), QStringLiteral("bnbgbgsd"));
    q->post();
    EXPECT_EQ(q->field(QStringLiteral("ACCOUNT_CODE")).toString(), QStringLiteral("BG80BNBG96611020345678"));
    EXPECT_EQ(q->field(QStringLiteral("BANK_CODE")).toString(), QStringLiteral("BNBGBGSD"));
    q->append();
    q->setField(QStringLiteral("BANK_NAME"), QStringLiteral("БНБ"));
    // typed in groups as printed: stored without the blanks, compared without them
    q->setField(QStringLiteral("ACCOUNT_CODE"), QStringLiteral("BG80 BNBG 9661 1020 3456 78"));
    q->setField(QStringLiteral("BANK_CODE"), QStringLiteral("BNBG BGSD"));
    q->post();
    EXPECT_EQ(q->field(QStringLiteral("ACCOUNT_CODE")).toString(), QStringLiteral("BG80BNBG96611020345678"));
    EXPECT_EQ(q->field(QStringLiteral("BANK_CODE")).toString(), QStringLiteral("BNBGBGSD"));
    // The bank letters inside the IBAN are BNBG while the BIC starts with UNCR, so the two belong
    // to different banks and the post must be refused.
    q->append();
    q->setField(QStringLiteral("BANK_NAME"), QStringLiteral("УниКредит"));
    q->setField(QStringLiteral("ACCOUNT_CODE"), QStringLiteral("BG80 BNBG 9661 1020 3456 78"));
    q->setField(QStringLiteral("BANK_CODE"), QStringLiteral("UNCRBGSF"));
    try {
        q->post();
        // Leaves the test at once, which is reached only if the post was accepted.
        FAIL() << "posted";
    } catch (const FbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Тези IBAN не отговаря на въведения BIC!\n\rПроверете ги моля!"));
    }
    // The refused record is still being edited, so only the account is changed. It now breaks both
    // rules, a bad check digit and a foreign BIC, and the message shows that the validity of the
    // IBAN is judged first.
    q->setField(QStringLiteral("ACCOUNT_CODE"), QStringLiteral("BG81BNBG96611020345678"));
    try {
        q->post();
        FAIL() << "posted";
    } catch (const FbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Невалиден IBAN!"));
    }
    // Drops the record that was never accepted.
    q->cancel();
}

TEST_F(Services, MruListsAndContactInfo)
{
    // Five values go into a list limited to three, so the two oldest fall out and the rest come
    // back newest first.
    for (int i = 1; i <= 5; ++i) dm->WriteMRU(3, QStringLiteral("v%1").arg(i), 3);
    EXPECT_EQ(dm->ReadMRU(3), (QStringList{QStringLiteral("v5"), QStringLiteral("v4"), QStringLiteral("v3")}));
    addClient(*dm, 1);
    dm->ExecSQL(QStringLiteral("insert into CONTACTINFO (ID, CONTACT_ID, CONTACTINFO_TYPE_ID, TEXT) values (1, 1, 1, '0888 123 456')"));
    EXPECT_EQ(dm->GetContactInfo(1, 1), QStringLiteral("0888 123 456"));
    // The client exists but has no entry of this type, which gives an empty text and no error.
    EXPECT_EQ(dm->GetContactInfo(1, 2), QString());
}

} // namespace

namespace {

// A reopen runs the query again and would lose the position, so the record is found again by the
// value of the named field.
TEST_F(Services, LookupsSearchAndRefreshKeepTheCurrentRecord)
{
    dm->AddCity(QStringLiteral("Пловдив"));
    dm->AddCity(QStringLiteral("Варна"));
    dm->ReopenDataSet(dm->qCities, QStringLiteral("NAME"));
    // The last city added is the current record, and it stays so through the reopen.
    EXPECT_EQ(dm->qCities->field(QStringLiteral("NAME")).toString(), QStringLiteral("Варна"));
    ASSERT_TRUE(dm->LocateInDataSet(dm->qCities, QStringLiteral("NAME"), QStringLiteral("Пловдив")));
    dm->ReopenDataSet(dm->qCities, QStringLiteral("NAME"));
    EXPECT_EQ(dm->qCities->field(QStringLiteral("NAME")).toString(), QStringLiteral("Пловдив"));

    // text search: case-insensitive, then on from the next record
    for (int id = 1; id <= 3; ++id) addClient(*dm, id);
    dm->ExecSQL(QStringLiteral("update CLIENTS set ADDRESS = 'бул. Мария Луиза 2' where ID in (1, 3)"));
    // The query has a parameter, so it is not opened here; the next call supplies the value and
    // opens it.
    TDataSet* q = dm->NewDataSet(QStringLiteral("select * from CLIENTS where ID <= :MAX_ID order by ID"));
    dm->SetParamAndRefresh(q, QStringLiteral("ID"), 3, QStringLiteral("MAX_ID"));
    ASSERT_EQ(q->recordCount(), 3);
    EXPECT_TRUE(dm->SearchText(q, {QStringLiteral("ADDRESS")}, QStringLiteral("МАРИЯ"), false));
    EXPECT_EQ(q->field(QStringLiteral("ID")).toInt(), 1);
    // The search goes on behind record 1, passes record 2, whose address was left alone, and stops
    // at 3.
    EXPECT_TRUE(dm->SearchText(q, {QStringLiteral("ADDRESS")}, QStringLiteral("мария"), true));
    EXPECT_EQ(q->field(QStringLiteral("ID")).toInt(), 3);
    EXPECT_FALSE(dm->SearchText(q, {QStringLiteral("ADDRESS")}, QStringLiteral("мария"), true));
    // A search without a hit must not move the current record.
    EXPECT_EQ(q->field(QStringLiteral("ID")).toInt(), 3);
    // a new parameter value reopens on the same key when it is still there
    dm->SetParamAndRefresh(q, QStringLiteral("ID"), 2, QStringLiteral("MAX_ID"));
    EXPECT_EQ(q->recordCount(), 2);
}

// A record is changed only by a value it did not hold: writing back the same
// value, or an empty text over an empty field, leaves it unchanged.
TEST_F(Services, WritingBackWhatARecordHoldsIsNoChange)
{
    TDataSet* q = dm->NewDataSet(QStringLiteral(
        "select cast(null as varchar(20)) as N, cast('' as varchar(20)) as E, cast('а' as varchar(20)) as T, "
        "cast(12.5 as double precision) as D from rdb$database"));
    q->open();
    struct Case { const char* field; QVariant value; bool changes; };
    const Case cases[] = {{"N", QString(), false},          {"N", QStringLiteral(""), false}, {"E", QVariant(), false},
                          {"T", QStringLiteral("а"), false}, {"D", 12.5, false},               {"D", 12, true},
                          {"N", QStringLiteral("б"), true},  {"T", QVariant(), true},           {"E", QStringLiteral(" "), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        q->edit();
        q->setField(QLatin1String(c.field), c.value);
        EXPECT_EQ(q->isModified(), c.changes) << c.value.toString().toStdString();
        q->cancel();
    }
}

TEST_F(Services, GridModelShowsFormattedValues)
{
    TDataSet* q = dm->NewDataSet(QStringLiteral(
        "select cast(1234.5 as double precision) as AMOUNT, cast('2026-03-07' as date) as D, 'текст' as T from rdb$database"));
    q->open();
    TDataSetModel model(q);
    model.setColumns({{QStringLiteral("AMOUNT"), QStringLiteral("Сума"), TDataSetModel::Format::Money},
                      {QStringLiteral("D"), QStringLiteral("Дата")},
                      {QStringLiteral("T"), QStringLiteral("Текст")}});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("1234.50"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("07.03.2026"));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("текст"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Сума"));
}

} // namespace
