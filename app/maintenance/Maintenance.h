#pragma once
#include <QDate>
#include <QString>

class Tdm;

// The maintenance functions of the administrator. Each writes in one unit of
// work: it commits whole or leaves the database as it was. The questions,
// the administrator check and the backup before them are the callers' part
// (MaintenanceActions.cpp); these only write.
namespace Maintenance {

// Empties the shop's business data: clients, contracts with all their rows,
// credits, goods, invoices, cash, shifts, clauses and tariffs; users, rights,
// configuration values and towns stay. Today's start cash becomes 0 and the
// counters start again from the keys left.
void EmptyDatabase(Tdm& dm, const QDate& today);

// Close-out up to today: the cash rows and shifts of earlier days, the sold
// goods, and the closed or defaulted contracts whose goods are gone.
// Returns the number of contracts deleted.
int CloseOutToToday(Tdm& dm, const QDate& today);
// Close-out up to 1 January of today's year.
int CloseOutToYear(Tdm& dm, const QDate& today);

// Renumbers the contracts consecutively from fromNo, keeping the old number
// in their remarks; the next new contract continues after the last number.
void RenumberContracts(Tdm& dm, int fromNo);

// Whether an SQL text changes the database (anything but a select).
bool IsWritingStatement(const QString& sql);

} // namespace Maintenance
