/*
 * Checks the Bulgarian wording of amounts against tables of inputs and expected strings. Rows go
 * through NumberToWords for bare numbers, MoneyToWords for amounts with currency, or
 * MoneyToWordsIn for a currency chosen by number, and the whole result is compared, so a wrong
 * space or a misplaced "и" fails. The number tables climb group by group from units to milliards,
 * then cover gender, rounding, sign and range. The money tables build on those words and add the
 * currency name and the fraction.
 */
#include "AmountInWords.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

// Readable Cyrillic in failure messages.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The expected words are UTF-8 string literals. The checks convert them with QString::fromUtf8,
// because QString compares UTF-16 text.
struct NumberCase {
    double amount;
    const char *words;
};

// Like NumberCase, but the row also picks the gender that the final one or two has to agree with.
struct GenderCase {
    WordGender gender;
    double amount;
    const char *words;
};

// Rows are checked with EXPECT, so one wrong amount does not hide the ones after it in the same
// table.
void checkMasculine(std::initializer_list<NumberCase> cases)
{
    for (const auto &c : cases) {
        // Names the failing row, since the loop gives the same source position for each row.
        // std::fixed keeps large amounts readable: 999999999999 would otherwise print as 1e+12,
        // the same as the first amount out of range.
        SCOPED_TRACE(testing::Message() << "amount " << std::fixed << c.amount);
        EXPECT_EQ(NumberToWords(WordGender::Masculine, c.amount), QString::fromUtf8(c.words));
    }
}

// Uses the default currency words of MoneyToWords. Amounts with other words are checked in their
// own tests.
void checkMoney(std::initializer_list<NumberCase> cases)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << std::fixed << c.amount);
        EXPECT_EQ(MoneyToWords(c.amount), QString::fromUtf8(c.words));
    }
}

// Zero gives an empty text and not a word for zero. MoneyToWords shows the effect: its result for
// 0 is " лева", with the blank left in front.
TEST(NumberToWords, UnitsAndZero)
{
    checkMasculine({
        {0, ""},
        {1, "един"},
        {2, "два"},
        {3, "три"},
        {4, "четири"},
        {5, "пет"},
        {6, "шест"},
        {7, "седем"},
        {8, "осем"},
        {9, "девет"},
    });
}

TEST(NumberToWords, Teens)
{
    checkMasculine({
        {10, "десет"},
        {11, "единадесет"},
        {12, "дванадесет"},
        {13, "тринадесет"},
        {14, "четиринадесет"},
        {15, "петнадесет"},
        {16, "шестнадесет"},
        {17, "седемнадесет"},
        {18, "осемнадесет"},
        {19, "деветнадесет"},
    });
}

// "и" joins tens and units only when both are present: 21 is "двадесет и един", while 30 stays one
// word.
TEST(NumberToWords, TensWithAndWithoutAnd)
{
    checkMasculine({
        {20, "двадесет"},
        {21, "двадесет и един"},
        {22, "двадесет и два"},
        {30, "тридесет"},
        {35, "тридесет и пет"},
        {40, "четиридесет"},
        {50, "петдесет"},
        {60, "шестдесет"},
        {70, "седемдесет"},
        {80, "осемдесет"},
        {90, "деветдесет"},
        {99, "деветдесет и девет"},
    });
}

// A group takes a single "и", in front of its last word. So 120 is "сто и двадесет", but in 125
// the "и" moves on to the five: "сто двадесет и пет".
TEST(NumberToWords, Hundreds)
{
    checkMasculine({
        {100, "сто"},
        {101, "сто и един"},
        {105, "сто и пет"},
        {110, "сто и десет"},
        {111, "сто и единадесет"},
        {119, "сто и деветнадесет"},
        {120, "сто и двадесет"},
        {125, "сто двадесет и пет"},
        {200, "двеста"},
        {202, "двеста и два"},
        {250, "двеста и петдесет"},
        {300, "триста"},
        {313, "триста и тринадесет"},
        {400, "четиристотин"},
        {500, "петстотин"},
        {600, "шестстотин"},
        {700, "седемстотин"},
        {800, "осемстотин"},
        {900, "деветстотин"},
        {999, "деветстотин деветдесет и девет"},
    });
}

// The count of thousands is feminine whatever gender is asked for: 21005 gives "двадесет и една
// хиляди" even in this masculine table. One thousand is the bare "хиляда" with no count before it.
// A rest with its own "и" gets no second one in front, so 1021 is "хиляда двадесет и един", while
// 1010 is "хиляда и десет".
TEST(NumberToWords, Thousands)
{
    checkMasculine({
        {1000, "хиляда"},
        {1001, "хиляда и един"},
        {1002, "хиляда и два"},
        {1010, "хиляда и десет"},
        {1021, "хиляда двадесет и един"},
        {1100, "хиляда и сто"},
        {1999, "хиляда деветстотин деветдесет и девет"},
        {2000, "две хиляди"},
        {2001, "две хиляди и един"},
        {3021, "три хиляди двадесет и един"},
        {12345, "дванадесет хиляди триста четиридесет и пет"},
        {21005, "двадесет и една хиляди и пет"},
        {22000, "двадесет и две хиляди"},
        {100000, "сто хиляди"},
        {101000, "сто и една хиляди"},
        {111000, "сто и единадесет хиляди"},
        {999999, "деветстотин деветдесет и девет хиляди деветстотин деветдесет и девет"},
    });
}

// Millions are counted in the masculine and, unlike one thousand, keep the count "един". The
// singular "милион" is for exactly one: 21000000 ends in one and still reads "милиона".
TEST(NumberToWords, Millions)
{
    checkMasculine({
        {1000000, "един милион"},
        {1000001, "един милион и един"},
        {1001000, "един милион и хиляда"},
        {1100000, "един милион и сто хиляди"},
        {1120000, "един милион сто и двадесет хиляди"},
        {1234567, "един милион двеста тридесет и четири хиляди петстотин шестдесет и седем"},
        {2000000, "два милиона"},
        {5000021, "пет милиона двадесет и един"},
        {21000000, "двадесет и един милиона"},
        {101000000, "сто и един милиона"},
    });
}

// Same pattern as the millions, one group higher. The last row, 999999999999, is the largest whole
// number that still gives words; one more is out of range.
TEST(NumberToWords, Milliards)
{
    checkMasculine({
        {1e9, "един милиард"},
        {1000000005, "един милиард и пет"},
        {1001000000, "един милиард и един милион"},
        {1000001000, "един милиард и хиляда"},
        {2e9, "два милиарда"},
        {22e9, "двадесет и два милиарда"},
        {999999999999.0,
         "деветстотин деветдесет и девет милиарда деветстотин деветдесет и девет милиона "
         "деветстотин деветдесет и девет хиляди деветстотин деветдесет и девет"},
    });
}

// "и" goes in front of the lowest non-zero group that has no "и" of its own,
// even when a lower group already holds one.
TEST(NumberToWords, BetweenGroupsAndBeforeLowestGroupWithoutOwnAnd)
{
    // Take 1002021, which splits into 1, 2 and 21. The lowest group, 21, already has an "и", so
    // the joining one goes before the two thousand. In 2000300021 the empty group of millions is
    // passed over and the "и" lands before "триста хиляди".
    checkMasculine({
        {1002021, "един милион и две хиляди двадесет и един"},
        {1100021, "един милион и сто хиляди двадесет и един"},
        {2000300021, "два милиарда и триста хиляди двадесет и един"},
    });
}

// Gender reaches only a final one or two of the lowest group. Eleven and twelve do not change, and
// the higher groups keep their own gender: 2000000 is "два милиона" in the feminine too, and
// 2002002 differs between neuter and masculine only in its last word.
TEST(NumberToWords, FeminineAndNeuterUnits)
{
    const GenderCase cases[] = {
        {WordGender::Feminine, 1, "една"},
        {WordGender::Feminine, 2, "две"},
        {WordGender::Feminine, 11, "единадесет"},
        {WordGender::Feminine, 12, "дванадесет"},
        {WordGender::Feminine, 21, "двадесет и една"},
        {WordGender::Feminine, 102, "сто и две"},
        {WordGender::Feminine, 1001, "хиляда и една"},
        {WordGender::Feminine, 1000001, "един милион и една"},
        {WordGender::Feminine, 2000000, "два милиона"},
        {WordGender::Neuter, 1, "едно"},
        {WordGender::Neuter, 2, "две"},
        {WordGender::Neuter, 31, "тридесет и едно"},
        {WordGender::Neuter, 101, "сто и едно"},
        {WordGender::Neuter, 2002002, "два милиона две хиляди и две"},
        {WordGender::Neuter, 1001001001, "един милиард един милион хиляда и едно"},
        {WordGender::Masculine, 2002002, "два милиона две хиляди и два"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "gender " << static_cast<int>(c.gender) << " amount "
                                        << std::fixed << c.amount);
        EXPECT_EQ(NumberToWords(c.gender, c.amount), QString::fromUtf8(c.words));
    }
}

TEST(NumberToWords, WholePartIsTakenAfterRoundingToStotinki)
{
    checkMasculine({
        {12.50, "дванадесет"},
        {12.994, "дванадесет"},
        {12.996, "тринадесет"},
        {12.999, "тринадесет"},
        {0.4, ""},
        {999.999, "хиляда"},
    });
}

// The sign becomes a leading "минус" and the words are those of the magnitude. Rounding follows
// the magnitude too, so -12.999 goes away from zero to thirteen.
TEST(NumberToWords, NegativeAmounts)
{
    checkMasculine({
        {-5, "минус пет"},
        {-1250, "минус хиляда двеста и петдесет"},
        {-2000000, "минус два милиона"},
        {-12.999, "минус тринадесет"},
    });
    EXPECT_EQ(NumberToWords(WordGender::Feminine, -21), QString::fromUtf8("минус двадесет и една"));
}

// An amount that cannot be worded gives an empty text, the same result as for zero, so the text
// alone does not tell a caller which of the two it was.
TEST(NumberToWords, OutsideTheRangeGivesNoWords)
{
    EXPECT_TRUE(NumberToWords(WordGender::Masculine, 1e12).isEmpty());
    // Below the limit as given, but rounding to two decimals makes it 1e12, so the range has to be
    // checked on the rounded value.
    EXPECT_TRUE(NumberToWords(WordGender::Masculine, 999999999999.996).isEmpty());
    EXPECT_TRUE(NumberToWords(WordGender::Masculine, -5e12).isEmpty());
    EXPECT_TRUE(NumberToWords(WordGender::Masculine, std::numeric_limits<double>::quiet_NaN()).isEmpty());
    EXPECT_TRUE(NumberToWords(WordGender::Masculine, std::numeric_limits<double>::infinity()).isEmpty());
}

TEST(NumberToWords, DocumentedExamples)
{
    checkMasculine({
        {5, "пет"},
        {21, "двадесет и един"},
        {110, "сто и десет"},
        {125, "сто двадесет и пет"},
        {1000, "хиляда"},
        {1005, "хиляда и пет"},
        {1250, "хиляда двеста и петдесет"},
        {2500, "две хиляди и петстотин"},
        {21000, "двадесет и една хиляди"},
        {2000000, "два милиона"},
        {0, ""},
        {-5, "минус пет"},
    });
}

// Covers the joints between words and currency: the fraction is left out when it rounds to zero,
// as 12.999 does by becoming 13.00, and the currency word stays "лева" after a number ending in
// one.
TEST(MoneyToWords, DocumentedExamples)
{
    checkMoney({
        {12.50, "дванадесет лева и 50 ст."},
        {1250.05, "хиляда двеста и петдесет лева и 05 ст."},
        {7, "седем лева"},
        {0, " лева"},
        {12.999, "тринадесет лева"},
        {100, "сто лева"},
        {101, "сто и един лева"},
        {1000000, "един милион лева"},
        {1001, "хиляда и един лева"},
    });
}

TEST(MoneyToWords, Stotinki)
{
    checkMoney({
        {0.01, " лева и 01 ст."},
        {0.99, " лева и 99 ст."},
        {1.10, "един лева и 10 ст."},
        {2.09, "два лева и 09 ст."},
        {123456.78, "сто двадесет и три хиляди четиристотин петдесет и шест лева и 78 ст."},
        {3.125, "три лева и 12 ст."}, // halves of a stotinka go to the even one
        {3.375, "три лева и 38 ст."},
        {3.004, "три лева"},
        {21000.3, "двадесет и една хиляди лева и 30 ст."},
        {999999999999.99,
         "деветстотин деветдесет и девет милиарда деветстотин деветдесет и девет милиона "
         "деветстотин деветдесет и девет хиляди деветстотин деветдесет и девет лева и 99 ст."},
    });
}

// Below zero the fraction is dropped from the text: -12.50 reads the same as -12 would.
TEST(MoneyToWords, NegativeAmountsHaveNoStotinki)
{
    checkMoney({
        {-7, "минус седем лева"},
        {-12.50, "минус дванадесет лева"},
        {-1250.05, "минус хиляда двеста и петдесет лева"},
    });
}

// The arguments are the currency, the name of the fraction and the joining word. Replacing them
// leaves the gender masculine, hence "един евро" here, where MoneyToWordsIn gives "едно евро".
TEST(MoneyToWords, CurrencyWordsCanBeGiven)
{
    EXPECT_EQ(MoneyToWords(21.05, QStringLiteral("евро"), QStringLiteral("цента"), QStringLiteral("и")),
              QString::fromUtf8("двадесет и един евро и 05 цента"));
}

} // namespace

// Euro amounts: "евро" is neuter, the cent masculine and written in words.
TEST(MoneyToWordsIn, EuroGenders)
{
    // Unlike MoneyToWords, a whole part of zero is spoken as "нула". "цент" is used for exactly
    // one: 0.01 gives "един цент", but 0.21 gives "двадесет и един цента".
    const NumberCase cases[] = {
        {1, "едно евро"},
        {2, "две евро"},
        {21, "двадесет и едно евро"},
        {22, "двадесет и две евро"},
        {1000, "хиляда евро"},
        {2000, "две хиляди евро"},
        {2000000, "два милиона евро"},
        {1000001, "един милион и едно евро"},
        {0.01, "нула евро и един цент"},
        {0.02, "нула евро и два цента"},
        {0.21, "нула евро и двадесет и един цента"},
        {2.22, "две евро и двадесет и два цента"},
        {12.50, "дванадесет евро и петдесет цента"},
        {2000000.99, "два милиона евро и деветдесет и девет цента"},
        {0.999, "едно евро"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << std::fixed << c.amount);
        // Currency 2 is the euro and currency 1 the lev.
        EXPECT_EQ(MoneyToWordsIn(2, c.amount), QString::fromUtf8(c.words));
    }
}

// Leva keep the words of the documents as they always were.
TEST(MoneyToWordsIn, LevaAsBefore)
{
    // Compares the two functions with each other and repeats no words, so the wording itself is
    // held only by the MoneyToWords tables.
    for (double v : {1.0, 2.0, 21.0, 12.5, 2000000.05})
        EXPECT_EQ(MoneyToWordsIn(1, v), MoneyToWords(v));
}
