#include "help/HelpActions.h"

#include "BaseMainForm.h"
#include "help/AboutForm.h"
#include "help/HelpViewer.h"

#include <QAction>

void InstallHelpActions(TBaseMainForm* mf, Tdm* dm)
{
    mf->SetHandler(QStringLiteral("actnAbout"), [mf, dm] { TfrmAbout::Execute(dm, mf); });
    mf->SetHandler(QStringLiteral("actnHelp"), [mf] { TfrmHelp::Open(mf); });
    if (QAction* help = mf->Action(QStringLiteral("actnHelp"))) {
        help->setVisible(true);
        // F1 anywhere in the main window, also while the menu is closed
        help->setShortcutContext(Qt::ApplicationShortcut);
        if (!mf->actions().contains(help)) mf->addAction(help);
    }
}
