#include "money/Tariffs.h"

#include "BusinessUtils.h"
#include "money/ChargeRules.h"

namespace {

bool lookupKind(std::span<const TTaxRow> rows, int taxType, int itemType, double amount,
                TTariff& out)
{
    const double limit = roundx(3, amount);
    const TTaxRow* best = nullptr;
    double bestFrom = 0;
    for (const auto& row : rows) {
        if (row.TAX_TYPE != taxType || row.ITEM_TYPE != itemType)
            continue;
        const double from = roundx(3, row.FROM_RANGE);
        if (from > limit)
            continue;
        // Strictly larger only: among equal thresholds the first row wins.
        if (!best || from > bestFrom) {
            best = &row;
            bestFrom = from;
        }
    }
    if (!best)
        return false;
    out.value = best->TAX_VALUE;
    out.way = best->TAX_PERIOD_TYPE;
    return true;
}

}  // namespace

TTariff LookupTariff(std::span<const TTaxRow> rows, int taxType, int itemType, double amount)
{
    TTariff t;
    if (lookupKind(rows, taxType, itemType, amount, t))
        return t;
    if (lookupKind(rows, taxType, 0, amount, t))
        return t;
    return TTariff{};
}

TMinimumRule ResolveMinimum(const TMinInterestSettings& s, int slot)
{
    switch (slot) {
    case 1:
        return {s.MIN_INTRS_TYPE, s.MIN_INTRS_TYPE == 1 ? s.MIN_INTRS_CONTRACT : s.MIN_INTRS_PERCENT};
    case 2:
        return {s.MIN_INTRS2_TYPE,
                s.MIN_INTRS2_TYPE == 1 ? s.MIN_INTRS2_CONTRACT : s.MIN_INTRS2_PERCENT};
    case 3:
        return {s.MIN_INTRS3_TYPE,
                s.MIN_INTRS3_TYPE == 1 ? s.MIN_INTRS3_CONTRACT : s.MIN_INTRS3_PERCENT};
    default:
        return {0, 0};
    }
}

double EntryMinimum(int slot, double rate, int itemType, double loan,
                    std::span<const TTaxRow> rows, const TMinInterestSettings& settings)
{
    if (!(rate > 0))
        return 0;
    const TTariff t = LookupTariff(rows, TAX_MIN_INTEREST + slot - 1, itemType, loan);
    if (t.found())
        return MinimumCharge(t.way == CHARGE_FIXED ? MINIMUM_AMOUNT : MINIMUM_PERCENT, t.value, loan);
    const TMinimumRule m = ResolveMinimum(settings, slot);
    return MinimumCharge(m.kind, m.value, loan);
}

TEntryMinimums EntryMinimums(double interest, double interest2, double interest3, int itemType,
                             double loan, std::span<const TTaxRow> rows,
                             const TMinInterestSettings& settings)
{
    return {EntryMinimum(1, interest, itemType, loan, rows, settings),
            EntryMinimum(2, interest2, itemType, loan, rows, settings),
            EntryMinimum(3, interest3, itemType, loan, rows, settings)};
}
