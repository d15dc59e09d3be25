#pragma once
#include <QString>
#include <QStringList>

// The words of a typed text: split at backspace, tab, line feed, carriage
// return, space, comma, semicolon and "|"; empty pieces are skipped. The
// name searches of the registers make one condition per word.
class TWords {
public:
    explicit TWords(const QString& text);
    int Count() const { return int(m_words.size()); }
    const QString& operator[](int i) const { return m_words[i]; }
    const QStringList& Items() const { return m_words; }

    static bool IsSeparator(QChar c);

private:
    QStringList m_words;
};

// A text for "like ... escape '\'": the operator's % and _ are matched
// literally, not as wildcards.
QString EscapeLike(const QString& text);
