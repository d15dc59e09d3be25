// The database computes charges (GET_END_OF_THE_DAY_CASH, GET_CONTRACT_DETAILS)
// with its own PSQL functions, the windows with the C++ charge rules. Both must
// give the same double, bit for bit, or the cash balance and the windows drift
// apart by a stotinka now and then.
#include "BusinessUtils.h"
#include "TestDb.h"
#include "money/ChargeRules.h"
#include "db/FbError.h"
#include "db/FbStatement.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

class ChargeSql : public ::testing::Test {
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
    QTemporaryDir dir;
    QString path;
    FbConnection conn;
    FbTransaction tra{conn};
};

std::string fmt(double x)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", x);
    return b;
}

// One case of a charge slot; values are passed as parameters so that the
// server receives exactly the doubles the C++ side computes with.
struct ChargeCase {
    int days;
    int term;
    double amount;
    double rate;
    int way;
    double minimum;
};

std::string describe(const ChargeCase& c)
{
    return "days=" + std::to_string(c.days) + " term=" + std::to_string(c.term) + " amount=" + fmt(c.amount) +
           " rate=" + fmt(c.rate) + " way=" + std::to_string(c.way) + " minimum=" + fmt(c.minimum);
}

// The four figures the database gives for one case.
struct SqlFigures {
    double raw;        // CHARGE_FOR_DAYS
    double interest;   // CALCULATE_INTEREST
    double penalty;    // CALCULATE_PENALTY
};

class ChargeQuery {
public:
    explicit ChargeQuery(FbTransaction& tra) : st(tra)
    {
        st.prepare(QStringLiteral(
            "select CHARGE_FOR_DAYS(:D, :T, :A, :R, :W, :M), "
            "CALCULATE_INTEREST(:A, :R, :D, :T, :W, :M), "
            "CALCULATE_PENALTY(:A, :R, :D, :T, :W) from RDB$DATABASE"));
    }
    SqlFigures run(const ChargeCase& c)
    {
        st.setParam(QStringLiteral("D"), c.days);
        st.setParam(QStringLiteral("T"), c.term);
        st.setParam(QStringLiteral("A"), c.amount);
        st.setParam(QStringLiteral("R"), c.rate);
        st.setParam(QStringLiteral("W"), c.way);
        st.setParam(QStringLiteral("M"), c.minimum);
        st.execute();
        if (!st.fetch()) throw std::runtime_error("no row");
        SqlFigures f{st.value(0).toDouble(), st.value(1).toDouble(), st.value(2).toDouble()};
        st.close();
        return f;
    }

private:
    FbStatement st;
};

// Deterministic cases over the whole range the program can meet: all ways,
// terms of a day to a year, up to 4000 days, loans up to 10 000 000.00.
std::vector<ChargeCase> generatedCases(int count)
{
    std::mt19937 gen(20240310u);
    std::uniform_int_distribution<int> wayDist(-1, 5), termDist(1, 365), dayDist(0, 4000), pick(0, 9);
    std::uniform_real_distribution<double> decade(0.0, 9.0);
    std::vector<ChargeCase> cases;
    cases.reserve(size_t(count));
    while (int(cases.size()) < count) {
        ChargeCase c{};
        c.way = wayDist(gen);
        const int p = pick(gen);
        c.term = p < 3 ? (p == 0 ? 30 : p == 1 ? 7 : 1) : termDist(gen);
        c.days = pick(gen) == 0 ? pick(gen) : dayDist(gen);
        // loans in stotinki, spread over every order of magnitude (some zero)
        const long long cents = pick(gen) == 0 ? 0 : std::llround(std::pow(10.0, decade(gen)));
        c.amount = double(cents) / 100;
        if (pick(gen) == 0) {
            c.rate = 0;
        } else if (c.way == CHARGE_LEVA_PER_DAY) {
            c.rate = std::uniform_int_distribution<int>(1, 100000)(gen) / 100.0;       // up to 1000 lv a day
        } else if (c.way == CHARGE_FIXED) {
            c.rate = std::uniform_int_distribution<int>(1, 10000000)(gen) / 100.0;
        } else {
            c.rate = std::uniform_int_distribution<int>(1, 50000)(gen) / 1000.0;       // up to 50 %
        }
        c.minimum = pick(gen) < 4 ? std::uniform_int_distribution<int>(1, 1000000)(gen) / 100.0 : 0;
        // compounding runs away over thousands of short terms; keep the result
        // inside what the money columns can hold (a double overflow is an
        // error in Firebird and infinity in C++)
        if (c.way == CHARGE_COMPOUND && c.rate > 0 &&
            double(c.days) / c.term * std::log1p(c.rate / 100) > 25)
            continue;
        cases.push_back(c);
    }
    return cases;
}

TEST_F(ChargeSql, FunctionsAgreeWithTheCppRulesBitForBit)
{
    const std::vector<ChargeCase> cases = generatedCases(5000);
    ChargeQuery query(tra);
    int mismatches = 0;
    int wayCount[7] = {};
    for (const ChargeCase& c : cases) {
        ++wayCount[c.way + 1];
        const SqlFigures sql = query.run(c);
        const double raw = ChargeForDays(c.days, c.term, c.amount, c.rate, c.way, c.minimum);
        const double interest = Charge(c.days, c.term, c.amount, c.rate, c.way, c.minimum);
        const double penalty = PenaltyCharge(c.days, c.term, c.amount, c.rate, c.way);
        if (sql.raw != raw || sql.interest != interest || sql.penalty != penalty) {
            if (++mismatches <= 20)
                ADD_FAILURE() << describe(c) << "\n  CHARGE_FOR_DAYS " << fmt(sql.raw) << " vs ChargeForDays " << fmt(raw)
                              << "\n  CALCULATE_INTEREST " << fmt(sql.interest) << " vs Charge " << fmt(interest)
                              << "\n  CALCULATE_PENALTY " << fmt(sql.penalty) << " vs PenaltyCharge " << fmt(penalty);
        }
        // the interest the database adds is the rounded rule with 0 days taken as 1
        EXPECT_EQ(interest, roundx(2, ChargeForDays(c.days == 0 ? 1 : c.days, c.term, c.amount, c.rate, c.way, c.minimum)))
            << describe(c);
    }
    EXPECT_EQ(mismatches, 0);
    for (int w = 0; w < 7; ++w) EXPECT_GT(wayCount[w], 300) << "way " << w - 1;
}

TEST_F(ChargeSql, RoundxAgreesWithTheCppRounding)
{
    FbStatement st(tra);
    st.prepare(QStringLiteral("select ROUNDX(:P, :X) from RDB$DATABASE"));
    std::mt19937 gen(7u);
    std::uniform_int_distribution<int> halves(-5000000, 5000000), digits(0, 9);
    std::uniform_real_distribution<double> any(-1e7, 1e7);
    int mismatches = 0;
    for (int i = 0; i < 3000; ++i) {
        // two thirds: halves at the third decimal, where the rounding direction matters
        const int p = i % 3 == 2 ? digits(gen) : 2;
        const double x = i % 3 == 2 ? any(gen) : halves(gen) / 1000.0 + 0.005;
        st.setParam(QStringLiteral("P"), p);
        st.setParam(QStringLiteral("X"), x);
        st.execute();
        ASSERT_TRUE(st.fetch());
        const double sql = st.value(0).toDouble();
        st.close();
        if (sql != roundx(p, x) && ++mismatches <= 20)
            ADD_FAILURE() << "p=" << p << " x=" << fmt(x) << ": ROUNDX " << fmt(sql) << " vs roundx " << fmt(roundx(p, x));
    }
    EXPECT_EQ(mismatches, 0);
}

// The worked examples of the charge rules: loan 1000, term 30 unless stated.
TEST_F(ChargeSql, WorkedExamples)
{
    struct Example {
        const char* what;
        ChargeCase c;
        double interest;   // rounded charge of the slot
    };
    const Example examples[] = {
        {"per term, 15 of 30 days at 10%", {15, 30, 1000, 10, CHARGE_PER_TERM, 0}, 50.00},
        {"monthly, 45 days at 10%", {45, 30, 1000, 10, CHARGE_MONTHLY, 0}, 150.00},
        {"monthly on a 60-day term, 45 days at 10%", {45, 60, 1000, 10, CHARGE_MONTHLY, 0}, 150.00},
        {"daily, 10 days at 0.5%", {10, 30, 1000, 0.5, CHARGE_DAILY, 0}, 50.00},
        {"compound, two full terms at 10%", {60, 30, 1000, 10, CHARGE_COMPOUND, 0}, 210.00},
        {"compound, a term and a half at 10%", {45, 30, 1000, 10, CHARGE_COMPOUND, 0}, 155.00},
        {"compound, 61 days: third term one day", {61, 30, 1000, 10, CHARGE_COMPOUND, 0}, 214.03},
        {"leva per day, 10 days at 2 lv", {10, 30, 1000, 2, CHARGE_LEVA_PER_DAY, 0}, 20.00},
        {"fixed 15 lv whatever the days", {77, 30, 1000, 15, CHARGE_FIXED, 0}, 15.00},
        {"no charging, minimum ignored", {15, 30, 1000, 10, CHARGE_NONE, 5}, 0.00},
        {"minimum above the charge", {1, 30, 100, 1, CHARGE_PER_TERM, 2}, 2.00},
        {"minimum below the charge", {30, 30, 100, 10, CHARGE_PER_TERM, 2}, 10.00},
        {"zero rate: no minimum", {1, 30, 100, 0, CHARGE_PER_TERM, 2}, 0.00},
        {"zero amount: no minimum", {1, 30, 0, 1, CHARGE_PER_TERM, 2}, 0.00},
        {"zero days count as one", {0, 30, 1000, 10, CHARGE_PER_TERM, 0}, 3.33},
        {"half a stotinka rounds up: 1.005", {1, 1, 1.005, 100, CHARGE_PER_TERM, 0}, 1.01},
        {"half a stotinka rounds up: 2.345", {1, 1, 2.345, 100, CHARGE_PER_TERM, 0}, 2.35},
        {"0.285 rounds to 0.29", {1, 1, 0.285, 100, CHARGE_PER_TERM, 0}, 0.29},
    };
    ChargeQuery query(tra);
    for (const Example& e : examples) {
        SCOPED_TRACE(e.what);
        const SqlFigures sql = query.run(e.c);
        EXPECT_EQ(sql.interest, e.interest);
        EXPECT_EQ(Charge(e.c.days, e.c.term, e.c.amount, e.c.rate, e.c.way, e.c.minimum), e.interest);
        EXPECT_EQ(sql.raw, ChargeForDays(e.c.days, e.c.term, e.c.amount, e.c.rate, e.c.way, e.c.minimum));
    }
    // zero days: the unrounded rule charges nothing, the minimum included
    EXPECT_EQ(query.run({0, 30, 1000, 10, CHARGE_PER_TERM, 5}).raw, 0.0);
}

TEST_F(ChargeSql, PenaltyExamples)
{
    struct Example {
        const char* what;
        ChargeCase c;   // minimum is never passed to the penalty
        double penalty;
    };
    const Example examples[] = {
        {"no overdue days", {0, 30, 1000, 2, CHARGE_LEVA_PER_DAY, 0}, 0.00},
        {"negative overdue days", {-3, 30, 1000, 2, CHARGE_LEVA_PER_DAY, 0}, 0.00},
        {"30 days at 2 lv a day", {30, 30, 1000, 2, CHARGE_LEVA_PER_DAY, 0}, 60.00},
        {"30 days at 10% per term", {30, 30, 1000, 10, CHARGE_PER_TERM, 0}, 100.00},
        {"8 days at 0.5% daily", {8, 30, 800, 0.5, CHARGE_DAILY, 0}, 32.00},
        {"one day, rounded half up", {1, 1, 2.345, 100, CHARGE_PER_TERM, 0}, 2.35},
    };
    FbStatement st(tra);
    st.prepare(QStringLiteral("select CALCULATE_PENALTY(:A, :R, :D, :T, :W) from RDB$DATABASE"));
    for (const Example& e : examples) {
        SCOPED_TRACE(e.what);
        st.setParam(QStringLiteral("A"), e.c.amount);
        st.setParam(QStringLiteral("R"), e.c.rate);
        st.setParam(QStringLiteral("D"), e.c.days);
        st.setParam(QStringLiteral("T"), e.c.term);
        st.setParam(QStringLiteral("W"), e.c.way);
        st.execute();
        ASSERT_TRUE(st.fetch());
        EXPECT_EQ(st.value(0).toDouble(), e.penalty);
        st.close();
        EXPECT_EQ(PenaltyCharge(e.c.days, e.c.term, e.c.amount, e.c.rate, e.c.way), e.penalty);
    }
}

TEST_F(ChargeSql, RoundxRefusesMoreThanNineDecimals)
{
    FbStatement st(tra);
    st.prepare(QStringLiteral("select ROUNDX(:P, 1e0) from RDB$DATABASE"));
    st.setParam(QStringLiteral("P"), 10);
    try {
        st.execute();
        st.fetch();
        FAIL() << "ROUNDX(10, 1) gave a value";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Невалидна стойност на параметъра p в roundx()!"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("p=10"))) << e.what();
    }
}

} // namespace
