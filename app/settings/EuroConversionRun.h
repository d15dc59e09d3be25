#pragma once

// The questions around the shop's currency: the administrator's change to
// euro and the first start's choice. The figures and the writing are in
// data/ShopCurrency.h; here only what asks and tells.

class QWidget;

#include <functional>

class Tdm;

// Main window: the administrator's action (asks, makes a backup first with
// `backup`, converts, reports the figures).
void RunEuroConversion(Tdm& dm, QWidget* parent, const std::function<bool(QWidget*)>& backup);

// First start of a new shop from 2026 on: proposes euro as the currency of
// account (once; the answer is kept).
void ProposeShopCurrency(Tdm& dm, QWidget* parent);
