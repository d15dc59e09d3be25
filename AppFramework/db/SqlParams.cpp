/*
 * Rewrites named parameters to positional markers in one pass, copying the other text unchanged.
 * Each branch consumes a whole token, so quoted text and comments are passed over as units, and
 * names grows by one entry per marker, in the same order. "A = :x or B = :x" gives two markers and
 * the names X, X, so a repeated name needs a value at both places.
 */
#include "SqlParams.h"

static bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
static bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

ParsedSql parseSqlParams(const QString& text)
{
    ParsedSql out;
    out.sql.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            // literal or quoted identifier; a doubled quote stays inside
            qsizetype j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // An unclosed quote leaves j at n; mid() clips the length, so the rest is copied as
            // text.
            out.sql += text.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            qsizetype j = text.indexOf(u'\n', i);
            if (j < 0) j = n;
            out.sql += text.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            qsizetype j = text.indexOf(QStringLiteral("*/"), i + 2);
            j = (j < 0) ? n : j + 2;
            out.sql += text.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && isIdentStart(text[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(text[j])) ++j;
            out.names << text.mid(i + 1, j - i - 1).toUpper();
            out.sql += u'?';
            i = j;
        } else if (c == u'?') {
            out.names << QString();
            out.sql += c;
            ++i;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}
