#include "exchange/BranchScope.h"

#include "BaseDM.h"
#include "data/ShopDetails.h"

#include <QComboBox>

namespace BranchScope {

QComboBox* MakeSelector(TBaseDM& dm, QWidget* parent)
{
    if (!ShopDetails::IsHeadOffice(dm)) return nullptr;
    auto* cb = new QComboBox(parent);
    cb->setObjectName(QStringLiteral("cbBranch"));
    cb->setToolTip(QStringLiteral("Данни на централата, на един обект или на всички"));
    cb->addItem(QStringLiteral("Всички обекти"), kEvery);
    cb->addItem(QStringLiteral("Собствени"), kOwn);
    for (const QVariantList& r : dm.SelectRows(QStringLiteral(
             "select CODE_INT, NAME from BRANCHES where CODE_INT > 0 order by CODE_INT"))) {
        const int code = r.value(0).toInt();
        cb->addItem(QStringLiteral("%1 %2").arg(code).arg(r.value(1).toString().trimmed()), code);
    }
    cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return cb;
}

int Chosen(const QComboBox* cb)
{
    return cb && cb->currentIndex() >= 0 ? cb->currentData().toInt() : kEvery;
}

bool Choose(QComboBox* cb, int scope)
{
    const int i = cb ? cb->findData(scope) : -1;
    if (i < 0) return false;
    cb->setCurrentIndex(i);
    return true;
}

QString Condition(const QString& column, int scope)
{
    if (scope == kEvery) return QString();
    if (scope == kOwn) return column + QStringLiteral(" is null");
    return QStringLiteral("%1 = :%2").arg(column, QLatin1String(kParam));
}

} // namespace BranchScope
