#pragma once
#include "YesNoDialog.h"

class QLineEdit;
class TBaseDM;

// "Идентификация": login name and password; OK only with a login name. The
// last login name typed is remembered in the window's section ("lastLogin").
class TfrmLogin : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* parent = nullptr);
    QLineEdit* eLogin;
    QLineEdit* ePass;
    void LoadSettings() override;
    void SaveSettings() override;
};

// "Въведете парола": the protected-zone password.
class TfrmEnterPass : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmEnterPass(QWidget* parent = nullptr);
    QLineEdit* ePass;
};

// "Смяна на парола": old, new and repeated password; OK only when the new
// two agree and, with the old box enabled, an old password is typed.
class TfrmChangePass : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmChangePass(bool oldEnabled, QWidget* parent = nullptr);
    QLineEdit* eOldPass;
    QLineEdit* ePass;
    QLineEdit* eRePass;

private:
    void updateOk();
};

// A new password for a row that has none (the administrator of a new shop,
// an operator at its first shift): typed twice, OK only when both agree and
// are not empty; the reason is shown above the boxes.
class TfrmNewPass : public TfrmYesNo {
    Q_OBJECT
public:
    TfrmNewPass(const QString& title, const QString& reason, QWidget* parent = nullptr);
    class QLabel* lblReason;
    QLineEdit* ePass;
    QLineEdit* eRePass;
};

// Makes the data module ask through these dialogs.
void InstallSecurityPrompts(TBaseDM* dm);
