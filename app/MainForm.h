#pragma once
#include "BaseMainForm.h"

#include <QTimer>

class Tdm;
class QLabel;
class QMenu;

// The shop's main window: the toolbar of the daily functions, the drop-down
// menus, the operator on duty, and the watch for a forced close.
class TMainForm : public TBaseMainForm {
    Q_OBJECT
public:
    explicit TMainForm(Tdm* dm, QWidget* parent = nullptr);

    QTimer Timer1;                     // forced-close watch
    QMenu* SystemSettingsMenu() const { return m_sysSettingsMenu; }
    QMenu* MaintenanceMenu() const { return m_maintenanceMenu; }
    void RefreshOperator();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildActions();
    void buildToolbar();
    QMenu* menu(const QString& title, const QStringList& actions);
    void newLoan();
    void openContracts();
    void openCash();

    Tdm* m_tdm;
    QLabel* m_operatorName = nullptr;
    QMenu* m_sysSettingsMenu = nullptr;
    QMenu* m_maintenanceMenu = nullptr;
    QAction* m_maintenanceSeparator = nullptr;
    bool m_shown = false;
};
