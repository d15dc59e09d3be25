#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// The program's name as the operator sees it (window titles, the main
// window, archives' notes), whatever the executable is called.
QString ProgramTitle();   // "ИС Корвина"

// Program-wide number and date formats. Every conversion of numbers and
// dates to and from text (configuration values, exports, printed values)
// goes through these, so no locale of the machine can change them.
QString FormatNumber(double v);              // "." decimals, no thousands separator, shortest form
QString FormatMoney(double v);               // two decimals
// The one date format of the program: two-digit day and month everywhere a
// date is shown, typed, printed or exported ("05.03.2024", never "5.3.2024").
inline constexpr char kDateFormat[] = "dd.MM.yyyy";
inline constexpr char kDateTimeFormat[] = "dd.MM.yyyy hh:mm:ss";
inline constexpr char kDateMinutesFormat[] = "dd.MM.yyyy HH:mm";
QString DateFormat();                        // kDateFormat as a QString
QString FormatDate(const QDate& d);          // "dd.MM.yyyy"
QString FormatDateTime(const QDateTime& dt); // "dd.MM.yyyy hh:mm:ss"
QString FormatDateMinutes(const QDateTime& dt); // "dd.MM.yyyy HH:mm"
QString FormatLongDate(const QDate& d);      // "dd MMMM yyyy" with Bulgarian month names
QString FormatDocumentDate(const QDate& d);  // the same as FormatDate (documents name it apart)
// A date written day/month/year with "/" gets the program's date separator;
// any other text comes back unchanged.
QString WithDateSeparator(const QString& text);
QString ShortDayName(const QDate& d);        // "нед", "пон", ...
QDate ParseDate(const QString& text);        // accepts "d.M.yyyy" and "dd.MM.yyyy"; invalid QDate otherwise
bool ParseNumber(const QString& text, double* out);
// A count of days as the windows say it: "1 ден", "0 дни", "15 дни".
QString DaysText(int days);

// The shop's currency of account: every amount text, document, report and
// export follows it. Leva until the shop says otherwise (a database made by
// the creation script keeps its accounts in leva); the data module sets it
// from the shop's settings at log-in.
enum CurrencyCode { CURRENCY_LEVA = 1, CURRENCY_EURO = 2 };
// The fixed conversion rate: leva for one euro.
inline constexpr double kLevaPerEuro = 1.95583;
void SetShopCurrency(int code);   // 1 leva, 2 euro; anything else is leva
int ShopCurrency();
// Symbol beside figures ("лв" / "€"), word in amounts spelt out ("лева" /
// "евро"), of the shop's currency or of a given one (rows kept in leva).
QString CurrencySymbol();
QString CurrencySymbolOf(int code);
QString CurrencyWord();
QString CurrencyWordOf(int code);
// "%.2f" followed by a blank and the currency symbol: "12.50 лв", "12.50 €".
QString MoneyWithSymbol(double v);
QString MoneyWithSymbolOf(int code, double v);
// The amount in words in the shop's currency (see MoneyToWordsIn).
QString MoneyInWords(double v);
// An amount in leva converted to euro at the fixed rate, to the cent, halves up.
double LevaToEuro(double leva);
// The day a shop that ran in leva went over to euro (invalid: never).
void SetEuroSince(const QDate& day);
QDate EuroSince();
// An amount of a movement made on `day` in the shop's currency: a leva
// amount of a day before the change to euro is converted, any other kept.
double AmountInShopCurrency(double amount, const QDate& day);
bool IsLevaDayOfEuroShop(const QDate& day);
// A head office reads a branch's rows by the branch's own day of the change
// (it travels with the branch's file): `branch` is the rows' BRANCH_ID, 0 or
// null for the shop's own; a branch whose day is not known takes the shop's.
// Kept in APP_CONFIG under this prefix and the branch's code ("…_B202").
inline constexpr const char* kBranchEuroSinceKeyPrefix = "EURO_CONVERSION_DATE_B";
void SetBranchEuroSince(int branch, const QDate& day);
void ClearBranchEuroSince();
QDate EuroSinceOf(int branch);
bool IsLevaDayOfEuroShop(const QDate& day, int branch);
// The currency of the money of a day: leva for a day before a shop's change to euro.
int CurrencyOfDay(const QDate& day);

// A paper issued before a shop's change to euro is printed again in leva, as
// it was issued: for the life of this object the symbol, the word and the
// amount in words above follow the day the paper was issued.
class TDocumentCurrency {
public:
    explicit TDocumentCurrency(const QDate& issued);
    ~TDocumentCurrency();
    TDocumentCurrency(const TDocumentCurrency&) = delete;
    TDocumentCurrency& operator=(const TDocumentCurrency&) = delete;

private:
    int m_previous;
};
// The currency the symbol and the words are in now: the shop's, or a reprint's.
int DocumentCurrency();

// Seconds since 1970-01-01 in 64 bits: the count keeps working after 2038.
qint64 UnixSecondsNow();

// Applies the formats to the process (C and Qt default locale) before any window opens.
void ApplyProgramFormats();
