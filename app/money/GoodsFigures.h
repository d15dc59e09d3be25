#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <utility>

// The money of obtained goods, their sale and their invoices: pure figures
// the windows and documents only call. Every amount is rounded to stotinki
// (roundx(2, ...)) where it is computed, so what is shown, compared, paid
// and printed is the same number.
namespace Goods {

// The gross price that covers `minSalePrice` with VAT ("Сметни продажна цена с ДДС").
double PriceWithVat(double minSalePrice, double vatPercent);
// The net part of a gross price: gross ÷ (1 + VAT), in stotinki.
double PriceWithoutVat(double gross, double vatPercent);

// The calculated columns of a sold row of the goods register.
struct TSaleFigures {
    double dds = 0;              // "ДДС": the VAT inside the sale price
    double minSalePriceD = 0;    // "Търсена цена" as shown
    double razlikaD = 0;         // "Разлика" as shown
    double razlika = 0;          // the difference owed to the former owner, whatever the display switch
};
TSaleFigures SaleFigures(double soldPrice, double minSalePrice, double vatPercent, bool obscureSalePrice);

// The required price of a pledge taken over from a contract: the active
// amount, the interest and the storage fee for the contract term, and the
// overdue fee already charged.
struct TContractCharges {
    double activeAmount = 0;
    int term = 0;
    double rate1 = 0, min1 = 0, rate2 = 0, min2 = 0;
    int way1 = -1, way2 = -1;
    double overdue = 0;
};
double RequiredPrice(const TContractCharges& c);

// Whether a difference is there to pay back: compared in whole stotinki, so
// what float noise leaves of an exact cover (8.9e-16) is nothing to pay.
bool HasDifferenceToPay(double razlika);

// A sale note's price split: net rounded to stotinki, VAT what is left, so
// the two always add up to the price printed.
struct TSaleNote {
    double net = 0, vat = 0;
};
TSaleNote SaleNoteFigures(double price, double vatPercent);

// One invoice line: quantity and unit price without VAT.
struct TInvoiceLine {
    double qty = 0, price = 0;
    QString text = {};
};
double LineSum(double qty, double price);   // rounded to stotinki

// Footers of an invoice: base = sum of the rounded lines, VAT = the rounded
// base × rate, total = base + VAT.
struct TInvoiceSums {
    double base = 0, vat = 0, total = 0;
};
TInvoiceSums InvoiceSums(std::span<const TInvoiceLine> lines, double ratePercent);
// An invoice for sold goods: the total is what the buyer paid (the gross sale
// prices), the base is summed from the lines and the VAT is what is left
// between them, so the invoice agrees with the cash taken in.
TInvoiceSums GoodsInvoiceSums(std::span<const TInvoiceLine> lines, double grossPaid);
// The sums of a kept invoice, as its window shows and prints them: the lines at
// the rate, unless the invoice was made for sold goods (goodsGross >= 0, what
// they brought) and its lines still say so, when the goods' gross is the total.
TInvoiceSums KeptInvoiceSums(std::span<const TInvoiceLine> lines, double ratePercent, double goodsGross);

// How many printed lines an invoice takes: 2 for a text longer than 44 characters.
int InvoicePrintLines(std::span<const TInvoiceLine> lines);

// "№" of an invoice: padded with leading zeros to 10 characters; a longer text keeps its last 10.
QString PadNumber10(const QString& text);
// A whole number typed by the operator (blanks around allowed); nullopt when it is not one.
std::optional<qint64> ParseWholeNumber(const QString& text);

// The condition notes of a scrapped item: the old notes, a line of 42 "-",
// "БРАКУВАНО " with the date, another line of 42 "-", then the remarks when given.
QString ScrapStatusText(const QString& oldStatus, const QDate& day, const QString& remarks = QString());
constexpr int kItemStatusSize = 200;

// Quick periods of the registers: Monday to the next Sunday counted as the
// shop does (Sunday opens the week after it), and the calendar month.
std::pair<QDate, QDate> ThisWeek(const QDate& today);
std::pair<QDate, QDate> ThisMonth(const QDate& today);

} // namespace Goods
