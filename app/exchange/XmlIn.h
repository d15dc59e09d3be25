#pragma once
// A streaming XML reader for the branch file, the counterpart of TXmlOut.
//
// It reads the bytes as they come (a megabyte at a time, nothing held
// whole) and hands over element names and texts as bytes: UTF-8, or for an
// older file (declared ISO-8859-1 or windows-1251) the Windows-1251 bytes as
// they stand. The import turns figures and dates into values straight from
// these bytes and makes strings only of the texts that are strings.
//
// It takes the XML the branch files use and refuses the rest as an error:
// the standard escapes and character references, CDATA sections, comments,
// processing instructions and attributes (passed over), line ends folded as
// XML folds them. A DTD is an error (no entities of the sender's), and so are
// a reference to any other entity, a character XML 1.0 does not allow, a
// tag that does not close what is open, and a document that ends early.

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QIODevice;

class TXmlIn {
public:
    explicit TXmlIn(QIODevice* device);
    // Starts over on one element of the same file held in memory (no
    // declaration before it): the reader of a piece noted by its offsets.
    void restart(const char* data, size_t n, bool legacy);

    // Offsets in the file: of the start tag read last, and of what comes next.
    qint64 tagOffset() const { return m_tagAt; }
    qint64 offset() const { return m_base + qint64(m_pos); }

    // Within the current element: true at the next child's start tag, false
    // at the current element's end (or on an error). Text between is passed over.
    bool readNextStartElement();
    // The name of the element whose start tag was read last.
    std::string_view name() const { return m_name; }
    // After a start tag: the element's own text (children passed over) into
    // *text; the reader stands after its end tag.
    void readElementText(std::string* text);
    // After a start tag: passes over the element up to and after its end tag.
    void skipCurrentElement();

    // After the root's end: nothing but spaces, comments and processing
    // instructions up to the end of the file.
    bool readToEnd();

    bool hasError() const { return m_error; }
    bool hadDtd() const { return m_dtd; }
    // The file declares ISO-8859-1 or windows-1251: texts are Windows-1251 bytes.
    bool legacy() const { return m_legacy; }
    // A text of the file as a string, by the file's encoding.
    QString decode(std::string_view bytes) const;

private:
    enum class Token { Start, End, Text, EndOfDocument, Error };

    Token next();
    bool fill(size_t need);   // at least need bytes from m_pos, or false at the end of the file
    bool prolog();
    bool fail();
    bool readName(std::string* out);
    bool skipSpaces();
    bool readStartTag();
    bool readEndTag();
    bool skipUntil(const char* end, size_t n);
    bool readCdata();
    bool readReference();
    bool readText();
    void appendChar(unsigned code);

    QIODevice* m_dev;
    std::vector<char> m_buf;
    size_t m_pos = 0, m_end = 0;
    qint64 m_base = 0;    // the file offset of m_buf[0]
    qint64 m_tagAt = 0;
    bool m_eof = false;
    bool m_error = false;
    bool m_dtd = false;
    bool m_legacy = false;
    bool m_started = false;   // the prolog is read
    bool m_rootDone = false;
    bool m_emptyPending = false;   // "<a/>": its end comes as the next token
    std::string m_name;
    std::string m_text;           // the text token last read
    std::string m_endName;
    std::string m_openNames;      // the names of the open elements one after another
    std::vector<size_t> m_openAt; // where each begins in m_openNames
};
