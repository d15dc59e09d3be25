#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// Program-wide number and date formats. Every conversion of numbers and
// dates to and from text (configuration values, exports, printed values)
// goes through these, so no locale of the machine can change them.
QString FormatNumber(double v);              // "." decimals, no thousands separator, shortest form
QString FormatMoney(double v);               // two decimals
QString FormatDate(const QDate& d);          // "dd.M.yyyy"
QString FormatDateTime(const QDateTime& dt); // "dd.M.yyyy hh:mm:ss"
QString FormatLongDate(const QDate& d);      // "dd MMMM yyyy" with Bulgarian month names
QString FormatDocumentDate(const QDate& d);  // two-digit day and month: "dd.MM.yyyy"
// A date written day/month/year with "/" gets the program's date separator;
// any other text comes back unchanged.
QString WithDateSeparator(const QString& text);
QString ShortDayName(const QDate& d);        // "нед", "пон", ...
QDate ParseDate(const QString& text);        // accepts "d.M.yyyy"; invalid QDate otherwise
bool ParseNumber(const QString& text, double* out);

// The currency of every amount: its symbol beside figures ("лв") and its word
// in amounts spelt out ("лева"). Windows and documents take them from here.
QString CurrencySymbol();
QString CurrencyWord();
// "%.2f" followed by a blank and the currency symbol: "12.50 лв".
QString MoneyWithSymbol(double v);

// Seconds since 1970-01-01 in 64 bits: the count keeps working after 2038.
qint64 UnixSecondsNow();

// Applies the formats to the process (C and Qt default locale) before any window opens.
void ApplyProgramFormats();
