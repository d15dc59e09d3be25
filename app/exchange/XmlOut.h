#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

class QIODevice;

// A streaming XML writer for the branch file: UTF-8, one element a line,
// two spaces per level. Texts get the standard escaping (&, <, >, quotes),
// a carriage return goes as "&#13;" so it survives a reader's line-end
// folding, and characters XML 1.0 forbids are dropped. It writes straight
// into UTF-8 bytes and hands them to the device 64 KiB at a time: the same
// stream as QXmlStreamWriter gives, in about a third less time on a file of
// millions of small elements (see docs/branch-exchange.md).
class TXmlOut {
public:
    explicit TXmlOut(QIODevice* device);
    ~TXmlOut();

    void writeStartDocument();
    void writeStartElement(const QString& name);
    void writeEndElement();
    void writeTextElement(const QString& name, const QString& text);
    void writeEndDocument();   // closes what is open and hands over the rest
    bool hasError() const { return m_error; }

    static QByteArray Escaped(const QString& text);   // the text as it stands in the file

private:
    void newLine();
    void flushIfFull();

    QIODevice* m_dev;
    QByteArray m_buf;
    QVector<QByteArray> m_open;
    bool m_error = false;
};
