/*
 * Reads XML piece by piece: each call of next() yields a start tag, a run of text, an end tag, the
 * end of the document or an error. Bytes pass from the device through fill() into one buffer,
 * where m_pos and m_end bound what is still unread. The reading methods move m_pos on and leave
 * their result in m_name or m_text, still in the input's encoding, for decode() to convert. After
 * an error next() keeps returning Error until restart(). The helpers at the end are loops over
 * next() and start from wherever it stands.
 */
#include "XmlIn.h"

#include "grid/GridExport.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlock = size_t(1) << 20;

// bytes that end a run of plain text: markup, a reference, a line end to
// fold, and the control characters XML 1.0 does not allow
struct TextStops {
    bool stop[256] = {};
    constexpr TextStops()
    {
        // CR is stopped along with the forbidden control characters because it needs folding;
        // readText() tells the two apart.
        for (int c = 0; c < 0x20; ++c) stop[c] = c != '\t' && c != '\n';
        stop[int('<')] = true;
        stop[int('&')] = true;
    }
};
constexpr TextStops kStops;

// Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61). Bytes from
// 0x80 up are accepted unexamined, so names outside ASCII work in either encoding.
bool nameStart(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? true : c == '_' || c == ':' || c >= 0x80; }
bool nameChar(unsigned char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Applied to the numbers in character references. It leaves out the surrogates D800 to DFFF and
// the values FFFE and FFFF.
bool xmlChar(unsigned c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

TXmlIn::TXmlIn(QIODevice* device) : m_dev(device), m_buf(device ? kBlock : 0) {}

// Starts over on a copy of bytes in memory. m_started is set, so prolog() is not run: the caller
// states the encoding through legacy, and a byte order mark would not be skipped. Offsets in
// m_tagAt then count from the start of these bytes.
void TXmlIn::restart(const char* data, size_t n, bool legacy)
{
    m_dev = nullptr;
    m_buf.assign(data, data + n);
    m_pos = 0;
    m_end = n;
    m_base = m_tagAt = 0;
    m_eof = true;
    m_error = m_dtd = false;
    m_legacy = legacy;
    m_started = true;
    m_rootDone = m_emptyPending = false;
    m_openNames.clear();
    m_openAt.clear();
}

QString TXmlIn::decode(std::string_view bytes) const
{
    if (m_legacy) return GridExport::FromWin1251(QByteArray(bytes.data(), qsizetype(bytes.size())));
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Returns false so that a caller can record the error and leave in one statement.
bool TXmlIn::fail()
{
    m_error = true;
    return false;
}

// Makes at least need unread bytes available from m_pos. False means either the end of the input
// or a read error, and only the latter sets m_error. It may move or reallocate the buffer, so
// pointers into m_buf must not be used across a call; m_pos stays right because it is adjusted
// here.
bool TXmlIn::fill(size_t need)
{
    while (m_end - m_pos < need) {
        if (m_eof || !m_dev) return false;
        // The unread rest moves to the front and m_base grows by the bytes dropped, so m_base +
        // m_pos remains the offset in the whole input. With m_base 0 and m_pos 1000, the move
        // gives m_base 1000 and m_pos 0.
        if (m_pos > 0) {
            std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_base += qint64(m_pos);
            m_pos = 0;
        }
        if (m_buf.size() - m_end < kBlock / 2) m_buf.resize(std::max(m_buf.size() * 2, need + kBlock));
        const qint64 got = m_dev->read(m_buf.data() + m_end, qint64(m_buf.size() - m_end));
        if (got < 0) return fail();
        // The loop goes round once more after this: the bytes are still too few and m_eof now ends
        // it with false.
        if (got == 0) m_eof = true;
        m_end += size_t(got);
    }
    return true;
}

bool TXmlIn::skipSpaces()
{
    while (fill(1) && space(static_cast<unsigned char>(m_buf[m_pos]))) ++m_pos;
    return !m_error;
}

// Copies the name in pieces, because a refill in the middle of it moves the buffer. The end of the
// input also ends a name; the callers then fail when they look for the character that must follow.
bool TXmlIn::readName(std::string* out)
{
    out->clear();
    if (!fill(1) || !nameStart(static_cast<unsigned char>(m_buf[m_pos]))) return fail();
    for (;;) {
        const size_t from = m_pos;
        while (m_pos < m_end && nameChar(static_cast<unsigned char>(m_buf[m_pos]))) ++m_pos;
        out->append(m_buf.data() + from, m_pos - from);
        if (m_pos < m_end) return true;
        if (!fill(1)) return !m_error;
    }
}

// Leaves m_pos just behind the n bytes of end, and fails if the input runs out first.
bool TXmlIn::skipUntil(const char* end, size_t n)
{
    for (;;) {
        if (!fill(n)) return fail();
        const char* at = static_cast<const char*>(std::memchr(m_buf.data() + m_pos, end[0], m_end - m_pos));
        if (!at) {
            m_pos = m_end;
            continue;
        }
        // The pointer is turned into an index before fill() can move the buffer.
        m_pos = size_t(at - m_buf.data());
        if (!fill(n)) return fail();
        if (std::memcmp(m_buf.data() + m_pos, end, n) == 0) {
            m_pos += n;
            return true;
        }
        // Going on by a single byte finds overlapping matches: in "--->" the first try sees "---",
        // the next one "-->".
        ++m_pos;
    }
}

bool TXmlIn::prolog()
{
    m_started = true;
    // A file shorter than three bytes is no error here; fill() merely returns false and the next
    // test follows.
    if (fill(3) && std::memcmp(m_buf.data() + m_pos, "\xEF\xBB\xBF", 3) == 0) m_pos += 3;
    if (fill(2) && (static_cast<unsigned char>(m_buf[m_pos]) >= 0xFE || m_buf[m_pos] == 0 || m_buf[m_pos + 1] == 0))
        return fail();   // UTF-16 or UTF-32: not a branch file
    if (!(fill(6) && std::memcmp(m_buf.data() + m_pos, "<?xml", 5) == 0 && space(static_cast<unsigned char>(m_buf[m_pos + 5]))))
        return !m_error;   // no declaration: UTF-8
    // the declaration, for its encoding
    const size_t start = m_pos;
    if (!skipUntil("?>", 2)) return false;
    std::string decl(m_buf.data() + start, m_pos - start);
    // Lower case lets the comparisons below accept "UTF-8" as well as "utf-8".
    std::transform(decl.begin(), decl.end(), decl.begin(), [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    const size_t e = decl.find("encoding");
    if (e == std::string::npos) return true;
    size_t q = decl.find_first_of("'\"", e);
    if (q == std::string::npos) return fail();
    const size_t qe = decl.find(decl[q], q + 1);
    if (qe == std::string::npos) return fail();
    const std::string enc = decl.substr(q + 1, qe - q - 1);
    if (enc == "utf-8" || enc == "utf8" || enc == "us-ascii") return true;
    // the older writer declared ISO-8859-1 over Windows-1251 bytes
    if (enc == "iso-8859-1" || enc == "iso8859-1" || enc == "latin1" || enc == "windows-1251" || enc == "cp1251") {
        m_legacy = true;
        return true;
    }
    // Any other declared encoding is refused rather than read as wrong letters.
    return fail();
}

// Adds a character given by number, in the same encoding as the text around it. For &#1040; the
// code is 0x410, which becomes the UTF-8 bytes D0 90. In legacy mode a number up to 255 goes in as
// that byte, and a larger one becomes '?'.
void TXmlIn::appendChar(unsigned c)
{
    if (m_legacy) {
        m_text.push_back(c <= 0xFF ? char(c) : '?');
    } else if (c < 0x80) {
        m_text.push_back(char(c));
    } else if (c < 0x800) {
        m_text.push_back(char(0xC0 | (c >> 6)));
        m_text.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        m_text.push_back(char(0xE0 | (c >> 12)));
        m_text.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        m_text.push_back(char(0x80 | (c & 0x3F)));
    } else {
        m_text.push_back(char(0xF0 | (c >> 18)));
        m_text.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        m_text.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        m_text.push_back(char(0x80 | (c & 0x3F)));
    }
}

bool TXmlIn::readReference()
{
    // "&name;" with one of the five names, or "&#n;" / "&#xh;"
    fill(12);
    const char* p = m_buf.data() + m_pos + 1;
    const size_t avail = std::min<size_t>(m_end - m_pos - 1, 11);
    const char* semi = static_cast<const char*>(std::memchr(p, ';', avail));
    if (!semi) return fail();
    const std::string_view ref(p, size_t(semi - p));
    // The 2 stands for '&' and ';'. Only the index moves, so ref still points at valid bytes.
    m_pos += ref.size() + 2;
    if (ref == "amp") m_text.push_back('&');
    else if (ref == "lt") m_text.push_back('<');
    else if (ref == "gt") m_text.push_back('>');
    else if (ref == "quot") m_text.push_back('"');
    else if (ref == "apos") m_text.push_back('\'');
    else if (ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) return fail();
        unsigned code = 0;
        for (char c : digits) {
            unsigned d;
            if (c >= '0' && c <= '9') d = unsigned(c - '0');
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = unsigned((c | 0x20) - 'a' + 10);
            else return fail();
            code = code * (hex ? 16 : 10) + d;
            // Checked after each digit, so code cannot overflow however many digits follow: it is
            // at most 0x10FFFF before the next multiplication by 16.
            if (code > 0x10FFFF) return fail();
        }
        if (!xmlChar(code)) return fail();
        appendChar(code);
    } else {
        return fail();   // no entities but the standard ones
    }
    return true;
}

// Collects text up to the next '<', which stays unread for next(). Plain stretches are appended in
// one go, and references and line ends are converted in between, so "a&amp;b" gives "a&b" in a
// single token.
bool TXmlIn::readText()
{
    m_text.clear();
    for (;;) {
        if (m_pos == m_end && !fill(1)) return !m_error;   // the end of the file ends the text
        const unsigned char* p = reinterpret_cast<const unsigned char*>(m_buf.data());
        size_t i = m_pos;
        while (i < m_end && !kStops.stop[p[i]]) ++i;
        m_text.append(m_buf.data() + m_pos, i - m_pos);
        m_pos = i;
        // The buffer is used up but the text may go on; the top of the loop refills it and takes a
        // fresh pointer.
        if (i == m_end) continue;
        const unsigned char c = p[i];
        if (c == '<') return true;
        if (c == '&') {
            if (!readReference()) return false;
        } else if (c == '\r') {
            // CR LF and a lone CR are one line end
            ++m_pos;
            m_text.push_back('\n');
            if (fill(1) && m_buf[m_pos] == '\n') ++m_pos;
        } else {
            return fail();   // a control character XML does not allow
        }
    }
}

bool TXmlIn::readCdata()
{
    m_text.clear();
    for (;;) {
        if (!fill(1)) return fail();
        const char c = m_buf[m_pos];
        // A ']' that does not begin "]]>" is ordinary content. References are not converted in
        // here, so "&amp;" stays five characters.
        if (c == ']' && fill(3) && m_buf[m_pos + 1] == ']' && m_buf[m_pos + 2] == '>') {
            m_pos += 3;
            return true;
        }
        ++m_pos;
        if (c == '\r') {
            m_text.push_back('\n');
            if (fill(1) && m_buf[m_pos] == '\n') ++m_pos;
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
            return fail();
        } else {
            m_text.push_back(c);
        }
    }
}

bool TXmlIn::readStartTag()
{
    ++m_pos;   // '<'
    if (!readName(&m_name)) return fail();
    for (;;) {
        if (!skipSpaces() || !fill(1)) return fail();
        const char c = m_buf[m_pos];
        if (c == '>' || c == '/') {
            if (c == '/') {
                if (!fill(2) || m_buf[m_pos + 1] != '>') return fail();
                // An empty element such as <x/> is reported as a start here and as an end by the
                // following next(), so callers need not treat it specially.
                m_emptyPending = true;
                ++m_pos;
            }
            ++m_pos;
            // The open elements form a stack kept in one string, with the place where each name
            // begins. Inside <a><bc> the string is "abc" and the places are 0 and 1.
            m_openAt.push_back(m_openNames.size());
            m_openNames.append(m_name);
            return true;
        }
        // an attribute: name = "value" (the file has none; passed over)
        if (!readName(&m_endName) || !skipSpaces() || !fill(1) || m_buf[m_pos] != '=') return fail();
        ++m_pos;
        if (!skipSpaces() || !fill(1)) return fail();
        const char quote = m_buf[m_pos];
        if (quote != '"' && quote != '\'') return fail();
        ++m_pos;
        for (;;) {
            if (!fill(1)) return fail();
            const char v = m_buf[m_pos++];
            if (v == quote) break;
            if (v == '<') return fail();
        }
    }
}

// The name must equal that of the innermost open element. For "abc" with places 0 and 1, </bc> is
// compared with the part from 1 on, and the string then shrinks to "a".
bool TXmlIn::readEndTag()
{
    m_pos += 2;   // "</"
    if (!readName(&m_endName) || !skipSpaces() || !fill(1) || m_buf[m_pos] != '>') return fail();
    ++m_pos;
    if (m_openAt.empty()) return fail();
    const size_t at = m_openAt.back();
    if (std::string_view(m_openNames).substr(at) != m_endName) return fail();
    m_openAt.pop_back();
    m_openNames.resize(at);
    if (m_openAt.empty()) m_rootDone = true;
    m_name = m_endName;
    return true;
}

// Chooses the reader by the first bytes of what comes next. Comments, processing instructions and
// spaces outside the root yield no token; the loop simply goes on.
TXmlIn::Token TXmlIn::next()
{
    if (m_error) return Token::Error;
    if (m_emptyPending) {
        m_emptyPending = false;
        const size_t at = m_openAt.back();
        m_name.assign(m_openNames, at);
        m_openAt.pop_back();
        m_openNames.resize(at);
        if (m_openAt.empty()) m_rootDone = true;
        return Token::End;
    }
    if (!m_started && !prolog()) return Token::Error;
    for (;;) {
        if (!fill(1)) {
            // The input may end only after the root has been closed. An empty file or an element
            // left open is an error.
            if (m_error || !m_openAt.empty() || !m_rootDone) {
                fail();
                return Token::Error;
            }
            return Token::EndOfDocument;
        }
        if (m_buf[m_pos] != '<') {
            if (!readText()) return Token::Error;
            if (m_openAt.empty()) {
                // outside the root only spaces
                if (!std::all_of(m_text.begin(), m_text.end(), [](char c) { return space(static_cast<unsigned char>(c)); })) {
                    fail();
                    return Token::Error;
                }
                continue;
            }
            return Token::Text;
        }
        if (!fill(2)) {
            fail();
            return Token::Error;
        }
        const char d = m_buf[m_pos + 1];
        if (d == '/') return readEndTag() ? Token::End : Token::Error;
        if (d == '?') {
            m_pos += 2;
            if (!skipUntil("?>", 2)) return Token::Error;
            continue;
        }
        if (d == '!') {
            if (fill(4) && std::memcmp(m_buf.data() + m_pos, "<!--", 4) == 0) {
                m_pos += 4;
                if (!skipUntil("-->", 3)) return Token::Error;
                continue;
            }
            if (fill(9) && std::memcmp(m_buf.data() + m_pos, "<![CDATA[", 9) == 0 && !m_openAt.empty()) {
                m_pos += 9;
                return readCdata() ? Token::Text : Token::Error;
            }
            // A document type is refused like other unknown markup, but m_dtd records that this
            // was the reason.
            if (fill(9) && std::memcmp(m_buf.data() + m_pos, "<!DOCTYPE", 9) == 0) m_dtd = true;
            fail();
            return Token::Error;
        }
        if (m_rootDone) {
            fail();   // a second root
            return Token::Error;
        }
        // Remembers where the '<' of this start tag lies in the whole input, before reading the
        // tag can refill the buffer.
        m_tagAt = m_base + qint64(m_pos);
        return readStartTag() ? Token::Start : Token::Error;
    }
}

// Skips text up to the next start tag. False comes at the end tag of the enclosing element as well
// as at the end of the document or an error. To walk through sibling elements, finish each one
// with readElementText() or skipCurrentElement() first; otherwise the next call goes down into its
// children.
bool TXmlIn::readNextStartElement()
{
    for (;;) {
        switch (next()) {
        case Token::Start: return true;
        case Token::Text: continue;
        default: return false;
        }
    }
}

// Call it right after a start tag; it reads through the matching end tag. Text inside child
// elements is left out: after the start of <a>x<b>y</b>z</a> the depth goes 0, 1, 0 and the result
// is "xz". On an error it returns what it has so far, with m_error set.
void TXmlIn::readElementText(std::string* text)
{
    text->clear();
    int depth = 0;
    for (;;) {
        switch (next()) {
        case Token::Text:
            if (depth == 0) text->append(m_text);
            break;
        case Token::Start: ++depth; break;
        case Token::End:
            if (depth-- == 0) return;
            break;
        default: return;
        }
    }
}

// Also to be called right after a start tag. Each inner start raises depth and each inner end
// lowers it, so the end tag met at depth 0 is the element's own.
void TXmlIn::skipCurrentElement()
{
    int depth = 0;
    for (;;) {
        switch (next()) {
        case Token::Text: break;
        case Token::Start: ++depth; break;
        case Token::End:
            if (depth-- == 0) return;
            break;
        default: return;
        }
    }
}

// Meant for after the root's end tag, to confirm that nothing but spaces, comments or processing
// instructions follows. A start or end tag met on the way counts as an error.
bool TXmlIn::readToEnd()
{
    for (;;) {
        switch (next()) {
        case Token::EndOfDocument: return true;
        case Token::Text: continue;
        default: fail(); return false;
        }
    }
}
