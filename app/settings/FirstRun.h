#pragma once
// The first start of a new shop: what the owner types once (the administrator's
// password, the shop's description, the VAT rate, the currency, the first
// operator) and what the shop gets ready-made (a default tariff, a few pledge
// templates, the paper formats), all changeable later in their own windows.

#include <QString>
#include <QStringList>

class Tdm;

struct TFirstRunValues {
    QString adminPass, adminRepeated;
    QString company, city, address, bulstat, vat;
    int currency = 0;   // CURRENCY_LEVA / CURRENCY_EURO
    QString workerName, workerPass, workerRepeated;
};

namespace FirstRun {

// Every value missing or wrong, in the order of the window; empty when all pass.
QStringList Problems(const TFirstRunValues& v);

// The ready-made tariff (the owner changes it in "Лихви и такси").
inline constexpr double kInterestPerMonth = 5.0;     // % a month (30 days)
inline constexpr double kStorageFeePerMonth = 1.0;   // % a month (30 days)
inline constexpr int kOwnAfterDays = 30;

// Writes everything in one unit of work (throws and leaves the shop as it was
// on any error); what the shop has already (a tariff, templates, a paper
// format) is kept. Returns the new operator's key.
int Apply(Tdm& dm, const TFirstRunValues& v);

// The shop still lacks what the first start sets: no administrator password,
// no name, or no operator. Such a shop is offered the window at start.
bool Needed(Tdm& dm);

} // namespace FirstRun
