#pragma once
#include <QString>

class TFilterBuilder;

namespace Clients {

// The client filters of a register, declared once: each word typed (any
// separator) in one of the three names, the personal number equal, the
// address containing the text; every typed value a parameter. `alias` is the
// client table's in the register's select ("cl").
void AddClientFilters(TFilterBuilder& f, const QString& alias, const QString& nameWords, const QString& egn,
                      const QString& address);

} // namespace Clients
