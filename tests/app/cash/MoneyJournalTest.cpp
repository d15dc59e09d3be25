// The money journal on a real database: every money table writes exactly its
// entries (their sum is what the day's cash moved), a change is a reversal
// plus a new entry, SQL from outside the program lands in the journal too,
// the journal refuses to be changed, the seal finds what was changed behind
// its back, and a failed unit of work leaves neither movement nor entry.
#include "data/DM.h"
#include "demo/DemoShop.h"
#include "TestDb.h"
#include "data/MoneyJournal.h"
#include "cash/MoneyJournalForm.h"
#include "reports/windows/RepDayCash.h"
#include "grid/GridExport.h"
#include "grid/GridModel.h"
#include "contracts/EditContractForm.h"
#include "contracts/operations/ContractAddonForm.h"
#include "contracts/operations/EditContractOps.h"
#include "contracts/operations/PartReturnForm.h"
#include "contracts/operations/ProlongForm.h"
#include "contracts/operations/CompleteContractForm.h"
#include "db/DataSet.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "data/ShopCurrency.h"
#include "AppGlobals.h"
#include "CallParams.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using MJ = QList<std::pair<int, double>>;   // (KIND, AMOUNT) of the entries, in order

class MoneyJournalDb : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(shop.connect());
        dm = shop.dm.get();
        dm->UserIsAdmin = true;
        today = QDate::currentDate();
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            messages << r.text;
            return mrOk;
        });
        ClearCallParams();
        dm->ExecSQL(QStringLiteral(
            "insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
            "values (7, 'Иван', 'Петров', 'Иванов', '8001010000', 'София', 'ул. Шипка 1', '123456789', 'София')"));
    }
    void TearDown() override
    {
        TfrmOperationDialog::ExecHook = nullptr;
        form.reset();
        ds.reset();
        SetShopCurrency(CURRENCY_LEVA);
        SetEuroSince(QDate());
        SetMessageBoxHook(oldHook);
        ClearCallParams();
    }

    qint64 lastId() { return dm->SelectValue(QStringLiteral("select coalesce(max(ID), 0) from MONEY_JOURNAL")).toLongLong(); }
    MJ entriesAfter(qint64 id)
    {
        MJ out;
        for (const QVariantList& r : dm->SelectRows(QStringLiteral("select KIND, AMOUNT from MONEY_JOURNAL where ID > :ID order by ID"),
                                                    {{QStringLiteral("ID"), id}}))
            out << std::pair{r.value(0).toInt(), r.value(1).toDouble()};
        return out;
    }
    double moves(const QDate& d)
    {
        return dm->SelectValue(QStringLiteral("select THE_CASH from DAY_CASH_MOVEMENTS(:D, null)"), {{QStringLiteral("D"), d}}).toDouble();
    }
    static double sum(const MJ& m)
    {
        double s = 0;
        for (const auto& e : m) s += e.second;
        return s;
    }
    void exec(const QString& sql, const SqlArgs& args = {}) { dm->ExecSQL(sql, args); }

    // A contract of `loan` signed today (status 2) or a draft (1), no charges.
    void contract(int id, int status, double loan)
    {
        exec(QStringLiteral(
                 "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                 "CONTRACT_CASHOUT_DATE, CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, ACTIVE_AMOUNT_DATE, INTEREST, "
                 "INTEREST_TYPE, INTEREST2_TYPE, INTEREST3_TYPE, INTEREST4_TYPE, IS_ANNEX, CURRENCY, ITEM_DESCRIPTION, RO_NUMBER) "
                 "values (:ID, :ID, 7, 1, :S, :T, :D, :D, 30, 30, :L, :L, :D, 0, -1, -1, -1, -1, 0, 1, 'Пръстен', 40)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("S"), status}, {QStringLiteral("T"), QDateTime(today, QTime(9, 0))},
              {QStringLiteral("D"), today}, {QStringLiteral("L"), loan}});
    }

    // Answers the next operation dialog with `fill`, then OK.
    template <class D>
    void answerDialog(std::function<void(D&)> fill)
    {
        TfrmOperationDialog::ExecHook = [fill](TfrmOperationDialog& d) {
            auto* dlg = dynamic_cast<D*>(&d);
            EXPECT_TRUE(dlg) << "another dialog was shown";
            if (!dlg) return int(QDialog::Rejected);
            if (fill) fill(*dlg);
            if (!d.btnOk->isEnabled()) return int(QDialog::Rejected);
            d.btnOk->click();
            return d.result();
        };
    }
    void open(int id)
    {
        form.reset();
        ds.reset(TfrmEditContract::NewContractDataSet(dm, nullptr));
        ds->setParam(QStringLiteral("ID"), id);
        ds->open();
        ds->edit();
        form = std::make_unique<TfrmEditContract>(dm);
        form->PickClient = [] { return 0; };
        form->OpenContract(ds.get());
        form->show();
        QCoreApplication::processEvents();
    }

    TestDb::ShopSession shop;
    Tdm* dm = nullptr;
    QDate today;
    TMessageBoxHook oldHook;
    QStringList messages;
    std::unique_ptr<TDataSet> ds;
    std::unique_ptr<TfrmEditContract> form;
};

// Every money table through SQL: the entries written, and their sum is what
// the day's cash moved.
struct SqlCase {
    const char* name;
    std::function<void(MoneyJournalDb&)> run;
    MJ expected;   // (kind, amount)
};

TEST_F(MoneyJournalDb, EveryMoneyRowWritesExactlyItsEntriesAndTheyAddUpToTheDay)
{
    using namespace MoneyJournal;
    const auto cash = [](int id, int op, double a, int expense) {
        return [=](MoneyJournalDb& t) {
            t.exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (:ID, :D, :T, :O, :A, :E)"),
                   {{QStringLiteral("ID"), id}, {QStringLiteral("D"), t.today}, {QStringLiteral("T"), QDateTime::currentDateTime()},
                    {QStringLiteral("O"), op}, {QStringLiteral("A"), a}, {QStringLiteral("E"), expense}});
        };
    };
    const QList<SqlCase> cases = {
        {"deposit", cash(1, 1, 250, 0), {{kDeposit, 250}}},
        {"withdrawal", cash(2, 2, 80, 0), {{kWithdrawal, -80}}},
        {"expense", cash(3, 2, 45.5, 1), {{kExpense, -45.5}}},
        {"signed contract", [](MoneyJournalDb& t) { t.contract(10, 2, 1000); }, {{kLoanPaidOut, -1000}}},
        {"draft contract", [](MoneyJournalDb& t) { t.contract(11, 1, 700); }, {}},
        {"payment", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                                   "PAYMENT_PREPAY, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE, PO_NUMBER) "
                                   "values (1, 10, :D, 50, 20, 5, 1000, :D, 0, 0, 31)"), {{QStringLiteral("D"), t.today}});
         }, {{kContractPayment, 75}}},
        {"payment on a draft", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                                   "LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (2, 11, :D, 10, 0, 700, :D, 0, 0)"),
                    {{QStringLiteral("D"), t.today}});
         }, {}},
        {"draft signed: its loan and its payment now count", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("update CONTRACTS set STATUS = 2 where ID = 11"));
         }, {{kLoanPaidOut, -700}, {kContractPayment, 10}}},
        {"additional loan", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into CONTRACT_ADDONS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                                   "LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE, PO_NUMBER) values (1, 10, :D, 300, 0, 1300, :D, 0, 0, 41)"),
                    {{QStringLiteral("D"), t.today}});
         }, {{kAdditionalLoan, -300}}},
        {"redemption", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("update CONTRACTS set STATUS = 3, CONTRACT_PAY_DATE = :D, CONTRACT_END = :D, ACTIVE_AMOUNT = 1300, "
                                   "OVERDUE_INTEREST = 12 where ID = 10"), {{QStringLiteral("D"), t.today}});
         }, {{kRedemption, 1312}}},
        {"good sold", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, "
                                   "DESCRIPTION, MIN_SALE_PRICE, SOLD_PRICE, SOLD_DATE, BELEZHKA_NOMER) "
                                   "values (1, 11, 11, 7, 'Иван Иванов', :D, 'Пръстен', 400, 420, :D, 5)"), {{QStringLiteral("D"), t.today}});
         }, {{kSale, 420}}},
        {"good in stock", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, "
                                   "DESCRIPTION, MIN_SALE_PRICE) values (2, 11, 11, 7, 'Иван Иванов', :D, 'Гривна', 100)"),
                    {{QStringLiteral("D"), t.today}});
         }, {}},
        {"credit loan of a signed credit", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) values (1, 1, 7, :D, :T, 2)"),
                    {{QStringLiteral("D"), t.today}, {QStringLiteral("T"), QDateTime(t.today, QTime(9, 0))}});
             t.exec(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                                   "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (1, 1, :D, 600, 600, 30, 0, 3, 0, 18)"),
                    {{QStringLiteral("D"), t.today}});
         }, {{kCreditLoan, -600}}},
        {"credit return", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, RETURN_INTEREST, "
                                   "IS_COMPLETE) values (1, 1, 1, :D, 100, 12.5, 0)"), {{QStringLiteral("D"), t.today}});
         }, {{kCreditReturn, 112.5}}},
        {"draft credit signed", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) values (2, 2, 7, :D, :T, 1)"),
                    {{QStringLiteral("D"), t.today}, {QStringLiteral("T"), QDateTime(t.today, QTime(9, 0))}});
             t.exec(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                                   "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (2, 2, :D, 500, 500, 30, 0, 3, 0, 15)"),
                    {{QStringLiteral("D"), t.today}});
             t.exec(QStringLiteral("update CREDITS set STATUS = 2 where ID = 2"));
         }, {{kCreditLoan, -500}}},
        {"new credit written signed after its loan and a repayment", [](MoneyJournalDb& t) {
             // the credit window posts the loans before the credit's own row
             t.exec(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                                   "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (3, 3, :D, 400, 360, 30, 0, 3, 0, 12)"),
                    {{QStringLiteral("D"), t.today}});
             t.exec(QStringLiteral("insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, RETURN_INTEREST, "
                                   "IS_COMPLETE) values (3, 3, 3, :D, 40, 0.5, 0)"), {{QStringLiteral("D"), t.today}});
             t.exec(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) values (3, 3, 7, :D, :T, 2)"),
                    {{QStringLiteral("D"), t.today}, {QStringLiteral("T"), QDateTime(t.today, QTime(9, 0))}});
         }, {{kCreditLoan, -400}, {kCreditReturn, 40.5}}},
        {"new draft credit: its loan waits for the signing", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                                   "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (4, 4, :D, 250, 250, 30, 0, 3, 0, 7.5)"),
                    {{QStringLiteral("D"), t.today}});
             t.exec(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) values (4, 4, 7, :D, :T, 1)"),
                    {{QStringLiteral("D"), t.today}, {QStringLiteral("T"), QDateTime(t.today, QTime(9, 0))}});
         }, {}},
        {"rows imported from a branch: the branch's journal keeps them", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE, BRANCH_ID) "
                                   "values (50, :D, :T, 1, 70, 0, 12)"),
                    {{QStringLiteral("D"), t.today}, {QStringLiteral("T"), QDateTime::currentDateTime()}});
             t.contract(60, 2, 800);
             t.exec(QStringLiteral("update CONTRACTS set BRANCH_ID = 12 where ID = 60"));   // moved: its entry is reversed
             t.exec(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                                   "LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (60, 60, :D, 10, 0, 800, :D, 0, 0)"),
                    {{QStringLiteral("D"), t.today}});
             t.exec(QStringLiteral("delete from CASH where ID = 50"));
         }, {{kLoanPaidOut, -800}, {kLoanPaidOut, 800}}},
        {"a change that moves no money", [](MoneyJournalDb& t) {
             t.exec(QStringLiteral("update CONTRACTS set ITEM_DESCRIPTION = 'Пръстен, злато' where ID = 10"));
             t.exec(QStringLiteral("update CASH set NOTES = 'наем' where ID = 3"));
         }, {}},
    };
    for (const SqlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = lastId();
        const double moved = moves(today);
        c.run(*this);
        const MJ got = entriesAfter(before);
        EXPECT_EQ(got, c.expected);
        EXPECT_NEAR(sum(got), moves(today) - moved, 1e-9);
    }
    EXPECT_NEAR(MoneyJournal::DayTotal(*dm, today, QVariant()), moves(today), 1e-9);
    // who and where: the session's context of the program
    const QVariantList who = dm->SelectValues(QStringLiteral(
        "select first 1 WORKSTATION, USER_NAME, USER_ID, DB_USER, TRANS_NO, CURRENCY from MONEY_JOURNAL order by ID"));
    EXPECT_EQ(who.value(0).toString(), QSysInfo::machineHostName().left(80));
    EXPECT_EQ(who.value(1).toString(), dm->UserName);
    EXPECT_EQ(who.value(2).toInt(), dm->UserId);
    EXPECT_FALSE(who.value(3).toString().isEmpty());
    EXPECT_FALSE(who.value(4).isNull());
    EXPECT_EQ(who.value(5).toInt(), CURRENCY_LEVA);
}

// The contract operations through the entry window: each writes its entries,
// and they are what the end-of-day balance moved.
TEST_F(MoneyJournalDb, ContractOperationsOfTheWindowWriteWhatTheBalanceMoved)
{
    using namespace MoneyJournal;
    const int id = dm->NextCounterValue(3);
    const QDate d = today.addDays(-15);
    exec(QStringLiteral(
             "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
             "CONTRACT_CASHOUT_DATE, CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, ACTIVE_AMOUNT_DATE, INTEREST, "
             "INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, INTEREST3_TYPE, INTEREST4_TYPE, MIN_INTEREST, MIN_INTEREST2, "
             "MIN_INTEREST3, OVERDUE_INTEREST, OVERPAID_INTEREST, PAID_BEFORE_TERM, PAY_BEFORE_TERM_INTEREST, "
             "IS_ANNEX, CURRENCY, DOC_TYPE, ITEM_TYPE, ITEM_DESCRIPTION, ITEM_STATUS) values (:ID, :NO, 7, 1, 1, :T, :D, "
             ":D, 30, 30, 1000, 1000, :D, 10, 0, 0.1, 2, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 3, 'Часовник Omega', 'запазен')"),
         {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), 500 + id}, {QStringLiteral("T"), QDateTime(d, QTime(10, 0))},
          {QStringLiteral("D"), d}});
    EXPECT_TRUE(entriesAfter(0).isEmpty());   // a draft moves no money
    TestDb::FillTill(*dm);   // the pay-outs below are covered: no question about the till
    open(id);

    struct Step {
        const char* name;
        std::function<void()> run;
        QList<int> kinds;
        double amount;   // hand-computed; NAN: the balance's own figure
    };
    const QList<Step> steps = {
        {"sign", [&] { ASSERT_TRUE(form->SignContract()); }, {kLoanPaidOut}, -1000},
        {"partial payment", [&] {
             answerDialog<TfrmPartReturn>([](TfrmPartReturn& dlg) {
                 QTest::keyClicks(dlg.ePaid, QStringLiteral("100"));
                 dlg.btnPrincipal->click();
             });
             form->btnPartPay->click();
         }, {kContractPayment}, 100},
        {"additional loan", [&] {
             answerDialog<TfrmContractAddon>([](TfrmContractAddon& dlg) { QTest::keyClicks(dlg.eAmount, QStringLiteral("200")); });
             form->btnAddon->click();
         }, {kAdditionalLoan}, -200},
        {"prolongation", [&] {
             answerDialog<TfrmProlong>([](TfrmProlong& dlg) {
                 dlg.ePaid->clear();
                 QTest::keyClicks(dlg.ePaid, QStringLiteral("52"));
             });
             form->btnProlong->click();
         }, {kRedemption, kContractPayment}, 52},
    };
    // what the days of the contract moved, as the end-of-day balances count them
    const auto period = [&] {
        double m = 0;
        for (QDate day = d; day <= today; day = day.addDays(1)) m += moves(day);
        return m;
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const qint64 before = lastId();
        const double moved = period();
        s.run();
        const MJ got = entriesAfter(before);
        QList<int> kinds;
        for (const auto& e : got) kinds << e.first;
        EXPECT_EQ(kinds, s.kinds);
        EXPECT_NEAR(sum(got), s.amount, 1e-9);
        EXPECT_NEAR(sum(got), period() - moved, 1e-9);
    }
    for (int day = -15; day <= 0; ++day)
        EXPECT_NEAR(MoneyJournal::DayTotal(*dm, today.addDays(day), QVariant()), moves(today.addDays(day)), 1e-9) << day;
}

// An edit gives a reversal of the entry and the new entry; a delete a reversal;
// each reversal names what it reverses.
TEST_F(MoneyJournalDb, EditAndDeleteGiveAReversalAndTheNewEntry)
{
    using namespace MoneyJournal;
    exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (1, :D, :T, 1, 100, 0)"),
         {{QStringLiteral("D"), today}, {QStringLiteral("T"), QDateTime::currentDateTime()}});
    const qint64 first = lastId();
    exec(QStringLiteral("update CASH set AMOUNT = 150, THE_DAY = :D where ID = 1"), {{QStringLiteral("D"), today.addDays(-1)}});
    const qint64 second = lastId();
    exec(QStringLiteral("delete from CASH where ID = 1"));
    const auto rows = dm->SelectRows(QStringLiteral(
        "select ID, KIND, ENTRY_TYPE, REVERSES_ID, AMOUNT, MOVE_DATE, BEFORE_TEXT, AFTER_TEXT from MONEY_JOURNAL order by ID"));
    ASSERT_EQ(rows.size(), 4);
    // the deposit, its reversal on the day it counted, the new entry on the new day, the reversal of that one
    const QList<std::tuple<int, qint64, double, QDate>> expected = {
        {kEntry, 0, 100, today}, {kReversal, first, -100, today}, {kEntry, 0, 150, today.addDays(-1)},
        {kReversal, second, -150, today.addDays(-1)}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].value(1).toInt(), kDeposit);
        EXPECT_EQ(rows[i].value(2).toInt(), std::get<0>(expected[i]));
        EXPECT_EQ(rows[i].value(3).toLongLong(), std::get<1>(expected[i]));
        EXPECT_DOUBLE_EQ(rows[i].value(4).toDouble(), std::get<2>(expected[i]));
        EXPECT_EQ(rows[i].value(5).toDate(), std::get<3>(expected[i]));
    }
    EXPECT_EQ(rows[2].value(0).toLongLong(), second);
    // the new entry shows the row before and after
    EXPECT_TRUE(rows[2].value(6).toString().contains(QStringLiteral("100.00"))) << rows[2].value(6).toString().toStdString();
    EXPECT_TRUE(rows[2].value(7).toString().contains(QStringLiteral("150.00"))) << rows[2].value(7).toString().toStdString();
    for (const QDate& day : {today, today.addDays(-1)}) EXPECT_NEAR(MoneyJournal::DayTotal(*dm, day, QVariant()), 0.0, 1e-9);
}

// SQL from another attachment (SQL Pad, isql) moves money only with its entry;
// the journal and its seals refuse any update or delete, from there too.
TEST_F(MoneyJournalDb, DirectSqlLandsInTheJournalAndTheJournalRefusesChanges)
{
    contract(10, 2, 1000);
    dm->IBTransaction.commitRetaining();
    const qint64 before = lastId();
    FbConnection conn;
    conn.attach(TestDb::Embedded(shop.database()));
    {
        FbTransaction tra(conn);
        FbStatement st(tra);
        st.prepare(QStringLiteral("update CONTRACTS set LOAN = 900 where ID = 10"));
        st.execute();
        tra.commit();
    }
    dm->IBTransaction.commitRetaining();
    EXPECT_EQ(entriesAfter(before), (MJ{{MoneyJournal::kLoanPaidOut, 1000}, {MoneyJournal::kLoanPaidOut, -900}}));
    // written by the other attachment: no operator of the program
    EXPECT_TRUE(dm->SelectValue(QStringLiteral("select USER_NAME from MONEY_JOURNAL where ID = :ID"),
                                {{QStringLiteral("ID"), before + 1}}).isNull());
    MoneyJournal::Seal(*dm);
    for (const char* sql : {"update MONEY_JOURNAL set AMOUNT = 0", "delete from MONEY_JOURNAL",
                            "update MONEY_JOURNAL_SEALS set HASH = 'x'", "delete from MONEY_JOURNAL_SEALS"}) {
        SCOPED_TRACE(sql);
        FbTransaction tra(conn);
        FbStatement st(tra);
        st.prepare(QString::fromLatin1(sql));
        try {
            st.execute();
            ADD_FAILURE() << "accepted";
        } catch (const FbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Журналът на паричните операции не се променя"))) << e.message().toStdString();
        }
        tra.rollback();
    }
    conn.detach();
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL")).toInt(), 3);
    EXPECT_TRUE(MoneyJournal::Verify(*dm).whole);
}

// An ordinary user of a workstation holds the shop's role only: with it the
// triggers write the journal (its sequence included); it cannot change an entry.
TEST_F(MoneyJournalDb, AnOrdinaryUserWithTheShopRoleMovesMoneyWithItsEntry)
{
    dm->ExecSQL(QStringLiteral("GRANT KORVINA_ROLE TO KASA1"));
    dm->IBTransaction.commitRetaining();
    FbConnectParams p = TestDb::Embedded(shop.database());
    p.user = QStringLiteral("KASA1");
    p.role = QStringLiteral("KORVINA_ROLE");
    FbConnection conn;
    conn.attach(p);
    {
        FbTransaction tra(conn);
        FbStatement st(tra);
        st.prepare(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) "
                                  "values (5, current_date, current_timestamp, 2, 12.5, 1)"));
        st.execute();
        tra.commit();
    }
    {
        FbTransaction tra(conn);
        FbStatement st(tra);
        st.prepare(QStringLiteral("delete from MONEY_JOURNAL"));
        EXPECT_THROW(st.execute(), FbError);
        tra.rollback();
    }
    conn.detach();
    dm->IBTransaction.commitRetaining();
    const QVariantList e = dm->SelectValues(QStringLiteral("select KIND, AMOUNT, DB_USER from MONEY_JOURNAL"));
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e.value(0).toInt(), MoneyJournal::kExpense);
    EXPECT_DOUBLE_EQ(e.value(1).toDouble(), -12.5);
    EXPECT_EQ(e.value(2).toString(), QStringLiteral("KASA1"));
}

// What someone changed with the journal's protection switched off is found:
// the first entry changed, removed or left out of the chain is named.
struct TamperCase {
    const char* name;
    const char* sql;         // run with the journal's triggers off; :ID the second entry
    const char* message;     // part of the verdict
};

class MoneyJournalTamper : public MoneyJournalDb, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(MoneyJournalTamper, VerificationNamesTheFirstChangedOrRemovedEntry)
{
    for (int i = 1; i <= 4; ++i)
        exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (:ID, :D, :T, 1, :A, 0)"),
             {{QStringLiteral("ID"), i}, {QStringLiteral("D"), today}, {QStringLiteral("T"), QDateTime::currentDateTime()},
              {QStringLiteral("A"), 10.0 * i}});
    EXPECT_EQ(MoneyJournal::Seal(*dm), 4);
    const MoneyJournal::TCheck whole = MoneyJournal::Verify(*dm);
    EXPECT_TRUE(whole.whole) << whole.message.toStdString();
    EXPECT_EQ(whole.sealed, 4);
    const qint64 second = dm->SelectValue(QStringLiteral("select ID from MONEY_JOURNAL order by ID rows 2 to 2")).toLongLong();
    {
        FbConnection conn;
        conn.attach(TestDb::Embedded(shop.database()));
        FbTransaction tra(conn);
        for (const QString& sql : {QStringLiteral("alter trigger MONEY_JOURNAL_BUD inactive"),
                                   QStringLiteral("alter trigger MONEY_JOURNAL_SEALS_BUD inactive")}) {
            FbStatement st(tra);
            st.prepare(sql);
            st.execute();
        }
        tra.commit();
        FbTransaction tra2(conn);
        FbStatement st(tra2);
        st.prepare(QString::fromLatin1(GetParam().sql));
        st.setParam(QStringLiteral("ID"), second);
        st.execute();
        tra2.commit();
        conn.detach();
    }
    dm->IBTransaction.commitRetaining();
    const MoneyJournal::TCheck c = MoneyJournal::Verify(*dm);
    EXPECT_FALSE(c.whole);
    EXPECT_EQ(c.firstBadEntry, second);
    EXPECT_TRUE(c.message.contains(QStringLiteral("№ %1").arg(second)) && c.message.contains(QString::fromUtf8(GetParam().message)))
        << c.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, MoneyJournalTamper, ::testing::Values(
    TamperCase{"amount", "update MONEY_JOURNAL set AMOUNT = 25 where ID = :ID", "променян"},
    TamperCase{"operator", "update MONEY_JOURNAL set USER_NAME = 'other' where ID = :ID", "променян"},
    TamperCase{"entry", "delete from MONEY_JOURNAL where ID = :ID", "премахнат"},
    TamperCase{"seal", "delete from MONEY_JOURNAL_SEALS where ENTRY_ID = :ID", "изваден"}),
    [](const auto& info) { return std::string(info.param.name); });

// A unit of work that fails leaves neither the movement nor its entry; an
// operation refused because another workstation holds the contract neither.
TEST_F(MoneyJournalDb, AFailedOperationLeavesNeitherMovementNorEntry)
{
    const qint64 before = lastId();
    try {
        TUnitOfWork unit(dm->IBTransaction);
        exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (1, :D, :T, 1, 100, 0)"),
             {{QStringLiteral("D"), today}, {QStringLiteral("T"), QDateTime::currentDateTime()}});
        exec(QStringLiteral("insert into NO_SUCH_TABLE values (1)"));
        unit.commit();
        ADD_FAILURE() << "the unit committed";
    } catch (const FbError&) {
    }
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from CASH")).toInt(), 0);
    EXPECT_TRUE(entriesAfter(before).isEmpty());
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL_PENDING")).toInt(), 0);

    contract(10, 2, 1000);
    dm->IBTransaction.commitRetaining();
    const qint64 signedAt = lastId();
    open(10);
    {
        TestDb::OtherWorkstation other(shop.database(), QStringLiteral("update CONTRACTS set REMARKS = 'зает' where ID = 10"));
        answerDialog<TfrmPartReturn>([](TfrmPartReturn& dlg) { QTest::keyClicks(dlg.ePaid, QStringLiteral("100")); });
        form->btnPartPay->click();
    }
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from CONTRACT_PAYMENTS")).toInt(), 0);
    EXPECT_TRUE(entriesAfter(signedAt).isEmpty());
}

// The audit window: the period's entries with reversals linked, filters by
// kind, operator and document, the day's totals per kind, the check and CSV.
TEST_F(MoneyJournalDb, AuditWindowShowsLinksFiltersDayTotalsChecksAndExports)
{
    using namespace MoneyJournal;
    const auto cash = [&](int id, int op, double a, const QDate& day) {
        exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (:ID, :D, :T, :O, :A, 0)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("D"), day}, {QStringLiteral("T"), QDateTime(day, QTime(12, 0))},
              {QStringLiteral("O"), op}, {QStringLiteral("A"), a}});
    };
    cash(1, 1, 100, today);
    cash(2, 2, 30, today);
    cash(3, 1, 999, today.addDays(-3));   // outside the period
    exec(QStringLiteral("update CASH set AMOUNT = 40 where ID = 2"));
    const qint64 withdrawal = dm->SelectValue(QStringLiteral("select min(ID) from MONEY_JOURNAL where SRC_ID = 2 and SRC = 1")).toLongLong();

    TfrmMoneyJournal w(dm);
    w.show();
    QCoreApplication::processEvents();
    TDataSet* ds = w.DataSet();
    ASSERT_EQ(ds->recordCount(), 4);   // deposit, withdrawal, its reversal, the new withdrawal
    // the reversal names what it reverses; the reversed entry names its reversal
    ASSERT_TRUE(ds->locate(QStringLiteral("ID"), withdrawal));
    const qint64 reversal = ds->field(QStringLiteral("REVERSED_BY")).toLongLong();
    ASSERT_TRUE(ds->locate(QStringLiteral("ID"), reversal));
    EXPECT_EQ(ds->field(QStringLiteral("REVERSES_ID")).toLongLong(), withdrawal);
    EXPECT_EQ(w.Model->data(w.Model->index(ds->currentIndex(), w.Model->ColumnOf(QStringLiteral("ENTRY_TYPE"))), Qt::DisplayRole).toString(),
              QStringLiteral("сторно"));
    EXPECT_EQ(w.Model->data(w.Model->index(ds->currentIndex(), w.Model->ColumnOf(QStringLiteral("KIND"))), Qt::DisplayRole).toString(),
              QStringLiteral("Изнасяне от касата"));
    EXPECT_EQ(w.Model->FooterText(w.Model->ColumnOf(QStringLiteral("AMOUNT"))),
              TDataSetModel::formatValue(60.0, TDataSetModel::Format::Money));   // 100 - 30 + 30 - 40

    // the day's totals per kind
    ASSERT_EQ(w.tblDayTotals->rowCount(), 2);
    EXPECT_EQ(w.tblDayTotals->item(0, 1)->text(), QStringLiteral("Внасяне в касата"));
    EXPECT_EQ(w.tblDayTotals->item(0, 2)->text(), MoneyWithSymbol(100));
    EXPECT_EQ(w.tblDayTotals->item(1, 2)->text(), MoneyWithSymbol(-40));

    // filters: kind, then operator, then document
    w.cbKind->setCurrentIndex(w.cbKind->findData(int(kWithdrawal)));
    w.Refresh();
    EXPECT_EQ(ds->recordCount(), 3);
    w.cbKind->setCurrentIndex(0);
    ASSERT_GE(w.cbOperator->findData(dm->UserName), 1);
    w.cbOperator->setCurrentIndex(w.cbOperator->findData(dm->UserName));
    w.eDocument->setText(QStringLiteral("1"));
    w.Refresh();
    EXPECT_EQ(ds->recordCount(), 1);
    w.eDocument->clear();
    w.SetPeriod(today.addDays(-3), today);
    EXPECT_EQ(ds->recordCount(), 5);

    // the check
    QString shown;
    const TMessageBoxHook keep = SetMessageBoxHook([&](const TMessageRequest& r) {
        shown = r.text;
        return mrOk;
    });
    w.actnVerify->trigger();
    EXPECT_TRUE(shown.contains(QStringLiteral("е цял"))) << shown.toStdString();
    EXPECT_EQ(w.lblCheck->text(), shown);

    // CSV, read back
    const QString file = shop.dir.filePath(QStringLiteral("journal.csv"));
    TfrmBaseGridForm::SaveDialogHook = [&](const QString&, const QString&, const QString&) { return file; };
    SetMessageBoxHook([](const TMessageRequest&) { return mrNo; });
    w.actnExportCSV->trigger();
    TfrmBaseGridForm::SaveDialogHook = nullptr;
    SetMessageBoxHook(keep);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));   // UTF-8 with its byte-order mark
    const QString text = QString::fromUtf8(bytes.mid(3));
    // the title line, five entries and the sums under the grid, no end
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 6) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(";;;;;;;;;;;;1059.00;;;;;"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("\"№\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"Изнасяне от касата\""))) << text.toStdString();
}

// "Приключване на деня" of the day report: the close is an entry of its own
// (no money, the day's movement in its text), once per day; a cash row of the
// closed day changed afterwards is a correction after the close, its reversal
// and its new entry both, while what came before the close and a change of a
// day not closed are not.
TEST_F(MoneyJournalDb, AChangeOfAClosedDayShowsAsACorrectionAfterTheClose)
{
    using namespace MoneyJournal;
    const QDate yesterday = today.addDays(-1);
    const auto cash = [&](int id, double a, const QDate& day) {
        exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (:ID, :D, :T, 1, :A, 0)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("D"), day}, {QStringLiteral("T"), QDateTime(day, QTime(12, 0))},
              {QStringLiteral("A"), a}});
    };
    cash(1, 100, today);
    cash(2, 50, yesterday);
    QStringList asked;
    int answer = mrYes;
    const TMessageBoxHook keep = SetMessageBoxHook([&](const TMessageRequest& r) {
        asked << r.text;
        return answer;
    });
    TfrmRepDayCash rep(dm);

    // refused: a period of more days, a day still to come; the operator's "Не"
    struct Refusal { QDate from, to; int answer; const char* says; };
    const Refusal refusals[] = {
        {yesterday, today, mrYes, "период от един ден"},
        {today.addDays(1), today.addDays(1), mrYes, "Ден след днешния"},
        {today, today, mrNo, "Приключване на деня"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.says);
        asked.clear();
        answer = r.answer;
        rep.SetPeriod(r.from, r.to);
        EXPECT_FALSE(rep.CloseDay());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains(QString::fromUtf8(r.says))) << asked[0].toStdString();
    }
    EXPECT_EQ(DayClose(*dm, today).entryId, 0);

    answer = mrYes;
    rep.SetPeriod(today, today);
    rep.actnCloseDay->trigger();
    const TDayClose closed = DayClose(*dm, today);
    ASSERT_GT(closed.entryId, 0);
    EXPECT_EQ(closed.userName, dm->UserName);
    const QVariantList entry = dm->SelectValues(QStringLiteral("select KIND, AMOUNT, AFTER_TEXT, SRC from MONEY_JOURNAL where ID = :ID"),
                                                {{QStringLiteral("ID"), closed.entryId}});
    EXPECT_EQ(entry.value(0).toInt(), int(kDayClosed));
    EXPECT_EQ(entry.value(1).toDouble(), 0.0);
    EXPECT_TRUE(entry.value(2).toString().endsWith(QStringLiteral("движение за деня: 100.00"))) << entry.value(2).toString().toStdString();
    EXPECT_EQ(entry.value(3).toInt(), kDayCloseSource);
    // a second close keeps the first
    asked.clear();
    EXPECT_FALSE(rep.CloseDay());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("вече е приключен"))) << asked[0].toStdString();
    EXPECT_EQ(DayClose(*dm, today).entryId, closed.entryId);
    SetMessageBoxHook(keep);

    // the closed day's row and the open day's row are changed
    exec(QStringLiteral("update CASH set AMOUNT = 120 where ID = 1"));
    exec(QStringLiteral("update CASH set AMOUNT = 70 where ID = 2"));

    TfrmMoneyJournal w(dm);
    w.SetPeriod(yesterday, today);
    w.show();
    QCoreApplication::processEvents();
    TDataSet* ds = w.DataSet();
    // the entries in their order: kind, type, day, amount, after the close
    struct Row { int kind; int type; QDate day; double amount; bool afterClose; };
    const Row rows[] = {
        {kDeposit, kEntry, today, 100, false},
        {kDeposit, kEntry, yesterday, 50, false},
        {kDayClosed, kEntry, today, 0, false},
        {kDeposit, kReversal, today, -100, true},
        {kDeposit, kEntry, today, 120, true},
        {kDeposit, kReversal, yesterday, -50, false},
        {kDeposit, kEntry, yesterday, 70, false},
    };
    ASSERT_EQ(ds->recordCount(), int(std::size(rows)));
    const int afterCol = w.Model->ColumnOf(QStringLiteral("AFTER_CLOSE"));
    ASSERT_GE(afterCol, 0);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        const Row& r = rows[i];
        ds->setCurrentIndex(i);
        EXPECT_EQ(ds->field(QStringLiteral("KIND")).toInt(), r.kind);
        EXPECT_EQ(ds->field(QStringLiteral("ENTRY_TYPE")).toInt(), r.type);
        EXPECT_EQ(ds->field(QStringLiteral("MOVE_DATE")).toDate(), r.day);
        EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("AMOUNT")).toDouble(), r.amount);
        EXPECT_EQ(ds->field(QStringLiteral("AFTER_CLOSE")).toInt(), r.afterClose ? 1 : 0);
        EXPECT_EQ(w.Model->data(w.Model->index(i, afterCol), Qt::DisplayRole).toString(),
                  r.afterClose ? QStringLiteral("корекция след приключване") : QString());
    }
    // the close moves no money and is no line of the day's totals
    EXPECT_DOUBLE_EQ(DayTotal(*dm, today, QVariant()), moves(today));
    for (int i = 0; i < w.tblDayTotals->rowCount(); ++i)
        EXPECT_NE(w.tblDayTotals->item(i, 1)->text(), KindName(kDayClosed));
    EXPECT_TRUE(Verify(*dm).whole);
}

// The change to euro has an entry of its own; the movements after it are in euro.
TEST_F(MoneyJournalDb, TheChangeToEuroIsAnEntryAndTheMovementsAfterItAreInEuro)
{
    exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (1, :D, :T, 1, 100, 0)"),
         {{QStringLiteral("D"), today.addDays(-1)}, {QStringLiteral("T"), QDateTime::currentDateTime().addDays(-1)}});
    ConvertShopToEuro(*dm, today);
    exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (2, :D, :T, 1, 50, 0)"),
         {{QStringLiteral("D"), today}, {QStringLiteral("T"), QDateTime::currentDateTime()}});
    const auto rows = dm->SelectRows(QStringLiteral("select KIND, CURRENCY, MOVE_DATE, AMOUNT from MONEY_JOURNAL order by ID"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value(1).toInt(), CURRENCY_LEVA);
    EXPECT_EQ(rows[1].value(0).toInt(), MoneyJournal::kEuroChange);
    EXPECT_EQ(rows[1].value(2).toDate(), today);
    EXPECT_DOUBLE_EQ(rows[1].value(3).toDouble(), 0.0);
    EXPECT_EQ(rows[2].value(1).toInt(), CURRENCY_EURO);
}

// The demo shop's years: the journal's total of every day is the day's cash movement.
TEST(MoneyJournalDemo, DayTotalsEqualTheDayMovementsOverTheDemoShopsYears)
{
    TestDb::ShopSession shop;
    ASSERT_TRUE(shop.connect());
    DemoShopOptions opt;
    opt.contracts = 1500;
    opt.years = 5;
    MakeDemoShop(*shop.dm, opt);
    shop.dm->IBTransaction.commitRetaining();
    ASSERT_GT(shop.dm->SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL")).toInt(), 1500);
    // one query per side for the whole period
    QHash<QDate, double> journal;
    for (const QVariantList& r : shop.dm->SelectRows(QStringLiteral(
             "select MOVE_DATE, sum(AMOUNT) from MONEY_JOURNAL where BRANCH_ID is null group by MOVE_DATE")))
        journal.insert(r.value(0).toDate(), r.value(1).toDouble());
    int days = 0;
    for (QDate d = opt.lastDay.addYears(-opt.years).addDays(-1); d <= opt.lastDay; d = d.addDays(1), ++days) {
        const double moved = shop.dm->SelectValue(QStringLiteral("select THE_CASH from DAY_CASH_MOVEMENTS(:D, null)"),
                                                  {{QStringLiteral("D"), d}}).toDouble();
        ASSERT_NEAR(journal.value(d), moved, 1e-6) << d.toString(Qt::ISODate).toStdString();
    }
    EXPECT_GT(days, 5 * 365);
    EXPECT_EQ(MoneyJournal::Seal(*shop.dm), shop.dm->SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL")).toInt());
    EXPECT_TRUE(MoneyJournal::Verify(*shop.dm).whole);
}

// The demo shop loads its rows without the secondary indexes and the journal's
// triggers: afterwards every index and trigger is on again, each money row has
// exactly one entry, and a row written later is journaled by its trigger.
TEST(MoneyJournalDemo, DemoShopLeavesIndexesAndTriggersOnAndOneEntryPerMoneyRow)
{
    TestDb::ShopSession shop;
    ASSERT_TRUE(shop.connect());
    auto& dm = *shop.dm;
    const QString inactiveIndexes = QStringLiteral(
        "select count(*) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$INDEX_INACTIVE = 1");
    const QString inactiveTriggers = QStringLiteral(
        "select count(*) from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$TRIGGER_INACTIVE = 1");
    const QString activeIndexes = QStringLiteral(
        "select count(*) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and coalesce(RDB$INDEX_INACTIVE, 0) = 0");
    const int before = dm.SelectValue(activeIndexes).toInt();
    ASSERT_GT(before, 40);
    ASSERT_EQ(dm.SelectValue(inactiveIndexes).toInt(), 0);
    ASSERT_EQ(dm.SelectValue(inactiveTriggers).toInt(), 0);

    DemoShopOptions opt;
    opt.contracts = 800;
    opt.years = 2;
    MakeDemoShop(dm, opt);
    dm.IBTransaction.commitRetaining();
    EXPECT_EQ(dm.SelectValue(inactiveIndexes).toInt(), 0);
    EXPECT_EQ(dm.SelectValue(inactiveTriggers).toInt(), 0);
    EXPECT_EQ(dm.SelectValue(activeIndexes).toInt(), before);

    // one entry per money row, no reversal: each row was journaled once, as it stands
    const int entries = dm.SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL")).toInt();
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL where ENTRY_TYPE = 2")).toInt(), 0);
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(distinct SRC || '-' || SRC_ID) from MONEY_JOURNAL")).toInt(), entries);
    const int cashRows = dm.SelectValue(QStringLiteral("select count(*) from CASH where OPCODE in (1, 2)")).toInt();
    ASSERT_GT(cashRows, 0);
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL where SRC = 1")).toInt(), cashRows);
    const int paymentRows = dm.SelectValue(QStringLiteral("select count(*) from CONTRACT_PAYMENTS")).toInt();
    ASSERT_GT(paymentRows, 0);
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL where SRC = 2")).toInt(), paymentRows);
    // the entries went in with the operator of the session, as the triggers write them
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL where USER_NAME is distinct from "
                                            "(select first 1 USER_NAME from MONEY_JOURNAL)")).toInt(), 0);

    // the cash book's trigger is on: a new expense gets its entry at once
    const int nextId = dm.SelectValue(QStringLiteral("select max(ID) + 1 from CASH")).toInt();
    dm.ExecSQL(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (:ID, :D, :T, 2, 12.5, 1)"),
               {{QStringLiteral("ID"), nextId}, {QStringLiteral("D"), QDate::currentDate()},
                {QStringLiteral("T"), QDateTime::currentDateTime()}});
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL where SRC = 1 and SRC_ID = :I"),
                             {{QStringLiteral("I"), nextId}}).toInt(), 1);
}

// `--verify-journal`: status 0 for a whole chain, 1 with the entry named otherwise.
TEST(MoneyJournalCommand, VerifyJournalStatusZeroOnlyWhenWhole)
{
    QString dir;
    TestDb::ShopSession shop;
    ASSERT_TRUE(shop.connect());
    for (int i = 1; i <= 3; ++i)
        shop.dm->ExecSQL(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (:ID, :D, :T, 2, 5, 1)"),
                         {{QStringLiteral("ID"), i}, {QStringLiteral("D"), QDate::currentDate()},
                          {QStringLiteral("T"), QDateTime::currentDateTime()}});
    const QString db = shop.database();
    dir = shop.dir.path();
    shop.dm.reset();
    shop.settings->Save();
    const auto korvina = [&](int* code) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KORVINA_BIN), {QStringLiteral("--data-dir"), dir, QStringLiteral("--verify-journal")});
        EXPECT_TRUE(p.waitForFinished(120000));
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    };
    int code = -1;
    QString out = korvina(&code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("е цял"))) << out.toStdString();
    {
        FbConnection conn;
        conn.attach(TestDb::Embedded(db));
        FbTransaction tra(conn);
        for (const char* sql : {"alter trigger MONEY_JOURNAL_BUD inactive"}) {
            FbStatement st(tra);
            st.prepare(QString::fromLatin1(sql));
            st.execute();
        }
        tra.commit();
        FbTransaction tra2(conn);
        FbStatement st(tra2);
        st.prepare(QStringLiteral("update MONEY_JOURNAL set AMOUNT = -1 where ID = (select min(ID) from MONEY_JOURNAL)"));
        st.execute();
        tra2.commit();
        conn.detach();
    }
    out = korvina(&code);
    EXPECT_EQ(code, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("променян"))) << out.toStdString();
}

} // namespace
