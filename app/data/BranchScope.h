#pragma once
// The "Обект" choice of a head office's registers and reports. Rows imported
// from a branch carry the branch's code (BRANCHES.CODE_INT) in BRANCH_ID; the
// shop's own rows carry none. The registers show the choices in the
// framework's keyed combo.

#include "ui/KeyedCombo.h"

#include <QString>

class TBaseDM;

namespace BranchScope {

inline constexpr int kEvery = -1;   // every row, the shop's own and the branches'
inline constexpr int kOwn = 0;      // the shop's own rows

// "Всички обекти", "Собствени" and every registered branch ("7 Обект 7"), keyed
// kEvery, kOwn and the branch's code; no entries at a shop that is no head office.
KeyedCombo::TChoices Choices(TBaseDM& dm);
// The condition on `column` for the scope (empty for every row); a branch's
// code is bound as :BRANCH_SCOPE_.
QString Condition(const QString& column, int scope);
inline constexpr const char* kParam = "BRANCH_SCOPE_";

} // namespace BranchScope
