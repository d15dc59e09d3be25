// The "Справки" menu of the main window: each action opens its report
// window, made on first use and kept; a window shown again runs again.
#include "BaseMainForm.h"
#include "data/DM.h"
#include "ReportCommand.h"
#include "ReportWindows.h"
#include "grid/BaseGridReport.h"

#include <QHash>
#include <QPointer>

void InstallReportActions(TBaseMainForm* main, Tdm* dm)
{
    auto opened = std::make_shared<QHash<QString, QPointer<QWidget>>>();
    for (const ReportWindows::TReportInfo& r : ReportWindows::Reports()) {
        main->SetHandler(r.action, [main, dm, opened, info = r] {
            const QPointer<QWidget> before = opened->value(info.className);
            const bool wasVisible = before && before->isVisible();
            QWidget* w = main->ShowKept(info.className, [&] { return info.make(dm, main); });
            opened->insert(info.className, w);
            // a report already on screen runs again, as it does whenever it is shown
            if (auto* rep = qobject_cast<TfrmBaseGridReport*>(w); rep && wasVisible) rep->actnRefresh->trigger();
        });
    }
}
