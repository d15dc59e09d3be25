// The parts of the clients' rules that reach the main window.
#include "BaseMainForm.h"
#include "CallParams.h"
#include "ClientsLogic.h"

#include <QApplication>

namespace Clients {

namespace {

// Returns the first match among the top-level windows; a main window without such an action does
// not end the search.
QAction* mainAction(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* mf = qobject_cast<TBaseMainForm*>(w))
            if (QAction* a = mf->Action(objectName)) return a;
    return nullptr;
}

bool startFor(const QVariant& clientId, const QString& action)
{
    QAction* a = mainAction(action);
    if (clientId.isNull() || !a) return false;
    // Put after both checks, so a refused call leaves no client id behind, and before the trigger,
    // so the action can find it.
    PutCallParam(QLatin1String(kContractClient), clientId);
    a->trigger();
    return true;
}

} // namespace

bool RunMainAction(const QString& objectName)
{
    QAction* a = mainAction(objectName);
    if (a) a->trigger();
    // True says that the action was found, not that its work succeeded.
    return a != nullptr;
}

bool StartContractFor(const QVariant& clientId)
{
    return startFor(clientId, QStringLiteral("actnNewContract"));
}

bool StartBlankFor(const QVariant& clientId)
{
    return startFor(clientId, QStringLiteral("actnBlank"));
}

} // namespace Clients
