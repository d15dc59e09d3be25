#pragma once

// Money rounding of the whole system and the few helpers built on it.
// Pure functions, no Qt: they are called in the hot path of the registers.

// x rounded to p decimals (0..9), halves away from zero. The constant
// 0.500000001 rather than 0.5 makes values such as 1.005 or 0.285, which the
// binary double holds a hair below the half, still round up as the shop
// expects on paper.
// Throws std::invalid_argument with the text
// "Невалидна стойност на параметъра p в roundx()!\r\np=<p>" when p is not 0..9.
double roundx(int p, double x);

// roundx(2, x): the stotinka rounding every money figure goes through.
inline double RoundMoney(double x) { return roundx(2, x); }

// The largest amount the windows and printed documents can show whole: 10
// characters "9999999.99" fill the narrowest amount box of the documents and
// windows (see docs/amounts.md). A larger amount is refused with the
// invalid-value message of its field.
inline constexpr double kMaxAmount = 9999999.99;
inline bool AmountFits(double v) { return v >= -kMaxAmount && v <= kMaxAmount; }

// True when a and b are the same amount once both are rounded to stotinki.
bool SameMoney(double a, double b);
