// A shop that ran in leva goes over to euro: open amounts converted to the
// cent, history left in leva, the day balances joined at the fixed rate, and
// a failure in the middle leaving the shop whole in leva.
#include "AmountInWords.h"
#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/DM.h"
#include "demo/DemoShop.h"
#include "TestDb.h"
#include "money/ChargeRules.h"
#include "data/ShopCurrency.h"
#include "settings/EuroConversionRun.h"
#include "data/EuroViews.h"
#include "db/DataSet.h"
#include "reports/ReportQueries.h"
#include "reports/windows/RepCashFlow.h"
#include "reports/windows/RepDailyContracts.h"
#include "reports/windows/RepDayCash.h"
#include "reports/windows/RepGoods.h"
#include "ui/BaseForm.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

class EuroConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        SetAppSettings(settings.get());
        dm = std::make_unique<Tdm>(paths, settings.get());
        ASSERT_TRUE(dm->StartUp());
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            messages << r.text;
            return answer;
        });
        today = QDate::currentDate();
        dm->ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) values (7, 'Иван', 'Петров', 'Иванов', '8001010000', 'София', 'ул. Шипка 1', '123456789', 'София')"));
    }
    void TearDown() override
    {
        SetMessageBoxHook(oldHook);
        SetShopCurrency(CURRENCY_LEVA);
        SetEuroSince(QDate());
        dm.reset();
        SetAppSettings(nullptr);
    }
    QVariant value(const QString& sql, const SqlArgs& args = {}) { return dm->SelectValue(sql, args); }
    double num(const QString& sql, int id)
    {
        return value(sql, {{QStringLiteral("ID"), id}}).toDouble();
    }
    // A contract in a state, signed `daysAgo` days ago, with money in every
    // column the conversion reads.
    int contract(int status, int daysAgo, double loan, double active, int way1 = CHARGE_PER_TERM, double rate1 = 10)
    {
        const int id = dm->NextCounterValue(3);
        const QDate d = today.addDays(-daysAgo);
        dm->ExecSQL(QStringLiteral(
                        "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                        "CONTRACT_CASHOUT_DATE, CONTRACT_PAY_DATE, CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, "
                        "ACTIVE_AMOUNT_DATE, INTEREST, INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, INTEREST3, INTEREST3_TYPE, "
                        "INTEREST4, INTEREST4_TYPE, MIN_INTEREST, MIN_INTEREST2, MIN_INTEREST3, OVERDUE_INTEREST, "
                        "OVERPAID_INTEREST, PAID_BEFORE_TERM, PAY_BEFORE_TERM_INTEREST, IS_ANNEX, CURRENCY, ITEM_TYPE, "
                        "ITEM_DESCRIPTION, CONTRACT_END) values (:ID, :NO, 7, :S, :T, :D, :D, :P, 30, 30, :L, :A, :D, :R1, :W1, "
                        "1.5, 4, 0.5, 2, 20, 5, 3.33, 1.99, 0, 7.77, 4.44, 0, 0, 0, 1, 3, 'Пръстен', :E)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), 100 + id}, {QStringLiteral("S"), status},
                     {QStringLiteral("T"), QDateTime(d, QTime(10, 0))}, {QStringLiteral("D"), d},
                     {QStringLiteral("P"), status == 3 ? QVariant(d.addDays(5)) : QVariant()},
                     {QStringLiteral("E"), status == 3 ? QVariant(d.addDays(5)) : QVariant()},
                     {QStringLiteral("L"), loan}, {QStringLiteral("A"), active}, {QStringLiteral("R1"), rate1},
                     {QStringLiteral("W1"), way1}});
        dm->ExecSQL(QStringLiteral("insert into CONTRACT_ITEMS (ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE) values (:I, :C, 'злато', 333.33)"),
                    {{QStringLiteral("I"), dm->NextCounterValue(8)}, {QStringLiteral("C"), id}});
        return id;
    }
    QString snapshot()
    {
        QString s;
        for (const char* sql : {"select * from CONTRACTS order by ID", "select * from CONTRACT_ITEMS order by ID",
                                "select * from OBTAINED_GOODS order by ID", "select * from CREDIT_LOANS order by ID",
                                "select * from CREDIT_ITEMS order by ID", "select * from TAXES order by ID",
                                "select * from START_CASH order by THE_DAY", "select * from APP_CONFIG order by KEY_ID"})
            for (const QVariantList& r : dm->SelectRows(QLatin1String(sql))) {
                for (const QVariant& v : r) s += v.toString() + u'|';
                s += u'\n';
            }
        return s;
    }

    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    TMessageBoxHook oldHook;
    QStringList messages;
    int answer = mrYes;
    QDate today;
};

TEST_F(EuroConversion, OpenAmountsToTheCentHistoryInLevaAndTheDaysJoinAtTheRate)
{
    // the day balances run from ten days ago: 5000.00 in the till
    dm->ExecSQL(QStringLiteral("delete from START_CASH"));
    dm->ExecSQL(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, 5000, 1)"),
                {{QStringLiteral("D"), today.addDays(-10)}});
    const int active = contract(2, 8, 1000, 1000);          // paid out 8 days ago
    const int paidDown = contract(2, 6, 700, 333.35);       // principal partly paid back
    const int draft = contract(1, 0, 250, 250);
    const int closed = contract(3, 9, 400, 400);
    const int perDay = contract(2, 5, 100, 100, CHARGE_LEVA_PER_DAY, 0.35);
    dm->ExecSQL(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                               "LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (1, :C, :D, 366.65, 20, 700, :D, 10, 0)"),
                {{QStringLiteral("C"), paidDown}, {QStringLiteral("D"), today.addDays(-2)}});
    // goods: one on stock, one sold
    for (int g : {1, 2})
        dm->ExecSQL(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, "
                                   "DESCRIPTION, ITEM_VALUE, MIN_SALE_PRICE, SOLD_PRICE, SOLD_DATE) values (:ID, :C, 1, 7, 'Иван', :D, "
                                   "'гривна', 120, 199.99, :SP, :SD)"),
                    {{QStringLiteral("ID"), g}, {QStringLiteral("C"), closed}, {QStringLiteral("D"), today.addDays(-4)},
                     {QStringLiteral("SP"), g == 2 ? QVariant(250.0) : QVariant()},
                     {QStringLiteral("SD"), g == 2 ? QVariant(today.addDays(-3)) : QVariant()}});
    // a consumer credit with one open loan (partly repaid) and one repaid
    dm->ExecSQL(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) values (1, 1, 7, :D, :T, 2)"),
                {{QStringLiteral("D"), today.addDays(-7)}, {QStringLiteral("T"), QDateTime(today.addDays(-7), QTime(9, 0))}});
    for (int l : {1, 2})
        dm->ExecSQL(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                                   "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (:ID, 1, :D, 500, :A, 30, :S, 3, 0, 15)"),
                    {{QStringLiteral("ID"), l}, {QStringLiteral("D"), today.addDays(-7)},
                     {QStringLiteral("A"), l == 1 ? 300.0 : 0.0}, {QStringLiteral("S"), l == 1 ? 0 : 1}});
    dm->ExecSQL(QStringLiteral("insert into TAXES (ID, TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE) values "
                               "(901, 1, 0, 1000, 8.5, 0)"));
    dm->ExecSQL(QStringLiteral("insert into TAXES (ID, TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE) values "
                               "(902, 5, 0, 500, 3, 5)"));
    dm->WriteConfig(QStringLiteral("MIN_INTRS_CONTRACT"), QStringLiteral("2"));
    dm->ExecSQL(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today}});

    const double yesterdayLeva = dm->EndOfDayCash(today.addDays(-1));
    const double startLeva = value(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"),
                                   {{QStringLiteral("D"), today}}).toDouble();
    ASSERT_DOUBLE_EQ(startLeva, yesterdayLeva);
    const QList<QVariantList> closedRow = dm->SelectRows(QStringLiteral("select * from CONTRACTS where ID = :ID"),
                                                         {{QStringLiteral("ID"), closed}});
    const double pastDay = dm->EndOfDayCash(today.addDays(-8));

    const TEuroConversion r = ConvertShopToEuro(*dm, today);

    // the shop is in euro, with the date recorded
    EXPECT_EQ(ShopCurrency(), CURRENCY_EURO);
    EXPECT_EQ(CurrencySymbol(), QStringLiteral("€"));
    EXPECT_EQ(MoneyInWords(2.21), QStringLiteral("две евро и двадесет и един цента"));
    EXPECT_EQ(EuroConversionDate(*dm), today);
    EXPECT_EQ(CurrencyOnDay(*dm, today.addDays(-1)), CURRENCY_LEVA);
    EXPECT_EQ(CurrencyOnDay(*dm, today), CURRENCY_EURO);

    // open contracts: principal, carried and prepaid charges, minimums, rates in money
    struct Case { int id; double loan; double active; };
    const Case cases[] = {{active, 1000, 511.29}, {paidDown, 700, 170.44}, {draft, 127.82, 127.82}, {perDay, 100, 51.13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select LOAN from CONTRACTS where ID = :ID"), c.id), c.loan);
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select ACTIVE_AMOUNT from CONTRACTS where ID = :ID"), c.id), c.active);
        EXPECT_EQ(num(QStringLiteral("select CURRENCY from CONTRACTS where ID = :ID"), c.id), 2);
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select MIN_INTEREST from CONTRACTS where ID = :ID"), c.id), 1.70);    // 3.33
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select MIN_INTEREST2 from CONTRACTS where ID = :ID"), c.id), 1.02);   // 1.99
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select OVERDUE_INTEREST from CONTRACTS where ID = :ID"), c.id), 3.97); // 7.77
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select OVERPAID_INTEREST from CONTRACTS where ID = :ID"), c.id), 2.27); // 4.44
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select INTEREST2 from CONTRACTS where ID = :ID"), c.id), 0.77);   // 1.50 a day
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select INTEREST3 from CONTRACTS where ID = :ID"), c.id), 0.5);    // a percentage
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select INTEREST4 from CONTRACTS where ID = :ID"), c.id), 10.23);  // 20 once
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select ITEM_VALUE from CONTRACT_ITEMS where CONTRACT_ID = :ID"), c.id), 170.43);
    }
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select INTEREST from CONTRACTS where ID = :ID"), active), 10);     // percent
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select INTEREST from CONTRACTS where ID = :ID"), perDay), 0.18);   // 0.35 a day
    // a closed contract keeps everything as it was, in leva
    EXPECT_EQ(dm->SelectRows(QStringLiteral("select * from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), closed}}), closedRow);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select ITEM_VALUE from CONTRACT_ITEMS where CONTRACT_ID = :ID"), closed), 333.33);
    // history stays: the payment and the cash of a past day
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select PAYMENT_LOAN from CONTRACT_PAYMENTS where ID = :ID"), 1), 366.65);
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(today.addDays(-8)), pastDay);

    // the sum of the active principal agrees within the rounding of each contract
    EXPECT_EQ(r.contracts, 4);
    EXPECT_NEAR(r.activePrincipalLeva / kLevaPerEuro, r.activePrincipalEuro, 0.005 * r.contracts);
    EXPECT_DOUBLE_EQ(r.activePrincipalEuro, 511.29 + 170.44 + 127.82 + 51.13);

    // goods on stock converted, goods sold not
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select MIN_SALE_PRICE from OBTAINED_GOODS where ID = :ID"), 1), 102.25);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select ITEM_VALUE from OBTAINED_GOODS where ID = :ID"), 1), 61.36);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select MIN_SALE_PRICE from OBTAINED_GOODS where ID = :ID"), 2), 199.99);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select SOLD_PRICE from OBTAINED_GOODS where ID = :ID"), 2), 250);
    // the open credit loan owes its rest in euro; the loan paid out stays as paid
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select LOAN_ACTIVE_AMOUNT from CREDIT_LOANS where ID = :ID"), 1), 153.39);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select TOTAL_INTEREST from CREDIT_LOANS where ID = :ID"), 1), 7.67);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select LOAN_AMOUNT from CREDIT_LOANS where ID = :ID"), 1), 500);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select LOAN_ACTIVE_AMOUNT from CREDIT_LOANS where ID = :ID"), 2), 0);
    // tariffs: ranges are money, percentages are not, amounts are
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select FROM_RANGE from TAXES where ID = :ID"), 901), 511.29);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select TAX_VALUE from TAXES where ID = :ID"), 901), 8.5);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select TAX_VALUE from TAXES where ID = :ID"), 902), 1.53);
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("MIN_INTRS_CONTRACT"), QString()), QStringLiteral("1.02"));
    EXPECT_DOUBLE_EQ(dm->Business.minInterest.MIN_INTRS_CONTRACT, 1.02);

    // the day before ends in leva as before; today starts with it in euro, to the cent
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(today.addDays(-1)), yesterdayLeva);
    EXPECT_DOUBLE_EQ(r.startCashEuro, roundx(2, yesterdayLeva / kLevaPerEuro));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), today}}).toDouble(),
                     r.startCashEuro);
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(today), r.startCashEuro);

    // a second conversion is refused
    EXPECT_FALSE(EuroConversionRefusal(*dm, today).isEmpty());
    EXPECT_THROW(ConvertShopToEuro(*dm, today), std::exception);
}

TEST_F(EuroConversion, RefusedOnceTheDayHasMovements)
{
    contract(2, 0, 300, 300);   // paid out today
    const QString refusal = EuroConversionRefusal(*dm, today);
    EXPECT_TRUE(refusal.contains(QStringLiteral("преди първата операция"))) << refusal.toStdString();
    const QString before = snapshot();
    EXPECT_THROW(ConvertShopToEuro(*dm, today), std::exception);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(ShopCurrency(), CURRENCY_LEVA);
}

// The currency of account is chosen only while the shop has no money of its
// own; after that it is changed by the conversion, never relabelled.
TEST_F(EuroConversion, TheCurrencyIsAskedOnlyOfAShopWithNoMoneyOfItsOwn)
{
    const QString key = QString::fromLatin1(kShopCurrencyKey);
    struct Case {
        const char* what;
        std::function<void()> data;
        bool asked;
    } cases[] = {
        {"an empty shop", [] {}, true},
        {"a draft only", [this] { contract(1, 0, 250, 250); }, true},
        {"a signed contract", [this] { contract(2, 3, 300, 300); }, false},
        {"a start cash", [this] {
             dm->ExecSQL(QStringLiteral("update or insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, 100, 1) matching (THE_DAY)"),
                         {{QStringLiteral("D"), today}});
         }, false},
    };
    for (const Case& c : cases) {
        dm->ExecSQL(QStringLiteral("delete from CONTRACT_ITEMS"));
        dm->ExecSQL(QStringLiteral("delete from CONTRACTS"));
        dm->ExecSQL(QStringLiteral("update START_CASH set CASH = 0"));
        dm->WriteConfig(key, QString());
        dm->ReloadBusinessSettings();
        c.data();
        messages.clear();
        answer = mrYes;
        ProposeShopCurrency(*dm, nullptr);
        EXPECT_EQ(messages.size(), c.asked ? 1 : 0) << c.what;
        EXPECT_EQ(ShopCurrency(), c.asked ? CURRENCY_EURO : CURRENCY_LEVA) << c.what;
        EXPECT_EQ(dm->ReadConfig(key, QString()), c.asked ? QStringLiteral("2") : QString()) << c.what;
    }
}

// A demo shop is made in the shop's currency: the one chosen, else by its
// last day; a euro demo shop is euro from its first day, so nothing in it is
// taken for leva, and the currency question is not asked after it.
TEST_F(EuroConversion, ADemoShopIsMadeInTheShopsCurrency)
{
    const QString key = QString::fromLatin1(kShopCurrencyKey);
    const QString dateKey = QString::fromLatin1(kEuroConversionDateKey);
    const QDate first(2023, 1, 2);
    struct Case {
        const char* chosen;
        QDate last;
        int currency;
    } cases[] = {
        {"", QDate(2025, 12, 31), CURRENCY_LEVA},
        {"", QDate(2026, 1, 1), CURRENCY_EURO},
        {"1", QDate(2026, 6, 1), CURRENCY_LEVA},
        {"2", QDate(2025, 6, 1), CURRENCY_EURO},
    };
    for (const Case& c : cases) {
        dm->WriteConfig(key, QString::fromLatin1(c.chosen));
        dm->WriteConfig(dateKey, QStringLiteral("5.1.2027"));
        EXPECT_EQ(PrepareDemoShopCurrency(*dm, first, c.last), c.currency) << c.chosen;
        EXPECT_EQ(ShopCurrency(), c.currency);
        EXPECT_EQ(dm->ReadConfig(key, QString()), QString::number(c.currency));
        EXPECT_EQ(dm->ReadConfig(dateKey, QString()), c.currency == CURRENCY_EURO ? FormatDate(first) : QString());
    }

    // a euro demo shop: every contract euro, none shown converted, no question
    dm->ExecSQL(QStringLiteral("delete from CONTRACTS"));
    dm->ExecSQL(QStringLiteral("delete from CLIENTS"));
    dm->WriteConfig(key, QString());
    DemoShopOptions opt;
    opt.contracts = 60;
    opt.years = 1;
    opt.lastDay = today.addDays(-1);
    opt.currency = PrepareDemoShopCurrency(*dm, DemoShopFirstDay(opt), QDate(2026, 3, 1));
    ASSERT_EQ(opt.currency, CURRENCY_EURO);
    MakeDemoShop(*dm, opt);
    EXPECT_EQ(value(QStringLiteral("select count(*) from CONTRACTS where coalesce(CURRENCY, 1) <> 2")).toInt(), 0);
    EXPECT_GT(value(QStringLiteral("select count(*) from CONTRACTS where STATUS = 2")).toInt(), 0);
    for (const QVariantList& r : dm->SelectRows(QStringLiteral("select CURRENCY, STATUS, coalesce(CONTRACT_CASHOUT_DATE, CONTRACT_DATE) from CONTRACTS")))
        ASSERT_FALSE(EuroViews::ContractLoanInLeva(r.value(0), r.value(1), r.value(2).toDate()));
    messages.clear();
    ProposeShopCurrency(*dm, nullptr);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(ShopCurrency(), CURRENCY_EURO);
}

TEST_F(EuroConversion, AFailureInTheMiddleLeavesTheShopWholeInLeva)
{
    contract(2, 5, 1000, 1000);
    contract(2, 3, 480, 480);
    dm->ExecSQL(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, "
                               "DESCRIPTION, ITEM_VALUE, MIN_SALE_PRICE) values (5, 1, 1, 7, 'Иван', :D, 'гривна', 120, 199.99)"),
                {{QStringLiteral("D"), today.addDays(-4)}});
    const QString before = snapshot();
    {
        // another workstation is editing the goods row: the conversion meets
        // it after the contracts were converted
        TestDb::OtherWorkstation other(paths.file(QStringLiteral(".bvd000")),
                                       QStringLiteral("update OBTAINED_GOODS set REMARKS = 'зает' where ID = 5"));
        EXPECT_THROW(ConvertShopToEuro(*dm, today), std::exception);
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(ShopCurrency(), CURRENCY_LEVA);
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("SHOP_CURRENCY"), QStringLiteral("1")), QStringLiteral("1"));
    // and it goes through once the row is free
    EXPECT_NO_THROW(ConvertShopToEuro(*dm, today));
    EXPECT_EQ(ShopCurrency(), CURRENCY_EURO);
}

TEST_F(EuroConversion, TheAdministratorsActionMakesABackupFirst)
{
    contract(2, 5, 1000, 1000);
    int backups = 0;
    // without a backup nothing is converted
    RunEuroConversion(*dm, nullptr, [&](QWidget*) { ++backups; return false; });
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(ShopCurrency(), CURRENCY_LEVA);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("Архивът не беше направен"))) << messages.last().toStdString();
    // an operator who says no is not asked for a backup
    answer = mrNo;
    RunEuroConversion(*dm, nullptr, [&](QWidget*) { ++backups; return true; });
    EXPECT_EQ(backups, 1);
    answer = mrYes;
    RunEuroConversion(*dm, nullptr, [&](QWidget*) { ++backups; return true; });
    EXPECT_EQ(backups, 2);
    EXPECT_EQ(ShopCurrency(), CURRENCY_EURO);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("511.29 €"))) << messages.last().toStdString();
    // a sum of converted amounts is told as what it is, not as an equality
    EXPECT_TRUE(messages.last().contains(QStringLiteral("Активни главници: 1000.00 лв → 511.29 € (сбор по договори)")))
        << messages.last().toStdString();
}

} // namespace

// A period that crosses the change shows every amount in euro: the leva rows
// converted at the fixed rate, each to the cent, and the sums of both.
TEST_F(EuroConversion, ReportsOverAPeriodAcrossTheChangeAreInEuro)
{
    dm->ExecSQL(QStringLiteral("delete from START_CASH"));
    dm->ExecSQL(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, 391.17, 1)"),
                {{QStringLiteral("D"), today.addDays(-3)}});
    auto deposit = [&](int id, const QDate& day, double amount) {
        dm->ExecSQL(QStringLiteral("insert into CASH (ID, USER_ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) "
                                   "values (:ID, 0, :D, :T, 1, :A, 0)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("D"), day}, {QStringLiteral("T"), QDateTime(day, QTime(10, id))},
                     {QStringLiteral("A"), amount}});
    };
    deposit(1, today.addDays(-2), 195.58);   // leva
    dm->ExecSQL(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today}});
    ConvertShopToEuro(*dm, today);
    deposit(2, today, 50);                   // euro

    TfrmRepCash w(dm.get());
    w.SetPeriod(today.addDays(-3), today);
    w.RunReport();
    TDataSet* ds = w.DataSet();
    ASSERT_EQ(ds->recordCount(), 2);
    EXPECT_DOUBLE_EQ(ds->value(0, ds->fieldIndex(QStringLiteral("CASH"))).toDouble(), 100.00);   // 195.58 лв
    EXPECT_DOUBLE_EQ(ds->value(1, ds->fieldIndex(QStringLiteral("CASH"))).toDouble(), 50.00);
    EXPECT_EQ(w.FooterText(0, QStringLiteral("CASH")), QStringLiteral("200.00"));   // 391.17 лв at the start
    EXPECT_EQ(w.FooterText(1, QStringLiteral("CASH")), QStringLiteral("150.00"));

    // a day of the day's cash flow before the change: its start cash in euro
    TfrmRepDayCashFlow day(dm.get());
    day.SetPeriod(today.addDays(-2), today.addDays(-2));
    day.RunReport();
    EXPECT_EQ(day.FooterText(0, QStringLiteral("CLIENT_EGN")), QStringLiteral("200.00"));   // 391.17 лв

    // the money by documents chart: each day's end cash in euro
    TfrmRepCashFlow flow(dm.get());
    flow.SetPeriod(today.addDays(-3), today);
    flow.RunReport();
    const auto points = RepQueries::DailyFlow(*dm, today.addDays(-3), today);
    ASSERT_EQ(points.size(), 4);
    EXPECT_DOUBLE_EQ(points[0].endCash, 200.00);                    // 391.17 лв
    EXPECT_DOUBLE_EQ(points[1].endCash, roundx(2, (391.17 + 195.58) / kLevaPerEuro));
    EXPECT_DOUBLE_EQ(points[3].endCash, roundx(2, points[2].endCash + 50));
}

// The day report of days before the change, seen after it: every figure in
// euro, and the end cash still meets the stored start cash of the next day
// (in leva, on the day of the change, and over a period across it).
TEST_F(EuroConversion, DayReportOfLevaDaysIsInEuroAndItsCheckHolds)
{
    dm->ExecSQL(QStringLiteral("delete from START_CASH"));
    dm->ExecSQL(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, 1234.57, 1)"),
                {{QStringLiteral("D"), today.addDays(-3)}});
    // day -2: a contract redeemed with every kind of charge, one signed, one partly paid
    const int redeemed = contract(3, 7, 1000, 1000);
    const int signedThen = contract(2, 2, 777.77, 777.77);
    const int paid = contract(2, 20, 500, 500);
    dm->ExecSQL(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                               "PAYMENT_PREPAY, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) "
                               "values (1, :C, :D, 100.01, 33.33, 5.55, 500, :S, 10, 2)"),
                {{QStringLiteral("C"), paid}, {QStringLiteral("D"), today.addDays(-2)},
                 {QStringLiteral("S"), today.addDays(-20)}});
    ASSERT_GT(redeemed, 0);
    ASSERT_GT(signedThen, 0);
    auto cashOp = [&](int id, const QDate& day, int opcode, double amount) {
        dm->ExecSQL(QStringLiteral("insert into CASH (ID, USER_ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) "
                                   "values (:ID, 0, :D, :T, :O, :A, 0)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("D"), day}, {QStringLiteral("T"), QDateTime(day, QTime(10, id))},
                     {QStringLiteral("O"), opcode}, {QStringLiteral("A"), amount}});
    };
    cashOp(1, today.addDays(-2), 1, 195.58);
    cashOp(2, today.addDays(-1), 2, 11.11);
    dm->ExecSQL(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today}});

    auto dayReport = [&](const QDate& from, const QDate& to) {
        auto w = std::make_unique<TfrmRepDayCash>(dm.get());
        w->SetPeriod(from, to);
        w->RunReport();
        return w;
    };
    // in leva, before the change: the day as the shop saw it
    std::unique_ptr<TfrmRepDayCash> before = dayReport(today.addDays(-2), today.addDays(-2));
    ASSERT_EQ(before->Check().state, RepFigures::CheckState::Match) << before->Check().text.toStdString();
    const double endLeva = before->Summary().EndCash;
    const double interestLeva = before->Summary().rows.Interest + before->Summary().rows.Interest2
                                + before->Summary().rows.Interest3 + before->Summary().rows.Interest4;
    const double loanPaidLeva = 777.77;
    ASSERT_GT(interestLeva, 0);
    before.reset();

    ConvertShopToEuro(*dm, today);
    cashOp(3, today, 1, 50);
    dm->ExecSQL(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today.addDays(1)}});

    // the same leva day after the change: in euro, the check still holds
    std::unique_ptr<TfrmRepDayCash> w = dayReport(today.addDays(-2), today.addDays(-2));
    EXPECT_EQ(w->Check().state, RepFigures::CheckState::Match) << w->Check().text.toStdString();
    EXPECT_EQ(w->FigureText(QStringLiteral("EndCash")), TfrmBaseGridReport::SumText(LevaToEuro(endLeva)));
    EXPECT_EQ(w->FigureText(QStringLiteral("StartCash")), TfrmBaseGridReport::SumText(LevaToEuro(1234.57)));
    EXPECT_EQ(w->FigureText(QStringLiteral("CashIn")), TfrmBaseGridReport::SumText(LevaToEuro(195.58)));
    const RepFigures::TDaySummary& s = w->Summary();
    EXPECT_NEAR(s.rows.Interest + s.rows.Interest2 + s.rows.Interest3 + s.rows.Interest4, interestLeva / kLevaPerEuro, 1e-6);
    // the rows on the screen: the loan paid out that day and the payment in euro
    TDataSet* ds = w->DataSet();
    const int iOp = ds->fieldIndex(QStringLiteral("OPCODE")), iLoan = ds->fieldIndex(QStringLiteral("LOAN"));
    int seen = 0;
    ASSERT_GE(ds->recordCount(), 3);
    for (int i = 0; i < ds->recordCount(); ++i) {
        const int op = ds->value(i, iOp).toInt();
        const double loan = ds->value(i, iLoan).toDouble();
        double expected = -1;
        if (op == RepFigures::OP_LOAN) expected = LevaToEuro(loanPaidLeva);
        if (op == RepFigures::OP_PART_PAYMENT) expected = LevaToEuro(100.01);
        if (op == RepFigures::OP_REDEEMED) expected = LevaToEuro(1000);
        if (expected < 0) continue;
        EXPECT_DOUBLE_EQ(loan, expected) << "operation " << op;
        ++seen;
    }
    EXPECT_EQ(seen, 3);

    // the register of that day: the loan as signed, in euro beside the euro principal
    TfrmRepDailyContracts reg(dm.get());
    reg.SetPeriod(today.addDays(-2), today.addDays(-2));
    reg.RunReport();
    TDataSet* rd = reg.DataSet();
    ASSERT_EQ(rd->recordCount(), 1);
    EXPECT_DOUBLE_EQ(rd->value(0, rd->fieldIndex(QStringLiteral("LOAN"))).toDouble(), LevaToEuro(777.77));
    EXPECT_DOUBLE_EQ(rd->value(0, rd->fieldIndex(QStringLiteral("ACTIVE_AMOUNT"))).toDouble(), LevaToEuro(777.77));

    // the last leva day: the next day's start cash is the converted one
    w = dayReport(today.addDays(-1), today.addDays(-1));
    EXPECT_EQ(w->Check().state, RepFigures::CheckState::Match) << w->Check().text.toStdString();
    EXPECT_EQ(w->FigureText(QStringLiteral("CashOut")), TfrmBaseGridReport::SumText(LevaToEuro(11.11)));
    // across the change: leva days and the first euro day together
    w = dayReport(today.addDays(-3), today);
    EXPECT_EQ(w->Check().state, RepFigures::CheckState::Match) << w->Check().text.toStdString();
    EXPECT_EQ(w->FigureText(QStringLiteral("StartCash")), TfrmBaseGridReport::SumText(LevaToEuro(1234.57)));
    EXPECT_EQ(w->FigureText(QStringLiteral("CashIn")), TfrmBaseGridReport::SumText(195.58 / kLevaPerEuro + 50));
    // the active principal at the end: the converted contracts' amounts in euro
    const double active = value(QStringLiteral("select sum(ACTIVE_AMOUNT) from CONTRACTS where STATUS = 2")).toDouble();
    EXPECT_EQ(w->FigureText(QStringLiteral("EndActives")), TfrmBaseGridReport::SumText(active));
}

// The goods reports show what left the stock before the change in euro, what
// is on stock as converted, and a sale after the change as paid.
// A leva day after the change is the day it was: a contract redeemed that
// day is charged in leva as it was (1000.00 лв for 7 days: 10 % a term, 23.33;
// 1.15 лв a day, 8.05; the till 1031.38) and each figure converted once, never
// recomputed from converted rates (0.59 € a day would give 4.13).
TEST_F(EuroConversion, ALevaDaysRowsAreItsStoredFiguresConvertedOnce)
{
    const int id = contract(3, 9, 1000, 1000);
    dm->ExecSQL(QStringLiteral("update CONTRACTS set INTEREST2 = 1.15, INTEREST2_TYPE = 4, INTEREST3_TYPE = -1, "
                               "INTEREST4_TYPE = -1, MIN_INTEREST = 0, MIN_INTEREST2 = 0, MIN_INTEREST3 = 0, "
                               "OVERDUE_INTEREST = 0, OVERPAID_INTEREST = 0, CONTRACT_END = :E, CONTRACT_PAY_DATE = :E "
                               "where ID = :ID"),
                {{QStringLiteral("E"), today.addDays(-2)}, {QStringLiteral("ID"), id}});
    auto redeemedRow = [&] {
        auto w = std::make_unique<TfrmRepDayCash>(dm.get());
        w->SetPeriod(today.addDays(-2), today.addDays(-2));
        w->RunReport();
        TDataSet* ds = w->DataSet();
        std::array<double, 3> r{-1, -1, -1};
        for (int i = 0; i < ds->recordCount(); ++i)
            if (ds->value(i, ds->fieldIndex(QStringLiteral("OPCODE"))).toInt() == RepFigures::OP_REDEEMED)
                r = {ds->value(i, ds->fieldIndex(QStringLiteral("ACTUAL_INTEREST"))).toDouble(),
                     ds->value(i, ds->fieldIndex(QStringLiteral("ACTUAL_INTEREST2"))).toDouble(),
                     ds->value(i, ds->fieldIndex(QStringLiteral("CASH"))).toDouble()};
        return r;
    };
    EXPECT_EQ(redeemedRow(), (std::array<double, 3>{23.33, 8.05, 1031.38}));
    const QString endLeva = [&] {
        auto w = std::make_unique<TfrmRepDayCash>(dm.get());
        w->SetPeriod(today.addDays(-2), today.addDays(-2));
        w->RunReport();
        return w->FigureText(QStringLiteral("EndCash"));
    }();
    ConvertShopToEuro(*dm, today);
    EXPECT_EQ(redeemedRow(), (std::array<double, 3>{11.93, 4.12, 527.34}));
    EXPECT_EQ(redeemedRow()[1], LevaToEuro(8.05));

    // "в лева": the leva day as it was kept, titles in leva; after the switch, euro again
    auto w = std::make_unique<TfrmRepDayCash>(dm.get());
    w->SetPeriod(today.addDays(-2), today.addDays(-2));
    w->RunReport();
    ASSERT_TRUE(w->chkLeva);
    EXPECT_TRUE(w->chkLeva->isEnabled());
    w->chkLeva->setChecked(true);
    TDataSet* ds = w->DataSet();
    const int cashColumn = w->Model->ColumnOf(QStringLiteral("CASH"));
    ASSERT_GE(cashColumn, 0);
    EXPECT_TRUE(w->Model->Column(cashColumn).title.contains(QStringLiteral("лв")));
    bool seen = false;
    for (int i = 0; i < ds->recordCount(); ++i)
        if (ds->value(i, ds->fieldIndex(QStringLiteral("OPCODE"))).toInt() == RepFigures::OP_REDEEMED) {
            EXPECT_DOUBLE_EQ(ds->value(i, ds->fieldIndex(QStringLiteral("CASH"))).toDouble(), 1031.38);
            seen = true;
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(w->FigureText(QStringLiteral("EndCash")), endLeva);
    EXPECT_EQ(CurrencySymbol(), QStringLiteral("€"));   // only while the window works
    w->chkLeva->setChecked(false);
    EXPECT_TRUE(w->Model->Column(cashColumn).title.contains(QStringLiteral("€")));
    // a period that reaches the change cannot be shown in leva
    w->SetPeriod(today.addDays(-2), today);
    w->RunReport();
    EXPECT_FALSE(w->chkLeva->isEnabled());
}

TEST_F(EuroConversion, GoodsReportsAfterTheChangeAreInEuro)
{
    const int soldThen = contract(4, 60, 300, 300);
    const int onStock = contract(4, 50, 400, 400);
    auto good = [&](int id, int contractId, const QDate& own, const QVariant& sold, const QVariant& price, const QVariant& value) {
        dm->ExecSQL(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, DESCRIPTION, "
                                   "OWN_DATE, MIN_SALE_PRICE, ITEM_VALUE, SOLD_DATE, SOLD_PRICE, IS_SCRAPPED) "
                                   "values (:ID, :C, :C, 7, 'Иван Петров Иванов', 'злато', :O, 600, :V, :SD, :SP, 0)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("C"), contractId}, {QStringLiteral("O"), own},
                     {QStringLiteral("V"), value}, {QStringLiteral("SD"), sold}, {QStringLiteral("SP"), price}});
    };
    good(1, soldThen, today.addDays(-20), today.addDays(-10), 500.00, QVariant());   // sold in leva
    good(2, onStock, today.addDays(-15), QVariant(), QVariant(), QVariant());       // still on stock
    ConvertShopToEuro(*dm, today);
    dm->ExecSQL(QStringLiteral("update OBTAINED_GOODS set SOLD_DATE = :D, SOLD_PRICE = 321.00 where ID = 2"),
                {{QStringLiteral("D"), today}});

    TfrmRepGoods sold(dm.get());
    sold.SetPeriod(today.addDays(-30), today);
    sold.RunReport();
    TDataSet* ds = sold.DataSet();
    ASSERT_EQ(ds->recordCount(), 2);
    auto at = [ds](int row, const char* f) { return ds->value(row, ds->fieldIndex(QLatin1String(f))).toDouble(); };
    const int leva = at(0, "SOLD_PRICE") < 300 ? 0 : 1;   // rows by contract number
    const int euro = 1 - leva;
    EXPECT_DOUBLE_EQ(at(leva, "SOLD_PRICE"), LevaToEuro(500));
    EXPECT_DOUBLE_EQ(at(leva, "LOAN"), LevaToEuro(300));          // the defaulted contract's principal, in leva
    EXPECT_DOUBLE_EQ(at(leva, "MIN_SALE_PRICE"), LevaToEuro(600));
    EXPECT_DOUBLE_EQ(at(euro, "SOLD_PRICE"), 321.00);             // sold after the change
    EXPECT_DOUBLE_EQ(at(euro, "MIN_SALE_PRICE"), LevaToEuro(600)); // converted with the stock
    EXPECT_DOUBLE_EQ(at(leva, "GAIN"), LevaToEuro(500) - LevaToEuro(300));
    EXPECT_EQ(sold.FooterText(0, QStringLiteral("SOLD_PRICE")), TfrmBaseGridReport::SumText(LevaToEuro(500) + 321.00));
}
