// The cash side of the database: the views that turn contracts, payments,
// additional loans and sales into cash movements, the end-of-day balance and
// the filling of the start cash of the following days.
#include "BusinessUtils.h"
#include "TestDb.h"
#include "money/ChargeRules.h"
#include "db/FbStatement.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

namespace {

// Builds a new embedded shop database for every test, writes rows into it with plain inserts, and
// compares what the cash views and stored procedures return with figures worked out by hand or by
// the C++ charge rules. The fixture's add functions and the queries share one transaction, so each
// test reads its own uncommitted rows. Most tests start from the same worked day and look at it in
// turn as single movements, as a union of views, as an end-of-day balance and as start cash
// carried forward. The last test drops the worked day and drives one redemption at a time through
// the balance. This first helper turns an invalid date into a null value for binding.
QVariant orNull(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }
template <typename T>
QVariant orNull(const std::optional<T>& v) { return v ? QVariant(*v) : QVariant(); }

// A contract row; unset dates and optional values are stored as NULL.
struct Contract {
    // The tests fill this struct with designated initialisers, which C++ requires in declaration
    // order, so moving a field breaks the calls that name it.
    int id = 0;
    int no = 0;
    // In the rows below 1 is a draft, 2 a running loan, 3 a contract closed by redemption or
    // prolongation, and 4 a defaulted one.
    int status = 2;
    QDate date{};             // CONTRACT_DATE, also the date of CONTRACT_TIME
    int term = 30;
    QDate cashout{};          // CONTRACT_CASHOUT_DATE
    QDate end{};              // CONTRACT_END
    QDate payDate{};          // CONTRACT_PAY_DATE
    // Number of overdue days from which the overdue fee (the fourth interest slot) is charged. The
    // limit itself counts: with 10, nine overdue days cost nothing and ten days cost the fee for
    // all ten.
    int ownAfter = 30;
    double loan = 0;
    std::optional<double> active{};   // ACTIVE_AMOUNT
    QDate activeDate{};
    double interest = 0;
    int type = -1;
    std::optional<double> interest2{};
    std::optional<int> type2{};
    std::optional<double> interest3{};
    std::optional<int> type3{};
    std::optional<double> interest4{};
    std::optional<int> type4{};
    std::optional<double> minInterest{};
    std::optional<double> overdue{};
    std::optional<double> overpaid{};      // NULL leaves the column default
    std::optional<int> passedTo{};
    // Also decides IS_ANNEX in addContract: a contract that continues another one is written as an
    // annex.
    std::optional<int> passedFrom{};
    std::optional<int> branch{};
    int clientId = 1;
    QString item = QStringLiteral("Телефон");
};

class CashDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file has to exist with its schema before the connection can attach to it, and the
        // transaction member runs its first statement after that.
        path = dir.filePath(QStringLiteral("shop.fdb"));
        TestDb::MakeShopDatabase(path);
        conn.attach(TestDb::Embedded(path));
    }
    void TearDown() override
    {
        // The transaction has to end while its connection is still attached. No test commits, so
        // the rollback discards everything the test wrote.
        tra.rollback();
        conn.detach();
    }
    // Keys of params are the names without the colon. One entry serves every place where its name
    // occurs in the statement, which addPayment and addAddon use to put the same :D into two date
    // columns.
    void exec(const QString& sql, const QVariantMap& params = {})
    {
        FbStatement st(tra);
        st.prepare(sql);
        for (auto it = params.begin(); it != params.end(); ++it) st.setParam(it.key(), it.value());
        st.execute();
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
    // Gives the first column of the first row. A query without rows gives an invalid QVariant,
    // which reads as null just like an SQL NULL, so a caller that converts it straight to a number
    // sees 0 in both cases.
    QVariant value(const QString& sql, const QVariantMap& params = {})
    {
        const auto r = rows(sql, params);
        return r.isEmpty() ? QVariant() : r.first().value(0);
    }

    void addContract(const Contract& c)
    {
        QString cols = QStringLiteral(
            "ID, CONTRACT_NO, CLIENT_ID, STATUS, CONTRACT_TIME, CONTRACT_DATE, CONTRACT_TERM, CONTRACT_END, "
            "CONTRACT_PAY_DATE, CONTRACT_CASHOUT_DATE, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, ACTIVE_AMOUNT_DATE, "
            "INTEREST, INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, INTEREST3, INTEREST3_TYPE, INTEREST4, INTEREST4_TYPE, "
            "MIN_INTEREST, OVERDUE_INTEREST, PASSED_TO_ID, PASSED_FROM_ID, IS_ANNEX, BRANCH_ID, ITEM_DESCRIPTION, CURRENCY");
        QString vals = QStringLiteral(
            ":ID, :NO, :CLIENT, :STATUS, :TS, :D, :TERM, :END_D, :PAY_D, :CASHOUT, :OWN, :LOAN, :ACTIVE, :ACTIVE_D, "
            ":I1, :T1, :I2, :T2, :I3, :T3, :I4, :T4, :M1, :OVERDUE, :PASSED_TO, :PASSED_FROM, :ANNEX, :BRANCH, :ITEM, 1");
        // CONTRACT_TIME is set to 10:00 on the contract date, so the tests can tell a view that
        // passes the time on from one that gives the bare day. An unset optional still gets its
        // parameter, bound as null, because its column is always in the list.
        QVariantMap p{
            {QStringLiteral("ID"), c.id}, {QStringLiteral("NO"), c.no}, {QStringLiteral("CLIENT"), c.clientId},
            {QStringLiteral("STATUS"), c.status}, {QStringLiteral("TS"), QDateTime(c.date, QTime(10, 0))},
            {QStringLiteral("D"), c.date}, {QStringLiteral("TERM"), c.term}, {QStringLiteral("END_D"), orNull(c.end)},
            {QStringLiteral("PAY_D"), orNull(c.payDate)}, {QStringLiteral("CASHOUT"), orNull(c.cashout)},
            {QStringLiteral("OWN"), c.ownAfter}, {QStringLiteral("LOAN"), c.loan}, {QStringLiteral("ACTIVE"), orNull(c.active)},
            {QStringLiteral("ACTIVE_D"), orNull(c.activeDate)}, {QStringLiteral("I1"), c.interest},
            {QStringLiteral("T1"), c.type}, {QStringLiteral("I2"), orNull(c.interest2)}, {QStringLiteral("T2"), orNull(c.type2)},
            {QStringLiteral("I3"), orNull(c.interest3)}, {QStringLiteral("T3"), orNull(c.type3)},
            {QStringLiteral("I4"), orNull(c.interest4)}, {QStringLiteral("T4"), orNull(c.type4)},
            {QStringLiteral("M1"), orNull(c.minInterest)}, {QStringLiteral("OVERDUE"), orNull(c.overdue)},
            {QStringLiteral("PASSED_TO"), orNull(c.passedTo)}, {QStringLiteral("PASSED_FROM"), orNull(c.passedFrom)},
            {QStringLiteral("ANNEX"), c.passedFrom ? 1 : 0}, {QStringLiteral("BRANCH"), orNull(c.branch)},
            {QStringLiteral("ITEM"), c.item}};
        // An insert that names a column with NULL stores NULL instead of the column default, so
        // this column is named only when there is a value. The column list, the value list and the
        // parameters have to grow together.
        if (c.overpaid) {
            cols += QStringLiteral(", OVERPAID_INTEREST");
            vals += QStringLiteral(", :OVERPAID");
            p.insert(QStringLiteral("OVERPAID"), *c.overpaid);
        }
        exec(QStringLiteral("insert into CONTRACTS (%1) values (%2)").arg(cols, vals), p);
    }
    // The three amounts are the parts of one payment, and their sum goes into the till: 200 loan,
    // 30 interest and 5 prepaid make 235. The fixed LOAN_AMOUNT of 1000 is what the movement later
    // shows as ORIG_AMOUNT.
    void addPayment(int id, int contract, const QDate& day, double loan, double interest, double prepay)
    {
        exec(QStringLiteral(
            "insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, PAYMENT_PREPAY, "
            "LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (:ID, :C, :D, :L, :I, :P, 1000, :D, 10, 0)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("C"), contract}, {QStringLiteral("D"), day},
              {QStringLiteral("L"), loan}, {QStringLiteral("I"), interest}, {QStringLiteral("P"), prepay}});
    }
    // The amount in loan leaves the till. The carried interest is stored beside it and shows up as
    // the movement's INTEREST, but does not change the balance: 100 with 1.67 carried lowers the
    // cash by 100. LOAN_AMOUNT is fixed at 500, matching contract 2.
    void addAddon(int id, int contract, const QDate& day, double loan, double carried)
    {
        exec(QStringLiteral(
            "insert into CONTRACT_ADDONS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, LOAN_AMOUNT, "
            "LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (:ID, :C, :D, :L, 0, 500, :D, :CARRIED, 0)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("C"), contract}, {QStringLiteral("D"), day},
              {QStringLiteral("L"), loan}, {QStringLiteral("CARRIED"), carried}});
    }
    // The contract number 8 and client 2 are fixed to match contract 9 of the worked day. An unset
    // price or an invalid sale date is stored as NULL, and a pledge counts as sold only when both
    // are present.
    void addGood(int id, int contract, const QDate& own, std::optional<double> price, const QDate& sold)
    {
        exec(QStringLiteral(
            "insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, DESCRIPTION, "
            "MIN_SALE_PRICE, SOLD_PRICE, SOLD_DATE) values (:ID, :C, 8, 2, :FROM, :OWN, :DESCR, 280, :PRICE, :SOLD)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("C"), contract}, {QStringLiteral("FROM"), QStringLiteral("Мария Колева")},
              {QStringLiteral("OWN"), own}, {QStringLiteral("DESCR"), QStringLiteral("Колело")},
              {QStringLiteral("PRICE"), orNull(price)}, {QStringLiteral("SOLD"), orNull(sold)}});
    }
    // Opcode 1 puts money in and 2 takes it out. An expense is a withdrawal with a flag, so it
    // lowers the balance in the same way.
    void addCash(int id, const QDate& day, int opcode, double amount, bool expense = false)
    {
        exec(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) "
                            "values (:ID, :D, :TS, :OP, :A, :E)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("D"), day}, {QStringLiteral("TS"), QDateTime(day, QTime(12, 0))},
              {QStringLiteral("OP"), opcode}, {QStringLiteral("A"), amount}, {QStringLiteral("E"), expense ? 1 : 0}});
    }
    // BY_USER = 1 marks the row as entered by hand, which tells it apart from the rows the filling
    // procedure adds.
    void setStartCash(const QDate& day, double cash)
    {
        exec(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, :C, 1)"),
             {{QStringLiteral("D"), day}, {QStringLiteral("C"), cash}});
    }
    // The null check matters because a null would convert to 0, the correct answer for a day
    // without cash. It is an EXPECT since the fatal ASSERT macros can't be used in a function that
    // returns a value.
    double endOfDay(const QDate& day)
    {
        const QVariant v = value(QStringLiteral("select THE_CASH from GET_END_OF_THE_DAY_CASH(:D)"), {{QStringLiteral("D"), day}});
        EXPECT_FALSE(v.isNull());
        return v.toDouble();
    }

    // One working day, 10.03.2024, with one event of every kind.
    void addWorkedDay()
    {
        // Paid out nine days earlier, so this loan reaches the day through its partial payment
        // alone.
        addContract({.id = 1, .no = 1, .date = d(1), .cashout = d(1), .loan = 1000, .active = 1000, .activeDate = d(1),
                     .interest = 10, .type = CHARGE_PER_TERM, .interest2 = 2, .type2 = CHARGE_PER_TERM});
        // paid out on the day, with an additional loan on the day
        addContract({.id = 2, .no = 2, .date = day, .cashout = day, .loan = 500, .active = 500, .activeDate = day,
                     .interest = 10, .type = CHARGE_PER_TERM, .item = QStringLiteral("Лаптоп")});
        // redeemed after 38 days, 8 days overdue, overdue fee from 5 days on
        addContract({.id = 3, .no = 3, .status = 3, .date = feb(1), .cashout = feb(1), .end = day, .payDate = day,
                     .ownAfter = 5, .loan = 800, .active = 800, .activeDate = feb(1), .interest = 10,
                     .type = CHARGE_PER_TERM, .interest2 = 0.1, .type2 = CHARGE_DAILY, .interest4 = 0.5,
                     .type4 = CHARGE_DAILY, .overdue = 12.5, .item = QStringLiteral("Злато")});
        // redeemed after 5 days: the minimum applies, 4.00 was prepaid
        addContract({.id = 5, .no = 5, .status = 3, .date = d(5), .cashout = d(5), .end = day, .payDate = day,
                     .loan = 400, .active = 400, .activeDate = d(5), .interest = 3, .type = CHARGE_MONTHLY,
                     .minInterest = 5, .overpaid = 4, .item = QStringLiteral("Часовник")});
        // prolonged on the day for 30 days; 7 continues it
        addContract({.id = 6, .no = 6, .status = 3, .date = feb(9), .cashout = feb(9), .end = day, .payDate = day,
                     .loan = 600, .active = 600, .activeDate = feb(9), .interest = 10, .type = CHARGE_PER_TERM,
                     .passedTo = 7, .item = QStringLiteral("Телевизор")});
        // Its status and cash-out date alone would make it look like a loan of 600 handed out on
        // the day. The link back to contract 6 is what marks it as a continuation for which no
        // money leaves the till.
        addContract({.id = 7, .no = 6, .date = day, .cashout = day, .loan = 600, .active = 600, .activeDate = day,
                     .interest = 15, .type = CHARGE_FIXED, .passedFrom = 6, .item = QStringLiteral("Телевизор")});
        // a draft of the day moves no money
        addContract({.id = 8, .no = 99, .status = 1, .date = day, .cashout = day, .loan = 700, .interest = 10,
                     .item = QStringLiteral("Чернова")});
        // defaulted earlier; its pledge is sold on the day
        addContract({.id = 9, .no = 8, .status = 4, .date = QDate(2024, 1, 2), .cashout = QDate(2024, 1, 2), .end = d(1),
                     .payDate = d(1), .loan = 250, .active = 250, .activeDate = QDate(2024, 1, 2), .interest = 10,
                     .type = CHARGE_PER_TERM, .overdue = 7, .clientId = 2, .item = QStringLiteral("Колело")});
        // an imported branch's contract paid out on the day is not the shop's cash
        addContract({.id = 10, .no = 50, .date = day, .cashout = day, .loan = 999, .active = 999, .activeDate = day,
                     .interest = 10, .type = CHARGE_PER_TERM, .branch = 7, .clientId = 3});

        addPayment(1, 1, day, 200, 30, 5);
        addPayment(2, 8, day, 50, 5, 0);       // on the draft: ignored
        addAddon(1, 2, day, 100, 1.67);
        addAddon(2, 8, day, 70, 0);            // on the draft: ignored
        // Three pledges of contract 9, of which the first alone has both a price and a sale date,
        // so the day has one sale, of 300.
        addGood(1, 9, d(1), 300, day);
        addGood(2, 9, d(1), 15, QDate());      // priced, not sold
        addGood(3, 9, d(1), std::nullopt, day);
        addCash(1, day, 1, 1000);
        addCash(2, day, 2, 150);
        addCash(3, day, 2, 50, true);
        // Lies on the next day, so it must stay out of the worked day's balance. It brings 7172.23
        // to a round 7200.00 at the end of the 11th.
        addCash(4, day.addDays(1), 1, 27.77);
        setStartCash(day, 5000);
    }
    static QDate d(int dayOfMarch) { return QDate(2024, 3, dayOfMarch); }
    static QDate feb(int dayOfFebruary) { return QDate(2024, 2, dayOfFebruary); }
    const QDate day = d(10);

    // Members are destroyed in reverse order, so the directory with the database file goes after
    // the transaction and the connection that use it. The transaction has to stay below the
    // connection it is constructed from.
    QTemporaryDir dir;
    QString path;
    FbConnection conn;
    FbTransaction tra{conn};
};

// The order is part of the check, since a union matches columns by position: two swapped columns
// of a fitting type would mix up figures without an SQL error.
const QStringList kViewColumns = {
    "OPCODE", "ID", "CONTRACT_NO", "CLIENT_ID", "CONTRACT_DATE", "CONTRACT_END", "CONTRACT_TERM", "CURRENCY",
    "INTEREST", "INTEREST_TYPE", "INTEREST2", "INTEREST2_TYPE", "INTEREST3", "INTEREST3_TYPE", "INTEREST4",
    "INTEREST4_TYPE", "ITEM_DESCRIPTION", "LOAN", "ORIG_AMOUNT", "STATUS", "REMARKS", "SIGN", "ORDER_DATE", "BRANCH",
    "OVERDUE_INTEREST", "OVERPAID_INTEREST",
};

TEST_F(CashDb, ViewsHaveTheSameColumnsInOrder)
{
    for (const char* view : {"CASH_OUT_VIEW", "CASH_IN_VIEW", "CASH_IN_VIEW_PRE", "CASH_IN_VIEW_ADD",
                             "CASH_IN_VIEW_PROLONG", "CASH_SALES_VIEW", "CASH_VIEW"}) {
        // Preparing is enough to learn the column names, so the statement is not executed and the
        // views may be empty.
        FbStatement st(tra);
        st.prepare(QStringLiteral("select * from %1").arg(QString::fromLatin1(view)));
        EXPECT_EQ(st.columnNames(), kViewColumns) << view;
    }
}

// Expected movement of the day, one per event of the worked day.
struct Movement {
    const char* what;
    int opcode;
    int id;
    int contractNo;
    int sign;
    double loan;
    double origAmount;
    // The meaning follows the kind of movement. For a contract it is the rate, such as 10 percent;
    // for a partial payment or an additional loan it is an amount of money, such as 30 or 1.67,
    // and the interest type is then CHARGE_NONE.
    double interest;
    // For a partial payment this holds the prepaid part, 5 on the worked day. Null is read as 0.
    double interest2;
    int interestType;
    QDate contractDate;
    QDate contractEnd;
    int term;
    int status;
    double overdue;    // OVERDUE_INTEREST, null read as 0
    double overpaid;
};

TEST_F(CashDb, EveryEventGivesItsMovement)
{
    addWorkedDay();
    // Compared by index with the query result, so the rows have to stay sorted by opcode and then
    // ID. An empty QDate stands for a NULL end date. The sale runs from the 1st to the 10th, which
    // gives its term of 9 days.
    const Movement expected[] = {
        {"redemption", 1, 3, 3, 1, 800, 800, 10, 0.1, CHARGE_PER_TERM, feb(1), day, 30, 3, 12.5, 0},
        {"redemption with prepaid charges", 1, 5, 5, 1, 400, 400, 3, 0, CHARGE_MONTHLY, d(5), day, 30, 3, 0, 4},
        {"loan paid out", 2, 2, 2, -1, 500, 500, 10, 0, CHARGE_PER_TERM, day, QDate(), 30, 2, 0, 0},
        {"sale of a pledge", 3, 9, 8, 1, 300, 0, 0, 0, CHARGE_NONE, d(1), day, 9, 4, 0, 0},
        {"partial payment", 4, 1, 1, 1, 200, 1000, 30, 5, CHARGE_NONE, d(1), QDate(), 30, 2, 0, 0},
        {"additional loan", 5, 2, 2, -1, 100, 500, 1.67, 0, CHARGE_NONE, day, QDate(), 30, 2, 0, 0},
        {"prolongation", 6, 6, 6, 1, 600, 600, 10, 0, CHARGE_PER_TERM, feb(9), day, 30, 3, 0, 0},
    };
    // The half-open range takes in any time on the day, and the BRANCH condition leaves out
    // contract 10, which is checked separately below. SIGN is quoted because it is also the name
    // of a built-in function.
    const auto got = rows(QStringLiteral(
        "select OPCODE, ID, CONTRACT_NO, \"SIGN\", LOAN, ORIG_AMOUNT, INTEREST, coalesce(INTEREST2, 0), INTEREST_TYPE, "
        "CONTRACT_DATE, CONTRACT_END, CONTRACT_TERM, STATUS, coalesce(OVERDUE_INTEREST, 0), coalesce(OVERPAID_INTEREST, 0), "
        "ORDER_DATE, BRANCH from CASH_VIEW where ORDER_DATE >= :D and ORDER_DATE < :NEXT and BRANCH is null order by OPCODE, ID"),
        {{QStringLiteral("D"), day}, {QStringLiteral("NEXT"), day.addDays(1)}});
    // Has to stop the test on a mismatch, because the loop indexes expected by the number of rows
    // received.
    ASSERT_EQ(got.size(), int(std::size(expected)));
    for (int i = 0; i < got.size(); ++i) {
        const Movement& m = expected[i];
        const QVariantList& r = got[i];
        SCOPED_TRACE(m.what);
        EXPECT_EQ(r[0].toInt(), m.opcode);
        EXPECT_EQ(r[1].toInt(), m.id);
        EXPECT_EQ(r[2].toInt(), m.contractNo);
        EXPECT_EQ(r[3].toInt(), m.sign);
        EXPECT_NEAR(r[4].toDouble(), m.loan, 0.001);
        EXPECT_NEAR(r[5].toDouble(), m.origAmount, 0.001);
        EXPECT_NEAR(r[6].toDouble(), m.interest, 0.001);
        EXPECT_NEAR(r[7].toDouble(), m.interest2, 0.001);
        EXPECT_EQ(r[8].toInt(), m.interestType);
        EXPECT_EQ(r[9].toDate(), m.contractDate);
        EXPECT_EQ(r[10].toDate(), m.contractEnd);
        EXPECT_EQ(r[11].toInt(), m.term);
        EXPECT_EQ(r[12].toInt(), m.status);
        EXPECT_NEAR(r[13].toDouble(), m.overdue, 0.001);
        EXPECT_NEAR(r[14].toDouble(), m.overpaid, 0.001);
        // The order date is the bare day at midnight, although contracts are written with 10:00
        // and cash entries with 12:00.
        EXPECT_EQ(r[15].toDateTime(), QDateTime(day, QTime(0, 0)));
    }

    // the imported branch's loan carries its branch
    const auto branch = rows(QStringLiteral("select OPCODE, ID, BRANCH from CASH_VIEW where BRANCH is not null"));
    ASSERT_EQ(branch.size(), 1);
    EXPECT_EQ(branch[0][0].toInt(), 2);
    EXPECT_EQ(branch[0][1].toInt(), 10);
    EXPECT_EQ(branch[0][2].toInt(), 7);
}

TEST_F(CashDb, DraftsProlongationsAndUnsoldGoodsMoveNoMoney)
{
    // Payments, additional loans and sales appear in the views under their contract's ID, not
    // their own, so a filter on one ID finds every movement of that contract.
    addWorkedDay();
    // the draft, its payment and its additional loan: nowhere
    EXPECT_EQ(value(QStringLiteral("select count(*) from CASH_VIEW where ID = 8")).toInt(), 0);
    // the prolonged contract is not redeemed, and its successor is not paid out again
    EXPECT_EQ(value(QStringLiteral("select count(*) from CASH_VIEW where ID = 6 and OPCODE = 1")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from CASH_VIEW where ID = 7")).toInt(), 0);
    // goods without a sale price or a sale date
    EXPECT_EQ(value(QStringLiteral("select count(*) from CASH_SALES_VIEW")).toInt(), 1);
    // the defaulted contract was paid out in January, and that is its only movement
    const auto defaulted = rows(QStringLiteral("select OPCODE, ORDER_DATE from CASH_VIEW where ID = 9 and OPCODE <> 3"));
    // Opcode 3 is excluded in the query because the sale of the pledge carries the same contract
    // ID.
    ASSERT_EQ(defaulted.size(), 1);
    EXPECT_EQ(defaulted[0][0].toInt(), 2);
    EXPECT_EQ(defaulted[0][1].toDateTime().date(), QDate(2024, 1, 2));
}

TEST_F(CashDb, UnionKeepsEveryRowOfEveryView)
{
    addWorkedDay();
    // a second payment of the same figures must not be merged with the first
    addPayment(3, 1, day, 200, 30, 5);
    // Both payments show contract 1's ID and equal figures, so their view rows are identical. A
    // plain UNION would fold them into one, while UNION ALL keeps both.
    const int all = value(QStringLiteral("select count(*) from CASH_VIEW")).toInt();
    int sum = 0;
    struct Part { const char* view; int opcode; int sign; };
    for (const Part& p : {Part{"CASH_OUT_VIEW", 2, -1}, Part{"CASH_IN_VIEW", 1, 1}, Part{"CASH_IN_VIEW_PRE", 4, 1},
                          Part{"CASH_IN_VIEW_ADD", 5, -1}, Part{"CASH_IN_VIEW_PROLONG", 6, 1}, Part{"CASH_SALES_VIEW", 3, 1}}) {
        // Equal minimum and maximum prove that every row of the view has the expected opcode and
        // sign. The count has to be above zero first, since an empty view would give nulls here
        // and prove nothing.
        const auto r = rows(QStringLiteral("select count(*), min(OPCODE), max(OPCODE), min(\"SIGN\"), max(\"SIGN\") from %1")
                                .arg(QString::fromLatin1(p.view)));
        SCOPED_TRACE(p.view);
        ASSERT_GT(r[0][0].toInt(), 0);
        EXPECT_EQ(r[0][1].toInt(), p.opcode);
        EXPECT_EQ(r[0][2].toInt(), p.opcode);
        EXPECT_EQ(r[0][3].toInt(), p.sign);
        EXPECT_EQ(r[0][4].toInt(), p.sign);
        // Comparing per opcode catches a surplus in one view hiding a loss in another. The total
        // after the loop catches rows in the union whose opcode belongs to none of the parts.
        EXPECT_EQ(value(QStringLiteral("select count(*) from CASH_VIEW where OPCODE = :OP"), {{QStringLiteral("OP"), p.opcode}}).toInt(),
                  r[0][0].toInt());
        sum += r[0][0].toInt();
    }
    EXPECT_EQ(all, sum);
    EXPECT_EQ(value(QStringLiteral("select count(*) from CASH_IN_VIEW_PRE where ID = 1")).toInt(), 2);
}

TEST_F(CashDb, EndOfTheWorkedDay)
{
    addWorkedDay();
    // 5000 start - 500 paid out - 100 added + 235 payment + 300 sale
    // + 976.23 redemption (800 + 12.50 carried + 101.33 + 30.40 + 32.00 overdue fee)
    // + 401 redemption (400 + 5.00 minimum - 4.00 prepaid) + 60 prolongation charges
    // + 1000 in - 150 out - 50 expense
    EXPECT_EQ(endOfDay(day), 7172.23);

    // the redemption figures are the charge rules' own
    const double c3 = 800 + 12.5 + Charge(38, 30, 800, 10, CHARGE_PER_TERM, 0) + Charge(38, 30, 800, 0.1, CHARGE_DAILY, 0) +
                      PenaltyCharge(8, 30, 800, 0.5, CHARGE_DAILY);
    // From 1 February to 10 March 2024, a leap year, are 38 days, 8 past the term of 30. The parts
    // are 800 * 10% * 38/30 = 101.33, 800 * 0.1% * 38 = 30.40 and 800 * 0.5% * 8 = 32.00.
    EXPECT_NEAR(c3, 976.23, 0.001);
    // Five days at 3% a month would be 400 * 3% * 5/30 = 2.00, which the minimum raises to 5.00.
    EXPECT_NEAR(400 - 4 + Charge(5, 30, 400, 3, CHARGE_MONTHLY, 5), 401, 0.001);
    // A prolongation brings in just the charges for the 30 days from 9 February; the principal of
    // 600 stays with the client.
    EXPECT_NEAR(Charge(30, 30, 600, 10, CHARGE_PER_TERM, 0), 60, 0.001);

    // no start cash and no movements
    EXPECT_EQ(endOfDay(d(20)), 0.0);
}

TEST_F(CashDb, StartCashIsFilledDayByDay)
{
    addWorkedDay();
    // The named day is included, so rows for the 11th, 12th and 13th are added. Each takes the
    // previous day's closing balance, and the row entered by hand for the 10th stays as it is.
    exec(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), d(13)}});
    // a second call up to an earlier day changes nothing
    exec(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), d(12)}});
    const auto got = rows(QStringLiteral("select THE_DAY, CASH, BY_USER from START_CASH order by THE_DAY"));
    struct Row { QDate day; double cash; bool byUser; };
    const Row expected[] = {
        {d(10), 5000, true},
        {d(11), 7172.23, false},
        {d(12), 7200.00, false},   // + 27.77 put in on the 11th
        {d(13), 7200.00, false},
    };
    ASSERT_EQ(got.size(), int(std::size(expected)));
    for (int i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i][0].toDate(), expected[i].day);
        EXPECT_NEAR(got[i][1].toDouble(), expected[i].cash, 0.001);
        EXPECT_EQ(got[i][2].toInt() == 1, expected[i].byUser);
    }
    // The closing balance of the 11th has to equal the start cash of the 12th.
    EXPECT_EQ(endOfDay(d(11)), 7200.00);

    // a later change to a past day is taken in once the later rows are rebuilt
    addCash(5, d(11), 2, 100);
    // The row of the 11th can stay, because a movement on that day changes its end and not its
    // start. The refill then gives 7172.23 + 27.77 - 100 = 7100.00 for the 12th, carried unchanged
    // to the 13th.
    exec(QStringLiteral("delete from START_CASH where THE_DAY > :D"), {{QStringLiteral("D"), d(11)}});
    exec(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), d(13)}});
    EXPECT_NEAR(value(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), d(13)}}).toDouble(),
                7100.00, 0.001);
}

// One redemption on the day and nothing else: the balance is the principal,
// the carried and prepaid charges and the charge rules over the contract's days.
TEST_F(CashDb, RedemptionChargesFollowTheChargeRules)
{
    struct Case {
        const char* what;
        int activeDays;        // ACTIVE_AMOUNT_DATE .. CONTRACT_END
        int term;
        int ownAfter;
        double rate;
        int way;
        double minimum;
        double overdue;
        double overpaid;
        double fee;            // INTEREST4, daily %
    };
    // Two cases sit on either side of the fee limit: 39 days on a term of 30 are 9 overdue days,
    // below 10, and 40 days are exactly 10, costing 1234.56 * 1% * 10 = 123.46. The same-day case
    // charges one day, 1234.56 * 10% / 30 = 4.12.
    const Case cases[] = {
        {"within the term", 20, 30, 10, 10, CHARGE_PER_TERM, 0, 0, 0, 1},
        {"same-day redemption counts one day", 0, 30, 10, 10, CHARGE_PER_TERM, 0, 0, 0, 1},
        {"minimum", 3, 30, 10, 3, CHARGE_MONTHLY, 7.5, 0, 0, 1},
        {"overdue one day short of own-after: no fee", 39, 30, 10, 10, CHARGE_PER_TERM, 0, 0, 0, 1},
        {"overdue exactly own-after days: fee", 40, 30, 10, 10, CHARGE_PER_TERM, 0, 0, 0, 1},
        {"compound with carried and prepaid", 95, 30, 90, 10, CHARGE_COMPOUND, 0, 12.34, 5.67, 1},
        {"leva per day", 17, 14, 30, 1.5, CHARGE_LEVA_PER_DAY, 0, 0, 0, 1},
        {"own-after 0: fee from the first overdue day", 31, 30, 0, 2, CHARGE_DAILY, 0, 0, 0, 0.25},
    };
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases redeem on the same day, so the previous contract has to go or its redemption
        // would be added to this balance. No start cash is set, so the balance begins at 0.
        exec(QStringLiteral("delete from CONTRACTS"));
        const double amount = 1234.56;
        // Braced initialisers are evaluated left to right, so the number gets the already
        // incremented id. The cash-out date lies well before every case: in the same-day case a
        // payout on the contract date would fall on the tested day and cancel the principal.
        addContract({.id = ++id, .no = id, .status = 3, .date = day.addDays(-c.activeDays), .term = c.term,
                     .cashout = QDate(2023, 1, 1), .end = day, .payDate = day, .ownAfter = c.ownAfter,
                     .loan = amount, .active = amount, .activeDate = day.addDays(-c.activeDays), .interest = c.rate,
                     .type = c.way, .interest4 = c.fee, .type4 = CHARGE_DAILY, .minInterest = c.minimum,
                     .overdue = c.overdue, .overpaid = c.overpaid});
        const int overdueDays = c.activeDays - c.term;
        // Within the term overdueDays is negative and the fee is 0, even with an own-after of 0.
        // Once the limit is reached the fee covers all overdue days, not just those beyond it.
        const double fee = overdueDays >= c.ownAfter ? PenaltyCharge(overdueDays, c.term, amount, c.fee, CHARGE_DAILY) : 0;
        const double expected =
            roundx(2, amount + c.overdue - c.overpaid + Charge(c.activeDays, c.term, amount, c.rate, c.way, c.minimum) + fee);
        EXPECT_NEAR(endOfDay(day), expected, 0.001);
    }
}

} // namespace
