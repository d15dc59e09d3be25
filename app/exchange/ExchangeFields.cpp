#include "ExchangeFields.h"

#include "BranchExchange.h"
#include "XmlIn.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace Exchange::detail {

const QString kReadFileError = QStringLiteral("Грешка при четене от файла!");
const QString kReadDataError = QStringLiteral("Грешка при четене на данните!");

void fail(const QString& message) { throw TExchangeError{message}; }

QByteArray keyBytes(const QString& key) { return key.toUtf8(); }

// ---- writing ----------------------------------------------------------------

// Figures, dates and moments as the file has always written them, made into
// ASCII without a format parser: a file of a large shop holds millions.
char* twoDigits(char* p, int v)
{
    *p++ = char('0' + v / 10 % 10);
    *p++ = char('0' + v % 10);
    return p;
}

char* dayChars(char* p, const QDate& d, DateForm form)
{
    const int year = d.year();
    if (year < 0 || year > 9999) return p + std::snprintf(p, 24, form == DateForm::TwoDigitMonth ? "%02d.%02d.%04d" : "%02d.%d.%04d",
                                                          d.day(), d.month(), year);
    p = twoDigits(p, d.day());
    *p++ = '.';
    const int m = d.month();
    if (m >= 10 || form == DateForm::TwoDigitMonth) p = twoDigits(p, m);
    else *p++ = char('0' + m);
    *p++ = '.';
    p = twoDigits(p, year / 100);
    return twoDigits(p, year % 100);
}

// whole seconds as the file always had them; milliseconds only when there are some
char* timeChars(char* p, const QTime& t)
{
    p = twoDigits(p, t.hour());
    *p++ = ':';
    p = twoDigits(p, t.minute());
    *p++ = ':';
    p = twoDigits(p, t.second());
    if (const int ms = t.msec()) {
        *p++ = '.';
        *p++ = char('0' + ms / 100);
        p = twoDigits(p, ms % 100);
    }
    return p;
}

char* momentChars(char* p, const QDateTime& dt)
{
    p = dayChars(p, dt.date(), DateForm::Short);
    *p++ = ' ';
    return timeChars(p, dt.time());
}

// the shortest text that reads back as the same double, without an exponent
// for the figures of a shop
char* figureChars(char* p, double v)
{
    if (v == 0 || !std::isfinite(v)) {
        *p++ = '0';
        return p;
    }
    const double a = std::fabs(v);
    return (a >= 1e-6 && a < 1e15) ? std::to_chars(p, p + 40, v, std::chars_format::fixed).ptr : std::to_chars(p, p + 40, v).ptr;
}

QString valueText(const QVariant& v, DateForm form)
{
    if (v.isNull()) return {};
    char buf[64];
    switch (v.typeId()) {
    case QMetaType::QDate: return QString::fromLatin1(buf, dayChars(buf, v.toDate(), form) - buf);
    case QMetaType::QDateTime: return QString::fromLatin1(buf, momentChars(buf, v.toDateTime()) - buf);
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double: case QMetaType::Float: return QString::fromLatin1(buf, figureChars(buf, v.toDouble()) - buf);
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray().toBase64());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
    }
}

// The day in the file's name and the mail's subject as the head office has
// always matched them ("05.3.2024"), apart from the dates the program shows.
QString exchangeDay(const QDate& day)
{
    return valueText(QVariant(day), DateForm::Short);
}

// ---- reading ----------------------------------------------------------------

ColType typeOf(int fbType, int subType, int scale)
{
    switch (fbType) {
    case 7: case 8: case 16: return scale < 0 ? ColType::Float : ColType::Int;
    case 23: return ColType::Int;
    case 10: case 11: case 27: return ColType::Float;
    case 12: return ColType::Date;
    case 13: return ColType::Time;
    case 35: return ColType::Timestamp;
    case 14: case 37: case 40: return ColType::Text;
    case 261: return subType == 1 ? ColType::TextBlob : ColType::BinaryBlob;
    default: return ColType::Other;
    }
}

QDate parseDay(QString t)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const int g = int(t.indexOf(QStringLiteral(" г.")));
    if (g >= 0) t.remove(g, 3);
    const auto m = re.match(t);
    return m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()) : QDate();
}

QDateTime parseMoment(const QString& text, bool* ok)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\s*г\\.)?(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?\\s*$"));
    const auto m = re.match(text);
    *ok = false;
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    QTime t(0, 0);
    if (m.capturedLength(4) > 0) {
        QString ms = m.captured(7);
        while (!ms.isEmpty() && ms.size() < 3) ms += QLatin1Char('0');
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
    }
    if (!d.isValid() || !t.isValid()) return {};
    *ok = true;
    return QDateTime(d, t);
}

// A moment of the file goes into the database as the wall clock it shows:
// no time zone between (a local clock would move a time in the spring's
// missing hour).
QDateTime wallClock(const QDate& d, const QTime& t) { return QDateTime(d, t, Qt::UTC); }
const QDateTime kNoMoment = wallClock(QDate(1899, 12, 30), QTime(0, 0));

// A text of the file into a column's value, by the column's type.
QVariant FieldFromText(ColType type, const QString& text, const QString& column)
{
    switch (type) {
    case ColType::Text: case ColType::TextBlob: return text;
    case ColType::Int: {
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    case ColType::Float: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (ok && !std::isfinite(v))
            fail(QStringLiteral("Невалидно число \"%1\" в поле %2 на файла!").arg(text.left(40), column));
        if (!ok) {
            // an overflowing figure ("1e999") is no figure at all, not a zero
            static const QRegularExpression num(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?\\s*$"));
            // a blank figure is 0 as it always was; any other text would drop
            // the branch's sums at the head office without a word
            if (num.match(text).hasMatch() || !text.trimmed().isEmpty())
                fail(QStringLiteral("Невалидно число \"%1\" в поле %2 на файла!").arg(text.left(40), column));
            return 0.0;
        }
        return v;
    }
    case ColType::Date: {
        const QDate d = parseDay(text);
        return d.isValid() ? d : QDate(1899, 12, 30);
    }
    case ColType::Time: {
        QTime t = QTime::fromString(text.trimmed(), QStringLiteral("h:m:s"));
        if (!t.isValid()) t = QTime::fromString(text.trimmed(), QStringLiteral("h:m"));
        return t.isValid() ? t : QTime(0, 0);
    }
    case ColType::Timestamp: {
        bool ok = false;
        QString t = text;
        const int g = int(t.indexOf(QStringLiteral(" г.")));
        if (g >= 0) t.remove(g, 3);
        const QDateTime dt = parseMoment(t, &ok);
        return ok ? wallClock(dt.date(), dt.time()) : kNoMoment;
    }
    case ColType::BinaryBlob: {
        static const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
        QByteArray in = text.toLatin1();
        qsizetype end = 0;
        while (end < in.size() && alphabet.contains(in[end])) ++end;
        in.truncate(end);
        return QByteArray::fromBase64(in);
    }
    case ColType::Other: break;
    }
    return {};
}

// ---- the same straight from the file's bytes --------------------------------
// The common forms (plain whole numbers and figures, "d.m.yyyy", "d.m.yyyy
// h:m:s") are read here without a string; anything else goes the long way
// through FieldFromText, so both give the same value.

bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmedAscii(std::string_view s)
{
    while (!s.empty() && asciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && asciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// min..max digits at s[*i], their value into *v
bool digitsAt(std::string_view s, size_t* i, size_t min, size_t max, int* v)
{
    size_t n = 0;
    int x = 0;
    while (*i + n < s.size() && n < max && isDigit(s[*i + n])) x = x * 10 + (s[*i + n++] - '0');
    if (n < min || (*i + n < s.size() && isDigit(s[*i + n]))) return false;
    *i += n;
    *v = x;
    return true;
}

bool fastInt(std::string_view s, qlonglong* v)
{
    size_t i = s.size() && s[0] == '-' ? 1 : 0;
    if (s.size() == i || s.size() - i > 18) return false;
    qlonglong x = 0;
    for (size_t k = i; k < s.size(); ++k) {
        if (!isDigit(s[k])) return false;
        x = x * 10 + (s[k] - '0');
    }
    *v = i ? -x : x;
    return true;
}

bool fastFigure(std::string_view s, double* v)
{
    // -?digits(.digits)?
    size_t i = s.size() && s[0] == '-' ? 1 : 0;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (digits == 0) return false;
    if (i < s.size()) {
        if (s[i] != '.') return false;
        size_t frac = 0;
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++frac;
        if (frac == 0 || i != s.size()) return false;
    }
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool fastDay(std::string_view s, size_t* i, QDate* d)
{
    int day, month, year;
    if (!digitsAt(s, i, 1, 2, &day) || *i >= s.size() || s[(*i)++] != '.') return false;
    if (!digitsAt(s, i, 1, 2, &month) || *i >= s.size() || s[(*i)++] != '.') return false;
    if (!digitsAt(s, i, 4, 4, &year)) return false;
    *d = QDate(year, month, day);
    return true;
}

bool fastMoment(std::string_view s, QDateTime* dt)
{
    size_t i = 0;
    QDate d;
    if (!fastDay(s, &i, &d)) return false;
    QTime t(0, 0);
    if (i < s.size()) {
        if (!asciiSpace(s[i])) return false;
        while (i < s.size() && asciiSpace(s[i])) ++i;
        int h, m, sec = 0, ms = 0;
        if (!digitsAt(s, &i, 1, 2, &h) || i >= s.size() || s[i++] != ':' || !digitsAt(s, &i, 1, 2, &m)) return false;
        if (i < s.size()) {
            if (s[i++] != ':' || !digitsAt(s, &i, 1, 2, &sec)) return false;
            if (i < s.size()) {
                const size_t from = ++i;
                if (s[from - 1] != '.' || !digitsAt(s, &i, 1, 3, &ms)) return false;
                for (size_t n = i - from; n < 3; ++n) ms *= 10;   // ".5" is half a second
            }
        }
        if (i != s.size()) return false;
        t = QTime(h, m, sec, ms);
    }
    *dt = d.isValid() && t.isValid() ? wallClock(d, t) : kNoMoment;
    return true;
}

QVariant FieldFromBytes(ColType type, std::string_view text, const TXmlIn& r, const QString& column)
{
    switch (type) {
    case ColType::Text: case ColType::TextBlob: return r.decode(text);
    case ColType::Int: {
        qlonglong v;
        if (fastInt(trimmedAscii(text), &v)) return v;
        break;
    }
    case ColType::Float: {
        double v;
        if (fastFigure(trimmedAscii(text), &v)) return v;
        break;
    }
    case ColType::Date: {
        const std::string_view t = trimmedAscii(text);
        size_t i = 0;
        QDate d;
        if (fastDay(t, &i, &d) && i == t.size()) return d.isValid() ? d : QDate(1899, 12, 30);
        break;
    }
    case ColType::Timestamp: {
        QDateTime dt;
        if (fastMoment(trimmedAscii(text), &dt)) return dt;
        break;
    }
    default: break;
    }
    return FieldFromText(type, r.decode(text), column);
}

// Blank as QString::trimmed sees it.
bool isBlank(std::string_view text, const TXmlIn& r)
{
    const std::string_view t = trimmedAscii(text);
    if (t.empty()) return true;
    if (std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return false;
    return r.decode(t).trimmed().isEmpty();
}

// a key of the sender's as the maps hold it
QByteArray keyText(std::string_view text)
{
    const std::string_view t = trimmedAscii(text);
    return QByteArray(t.data(), qsizetype(t.size()));
}

} // namespace Exchange::detail
