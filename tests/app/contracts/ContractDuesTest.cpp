#include "money/ContractDues.h"

#include "money/ChargeRules.h"
#include "BusinessUtils.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Inline because the other test file defines the same function at global scope; without it,
// linking both into one program would give a duplicate definition.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }

namespace {

// Signed 1 March 2023 for 30 days (due 31 March), own after 30 days.
// Slot 1: 10% per term, minimum 2. Slot 2: 0.1% a day (1.00 a day on 1000).
// Slot 3: none. Slot 4: 0.5% a day (5.00 a day on 1000).
TContract BaseContract(int status)
{
    // Each call returns a fresh copy, so a test can change fields without affecting another one.
    TContract c;
    c.ID = 10;
    c.CONTRACT_NO = 5;
    c.STATUS = status;
    c.CONTRACT_TIME = QDateTime(QDate(2023, 3, 1), QTime(10, 0));
    c.CONTRACT_DATE = QDate(2023, 3, 1);
    c.CONTRACT_TERM = 30;
    c.OWN_AFTER_DAYS = 30;
    c.LOAN = 1000.0;
    // Charges run on the active amount from the active date, not on LOAN from the signing date.
    // They are equal here because nothing has been repaid yet; AfterPartialPayment shows them
    // apart.
    c.ACTIVE_AMOUNT = 1000.0;
    c.ACTIVE_AMOUNT_DATE = QDate(2023, 3, 1);
    c.INTEREST = 10.0;
    c.INTEREST_TYPE = CHARGE_PER_TERM;
    c.MIN_INTEREST = 2.0;
    c.INTEREST2 = 0.1;
    c.INTEREST2_TYPE = CHARGE_DAILY;
    c.MIN_INTEREST2 = 0.0;
    c.INTEREST3 = 0.0;
    c.INTEREST3_TYPE = CHARGE_NONE;
    c.MIN_INTEREST3 = 0.0;
    // Slot 4 is the overdue fee. It stays at 0 until the days past the due date reach
    // OWN_AFTER_DAYS, and it has no minimum set here.
    c.INTEREST4 = 0.5;
    c.INTEREST4_TYPE = CHARGE_DAILY;
    c.OVERDUE_INTEREST = 0.0;
    c.OVERPAID_INTEREST = 0.0;
    c.PAID_BEFORE_TERM = 0.0;
    c.PAY_BEFORE_TERM_INTEREST = 0.0;
    c.IS_ANNEX = 0;
    return c;
}

struct DuesCase {
    const char* name;
    TContract contract;
    QDate today;
    // Passed on as the settings switch. It matters for defaulted contracts, whose dues then stop
    // at the default date; the active and closed cases give the same figures with it on or off.
    bool fix;
    // Not always the days behind c1 and c2: a contract closed after 9 days still shows 65 here
    // when viewed on 5 May, and a draft is charged for its 30-day term.
    int interestDays;
    int periods;
    double c1, c2, c3, c4;
    // `all` sums the four slots. `sumAll` adds the active amount and the carried overdue interest,
    // and `ownSale` is the same without slot 4: 1456.67 against 1281.67 when the fee is 175.
    double all, ownSale, sumAll;
    // Empty, not 0, when no overdue fee is charged.
    std::optional<int> penaltyDays;
    int creationType;
};

// names the case in test listings instead of dumping its bytes
void PrintTo(const DuesCase& c, std::ostream* os) { *os << c.name; }


// The two dates serve different figures: the end date sets the charged days and the actual term,
// the pay date is shown as the last payment.
TContract Closed(QDate end, QDate pay)
{
    TContract c = BaseContract(CONTRACT_STATUS_CLOSED);
    c.CONTRACT_END = end;
    c.CONTRACT_PAY_DATE = pay;
    return c;
}

// 20 April is 20 days past the due date and so under the 30-day threshold, which keeps the overdue
// fee out of these cases.
TContract Defaulted()
{
    TContract c = BaseContract(CONTRACT_STATUS_DEFAULTED);
    c.CONTRACT_END = QDate(2023, 4, 20);
    c.CONTRACT_PAY_DATE = QDate(2023, 4, 20);
    return c;
}

// PASSED_TO_ID is what separates a prolonged contract from a redeemed one, since both have the
// closed status. The end date of 11 March gives 10 charged days, and 77 is the ID that Successor
// carries.
TContract Prolonged()
{
    TContract c = Closed(QDate(2023, 3, 11), QDate(2023, 3, 10));
    c.PASSED_TO_ID = 77;
    return c;
}

// The other half of the pair: it points back to contract 10 and restarts the active date on 11
// March, so its own 30 days run to 10 April.
TContract Successor()
{
    TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
    c.ID = 77;
    c.PASSED_FROM_ID = 10;
    c.IS_ANNEX = 1;
    c.CONTRACT_TIME = QDateTime(QDate(2023, 3, 11), QTime(9, 0));
    c.CONTRACT_DATE = QDate(2023, 3, 11);
    c.ACTIVE_AMOUNT_DATE = QDate(2023, 3, 11);
    return c;
}

// 200 of the 1000 was repaid on 16 March, with 25.50 of charges left unpaid. LOAN stays at 1000,
// so a calculation that used it instead of ACTIVE_AMOUNT would show up as wrong figures.
TContract AfterPartialPayment()
{
    TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
    c.ACTIVE_AMOUNT = 800.0;
    c.ACTIVE_AMOUNT_DATE = QDate(2023, 3, 16);
    c.OVERDUE_INTEREST = 25.5;
    c.PAID_BEFORE_TERM = 200.0;
    c.PAY_BEFORE_TERM_INTEREST = 50.0;
    c.PAID_BEFORE_TERM_DATE = QDate(2023, 3, 16);
    return c;
}

// An empty active amount falls back to the loan, and the zero date counts as empty and falls back
// to the contract's start. Taken literally, that date would produce more than a century of
// charges.
TContract NullActiveValues()
{
    TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
    c.ACTIVE_AMOUNT.reset();
    c.ACTIVE_AMOUNT_DATE = QDate(1899, 12, 30);  // the zero date
    return c;
}

TContract CompoundSlot()
{
    TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
    c.INTEREST_TYPE = CHARGE_COMPOUND;
    return c;
}

class ContractDuesTest : public ::testing::TestWithParam<DuesCase> {};

TEST_P(ContractDuesTest, ComputesTheRegisterFigures)
{
    const DuesCase& t = GetParam();
    TContractDues d;
    d.INTEREST_SUM = -99;  // every field is reset
    ContractDues(t.contract, t.today, TDuesSettings{t.fix}, d);
    // Stops here on failure, because the figures below mean nothing when no charges were set.
    ASSERT_TRUE(d.chargesSet) << t.name;
    EXPECT_EQ(d.INTEREST_DAYS, t.interestDays) << t.name;
    EXPECT_EQ(d.PERIODS, t.periods) << t.name;
    EXPECT_DOUBLE_EQ(d.INTEREST_SUM, t.c1) << t.name;
    EXPECT_DOUBLE_EQ(d.INTEREST2_SUM, t.c2) << t.name;
    EXPECT_DOUBLE_EQ(d.INTEREST3_SUM, t.c3) << t.name;
    EXPECT_DOUBLE_EQ(d.INTEREST4_SUM, t.c4) << t.name;
    EXPECT_DOUBLE_EQ(d.INTEREST_ALL, t.all) << t.name;
    EXPECT_DOUBLE_EQ(d.OWN_SALE_PRICE, t.ownSale) << t.name;
    EXPECT_DOUBLE_EQ(d.SUM_ALL, t.sumAll) << t.name;
    // Compares optionals, so an empty value and 0 are different results.
    EXPECT_EQ(d.PENALTY_DAYS, t.penaltyDays) << t.name;
    EXPECT_EQ(d.CREATION_TYPE, t.creationType) << t.name;
}

// Days inside the term, 15 days past due (below the threshold), 35 days past due (above it), and
// long afterwards.
const QDate kMar10(2023, 3, 10), kApr15(2023, 4, 15), kMay5(2023, 5, 5), kDec1(2023, 12, 1);

// The literal statuses are 1 draft, 2 active, 3 closed and 4 defaulted. An active contract is
// charged at least up to its due date: on 10 March it already owes the full 100 + 30. A closed one
// is charged to its end date, so 9 days cost 30 + 9. The two defaulted_fix cases differ only in
// the viewing day and must agree, which shows that the dues have really stopped at 20 April.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ContractDuesTest,
    ::testing::Values(
        // Active within the term: the full term is charged. c1 = 1000/30*30*10/100,
        // c2 = (1000/30*30)*(30*0.1)/100.
        DuesCase{"active_in_term", BaseContract(2), kMar10, false, 30, 1, 100.00, 30.00, 0, 0,
                 130.00, 1130.00, 1130.00, std::nullopt, CREATION_PLAIN},
        DuesCase{"active_in_term_fix", BaseContract(2), kMar10, true, 30, 1, 100.00, 30.00, 0, 0,
                 130.00, 1130.00, 1130.00, std::nullopt, CREATION_PLAIN},
        // 45 days, 15 overdue, below the own-after threshold: no overdue fee.
        DuesCase{"active_overdue_below_threshold", BaseContract(2), kApr15, false, 45, 2, 150.00,
                 45.00, 0, 0, 195.00, 1195.00, 1195.00, std::nullopt, CREATION_PLAIN},
        // 65 days (1 March - 5 May), 35 overdue: c1 = 216.667, c2 = 65,
        // c4 = (1000/30*35)*(30*0.5)/100 = 175.
        DuesCase{"active_overdue_fee", BaseContract(2), kMay5, false, 65, 3, 216.67, 65.00, 0,
                 175.00, 456.67, 1281.67, 1456.67, 35, CREATION_PLAIN},
        // A draft shows the full term whatever the day, and no overdue fee.
        DuesCase{"draft_today_late", BaseContract(1), kMay5, false, 65, 3, 100.00, 30.00, 0, 0,
                 130.00, 1130.00, 1130.00, std::nullopt, CREATION_DRAFT},
        DuesCase{"draft_same_day", BaseContract(1), QDate(2023, 3, 1), true, 30, 1, 100.00, 30.00,
                 0, 0, 130.00, 1130.00, 1130.00, std::nullopt, CREATION_DRAFT},
        // Redeemed on 10 March: 9 days, c1 = 30, c2 = 9; the interest days of the
        // register still run to today.
        DuesCase{"closed", Closed(kMar10, kMar10), kMay5, false, 65, 3, 30.00, 9.00, 0, 0, 39.00,
                 1039.00, 1039.00, std::nullopt, CREATION_PLAIN},
        DuesCase{"closed_fix_changes_nothing", Closed(kMar10, kMar10), kMay5, true, 65, 3, 30.00,
                 9.00, 0, 0, 39.00, 1039.00, 1039.00, std::nullopt, CREATION_PLAIN},
        // Closed on its active date: 0 days is charged as one, each at least its minimum:
        // c1 = max(3.33, 2), c2 = 1.00.
        DuesCase{"closed_same_day", Closed(QDate(2023, 3, 1), QDate(2023, 3, 1)), kMar10, false,
                 30, 1, 3.33, 1.00, 0, 0, 4.33, 1004.33, 1004.33, std::nullopt, CREATION_PLAIN},
        // Closed by a prolongation that paid 10 days: c1 = 33.33, c2 = 10.
        DuesCase{"prolonged", Prolonged(), kApr15, false, 45, 2, 33.33, 10.00, 0, 0, 43.33,
                 1043.33, 1043.33, std::nullopt, CREATION_PROLONGED},
        // Its successor starts on 11 March, due 10 April.
        DuesCase{"prolongation_successor", Successor(), QDate(2023, 3, 20), false, 30, 1, 100.00,
                 30.00, 0, 0, 130.00, 1130.00, 1130.00, std::nullopt, CREATION_CONTINUATION},
        // Defaulted on 20 April (20 days overdue, no fee); without the switch the
        // dues run on to today (65 days).
        DuesCase{"defaulted", Defaulted(), kMay5, false, 65, 3, 216.67, 65.00, 0, 0, 281.67,
                 1281.67, 1281.67, std::nullopt, CREATION_PLAIN},
        // With FIX_INCOMP_DATE_CALC they stop at the default date: 50 days,
        // c1 = 1000/30*50*10/100 = 166.667, c2 = 50.
        DuesCase{"defaulted_fix", Defaulted(), kMay5, true, 50, 2, 166.67, 50.00, 0, 0, 216.67,
                 1216.67, 1216.67, std::nullopt, CREATION_PLAIN},
        DuesCase{"defaulted_fix_later", Defaulted(), kDec1, true, 50, 2, 166.67, 50.00, 0, 0,
                 216.67, 1216.67, 1216.67, std::nullopt, CREATION_PLAIN},
        // 800 from 16 March, 25.50 carried: 15 days, c1 = 40, c2 = 12;
        // asked price 25.50 + 800 + 40 + 12.
        DuesCase{"after_partial_payment", AfterPartialPayment(), QDate(2023, 3, 20), false, 15, 1,
                 40.00, 12.00, 0, 0, 52.00, 877.50, 877.50, std::nullopt, CREATION_PLAIN},
        DuesCase{"null_active_values_fall_back", NullActiveValues(), kMar10, false, 30, 1, 100.00,
                 30.00, 0, 0, 130.00, 1130.00, 1130.00, std::nullopt, CREATION_PLAIN},
        // Way 3 over 65 days: 100 + 110 + 1210/30*5*10/100 = 230.17.
        DuesCase{"compound_three_periods", CompoundSlot(), kMay5, false, 65, 3, 230.17, 65.00, 0,
                 175.00, 470.17, 1295.17, 1470.17, 35, CREATION_PLAIN}));

TEST(ContractDues, NoChargesWithoutLoanRateOrTermButWayTextsStill)
{
    // Each round removes one value, so that each of the three is shown to block the charges alone.
    for (int which = 0; which < 3; ++which) {
        TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
        if (which == 0)
            c.LOAN.reset();
        if (which == 1)
            c.INTEREST.reset();
        if (which == 2)
            c.CONTRACT_TERM.reset();
        TContractDues d;
        ContractDues(c, kMar10, TDuesSettings{}, d);
        EXPECT_FALSE(d.chargesSet) << which;
        EXPECT_EQ(d.INTEREST_SUM, 0.0);
        EXPECT_EQ(d.INTEREST_DAYS, 0);
        // Without charges the sums become empty texts rather than 0.00, while the way texts come
        // from the contract and remain.
        const TContractDuesTexts t = ContractDuesTexts(c, d);
        EXPECT_EQ(t.INTEREST_SUM, QString());
        EXPECT_EQ(t.INTEREST4_SUM, QString());
        EXPECT_EQ(t.INTEREST_TYPE_D, QStringLiteral("за срок на дог."));
        EXPECT_EQ(t.INTEREST2_TYPE_D, QStringLiteral("дневна"));
        EXPECT_EQ(t.INTEREST3_TYPE_D, QString());
    }
}

TEST(ContractDues, TextsOfTheRegister)
{
    TContract c = CompoundSlot();
    TContractDues d;
    ContractDues(c, kMay5, TDuesSettings{}, d);
    const TContractDuesTexts t = ContractDuesTexts(c, d);
    EXPECT_EQ(t.INTEREST_SUM, QStringLiteral("230.17"));
    EXPECT_EQ(t.INTEREST2_SUM, QStringLiteral("65.00"));
    EXPECT_EQ(t.INTEREST3_SUM, QStringLiteral("0.00"));
    EXPECT_EQ(t.INTEREST4_SUM, QStringLiteral("175.00"));
    EXPECT_EQ(t.INTEREST_TYPE_D, QStringLiteral("сложна (30дни)"));
    EXPECT_EQ(t.CONTRACT_END_DISPLAY, QStringLiteral("31.03.2023"));
    EXPECT_EQ(t.LAST_PAID_DATE_D, QString());
}

TEST(ContractDues, EndDisplayActualTermAndAccumulatedPayments)
{
    // One struct serves every step below. This works because ContractDues resets it, so nothing
    // from an earlier contract may survive into the next figures.
    TContractDues d;
    // Open: the due date, no actual term.
    ContractDues(AfterPartialPayment(), QDate(2023, 3, 20), TDuesSettings{}, d);
    EXPECT_EQ(d.CONTRACT_END_DISPLAY, QDate(2023, 3, 31));
    EXPECT_FALSE(d.ACTUAL_TERM.has_value());
    // While a contract is open, the last payment is read from the PAID_BEFORE_TERM fields; once it
    // is closed, the date comes from CONTRACT_PAY_DATE.
    EXPECT_EQ(d.LAST_PAID_DATE_D, QDate(2023, 3, 16));
    EXPECT_EQ(d.LAST_PAID_LOAN_D, 200.0);
    EXPECT_EQ(d.LAST_PAID_INTEREST_D, 50.0);

    // Redeemed: principal repaid before plus the active principal, slots 1 + 2.
    TContract closed = Closed(kMar10, QDate(2023, 3, 11));
    // The split of 150 repaid and 850 still active is needed to show that the two are added up to
    // 1000.
    closed.PAID_BEFORE_TERM = 150.0;
    closed.ACTIVE_AMOUNT = 850.0;
    ContractDues(closed, kMay5, TDuesSettings{}, d);
    EXPECT_EQ(d.CONTRACT_END_DISPLAY, kMar10);
    EXPECT_EQ(d.ACTUAL_TERM, 9);
    EXPECT_EQ(d.LAST_PAID_DATE_D, QDate(2023, 3, 11));
    EXPECT_EQ(d.LAST_PAID_LOAN_D, 1000.0);
    // 850/30*9*10/100 = 25.50 and (850/30*9)*3/100 = 7.65
    EXPECT_DOUBLE_EQ(*d.LAST_PAID_INTEREST_D, 33.15);

    // Prolonged: no principal came back.
    ContractDues(Prolonged(), kMay5, TDuesSettings{}, d);
    // The principal moved on to the successor, so 0 is reported here, while the charges of 33.33 +
    // 10.00 were really paid.
    EXPECT_EQ(d.LAST_PAID_LOAN_D, 0.0);
    EXPECT_DOUBLE_EQ(*d.LAST_PAID_INTEREST_D, 43.33);

    // Closed on its signing day: at least 1.
    ContractDues(Closed(QDate(2023, 3, 1), QDate(2023, 3, 1)), kMay5, TDuesSettings{}, d);
    EXPECT_EQ(d.ACTUAL_TERM, 1);

    // A zero payment date is shown empty.
    TContract zero = BaseContract(CONTRACT_STATUS_ACTIVE);
    zero.PAID_BEFORE_TERM_DATE = QDate(1899, 12, 30);
    ContractDues(zero, kMar10, TDuesSettings{}, d);
    EXPECT_FALSE(d.LAST_PAID_DATE_D.isValid());
}

// ---------------------------------------------------------------------------
// Statuses, transitions, defaults, numbering

TEST(ContractStatus, ButtonsFollowTheStatus)
{
    using A = TContractAction;
    // Signing needs a saved contract. A draft can be signed from either page, but a closed or
    // defaulted one only from the subject page, where signing returns it to active. Redeeming
    // works from active and defaulted, continuing from those and closed. Prolonging needs an
    // active contract, and even 0.01 of carried overdue interest blocks it.
    struct {
        int status;
        bool saved;
        bool subjectPage;
        double overdue;
        A action;
        bool expected;
    } cases[] = {
        {1, true, false, 0, A::Sign, true},          {1, false, true, 0, A::Sign, false},
        {2, true, true, 0, A::Sign, false},          {3, true, false, 0, A::Sign, false},
        {3, true, true, 0, A::Sign, true},           {4, true, true, 0, A::Sign, true},
        {2, true, false, 0, A::Redeem, true},        {4, true, false, 0, A::Redeem, true},
        {3, true, false, 0, A::Redeem, false},       {1, true, false, 0, A::Redeem, false},
        {2, true, false, 0, A::Default, true},       {4, true, false, 0, A::Default, false},
        {2, false, false, 0, A::Default, false},     {2, true, false, 0, A::Prolong, true},
        {2, true, false, 0.01, A::Prolong, false},   {3, true, false, 0, A::Prolong, false},
        {1, true, false, 0, A::Continue, false},     {2, true, false, 0, A::Continue, true},
        {3, true, false, 0, A::Continue, true},      {4, true, false, 0, A::Continue, true},
        {2, true, false, 0, A::PartialPayment, true}, {3, true, false, 0, A::PartialPayment, false},
        {2, true, false, 0, A::AdditionalLoan, true}, {1, true, false, 0, A::AdditionalLoan, false},
    };
    for (const auto& t : cases) {
        TContract c = BaseContract(t.status);
        // A contract without an ID counts as not yet saved.
        if (!t.saved)
            c.ID.reset();
        c.OVERDUE_INTEREST = t.overdue;
        EXPECT_EQ(ContractActionEnabled(c, t.action, t.subjectPage), t.expected)
            << "status " << t.status << " action " << static_cast<int>(t.action);
    }
    EXPECT_EQ(StatusAfter(A::Sign, 1), 2);
    EXPECT_EQ(StatusAfter(A::Sign, 4), 2);
    EXPECT_EQ(StatusAfter(A::Redeem, 4), 3);
    EXPECT_EQ(StatusAfter(A::Default, 2), 4);
    // Prolonging ends in the same status as redeeming, because the old contract is closed and a
    // successor takes over.
    EXPECT_EQ(StatusAfter(A::Prolong, 2), 3);
    EXPECT_EQ(StatusAfter(A::PartialPayment, 2), 2);
}

// The label depends on the status and the links to other contracts: the same active status reads
// differently for Successor, and the same closed status differently for Prolonged.
TEST(ContractStatus, LabelsTellTheChainPosition)
{
    EXPECT_EQ(ContractStatusLabel(BaseContract(1)), QStringLiteral("Предварителен"));
    EXPECT_EQ(ContractStatusLabel(BaseContract(2)), QStringLiteral("Активен"));
    EXPECT_EQ(ContractStatusLabel(Successor()), QStringLiteral("Активен-продължение"));
    EXPECT_EQ(ContractStatusLabel(Closed(kMar10, kMar10)), QStringLiteral("Приключен"));
    EXPECT_EQ(ContractStatusLabel(Prolonged()), QStringLiteral("Продължен"));
    EXPECT_EQ(ContractStatusLabel(Defaulted()), QStringLiteral("НЕ изпълнен"));
}

TEST(ContractStatus, SaveDefaultsFillNullsAndKeepValues)
{
    TContract c;
    // One minute before midnight checks that the date part is taken as it is and does not slip to
    // the next day.
    c.CONTRACT_TIME = QDateTime(QDate(2023, 6, 2), QTime(23, 59));
    c.CONTRACT_DATE = QDate(2023, 1, 1);  // always replaced
    c.LOAN = 500.0;
    c.INTEREST_TYPE = 1;
    ApplySaveDefaults(c, 123, 7);
    EXPECT_EQ(c.ID, 123);
    EXPECT_EQ(c.STATUS, 1);
    EXPECT_EQ(c.IS_OWNER, 1);
    EXPECT_EQ(c.CURRENCY, 1);
    EXPECT_EQ(c.CONTRACT_DATE, QDate(2023, 6, 2));
    EXPECT_EQ(c.CONTRACT_CASHOUT_DATE, QDate(2023, 6, 2));
    EXPECT_EQ(c.ACTIVE_AMOUNT_DATE, QDate(2023, 6, 2));
    EXPECT_EQ(c.USER_ID, 7);
    // An empty active amount starts at the full loan.
    EXPECT_EQ(c.ACTIVE_AMOUNT, 500.0);
    EXPECT_EQ(c.PAID_BEFORE_TERM, 0.0);
    EXPECT_EQ(c.OVERDUE_INTEREST, 0.0);
    EXPECT_EQ(c.OVERPAID_INTEREST, 0.0);
    EXPECT_EQ(c.PAY_BEFORE_TERM_INTEREST, 0.0);
    EXPECT_EQ(c.INTEREST_TYPE, 1);
    // Way -1 means no charge, so slots left empty do not start charging.
    EXPECT_EQ(c.INTEREST2_TYPE, -1);
    EXPECT_EQ(c.INTEREST4_TYPE, -1);

    TContract kept = AfterPartialPayment();
    kept.STATUS = 2;
    // Zero is a value like any other here, and must not be mistaken for an empty field and
    // replaced by 1.
    kept.IS_OWNER = 0;
    kept.USER_ID = 3;
    ApplySaveDefaults(kept, 999, 7);
    EXPECT_EQ(kept.ID, 10);
    EXPECT_EQ(kept.STATUS, 2);
    EXPECT_EQ(kept.IS_OWNER, 0);
    EXPECT_EQ(kept.USER_ID, 3);
    EXPECT_EQ(kept.ACTIVE_AMOUNT, 800.0);
    EXPECT_EQ(kept.ACTIVE_AMOUNT_DATE, QDate(2023, 3, 16));
    EXPECT_EQ(kept.OVERDUE_INTEREST, 25.5);
}

TEST(ContractStatus, SignReturnRedeemDefaultProlong)
{
    // The steps share this contract and build on each other, so their order matters. Starting with
    // 800 active and 200 repaid makes the reset visible when signing puts back the full 1000 and
    // clears the repaid amounts.
    TContract c = AfterPartialPayment();
    c.STATUS = 1;
    SignContract(c, 41);
    EXPECT_EQ(c.STATUS, 2);
    EXPECT_EQ(c.RO_NUMBER, 41);
    EXPECT_EQ(c.ACTIVE_AMOUNT, 1000.0);
    EXPECT_EQ(c.PAID_BEFORE_TERM, 0.0);
    EXPECT_EQ(c.PAY_BEFORE_TERM_INTEREST, 0.0);

    ApplyRedemption(c, kMar10, QDate(2023, 3, 11), 8);
    EXPECT_EQ(c.STATUS, 3);
    EXPECT_EQ(c.CONTRACT_END, kMar10);
    EXPECT_EQ(c.CONTRACT_PAY_DATE, QDate(2023, 3, 11));
    EXPECT_EQ(c.PO_NUMBER, 8);

    // Returning must undo what the redemption wrote: both dates and the number. A leftover end
    // date would describe a closed contract under an active status.
    ReturnContractToActive(c);
    EXPECT_EQ(c.STATUS, 2);
    EXPECT_FALSE(c.CONTRACT_END.isValid());
    EXPECT_FALSE(c.CONTRACT_PAY_DATE.isValid());
    EXPECT_FALSE(c.PO_NUMBER.has_value());

    // The default day and the day it is recorded are separate arguments; the first becomes
    // CONTRACT_END, the second CONTRACT_PAY_DATE.
    ApplyDefault(c, QDate(2023, 4, 20), kMay5);
    EXPECT_EQ(c.STATUS, 4);
    EXPECT_EQ(c.CONTRACT_END, QDate(2023, 4, 20));
    EXPECT_EQ(c.CONTRACT_PAY_DATE, kMay5);

    TContract p = BaseContract(2);
    ApplyProlongationClose(p, QDate(2023, 3, 11), kMar10, 9, 77);
    EXPECT_EQ(p.STATUS, 3);
    // This link is what later makes the closed contract read as prolonged.
    EXPECT_EQ(p.PASSED_TO_ID, 77);
    EXPECT_EQ(p.PO_NUMBER, 9);
}

TEST(ContractNumbering, ProposalAndDuplicates)
{
    // With no number used so far the proposal is 1, otherwise the given number plus one.
    EXPECT_EQ(ProposeContractNumber(std::nullopt), 1);
    EXPECT_EQ(ProposeContractNumber(41), 42);

    // A row holds ID, contract number, status and annex flag, in that order.
    const std::vector<TContractNumberRow> rows = {{1, 5, 3, 0}, {2, 5, 2, 1}, {3, 6, 1, 0}};
    TContract c = BaseContract(1);
    // An empty ID matches no row, so a new contract is compared with all of them.
    c.ID.reset();  // a new contract
    c.CONTRACT_NO = 5;
    EXPECT_TRUE(IsDuplicateContractNumber(c, rows));
    c.CONTRACT_NO = 7;
    EXPECT_FALSE(IsDuplicateContractNumber(c, rows));
    c.ID = 3;  // editing itself
    c.CONTRACT_NO = 6;
    EXPECT_FALSE(IsDuplicateContractNumber(c, rows));
    // The same number 6 as before, but now row 3 belongs to another contract, so it counts as a
    // duplicate.
    c.ID = 4;
    EXPECT_TRUE(IsDuplicateContractNumber(c, rows));
    c.IS_ANNEX = 1;  // continuations share their number
    EXPECT_FALSE(IsDuplicateContractNumber(c, rows));

    EXPECT_EQ(DuplicateValueMessage(QStringLiteral("Заложен билет №")),
              QStringLiteral("Полето \"Заложен билет №\" съдържа повтаряща се стойност!"));
}

TEST(ContractNumbering, OpenContinuationBlocksTheChain)
{
    // A row blocks when it has the same number, another ID, the annex flag and a status that is
    // still open. Each check below removes one of these conditions.
    const std::vector<TContractNumberRow> rows = {{1, 5, 3, 0}, {2, 5, 2, 1}, {3, 8, 3, 1},
                                                  {4, 8, 3, 0}, {5, 9, 4, 0}};
    EXPECT_TRUE(HasOpenContinuation(5, 1, rows));   // contract 2 is still active
    EXPECT_FALSE(HasOpenContinuation(5, 2, rows));  // itself does not count
    EXPECT_FALSE(HasOpenContinuation(8, 4, rows));  // the continuation is closed
    EXPECT_FALSE(HasOpenContinuation(9, 6, rows));  // not a continuation
    EXPECT_EQ(OpenContinuationMessage(),
              QStringLiteral("Съществуват последващи продължения на този договор!\r\nМоля, сменете "
                             "номера преди да продължите, или приключете последния продължен договор!"));
}

// ---------------------------------------------------------------------------
// Partial payment: 1000, slot 1 10% per 30-day term, slot 2 0.1% a day, after
// 15 days nothing carried: accrued 50 + 15, due 65.

TPartialPaymentInput PaymentAfter15Days(double paid)
{
    // The two requested amounts stay at their defaults, in which case a surplus goes to prepaid
    // charges.
    TPartialPaymentInput in = PartialPaymentInputFrom(BaseContract(CONTRACT_STATUS_ACTIVE));
    in.today = QDate(2023, 3, 16);
    in.amountPaid = paid;
    return in;
}

TEST(PartialPayment, PaysTheChargesAndMovesTheActiveDate)
{
    TPartialPaymentResult r;
    PartialPayment(PaymentAfter15Days(65), r);
    EXPECT_EQ(r.days, 15);
    // Real days are charged here, not the full term: 1000 / 30 * 15 * 10 / 100 = 50, and slot 2
    // gives 1.00 for each of 15 days.
    EXPECT_DOUBLE_EQ(r.charges[0], 50.00);
    EXPECT_DOUBLE_EQ(r.charges[1], 15.00);
    EXPECT_DOUBLE_EQ(r.accrued, 65.00);
    EXPECT_DOUBLE_EQ(r.due, 65.00);
    EXPECT_DOUBLE_EQ(r.accruedChargesPaid, 65.00);
    EXPECT_EQ(r.oldChargesPaid, 0.0);
    EXPECT_EQ(r.principalPaid, 0.0);
    EXPECT_EQ(r.newOverpaidInterest, 0.0);
    EXPECT_EQ(r.newOverdueInterest, 0.0);
    EXPECT_EQ(r.newActiveDate, QDate(2023, 3, 16));
    // The due 65 plus the principal of 1000 less 5.00 that must remain. The limit itself is
    // already too much, as the test with 1060 and 1059.99 shows.
    EXPECT_DOUBLE_EQ(r.maxPaid, 1060.00);
    EXPECT_TRUE(r.okEnabled);
    EXPECT_DOUBLE_EQ(r.PAYMENT_INTEREST, 65.00);
    EXPECT_EQ(r.PAYMENT_PREPAY, 0.0);
    // The LOAN fields record the state before the payment: the old principal, the old active date
    // and the rate of slot 1.
    EXPECT_DOUBLE_EQ(r.LOAN_AMOUNT, 1000.00);
    EXPECT_EQ(r.LOAN_DATE, QDate(2023, 3, 1));
    EXPECT_DOUBLE_EQ(r.LOAN_INTEREST, 10.00);
}

TEST(PartialPayment, SurplusGoesToPrepaidOrToPrincipal)
{
    TPartialPaymentResult r;
    PartialPayment(PaymentAfter15Days(100), r);
    EXPECT_DOUBLE_EQ(r.surplus, 35.00);
    EXPECT_DOUBLE_EQ(r.newOverpaidInterest, 35.00);
    EXPECT_EQ(r.principalPaid, 0.0);
    EXPECT_DOUBLE_EQ(r.PAYMENT_PREPAY, 35.00);

    TPartialPaymentInput in = PaymentAfter15Days(100);
    // Two passes are needed: the first finds the surplus, the second is told how much of it should
    // go to the principal.
    in.requestedPrincipal = r.surplus;
    PartialPayment(in, r);
    EXPECT_DOUBLE_EQ(r.principalPaid, 35.00);
    EXPECT_DOUBLE_EQ(r.newActiveAmount, 965.00);
    EXPECT_EQ(r.newOverpaidInterest, 0.0);
    EXPECT_DOUBLE_EQ(r.PAYMENT_LOAN, 35.00);

    // The result is applied to a fresh contract with the same figures as the input. 65 goes to
    // interest and 35 to principal, which makes up the 100 paid.
    TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
    ApplyPartialPayment(c, r);
    EXPECT_DOUBLE_EQ(*c.ACTIVE_AMOUNT, 965.00);
    EXPECT_EQ(c.ACTIVE_AMOUNT_DATE, QDate(2023, 3, 16));
    EXPECT_DOUBLE_EQ(*c.PAID_BEFORE_TERM, 35.00);
    EXPECT_DOUBLE_EQ(*c.PAY_BEFORE_TERM_INTEREST, 65.00);
    EXPECT_EQ(c.PAID_BEFORE_TERM_DATE, QDate(2023, 3, 16));
    EXPECT_EQ(c.OVERPAID_INTEREST, 0.0);

    // Part of the surplus as prepaid, the rest to the principal.
    in.requestedPrincipal = 0;
    // With a prepaid request the remainder goes to the principal: 35 - 10 = 25. The principal
    // request was cleared first, so that it does not compete with this one.
    in.requestedPrepaid = 10;
    PartialPayment(in, r);
    EXPECT_DOUBLE_EQ(r.newOverpaidInterest, 10.00);
    EXPECT_DOUBLE_EQ(r.principalPaid, 25.00);
}

TEST(PartialPayment, TooLittleCarriesTheRestAndNeedsTheSwitch)
{
    TPartialPaymentResult r;
    PartialPayment(PaymentAfter15Days(40), r);
    EXPECT_DOUBLE_EQ(r.accruedChargesPaid, 40.00);
    // 65 - 40 = 25 is carried as overdue interest. The active date can therefore move to 16 March:
    // the unpaid part is already recorded, and keeping the old date would charge the 15 days
    // twice.
    EXPECT_DOUBLE_EQ(r.newOverdueInterest, 25.00);
    EXPECT_EQ(r.newActiveDate, QDate(2023, 3, 16));
    EXPECT_FALSE(r.okEnabled);
    TPartialPaymentInput in = PaymentAfter15Days(40);
    // Paying less than is due is refused unless this switch is on.
    in.partReturnSmall = true;
    PartialPayment(in, r);
    EXPECT_TRUE(r.okEnabled);
    PartialPayment(PaymentAfter15Days(0), r);
    EXPECT_FALSE(r.okEnabled);
    PartialPayment(PaymentAfter15Days(1060), r);  // must leave more than 5.00 of principal
    EXPECT_FALSE(r.okEnabled);
    // 1059.99 - 65 leaves 5.01 of the principal, just above the limit; one stotinka more leaves
    // exactly 5.00 and is refused.
    PartialPayment(PaymentAfter15Days(1059.99), r);
    EXPECT_TRUE(r.okEnabled);
}

TEST(PartialPayment, OldChargesFirstWithoutMovingTheDate)
{
    TPartialPaymentInput in = PaymentAfter15Days(20);
    // Carried charges are paid before newly accrued ones, so the 20 does not even cover the old
    // 30.
    in.OVERDUE_INTEREST = 30;
    TPartialPaymentResult r;
    PartialPayment(in, r);
    EXPECT_DOUBLE_EQ(r.due, 95.00);
    EXPECT_DOUBLE_EQ(r.oldChargesPaid, 20.00);
    EXPECT_EQ(r.accruedChargesPaid, 0.0);
    EXPECT_DOUBLE_EQ(r.newOverdueInterest, 10.00);
    // None of the new 65 was paid or carried, so the active date stays and those days will be
    // charged later. For the same reason the new overdue interest is 10 and not 75.
    EXPECT_EQ(r.newActiveDate, QDate(2023, 3, 1));
    EXPECT_TRUE(r.belowOverdue);
    EXPECT_DOUBLE_EQ(r.PAYMENT_INTEREST, 20.00);
}

// Prepaid and paid together against the carried charges, in whole stotinki:
// exactly the carried charges pay them and leave the active date (the
// float sum 0.10 + 0.20 is above 0.30); one stotinka more moves it.
struct CarriedCase {
    double overdue, overpaid, paid;
    double oldPaid, accruedPaid, newOverdue;
    bool dateMoves;
};

TEST(PartialPayment, CarriedChargesAreComparedInStotinki)
{
    const CarriedCase cases[] = {
        {0.30, 0.10, 0.20, 0.30, 0.00, 0.00, false},
        {0.70, 0.40, 0.30, 0.70, 0.00, 0.00, false},
        {0.30, 0.10, 0.21, 0.30, 0.01, 64.99, true},   // 65.00 accrued, 0.01 of it paid
        {0.30, 0.10, 0.19, 0.29, 0.00, 0.01, false},
    };
    for (const CarriedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.overdue << " " << c.overpaid << " " << c.paid);
        TPartialPaymentInput in = PaymentAfter15Days(c.paid);
        in.OVERDUE_INTEREST = c.overdue;
        in.OVERPAID_INTEREST = c.overpaid;
        TPartialPaymentResult r;
        PartialPayment(in, r);
        EXPECT_DOUBLE_EQ(r.oldChargesPaid, c.oldPaid);
        EXPECT_DOUBLE_EQ(r.accruedChargesPaid, c.accruedPaid);
        EXPECT_DOUBLE_EQ(r.newOverdueInterest, c.newOverdue);
        EXPECT_EQ(r.newActiveDate, c.dateMoves ? QDate(2023, 3, 16) : QDate(2023, 3, 1));
    }
}

TEST(PartialPayment, OnTheActiveDateChargesNoDays)
{
    TPartialPaymentInput in = PaymentAfter15Days(50);
    // Zero days cost nothing in a partial payment, while a redemption on the same day charges one.
    // The full 50 is therefore surplus.
    in.today = QDate(2023, 3, 1);
    TPartialPaymentResult r;
    PartialPayment(in, r);
    EXPECT_EQ(r.days, 0);
    EXPECT_EQ(r.due, 0.0);
    EXPECT_DOUBLE_EQ(r.newOverpaidInterest, 50.00);
}

// Mended: the principal taken can never exceed the principal there is.
// Mended: prepaid charges add to the surplus, yet the principal paid stays
// within ACTIVE_AMOUNT - 5.00 as "Общо платено" alone would; the excess stays prepaid.
TEST(PartialPayment, PrincipalKeepsFiveEvenWhenPrepaidChargesAddToTheSurplus)
{
    // The principal paid is the smaller of the surplus and the active amount less 5.00, and not
    // below 0. For 100 active, 60 prepaid and 40 paid, the surplus is 100, 95 goes to the
    // principal and 5 stays prepaid. With 4 active the limit falls to 0 and all 51 stays prepaid.
    struct Case {
        double active, overpaid, paid, principalPaid, newPrepaid, newActive;
    } cases[] = {
        {100, 200, 50, 95.00, 155.00, 5.00},   // the surplus 250 exceeds the principal
        {100, 0, 50, 50.00, 0.00, 50.00},      // nothing prepaid: the typed amount alone
        {100, 60, 40, 95.00, 5.00, 5.00},      // 100 of surplus: 5 stays prepaid
        {4, 50, 1, 0.00, 51.00, 4.00},         // below 5.00 of principal nothing is repaid
    };
    for (const Case& c : cases) {
        TPartialPaymentInput in = PaymentAfter15Days(c.paid);
        in.today = QDate(2023, 3, 1);  // nothing accrued
        in.ACTIVE_AMOUNT = c.active;
        in.OVERPAID_INTEREST = c.overpaid;
        TPartialPaymentResult r;
        // The first pass only supplies the surplus that the second one then requests in full.
        PartialPayment(in, r);
        in.requestedPrincipal = r.surplus;
        PartialPayment(in, r);
        EXPECT_DOUBLE_EQ(r.principalPaid, c.principalPaid) << c.active << " " << c.overpaid;
        EXPECT_DOUBLE_EQ(r.newOverpaidInterest, c.newPrepaid) << c.active << " " << c.overpaid;
        EXPECT_DOUBLE_EQ(r.newActiveAmount, c.newActive) << c.active << " " << c.overpaid;
        // the default (no request) sends the whole surplus to prepaid charges
        in.requestedPrincipal = 0;
        PartialPayment(in, r);
        EXPECT_DOUBLE_EQ(r.principalPaid, 0.0);
    }
}

// Mended: an active date in the future (a prolonged contract) does not move back.
// The overdue fee (slot 4, 0.5 % a day from 31.3.2023, after 30 days of
// grace) is not charged by a partial payment, but what it accrued on the
// principal paid back stays owed (carried), so the redemption collects the fee
// of each principal for its days: nothing is dropped. By hand, on 30.5.2023
// (90 days, 60 overdue): interest 300.00, storage 90.00, fee 1000 x 60 x 0.5 %
// = 300.00; 400.00 of principal paid leaves a fee of 180.00 on 600.00, 120.00
// carried; the redemption that day: 600 + 2.00 (minimum) + 0.60 + 180 + 120.
TEST(PartialPayment, TheOverdueFeeAccruedOnThePrincipalPaidBackStaysOwed)
{
    struct Case {
        const char* what;
        QDate day;
        double paid, principal;
        int feeWay;
        double feeRate;
        double due, carried, newOverdue, redemption;
    } cases[] = {
        {"past the grace days, principal paid", QDate(2023, 5, 30), 790, 400, CHARGE_DAILY, 0.5, 390.00, 120.00, 120.00, 902.60},
        {"within the grace days", QDate(2023, 4, 20), 616.67, 400, CHARGE_DAILY, 0.5, 216.67, 0, 0, 602.60},
        {"a fixed fee does not shrink", QDate(2023, 5, 30), 790, 400, CHARGE_FIXED, 25, 390.00, 0, 0, 627.60},
        {"no principal paid", QDate(2023, 5, 30), 390, 0, CHARGE_DAILY, 0.5, 390.00, 0, 0, 1304.33},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
        c.INTEREST4_TYPE = k.feeWay;
        c.INTEREST4 = k.feeRate;
        TPartialPaymentInput in = PartialPaymentInputFrom(c);
        in.today = k.day;
        in.amountPaid = k.paid;
        in.requestedPrincipal = k.principal;
        TPartialPaymentResult r;
        PartialPayment(in, r);
        EXPECT_DOUBLE_EQ(r.due, k.due);
        EXPECT_DOUBLE_EQ(r.principalPaid, k.principal);
        EXPECT_DOUBLE_EQ(r.penaltyCarried, k.carried);
        EXPECT_DOUBLE_EQ(r.newOverdueInterest, k.newOverdue);
        ApplyPartialPayment(c, r);
        TRedemptionFigures f;
        RedemptionFigures(RedemptionInputFrom(c), k.day, f);
        EXPECT_DOUBLE_EQ(f.totalDue, k.redemption);
        // what the client paid in all is the loan and every charge, the fee whole
        const double fee = PenaltyCharge(PenaltyDays(30, QDate(2023, 3, 31), k.day), 30, 1000, k.feeRate, k.feeWay);
        EXPECT_DOUBLE_EQ(roundx(2, f.charges[3] + r.penaltyCarried), fee);
    }
}

// Mended: an active date in the future (a prolonged contract) does not move back.
TEST(PartialPayment, ActiveDateNeverMovesBackwards)
{
    TPartialPaymentInput in = PaymentAfter15Days(10);
    in.ACTIVE_AMOUNT_DATE = QDate(2023, 3, 20);
    in.today = QDate(2023, 3, 15);
    TPartialPaymentResult r;
    PartialPayment(in, r);
    // The operation is dated on the later of today and the active date. Moving back to 15 March
    // would charge the days up to 20 March a second time.
    EXPECT_EQ(r.operationDate, QDate(2023, 3, 20));
    EXPECT_EQ(r.days, 0);
    EXPECT_EQ(r.newActiveDate, QDate(2023, 3, 20));
}

// ---------------------------------------------------------------------------
// Additional loan

TEST(AdditionalLoan, OnlyWhileTheTermRuns)
{
    TAdditionalLoanInput in = AdditionalLoanInputFrom(BaseContract(CONTRACT_STATUS_ACTIVE));
    // A valid amount, so that the refusal below can come from the date alone.
    in.amount = 200;
    TAdditionalLoanResult r;
    in.today = QDate(2023, 3, 31);  // the due date itself
    AdditionalLoan(in, r);
    EXPECT_FALSE(r.allowed);
    EXPECT_FALSE(r.okEnabled);
    in.today = QDate(2023, 3, 30);
    AdditionalLoan(in, r);
    EXPECT_TRUE(r.allowed);
    EXPECT_TRUE(r.okEnabled);
}

TEST(AdditionalLoan, CarriesTheAccruedChargesAndRaisesThePrincipal)
{
    TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
    c.OVERDUE_INTEREST = 5;
    // The prepaid 7 stays on the contract untouched, which is why the accrued sum is 70 and not
    // 63.
    c.OVERPAID_INTEREST = 7;  // not subtracted
    TAdditionalLoanInput in = AdditionalLoanInputFrom(c);
    in.today = QDate(2023, 3, 16);
    // The extra 0.004 shows that the amount is rounded before it is added to the principal.
    in.amount = 200.004;
    TAdditionalLoanResult r;
    AdditionalLoan(in, r);
    EXPECT_EQ(r.days, 15);
    EXPECT_DOUBLE_EQ(r.accrued, 70.00);  // 50 + 5 + 15
    EXPECT_DOUBLE_EQ(r.amount, 200.00);
    EXPECT_DOUBLE_EQ(r.newActiveAmount, 1200.00);
    EXPECT_EQ(r.newActiveDate, QDate(2023, 3, 16));
    EXPECT_DOUBLE_EQ(r.LOAN_AMOUNT, 1000.00);
    EXPECT_EQ(r.LOAN_DATE, QDate(2023, 3, 1));
    // Here LOAN_INTEREST holds the accrued charges, whereas a partial payment puts the rate of
    // slot 1 under the same name.
    EXPECT_DOUBLE_EQ(r.LOAN_INTEREST, 70.00);
    EXPECT_DOUBLE_EQ(r.PAYMENT_LOAN, 200.00);
    ApplyAdditionalLoan(c, r);
    EXPECT_DOUBLE_EQ(*c.ACTIVE_AMOUNT, 1200.00);
    EXPECT_EQ(c.ACTIVE_AMOUNT_DATE, QDate(2023, 3, 16));
    // The 70 replaces the old value and is not added to it, because the old 5 is already part of
    // it.
    EXPECT_DOUBLE_EQ(*c.OVERDUE_INTEREST, 70.00);

    in.amount = 0;
    AdditionalLoan(in, r);
    EXPECT_FALSE(r.okEnabled);
}

// ---------------------------------------------------------------------------
// Prolongation

TProlongationInput FivePerDay(double overpaid)
{
    TProlongationInput in;
    in.ACTIVE_AMOUNT_DATE = QDate(2023, 3, 1);
    in.ACTIVE_AMOUNT = 1000;
    in.CONTRACT_TERM = 30;
    // The values are rate, way and minimum. At 5 a day the totals are easy to follow: n days cost
    // 5 * n, less what was prepaid.
    in.chargeSlots[0] = {5, CHARGE_LEVA_PER_DAY, 0};
    in.OVERPAID_INTEREST = overpaid;
    return in;
}

TEST(Prolongation, AmountBuysDaysAndTheChangeIsCarried)
{
    const TProlongationInput in = FivePerDay(0);
    TProlongDayTable table(in);
    EXPECT_DOUBLE_EQ(table.Total(1), 5.00);
    EXPECT_DOUBLE_EQ(table.Total(10), 50.00);
    // DaysPaid finds the largest number of days whose total fits the amount: 10 days cost 50 and
    // 11 would cost 55, so 52 buys 10.
    const int n = table.DaysPaid(52);
    EXPECT_EQ(n, 10);
    TProlongationFigures f;
    ProlongationFigures(in, in.ACTIVE_AMOUNT_DATE.addDays(n), 52, f);
    EXPECT_EQ(f.endDate, QDate(2023, 3, 11));
    EXPECT_EQ(f.days, 10);
    EXPECT_DOUBLE_EQ(f.due, 50.00);
    EXPECT_DOUBLE_EQ(f.netDue, 50.00);
    // The change is the amount paid less the net due, 52 - 50.
    EXPECT_DOUBLE_EQ(f.change, 2.00);
    EXPECT_TRUE(f.okEnabled);
}

TEST(Prolongation, FixedFeeBuys31Days)
{
    TProlongationInput in = FivePerDay(0);
    // A flat fee costs the same for any length, so the amount alone cannot limit the days. It buys
    // 31 days however much is paid, and none when the fee is not fully covered.
    in.chargeSlots[0] = {15, CHARGE_FIXED, 0};
    TProlongDayTable table(in);
    EXPECT_EQ(table.DaysPaid(15), 31);
    EXPECT_EQ(table.DaysPaid(100), 31);
    EXPECT_EQ(table.DaysPaid(14.99), 0);
}

TEST(Prolongation, PrepaidIsTakenOffButOkNeedsTheGrossCharges)
{
    const TProlongationInput in = FivePerDay(3);
    TProlongDayTable table(in);
    EXPECT_DOUBLE_EQ(table.Total(10), 47.00);
    EXPECT_EQ(table.DaysPaid(47), 10);
    TProlongationFigures f;
    ProlongationFigures(in, QDate(2023, 3, 11), 47, f);
    EXPECT_DOUBLE_EQ(f.due, 50.00);
    EXPECT_DOUBLE_EQ(f.netDue, 47.00);
    // DaysPaid works with the net total, but confirming needs the charges before the prepaid 3 is
    // taken off: 47 covers the net due and is still refused, while 50 is accepted and leaves 3.00
    // as change.
    EXPECT_FALSE(f.okEnabled);
    ProlongationFigures(in, QDate(2023, 3, 11), 50, f);
    EXPECT_TRUE(f.okEnabled);
    EXPECT_DOUBLE_EQ(f.change, 3.00);
}

TEST(Prolongation, MinimumPaidAndTableLimit)
{
    // One day: c1 = max(3.33, 2), c2 = 1.00.
    EXPECT_DOUBLE_EQ(ProlongationMinimumPaid(ProlongationInputFrom(BaseContract(2))), 4.33);
    TProlongDayTable table(FivePerDay(0));
    // An amount that would buy more days than the table holds is cut to the table's last entry.
    EXPECT_EQ(table.DaysPaid(1e9), TProlongDayTable::MaxDays);
    TProlongationFigures f;
    // A prolongation that ends where it starts is still charged for one day.
    ProlongationFigures(FivePerDay(0), QDate(2023, 3, 1), 10, f);  // end on the active date
    EXPECT_EQ(f.days, 1);
    EXPECT_DOUBLE_EQ(f.due, 5.00);
}

TEST(Prolongation, RefusedForOverdueFeeOrExcessPrepaid)
{
    TContractDues d;
    ContractDues(BaseContract(2), kMay5, TDuesSettings{}, d);  // overdue fee 175
    EXPECT_EQ(ProlongationRefusal(d, 0), TProlongRefusal::OverdueFee);
    ContractDues(BaseContract(2), kMar10, TDuesSettings{}, d);  // INTEREST_ALL 130
    // Prepaid charges may equal the charges due; one stotinka more is refused.
    EXPECT_EQ(ProlongationRefusal(d, 130), TProlongRefusal::None);
    EXPECT_EQ(ProlongationRefusal(d, 130.01), TProlongRefusal::PrepaidExceedsCharges);
    EXPECT_EQ(ProlongationRefusalMessage(TProlongRefusal::OverdueFee),
              QStringLiteral("По договора има начислена такса просрочие!\r\nФункцията удължаване "
                             "е несъвместима!"));
}

// ---------------------------------------------------------------------------
// Redemption and default

TEST(Redemption, ChargesToTheEndDate)
{
    // Redemption charges the real days up to the end date. On 10 March that is 9 days and 39.00,
    // although ContractDues lists the full-term 130.00 for the same contract while it is active.
    const TRedemptionInput in = RedemptionInputFrom(BaseContract(CONTRACT_STATUS_ACTIVE));
    TRedemptionFigures f;
    RedemptionFigures(in, kMar10, f);
    EXPECT_EQ(f.days, 9);
    EXPECT_EQ(f.overdueDays, 0);
    EXPECT_DOUBLE_EQ(f.charges[0], 30.00);
    EXPECT_DOUBLE_EQ(f.charges[1], 9.00);
    EXPECT_EQ(f.charges[3], 0.0);
    EXPECT_DOUBLE_EQ(f.totalDue, 1039.00);
}

TEST(Redemption, OnTheActiveDateEachChargeAtLeastItsMinimum)
{
    // The minimums are applied slot by slot, before adding up: 3.33 becomes 5 and 1.00 becomes 2,
    // which gives 7.00 in charges.
    TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
    c.MIN_INTEREST = 5;
    c.MIN_INTEREST2 = 2;
    TRedemptionFigures f;
    RedemptionFigures(RedemptionInputFrom(c), QDate(2023, 3, 1), f);
    EXPECT_EQ(f.days, 1);
    EXPECT_DOUBLE_EQ(f.charges[0], 5.00);
    EXPECT_DOUBLE_EQ(f.charges[1], 2.00);
    EXPECT_DOUBLE_EQ(f.totalDue, 1007.00);
}

TEST(Redemption, AfterTheOwnAfterDaysTheOverdueFeeEntersTheTotal)
{
    TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
    c.OVERDUE_INTEREST = 10;
    c.OVERPAID_INTEREST = 20;
    TRedemptionFigures f;
    RedemptionFigures(RedemptionInputFrom(c), kMay5, f);
    EXPECT_EQ(f.days, 65);
    EXPECT_EQ(f.overdueDays, 35);
    EXPECT_DOUBLE_EQ(f.charges[0], 216.67);
    EXPECT_DOUBLE_EQ(f.charges[1], 65.00);
    // Index 3 is slot 4. The fee covers all 35 days since the due date: 1000 / 30 * 35 * (30 *
    // 0.5) / 100 = 175.
    EXPECT_DOUBLE_EQ(f.charges[3], 175.00);
    EXPECT_DOUBLE_EQ(f.charges_total, 456.67);
    // Includes the carried 10 but not the prepaid 20, which is taken off only in totalDue.
    EXPECT_DOUBLE_EQ(f.totalCharges, 466.67);
    EXPECT_DOUBLE_EQ(f.totalDue, 1446.67);  // 1000 + 456.67 + 10 - 20
}

TEST(Default, NoMinimumsNoOverdueFee)
{
    TContract c = BaseContract(CONTRACT_STATUS_ACTIVE);
    // Set above the real charges on purpose: if the minimum were applied, 9 days would cost 50
    // instead of 30, and one day 50 instead of 3.33.
    c.MIN_INTEREST = 50;  // ignored by the default
    c.OVERDUE_INTEREST = 4.5;
    c.OVERPAID_INTEREST = 1.25;
    TDefaultFigures f;
    DefaultFigures(DefaultInputFrom(c), kMar10, f);
    EXPECT_EQ(f.days, 9);
    EXPECT_DOUBLE_EQ(f.charges[0], 30.00);
    EXPECT_DOUBLE_EQ(f.charges[1], 9.00);
    EXPECT_DOUBLE_EQ(f.totalCharges, 43.50);
    EXPECT_DOUBLE_EQ(f.askedPrice, 1042.25);  // 1000 + 39 + 4.50 - 1.25
    DefaultFigures(DefaultInputFrom(c), kMay5, f);  // long overdue: still no fee
    EXPECT_EQ(f.days, 65);
    // The same day costs 175 more in a redemption, where the overdue fee is added.
    EXPECT_DOUBLE_EQ(f.askedPrice, 1000 + 216.67 + 65 + 4.5 - 1.25);
    DefaultFigures(DefaultInputFrom(c), QDate(2023, 3, 1), f);
    EXPECT_EQ(f.days, 1);
    EXPECT_DOUBLE_EQ(f.charges[0], 3.33);
}

TEST(Default, GoodsAskingPricesShareTheAskedAmount)
{
    // The first value's share of the third, applied to the second: 300 * 500 / 400 = 375. Together
    // with the 125 below, the two items add up to the asked 500. Each price is rounded on its own,
    // so three equal items at 33.33 come to 99.99.
    EXPECT_DOUBLE_EQ(GoodsAskingPrice(300, 500, 400), 375.00);
    EXPECT_DOUBLE_EQ(GoodsAskingPrice(100, 500, 400), 125.00);
    EXPECT_DOUBLE_EQ(GoodsAskingPrice(100, 100, 300), 33.33);
}

}  // namespace
