#pragma once
#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class TBaseDM;
class QMenu;
class QToolBar;
class QToolButton;

// The generic layer of the main window: actions guarded by rights items,
// one kept instance per register or report window, the drop-down menus of
// the toolbar, and the close question.
class TBaseMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TBaseMainForm(TBaseDM* dm, QWidget* parent = nullptr);
    ~TBaseMainForm() override;

    TBaseDM* DataModule() const;   // raises "DataModule not assigned!" when there is none

    // An action whose handler runs only when CheckRight admits (item 0: no right asked).
    QAction* MakeAction(const QString& objectName, const QString& caption, const QString& hint, int rightItem,
                        bool adminOnly, std::function<void()> handler, const QString& icon = {});
    QAction* Action(const QString& objectName) const { return m_actions.value(objectName); }
    // Replaces what an action does; its right check stays.
    void SetHandler(const QString& objectName, std::function<void()> handler) { m_handlers[objectName] = std::move(handler); }

    // The kept window of a key, made on first use and not shown.
    QWidget* MakeKept(const QString& key, const std::function<QWidget*()>& make);
    // Shows the kept window of a key, making it on first use; a minimized one is restored.
    QWidget* ShowKept(const QString& key, const std::function<QWidget*()>& make);
    QWidget* Kept(const QString& key) const { return m_kept.value(key); }
    // Closes and releases every kept window (before backup, restore, exchange).
    void CloseChildWindows();

    // The close question; tests answer it directly.
    std::function<bool()> ConfirmClose;
    // The keyboard state when a menu opens (tests set it; the maintenance submenu needs Shift+Ctrl).
    std::function<Qt::KeyboardModifiers()> Modifiers;

    // A function that has no window in this version yet.
    void NotAvailable(const QString& caption);

protected:
    void closeEvent(QCloseEvent* e) override;
    // Returns the toolbar's own action of the button: hide or show the button through it.
    QAction* AddToolButton(QToolBar* bar, QAction* action, QMenu* menu = nullptr);
    static QIcon AppIcon(const QString& name);

    TBaseDM* m_dm;
    QHash<QString, QAction*> m_actions;
    QHash<QString, std::function<void()>> m_handlers;
    QHash<QString, QPointer<QWidget>> m_kept;
};
