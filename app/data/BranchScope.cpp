#include "data/BranchScope.h"

#include "BaseDM.h"
#include "data/ShopDetails.h"

namespace BranchScope {

KeyedCombo::TChoices Choices(TBaseDM& dm)
{
    KeyedCombo::TChoices c;
    c.name = QStringLiteral("cbBranch");
    c.toolTip = QStringLiteral("Данни на централата, на един обект или на всички");
    if (!ShopDetails::IsHeadOffice(dm)) return c;
    c.entries = {{kEvery, QStringLiteral("Всички обекти")}, {kOwn, QStringLiteral("Собствени")}};
    for (const QVariantList& r : dm.SelectRows(QStringLiteral(
             "select CODE_INT, NAME from BRANCHES where CODE_INT > 0 order by CODE_INT"))) {
        const int code = r.value(0).toInt();
        c.entries.append({code, QStringLiteral("%1 %2").arg(code).arg(r.value(1).toString().trimmed())});
    }
    return c;
}

QString Condition(const QString& column, int scope)
{
    if (scope == kEvery) return QString();
    if (scope == kOwn) return column + QStringLiteral(" is null");
    return QStringLiteral("%1 = :%2").arg(column, QLatin1String(kParam));
}

} // namespace BranchScope
