// The report windows on real databases: a worked day whose every kind of
// movement is known to the stotinka, the demo shop checked against sums
// written here in SQL, the cash balance and a report read back from PDF, and
// the unattended run of the program.
#include "AppGlobals.h"
#include "CallParams.h"
#include "data/DM.h"
#include "demo/DemoShop.h"
#include "MainForm.h"
#include "documents/RepSource.h"
#include "money/ReportFigures.h"
#include "ReportQueries.h"
#include "TestDb.h"
#include "documents/dmRep.h"
#include "goods/ObtainedGoodsForm.h"
#include "grid/BaseGridReport.h"
#include "reports/windows/RepCashFlow.h"
#include "reports/windows/RepDailyContracts.h"
#include "reports/windows/RepDayCash.h"
#include "reports/windows/RepGoods.h"
#include "reports/windows/ReportWindows.h"
#include "data/ShopCurrency.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace {

// Returns the text of a PDF as one line. The pdftotext tool is given "-" as its output file, so
// the text arrives on standard output. If the tool can't be started the result is an empty string,
// and the callers' contains() checks fail.
QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    // The layout option pads columns with spaces and line breaks. Runs of white space shrink to
    // one space, so a phrase of several words is found however far apart its words were placed.
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// The lines of the day report's panel that move the till, with their signs.
const QList<std::pair<const char*, int>> kTillLines = {
    {"StartCash", +1}, {"Kredit", -1},    {"AddOns", -1},    {"CreditLoans", -1}, {"Returned", +1},
    {"Interest", +1},  {"Interest2", +1}, {"Interest3", +1}, {"Interest4", +1},   {"SalesSum", +1},
    {"CashIn", +1},    {"CashOut", -1},   {"Expenses", -1}};

// The panel's till lines added as the owner adds them on paper, in stotinki.
long long panelTotal(TfrmRepDayCash& w)
{
    long long total = 0;
    for (const auto& [name, sign] : kTillLines) {
        const QString shown = w.FigureText(QLatin1String(name));
        total += sign * RepFigures::Stotinki(shown == QLatin1String("-") ? 0.0 : shown.toDouble());
    }
    return total;
}

// A shop database with its data module, started as the program starts it.
class ReportsDb : public ::testing::Test {
protected:
    // The order matters: the database file is made before the data module that opens it, the
    // settings before they are handed to the module, and the message hook is in place before
    // StartUp() so that a message raised there is caught too.
    void SetUp() override
    {
        // Both folders are the fixture's own temporary one, so two tests do not share a database
        // or settings.
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        SetAppSettings(settings.get());
        // Messages are noted in seen and answered No at once, where a real box would wait for a
        // click. Tests that expect the program to stay silent check that seen is empty.
        previousHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r.text;
            return int(mrNo);
        });
        // Call parameters live outside the fixture. They are cleared here and again in TearDown(),
        // so values put by one test do not reach the next.
        ClearCallParams();
        dm = std::make_unique<Tdm>(paths, settings.get());
        TfrmBaseGridForm::SetDefaultDM(dm.get());
        // ASSERT_TRUE leaves just this function. The SetUp() of a derived fixture goes on running,
        // which is why those ask HasFatalFailure() before they touch dm.
        ASSERT_TRUE(dm->StartUp());
    }
    void TearDown() override
    {
        // The data module was built with a raw pointer to the settings, so it goes before they do.
        // The message hook captures this, so the former one must be back in place before the
        // fixture is destroyed.
        dm.reset();
        SetMessageBoxHook(previousHook);
        SetAppSettings(nullptr);
        ClearCallParams();
    }
    void exec(const QString& sql, const SqlArgs& args = {}) { dm->ExecSQL(sql, args); }
    double sum(const QString& sql, const SqlArgs& args = {}) { return dm->SelectValue(sql, args).toDouble(); }

    // Members are destroyed in reverse order of declaration. The folder stands first and so is
    // removed last, after the data module and the settings that use files in it.
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    QStringList seen;
    TMessageBoxHook previousHook;
};

// ---------------------------------------------------------------------------
// The worked day: every kind of movement on day D, figures worked by hand.
//   A  loan of 500.00 paid out on D
//   B  redeemed on D: 800.00 active since D-20 (after a payment), contract of D-60
//      for 30 days, overdue fee after 10 days; carried charges 12.50, prepaid 7.25
//      interest 3 % per term -> 16.00; storage 1.5 % -> 8.00; management 0.1 % a day -> 16.00;
//      overdue fee 0.05 % a day for the 30 days past its own due date -> 12.00
//   C  partial payment on D: 200.00 principal, 30.00 interest, 15.00 prepaid; an additional loan of 100.00
//   E  prolonged on D: 400.00 for 30 days at 3 % -> 12.00, prepaid 3.00 set off; F its successor
//   H  defaulted, two goods of its pledge, one sold on D for 350.00
//   cash book: 250.00 in, 80.00 out, 40.00 expense; start cash 1000.00
// End cash = 1000 - 500 + 857.25 + 245 - 100 + 9 + 350 + 250 - 80 - 40 = 1991.25

const QDate D(2026, 3, 10);

// The contracts A, B, C, E, F and H of the table above are the rows with ID 1 to 6 and numbers 101
// to 106. Of the statuses used here, 2 is an open contract, 3 one that was redeemed or prolonged,
// and 4 a defaulted one. Many tests rest on these figures, so a changed amount has to be followed
// through the sums in all of them.
class WorkedDay : public ReportsDb {
protected:
    void SetUp() override
    {
        ReportsDb::SetUp();
        if (HasFatalFailure()) return;
        exec(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER,"
                            " PASS_CITY) values (1, 'Иван', null, 'Петров', '7001010000', 'София', 'ул. 1', '1', 'София')"));
        contract(1, 101, 2, D, 30, 500, 500, D, {}, {}, 5, 0, 0, 0);
        // B brings in 800.00 + 16.00 + 8.00 + 16.00 + 12.00 + 12.50 - 7.25 = 857.25. The first
        // interest covers the 20 days since the active date: 800 * 3 % * 20 / 30 = 16.00.
        contract(2, 102, 3, D.addDays(-60), 30, 1000, 800, D.addDays(-20), D, D, 3, 1.5, 0.1, 0.05, 12.5, 7.25);
        // C has a loan of 600.00 but an active amount of 700.00. The difference lets the tests of
        // EndActives tell which of the two was used.
        contract(3, 103, 2, D.addDays(-10), 30, 600, 700, D.addDays(-10), {}, {}, 3, 0, 0, 0);
        // E brings in 12.00 - 3.00 = 9.00. Its principal of 400.00 passes to F without moving
        // through the cash desk.
        contract(4, 104, 3, D.addDays(-30), 30, 400, 400, D.addDays(-30), D, D, 3, 0, 0, 0, 0, 3);
        contract(5, 105, 2, D, 30, 400, 400, D, {}, {}, 3, 0, 0, 0);
        contract(6, 106, 4, D.addDays(-50), 30, 300, 300, D.addDays(-50), D.addDays(-5), {}, 3, 0, 0, 0);
        // E and F point at each other, so the links are set once both rows exist. They mark F as a
        // successor: its 400.00 is not a loan paid out, and the expected Kredit stays 500.00
        // instead of 900.00.
        exec(QStringLiteral("update CONTRACTS set PASSED_TO_ID = 5 where ID = 4"));
        exec(QStringLiteral("update CONTRACTS set PASSED_FROM_ID = 4 where ID = 5"));
        // This marks C as partly repaid. EndActives then takes its active amount; without the mark
        // it takes LOAN plus the additional loans, which another test reaches by clearing these
        // two columns.
        exec(QStringLiteral("update CONTRACTS set PAID_BEFORE_TERM = 200, PAID_BEFORE_TERM_DATE = :D where ID = 3"),
             {{QStringLiteral("D"), D}});
        // The payment brings in 200.00 + 30.00 + 15.00 = 245.00. The 15.00 prepaid is expected
        // under Interest2, where it joins B's storage of 8.00 to make 23.00.
        exec(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST,"
                            " PAYMENT_PREPAY, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE)"
                            " values (1, 3, :D, 200, 30, 15, 600, :L, 3, 0)"),
             {{QStringLiteral("D"), D}, {QStringLiteral("L"), D.addDays(-10)}});
        // The amount before the additional loan is 400, that is 600 less the 200 just repaid, so
        // this movement follows the payment on the same day.
        exec(QStringLiteral("insert into CONTRACT_ADDONS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST,"
                            " LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE)"
                            " values (1, 3, :D, 100, 0, 400, :D, 3, 0)"),
             {{QStringLiteral("D"), D}});
        // The first good is sold on D for 350, below its minimum price of 400. The second stays in
        // stock: empty braces make a null QVariant for price and sale date.
        good(1, 6, D.addDays(-5), 350, D);
        good(2, 6, D.addDays(-5), {}, {});
        cash(1, 1, 250, 0);
        cash(2, 2, 80, 0);
        cash(3, 2, 40, 1);
        // Rows already in the table are dropped, so that 1000.00 on D is the one stored start
        // cash. The case without a row for the next day depends on this.
        exec(QStringLiteral("delete from START_CASH"));
        exec(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, 1000, 1)"), {{QStringLiteral("D"), D}});
    }
    // Inserts one contract. An invalid QDate for end or payDate is stored as NULL, which is how an
    // open contract is written. The contract date also serves as its time, at the start of the
    // day, and as its cash-out date. The first two rates get type 0, reckoned per term, the last
    // two type 2, reckoned per day.
    void contract(int id, int no, int status, const QDate& date, int term, double loan, double active, const QDate& activeDate,
                  const QDate& end, const QDate& payDate, double r1, double r2, double r3, double r4, double overdue = 0,
                  double overpaid = 0)
    {
        exec(QStringLiteral(
                 "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, STATUS, CONTRACT_TIME, CONTRACT_DATE, CONTRACT_TERM,"
                 " CONTRACT_END, CONTRACT_PAY_DATE, CONTRACT_CASHOUT_DATE, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT,"
                 " ACTIVE_AMOUNT_DATE, INTEREST, INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, INTEREST3, INTEREST3_TYPE,"
                 " INTEREST4, INTEREST4_TYPE, MIN_INTEREST, OVERDUE_INTEREST, OVERPAID_INTEREST, ITEM_DESCRIPTION)"
                 " values (:ID, :NO, 1, :ST, :T, :DT, :TERM, :E, :P, :DT, 10, :L, :A, :AD, :R1, 0, :R2, 0, :R3, 2, :R4, 2,"
                 " 5, :OD, :OP, 'злато')"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), no}, {QStringLiteral("ST"), status},
              {QStringLiteral("T"), date.startOfDay()}, {QStringLiteral("DT"), date}, {QStringLiteral("TERM"), term},
              {QStringLiteral("E"), end.isValid() ? QVariant(end) : QVariant()},
              {QStringLiteral("P"), payDate.isValid() ? QVariant(payDate) : QVariant()}, {QStringLiteral("L"), loan},
              {QStringLiteral("A"), active}, {QStringLiteral("AD"), activeDate}, {QStringLiteral("R1"), r1},
              {QStringLiteral("R2"), r2}, {QStringLiteral("R3"), r3}, {QStringLiteral("R4"), r4},
              {QStringLiteral("OD"), overdue}, {QStringLiteral("OP"), overpaid}});
    }
    // The contract number 106 and the client are fixed in the statement, so contractId has to be 6
    // for the row to agree with itself.
    void good(int id, int contractId, const QDate& own, const QVariant& price, const QVariant& sold)
    {
        exec(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE,"
                            " DESCRIPTION, MIN_SALE_PRICE, SOLD_PRICE, SOLD_DATE) values (:ID, :C, 106, 1, 'Иван Петров', :O,"
                            " 'пръстен', 400, :P, :S)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("C"), contractId}, {QStringLiteral("O"), own},
              {QStringLiteral("P"), price}, {QStringLiteral("S"), sold}});
    }
    // Opcode 1 is money in and 2 is money out; amount is positive in both cases. The expense flag
    // parts spending (40.00) from a plain withdrawal (80.00). The time is ten hours into the day
    // plus id seconds, so rows follow one another in the order of their IDs.
    void cash(int id, int opcode, double amount, int expense)
    {
        exec(QStringLiteral("insert into CASH (ID, USER_ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE)"
                            " values (:ID, 0, :D, :T, :OP, :A, :E)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("D"), D}, {QStringLiteral("T"), D.startOfDay().addSecs(36000 + id)},
              {QStringLiteral("OP"), opcode}, {QStringLiteral("A"), amount}, {QStringLiteral("E"), expense}});
    }
    // The period has to be set before RunReport(). The window comes back unshown: showing it may
    // replace the period with a quick one unless QuickOnShow is -1.
    std::unique_ptr<TfrmRepDayCash> dayReport(const QDate& from, const QDate& to)
    {
        auto w = std::make_unique<TfrmRepDayCash>(dm.get());
        w->SetPeriod(from, to);
        w->RunReport();
        return w;
    }
    // Stores the start cash of D+1, the value the day report holds its computed end cash against.
    // A row already there for that day is overwritten, not doubled.
    void storeNextDay(const QVariant& cash)
    {
        exec(QStringLiteral("update or insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, :C, 0) matching (THE_DAY)"),
             {{QStringLiteral("D"), D.addDays(1)}, {QStringLiteral("C"), cash}});
    }
};

TEST_F(WorkedDay, SummaryFiguresAndEndCashAreThoseOfTheDatabaseBalance)
{
    auto w = dayReport(D, D);
    EXPECT_EQ(w->qReport->recordCount(), 6);   // loan, redemption, payment, additional loan, prolongation, sale
    // Returned is 800 + 200. Interest is 16.00 + 12.50 - 7.25 from B, 30.00 from C and 12.00 -
    // 3.00 from E, together 60.25. Kredit leaves out the additional loan of 100.00, though that
    // does lower EndCash. A figure of zero is shown as a dash.
    const QList<std::pair<const char*, const char*>> figures = {
        {"StartCash", "1000.00"}, {"Kredit", "500.00"},   {"Returned", "1000.00"},  {"Interest", "60.25"},
        {"Interest2", "23.00"},   {"Interest3", "16.00"}, {"Interest4", "12.00"},    {"SalesSum", "350.00"},
        {"CashIn", "250.00"},     {"CashOut", "80.00"},   {"Expenses", "40.00"},     {"EndCash", "1991.25"},
        {"Cycle", "-"},           {"NotObtained", "-"}};
    for (const auto& [name, text] : figures) EXPECT_EQ(w->FigureText(QLatin1String(name)), QLatin1String(text)) << name;
    // Amounts are compared as whole stotinki, so the tiny errors of double sums do not matter. The
    // window and the data module must come to the same end cash.
    EXPECT_EQ(RepFigures::Stotinki(w->Summary().EndCash), RepFigures::Stotinki(dm->EndOfDayCash(D)));
    EXPECT_EQ(RepFigures::Stotinki(dm->EndOfDayCash(D)), 199125);

    // the redemption's row: the overdue fee runs from the contract's own due date
    ASSERT_TRUE(w->qReport->locate(QStringLiteral("CONTRACT_NO"), 102));
    // B was due on D-30, which gives 800 * 0.05 % * 30 = 12.00. A term counted from its active
    // date, D-20, would end after D and leave no overdue days.
    EXPECT_DOUBLE_EQ(w->qReport->field(QStringLiteral("ACTUAL_INTEREST4")).toDouble(), 12.00);
    EXPECT_DOUBLE_EQ(w->qReport->field(QStringLiteral("CASH")).toDouble(), 857.25);
    ASSERT_TRUE(w->qReport->locate(QStringLiteral("CONTRACT_NO"), 104));
    EXPECT_DOUBLE_EQ(w->qReport->field(QStringLiteral("CASH")).toDouble(), 9.00);   // charges only, less the prepaid
    if (qEnvironmentVariableIsSet("KORVINA_KEEP_SHOTS")) {
        // Keeps the period set above; otherwise showing the window could select another one, and
        // the picture would not be of the worked day.
        w->QuickOnShow = -1;
        w->resize(1366, 740);
        w->show();
        QApplication::processEvents();
        w->grab().save(QDir(qEnvironmentVariable("KORVINA_KEEP_SHOTS")).filePath(QStringLiteral("WorkedDay.png")));
    }
}

struct CheckCase {
    const char* name;
    int stored;      // -1: no row for the next day; -2: the computed end cash
    const char* shown;
};

// WorkedDay is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class WorkedDayCheck : public WorkedDay, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(WorkedDayCheck, DbCalcLabel)
{
    const CheckCase& c = GetParam();
    // Here the database itself works out the start cash of D+1 from the movements of D, so the
    // report's own sum is checked against the server's.
    if (c.stored == -2) exec(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), D.addDays(1)}});
    else if (c.stored >= 0) storeNextDay(c.stored / 100.0);
    // The report runs after the row is stored, since the label is settled during the run.
    auto w = dayReport(D, D);
    EXPECT_EQ(w->lblCheck->text(), QString::fromUtf8(c.shown));
}

// The label shows a dash when both sums agree and the stored value when they differ, even by one
// stotinka: 1991.24 against 1991.25. A stored zero is a real value and reads 0.00, kept apart from
// a day that has no row.
INSTANTIATE_TEST_SUITE_P(Cases, WorkedDayCheck,
                         ::testing::Values(CheckCase{"StoredByTheServer", -2, "-"},
                                           CheckCase{"OneStotinkaOff", 199124, "1991.24"},
                                           CheckCase{"StoredZero", 0, "0.00"},
                                           CheckCase{"NoRowYet", -1, "няма"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The panel adds up on its own page: the worked day and a consumer credit
// (300.00 paid out, 120.00 returned with 6.00 interest on D). Every line that
// moves the till, with its sign, gives the end cash:
// 1000 - 500 - 100 - 300 + 1120 + 66.25 + 23 + 16 + 12 + 350 + 250 - 80 - 40 = 1817.25
TEST_F(WorkedDay, PanelLinesAddUpToTheEndCash)
{
    exec(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS, CONTRACT_TERM)"
                        " values (7, 107, 1, :D, :T, 2, 30)"),
         {{QStringLiteral("D"), D}, {QStringLiteral("T"), D.startOfDay()}});
    exec(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM,"
                        " LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (1, 7, :D, 300, 180, 30, 1, 2, 0, 6)"),
         {{QStringLiteral("D"), D}});
    exec(QStringLiteral("insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT,"
                        " RETURN_INTEREST, IS_COMPLETE) values (1, 7, 1, :D, 120, 6, 0)"),
         {{QStringLiteral("D"), D}});
    auto w = dayReport(D, D);
    const QList<std::pair<const char*, const char*>> lines = {
        {"StartCash", "1000.00"}, {"Kredit", "500.00"},    {"AddOns", "100.00"},   {"CreditLoans", "300.00"},
        {"Returned", "1120.00"},  {"Interest", "66.25"},   {"Interest2", "23.00"}, {"Interest3", "16.00"},
        {"Interest4", "12.00"},   {"SalesSum", "350.00"},  {"CashIn", "250.00"},   {"CashOut", "80.00"},
        {"Expenses", "40.00"}};
    for (const auto& [name, text] : lines) EXPECT_EQ(w->FigureText(QLatin1String(name)), QLatin1String(text)) << name;
    const long long total = panelTotal(*w);
    EXPECT_EQ(total, 181725);
    EXPECT_EQ(w->FigureText(QStringLiteral("EndCash")), QStringLiteral("1817.25"));
    EXPECT_EQ(RepFigures::Stotinki(dm->EndOfDayCash(D)), 181725);
    // the end assets name the contracts still open, as the start assets do: A, C and F
    const QLabel* endActives = w->findChild<QLabel*>(QStringLiteral("lblEndActives"));
    ASSERT_NE(endActives, nullptr);
    EXPECT_FALSE(endActives->isHidden());
    EXPECT_EQ(w->FigureText(QStringLiteral("EndActives")), QStringLiteral("1600.00"));
    const QString pdf = dir.filePath(QStringLiteral("panel.pdf"));
    ASSERT_TRUE(w->SaveReportPdf(pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Додаване 100.00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Активни договори 1600.00"))) << text.toStdString();
}

// The shifts report lists the shifts of its period only, each with what
// the count found against the books.
TEST_F(WorkedDay, ShiftsReportHonoursItsPeriod)
{
    auto shift = [this](int id, const QDateTime& at, double expected, double actual) {
        exec(QStringLiteral("insert into WORK_SHIFTS (ID, SHIFT_TIME, WORKER_ENDING, WORKER_BEGINING, EXPECTED_CASH, ACTUAL_CASH)"
                            " values (:ID, :T, 0, 0, :E, :A)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("T"), at}, {QStringLiteral("E"), expected}, {QStringLiteral("A"), actual}});
    };
    shift(1, D.addDays(-1).startOfDay().addSecs(23 * 3600 + 59 * 60), 500, 500);
    shift(2, D.startOfDay().addSecs(9 * 3600), 1000, 998.5);
    shift(3, D.startOfDay().addSecs(18 * 3600), 1991.25, 1991.25);
    shift(4, D.addDays(1).startOfDay(), 1991.25, 1991.25);
    TfrmRepShifts w(dm.get());
    w.SetPeriod(D, D);
    w.RunReport();
    ASSERT_EQ(w.qReport->recordCount(), 2);
    ASSERT_TRUE(w.qReport->locate(QStringLiteral("ID"), 2));
    EXPECT_DOUBLE_EQ(w.qReport->field(QStringLiteral("CASH_DIFF")).toDouble(), -1.5);
    w.SetPeriod(D.addDays(-1), D.addDays(1));
    w.RunReport();
    EXPECT_EQ(w.qReport->recordCount(), 4);
}

// The goods of two defaulted consumer credits, without values of their own,
// stand for the money still lent on their credit, as in the goods register:
//   credit 21: 300.00 lent, 180.00 still owed; its good in stock since D-2
//   credit 22: 250.00 lent, 200.00 still owed; its good sold on D for 260.00
// Stock at the start of D: 300.00 (contract H, once) + 180.00 + 200.00 = 680.00;
// at its end 300.00 + 180.00 = 480.00. Sales 350.00 + 260.00, gain 50.00 + 60.00.
TEST_F(WorkedDay, CreditGoodsCountInTheGoodsReportsAndTheDayStock)
{
    for (const auto& [id, lent, owed] : {std::tuple{21, 300.0, 180.0}, std::tuple{22, 250.0, 200.0}}) {
        exec(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, CONTRACT_END, STATUS, CONTRACT_TERM)"
                            " values (:ID, :ID, 1, :C, :T, :E, 4, 30)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("C"), D.addDays(-40)}, {QStringLiteral("T"), D.addDays(-40).startOfDay()},
              {QStringLiteral("E"), D.addDays(-2)}});
        exec(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM,"
                            " LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (:ID, :ID, :C, :L, :A, 30, 0, 2, 0, 0)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("C"), D.addDays(-40)}, {QStringLiteral("L"), lent}, {QStringLiteral("A"), owed}});
    }
    auto creditGood = [this](int id, int credit, const QVariant& price, const QVariant& sold) {
        exec(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE,"
                            " DESCRIPTION, MIN_SALE_PRICE, SOLD_PRICE, SOLD_DATE, IS_SCRAPPED) values (:ID, :C, :C, 1, 'Иван Петров',"
                            " :O, 'лаптоп', 250, :P, :S, 0)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("C"), credit}, {QStringLiteral("O"), D.addDays(-2)},
              {QStringLiteral("P"), price}, {QStringLiteral("S"), sold}});
    };
    creditGood(11, 21, QVariant(), QVariant());
    creditGood(12, 22, 260.0, D);

    auto w = dayReport(D, D);
    EXPECT_EQ(w->FigureText(QStringLiteral("StartStock")), QStringLiteral("680.00"));
    EXPECT_EQ(w->FigureText(QStringLiteral("EndStock")), QStringLiteral("480.00"));
    EXPECT_EQ(w->FigureText(QStringLiteral("SalesSum")), QStringLiteral("610.00"));
    EXPECT_EQ(w->FigureText(QStringLiteral("SalesGain")), QStringLiteral("110.00"));
    EXPECT_EQ(RepFigures::Stotinki(w->Summary().EndCash), RepFigures::Stotinki(dm->EndOfDayCash(D)));
    EXPECT_EQ(RepFigures::Stotinki(dm->EndOfDayCash(D)), 199125 + 26000);

    TfrmRepGoods2 stock(dm.get());
    stock.RunReport();
    EXPECT_EQ(stock.qReport->recordCount(), 2);
    EXPECT_EQ(stock.FooterText(0, QStringLiteral("LOAN")), QStringLiteral("480.00"));
    TfrmRepGoods sold(dm.get());
    sold.SetPeriod(D, D);
    sold.RunReport();
    EXPECT_EQ(sold.qReport->recordCount(), 2);
    EXPECT_EQ(sold.FooterText(0, QStringLiteral("LOAN")), QStringLiteral("500.00"));
    EXPECT_EQ(sold.FooterText(0, QStringLiteral("SOLD_PRICE")), QStringLiteral("610.00"));
    EXPECT_EQ(sold.FooterText(0, QStringLiteral("GAIN")), QStringLiteral("110.00"));
    // the goods register says the same of its stock
    TfrmObtainedGoods goods(dm.get());
    goods.show();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(goods.StockSum(), 480.00);
}

// Every printed page of a report names the report, the shop and the period,
// and is numbered.
TEST_F(WorkedDay, EveryPrintedPageNamesTheShopAndThePeriod)
{
    settings->WriteString(QStringLiteral("clientinfo\\company"), QStringLiteral("Заложна къща Тест"));
    // many rows: the report runs over more than one page
    for (int i = 0; i < 80; ++i) cash(100 + i, 1, 1 + i, 0);
    struct Case {
        std::function<std::unique_ptr<TfrmBaseGridReport>()> make;
        QString title;
    };
    const Case cases[] = {
        {[this] { return std::unique_ptr<TfrmBaseGridReport>(dayReport(D.addDays(-1), D).release()); },
         QStringLiteral("Обща Справка — Заложна къща Тест — от 09.03.2026 до 10.03.2026")},
        {[this] {
             auto w = std::make_unique<TfrmRepCash>(dm.get());
             w->SetPeriod(D, D);
             w->RunReport();
             return std::unique_ptr<TfrmBaseGridReport>(w.release());
         },
         QStringLiteral("Заложна къща Тест — за 10.03.2026")},
        {[this] {
             auto w = std::make_unique<TfrmRepGoods2>(dm.get());
             w->RunReport();
             return std::unique_ptr<TfrmBaseGridReport>(w.release());
         },
         QStringLiteral("Придобити стоки на Склад — Заложна къща Тест — към ") + FormatDocumentDate(QDate::currentDate())},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        auto w = c.make();
        EXPECT_TRUE(w->PrintTitle().endsWith(c.title)) << w->PrintTitle().toStdString();
        const QString pdf = dir.filePath(QStringLiteral("pages%1.pdf").arg(n++));
        ASSERT_TRUE(w->SaveReportPdf(pdf));
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {pdf});
        p.waitForFinished(60000);
        const QString info = QString::fromUtf8(p.readAllStandardOutput());
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        ASSERT_TRUE(m.hasMatch()) << info.toStdString();
        const int pages = m.captured(1).toInt();
        for (int page = 1; page <= pages; ++page) {
            QProcess t;
            t.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                  QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            t.waitForFinished(60000);
            const QString text = QString::fromUtf8(t.readAllStandardOutput()).simplified();
            // the pages of rows and the report's own pages after them (the day report's summary)
            EXPECT_TRUE(text.contains(QStringLiteral("Стр. %1 от %2").arg(page).arg(pages))) << page << ": " << text.toStdString();
            EXPECT_TRUE(text.contains(c.title)) << page << ": " << text.left(300).toStdString();
        }
    }
}

// The period begins on D-5, the day both goods passed to the shop, so that the taking over and the
// sale both fall inside it. Counting per good instead of per contract would give 600.00.
TEST_F(WorkedDay, ObtainedGoodsCountTheirContractOnce)
{
    // contract H left two goods; its 300.00 are obtained once, sold once
    auto w = dayReport(D.addDays(-5), D);
    EXPECT_EQ(w->FigureText(QStringLiteral("Obtained")), QStringLiteral("300.00"));
    EXPECT_EQ(w->FigureText(QStringLiteral("SoldNew")), QStringLiteral("350.00"));
    EXPECT_EQ(w->FigureText(QStringLiteral("ObtainedNew")), QStringLiteral("300.00"));
    // open at the end: A, C (after its payment: the active amount) and F
    EXPECT_DOUBLE_EQ(w->Summary().db.EndActives, 500 + 700 + 400);
}

TEST_F(WorkedDay, EndActivesIncludeAdditionalLoansPaidByTheEnd)
{
    // Without the mark of a partial repayment C counts as its LOAN plus the additional loans paid
    // by the end of the period.
    exec(QStringLiteral("update CONTRACTS set PAID_BEFORE_TERM = null, PAID_BEFORE_TERM_DATE = null where ID = 3"));
    const RepFigures::TDbFigures f = RepQueries::ReadDayFigures(*dm, D, D);
    EXPECT_DOUBLE_EQ(f.EndActives, 500 + (600 + 100) + 400);
    // One day earlier A and F do not exist yet and H has already ended. C has no additional loan
    // so far, and B counts with its LOAN of 1000, not with its active 800.
    const RepFigures::TDbFigures before = RepQueries::ReadDayFigures(*dm, D.addDays(-1), D.addDays(-1));
    EXPECT_DOUBLE_EQ(before.EndActives, 600 + 1000 + 400);   // C before its additional loan, B and E still open
}

// The stock at the start and at the end of a period, each good in one of the
// ways it can stand (taken before, during or after; sold, scrapped or kept;
// with a value of its own or counted by its contract's amount once).
// Period 10.03-12.03.2026; hand sums below.
TEST_F(ReportsDb, StockAtStartAndEndCountsEachGoodByWhereItStood)
{
    exec(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER,"
                        " PASS_CITY) values (1, 'Иван', null, 'Петров', '7001010000', 'София', 'ул. 1', '1', 'София')"));
    for (const auto& [id, active] : {std::pair{1, 1000.0}, {2, 3000.0}, {3, 5000.0}, {4, 7000.0}})
        exec(QStringLiteral("insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, STATUS, CONTRACT_TIME, CONTRACT_DATE,"
                            " CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, INTEREST, ITEM_DESCRIPTION)"
                            " values (:ID, :ID, 1, 4, '2026-01-01 10:00', '2026-01-01', 30, 10, :A, :A, 3, 'злато')"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("A"), active}});
    struct Good { int contract; const char* own; QVariant value; const char* sold; const char* scrapped; };
    const QVariant none;
    const Good goods[] = {
        // with a value: contract 4
        {4, "2026-03-01", 100, nullptr, nullptr},                // kept: start and end
        {4, "2026-03-01", 200, "2026-03-11", nullptr},           // sold in the period: start only
        {4, "2026-03-01", 400, "2026-03-09", nullptr},           // sold before: neither
        {4, "2026-03-01", 800, "2026-03-13", nullptr},           // sold after: both
        {4, "2026-03-11", 1600, nullptr, nullptr},               // taken in the period: end only
        {4, "2026-03-01", 3200, nullptr, "2026-03-10"},          // scrapped on the first day: start only
        {4, "2026-03-01", 6400, nullptr, "2026-03-05"},          // scrapped before: neither
        {4, "2026-03-01", 12800, nullptr, "2026-03-13"},         // scrapped after: both
        {4, "2026-03-12", 25600, nullptr, nullptr},              // taken on the last day: end only
        {4, "2026-03-01", 51200, "2026-03-13", "2026-03-11"},    // sold after, scrapped in the period: start only
        {4, "2026-03-13", 102400, nullptr, nullptr},             // taken after: neither
        // without a value: their contract's amount once
        {1, "2026-03-01", none, nullptr, nullptr},               // contract 1 at start and end
        {1, "2026-03-01", none, "2026-03-11", nullptr},          // contract 1 again at start: counted once
        {2, "2026-03-01", none, "2026-03-09", nullptr},          // neither
        {2, "2026-03-11", none, nullptr, nullptr},               // contract 2 at the end
        {3, "2026-03-01", none, nullptr, "2026-03-11"},          // contract 3 at start, and scrapped in the period
    };
    int id = 0;
    for (const Good& g : goods)
        exec(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE,"
                            " DESCRIPTION, MIN_SALE_PRICE, ITEM_VALUE, SOLD_PRICE, SOLD_DATE, IS_SCRAPPED, SCRAP_DATE)"
                            " values (:ID, :C, :C, 1, 'Иван Петров', :O, 'пръстен', 1, :V, :P, :S, :X, :XD)"),
             {{QStringLiteral("ID"), ++id}, {QStringLiteral("C"), g.contract},
              {QStringLiteral("O"), QDate::fromString(QLatin1String(g.own), Qt::ISODate)}, {QStringLiteral("V"), g.value},
              {QStringLiteral("P"), g.sold ? QVariant(500.0) : QVariant()},
              {QStringLiteral("S"), g.sold ? QVariant(QDate::fromString(QLatin1String(g.sold), Qt::ISODate)) : QVariant()},
              {QStringLiteral("X"), g.scrapped ? 1 : 0},
              {QStringLiteral("XD"), g.scrapped ? QVariant(QDate::fromString(QLatin1String(g.scrapped), Qt::ISODate)) : QVariant()}});
    const RepFigures::TDbFigures f = RepQueries::ReadDayFigures(*dm, QDate(2026, 3, 10), QDate(2026, 3, 12));
    EXPECT_DOUBLE_EQ(f.StartStock, 100 + 200 + 800 + 3200 + 12800 + 51200 + 1000 + 5000);
    EXPECT_DOUBLE_EQ(f.EndStock, 100 + 800 + 1600 + 12800 + 25600 + 1000 + 3000);
    EXPECT_DOUBLE_EQ(f.Scrapped, 7000 + 5000);   // contracts 4 and 3, each once
    EXPECT_DOUBLE_EQ(f.StartActives, 0);         // defaulted contracts are no longer open
    // one day: the first day's start and the last day's end
    const RepFigures::TDbFigures day = RepQueries::ReadDayFigures(*dm, QDate(2026, 3, 11), QDate(2026, 3, 11));
    EXPECT_DOUBLE_EQ(day.StartStock, 100 + 200 + 800 + 12800 + 51200 + 1000 + 5000);
    EXPECT_DOUBLE_EQ(day.EndStock, 100 + 800 + 1600 + 12800 + 1000 + 3000);
    EXPECT_DOUBLE_EQ(day.Scrapped, 7000 + 5000);
}

// "Върнато стари дог." is the principal of older contracts paid back in the
// period, not everything paid back since they were signed; "Активни договори"
// at the start is what was owed when the period began. Contract 103 (signed
// 10 days before) had 56.24 paid back five days before and 200.00 on the day,
// and 100.00 added on the day: the day returns its 200.00 and the redeemed
// 102's 800.00; it started the day owing 700 + 200 - 100 beside 102's 800 and
// 104's 400.
TEST_F(WorkedDay, TheDaysReturnedPrincipalAndStartActivesAreThoseOfTheDay)
{
    exec(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST,"
                        " PAYMENT_PREPAY, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE)"
                        " values (2, 3, :D, 56.24, 10, 0, 600, :L, 3, 0)"),
         {{QStringLiteral("D"), D.addDays(-5)}, {QStringLiteral("L"), D.addDays(-10)}});
    exec(QStringLiteral("update CONTRACTS set PAID_BEFORE_TERM = 256.24 where ID = 3"));
    struct Case {
        QDate from, to;
        const char *debitOld, *startActives;
    } cases[] = {
        {D, D, "1000.00", "2000.00"},
        // five days before: its own payment, and the 256.24 paid from then on still owed
        {D.addDays(-5), D.addDays(-5), "56.24", "2056.24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatDate(c.from).toStdString());
        const RepFigures::TDbFigures f = RepQueries::ReadDayFigures(*dm, c.from, c.to);
        auto w = dayReport(c.from, c.to);
        EXPECT_EQ(w->FigureText(QStringLiteral("DebitOld")), QLatin1String(c.debitOld));
        EXPECT_EQ(w->FigureText(QStringLiteral("StartActives")), QLatin1String(c.startActives));
        EXPECT_EQ(TfrmBaseGridReport::SumText(f.StartActives), QLatin1String(c.startActives));
    }
}

// "Лихви %" and its way name the contract's tariff on every row: a payment and
// an additional loan carry money in INTEREST (the interest paid, the charges
// carried), which the row's own figures show; the rate column does not.
TEST_F(WorkedDay, TheRateColumnShowsTheContractsTariffOnPaymentRows)
{
    // and a credit's instalment, whose interest paid is no rate
    exec(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) values (1, 1, 1, :D, :T, 2)"),
         {{QStringLiteral("D"), D.addDays(-10)}, {QStringLiteral("T"), D.addDays(-10).startOfDay()}});
    exec(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, LOAN_STATUS,"
                        " INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (1, 1, :D, 300, 200, 30, 0, 3, 1, 0)"),
         {{QStringLiteral("D"), D.addDays(-10)}});
    exec(QStringLiteral("insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, RETURN_INTEREST,"
                        " IS_COMPLETE) values (1, 1, 1, :D, 100, 3, 0)"),
         {{QStringLiteral("D"), D}});
    auto w = dayReport(D, D);
    struct Case {
        int opcode;
        double rate;
        const char* way;
    } cases[] = {
        {RepFigures::OP_PART_PAYMENT, 3, "За срок на дог."},   // 30.00 paid: not a rate
        {RepFigures::OP_ADDON, 3, "За срок на дог."},
        {RepFigures::OP_REDEEMED, 3, "За срок на дог."},
    };
    TDataSet* ds = w->qReport;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        int found = 0;
        for (int i = 0; i < ds->recordCount(); ++i) {
            if (ds->value(i, ds->fieldIndex(QStringLiteral("OPCODE"))).toInt() != c.opcode) continue;
            ++found;
            EXPECT_DOUBLE_EQ(ds->value(i, ds->fieldIndex(QStringLiteral("INTEREST_RATE_D"))).toDouble(), c.rate);
            EXPECT_EQ(ds->value(i, ds->fieldIndex(QStringLiteral("INTEREST_TYPE_D"))).toString(), QString::fromUtf8(c.way));
        }
        EXPECT_EQ(found, 1);
    }
    int instalments = 0;
    for (int i = 0; i < ds->recordCount(); ++i) {
        if (ds->value(i, ds->fieldIndex(QStringLiteral("OPCODE"))).toInt() != RepFigures::OP_CREDIT_RETURN) continue;
        ++instalments;
        EXPECT_TRUE(ds->value(i, ds->fieldIndex(QStringLiteral("INTEREST_RATE_D"))).isNull());
        EXPECT_DOUBLE_EQ(ds->value(i, ds->fieldIndex(QStringLiteral("ACTUAL_INTEREST"))).toDouble(), 3.0);
    }
    EXPECT_EQ(instalments, 1);
}

TEST_F(WorkedDay, BalanceDocumentAndReportReadBackFromPdf)
{
    auto w = dayReport(D, D);
    TDbRepSource source(dm.get());
    TdmRep rep(&source);
    for (const auto& [name, text] : w->BalanceValues()) PutCallParam(name, text);
    QString error;
    const auto doc = rep.BuildDocument(QStringLiteral("REP_CASHBALANCE"), QVariant(), &error);
    ASSERT_TRUE(doc.has_value()) << error.toStdString();
    const QString balancePdf = dir.filePath(QStringLiteral("balance.pdf"));
    ASSERT_TRUE(RenderDocumentToPdf(*doc, balancePdf, &error)) << error.toStdString();
    const QString balance = pdfText(balancePdf);
    for (const char* t : {"1991.25", "1000.00", "60.25", "350.00", "10.03.2026"})
        EXPECT_TRUE(balance.contains(QLatin1String(t))) << t << " in " << balance.toStdString();

    const QString reportPdf = dir.filePath(QStringLiteral("day.pdf"));
    ASSERT_TRUE(w->SaveReportPdf(reportPdf));
    const QString report = pdfText(reportPdf);
    for (const char* t : {"Обща Справка", "Върнат заем", "857.25", "Удължаване", "1991.25", "DB calc:"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(t))) << t;
}

TEST_F(WorkedDay, CashFlowReportsSplitTheDay)
{
    TfrmRepDayCashFlow day(dm.get());
    day.SetPeriod(D, D);
    day.RunReport();
    EXPECT_EQ(day.FooterText(1, QStringLiteral("OUTCOME")), QStringLiteral("600.00"));   // loan and additional loan
    EXPECT_EQ(day.FooterText(1, QStringLiteral("LOAN_INCOME")), QStringLiteral("1000.00"));
    EXPECT_EQ(day.FooterText(0, QStringLiteral("CLIENT_EGN")), QStringLiteral("1000.00"));

    TfrmRepCash cash(dm.get());
    cash.SetPeriod(D, D);
    cash.RunReport();
    EXPECT_EQ(cash.FooterText(0, QStringLiteral("CASH")), QStringLiteral("1000.00"));
    EXPECT_EQ(cash.FooterText(1, QStringLiteral("CASH")), QStringLiteral("250.00"));
    EXPECT_EQ(cash.FooterText(2, QStringLiteral("CASH")), QStringLiteral("-120.00"));

    TfrmRepCashFlow flow(dm.get());
    flow.SetPeriod(D, D);
    flow.RunReport();
    EXPECT_EQ(flow.qReport->recordCount(), 3);   // loan, redemption, payment
    EXPECT_EQ(flow.FooterText(0, QStringLiteral("LOAN")), QStringLiteral("500"));
    // got 800 + 200, paid 500, charges 12.50 + 16.00 + 8.00 of the redemption and 30.00 of the payment
    EXPECT_EQ(flow.FooterText(0, QStringLiteral("CASH")), QStringLiteral("-500.00"));
    EXPECT_EQ(flow.FooterText(1, QStringLiteral("CASH")), QStringLiteral("1066.50"));
    EXPECT_EQ(flow.FooterText(2, QStringLiteral("CASH")), QStringLiteral("566.50"));
    EXPECT_EQ(flow.FooterText(2, QStringLiteral("CLIENT_DISPLAY")), QStringLiteral("Баланс"));
    // the balance row under the loans and the charges as well: 1000 - 500, 66.50
    EXPECT_EQ(flow.FooterText(2, QStringLiteral("LOAN")), QStringLiteral("500"));
    EXPECT_EQ(flow.FooterText(2, QStringLiteral("ACTUAL_INTEREST")), QStringLiteral("66.50"));
    ASSERT_EQ(flow.ChartPoints().size(), 1);
    EXPECT_EQ(RepFigures::Stotinki(flow.ChartPoints()[0].endCash), 199125);
    EXPECT_EQ(RepFigures::Stotinki(flow.ChartPoints()[0].out), 72000);   // 500 + 100 + 80 + 40
    EXPECT_EQ(RepFigures::Stotinki(flow.ChartPoints()[0].in), 199125 - 100000 + 72000);
    // the chart is printed on a page after the rows, also from a window never shown
    const QString pdf = dir.filePath(QStringLiteral("flow.pdf"));
    ASSERT_TRUE(flow.SaveReportPdf(pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Пари по дни"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Каса в края на деня"))) << text.toStdString();
}

// The goods and expense reports on the worked day and a few rows more, each
// placed just inside or just outside a report's condition; figures by hand.
//   sold goods of D: good 1 (350.00 for 300.00 lent) and good 6 sold for 90.00 with
//     no sale date (listed in every period) on 100.00 of its own value; good 4
//     sold on D-3 is not of the period
//   on stock: good 2 (its contract's 300.00) and good 5 (its own 120.00); good 3
//     is scrapped
//   under active contracts: A 500.00, C by its two items 200.00 and 300.00, F 400.00
//   expenses: 40.00 on D, 15.00 on D-1; the 80.00 paid out is no expense
TEST_F(WorkedDay, GoodsAndExpenseReportsAddUpTheirOwnRows)
{
    auto goods = [this](int id, const QVariant& value, const QVariant& price, const QVariant& sold, int scrapped) {
        exec(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE,"
                            " DESCRIPTION, MIN_SALE_PRICE, ITEM_VALUE, SOLD_PRICE, SOLD_DATE, IS_SCRAPPED)"
                            " values (:ID, 6, 106, 1, 'Иван Петров', :O, 'верижка', 150, :V, :P, :S, :X)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("O"), D.addDays(-5)}, {QStringLiteral("V"), value},
              {QStringLiteral("P"), price}, {QStringLiteral("S"), sold}, {QStringLiteral("X"), scrapped}});
    };
    goods(3, QVariant(), QVariant(), QVariant(), 1);
    goods(4, QVariant(), 200, D.addDays(-3), 0);
    goods(5, 120, QVariant(), QVariant(), 0);
    goods(6, 100, 90, QVariant(), 0);
    for (const auto& [n, v] : {std::pair{1, 200.0}, std::pair{2, 300.0}})
        exec(QStringLiteral("insert into CONTRACT_ITEMS (ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE) values (:ID, 3, :D, :V)"),
             {{QStringLiteral("ID"), n}, {QStringLiteral("D"), QStringLiteral("гривна %1").arg(n)}, {QStringLiteral("V"), v}});
    exec(QStringLiteral("insert into CASH (ID, USER_ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE)"
                        " values (4, 0, :D, :T, 2, 15, 1)"),
         {{QStringLiteral("D"), D.addDays(-1)}, {QStringLiteral("T"), D.addDays(-1).startOfDay().addSecs(36000)}});

    auto ids = [](const TDataSet& ds, const char* field) {
        QList<int> out;
        for (int i = 0; i < ds.recordCount(); ++i) out << ds.rowAt(i).value(ds.fieldIndex(QLatin1String(field))).toInt();
        std::sort(out.begin(), out.end());
        return out;
    };

    TfrmRepGoods sold(dm.get());
    sold.SetPeriod(D, D);
    sold.RunReport();
    EXPECT_EQ(ids(*sold.qReport, "ID"), (QList<int>{1, 6}));
    EXPECT_EQ(sold.FooterText(0, QStringLiteral("LOAN")), QStringLiteral("400.00"));
    EXPECT_EQ(sold.FooterText(0, QStringLiteral("SOLD_PRICE")), QStringLiteral("440.00"));
    EXPECT_EQ(sold.FooterText(0, QStringLiteral("GAIN")), QStringLiteral("40.00"));
    sold.SetPeriod(D.addDays(-3), D);
    sold.RunReport();
    EXPECT_EQ(ids(*sold.qReport, "ID"), (QList<int>{1, 4, 6}));
    EXPECT_EQ(sold.FooterText(0, QStringLiteral("SOLD_PRICE")), QStringLiteral("640.00"));

    TfrmRepGoods2 stock(dm.get());
    stock.RunReport();
    EXPECT_EQ(ids(*stock.qReport, "ID"), (QList<int>{2, 5}));
    EXPECT_EQ(stock.FooterText(0, QStringLiteral("LOAN")), QStringLiteral("420.00"));

    TfrmRepGoods3 pledged(dm.get());
    pledged.RunReport();
    EXPECT_EQ(ids(*pledged.qReport, "ID"), (QList<int>{1, 3, 3, 5}));
    EXPECT_EQ(pledged.FooterText(0, QStringLiteral("LOAN")), QStringLiteral("1400.00"));

    TfrmRepExpenses expenses(dm.get());
    expenses.SetPeriod(D, D);
    expenses.RunReport();
    EXPECT_EQ(ids(*expenses.qReport, "ID"), QList<int>{3});
    EXPECT_EQ(expenses.FooterText(0, QStringLiteral("AMOUNT")), QStringLiteral("40.00"));
    expenses.SetPeriod(D.addDays(-1), D);
    expenses.RunReport();
    EXPECT_EQ(expenses.FooterText(0, QStringLiteral("AMOUNT")), QStringLiteral("55.00"));
}

// The overdue report counts from the real today: a contract due yesterday is
// one day overdue, one due today is not listed, a closed one never.
//   G: 600.00 since today-31 for 30 days, 3 % and 1.5 % per term, 2.50 carried:
//      a day 0.60 and 0.30; 31 days 18.60 + 9.30, with the 2.50 -> 30.40
TEST_F(WorkedDay, TheOverdueReportCountsFromToday)
{
    const QDate today = QDate::currentDate();
    contract(7, 107, 2, today.addDays(-31), 30, 600, 600, today.addDays(-31), {}, {}, 3, 1.5, 0, 0, 2.5);
    contract(8, 108, 2, today.addDays(-30), 30, 600, 600, today.addDays(-30), {}, {}, 3, 1.5, 0, 0, 2.5);
    contract(9, 109, 3, today.addDays(-40), 30, 600, 600, today.addDays(-40), today, today, 3, 1.5, 0, 0);
    TfrmRepUnpaid w(dm.get());
    w.RunReport();
    QList<int> listed;
    for (int i = 0; i < w.qReport->recordCount(); ++i)
        listed << w.qReport->rowAt(i).value(w.qReport->fieldIndex(QStringLiteral("CONTRACT_NO"))).toInt();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (QList<int>{101, 103, 105, 107}));   // A, C and F of March are overdue too
    ASSERT_TRUE(w.qReport->locate(QStringLiteral("CONTRACT_NO"), 107));
    EXPECT_EQ(w.qReport->field(QStringLiteral("ADDITIONAL_DAYS")).toInt(), 1);
    EXPECT_DOUBLE_EQ(w.qReport->field(QStringLiteral("DAILY")).toDouble(), 0.60);
    EXPECT_DOUBLE_EQ(w.qReport->field(QStringLiteral("DAILY2")).toDouble(), 0.30);
    EXPECT_NEAR(w.qReport->field(QStringLiteral("ACTUAL_INTEREST")).toDouble(), 30.40, 1e-9);
    ASSERT_TRUE(w.qReport->locate(QStringLiteral("CONTRACT_NO"), 103));
    EXPECT_EQ(w.qReport->field(QStringLiteral("ADDITIONAL_DAYS")).toInt(), int(D.addDays(-10).daysTo(today)) - 30);
}

// ---------------------------------------------------------------------------
// The period bar

struct QuickCase {
    const char* name;
    QDate today;
    // Index of the quick button: 0 is today, 1 yesterday, 2 the week and 3 the month.
    int which;
    QDate from, to;
};
class QuickPeriod : public ::testing::TestWithParam<QuickCase> {};
TEST_P(QuickPeriod, SelectsItsDays)
{
    const QuickCase& c = GetParam();
    // The current day is handed in as an argument, so these cases do not depend on the clock.
    const auto [from, to] = TfrmBaseGridReport::QuickPeriod(c.which, c.today);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
}
// A week runs from Monday to Sunday, but on a Sunday the following week is selected: 20 December
// 2026 gives the 21st to the 27th. The other dates cover stepping back over the end of February
// and a month end at the turn of the year.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickPeriod,
    ::testing::Values(QuickCase{"Today", QDate(2026, 12, 16), 0, QDate(2026, 12, 16), QDate(2026, 12, 16)},
                      QuickCase{"Yesterday", QDate(2026, 3, 1), 1, QDate(2026, 2, 28), QDate(2026, 2, 28)},
                      QuickCase{"WeekOnWednesday", QDate(2026, 12, 16), 2, QDate(2026, 12, 14), QDate(2026, 12, 20)},
                      QuickCase{"WeekOnSunday", QDate(2026, 12, 20), 2, QDate(2026, 12, 21), QDate(2026, 12, 27)},
                      QuickCase{"MonthInDecember", QDate(2026, 12, 16), 3, QDate(2026, 12, 1), QDate(2026, 12, 31)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The demo shop against sums written here

class DemoShopReports : public ReportsDb {
protected:
    static constexpr int kContracts = 1500;
    // A fixed last day keeps the tested periods the same whenever the test is run.
    const QDate last = QDate(2026, 11, 30);
    void SetUp() override
    {
        ReportsDb::SetUp();
        if (HasFatalFailure()) return;
        DemoShopOptions opt;
        opt.contracts = kContracts;
        opt.years = 1;
        opt.lastDay = last;
        MakeDemoShop(*dm, opt);
        // Commits the generated shop but keeps the transaction open, so the reports can go on
        // reading in it.
        dm->IBTransaction.commitRetaining();
    }
    template <class T>
    std::unique_ptr<T> run(const QDate& from, const QDate& to)
    {
        auto w = std::make_unique<T>(dm.get());
        w->SetPeriod(from, to);
        w->RunReport();
        return w;
    }
    // Bounds for a half-open range, D1 <= x < D2, with D2 the day after the last one. A movement
    // at 15:00 on the last day still counts, which "<= to" would miss for a column that holds a
    // time.
    SqlArgs period(const QDate& from, const QDate& to)
    {
        return {{QStringLiteral("D1"), from}, {QStringLiteral("D2"), to.addDays(1)}};
    }
    // Reads a footer back as a number. Windows show an empty sum as a dash, which stands for 0
    // here.
    static double footer(const TfrmBaseGridReport& w, int row, const QString& field)
    {
        const QString t = w.FooterText(row, field);
        return t == QLatin1String("-") ? 0 : t.toDouble();
    }
};

TEST_F(DemoShopReports, DayCashAgreesWithTheStoredBalanceOnEveryDayOfAWeek)
{
    // Runs from last-6 to last-1. The check reads the start cash of the following day, and
    // stopping one day early keeps that day within the generated shop.
    for (QDate d = last.addDays(-6); d <= last.addDays(-1); d = d.addDays(1)) {
        auto w = run<TfrmRepDayCash>(d, d);
        EXPECT_EQ(RepFigures::Stotinki(w->Summary().EndCash), RepFigures::Stotinki(dm->EndOfDayCash(d))) << d.toString().toStdString();
        EXPECT_EQ(w->Check().state, RepFigures::CheckState::Match) << d.toString().toStdString();
        // The window must hold one row for each row of CASH_VIEW on that day, neither dropping
        // movements nor doubling them through a join.
        EXPECT_EQ(w->qReport->recordCount(),
                  dm->SelectValue(QStringLiteral("select count(*) from CASH_VIEW where ORDER_DATE >= :D1 and ORDER_DATE < :D2"),
                                  period(d, d)).toInt());
    }
}

// Over a week of the demo shop (loans, payments, additional loans,
// prolongations, sales, credits, the cash book) the panel's lines add up to
// its end cash, which is the stored start cash of the day after.
TEST_F(DemoShopReports, DayCashPanelAddsUpOverAWeek)
{
    const QDate from = last.addDays(-7), to = last.addDays(-1);
    auto w = run<TfrmRepDayCash>(from, to);
    ASSERT_GT(dm->SelectValue(QStringLiteral("select count(*) from CONTRACT_ADDONS where PAYMENT_DATE >= :D1 and PAYMENT_DATE < :D2"),
                              period(from, to)).toInt(), 0);
    EXPECT_EQ(panelTotal(*w), RepFigures::Stotinki(w->Summary().EndCash));
    EXPECT_EQ(RepFigures::Stotinki(w->Summary().EndCash), RepFigures::Stotinki(dm->EndOfDayCash(to)));
    EXPECT_EQ(w->Check().state, RepFigures::CheckState::Match);
}

TEST_F(DemoShopReports, EveryReportAgreesWithItsSqlSum)
{
    const QDate from = last.addDays(-29), to = last;
    const SqlArgs p = period(from, to);
    {
        auto w = run<TfrmRepCash>(from, to);
        EXPECT_NEAR(footer(*w, 1, QStringLiteral("CASH")),
                    sum(QStringLiteral("select sum(AMOUNT) from CASH where OPCODE = 1 and THE_DAY >= :D1 and THE_DAY < :D2"), p), 0.005);
        EXPECT_NEAR(-footer(*w, 2, QStringLiteral("CASH")),
                    sum(QStringLiteral("select sum(AMOUNT) from CASH where OPCODE = 2 and THE_DAY >= :D1 and THE_DAY < :D2"), p), 0.005);
    }
    {
        auto w = run<TfrmRepCashFlow>(from, to);
        const double paid = sum(QStringLiteral("select sum(LOAN) from CASH_VIEW where OPCODE in (1, 2, 4) and \"SIGN\" < 0"
                                               " and ORDER_DATE >= :D1 and ORDER_DATE < :D2"), p);
        EXPECT_NEAR(footer(*w, 0, QStringLiteral("CASH")), -paid, 0.005);
        EXPECT_EQ(w->ChartPoints().size(), 30);
    }
    {
        auto w = run<TfrmRepShifts>(from, to);
        EXPECT_EQ(w->qReport->recordCount(),
                  dm->SelectValue(QStringLiteral("select count(*) from WORK_SHIFTS where SHIFT_TIME >= :D1 and SHIFT_TIME < :D2"), p)
                      .toInt());
    }
    {
        const QDate busy = dm->SelectValue(QStringLiteral("select first 1 CONTRACT_DATE from CONTRACTS group by CONTRACT_DATE"
                                                          " order by count(*) desc")).toDate();
        auto w = run<TfrmRepDailyContracts>(busy, busy);
        EXPECT_EQ(w->qReport->recordCount(),
                  dm->SelectValue(QStringLiteral("select count(*) from CONTRACTS where CONTRACT_DATE = :D"),
                                  {{QStringLiteral("D"), busy}}).toInt());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Дневен Регистър [") + FormatDate(busy) + u']');
    }
    {
        auto w = run<TfrmRepDayCashFlow>(to, to);
        EXPECT_NEAR(footer(*w, 1, QStringLiteral("OUTCOME")),
                    sum(QStringLiteral("select sum(LOAN) from CASH_VIEW where \"SIGN\" < 0 and ORDER_DATE >= :D1 and ORDER_DATE < :D2"),
                        period(to, to)), 0.005);
    }
}

// ---------------------------------------------------------------------------
// Framework behaviour seen by the operator

TEST_F(WorkedDay, EmptyPeriodShowsNoRecordsAndDashes)
{
    // No movement and no stored start cash lie that far back, so the end cash is zero and shows as
    // a dash.
    auto w = dayReport(D.addDays(-200), D.addDays(-200));
    EXPECT_EQ(w->StatusLine->text(), QStringLiteral(" Няма намерени записи."));
    EXPECT_EQ(w->FigureText(QStringLiteral("EndCash")), QStringLiteral("-"));
    TfrmRepExpenses e(dm.get());
    e.SetPeriod(D.addDays(-200), D.addDays(-200));
    e.RunReport();
    EXPECT_EQ(e.FooterText(0, QStringLiteral("AMOUNT")), QStringLiteral("-"));
}

TEST_F(WorkedDay, RefreshKeepsTheRowAndCsvCarriesTheFooters)
{
    TfrmRepCash w(dm.get());
    w.SetPeriod(D, D);
    w.RunReport();
    ASSERT_TRUE(w.qReport->locate(QStringLiteral("ID"), 2));
    // Refreshing runs the query again, which by itself would put the cursor back to the first row;
    // the window has to find the former row again.
    w.actnRefresh->trigger();
    EXPECT_EQ(w.qReport->field(QStringLiteral("ID")).toInt(), 2);
    EXPECT_EQ(w.StatusLine->text(), QStringLiteral(" Запис № 2 от общо 3"));
    const QString csv = w.ReportCsvText();
    // Text is quoted, the separator is a semicolon and numbers have a decimal point. The footer
    // line carries its caption in front of the sum.
    EXPECT_TRUE(csv.contains(QStringLiteral("\"Изнесени\";-120.00"))) << csv.toStdString();
}

TEST_F(WorkedDay, LongPrintCanBeCancelled)
{
    // Adds 390 rows to the three of the worked day, enough for more than two pages. The IDs start
    // at 10 to stay clear of those in use.
    for (int i = 10; i < 400; ++i) cash(i, 1, 1, 0);
    TfrmRepCash w(dm.get());
    w.SetPeriod(D, D);
    w.RunReport();
    int asked = 0;
    // The hook is a static member shared by the report windows, and this one refers to local
    // variables. It has to be cleared before the test ends, or later prints would call into a dead
    // frame.
    TfrmBaseGridReport::PrintProgressHook = [&](int page, int pages) {
        ++asked;
        EXPECT_GT(pages, 2);
        return page < 2;   // the operator presses "Отказ" after the second page
    };
    EXPECT_FALSE(w.SaveReportPdf(dir.filePath(QStringLiteral("cancelled.pdf"))));
    // Page 1 is answered with true and page 2 with false. Exactly two questions show that printing
    // stopped at once and did not run on to the end.
    EXPECT_EQ(asked, 2);
    TfrmBaseGridReport::PrintProgressHook = nullptr;
    // The same window prints in full after a cancelled print, so the cancellation leaves no state
    // behind.
    EXPECT_TRUE(w.SaveReportPdf(dir.filePath(QStringLiteral("all.pdf"))));
}

TEST_F(WorkedDay, EveryReportWindowFitsTheScreen)
{
    for (const ReportWindows::TReportInfo& r : ReportWindows::Reports()) {
        // Made without a parent, so the unique_ptr is the sole owner.
        std::unique_ptr<TfrmBaseGridReport> w(r.make(dm.get(), nullptr));
        w->resize(1366, 740);
        w->show();
        QApplication::processEvents();
        // The minimum size hint is read after the events have run, when the layout is settled. A
        // hint above the screen size would mean that the window can't be made small enough.
        EXPECT_LE(w->minimumSizeHint().width(), 1366) << r.className.toStdString();
        EXPECT_LE(w->minimumSizeHint().height(), 740) << r.className.toStdString();
        EXPECT_TRUE(seen.isEmpty()) << r.className.toStdString() << ": " << seen.join(u'|').toStdString();
        if (qEnvironmentVariableIsSet("KORVINA_KEEP_SHOTS"))
            w->grab().save(QDir(qEnvironmentVariable("KORVINA_KEEP_SHOTS")).filePath(r.className + QStringLiteral(".png")));
    }
}

// ---------------------------------------------------------------------------
// From the main window and from the command line

TEST_F(WorkedDay, EveryReportsActionOpensItsWindow)
{
    TMainForm main(dm.get());
    // The main window goes out of scope at the end of the test, and this keeps it from asking
    // whether to close.
    main.ConfirmClose = [] { return true; };
    for (const ReportWindows::TReportInfo& r : ReportWindows::Reports()) {
        QAction* a = main.Action(r.action);
        ASSERT_NE(a, nullptr) << r.action.toStdString();
        a->trigger();
        QApplication::processEvents();
        TfrmBaseGridReport* shown = nullptr;
        // Windows opened in earlier rounds are still children of the main window but closed, so
        // visibility and class name together pick out the one just opened.
        for (TfrmBaseGridReport* w : main.findChildren<TfrmBaseGridReport*>())
            if (w->isVisible() && QLatin1String(w->metaObject()->className()) == r.className) shown = w;
        ASSERT_NE(shown, nullptr) << r.className.toStdString();
        EXPECT_TRUE(shown->windowTitle().startsWith(r.caption)) << shown->windowTitle().toStdString();
        a->trigger();   // the second time the same window comes up again
        // Counts the windows made so far: the first report expects 1, the second 2. Closed windows
        // stay in the count, and a second trigger must not add one. The pointer difference needs
        // Reports() to return the same contiguous list on each call.
        EXPECT_EQ(main.findChildren<TfrmBaseGridReport*>().size(), &r - &ReportWindows::Reports()[0] + 1);
        shown->close();
    }
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u'|').toStdString();
}

struct CliCase {
    const char* name;
    QStringList args;   // after --data-dir DIR; OUT is the output file
    int rc;             // 0, or any failure (non-zero)
    const char* says;   // on stderr (failures) or at the start of the file (success)
    bool shop = true;   // the folder holds a shop's database
};

class ReportCommandLine : public ::testing::TestWithParam<CliCase> {};

TEST_P(ReportCommandLine, WritesTheReportOrSaysWhyNot)
{
    const CliCase& c = GetParam();
    QTemporaryDir data;
    const AppPaths paths = AppPaths::resolve(data.path(), data.path());
    if (c.shop) TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
    const QString out = data.filePath(QStringLiteral("out"));
    QStringList args = {QStringLiteral("--data-dir"), data.path()};
    for (const QString& a : c.args) args << (a == QLatin1String("OUT") ? out : a);
    QProcess p;
    // as cron runs it: no screen, no platform chosen
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KORVINA_BIN), args);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (c.rc == 0) {
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(8).startsWith(c.says));
    } else {
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // only the interactive start makes a shop
    if (!c.shop) {
        EXPECT_FALSE(QFile::exists(paths.file(QStringLiteral(".bvd000"))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportCommandLine,
    ::testing::Values(
        CliCase{"DayCashToPdf", {"--report", "TfrmRepDayCash", "--from", "01.12.2026", "--to", "16.12.2026", "--pdf", "OUT"}, 0, "%PDF"},
        CliCase{"CashToCsv", {"--report", "TfrmRepCash", "--from", "01.12.2026", "--to", "16.12.2026", "--csv", "OUT"}, 0, "\xEF\xBB\xBF\"\xD0\x94"},
        CliCase{"UnknownReport", {"--report", "TfrmNoSuch", "--from", "01.12.2026", "--to", "02.12.2026", "--csv", "OUT"}, 2,
                "Непозната справка"},
        CliCase{"BadDate", {"--report", "TfrmRepCash", "--from", "2026-12-01", "--to", "02.12.2026", "--csv", "OUT"}, 2,
                "Невалидна начална дата"},
        CliCase{"NoOutput", {"--report", "TfrmRepCash", "--from", "01.12.2026", "--to", "02.12.2026"}, 2,
                "Посочете един изходен файл"},
        CliCase{"FolderWithoutADatabase",
                {"--report", "TfrmRepCash", "--from", "01.12.2026", "--to", "16.12.2026", "--csv", "OUT"}, 1, "липсва", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// ---------------------------------------------------------------------------
// The demo shop goes over to euro at the start of today

class DemoShopToEuro : public ReportsDb {
protected:
    // Taken once when the fixture is made, so setup and test agree on the day even if midnight
    // passes between them.
    const QDate today = QDate::currentDate();
    void SetUp() override
    {
        ReportsDb::SetUp();
        if (HasFatalFailure()) return;
        DemoShopOptions opt;
        opt.contracts = 1200;
        opt.years = 1;
        // The shop ends yesterday, leaving today without movements. The change to euro falls
        // exactly between the last leva day and the first euro day.
        opt.lastDay = today.addDays(-1);
        MakeDemoShop(*dm, opt);
        // Stores today's start cash in leva. It is the row the check for yesterday reads and one
        // of the values that the conversion has to change.
        exec(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today}});
        dm->IBTransaction.commitRetaining();
    }
    void TearDown() override
    {
        // Currency and changeover date are held outside the fixture, so both go back to leva and
        // no date for the tests that follow.
        SetShopCurrency(CURRENCY_LEVA);
        SetEuroSince(QDate());
        ReportsDb::TearDown();
    }
    // Rows keyed by their first column, the ID, with the other columns as the value. Two readings
    // can then be compared whatever order the database returns them in. Index 0 of a value is the
    // second column of the query.
    QHash<int, QVariantList> rows(const QString& sql)
    {
        QHash<int, QVariantList> out;
        for (const QVariantList& r : dm->SelectRows(sql)) out.insert(r.value(0).toInt(), r.mid(1));
        return out;
    }
};

TEST_F(DemoShopToEuro, OpenAmountsToTheCentAndEveryLevaDayStillAddsUpInEuro)
{
    const QString open = QStringLiteral("select ID, ACTIVE_AMOUNT, MIN_INTEREST, OVERDUE_INTEREST, OVERPAID_INTEREST"
                                        " from CONTRACTS where STATUS = 2");
    const QString stock = QStringLiteral("select ID, MIN_SALE_PRICE, ITEM_VALUE from OBTAINED_GOODS"
                                         " where SOLD_PRICE is null and IS_SCRAPPED = 0");
    const QString closed = QStringLiteral("select ID, LOAN, ACTIVE_AMOUNT from CONTRACTS where STATUS in (3, 4)");
    const QHash<int, QVariantList> openBefore = rows(open), stockBefore = rows(stock), closedBefore = rows(closed);
    // Guards against a shop with hardly any open contracts, in which the loops below would pass
    // without checking much.
    ASSERT_GT(openBefore.size(), 50);
    ASSERT_GT(stockBefore.size(), 5);
    const int days = 5;
    QList<double> endLeva, interestLeva;
    // Runs from the oldest day to yesterday, so day k is stored at index days - k: k = 5 at 0 and
    // k = 1 at 4. The second loop reads the lists back in the same way.
    for (int k = days; k >= 1; --k) {
        auto w = std::make_unique<TfrmRepDayCash>(dm.get());
        w->SetPeriod(today.addDays(-k), today.addDays(-k));
        w->RunReport();
        ASSERT_EQ(w->Check().state, RepFigures::CheckState::Match) << k;
        endLeva << w->Summary().EndCash;
        interestLeva << w->Summary().rows.Interest + w->Summary().rows.Interest2;
    }
    const double yesterdayLeva = dm->EndOfDayCash(today.addDays(-1));

    ConvertShopToEuro(*dm, today);

    // every open amount to the cent, halves up; the closed history as it was
    double principalBefore = 0, principalAfter = 0;
    const QHash<int, QVariantList> openAfter = rows(open);
    for (auto it = openBefore.cbegin(); it != openBefore.cend(); ++it) {
        // A contract that is no longer open after the change gives an empty list, whose values
        // read as 0, so its comparison fails.
        const QVariantList after = openAfter.value(it.key());
        for (int i = 0; i < it.value().size(); ++i) {
            if (it.value()[i].isNull()) continue;
            EXPECT_DOUBLE_EQ(after.value(i).toDouble(), LevaToEuro(it.value()[i].toDouble())) << it.key();
        }
        principalBefore += it.value()[0].toDouble();
        principalAfter += after.value(0).toDouble();
    }
    // Each contract may be off by half a cent through its own rounding, so the tolerance grows
    // with their number: 0.30 for 60 contracts.
    EXPECT_NEAR(principalAfter, principalBefore / kLevaPerEuro, 0.005 * openBefore.size());
    const QHash<int, QVariantList> stockAfter = rows(stock);
    for (auto it = stockBefore.cbegin(); it != stockBefore.cend(); ++it)
        for (int i = 0; i < it.value().size(); ++i) {
            if (it.value()[i].isNull()) continue;
            EXPECT_DOUBLE_EQ(stockAfter.value(it.key()).value(i).toDouble(), LevaToEuro(it.value()[i].toDouble()));
        }
    // Closed contracts keep their leva amounts in the database.
    EXPECT_EQ(rows(closed), closedBefore);

    // the day before and the day of the change join at the rate, to the cent
    EXPECT_DOUBLE_EQ(dm->SelectValue(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"),
                                     {{QStringLiteral("D"), today}}).toDouble(),
                     LevaToEuro(yesterdayLeva));

    // every leva day of the day report: in euro, still meeting the stored start cash of its next day
    for (int k = days; k >= 1; --k) {
        auto w = std::make_unique<TfrmRepDayCash>(dm.get());
        w->SetPeriod(today.addDays(-k), today.addDays(-k));
        w->RunReport();
        EXPECT_EQ(w->Check().state, RepFigures::CheckState::Match) << k << " " << w->Check().text.toStdString();
        // The end cash is rounded to the cent once, as a total. Rounding each movement first could
        // drift away from the stored start cash of the next day.
        EXPECT_EQ(RepFigures::Stotinki(w->Summary().EndCash), RepFigures::Stotinki(LevaToEuro(endLeva[days - k]))) << k;
        // Interest is compared unrounded, hence the much tighter tolerance: the leva sum is simply
        // divided by the rate.
        EXPECT_NEAR(w->Summary().rows.Interest + w->Summary().rows.Interest2, interestLeva[days - k] / kLevaPerEuro, 1e-6);
    }
    // a week across the change, the first euro day with a deposit
    exec(QStringLiteral("insert into CASH (ID, USER_ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) "
                        "values (:ID, 0, :D, :T, 1, 100, 0)"),
         {{QStringLiteral("ID"), dm->NextCounterValue(12)}, {QStringLiteral("D"), today},
          {QStringLiteral("T"), QDateTime(today, QTime(9, 0))}});
    // The week's check reads the start cash of tomorrow, so that row must be stored after the
    // deposit and before the report runs.
    exec(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today.addDays(1)}});
    auto week = std::make_unique<TfrmRepDayCash>(dm.get());
    week->SetPeriod(today.addDays(-6), today);
    week->RunReport();
    EXPECT_EQ(week->Check().state, RepFigures::CheckState::Match) << week->Check().text.toStdString();
    // Six leva days and one euro day end in one euro figure: yesterday's end cash converted, plus
    // the deposit of 100, the sole movement of today.
    EXPECT_EQ(RepFigures::Stotinki(week->Summary().EndCash), RepFigures::Stotinki(LevaToEuro(yesterdayLeva) + 100));
    // KORVINA_SHOTS=DIR keeps a picture of the week at a shop's screen size
    const QString shots = qEnvironmentVariable("KORVINA_SHOTS");
    if (!shots.isEmpty()) {
        week->QuickOnShow = -1;   // keeps the week
        week->resize(1366, 698);
        week->show();
        week->EnsureAssets();
        QApplication::processEvents();
        week->grab().save(QDir(shots).filePath(QStringLiteral("day-report-across-euro.png")));
    }
}
