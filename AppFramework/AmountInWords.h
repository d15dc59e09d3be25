#pragma once

#include <QString>

// Amounts written in Bulgarian words for printed documents (pawn tickets,
// cash orders, invoices...). Pure functions, no widgets, no state.

// Grammatical gender of the counted units: it decides how 1 and 2 are
// written in the lowest group ("един"/"една"/"едно", "два"/"две"/"две").
// Thousands are always feminine, millions and milliards masculine.
enum class WordGender { Masculine, Feminine, Neuter };

// Whole part of `amount` (rounded to stotinki first, so 12.999 counts as 13)
// in words, e.g. 1250 -> "хиляда двеста и петдесет". A negative amount gets
// the prefix "минус "; 0 gives an empty text. Amounts of 10^12 and more (and
// non-finite values) are outside the range and give an empty text.
QString NumberToWords(WordGender gender, double amount);

// Money amount in words: the whole leva in masculine words, the currency word
// and, when there are stotinki, the conjunction and the stotinki as two
// digits: 12.50 -> "дванадесет лева и 50 ст.". A negative amount gets no
// stotinki part.
QString MoneyToWords(double amount,
                     const QString &currency = QStringLiteral("лева"),
                     const QString &centsWord = QStringLiteral("ст."),
                     const QString &conjunction = QStringLiteral("и"));

// Money in words in the given currency (1 leva, 2 euro). Leva as MoneyToWords
// with "лева" and "ст.". Euro with the genders of its words: "евро" is neuter
// ("две евро", "двадесет и едно евро"), the cent masculine, written in words
// as the euro law names it ("един цент", "два цента"): 2.21 -> "две евро и
// двадесет и един цента"; an amount under one euro starts with "нула евро".
QString MoneyToWordsIn(int currencyCode, double amount);
