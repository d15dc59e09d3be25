#include "money/Words.h"

bool TWords::IsSeparator(QChar c)
{
    switch (c.unicode()) {
    case 8: case 9: case 10: case 13: case ' ': case ',': case ';': case '|':
        return true;
    default:
        return false;
    }
}

TWords::TWords(const QString& text)
{
    QString cur;
    for (QChar c : text) {
        if (IsSeparator(c)) {
            if (!cur.isEmpty()) m_words << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty()) m_words << cur;
}

QString EscapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_') out += u'\\';
        out += c;
    }
    return out;
}
