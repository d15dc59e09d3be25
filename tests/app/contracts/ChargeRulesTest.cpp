#include "money/ChargeRules.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo through the argument's namespace, so this must stay at global scope
// beside QString, outside the anonymous namespace.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// ---------------------------------------------------------------------------
// Charge of one slot

struct ChargeCase {
    const char* name;
    int days;
    int term;
    double amount;
    // The unit depends on the way: percent per term for way 0, per 30 days for 1, per day for 2,
    // per compounding period for 3; money per day for 4; one flat sum for 5.
    double rate;
    int way;
    double minimum;
    double expected;  // Charge(...), to the stotinka
};

class ChargeTest : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(ChargeTest, ChargesToTheStotinka)
{
    const ChargeCase c = GetParam();
    // The comparison tolerates only a few units in the last place, so an unrounded 23.333 fails
    // against 23.33 and the rounding itself is under test.
    EXPECT_DOUBLE_EQ(Charge(c.days, c.term, c.amount, c.rate, c.way, c.minimum), c.expected)
        << c.name;
}

// Way 0 is amount / term * days * rate / 100: 1000 / 30 * 15 * 10 / 100 = 50. Way 2 first scales
// the daily rate to the term: 1000 / 30 * 10 * (30 * 0.5) / 100 = 50. With a term of 30 the term /
// 30 factor of way 1 is 1, so ways 0 and 1 agree on these numbers.
INSTANTIATE_TEST_SUITE_P(
    Ways, ChargeTest,
    ::testing::Values(
        // Principal 1000, rate 10, term 30.
        ChargeCase{"way0_15d", 15, 30, 1000, 10, 0, 0, 50.00},
        ChargeCase{"way1_45d", 45, 30, 1000, 10, 1, 0, 150.00},
        // Way 3: 100 for the first term, then 10% of 1100 = 110.
        ChargeCase{"way3_60d", 60, 30, 1000, 10, 3, 0, 210.00},
        // 100, then 1100 / 30 * 15 * 10 / 100 = 55.
        ChargeCase{"way3_45d", 45, 30, 1000, 10, 3, 0, 155.00},
        ChargeCase{"way3_30d", 30, 30, 1000, 10, 3, 0, 100.00},
        // Three full terms: 100 + 110 + 121.
        ChargeCase{"way3_90d", 90, 30, 1000, 10, 3, 0, 331.00},
        // 210, then one day on 1210: 1210 / 30 * 1 * 10 / 100 = 4.0333.
        ChargeCase{"way3_61d", 61, 30, 1000, 10, 3, 0, 214.03},
        ChargeCase{"way2_10d", 10, 30, 1000, 0.5, 2, 0, 50.00},
        ChargeCase{"way4_10d", 10, 30, 1000, 2, 4, 0, 20.00},
        ChargeCase{"way5_10d", 10, 30, 1000, 15, 5, 0, 15.00},
        ChargeCase{"way5_1d", 1, 30, 1000, 15, 5, 0, 15.00},
        ChargeCase{"way5_100d", 100, 30, 1000, 15, 5, 0, 15.00},
        ChargeCase{"wayNone", 15, 30, 1000, 10, -1, 0, 0.00},
        // 1000 / 30 * 7 * 10 / 100 = 23.333
        ChargeCase{"way0_7d_rounds_down", 7, 30, 1000, 10, 0, 0, 23.33},
        // 1000 / 30 * 20 * 10 / 100 = 66.667
        ChargeCase{"way0_20d_rounds_up", 20, 30, 1000, 10, 0, 0, 66.67}));

// The minimum is a floor: 0.0333 becomes 2, while 50 stays 50. A charge that is zero because of
// the rate, the amount or the way stays zero.
INSTANTIATE_TEST_SUITE_P(
    Minimums, ChargeTest,
    ::testing::Values(
        // 100 / 30 * 1 * 1 / 100 = 0.0333 is below the minimum 2.
        ChargeCase{"way0_min_applies", 1, 30, 100, 1, 0, 2, 2.00},
        ChargeCase{"way0_zero_rate_no_min", 1, 30, 100, 0, 0, 2, 0.00},
        ChargeCase{"way0_zero_amount_no_min", 1, 30, 0, 1, 0, 2, 0.00},
        ChargeCase{"wayNone_no_min", 10, 30, 1000, 10, -1, 5, 0.00},
        ChargeCase{"way0_above_min", 15, 30, 1000, 10, 0, 2, 50.00},
        // 1000 / 30 * 1 * (30 / 30 * 10) / 100 = 3.333
        ChargeCase{"way1_min_applies", 1, 30, 1000, 10, 1, 5, 5.00},
        ChargeCase{"way1_above_min", 45, 30, 1000, 10, 1, 5, 150.00},
        // 1000 / 30 * 1 * (30 * 0.5) / 100 = 5.00
        ChargeCase{"way2_min_applies", 1, 30, 1000, 0.5, 2, 6, 6.00},
        ChargeCase{"way2_above_min", 10, 30, 1000, 0.5, 2, 6, 50.00},
        // 1000 / 30 * (1 * 10) / 100 = 3.333
        ChargeCase{"way3_min_applies", 1, 30, 1000, 10, 3, 4, 4.00},
        ChargeCase{"way3_above_min", 60, 30, 1000, 10, 3, 4, 210.00},
        ChargeCase{"way4_min_applies", 1, 30, 1000, 2, 4, 3, 3.00},
        ChargeCase{"way4_above_min", 10, 30, 1000, 2, 4, 3, 20.00},
        ChargeCase{"way5_min_applies", 10, 30, 1000, 15, 5, 20, 20.00},
        ChargeCase{"way5_above_min", 10, 30, 1000, 15, 5, 10, 15.00}));

// Charge counts zero days as one and ChargeForDays does not, so the two are not interchangeable
// when an operation falls on the active date.
TEST(ChargeForDays, ZeroDaysIsNothingButChargeTakesOneDay)
{
    EXPECT_EQ(ChargeForDays(0, 30, 1000, 10, 0, 0), 0.0);
    EXPECT_EQ(ChargeForDays(0, 30, 1000, 10, 0, 2), 0.0);  // no minimum either
    EXPECT_DOUBLE_EQ(Charge(0, 30, 1000, 10, 0, 0), 3.33);
    EXPECT_DOUBLE_EQ(Charge(0, 30, 100, 1, 0, 2), 2.00);
}

TEST(ChargeForDays, IsUnroundedInTheWrittenOrder)
{
    const double A = 1000, R = 10, T = 30;
    // Exact equality needs the same operations in the same order; an equal formula such as A * 7 /
    // T may differ in the last bit.
    EXPECT_EQ(ChargeForDays(7, 30, A, R, 0, 0), ((A / T) * 7) * R / 100);
    EXPECT_EQ(ChargeForDays(7, 30, A, R, 1, 0), ((A / T) * 7) * ((T / 30) * R) / 100);
    EXPECT_EQ(ChargeForDays(7, 30, A, 0.3, 2, 0), ((A / T) * 7) * (T * 0.3) / 100);
    EXPECT_NE(ChargeForDays(7, 30, A, R, 0, 0), 23.33);
}

TEST(ChargeForDays, WayAboveFiveAndTermBelowOneChargeNothing)
{
    EXPECT_EQ(ChargeForDays(10, 30, 1000, 10, 6, 2), 0.0);
    EXPECT_EQ(ChargeForDays(10, 0, 1000, 10, 3, 0), 0.0);  // would never end
    EXPECT_DOUBLE_EQ(ChargeForDays(10, 0, 1000, 2, 4, 0), 20.0);  // leva per day needs no term
}

// ---------------------------------------------------------------------------
// Overdue fee

TEST(PenaltyCharge, NothingForNoOverdueDays)
{
    EXPECT_EQ(PenaltyCharge(0, 30, 1000, 0.5, 2), 0.0);
    EXPECT_EQ(PenaltyCharge(-5, 30, 1000, 0.5, 2), 0.0);
}

TEST(PenaltyCharge, ChargesEveryOverdueDayWithoutMinimum)
{
    // (1000 / 30 * 35) * (30 * 0.5) / 100 = 175
    EXPECT_DOUBLE_EQ(PenaltyCharge(35, 30, 1000, 0.5, 2), 175.00);
    // 100 / 30 * 1 * 1 / 100 = 0.033: stays 0.03 where Charge with a minimum gives 2.
    EXPECT_DOUBLE_EQ(PenaltyCharge(1, 30, 100, 1, 0), 0.03);
    EXPECT_DOUBLE_EQ(Charge(1, 30, 100, 1, 0, 2), 2.00);
    EXPECT_DOUBLE_EQ(PenaltyCharge(10, 30, 1000, 5, 4), 50.00);
    EXPECT_EQ(PenaltyCharge(10, 30, 1000, 5, -1), 0.0);
}

// ---------------------------------------------------------------------------
// Day counts

TEST(InterestDays, ChargesTheFullTermUntilTheDueDate)
{
    const QDate signedOn(2023, 3, 1);
    const QDate due = signedOn.addDays(30);  // 31 March
    ASSERT_EQ(due, QDate(2023, 3, 31));
    // The count runs to the later of the due date and `to`: 10 March still gives 30, 15 April
    // gives 45.
    struct {
        QDate to;
        int expected;
    } cases[] = {
        {QDate(2023, 3, 10), 30}, {QDate(2023, 3, 1), 30},  {QDate(2023, 3, 31), 30},
        {QDate(2023, 4, 1), 31},  {QDate(2023, 4, 15), 45},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InterestDays(signedOn, due, c.to), c.expected) << c.to.toString().toStdString();
}

// With the same day in both places the full term no longer applies and the real days count. The
// result stays at 1 or more, even for a day before the active date.
TEST(InterestDays, OperationWindowsPassTheDayAsDueAndTo)
{
    const QDate active(2023, 3, 1);
    EXPECT_EQ(InterestDays(active, QDate(2023, 3, 10), QDate(2023, 3, 10)), 9);
    EXPECT_EQ(InterestDays(active, active, active), 1);
    EXPECT_EQ(InterestDays(active, QDate(2023, 2, 20), QDate(2023, 2, 20)), 1);
}

// The result is 0 until the days since the due date reach the threshold, then the whole stretch
// counts, not just the part beyond it. With a threshold of 30, 29 April gives 0 and 30 April gives
// 30.
TEST(PenaltyDays, StartAtTheOwnAfterThresholdAndCountFromTheDueDate)
{
    const QDate due(2023, 3, 31);
    struct {
        int own;
        QDate to;
        int expected;
    } cases[] = {
        {30, QDate(2023, 3, 20), 0}, {30, QDate(2023, 3, 31), 0}, {30, QDate(2023, 4, 20), 0},
        {30, QDate(2023, 4, 29), 0}, {30, QDate(2023, 4, 30), 30}, {30, QDate(2023, 5, 1), 31},
        {1, QDate(2023, 4, 1), 1},   {7, QDate(2023, 4, 6), 0},    {7, QDate(2023, 4, 7), 7},
        {0, QDate(2023, 3, 20), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PenaltyDays(c.own, due, c.to), c.expected) << c.own << " " << c.to.toString().toStdString();
}

// Days divided by term, rounded up and at least 1: 30 / 7 gives 5, 0 / 30 gives 1.
TEST(Periods, CountsStartedTerms)
{
    struct {
        int days, term, expected;
    } cases[] = {{30, 30, 1}, {31, 30, 2}, {60, 30, 2}, {61, 30, 3},
                 {1, 30, 1},  {0, 30, 1},  {30, 7, 5},  {45, 30, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Periods(c.days, c.term), c.expected) << c.days << "/" << c.term;
}

// ---------------------------------------------------------------------------
// Minimum charge and texts

TEST(MinimumCharge, ByKind)
{
    // Kind 1 takes the value as money, kind 2 as a percentage of the loan, rounded: 0.335% of 100
    // gives 0.34. A loan or value of zero or less gives 0.
    struct {
        int kind;
        double value, loan, expected;
    } cases[] = {
        {1, 2, 1000, 2},   {2, 1.5, 1000, 15}, {2, 0.333, 100, 0.33}, {2, 0.335, 100, 0.34},
        {2, 5, 0, 0},      {1, 2, -10, 0},     {1, 0, 1000, 0},       {1, -1, 1000, 0},
        {3, 5, 1000, 0},   {0, 5, 1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MinimumCharge(c.kind, c.value, c.loan), c.expected)
            << c.kind << " " << c.value << " " << c.loan;
}

TEST(ChargeTypeText, ShortTextsOfTheWays)
{
    // The term arrives as text and shows in way 3 alone; an empty one selects the wording where
    // the period equals the term.
    const QString term = QStringLiteral("30");
    EXPECT_EQ(ChargeTypeText(-1, term), QString());
    EXPECT_EQ(ChargeTypeText(0, term), QStringLiteral("за срок на дог."));
    EXPECT_EQ(ChargeTypeText(1, term), QStringLiteral("месечна"));
    EXPECT_EQ(ChargeTypeText(2, term), QStringLiteral("дневна"));
    EXPECT_EQ(ChargeTypeText(3, term), QStringLiteral("сложна (30дни)"));
    EXPECT_EQ(ChargeTypeText(3, QString()), QStringLiteral("сложна (период=срока)"));
    EXPECT_EQ(ChargeTypeText(4, term), QStringLiteral("лв/ден"));
    EXPECT_EQ(ChargeTypeText(5, term), QStringLiteral("Фикс."));
    EXPECT_EQ(ChargeTypeText(6, term), QString());
}

TEST(ChargeUnitText, LevaOnlyForWaysFourAndFive)
{
    for (int way : {-1, 0, 1, 2, 3})
        EXPECT_EQ(ChargeUnitText(way), QStringLiteral("%")) << way;
    EXPECT_EQ(ChargeUnitText(4), QStringLiteral("лв"));
    EXPECT_EQ(ChargeUnitText(5), QStringLiteral("лв"));
}

// Unlike ChargeTypeText, this gives way -1 a visible entry and takes no term.
TEST(ChargeTypeBoxText, EntryWindowTexts)
{
    EXPECT_EQ(ChargeTypeBoxText(-1), QStringLiteral("<<без начисляване>>"));
    EXPECT_EQ(ChargeTypeBoxText(1), QStringLiteral("Месечна (30дни)"));
    EXPECT_EQ(ChargeTypeBoxText(3), QStringLiteral("Сложна (обл. период=срока)"));
    EXPECT_EQ(ChargeTypeBoxText(5), QStringLiteral("Фиксирана лв"));
}

}  // namespace
