// The money of goods sales and invoices, case by case.
#include "AmountInWords.h"
#include "money/GoodsFigures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Goods;

TEST(GoodsFigures, PricesWithAndWithoutVat)
{
    struct Case {
        double base, vat, withVat;
    };
    // The result is rounded to stotinki: 83.33 with 20 % is 99.996 and becomes 100, and 10.004
    // gives 12.0048 and becomes 12.00. A rate of 0 leaves the price as it is.
    for (const Case& c : std::vector<Case>{{100, 20, 120}, {83.33, 20, 100}, {0.05, 20, 0.06}, {10.004, 20, 12.0}, {99.99, 0, 99.99}}) {
        EXPECT_DOUBLE_EQ(PriceWithVat(c.base, c.vat), c.withVat) << c.base;
    }
    EXPECT_DOUBLE_EQ(PriceWithoutVat(120, 20), 100);
    EXPECT_DOUBLE_EQ(PriceWithoutVat(99.99, 20), 83.33);   // 83.325 half away from zero
    // 0.01 / 1.2 is about 0.0083 and rounds back up to 0.01, so the smallest price does not
    // vanish.
    EXPECT_DOUBLE_EQ(PriceWithoutVat(0.01, 20), 0.01);
}

// The difference is the sold price without VAT less the required price: 99.99 gives 83.33, and
// 83.33 - 80 = 3.33, with 99.99 - 83.33 = 16.66 left as VAT. When the switch is on and there is a
// gain, the sold price is shown as the required one and the shown difference is 0, while razlika
// keeps the real figure.
TEST(GoodsFigures, SoldRowColumns)
{
    struct Case {
        double sold, required, vat;
        bool obscure;
        double dds, requiredShown, differenceShown, difference;
    };
    const std::vector<Case> cases = {
        {120, 80, 20, false, 20, 80, 20, 20},
        {120, 80, 20, true, 20, 120, 0, 20},      // the switch hides the required price, not the debt
        {120, 110, 20, false, 20, 110, -10, -10}, // a loss shows in both modes
        {120, 110, 20, true, 20, 110, -10, -10},
        {99.99, 80, 20, false, 16.66, 80, 3.33, 3.33},
        {50, 50, 0, false, 0, 50, 0, 0},
    };
    for (const Case& c : cases) {
        const TSaleFigures f = SaleFigures(c.sold, c.required, c.vat, c.obscure);
        EXPECT_DOUBLE_EQ(f.dds, c.dds) << c.sold << " " << c.required;
        EXPECT_DOUBLE_EQ(f.minSalePriceD, c.requiredShown) << c.sold << " " << c.required;
        EXPECT_DOUBLE_EQ(f.razlikaD, c.differenceShown) << c.sold << " " << c.required;
        EXPECT_DOUBLE_EQ(f.razlika, c.difference) << c.sold << " " << c.required;
    }
}

TEST(GoodsFigures, ADifferenceIsPaidInWholeStotinki)
{
    // Amounts are judged after rounding to stotinki, so float noise and 0.004 both count as
    // nothing. A negative difference is not something to pay either.
    EXPECT_FALSE(HasDifferenceToPay(8.9e-16));
    EXPECT_FALSE(HasDifferenceToPay(0.004));
    EXPECT_TRUE(HasDifferenceToPay(0.005));   // rounds to a stotinka
    EXPECT_TRUE(HasDifferenceToPay(25));
    EXPECT_FALSE(HasDifferenceToPay(-3));
    // a sale that exactly covers the debt leaves nothing, whatever float noise says
    EXPECT_FALSE(HasDifferenceToPay(SaleFigures(0.3 * 3 * 1.2, 0.9, 20, false).razlika));
}

TEST(GoodsFigures, SaleNoteAddsUpToItsPrice)
{
    struct Case {
        double price, vat, net, vatPart;
    };
    // The VAT part is what remains after the rounded net, so the two always make up the price: 10
    // at 9 % gives 9.17 and 0.83. For 0.01 the net takes the whole stotinka and the VAT is 0.
    for (const Case& c : std::vector<Case>{{99.99, 20, 83.33, 16.66}, {120, 20, 100, 20}, {0.01, 20, 0.01, 0}, {10, 9, 9.17, 0.83}}) {
        const TSaleNote n = SaleNoteFigures(c.price, c.vat);
        EXPECT_DOUBLE_EQ(n.net, c.net) << c.price;
        EXPECT_DOUBLE_EQ(n.vat, c.vatPart) << c.price;
        // Compared with a tolerance, since adding two doubles need not give exactly the same
        // double as the price.
        EXPECT_NEAR(n.net + n.vat, c.price, 1e-9) << c.price;
    }
}

TEST(GoodsFigures, InvoiceFooters)
{
    struct Case {
        std::vector<TInvoiceLine> lines;
        double rate, base, vat, total;
    };
    // VAT is taken on the sum of the rounded lines and rounded itself: 0.26 * 0.2 = 0.052 becomes
    // 0.05. An invoice without lines gives zeros.
    const std::vector<Case> cases = {
        {{{2, 10}, {1, 5.5}}, 20, 25.50, 5.10, 30.60},
        {{{2, 10}, {1, 5.5}}, 0, 25.50, 0, 25.50},
        {{{3, 0.333}}, 20, 1.00, 0.20, 1.20},             // the line is rounded before it is summed
        {{{1, 0.125}, {1, 0.125}}, 20, 0.26, 0.05, 0.31}, // 0.13 + 0.13, not 0.25
        {{}, 20, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TInvoiceSums s = InvoiceSums(c.lines, c.rate);
        EXPECT_DOUBLE_EQ(s.base, c.base);
        EXPECT_DOUBLE_EQ(s.vat, c.vat);
        EXPECT_DOUBLE_EQ(s.total, c.total);
        EXPECT_NEAR(s.base + s.vat, s.total, 1e-9);
    }
    // goods sold for 99.99 with VAT: the line carries 83.33, the VAT is the rest
    const std::vector<TInvoiceLine> sold = {{1, PriceWithoutVat(99.99, 20)}};
    // The paid total is given and the VAT is the rest of it, 99.99 - 83.33 = 16.66. Taking 20 % of
    // 83.33 would round to 16.67 and bring the invoice to 100.00, a stotinka more than was paid.
    const TInvoiceSums g = GoodsInvoiceSums(sold, 99.99);
    EXPECT_DOUBLE_EQ(g.base, 83.33);
    EXPECT_DOUBLE_EQ(g.vat, 16.66);
    EXPECT_DOUBLE_EQ(g.total, 99.99);
    EXPECT_EQ(MoneyToWords(30.60), QStringLiteral("тридесет лева и 60 ст."));
    EXPECT_EQ(MoneyToWords(g.total), QStringLiteral("деветдесет и девет лева и 99 ст."));
}

TEST(GoodsFigures, PrintedLinesNumbersAndScrapNotes)
{
    // Texts of 20, 50 and 10 characters are expected to take 4 printed lines, so the result is
    // more than a count of the invoice lines.
    const std::vector<TInvoiceLine> lines = {{1, 1, QString(20, u'a')}, {1, 1, QString(50, u'b')}, {1, 1, QString(10, u'c')}};
    EXPECT_EQ(InvoicePrintLines(lines), 4);
    EXPECT_EQ(PadNumber10(QStringLiteral("1")), QStringLiteral("0000000001"));
    // A number longer than ten digits keeps its last ten, losing the leading 12 here.
    EXPECT_EQ(PadNumber10(QStringLiteral("123456789012")), QStringLiteral("3456789012"));
    EXPECT_EQ(ParseWholeNumber(QStringLiteral(" 42 ")).value_or(-1), 42);
    // What is tested is whether there is a value at all, so reading one of these as 0 would fail
    // too.
    for (const char* bad : {"", "4.2", "12a", "--1", "1e3"}) EXPECT_FALSE(ParseWholeNumber(QString::fromLatin1(bad))) << bad;
    const QString dashes(42, u'-');
    // With no earlier status the text begins at the dashes, without an empty line above them.
    // Otherwise the old status comes first and the extra note last, as the next check shows.
    EXPECT_EQ(ScrapStatusText(QString(), QDate(2024, 3, 5)), dashes + "\r\nБРАКУВАНО 05.03.2024\r\n" + dashes);
    EXPECT_EQ(ScrapStatusText(QStringLiteral("счупен"), QDate(2024, 3, 5), QStringLiteral("за части")),
              "счупен\r\n" + dashes + "\r\nБРАКУВАНО 05.03.2024\r\n" + dashes + "\r\nза части");
}

// On other days the week is the one that holds today, Monday to Sunday. A Sunday already points to
// the week ahead: 10 March 2024 gives 11 to 17 March.
TEST(GoodsFigures, QuickWeekStartsOnTheMondayAfterASunday)
{
    struct Case {
        QDate today, from, to;
    };
    for (const Case& c : std::vector<Case>{{QDate(2024, 3, 6), QDate(2024, 3, 4), QDate(2024, 3, 10)},    // Wednesday
                                           {QDate(2024, 3, 10), QDate(2024, 3, 11), QDate(2024, 3, 17)},  // Sunday
                                           {QDate(2024, 3, 4), QDate(2024, 3, 4), QDate(2024, 3, 10)}}) { // Monday
        EXPECT_EQ(ThisWeek(c.today).first, c.from) << c.today.toString().toStdString();
        EXPECT_EQ(ThisWeek(c.today).second, c.to);
    }
    // December must end within its own year, and February 2024 has 29 days.
    EXPECT_EQ(ThisMonth(QDate(2024, 12, 15)).second, QDate(2024, 12, 31));
    EXPECT_EQ(ThisMonth(QDate(2024, 2, 10)).second, QDate(2024, 2, 29));
}

TEST(GoodsFigures, RequiredPriceOfAContract)
{
    TContractCharges c;
    c.activeAmount = 1000;
    c.term = 30;
    c.rate1 = 10;
    c.way1 = 0;   // 10 % for the term
    c.rate2 = 0.1;
    c.way2 = 2;   // 0.1 % a day
    c.overdue = 5;
    // Both rates are taken on the active amount: 10 % of 1000 is 100, and 0.1 % a day over 30 days
    // is 30. The overdue 5 is added as it stands, as money, which makes 1135.
    EXPECT_DOUBLE_EQ(RequiredPrice(c), 1000 + 100 + 30 + 5);
}
