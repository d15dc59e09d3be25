#pragma once
// The forms of the branch file's fields, both ways, shared by the export and
// the import (inside the exchange only).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <string_view>

class TXmlIn;

namespace Exchange::detail {

extern const QString kReadFileError;
extern const QString kReadDataError;

[[noreturn]] void fail(const QString& message);

QByteArray keyBytes(const QString& key);

// ---- writing ----------------------------------------------------------------

enum class DateForm { Short, TwoDigitMonth };

char* dayChars(char* p, const QDate& d, DateForm form);
char* momentChars(char* p, const QDateTime& dt);
char* figureChars(char* p, double v);
QString valueText(const QVariant& v, DateForm form);
// The day in the file's name and the mail's subject ("05.3.2024").
QString exchangeDay(const QDate& day);

// ---- reading ----------------------------------------------------------------

enum class ColType { Int, Float, Date, Time, Timestamp, Text, TextBlob, BinaryBlob, Other };

ColType typeOf(int fbType, int subType, int scale);
QDateTime parseMoment(const QString& text, bool* ok);
QVariant FieldFromText(ColType type, const QString& text, const QString& column);
QVariant FieldFromBytes(ColType type, std::string_view text, const TXmlIn& r, const QString& column);
std::string_view trimmedAscii(std::string_view s);
bool fastInt(std::string_view s, qlonglong* v);
bool isBlank(std::string_view text, const TXmlIn& r);
QByteArray keyText(std::string_view text);

} // namespace Exchange::detail
