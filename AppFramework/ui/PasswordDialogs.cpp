#include "PasswordDialogs.h"
#include "BaseDM.h"
#include "XMLSettings.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
QLineEdit* passwordEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    e->setMinimumWidth(220);
    return e;
}
} // namespace

TfrmLogin::TfrmLogin(QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Идентификация"));
    auto* form = new QFormLayout(Content());
    eLogin = new QLineEdit(Content());
    eLogin->setObjectName(QStringLiteral("eLogin"));
    eLogin->setMinimumWidth(220);
    ePass = passwordEdit(Content());
    ePass->setObjectName(QStringLiteral("ePass"));
    form->addRow(QStringLiteral("Потребителско име"), eLogin);
    form->addRow(QStringLiteral("Парола"), ePass);
    auto update = [this] { btnOK->setEnabled(!eLogin->text().isEmpty()); };
    connect(eLogin, &QLineEdit::textChanged, this, update);
    // textChanged has not fired for the initial empty box, so the first state of OK is set by
    // hand.
    update();
}

void TfrmLogin::LoadSettings()
{
    TfrmYesNo::LoadSettings();
    if (TXMLSettings* s = Settings()) {
        // setText fires textChanged, so a remembered name also enables OK, and typing can go
        // straight on in the password box.
        eLogin->setText(s->ReadString(QStringLiteral("lastLogin"), QString()));
        if (!eLogin->text().isEmpty()) ePass->setFocus();
    }
}

void TfrmLogin::SaveSettings()
{
    TfrmYesNo::SaveSettings();
    // Settings() can be null, and then the name is not remembered.
    if (TXMLSettings* s = Settings()) s->WriteString(QStringLiteral("lastLogin"), eLogin->text());
}

TfrmEnterPass::TfrmEnterPass(QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QStringLiteral("frmEnterPass"));
    setWindowTitle(QStringLiteral("Въведете парола"));
    auto* form = new QFormLayout(Content());
    ePass = passwordEdit(Content());
    ePass->setObjectName(QStringLiteral("ePass"));
    form->addRow(QStringLiteral("Парола"), ePass);
}

TfrmChangePass::TfrmChangePass(bool oldEnabled, QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QStringLiteral("frmChangePass"));
    setWindowTitle(QStringLiteral("Смяна на парола"));
    auto* form = new QFormLayout(Content());
    eOldPass = passwordEdit(Content());
    ePass = passwordEdit(Content());
    eRePass = passwordEdit(Content());
    eOldPass->setObjectName(QStringLiteral("eOldPass"));
    ePass->setObjectName(QStringLiteral("ePass"));
    eRePass->setObjectName(QStringLiteral("eRePass"));
    // updateOk reads this enabled state to decide whether an old password is required, so it is
    // set before the first call.
    eOldPass->setEnabled(oldEnabled);
    form->addRow(QStringLiteral("Стара парола"), eOldPass);
    form->addRow(QStringLiteral("Нова парола"), ePass);
    form->addRow(QStringLiteral("Повторете"), eRePass);
    for (QLineEdit* e : {eOldPass, ePass, eRePass}) connect(e, &QLineEdit::textChanged, this, &TfrmChangePass::updateOk);
    updateOk();
    if (!oldEnabled) ePass->setFocus();
}

void TfrmChangePass::updateOk()
{
    btnOK->setEnabled(!ePass->text().isEmpty() && ePass->text() == eRePass->text()
                      && (!eOldPass->isEnabled() || !eOldPass->text().isEmpty()));
}

TfrmNewPass::TfrmNewPass(const QString& title, const QString& reason, QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QStringLiteral("frmNewPass"));
    setWindowTitle(title);
    auto* form = new QFormLayout(Content());
    lblReason = new QLabel(reason, Content());
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->setWordWrap(true);
    lblReason->setTextFormat(Qt::PlainText);
    form->addRow(lblReason);
    ePass = passwordEdit(Content());
    eRePass = passwordEdit(Content());
    ePass->setObjectName(QStringLiteral("ePass"));
    eRePass->setObjectName(QStringLiteral("eRePass"));
    form->addRow(QStringLiteral("Нова парола"), ePass);
    form->addRow(QStringLiteral("Повторете"), eRePass);
    auto update = [this] {
        const QString a = TBaseDM::StripApostrophes(ePass->text());
        btnOK->setEnabled(!a.isEmpty() && ePass->text() == eRePass->text());
    };
    connect(ePass, &QLineEdit::textChanged, this, update);
    connect(eRePass, &QLineEdit::textChanged, this, update);
    update();
    ePass->setFocus();
}

void InstallSecurityPrompts(TBaseDM* dm)
{
    dm->LoginPrompt = [](QString* login, QString* password) {
        TfrmLogin dlg;
        if (dlg.exec() != QDialog::Accepted) return false;
        *login = dlg.eLogin->text();
        *password = dlg.ePass->text();
        return true;
    };
    dm->ZonePasswordPrompt = [](QString* password) {
        TfrmEnterPass dlg;
        if (dlg.exec() != QDialog::Accepted) return false;
        *password = dlg.ePass->text();
        return true;
    };
    dm->NewPasswordPrompt = [](const QString& title, const QString& reason, QString* newPass) {
        TfrmNewPass dlg(title, reason);
        if (dlg.exec() != QDialog::Accepted) return false;
        *newPass = TBaseDM::StripApostrophes(dlg.ePass->text());
        return true;
    };
    dm->ChangePasswordPrompt = [](bool oldEnabled, QString* oldPass, QString* newPass, QString* repeated) {
        TfrmChangePass dlg(oldEnabled);
        if (dlg.exec() != QDialog::Accepted) return false;
        *oldPass = dlg.eOldPass->text();
        // the box shows the cleaned text, as it will be stored
        *newPass = TBaseDM::StripApostrophes(dlg.ePass->text());
        *repeated = TBaseDM::StripApostrophes(dlg.eRePass->text());
        return true;
    };
}
