#pragma once
// The "Обект" selector of a head office's registers and reports. Rows imported
// from a branch carry the branch's code (BRANCHES.CODE_INT) in BRANCH_ID; the
// shop's own rows carry none.

#include <QString>

class QComboBox;
class QWidget;
class TBaseDM;

namespace BranchScope {

inline constexpr int kEvery = -1;   // every row, the shop's own and the branches'
inline constexpr int kOwn = 0;      // the shop's own rows

// "Всички обекти", "Собствени" and every registered branch ("7 Обект 7");
// null at a shop that is no head office.
QComboBox* MakeSelector(TBaseDM& dm, QWidget* parent);
// kEvery, kOwn or a branch's code; kEvery without a selector.
int Chosen(const QComboBox* cb);
// Chooses a scope of the list; false when the list has no such entry.
bool Choose(QComboBox* cb, int scope);
// The condition on `column` for the scope (empty for every row); a branch's
// code is bound as :BRANCH_SCOPE_.
QString Condition(const QString& column, int scope);
inline constexpr const char* kParam = "BRANCH_SCOPE_";

} // namespace BranchScope
