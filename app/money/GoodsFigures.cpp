#include "money/GoodsFigures.h"
#include "AppGlobals.h"

#include "BusinessUtils.h"
#include "money/ChargeRules.h"

#include <cmath>

namespace Goods {

double PriceWithVat(double minSalePrice, double vatPercent)
{
    return roundx(2, minSalePrice * (1 + vatPercent / 100));
}

double PriceWithoutVat(double gross, double vatPercent)
{
    return roundx(2, gross / (1 + vatPercent / 100));
}

TSaleFigures SaleFigures(double soldPrice, double minSalePrice, double vatPercent, bool obscureSalePrice)
{
    TSaleFigures f;
    const double net = PriceWithoutVat(soldPrice, vatPercent);
    f.dds = roundx(2, soldPrice - net);
    f.minSalePriceD = minSalePrice;
    f.razlika = roundx(2, net - minSalePrice);
    if (obscureSalePrice && minSalePrice < net) {
        f.minSalePriceD = soldPrice;
        f.razlikaD = 0;
    } else {
        f.razlikaD = f.razlika;
    }
    return f;
}

double RequiredPrice(const TContractCharges& c)
{
    return roundx(2, c.activeAmount + Charge(c.term, c.term, c.activeAmount, c.rate1, c.way1, c.min1) +
                         Charge(c.term, c.term, c.activeAmount, c.rate2, c.way2, c.min2) + c.overdue);
}

bool HasDifferenceToPay(double razlika)
{
    return std::isfinite(razlika) && roundx(2, razlika) >= 0.01;
}

TSaleNote SaleNoteFigures(double price, double vatPercent)
{
    TSaleNote n;
    n.net = PriceWithoutVat(price, vatPercent);
    n.vat = roundx(2, price - n.net);
    return n;
}

double LineSum(double qty, double price)
{
    return roundx(2, qty * price);
}

TInvoiceSums InvoiceSums(std::span<const TInvoiceLine> lines, double ratePercent)
{
    TInvoiceSums s;
    for (const TInvoiceLine& l : lines) s.base += LineSum(l.qty, l.price);
    s.base = roundx(2, s.base);
    s.vat = roundx(2, s.base * ratePercent / 100);
    s.total = roundx(2, s.base + s.vat);
    return s;
}

TInvoiceSums KeptInvoiceSums(std::span<const TInvoiceLine> lines, double ratePercent, double goodsGross)
{
    const TInvoiceSums plain = InvoiceSums(lines, ratePercent);
    if (goodsGross >= 0 && std::abs(plain.base - PriceWithoutVat(goodsGross, ratePercent)) < 0.005)
        return GoodsInvoiceSums(lines, goodsGross);
    return plain;
}

TInvoiceSums GoodsInvoiceSums(std::span<const TInvoiceLine> lines, double grossPaid)
{
    TInvoiceSums s;
    for (const TInvoiceLine& l : lines) s.base += LineSum(l.qty, l.price);
    s.base = roundx(2, s.base);
    s.total = roundx(2, grossPaid);
    s.vat = roundx(2, s.total - s.base);
    return s;
}

int InvoicePrintLines(std::span<const TInvoiceLine> lines)
{
    int n = 0;
    for (const TInvoiceLine& l : lines) n += l.text.size() > 44 ? 2 : 1;
    return n;
}

QString PadNumber10(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() >= 10) return t.right(10);
    return QString(10 - t.size(), QLatin1Char('0')) + t;
}

std::optional<qint64> ParseWholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (int i = 0; i < t.size(); ++i)
        if (!t[i].isDigit() && !(i == 0 && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))) return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString ScrapStatusText(const QString& oldStatus, const QDate& day, const QString& remarks)
{
    const QString dashes(42, QLatin1Char('-'));
    QString s = oldStatus;
    if (!s.trimmed().isEmpty()) s += QStringLiteral("\r\n");
    s += dashes + QStringLiteral("\r\n") + QStringLiteral("БРАКУВАНО ") + FormatDate(day) +
         QStringLiteral("\r\n") + dashes;
    if (!remarks.isEmpty()) s += QStringLiteral("\r\n") + remarks;
    return s;
}

std::pair<QDate, QDate> ThisWeek(const QDate& today)
{
    const int w = today.dayOfWeek() % 7 + 1;   // 1 Sunday ... 7 Saturday
    return {today.addDays(2 - w), today.addDays(8 - w)};
}

std::pair<QDate, QDate> ThisMonth(const QDate& today)
{
    const QDate first(today.year(), today.month(), 1);
    return {first, first.addMonths(1).addDays(-1)};
}

} // namespace Goods
