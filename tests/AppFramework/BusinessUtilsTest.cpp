/*
 * Checks rounding to a given number of decimals and the comparison of money built on it. A table
 * feeds roundx with halves, near-halves and both signs; single tests cover signed zero, refused
 * precisions and SameMoney.
 */
#include "BusinessUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

struct RoundCase {
    int p;
    double x;
    double expected;
};

class RoundxTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundxTest, RoundsHalfAwayFromZero)
{
    const RoundCase c = GetParam();
    EXPECT_DOUBLE_EQ(roundx(c.p, c.x), c.expected) << "p=" << c.p << " x=" << c.x;
}

// The edge of the rule shows at precision 0: 0.4999999995 plus 0.500000001 passes 1 and gives 1,
// while 0.4999999985 stays just below it and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundxTest,
    ::testing::Values(RoundCase{2, 2.345, 2.35}, RoundCase{2, -2.345, -2.35},
                      // 1.005 and 0.285 are stored a hair below the half: the
                      // +0.500000001 rule still rounds them up.
                      RoundCase{2, 1.005, 1.01}, RoundCase{2, 0.285, 0.29},
                      RoundCase{2, -1.005, -1.01}, RoundCase{2, 1.004, 1.00},
                      RoundCase{2, 1.0049, 1.00}, RoundCase{0, 2.5, 3.0}, RoundCase{0, -2.5, -3.0},
                      RoundCase{0, 0.4999999995, 1.0}, RoundCase{0, 0.4999999985, 0.0},
                      RoundCase{3, 1.0005, 1.001}, RoundCase{2, 123456.785, 123456.79},
                      RoundCase{9, 0.1234567891, 0.123456789}, RoundCase{2, 0.0, 0.0},
                      RoundCase{2, 100.0, 100.0}));

TEST(Roundx, TinyNegativeGivesPositiveZero)
{
    const double r = roundx(2, -0.001);
    EXPECT_EQ(r, 0.0);
    // Negative zero equals zero in a comparison, so the sign bit needs a check of its own.
    EXPECT_FALSE(std::signbit(r));
}

TEST(Roundx, UnsupportedPrecisionFailsWithItsText)
{
    try {
        roundx(10, 1.0);
        FAIL() << "roundx(10, ...) did not fail";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string("Невалидна стойност на параметъра p в roundx()!\r\np=10"));
    }
    // Precisions 0 to 9 are accepted; both neighbours are refused.
    EXPECT_THROW(roundx(-1, 1.0), std::invalid_argument);
    EXPECT_NO_THROW(roundx(9, 1.0));
}

TEST(SameMoney, ComparesRoundedAmounts)
{
    EXPECT_TRUE(SameMoney(1.005, 1.01));
    // The binary sum is slightly more than 0.3, so a plain comparison would fail.
    EXPECT_TRUE(SameMoney(0.1 + 0.2, 0.3));
    EXPECT_FALSE(SameMoney(1.0, 1.01));
    EXPECT_DOUBLE_EQ(RoundMoney(2.345), 2.35);
}

}  // namespace
