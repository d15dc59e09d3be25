#include "XmlOut.h"

#include <QIODevice>

TXmlOut::TXmlOut(QIODevice* device) : m_dev(device) { m_buf.reserve(1 << 17); }

TXmlOut::~TXmlOut()
{
    if (!m_buf.isEmpty() && m_dev->write(m_buf) != m_buf.size()) m_error = true;
}

void TXmlOut::writeStartDocument() { m_buf.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"); }

void TXmlOut::newLine()
{
    m_buf.append('\n');
    m_buf.append(QByteArray(2 * m_open.size(), ' '));
}

void TXmlOut::flushIfFull()
{
    if (m_buf.size() < (1 << 16)) return;
    if (m_dev->write(m_buf) != m_buf.size()) m_error = true;
    m_buf.resize(0);
}

void TXmlOut::writeStartElement(const QString& name)
{
    newLine();
    const QByteArray n = name.toLatin1();
    m_buf.append('<').append(n).append('>');
    m_open.push_back(n);
}

void TXmlOut::writeEndElement()
{
    if (m_open.isEmpty()) return;
    const QByteArray n = m_open.takeLast();
    newLine();
    m_buf.append("</").append(n).append('>');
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
                i += 2;
                break;
            }
            out.append(char(c));
        }
    }
    return out;
}

void TXmlOut::writeTextElement(const QString& name, const QString& text)
{
    newLine();
    const QByteArray n = name.toLatin1();
    if (text.isEmpty()) {
        m_buf.append('<').append(n).append("/>");
    } else {
        m_buf.append('<').append(n).append('>');
        m_buf.append(Escaped(text));
        m_buf.append("</").append(n).append('>');
    }
    flushIfFull();
}

void TXmlOut::writeEndDocument()
{
    while (!m_open.isEmpty()) writeEndElement();
    m_buf.append('\n');
    if (m_dev->write(m_buf) != m_buf.size()) m_error = true;
    m_buf.resize(0);
}
