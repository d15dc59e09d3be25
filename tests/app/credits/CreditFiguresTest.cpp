// The money rules of consumer credits, case by case.
#include "money/CreditFigures.h"

#include <gtest/gtest.h>

namespace {

// Pins the pure credit calculations to hand-worked figures, with no database or window. The loans
// are built by one helper and dated backwards from this fixed day, which is also passed to the
// functions as the day of the calculation, so results do not depend on when the tests run. A rate
// of 3 with way 1 means 3 % a month of 30 days, that is 0.1 % of the remaining amount for each
// day.
const QDate D(2024, 3, 1);

// amount is what was lent and active is what is still owed, so a partly repaid loan has active
// below amount. The defaults give an open 30-day loan at 3 % a month. A repaid loan needs active 0
// as well as LOAN_REPAID, because the helper does not derive one from the other.
TCreditLoanRow loan(int id, int daysBefore, double amount, double active, int term = 30, double rate = 3, int way = 1,
                    int status = LOAN_OPEN)
{
    TCreditLoanRow l;
    l.id = id;
    l.date = D.addDays(-daysBefore);
    l.amount = amount;
    l.active = active;
    l.term = term;
    l.rate = rate;
    l.way = way;
    l.status = status;
    return l;
}

TEST(CreditFigures, EachLoanIsChargedForItsOwnDaysAtLeastOne)
{
    struct Case { int daysBefore; QDate to; int days; };
    // Days run from the loan's date to the given day and are raised to at least 1: a loan returned
    // on the day it was lent pays for one day, and so does one dated five days after the end day.
    // There is no upper limit at the term, so 45 days on a 30-day loan stay 45.
    const Case cases[] = {{0, D, 1}, {1, D, 1}, {10, D, 10}, {0, D.addDays(-5), 1}, {45, D, 45}};
    for (const Case& c : cases)
        EXPECT_EQ(CreditLoanDays(loan(1, c.daysBefore, 100, 100), c.to), c.days) << c.daysBefore;
}

// "Фиксирана сума" (a credit's way 4) charges its amount once, whatever the
// days; the other ways as the contracts' rules: 3 % a month of 1000.00 for
// 10 days is 10.00, 0.5 % a day 50.00.
TEST(CreditFigures, AFixedAmountIsChargedOnce)
{
    struct Case { int way; double rate; int daysBefore; double interest; };
    const Case cases[] = {{4, 50, 10, 50.00}, {4, 50, 1, 50.00}, {4, 50, 29, 50.00}, {1, 3, 10, 10.00}, {2, 0.5, 10, 50.00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.way << " " << c.daysBefore);
        const TCreditLoanRow l = loan(1, c.daysBefore, 1000, 1000, 30, c.rate, c.way);
        EXPECT_DOUBLE_EQ(CreditLoanInterest(l, D, 1000), c.interest);
        EXPECT_DOUBLE_EQ(CreditLoanColumns(l, D).interest, c.interest);
    }
    EXPECT_EQ(CreditInterestTypeText(4), QStringLiteral("Фиксирана сума"));
}

TEST(CreditFigures, FullRepaymentRepaysOpenLoansByTheirActiveAmount)
{
    // 1000 at 3 % a month, 20 days; 500 of which 300 remain, 10 days; a closed loan
    const QList<TCreditLoanRow> loans = {loan(1, 20, 1000, 1000), loan(2, 10, 500, 300),
                                         loan(3, 15, 200, 0, 30, 3, 1, LOAN_REPAID)};
    // The closed loan yields no line. The second line is built on the 300 still owed, not on the
    // 500 lent: 300 x 0.1 % x 10 days = 3.00.
    const TCreditFullRepayment r = CreditFullRepayment(loans, D);
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0].loanId, 1);
    EXPECT_EQ(r.lines[0].days, 20);
    EXPECT_DOUBLE_EQ(r.lines[0].principal, 1000);
    EXPECT_DOUBLE_EQ(r.lines[0].interest, 20.00);
    EXPECT_EQ(r.lines[1].loanId, 2);
    EXPECT_EQ(r.lines[1].days, 10);
    EXPECT_DOUBLE_EQ(r.lines[1].principal, 300);
    EXPECT_DOUBLE_EQ(r.lines[1].interest, 3.00);
    // The days of the whole repayment are those of the longest line, 20, not the sum of 20 and 10.
    EXPECT_EQ(r.days, 20);
    EXPECT_DOUBLE_EQ(r.owed, 1300);
    EXPECT_DOUBLE_EQ(r.interest, 23.00);
    EXPECT_DOUBLE_EQ(r.total, 1323.00);
}

TEST(CreditFigures, RepaidInFullAfterTenDaysChargesTenDays)
{
    const TCreditFullRepayment r = CreditFullRepayment({loan(1, 10, 1000, 1000)}, D);
    EXPECT_DOUBLE_EQ(r.interest, 10.00);
    EXPECT_DOUBLE_EQ(r.total, 1010.00);
}

TEST(CreditFigures, InterestStoredIsRoundedToStotinki)
{
    // 333.33 at 2 % a month for 7 days = 1.555554 -> 1.56
    const TCreditLoanRow l = loan(1, 7, 333.33, 333.33, 30, 2, 1);
    // The partial and the full repayment must round the same way, or one loan would cost a
    // different amount depending on the path taken.
    EXPECT_DOUBLE_EQ(CreditPartialFigures(l, D, 333.33).interest, 1.56);
    EXPECT_DOUBLE_EQ(CreditFullRepayment({l}, D).lines[0].interest, 1.56);
}

TEST(CreditFigures, SettledPrincipal)
{
    struct Case { double remaining; double typed; double principal; };
    // A typed principal is rounded to whole leva unless it equals the remaining amount exactly.
    // With 250.37 remaining, typing 250.37 keeps the stotinki and clears the loan, while 250.4
    // becomes 250 and leaves 0.37 owed.
    const Case cases[] = {
        {1000, 400, 400},        {1000, 400.4, 400},     {1000, 100.5, 100},   // a half to the even number
        {1000, 101.5, 102},      {250.37, 250.37, 250.37},                     // the loan's own stotinki settle it
        {250.37, 250.4, 250},    {250.37, 120.37, 120},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CreditSettledPrincipal(loan(1, 5, 1000, c.remaining), c.typed), c.principal) << c.typed;
}

TEST(CreditFigures, PartialRepaymentOkRules)
{
    const TCreditLoanRow l = loan(1, 20, 1000, 250.37);
    // 250.37 for 20 days at 3 % a month gives 5.0074, stored as 5.01, so this total is 255.38. The
    // partial of 100 below carries 2.00 and totals 102.00.
    const TCreditPartial settle = CreditPartialFigures(l, D, 250.37);
    struct Case { double typedPrincipal; double typedTotal; TCreditPartial computed; bool ok; };
    const TCreditPartial hundred = CreditPartialFigures(l, D, 100);
    // What was typed has to match the computed figures in both principal and total. In the last
    // row the typed and computed values agree, so it is refused for exceeding the 250.37 remaining
    // and for nothing else.
    const Case cases[] = {
        {250.37, settle.total, settle, true},           // the whole remaining amount with stotinki
        {100, hundred.total, hundred, true},
        {100, hundred.total + 1, hundred, false},       // typed total differs
        {101, hundred.total, hundred, false},           // principal not the computed one
        {0, 0, CreditPartialFigures(l, D, 0), false},   // nothing paid
        {300, CreditPartialFigures(l, D, 300).total, CreditPartialFigures(l, D, 300), false},   // above the remaining amount
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreditPartialAcceptable(l, D, c.typedPrincipal, c.typedTotal, c.computed), c.ok) << c.typedPrincipal;
}

TEST(CreditFigures, PrincipalForTotalByHalving)
{
    // 1000 at 3 % a month after 15 days, 515 paid in all: 507 + 7.61 is the nearest in whole leva
    const TCreditLoanRow l = loan(1, 15, 1000, 1000);
    // 507 with its interest comes to 514.61, 0.39 short of 515. The next whole lev, 508 with 7.62,
    // comes to 515.62 and is 0.62 away.
    EXPECT_DOUBLE_EQ(CreditPrincipalForTotal(l, D, 515), 507);
    // more than the loan and its interest: the remaining amount
    EXPECT_DOUBLE_EQ(CreditPrincipalForTotal(l, D, 2000), 1000);
    // exactly the remaining amount with its interest, stotinki included
    const TCreditLoanRow s = loan(1, 15, 1000, 250.37);
    // 250.37 carries 3.76 for 15 days, so 254.13 must lead back to 250.37; a result in whole leva
    // would leave the loan open.
    EXPECT_DOUBLE_EQ(CreditPrincipalForTotal(s, D, CreditPartialFigures(s, D, 250.37).total), 250.37);
}

TEST(CreditFigures, LoanAfterReturnAndAfterItsDeletion)
{
    struct Case { double remaining; double paid; double active; int status; };
    // In the last case 0.1 + 0.2 in binary is slightly more than 0.3. The tiny rest has to count
    // as zero, otherwise a loan paid in full would stay open.
    const Case cases[] = {{300, 100, 200, LOAN_OPEN}, {300, 300, 0, LOAN_REPAID}, {250.37, 250.37, 0, LOAN_REPAID},
                          {0.1 + 0.2, 0.3, 0, LOAN_REPAID}};
    for (const Case& c : cases) {
        const TCreditLoanState s = CreditAfterReturn(c.remaining, c.paid);
        EXPECT_DOUBLE_EQ(s.active, c.active) << c.remaining;
        EXPECT_EQ(s.status, c.status) << c.remaining;
    }
    // Deleting a return adds its principal back to the active amount and opens the loan again,
    // even from 0.
    const TCreditLoanState back = CreditAfterReturnDeleted(0, 250.37);
    EXPECT_DOUBLE_EQ(back.active, 250.37);
    EXPECT_EQ(back.status, LOAN_OPEN);
}

TEST(CreditFigures, CreditClosesWithItsLastOpenLoan)
{
    // An empty list does not count as repaid, so a credit without loans is not taken for a
    // finished one.
    EXPECT_FALSE(CreditAllRepaid({}));
    EXPECT_FALSE(CreditAllRepaid({loan(1, 1, 10, 0, 30, 3, 1, LOAN_REPAID), loan(2, 1, 10, 10)}));
    EXPECT_TRUE(CreditAllRepaid({loan(1, 1, 10, 0, 30, 3, 1, LOAN_REPAID), loan(2, 1, 10, 0, 30, 3, 1, LOAN_REPAID)}));
}

TEST(CreditFigures, DueForClosingByTheOpenLoansTerms)
{
    struct Case { int status; QList<TCreditLoanRow> loans; bool due; };
    // A credit is due from the day after an open loan's term ends: with a 30-day term, day 31 is
    // due and day 30 is not. The repaid loan in the third case is 40 days old but has no say, and
    // status 4 is not due whatever its loans are.
    const Case cases[] = {
        {2, {loan(1, 31, 100, 100, 30)}, true},
        {2, {loan(1, 30, 100, 100, 30)}, false},
        {2, {loan(1, 40, 100, 0, 30, 3, 1, LOAN_REPAID), loan(2, 5, 100, 100, 30)}, false},
        {4, {loan(1, 40, 100, 100, 30)}, false},
        {2, {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CreditDueForClosing(c.status, c.loans, D), c.due);
}

TEST(CreditFigures, ContractEndAndLatestDue)
{
    TCreditLoanRow a = loan(1, 10, 100, 100, 30);
    TCreditLoanRow b = loan(2, 5, 100, 100, 20);
    // earliest (D-10) + the last loan's term (20) + the days between the loans (5)
    EXPECT_EQ(CreditContractEnd({a, b}), D.addDays(-10 + 20 + 5));
    // The two dates differ here on purpose. The contract end follows the last loan, D+15, while
    // the latest due date is the furthest among the open loans: the first loan's D-10+30 = D+20.
    // With no open loan there is no such date, and the result is an invalid QDate.
    EXPECT_EQ(CreditLatestDue({a, b}), D.addDays(20));
    EXPECT_FALSE(CreditLatestDue({loan(1, 1, 1, 0, 30, 3, 1, LOAN_REPAID)}).isValid());
}

TEST(CreditFigures, DefaultRangeAndFigures)
{
    const QDate creditDate = D.addDays(-40);
    const QList<TCreditLoanRow> loans = {loan(1, 40, 1000, 1000, 30), loan(2, 20, 500, 500, 60)};
    // The range call sets the dates, then CreditDefaultFigures fills in the amounts of the same
    // struct.
    TCreditDefault d = CreditDefaultRange(creditDate, loans, D);
    EXPECT_EQ(d.minDate, creditDate);
    EXPECT_EQ(d.maxDate, D.addDays(40));   // the later loan is due in 40 days
    EXPECT_EQ(d.startDate, D);
    CreditDefaultFigures(d, creditDate, loans, D);
    EXPECT_EQ(d.days, 40);
    EXPECT_DOUBLE_EQ(d.owed, 1500);
    // The first loan is charged for all 40 days although its term is 30, unlike the open loan in
    // LoanColumns, which stops at its term.
    EXPECT_DOUBLE_EQ(d.interest, 40.00 + 10.00);   // each loan for its own days
    EXPECT_DOUBLE_EQ(d.requested, 1550);
}

TEST(CreditFigures, ActionsAndRefusals)
{
    struct Case { TCreditAction a; bool stored; int status; int loans; bool on; };
    const Case cases[] = {
        {TCreditAction::Sign, true, 1, 1, true},          {TCreditAction::Sign, true, 2, 1, false},
        {TCreditAction::Default, true, 2, 1, true},       {TCreditAction::Default, true, 4, 1, false},
        {TCreditAction::Complete, true, 4, 1, true},      {TCreditAction::Complete, true, 2, 0, false},
        {TCreditAction::Complete, false, 2, 1, false},    {TCreditAction::PartialReturn, true, 3, 1, false},
        {TCreditAction::PartialReturn, true, 4, 1, false}, {TCreditAction::AddReturn, true, 2, 1, true},
    };
    for (const Case& c : cases) EXPECT_EQ(CreditActionEnabled(c.a, c.stored, c.status, c.loans), c.on) << int(c.a) << c.status;
    // the first thing missing is the one the operator is told about
    struct SignCase { bool client; int loans, items; const char* refusal; };
    const SignCase signing[] = {
        {false, 1, 1, "Моля, изберете клиент!"},
        {false, 0, 0, "Моля, изберете клиент!"},
        {true, 0, 1, "Кредитът не може да бъде подписан без даден заем!"},
        {true, 0, 0, "Кредитът не може да бъде подписан без даден заем!"},
        {true, 1, 0, "Кредитът не може да бъде подписан без стока по кредита!"},
        {true, 1, 1, ""},
        {true, 2, 3, ""},
    };
    for (const SignCase& c : signing)
        EXPECT_EQ(CreditSignRefusal(c.client, c.loans, c.items), QString::fromUtf8(c.refusal)) << c.client << c.loans << c.items;
    for (int s : {1, 3, 4})
        EXPECT_EQ(CreditReturnRefusal(s), QStringLiteral("Връщане по заем се приема само за активен заем!")) << s;
    EXPECT_EQ(CreditReturnRefusal(2), QString());
}

TEST(CreditFigures, LoanColumns)
{
    TCreditLoanRow open = loan(1, 10, 1000, 1000, 30);
    TCreditLoanColumns c = CreditLoanColumns(open, D);
    EXPECT_EQ(c.endDisplay, D.addDays(20));
    EXPECT_FALSE(c.actualTerm.has_value());
    EXPECT_DOUBLE_EQ(c.interest, 10.00);
    EXPECT_DOUBLE_EQ(c.ownSalePrice, 1010.00);
    EXPECT_EQ(c.typeText, QStringLiteral("Месечна (30дни)"));
    // past its term an open loan is charged to the day, as its repayment asks
    EXPECT_DOUBLE_EQ(CreditLoanColumns(loan(1, 60, 1000, 1000, 30), D).interest, 60.00);
    TCreditLoanRow repaid = loan(1, 10, 1000, 0, 30, 3, 1, LOAN_REPAID);
    repaid.endDate = D.addDays(-5);
    c = CreditLoanColumns(repaid, D);
    EXPECT_EQ(c.endDisplay, D.addDays(-5));
    EXPECT_EQ(c.actualTerm, 6);
}

// One figure: a credit of 1000.00 at 20 % a month (30-day term) on days 10,
// 30, 45 and 60, whole and after a partial return of 400.00 on day 15, is
// owed the same by the window's loan columns, the full repayment, the default
// and CreditDueOn.
TEST(CreditFigures, TheWindowTheRepaymentAndTheDefaultOweOneFigure)
{
    struct Case {
        int days;
        double remaining;
        double interest, total;
    } cases[] = {
        {10, 1000, 66.67, 1066.67}, {30, 1000, 200.00, 1200.00}, {45, 1000, 300.00, 1300.00}, {60, 1000, 400.00, 1400.00},
        {45, 600, 180.00, 780.00},   // after 400.00 of the principal came back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        const TCreditLoanRow l = loan(1, c.days, 1000, c.remaining, 30, 20, 1);
        const QList<TCreditLoanRow> loans{l};
        const TCreditDue due = CreditDueOn(loans, D);
        EXPECT_DOUBLE_EQ(due.interest, c.interest);
        EXPECT_DOUBLE_EQ(due.total, c.total);
        const TCreditLoanColumns col = CreditLoanColumns(l, D);
        EXPECT_DOUBLE_EQ(col.interest, c.interest);
        EXPECT_DOUBLE_EQ(col.ownSalePrice, c.total);
        const TCreditFullRepayment full = CreditFullRepayment(loans, D);
        EXPECT_DOUBLE_EQ(full.interest, c.interest);
        EXPECT_DOUBLE_EQ(full.total, c.total);
        TCreditDefault def = CreditDefaultRange(l.date, loans, D);
        CreditDefaultFigures(def, l.date, loans, D);
        EXPECT_DOUBLE_EQ(def.interest, c.interest);
        EXPECT_DOUBLE_EQ(def.requested, c.total);
    }
}

} // namespace
