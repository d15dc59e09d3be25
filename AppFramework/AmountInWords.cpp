#include "AmountInWords.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace {

// Digit words as used alone or before "десет", "ста" and "стотин".
const std::array<QString, 10> kDigitWords = {
    QString(),          QStringLiteral("едно"),  QStringLiteral("две"),
    QStringLiteral("три"),  QStringLiteral("четири"), QStringLiteral("пет"),
    QStringLiteral("шест"), QStringLiteral("седем"),  QStringLiteral("осем"),
    QStringLiteral("девет")};

// Digit words before "десет" in the teens (10 is plain "десет").
const std::array<QString, 10> kTeenWords = {
    QString(),
    QStringLiteral("едина"),
    QStringLiteral("двана"),
    QStringLiteral("трина"),
    QStringLiteral("четирина"),
    QStringLiteral("петна"),
    QStringLiteral("шестна"),
    QStringLiteral("седемна"),
    QStringLiteral("осемна"),
    QStringLiteral("деветна")};

QString unitWord(int digit, WordGender gender)
{
    if (digit == 1) {
        switch (gender) {
        case WordGender::Masculine: return QStringLiteral("един");
        case WordGender::Feminine: return QStringLiteral("една");
        case WordGender::Neuter: return QStringLiteral("едно");
        }
    }
    if (digit == 2)
        return gender == WordGender::Masculine ? QStringLiteral("два")
                                               : QStringLiteral("две");
    return kDigitWords[digit];
}

// Appends the words of one group of three digits; returns true when the group
// placed its own "и" (then no "и" is needed in front of it).
bool appendGroupWords(int group, WordGender gender, QStringList &words)
{
    const int h = group / 100;
    const int t = group / 10 % 10;
    const int u = group % 10;
    bool ownAnd = false;

    if (h == 1)
        words << QStringLiteral("сто");
    else if (h == 2 || h == 3)
        words << kDigitWords[h] + QStringLiteral("ста");
    else if (h >= 4)
        words << kDigitWords[h] + QStringLiteral("стотин");

    if (h != 0 && (t == 1 || (u == 0 && t != 0))) {
        words << QStringLiteral("и");
        ownAnd = true;
    }

    if (t == 1) {
        words << kTeenWords[u] + QStringLiteral("десет");
        return ownAnd;
    }

    if (t == 2)
        words << QStringLiteral("двадесет");
    else if (t >= 3)
        words << kDigitWords[t] + QStringLiteral("десет");

    // A group "00u" is a lone unit: the "и" before it is decided between groups.
    if (u != 0 && !(h == 0 && t == 0)) {
        words << QStringLiteral("и");
        ownAnd = true;
    }
    if (u != 0)
        words << unitWord(u, gender);
    return ownAnd;
}

// Rounds halves to the even neighbour, independent of the FPU rounding mode.
double roundHalfEven(double x)
{
    const double r = std::round(x);
    if (std::fabs(x - std::trunc(x)) == 0.5)
        return 2.0 * std::round(x / 2.0);
    return r;
}

} // namespace

QString NumberToWords(WordGender gender, double amount)
{
    if (!std::isfinite(amount))
        return QString();

    QString prefix;
    if (amount < 0) {
        prefix = QStringLiteral("минус ");
        amount = -amount;
    }

    // The whole part of the amount rounded to stotinki.
    const double whole = std::round(amount - 0.495);
    if (whole >= 1e12)
        return QString();
    long long rest = whole > 0 ? static_cast<long long>(whole) : 0;

    struct Scale {
        WordGender gender;
        QString singular;
        QString plural;
    };
    const std::array<Scale, 4> scales = {{
        {gender, QString(), QString()},
        {WordGender::Feminine, QStringLiteral("хиляда"), QStringLiteral("хиляди")},
        {WordGender::Masculine, QStringLiteral("милион"), QStringLiteral("милиона")},
        {WordGender::Masculine, QStringLiteral("милиард"), QStringLiteral("милиарда")},
    }};

    // Groups from the units upwards; each group's words go in front of the
    // words of the lower groups.
    QStringList result;
    bool andBetweenGroups = false;
    for (std::size_t i = 0; i < scales.size(); ++i, rest /= 1000) {
        const int group = static_cast<int>(rest % 1000);
        if (group == 0)
            continue;

        QStringList words;
        bool ownAnd = false;
        if (i == 1 && group == 1) {
            words << scales[i].singular; // "хиляда", never "една хиляда"
        } else {
            ownAnd = appendGroupWords(group, scales[i].gender, words);
            if (i > 0)
                words << (group == 1 ? scales[i].singular : scales[i].plural);
        }
        if (!andBetweenGroups && !ownAnd) {
            words.prepend(QStringLiteral("и"));
            andBetweenGroups = true;
        }
        result = words + result;
    }

    if (!result.isEmpty() && result.first() == QStringLiteral("и"))
        result.removeFirst();
    return prefix + result.join(QLatin1Char(' '));
}

QString MoneyToWords(double amount, const QString &currency, const QString &centsWord,
                     const QString &conjunction)
{
    QString result = NumberToWords(WordGender::Masculine, amount) + QLatin1Char(' ') + currency;

    // The fraction keeps the sign of the amount, so a negative amount has no
    // stotinki part; 0.995 and up rounds to 100, which the whole part has
    // already taken.
    long long cents = 0;
    if (std::isfinite(amount))
        cents = static_cast<long long>(roundHalfEven((amount - std::trunc(amount)) * 100.0));
    if (cents == 100)
        cents = 0;
    if (cents > 0)
        result += QLatin1Char(' ') + conjunction + QLatin1Char(' ')
                  + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0')) + QLatin1Char(' ')
                  + centsWord;
    return result;
}

QString MoneyToWordsIn(int currencyCode, double amount)
{
    if (currencyCode != 2)
        return MoneyToWords(amount);
    if (!std::isfinite(amount))
        return QString();
    QString whole = NumberToWords(WordGender::Neuter, amount);
    if (whole.isEmpty() || whole == QStringLiteral("минус "))
        whole = amount < 0 ? QStringLiteral("минус нула") : QStringLiteral("нула");
    QString result = whole + QStringLiteral(" евро");
    // the cents of the amount rounded to cents (as the whole part is)
    const double abs = std::fabs(amount);
    long long cents = static_cast<long long>(std::llround(abs * 100.0)) % 100;
    if (cents > 0)
        result += QStringLiteral(" и ") + NumberToWords(WordGender::Masculine, double(cents))
                  + (cents == 1 ? QStringLiteral(" цент") : QStringLiteral(" цента"));
    return result;
}
