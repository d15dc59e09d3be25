#pragma once
#include "UpdateEngine.h"

#include <QString>

class TBaseDM;
class ScriptRunner;

// The update list the program carries (database/updates.sql), with the
// creation script's objects taken into it by name.
class TUpdatesDM : public TBaseUpdatesDM {
public:
    TUpdatesDM();
    // Brings what the program keeps beyond the list the same as in a new
    // database: wider text columns, the program's own indexes, procedures
    // and functions, the counters, the column order. Runs inside the last
    // item's transaction.
    bool Finish(TBaseDM& dm) override;
};

// The update list's text as carried in the program.
QString UpdateListScript();

// The database role that holds the rights on every table, view, procedure
// and function; a workstation in network mode logs in as an ordinary user
// that has been granted this role.
inline constexpr const char* kShopRole = "KORVINA_ROLE";

// Hook 1 of the gate: a database older than the format of version 1.6 is
// refused unless the program was started with "-skip-1.6-check".
bool ShopPreUpdateCheck(ScriptRunner& runner, int storedVersion, int targetVersion, bool skipOldFormatCheck);

// Hook 2 of the gate, at every start: password columns wide enough for the
// stored hashes, then the grants to the shop's role. Does nothing a user
// without the rights to do it could not do (an ordinary network user).
bool ShopPostUpdateStep(TBaseDM& dm);
