#include "money/Tariffs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Interest (kind 1) for vehicles (pledge kind 2) from 100, 500 and 1000;
// interest for all kinds from 0; a storage fee row that must never answer
// an interest look-up.
const std::vector<TTaxRow> kLadder = {
    {1, TAX_INTEREST, 500, 1, 8, 2},   {2, TAX_INTEREST, 100, 1, 10, 2},
    {3, TAX_INTEREST, 1000, 1, 6, 2},  {4, TAX_INTEREST, 0, 0, 12, 0},
    {5, TAX_STORAGE, 0, 2, 0.3, 2},
};

TEST(LookupTariff, LargestThresholdNotAboveTheAmount)
{
    struct {
        double amount;
        double value;
        int way;
    } cases[] = {
        {100, 10, 1},      {499.99, 10, 1}, {500, 8, 1},      {999.99, 8, 1},
        {1000, 6, 1},      {25000, 6, 1},
        // Compared with three decimals: 499.9996 counts as 500.000.
        {499.9996, 8, 1},  {499.9994, 10, 1},
        // Below the lowest vehicle threshold: the rows of all kinds answer.
        {99.99, 12, 0},    {0, 12, 0},
    };
    for (const auto& c : cases) {
        const TTariff t = LookupTariff(kLadder, TAX_INTEREST, 2, c.amount);
        EXPECT_TRUE(t.found()) << c.amount;
        EXPECT_DOUBLE_EQ(t.value, c.value) << c.amount;
        EXPECT_EQ(t.way, c.way) << c.amount;
    }
}

TEST(LookupTariff, OtherPledgeKindsFallBackToKindZero)
{
    for (int itemType : {1, 3, 4, 5, 10}) {
        const TTariff t = LookupTariff(kLadder, TAX_INTEREST, itemType, 5000);
        EXPECT_DOUBLE_EQ(t.value, 12) << itemType;
        EXPECT_EQ(t.way, 0) << itemType;
    }
    const TTariff storage = LookupTariff(kLadder, TAX_STORAGE, 2, 50);
    EXPECT_DOUBLE_EQ(storage.value, 0.3);
    EXPECT_EQ(storage.way, 2);
}

TEST(LookupTariff, NothingFound)
{
    const TTariff none = LookupTariff({}, TAX_INTEREST, 2, 1000);
    EXPECT_FALSE(none.found());
    EXPECT_EQ(none.value, -1);
    EXPECT_EQ(none.way, -1000);

    // Kind 0 rows exist but start above the amount.
    const std::vector<TTaxRow> high = {{1, TAX_INTEREST, 200, 1, 9, 0}};
    EXPECT_FALSE(LookupTariff(high, TAX_INTEREST, 3, 199.99).found());
    EXPECT_TRUE(LookupTariff(high, TAX_INTEREST, 3, 200).found());
    // No row of that kind of charge.
    EXPECT_FALSE(LookupTariff(kLadder, TAX_OVERDUE, 2, 1000).found());
}

TEST(LookupTariff, FirstOfEqualThresholdsWins)
{
    const std::vector<TTaxRow> rows = {{1, TAX_INTEREST, 0, 1, 7, 0}, {2, TAX_INTEREST, 0, 2, 9, 0}};
    const TTariff t = LookupTariff(rows, TAX_INTEREST, 0, 10);
    EXPECT_DOUBLE_EQ(t.value, 7);
    EXPECT_EQ(t.way, 1);
}

TEST(MinInterestSettings, ResolvedPerSlot)
{
    TMinInterestSettings s;  // defaults: 2 leva, 0, 0
    EXPECT_EQ(ResolveMinimum(s, 1).kind, 1);
    EXPECT_DOUBLE_EQ(ResolveMinimum(s, 1).value, 2);
    EXPECT_DOUBLE_EQ(ResolveMinimum(s, 2).value, 0);
    s.MIN_INTRS2_TYPE = 2;
    s.MIN_INTRS2_PERCENT = 1.5;
    s.MIN_INTRS2_CONTRACT = 99;
    EXPECT_EQ(ResolveMinimum(s, 2).kind, 2);
    EXPECT_DOUBLE_EQ(ResolveMinimum(s, 2).value, 1.5);
}

TEST(EntryMinimums, FromTariffOrSettings)
{
    TMinInterestSettings s;
    s.MIN_INTRS3_TYPE = 2;
    s.MIN_INTRS3_PERCENT = 0.333;

    // No minimum tariffs: the settings (2 leva; none; 0.333% of 100 = 0.33).
    TEntryMinimums m = EntryMinimums(10, 0.1, 1, 3, 100, {}, s);
    EXPECT_DOUBLE_EQ(m.MIN_INTEREST, 2.00);
    EXPECT_DOUBLE_EQ(m.MIN_INTEREST2, 0.00);
    EXPECT_DOUBLE_EQ(m.MIN_INTEREST3, 0.33);

    // A slot with no rate gets no minimum.
    m = EntryMinimums(0, 0.1, -1, 3, 100, {}, s);
    EXPECT_EQ(m.MIN_INTEREST, 0.0);
    EXPECT_EQ(m.MIN_INTEREST3, 0.0);

    // Minimum tariffs: way 5 is an amount, other ways a percentage of the loan;
    // a tariff value of 0 is a found tariff and overrides the settings.
    const std::vector<TTaxRow> rows = {
        {1, TAX_MIN_INTEREST, 0, 5, 3, 0},
        {2, TAX_MIN_STORAGE, 0, 0, 1.5, 3},
        {3, TAX_MIN_MANAGEMENT, 0, 5, 0, 0},
    };
    m = EntryMinimums(10, 0.1, 1, 3, 1000, rows, s);
    EXPECT_DOUBLE_EQ(m.MIN_INTEREST, 3.00);
    EXPECT_DOUBLE_EQ(m.MIN_INTEREST2, 15.00);
    EXPECT_EQ(m.MIN_INTEREST3, 0.0);
    // The storage minimum row is for pledge kind 3 only; kind 1 falls back to settings (0).
    m = EntryMinimums(10, 0.1, 1, 1, 1000, rows, s);
    EXPECT_EQ(m.MIN_INTEREST2, 0.0);
    // No loan, no minimum.
    EXPECT_EQ(EntryMinimum(1, 10, 3, 0, rows, s), 0.0);
}

}  // namespace
