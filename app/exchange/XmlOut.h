#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstring>
#include <memory>

class QIODevice;

// A streaming XML writer for the branch file: UTF-8, one element a line,
// two spaces per level. Texts get the standard escaping (&, <, >, quotes),
// a carriage return goes as "&#13;" so it survives a reader's line-end
// folding, and characters XML 1.0 forbids are dropped. It writes straight
// into UTF-8 bytes and hands them to the device a megabyte at a time: the
// same stream as QXmlStreamWriter gives, in a fraction of the time on a file
// of millions of small elements (see docs/branch-exchange.md).
class TXmlOut {
public:
    // The tags of a leaf, made once for a column of many rows.
    struct Tag {
        QByteArray open;    // "<NAME>"
        QByteArray close;   // "</NAME>"
        QByteArray empty;   // "<NAME/>"
    };
    static Tag MakeTag(const QString& name);

    explicit TXmlOut(QIODevice* device);
    ~TXmlOut();

    void writeStartDocument();
    void writeStartElement(const QString& name);
    void writeEndElement();
    void writeTextElement(const QString& name, const QString& text);
    void writeEndDocument();   // closes what is open and hands over the rest
    bool hasError() const { return m_error; }

    // The fast road: a leaf under a ready tag, with a text escaped here or
    // with plain ASCII that needs no escaping (figures, dates).
    void writeLeaf(const Tag& tag, const QString& text);
    void writeLeafPlain(const Tag& tag, const char* text, size_t n);
    void writeStartElement(const Tag& tag);

    static QByteArray Escaped(const QString& text);   // the text as it stands in the file

private:
    void newLine();
    void flushIfFull();
    void reserve(size_t more)
    {
        if (m_len + more > m_cap) grow(more);
    }
    void grow(size_t more);
    void put(const char* p, size_t n)
    {
        reserve(n);
        std::memcpy(m_data.get() + m_len, p, n);
        m_len += n;
    }
    void put(const QByteArray& b) { put(b.constData(), size_t(b.size())); }
    void putEscaped(const QString& text);
    bool hand(const char* p, size_t n);

    QIODevice* m_dev;
    std::unique_ptr<char[]> m_data;
    size_t m_len = 0, m_cap = 0;
    QVector<QByteArray> m_open;   // close tags of the open elements
    bool m_error = false;
};
