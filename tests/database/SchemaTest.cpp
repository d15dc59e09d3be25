// A new shop database made by the creation script: every object the program
// relies on, its starting rows, column defaults and the buyer trigger.
#include "TestDb.h"
#include "db/FbStatement.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

namespace {

class Schema : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("shop.fdb"));
        TestDb::MakeShopDatabase(path);
        conn.attach(TestDb::Embedded(path));
    }
    void TearDown() override
    {
        tra.rollback();
        conn.detach();
    }
    QList<QVariantList> rows(const QString& sql, const QVariantMap& params = {})
    {
        FbStatement st(tra);
        st.prepare(sql);
        for (auto it = params.begin(); it != params.end(); ++it) st.setParam(it.key(), it.value());
        st.execute();
        QList<QVariantList> out;
        while (st.fetch()) out << st.row();
        return out;
    }
    QVariant value(const QString& sql, const QVariantMap& params = {})
    {
        const auto r = rows(sql, params);
        return r.isEmpty() ? QVariant() : r.first().value(0);
    }
    void exec(const QString& sql, const QVariantMap& params = {})
    {
        FbStatement st(tra);
        st.prepare(sql);
        for (auto it = params.begin(); it != params.end(); ++it) st.setParam(it.key(), it.value());
        st.execute();
    }
    // Trimmed names of the first column, sorted.
    QStringList names(const QString& sql)
    {
        QStringList out;
        for (const auto& r : rows(sql)) out << r.value(0).toString().trimmed();
        out.sort();
        return out;
    }
    QTemporaryDir dir;
    QString path;
    FbConnection conn;
    FbTransaction tra{conn};
};

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

const QStringList kTables = {
    "APP_CONFIG", "APP_CONFIG_KEYS", "BANK_ACCOUNTS", "BRANCHES", "BRANCH_DATA", "BRANDS", "BUYERS", "CASH",
    "CITIES", "CLIENTS", "CONTACTINFO", "CONTACTINFO_TYPES", "CONTRACTS", "CONTRACT_ADDONS", "CONTRACT_ITEMS",
    "CONTRACT_PAYMENTS", "CONTRACT_STATUSES", "COUNTERS", "CREDITS", "CREDIT_ITEMS", "CREDIT_LOANS",
    "CREDIT_RETURNS", "GOODS_TEMPLATES", "INVOICES", "INVOICE_DETAILS", "JOURNAL", "MONEY_JOURNAL", "MONEY_JOURNAL_PENDING",
    "MONEY_JOURNAL_SEALS", "MRU_ITEMS", "OBTAINED_GOODS",
    "PHOTOS", "REPORT_CLAUSES", "START_CASH", "START_CASH2", "TAXES", "UR_TEMPLATES", "USERS", "USER_RIGHTS",
    "USER_RIGHT_ITEMS", "WORKERS", "WORK_SHIFTS",
};

const QStringList kViews = {
    "CASH_IN_VIEW", "CASH_IN_VIEW_ADD", "CASH_IN_VIEW_PRE", "CASH_IN_VIEW_PROLONG", "CASH_OUT_VIEW",
    "CASH_SALES_VIEW", "CASH_VIEW", "CASH_CREDIT_OUT_VIEW", "CASH_CREDIT_IN_VIEW",
};

// The index list the restore step re-activates, and the indexes of the tables
// the updates added.
const QStringList kIndexes = {
    "APP_CONFIG_KEYS_IDX1", "BANK_ACCOUNTS_ACODE_IDX2", "BANK_ACCOUNTS_BCODE_IDX1", "BANK_ACCOUNTS_VAT_IDX1",
    "CASH_IDX1", "CLIENTS_BRANCH_IDX1", "CONTACTINFO_IDX1", "CONTRACTS_BEF_DATE_IDX1", "CONTRACTS_BRANCH_IDX1",
    "CONTRACTS_CLIENT_IDX1", "CONTRACTS_DATE_IDX1", "CONTRACTS_END_IDX1", "CONTRACTS_NO_IDX1",
    "CONTRACTS_PAY_DATE_IDX1", "CONTRACTS_STATUS_IDX1", "CONTRACTS_TERM_IDX1", "CONTRACT_PAYMENTS_IDX1",
    "CONTRACT_PAYMENTS_IDX2", "CONTR_INTR_TYPE_IDX1", "INVOICES_CLIENT_IDX1", "INVOICES_DATE_IDX1",
    "INVOICES_NUM_IDX1", "INVOICES_STATUS1_IDX1", "INVOICE_DETAILS_INV_IDX1", "OBT_GDS_BRANCH_IDX1",
    "OBT_GDS_CLIENT_IDX1", "OBT_GDS_CTR_NO_IDX1", "OBT_GDS_C_ID_IDX1", "OBT_GDS_DATE_IDX1", "OBT_GDS_DATE_ID_IDX1",
    "OBT_GDS_OWN_DATE_IDX1", "OBT_GDS_SOLD_IDX1", "PK_APP_CONFIG", "PK_APP_CONFIG_KEYS", "PK_BANK_ACCOUNTS",
    "PK_BRANCHES", "PK_BRANCH_DATA", "PK_BRANDS", "PK_CASH", "PK_CLIENTS", "PK_CONTACTINFO", "PK_CONTACTINFO_TYPES",
    "PK_CONTRACTS", "PK_CONTRACT_PAYMENTS", "PK_CONTRACT_STATUSES", "PK_COUNTERS", "PK_GOODS_TEMPLATES",
    "PK_INVOICES", "PK_INVOICE_DETAILS", "PK_MRU_ITEMS", "PK_OBTAINED_GOODS", "PK_REPORT_CLAUSES", "PK_START_CASH",
    "PK_START_CASH2", "PK_TAXES", "PK_USERS", "PK_USER_RIGHT_ITEMS", "PK_WORKERS", "PK_WORK_SHIFTS",
    "START_CASH_BRANCH_IDX1", "USER_RIGHTS_PRIMARY", "WORK_SHIFTS_BRANCH_IDX1",
    "PK_JOURNAL", "PK_CONTRACT_ITEMS", "PK_BUYERS", "BUYERS_IDX1", "BUYERS_IDX2", "PK_CONTRACT_ADDONS",
    "CONTRACT_ADDONS_IDX1", "CONTRACT_ADDONS_IDX2", "PK_PHOTOS",
    // numbers read at every start, goods scrapped in a period
    "INVOICES_NUM_DESC", "OBT_GDS_BEL_DESC", "OBT_GDS_SCRAP_DATE_IDX1",
};

// Procedures the program calls by name.
const QStringList kProcedures = {
    "GETCOUNTERVAL", "GETCLIENTCONTACT", "UPADATE_START_CASH", "UPADATE_START_CASH2", "GET_END_OF_THE_DAY_CASH",
    "GET_END_OF_THE_DAY_CASH2", "IMPORT_CLEANUP", "UPDATE_MRU_ITEMS", "RENUMBER_CONTRACTS", "GET_CONTRACT_DETAILS",
    "GET_USER_DETAILS",
};

const QStringList kFunctions = {"CALCULATE_INTEREST", "CALCULATE_PENALTY", "ROUNDX"};

TEST_F(Schema, HasEveryObjectTheProgramUses)
{
    EXPECT_EQ(kTables.size(), 42);
    EXPECT_EQ(kIndexes.size(), 74);
    EXPECT_EQ(names(QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS "
                                   "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null")),
              sorted(kTables));
    EXPECT_EQ(names(QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS "
                                   "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is not null")),
              sorted(kViews));

    struct Lookup { const char* kind; const QStringList* list; const char* sql; };
    const Lookup lookups[] = {
        {"index", &kIndexes, "select count(*) from RDB$INDICES where RDB$INDEX_NAME = :N and coalesce(RDB$SYSTEM_FLAG, 0) = 0"},
        {"procedure", &kProcedures, "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :N and RDB$PACKAGE_NAME is null"},
        {"function", &kFunctions, "select count(*) from RDB$FUNCTIONS where RDB$FUNCTION_NAME = :N and RDB$PACKAGE_NAME is null"},
    };
    for (const Lookup& l : lookups)
        for (const QString& name : *l.list)
            EXPECT_EQ(value(QString::fromLatin1(l.sql), {{QStringLiteral("N"), name}}).toInt(), 1) << l.kind << " " << name.toStdString();

    // every user index is usable from the start
    EXPECT_EQ(names(QStringLiteral("select RDB$INDEX_NAME from RDB$INDICES "
                                   "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$INDEX_INACTIVE = 1")),
              QStringList());

    // the buyer trigger: active, before insert or update (type 17), position 0
    const auto trig = rows(QStringLiteral("select trim(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
                                          "coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS "
                                          "where upper(RDB$TRIGGER_NAME) = 'OBTAINED_GOODS_BIU0'"));
    ASSERT_EQ(trig.size(), 1);
    EXPECT_EQ(trig[0][0].toString(), QStringLiteral("OBTAINED_GOODS"));
    EXPECT_EQ(trig[0][1].toInt(), 17);
    EXPECT_EQ(trig[0][2].toInt(), 0);
    EXPECT_EQ(trig[0][3].toInt(), 0);
}

TEST_F(Schema, PasswordColumnsHoldAHash)
{
    for (const char* table : {"USERS", "WORKERS"}) {
        const QVariant len = value(QStringLiteral(
            "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "where rf.RDB$RELATION_NAME = :T and rf.RDB$FIELD_NAME = 'PASS'"), {{QStringLiteral("T"), QString::fromLatin1(table)}});
        ASSERT_FALSE(len.isNull()) << table;
        EXPECT_GE(len.toInt(), 128) << table;
    }
}

TEST_F(Schema, StartingRows)
{
    EXPECT_EQ(value(QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = 101")).toString(), QStringLiteral("10206"));

    const auto statuses = rows(QStringLiteral("select ID, NAME from CONTRACT_STATUSES order by ID"));
    ASSERT_EQ(statuses.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(statuses[i][0].toInt(), i + 1);
    EXPECT_EQ(statuses[0][1].toString(), QStringLiteral("Предварителен"));
    EXPECT_EQ(statuses[3][1].toString(), QStringLiteral("НЕ изпълнен"));

    // contact type 1 is the one printed on documents
    EXPECT_FALSE(value(QStringLiteral("select NAME from CONTACTINFO_TYPES where ID = 1")).toString().isEmpty());

    // the zone-password holder, an administrator and the maintenance row
    EXPECT_EQ(value(QStringLiteral("select count(*) from USERS where USER_TYPE = 0")).toInt(), 1);
    EXPECT_GE(value(QStringLiteral("select count(*) from USERS where USER_TYPE = 1")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from USERS where ID = -1")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from WORKERS where ID = 0")).toInt(), 1);

    // rights items checked by the program, with the code names and texts of 31-44
    struct Item { int id; int parent; const char* code; const char* text; };
    const Item items[] = {
        {31, 35, "CONTRACTS_EXPORT", "Експорт на Сделки"},
        {32, 35, "CONTRACTS_UPLOAD", "Upload на Сделки"},
        {33, 35, "GOODS_EXPORT", "Експорт на Стоки"},
        {34, 35, "GOODS_UPLOAD", "Upload на Стоки"},
        {35, 0, "ADMIN_ACCESS", "Административен контрол"},
        {36, 35, "EXPENSES_ENTRY", "Въвеждане на разходи"},
        {37, 35, "CONTRACT_UNCOMPLETE", "Договор - Неизпълнен"},
        {38, 35, "CONTRACT_EDIT", "Договор - Режим на редакция"},
        {39, 35, "CONTRACT_DELETE", "Договор - Изтриване"},
        {42, 35, "GOODS_DELETE", "Стоки - Изтриване"},
        {43, 35, "GOODS_EDIT_SALE", "Стоки - Редакция на продажба"},
        {44, 4, "REP_DAILY_CONTRACTS", "Справка дневен регистър"},
    };
    for (const Item& it : items) {
        const auto r = rows(QStringLiteral("select PARENT_ID, DESCRIPTION, DESC_DISPLAY from USER_RIGHT_ITEMS where ID = :ID"),
                            {{QStringLiteral("ID"), it.id}});
        ASSERT_EQ(r.size(), 1) << "item " << it.id;
        EXPECT_EQ(r[0][1].toString(), QString::fromUtf8(it.code)) << "item " << it.id;
        EXPECT_EQ(r[0][2].toString(), QString::fromUtf8(it.text)) << "item " << it.id;
        if (it.id != 44) {
            EXPECT_EQ(r[0][0].toInt(), it.parent) << "item " << it.id;
        }
    }
    for (int id : {1, 6, 7, 10, 11, 12, 13, 14, 16, 17, 19, 20, 21, 22, 24})
        EXPECT_EQ(value(QStringLiteral("select count(*) from USER_RIGHT_ITEMS where ID = :ID and DESC_DISPLAY > ''"),
                        {{QStringLiteral("ID"), id}}).toInt(), 1) << "item " << id;
    // removed from the tree
    EXPECT_EQ(value(QStringLiteral("select count(*) from USER_RIGHT_ITEMS where ID in (15, 25, 27, 28)")).toInt(), 0);
}

TEST_F(Schema, EveryCounterIsAtOrAboveTheHighestKey)
{
    struct CounterKey { const char* table; const char* column; int counter; };
    const CounterKey keys[] = {
        {"APP_CONFIG_KEYS", "KEY_ID", 7}, {"BANK_ACCOUNTS", "ID", 115}, {"BRANCHES", "ID", 106},
        {"BRANCH_DATA", "ID", 111}, {"BRANDS", "ID", 101}, {"BUYERS", "ID", 203}, {"CASH", "ID", 12},
        {"CLIENTS", "ID", 2}, {"CONTACTINFO", "ID", 5}, {"CONTACTINFO_TYPES", "ID", 6}, {"CONTRACTS", "ID", 3},
        {"CREDITS", "ID", 3}, {"CONTRACT_ADDONS", "ID", 122}, {"CONTRACT_ITEMS", "ID", 121},
        {"CONTRACT_PAYMENTS", "ID", 112}, {"CREDIT_ITEMS", "ID", 108}, {"CREDIT_LOANS", "ID", 109},
        {"CREDIT_RETURNS", "ID", 110}, {"GOODS_TEMPLATES", "ID", 103}, {"INVOICES", "ID", 113},
        {"INVOICE_DETAILS", "DETAIL_ID", 114}, {"MRU_ITEMS", "ID", 116}, {"OBTAINED_GOODS", "ID", 102},
        {"PHOTOS", "ID", 204}, {"REPORT_CLAUSES", "ID", 200}, {"TAXES", "ID", 201}, {"WORKERS", "ID", 104},
        {"WORK_SHIFTS", "ID", 105},
    };
    for (const CounterKey& k : keys) {
        SCOPED_TRACE(k.table);
        const QVariant counter = value(QStringLiteral("select VAL from COUNTERS where ID = :ID"), {{QStringLiteral("ID"), k.counter}});
        ASSERT_FALSE(counter.isNull()) << "counter " << k.counter;
        const int highest = value(QStringLiteral("select coalesce(max(%1), 0) from %2")
                                      .arg(QString::fromLatin1(k.column), QString::fromLatin1(k.table))).toInt();
        EXPECT_GE(counter.toInt(), highest) << "counter " << k.counter;
    }
}

TEST_F(Schema, DefaultsOfRequiredFlagsAndMoney)
{
    exec(QStringLiteral(
        "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, STATUS, CONTRACT_TIME, CONTRACT_DATE, CONTRACT_TERM, "
        "OWN_AFTER_DAYS, LOAN, INTEREST, ITEM_DESCRIPTION) values (:ID, 100, 1, 1, :TS, :D, 30, 30, 10, 1, :DESCR)"),
         {{QStringLiteral("ID"), 100}, {QStringLiteral("TS"), QDateTime(QDate(2024, 3, 10), QTime(10, 0))},
          {QStringLiteral("D"), QDate(2024, 3, 10)}, {QStringLiteral("DESCR"), QStringLiteral("Телефон")}});
    exec(QStringLiteral(
        "insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, LOAN_AMOUNT, "
        "LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (100, 100, :D, 0, 0, 10, :D, 1, 0)"),
         {{QStringLiteral("D"), QDate(2024, 3, 10)}});
    exec(QStringLiteral(
        "insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, DESCRIPTION, "
        "MIN_SALE_PRICE) values (100, 100, 100, 1, :NAME, :D, :DESCR, 1)"),
         {{QStringLiteral("NAME"), QStringLiteral("Иван Иванов")}, {QStringLiteral("D"), QDate(2024, 3, 10)},
          {QStringLiteral("DESCR"), QStringLiteral("Телефон")}});

    const auto c = rows(QStringLiteral("select IS_OWNER, OVERPAID_INTEREST from CONTRACTS where ID = 100"));
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0][0].toInt(), 1);
    ASSERT_FALSE(c[0][1].isNull());
    EXPECT_EQ(c[0][1].toDouble(), 0.0);
    const QVariant prepay = value(QStringLiteral("select PAYMENT_PREPAY from CONTRACT_PAYMENTS where ID = 100"));
    ASSERT_FALSE(prepay.isNull());
    EXPECT_EQ(prepay.toDouble(), 0.0);
    const QVariant scrapped = value(QStringLiteral("select IS_SCRAPPED from OBTAINED_GOODS where ID = 100"));
    ASSERT_FALSE(scrapped.isNull());
    EXPECT_EQ(scrapped.toInt(), 0);
}

TEST_F(Schema, SaleToANewPersonalNumberAddsOneBuyer)
{
    auto addGood = [&](int id, const QVariant& buyer, const QString& egn) {
        exec(QStringLiteral(
            "insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, DESCRIPTION, "
            "MIN_SALE_PRICE, BUYER, BUYER_EGN, BUYER_CITY) values (:ID, 1, 1, 1, :FROM, :D, :DESCR, 1, :BUYER, :EGN, :CITY)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("FROM"), QStringLiteral("Иван Иванов")},
              {QStringLiteral("D"), QDate(2024, 3, 10)}, {QStringLiteral("DESCR"), QStringLiteral("Часовник")},
              {QStringLiteral("BUYER"), buyer}, {QStringLiteral("EGN"), egn}, {QStringLiteral("CITY"), QStringLiteral("Русе")}});
    };
    const int counterBefore = value(QStringLiteral("select VAL from COUNTERS where ID = 203")).toInt();

    addGood(1, QVariant(), QStringLiteral("6001011111"));
    auto buyers = rows(QStringLiteral("select ID, NAME, EGN, CITY from BUYERS"));
    ASSERT_EQ(buyers.size(), 1);
    EXPECT_EQ(buyers[0][1].toString(), QStringLiteral("-не-е-въведено-"));
    EXPECT_EQ(buyers[0][2].toString(), QStringLiteral("6001011111"));
    EXPECT_EQ(buyers[0][3].toString(), QStringLiteral("Русе"));
    EXPECT_EQ(buyers[0][0].toInt(), counterBefore + 1);
    const auto good = rows(QStringLiteral("select BUYER_ID, BUYER from OBTAINED_GOODS where ID = 1"));
    EXPECT_EQ(good[0][0].toInt(), buyers[0][0].toInt());
    EXPECT_EQ(good[0][1].toString(), QStringLiteral("-не-е-въведено-"));

    // the same personal number again, and an update of the first sale: nothing new
    addGood(2, QStringLiteral("Петър Петров"), QStringLiteral("6001011111"));
    exec(QStringLiteral("update OBTAINED_GOODS set BUYER_CITY = BUYER_CITY"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from BUYERS")).toInt(), 1);
    EXPECT_TRUE(value(QStringLiteral("select BUYER_ID from OBTAINED_GOODS where ID = 2")).isNull());

    // a second personal number set by an update adds its own buyer
    exec(QStringLiteral("update OBTAINED_GOODS set BUYER_EGN = '7001012222', BUYER = :B where ID = 2"),
         {{QStringLiteral("B"), QStringLiteral("Петър Петров")}});
    EXPECT_EQ(value(QStringLiteral("select NAME from BUYERS where EGN = '7001012222'")).toString(), QStringLiteral("Петър Петров"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from BUYERS")).toInt(), 2);
}

} // namespace
