#pragma once
#include "settings/FirstRun.h"
#include "ui/YesNoDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class Tdm;

// "Първоначални настройки на обекта": the short guide of a new shop's first
// start, on one page the keyboard walks through (Tab from box to box, Enter
// for "Запис"). Every missing value is told at once; "По-късно" leaves the
// shop as it is (the administrator is then asked for a password at the first
// administrator-only entry, and the operator at the first shift).
class TfrmFirstRun : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmFirstRun(Tdm* dm, QWidget* parent = nullptr);

    QLineEdit *eAdminPass = nullptr, *eAdminRePass = nullptr;
    QLineEdit *eCompany = nullptr, *eCity = nullptr, *eAddress = nullptr, *eBulstat = nullptr, *eVat = nullptr;
    QComboBox* cbCurrency = nullptr;
    QLineEdit *eWorker = nullptr, *eWorkerPass = nullptr, *eWorkerRePass = nullptr;

    TFirstRunValues Values() const;
    // Checks (one message with every problem), then stores; true when stored.
    bool Store();

    // The window at the start of a shop that needs it; tests answer it here.
    static bool Execute(Tdm* dm, QWidget* parent = nullptr);
    static std::function<int(TfrmFirstRun&)> ExecHook;

private:
    Tdm* m_dm;
};
