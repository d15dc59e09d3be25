#pragma once

// Tariff look-up over the rows of TAXES and the minimum charges that contract
// entry fixes for slots 1-3. Pure: the caller loads the rows and the
// "MIN_INTRS_*" configuration values.

#include <span>

// TAXES.TAX_TYPE, the kinds of charge.
inline constexpr int TAX_INTEREST = 1;          // "Лихва"
inline constexpr int TAX_STORAGE = 2;           // "Такса (съхранение)"
inline constexpr int TAX_MANAGEMENT = 3;        // "Такса управление"
inline constexpr int TAX_OVERDUE = 4;           // "Такса просрочие"
inline constexpr int TAX_MIN_INTEREST = 5;      // "Минимална лихва"
inline constexpr int TAX_MIN_STORAGE = 6;       // "Минимална такса (съхранение)"
inline constexpr int TAX_MIN_MANAGEMENT = 7;    // "Минимална такса управление"

struct TTaxRow {
    int ID = 0;
    int TAX_TYPE = 0;
    double FROM_RANGE = 0;
    int TAX_PERIOD_TYPE = 0;
    double TAX_VALUE = 0;
    int ITEM_TYPE = 0;  // 0: every kind of pledge
};

struct TTariff {
    double value = -1;
    int way = -1000;
    // Callers apply a result only when its value is 0 or more.
    bool found() const { return value >= 0; }
};

// The row of the kind of charge and pledge with the largest FROM_RANGE not
// above the amount (compared with three decimals), the first such row in the
// given order; else the same among the rows of pledge kind 0; else value -1
// and way -1000.
TTariff LookupTariff(std::span<const TTaxRow> rows, int taxType, int itemType, double amount);

// The "MIN_INTRS_*" business settings, as read from the configuration with
// their defaults.
struct TMinInterestSettings {
    double MIN_INTRS_CONTRACT = 2;
    double MIN_INTRS_PERCENT = 0;
    int MIN_INTRS_TYPE = 1;
    double MIN_INTRS2_CONTRACT = 0;
    double MIN_INTRS2_PERCENT = 0;
    int MIN_INTRS2_TYPE = 1;
    double MIN_INTRS3_CONTRACT = 0;
    double MIN_INTRS3_PERCENT = 0;
    int MIN_INTRS3_TYPE = 1;
};

// Kind and value of the data module's minimum of slot 1..3: the amount value
// when the type is 1, the percentage value otherwise; kind = the type.
struct TMinimumRule {
    int kind = 1;
    double value = 0;
};
TMinimumRule ResolveMinimum(const TMinInterestSettings& settings, int slot);

// The minimum of slot 1..3 fixed at contract entry: 0 when the slot's rate is
// not above 0; else from the tariff of kind 4 + slot when one is found, else
// from the settings.
double EntryMinimum(int slot, double rate, int itemType, double loan,
                    std::span<const TTaxRow> rows, const TMinInterestSettings& settings);

struct TEntryMinimums {
    double MIN_INTEREST = 0;
    double MIN_INTEREST2 = 0;
    double MIN_INTEREST3 = 0;
};
TEntryMinimums EntryMinimums(double interest, double interest2, double interest3, int itemType,
                             double loan, std::span<const TTaxRow> rows,
                             const TMinInterestSettings& settings);
