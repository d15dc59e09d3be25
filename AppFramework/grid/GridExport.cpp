#include "GridExport.h"
#include "AppGlobals.h"

#include <QTime>
#include <cerrno>
#include <iconv.h>

namespace GridExport {

namespace {
// Converts with iconv; on a character the target lacks, calls bad(codepoint)
// for the replacement bytes and goes on after it.
QByteArray convert(const char* to, const char* from, const QByteArray& in,
                   const std::function<QByteArray(const QByteArray& offending, size_t* skip)>& bad)
{
    // Output passes through a fixed 4096-byte buffer. iconv moves src and left past what it has
    // converted, so each pass resumes where the last one stopped. If iconv_open refuses the pair,
    // the result is empty.
    QByteArray out;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return out;
    out.reserve(in.size());
    char* src = const_cast<char*>(in.constData());
    size_t left = size_t(in.size());
    char buf[4096];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, int(dst - buf));
        if (rc == size_t(-1)) {
            // A full buffer is no error in the data: its bytes are already appended, and the next
            // pass goes on with an empty buffer.
            if (errno == E2BIG) continue;
            // Here src stands at the sequence that failed. The callback sees up to four bytes, the
            // longest UTF-8 character; skip is capped at left so that a character cut short at the
            // end cannot make left wrap below zero.
            size_t skip = 1;
            out.append(bad(QByteArray(src, int(std::min<size_t>(left, 4))), &skip));
            skip = std::min(skip, left);
            src += skip;
            left -= skip;
        }
    }
    char* dst = buf;
    size_t room = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buf, int(dst - buf));
    iconv_close(cd);
    return out;
}

// Reads the length from the lead byte: 0xD0 gives 2, 0xE2 gives 3. A continuation or invalid byte
// counts as 1, so the conversion still moves forward.
int utf8Length(unsigned char c)
{
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    return 1;
}

bool isTextValue(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}
} // namespace

QByteArray ToWin1251(const QString& text, bool xmlReferences)
{
    // With references on, the arrow U+2192 arrives as E2 86 92, is skipped as three bytes and
    // comes out as &#8594;. Skipping less would make its remaining bytes fail again.
    return convert("WINDOWS-1251", "UTF-8", text.toUtf8(), [xmlReferences](const QByteArray& off, size_t* skip) {
        const int n = off.isEmpty() ? 1 : utf8Length(uchar(off[0]));
        *skip = size_t(n);
        if (!xmlReferences) return QByteArray("?");
        const QString ch = QString::fromUtf8(off.left(n));
        const uint cp = ch.isEmpty() ? u'?' : ch.toUcs4().value(0, u'?');
        return QByteArray("&#") + QByteArray::number(cp) + ';';
    });
}

QString FromWin1251(const QByteArray& bytes)
{
    return QString::fromUtf8(convert("UTF-8", "WINDOWS-1251", bytes, [](const QByteArray&, size_t* skip) {
        *skip = 1;
        return QByteArray("?");
    }));
}

QString Base64NoPad(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

QByteArray FromBase64Lenient(const QString& text)
{
    int n = 0;
    for (; n < text.size(); ++n) {
        const QChar c = text[n];
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
                        || c == u'/';
        // Padding, a blank or a line break ends the data too: QUJD=QUJD decodes to ABC and the
        // rest is ignored.
        if (!ok) break;
    }
    return QByteArray::fromBase64(text.left(n).toLatin1());
}

QString CsvEditText(const QVariant& v)
{
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return FormatNumber(v.toDouble());
    case QMetaType::QDate: return FormatDate(v.toDate());
    case QMetaType::QDateTime: return FormatDateTime(v.toDateTime());
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QByteArray: return QString::fromLatin1("(BLOB)");
    default: return v.toString();
    }
}

QString CsvCell(const QVariant& value)
{
    QString t = CsvEditText(value);
    if (t.isEmpty()) return QStringLiteral("\"\"");
    // The value's type decides, not its look: the integer -5 stays a plain number, while the text
    // -5 becomes '-5 in quotes. The apostrophe is added before quoting, so it lands inside the
    // cell.
    if (isTextValue(value)) {
        const QChar c = t[0];
        if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r') t.prepend(u'\'');
        return u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
    }
    if (t.contains(u'"')) return u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return t;
}

QString HeaderText(const QString& title)
{
    QStringList words;
    for (const QString& part : title.split(u'|')) {
        const QString w = part.simplified();
        if (!w.isEmpty()) words << w;
    }
    return words.join(u' ');
}

// The entries of columns must be valid model column indexes, and their order is the order of the
// cells. A record still being added is left out, since the loop runs over stored rows.
QString CsvText(const TGridModel& model, const QList<int>& columns, const QString& colDelim, const QString& rowDelim)
{
    QString out;
    if (!columns.isEmpty()) {
        QStringList head;
        for (int c : columns) {
            QString t = HeaderText(model.Columns()[c].title);
            head << u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
        }
        out = head.join(colDelim);
    }
    const TDataSet* ds = model.DataSet();
    if (!ds) return out;
    QList<int> fi;
    for (int c : columns) fi << model.FieldIndex(c);
    QStringList cells;
    for (int r = 0, n = ds->recordCount(); r < n; ++r) {
        cells.clear();
        for (int k = 0; k < columns.size(); ++k) {
            const QVariant v = fi[k] < 0 ? QVariant() : ds->value(r, fi[k]);
            // The column's text function is skipped for null, which stays an empty cell. Its
            // result is a QString, so CsvCell quotes it even when the stored value is a number.
            const auto& text = model.Columns()[columns[k]].text;
            cells << CsvCell(text && !v.isNull() ? QVariant(text(v)) : v);
        }
        out += rowDelim;
        out += cells.join(colDelim);
    }
    return out;
}

QByteArray CsvFileBytes(const QString& text)
{
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString CsvSumLine(const QString& caption, double value, const QString& colDelim)
{
    QString t = caption;
    return u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"' + colDelim + FormatMoney(value);
}

QString CsvFileNameFromCaption(const QString& caption)
{
    QString name = caption;
    // Keeps what stands between the first [ and the next ], or the whole caption when it has
    // neither: "Loans [Sum > 5]" becomes "Sum _ 5.CSV".
    const int open = name.indexOf(u'[');
    if (open >= 0) name = name.mid(open + 1);
    const int close = name.indexOf(u']');
    if (close >= 0) name.truncate(close);
    name.remove(u'"');
    // characters a file name cannot hold
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'<' || c == u'>' || c == u'|') c = u'_';
    return name.trimmed() + QStringLiteral(".CSV");
}

QString XmlEscape(const QString& text)
{
    QString r;
    r.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': r += QStringLiteral("&amp;"); break;
        case '<': r += QStringLiteral("&lt;"); break;
        case '>': r += QStringLiteral("&gt;"); break;
        case '"': r += QStringLiteral("&quot;"); break;
        default:
            // control characters other than tab and line ends are not allowed in XML 1.0
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') continue;
            r += c;
        }
    }
    return r;
}

QString XmlValue(const QVariant& v, bool asBlob)
{
    if (v.isNull()) return {};
    // A text field marked as blob is encoded from its Windows-1251 bytes, not from UTF-8, so a
    // decoder gets code page text back.
    if (asBlob) return Base64NoPad(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : ToWin1251(v.toString()));
    switch (v.typeId()) {
    case QMetaType::QByteArray: return Base64NoPad(v.toByteArray());
    case QMetaType::Double:
    case QMetaType::Float: return FormatNumber(v.toDouble());
    case QMetaType::QDate: return FormatDate(v.toDate());
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: return FormatDateTime(v.toDateTime());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toString();
    default: return {};
    }
}

QByteArray XmlDocument(const TDataSet& ds, const QStringList& fields, const NameValues* info,
                       const QStringList& base64Fields, const TextFns& texts)
{
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>");
    if (info) {
        x += QStringLiteral("<info>");
        // Element names go in unescaped here and for the row fields below, so they must already be
        // valid XML names.
        for (const auto& [name, value] : *info) x += u'<' + name + u'>' + XmlEscape(value) + QStringLiteral("</") + name + u'>';
        x += QStringLiteral("</info>");
    }
    x += QStringLiteral("<data>");
    QList<int> idx;
    QList<bool> blob;
    for (const QString& f : fields) {
        idx << ds.fieldIndex(f);
        blob << base64Fields.contains(f, Qt::CaseInsensitive);
    }
    for (int r = 0, n = ds.recordCount(); r < n; ++r) {
        x += QStringLiteral("<row>");
        for (int k = 0; k < fields.size(); ++k) {
            QString v;
            if (idx[k] >= 0) {
                const QVariant raw = ds.value(r, idx[k]);
                // A text function takes precedence over Base64 for the same field. A texts list
                // shorter than fields leaves the remaining fields with their stored values.
                const auto& text = k < texts.size() ? texts[k] : TextFn();
                v = XmlEscape(text && !raw.isNull() ? text(raw) : XmlValue(raw, blob[k]));
            }
            if (v.isEmpty()) x += u'<' + fields[k] + QStringLiteral("/>");
            else x += u'<' + fields[k] + u'>' + v + QStringLiteral("</") + fields[k] + u'>';
        }
        x += QStringLiteral("</row>");
    }
    x += QStringLiteral("</data></root>\r\n");
    // References are made after escaping; the other way round, the & of &#8594; would itself be
    // escaped.
    return ToWin1251(x, true);
}

} // namespace GridExport
