#include "BaseMainForm.h"
#include "BaseDM.h"
#include "ErrorText.h"
#include "MessageSink.h"
#include "db/FbError.h"
#include "ui/MessageForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

TBaseMainForm::TBaseMainForm(TBaseDM* dm, QWidget* parent) : QMainWindow(parent), m_dm(dm)
{
    // Queries the system for the keys held now, not the state left by the last event Qt processed.
    Modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    ConfirmClose = [] {
        return ShowMessageBox(QStringLiteral("Желаете ли да приключите работа с програмата?"), mtConfirmation,
                              mbYes | mbCancel) == mrYes;
    };
}

TBaseMainForm::~TBaseMainForm()
{
    CloseChildWindows();
}

TBaseDM* TBaseMainForm::DataModule() const
{
    if (!m_dm) throw FbError(QStringLiteral("DataModule not assigned!"));
    return m_dm;
}

QIcon TBaseMainForm::AppIcon(const QString& name)
{
    return name.isEmpty() ? QIcon() : QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

QAction* TBaseMainForm::MakeAction(const QString& objectName, const QString& caption, const QString& hint, int rightItem,
                                   bool adminOnly, std::function<void()> handler, const QString& icon)
{
    auto* a = new QAction(AppIcon(icon), caption, this);
    a->setObjectName(objectName);
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setStatusTip(hint);
    // Handlers are keyed by name: a second action with the same objectName takes over the handler
    // of the first.
    m_handlers.insert(objectName, std::move(handler));
    connect(a, &QAction::triggered, this, [this, rightItem, adminOnly, objectName] {
        try {
            // With item 0 or below, adminOnly has no effect and no data module is needed.
            if (rightItem > 0 && !DataModule()->CheckRight(rightItem, adminOnly)) return;
            const auto fn = m_handlers.value(objectName);
            if (fn) fn();
        } catch (const std::exception& e) {
            // Reported here because an exception must not escape into Qt's event loop.
            ReportError(e);
        }
    });
    m_actions.insert(objectName, a);
    return a;
}

QAction* TBaseMainForm::AddToolButton(QToolBar* bar, QAction* action, QMenu* menu)
{
    auto* b = new QToolButton(bar);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIconSize(QSize(32, 32));
    b->setMinimumWidth(64);
    if (menu) {
        b->setMenu(menu);
        b->setPopupMode(QToolButton::InstantPopup);
    }
    QAction* slot = bar->addWidget(b);
    // An action named "actOrders" gives "tb_actOrders", so the two stay distinct in lookups by
    // name.
    slot->setObjectName(QStringLiteral("tb_") + action->objectName());
    return slot;
}

QWidget* TBaseMainForm::MakeKept(const QString& key, const std::function<QWidget*()>& make)
{
    QPointer<QWidget> w = m_kept.value(key);
    if (!w) {
        w = make();
        if (!w) return nullptr;
        m_kept.insert(key, w);
    }
    return w;
}

QWidget* TBaseMainForm::ShowKept(const QString& key, const std::function<QWidget*()>& make)
{
    QWidget* w = MakeKept(key, make);
    if (!w) return nullptr;
    // open but minimized: the operator's choice brings it back as it was
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void TBaseMainForm::CloseChildWindows()
{
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (QWidget* w = it.value()) {
            w->close();
            // Deletes the window even if it refused to close; pointers from ShowKept or Kept are
            // invalid afterwards.
            delete w;
        }
    }
    m_kept.clear();
    QCoreApplication::processEvents();
}

void TBaseMainForm::NotAvailable(const QString& caption)
{
    ShowMessageBox(QStringLiteral("\"%1\" ще бъде достъпно в следваща версия на програмата.").arg(caption),
                   mtInformation, mbOK);
}

void TBaseMainForm::closeEvent(QCloseEvent* e)
{
    // An empty ConfirmClose closes without asking.
    if (!ConfirmClose || ConfirmClose()) {
        CloseChildWindows();
        e->accept();
    } else {
        e->ignore();
    }
}
