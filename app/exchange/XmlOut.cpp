/*
 * Builds XML text in one memory buffer and passes it to a device in large blocks. Tags and texts
 * are appended at m_len; the close tag of a started element waits on m_open, whose length also
 * sets the indent. The buffer is emptied after a leaf or an end tag once it holds a chunk's worth,
 * so a start tag by itself does not write to the device. Call writeEndDocument() last and then
 * look at hasError(): a failed write is remembered there, not reported by the call that met it.
 */
#include "XmlOut.h"

#include <QIODevice>

#include <algorithm>

namespace {

constexpr size_t kChunk = size_t(1) << 20;   // handed to the device at once
constexpr size_t kIndentMax = 128;
const char kSpaces[kIndentMax + 1] = "                                                                "
                                     "                                                                ";

} // namespace

// The name goes in as Latin-1 bytes with no escaping, into a stream declared UTF-8, so it must be
// plain ASCII and a valid element name.
TXmlOut::Tag TXmlOut::MakeTag(const QString& name)
{
    const QByteArray n = name.toLatin1();
    return Tag{'<' + n + '>', "</" + n + '>', '<' + n + "/>"};
}

TXmlOut::TXmlOut(QIODevice* device) : m_dev(device)
{
    // Flushing is considered after an element is written, so the buffer may run past kChunk; the
    // extra 64 KB takes the overrun of ordinary elements without a reallocation.
    m_cap = kChunk + 64 * 1024;
    m_data.reset(new char[m_cap]);
}

TXmlOut::~TXmlOut()
{
    // writeEndDocument() leaves m_len at zero, so nothing goes out twice. Elements still open are
    // not closed here, and the device must still be alive.
    if (m_len) hand(m_data.get(), m_len);
}

bool TXmlOut::hand(const char* p, size_t n)
{
    // A short write counts as a failure, and m_error is not cleared again.
    if (m_dev->write(p, qint64(n)) != qint64(n)) m_error = true;
    return !m_error;
}

void TXmlOut::grow(size_t more)
{
    // only a text longer than the spare room gets here
    const size_t cap = std::max(m_cap * 2, m_len + more);
    std::unique_ptr<char[]> d(new char[cap]);
    std::memcpy(d.get(), m_data.get(), m_len);
    m_data = std::move(d);
    m_cap = cap;
}

void TXmlOut::flushIfFull()
{
    if (m_len < kChunk) return;
    hand(m_data.get(), m_len);
    // Emptied after a failed write too, so memory stays bounded while the caller runs on to its
    // hasError() check.
    m_len = 0;
}

void TXmlOut::writeStartDocument() { put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 38); }

void TXmlOut::newLine()
{
    // The depth is read from m_open, so a start tag calls this before pushing and an end tag after
    // popping: with three elements open the line gets six spaces.
    size_t indent = 2 * size_t(m_open.size());
    reserve(indent + 1);
    m_data[m_len++] = '\n';
    while (indent > 0) {
        const size_t k = std::min(indent, kIndentMax);
        put(kSpaces, k);
        indent -= k;
    }
}

void TXmlOut::writeStartElement(const QString& name)
{
    const Tag t = MakeTag(name);
    writeStartElement(t);
}

void TXmlOut::writeStartElement(const Tag& tag)
{
    newLine();
    put(tag.open);
    m_open.push_back(tag.close);
}

void TXmlOut::writeEndElement()
{
    if (m_open.isEmpty()) return;
    const QByteArray close = m_open.takeLast();
    newLine();
    put(close);
    flushIfFull();
}

QByteArray TXmlOut::Escaped(const QString& text)
{
    const QByteArray u = text.toUtf8();
    const auto* p = reinterpret_cast<const unsigned char*>(u.constData());
    const qsizetype n = u.size();
    qsizetype i = 0;
    // most texts need nothing
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        // 0xEF stops the scan because U+FFFE and U+FFFF begin with it; other characters starting
        // with that byte are copied unchanged by the loop below.
        if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == 0xEF || (c < 0x20 && c != '\t' && c != '\n')) break;
    }
    if (i == n) return u;
    QByteArray out;
    out.reserve(n + 32);
    out.append(u.constData(), i);
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\'': out.append("&apos;"); break;
        case '\r': out.append("&#13;"); break;
        case '\t': case '\n': out.append(char(c)); break;
        default:
            if (c < 0x20) break;   // not an XML 1.0 character
            // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters either
            if (c == 0xEF && i + 2 < n && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF)) {
                // With the loop's own ++i this passes over all three bytes.
                i += 2;
                break;
            }
            out.append(char(c));
        }
    }
    return out;
}

// The text's UTF-8 escaped straight into the buffer: the same bytes as
// Escaped(), without the two copies of every text.
void TXmlOut::putEscaped(const QString& text)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const size_t n = size_t(text.size());
    // Room for the worst case is taken once, so the loop writes without checks.
    reserve(6 * n);   // "&quot;" is the longest form of one unit
    char* out = m_data.get() + m_len;
    char* const start = out;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            switch (c) {
            case '&': std::memcpy(out, "&amp;", 5); out += 5; break;
            case '<': std::memcpy(out, "&lt;", 4); out += 4; break;
            case '>': std::memcpy(out, "&gt;", 4); out += 4; break;
            case '"': std::memcpy(out, "&quot;", 6); out += 6; break;
            case '\'': std::memcpy(out, "&apos;", 6); out += 6; break;
            case '\r': std::memcpy(out, "&#13;", 5); out += 5; break;
            default:
                if (c < 0x20 && c != '\t' && c != '\n') break;   // not an XML 1.0 character
                *out++ = char(c);
            }
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // surrogates (pairs and strays) the way the codec has them
            m_len = size_t(start - m_data.get());
            // The whole text is done again from its start: m_len still stands where it was, so the
            // bytes already written are overwritten.
            put(Escaped(text));
            return;
        } else if (c >= 0xFFFE) {
            // U+FFFE and U+FFFF are not XML characters
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    m_len += size_t(out - start);
}

void TXmlOut::writeLeaf(const Tag& tag, const QString& text)
{
    newLine();
    if (text.isEmpty()) {
        put(tag.empty);
    } else {
        put(tag.open);
        putEscaped(text);
        put(tag.close);
    }
    flushIfFull();
}

void TXmlOut::writeLeafPlain(const Tag& tag, const char* text, size_t n)
{
    newLine();
    if (n == 0) {
        put(tag.empty);
    } else {
        put(tag.open);
        // Copied as it stands, n bytes with no terminator needed; an ampersand or a less-than sign
        // in it would break the document.
        put(text, n);
        put(tag.close);
    }
    flushIfFull();
}

void TXmlOut::writeTextElement(const QString& name, const QString& text) { writeLeaf(MakeTag(name), text); }

void TXmlOut::writeEndDocument()
{
    while (!m_open.isEmpty()) writeEndElement();
    // newLine() works before a tag, so the last end tag has no line end yet.
    put("\n", 1);
    hand(m_data.get(), m_len);
    m_len = 0;
}
