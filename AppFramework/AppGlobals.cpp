#include "AppGlobals.h"
#include "AmountInWords.h"
#include "BusinessUtils.h"

#include <atomic>

#include <QHash>

#include <QLocale>
#include <clocale>

QString ProgramTitle()
{
    return QStringLiteral("ИС Корвина");
}

QString FormatNumber(double v)
{
    return QString::number(v, 'g', 15);
}

QString DaysText(int days)
{
    return QString::number(days) + (days == 1 ? QStringLiteral(" ден") : QStringLiteral(" дни"));
}

QString FormatMoney(double v)
{
    if (v == 0) v = 0;   // no "-0.00"
    return QString::number(v, 'f', 2);
}

QString DateFormat()
{
    return QString::fromLatin1(kDateFormat);
}

QString FormatDate(const QDate& d)
{
    return d.isValid() ? d.toString(DateFormat()) : QString();
}

QString FormatDateTime(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QString::fromLatin1(kDateTimeFormat)) : QString();
}

QString FormatDateMinutes(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QString::fromLatin1(kDateMinutesFormat)) : QString();
}

QString FormatDocumentDate(const QDate& d)
{
    return FormatDate(d);
}

QString WithDateSeparator(const QString& text)
{
    // "dd/mm/yyyy" of a document means "under the program's date separator"
    if (text.size() != 10 || text[2] != u'/' || text[5] != u'/') return text;
    // Slashes in the right places are not enough: "12/ab/2024" comes back unchanged.
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!text[i].isDigit()) return text;
    QString out = text;
    out[2] = out[5] = u'.';
    return out;
}

QString FormatLongDate(const QDate& d)
{
    static const char* months[] = {"януари", "февруари", "март", "април", "май", "юни",
                                   "юли", "август", "септември", "октомври", "ноември", "декември"};
    if (!d.isValid()) return QString();
    return QStringLiteral("%1 %2 %3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QString::fromUtf8(months[d.month() - 1]))
        .arg(d.year());
}

QString ShortDayName(const QDate& d)
{
    static const char* names[] = {"пон", "вт", "ср", "чет", "пет", "съб", "нед"};
    return d.isValid() ? QString::fromUtf8(names[d.dayOfWeek() - 1]) : QString();
}

QDate ParseDate(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 3) return {};
    bool ok1, ok2, ok3;
    // toInt takes one digit or two, so "5.3.2024" and "05.03.2024" give the same day. A day that
    // does not exist, such as 31.2.2024, comes out of the QDate constructor invalid.
    const int d = parts[0].toInt(&ok1), m = parts[1].toInt(&ok2), y = parts[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3) return {};
    return QDate(y, m, d);
}

bool ParseNumber(const QString& text, double* out)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // On failure the caller's value is left as it was; a null out only tests the text.
    if (ok && out) *out = v;
    return ok;
}

qint64 UnixSecondsNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

void ApplyProgramFormats()
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(c);
}

namespace {
std::atomic<int> g_shopCurrency{CURRENCY_LEVA};
}

void SetShopCurrency(int code) { g_shopCurrency = code == CURRENCY_EURO ? CURRENCY_EURO : CURRENCY_LEVA; }
int ShopCurrency() { return g_shopCurrency; }
QString CurrencySymbolOf(int code)
{
    return code == CURRENCY_EURO ? QStringLiteral("€") : QStringLiteral("лв");
}
QString CurrencyWordOf(int code)
{
    return code == CURRENCY_EURO ? QStringLiteral("евро") : QStringLiteral("лева");
}
namespace {
int g_documentCurrency = 0;   // 0: the shop's
}
int DocumentCurrency() { return g_documentCurrency ? g_documentCurrency : ShopCurrency(); }
int CurrencyOfDay(const QDate& day) { return IsLevaDayOfEuroShop(day) ? CURRENCY_LEVA : ShopCurrency(); }
// Objects may be nested: the value found is kept, 0 included, and restored in reverse order of
// creation.
TDocumentCurrency::TDocumentCurrency(const QDate& issued) : m_previous(g_documentCurrency)
{
    g_documentCurrency = CurrencyOfDay(issued);
}
TDocumentCurrency::~TDocumentCurrency() { g_documentCurrency = m_previous; }

QString CurrencySymbol() { return CurrencySymbolOf(DocumentCurrency()); }
QString CurrencyWord() { return CurrencyWordOf(DocumentCurrency()); }
QString MoneyWithSymbol(double v) { return MoneyWithSymbolOf(DocumentCurrency(), v); }
QString MoneyWithSymbolOf(int code, double v) { return FormatMoney(v) + u' ' + CurrencySymbolOf(code); }
QString MoneyInWords(double v) { return MoneyToWordsIn(DocumentCurrency(), v); }
// 100 leva / 1.95583 = 51.129..., which gives 51.13 euro.
double LevaToEuro(double leva) { return roundx(2, leva / kLevaPerEuro); }

namespace {
QDate g_euroSince;
}
void SetEuroSince(const QDate& day) { g_euroSince = day; }
QDate EuroSince() { return g_euroSince; }
bool IsLevaDayOfEuroShop(const QDate& day)
{
    return ShopCurrency() == CURRENCY_EURO && g_euroSince.isValid() && day.isValid() && day < g_euroSince;
}
namespace {
QHash<int, QDate> g_branchEuroSince;
}
void SetBranchEuroSince(int branch, const QDate& day)
{
    if (day.isValid()) g_branchEuroSince.insert(branch, day);
    else g_branchEuroSince.remove(branch);
}
void ClearBranchEuroSince() { g_branchEuroSince.clear(); }
QDate EuroSinceOf(int branch)
{
    if (branch == 0) return g_euroSince;
    const auto it = g_branchEuroSince.constFind(branch);
    return it == g_branchEuroSince.constEnd() ? g_euroSince : *it;
}
bool IsLevaDayOfEuroShop(const QDate& day, int branch)
{
    const QDate since = EuroSinceOf(branch);
    return ShopCurrency() == CURRENCY_EURO && g_euroSince.isValid() && since.isValid() && day.isValid() && day < since;
}
double AmountInShopCurrency(double amount, const QDate& day)
{
    return IsLevaDayOfEuroShop(day) ? LevaToEuro(amount) : amount;
}
