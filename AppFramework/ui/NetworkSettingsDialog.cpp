#include "NetworkSettingsDialog.h"
#include "MessageForm.h"
#include "XMLSettings.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
// Reading and writing share these paths, so a key changed here makes values already stored under
// the old one go unread, and the defaults appear instead.
const QString kHost = QStringLiteral("db_server\\host");
const QString kUser = QStringLiteral("db_server\\user");
const QString kPass = QStringLiteral("db_server\\pass");
const QString kDatabase = QStringLiteral("db_server\\database");
} // namespace

TfrmNetworkSettings::TfrmNetworkSettings(TXMLSettings* settings, const QString& defaultDatabase, QWidget* parent,
                                         const QString& role)
    : TfrmYesNo(parent), m_target(settings)
{
    setObjectName(QStringLiteral("frmNetworkSettings"));
    setWindowTitle(QStringLiteral("Настройки на мрежа"));

    eServer = new QLineEdit(Content());
    eServer->setObjectName(QStringLiteral("eServer"));
    eServer->setPlaceholderText(QStringLiteral("localhost"));
    eDBFile = new QLineEdit(Content());
    eDBFile->setObjectName(QStringLiteral("eDBFile"));
    eDBLogin = new QLineEdit(Content());
    eDBLogin->setObjectName(QStringLiteral("eDBLogin"));
    eDBPass = new QLineEdit(Content());
    eDBPass->setObjectName(QStringLiteral("eDBPass"));
    eDBPass->setEchoMode(QLineEdit::Password);
    eDBFile->setMinimumWidth(360);

    auto* form = new QFormLayout(Content());
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Сървър"), eServer);
    form->addRow(QStringLiteral("Файл на базата / псевдоним"), eDBFile);
    form->addRow(QStringLiteral("Потребител на базата"), eDBLogin);
    form->addRow(QStringLiteral("Парола за базата"), eDBPass);
    if (!role.isEmpty()) {
        // the workstation should not hold the server's administrator password
        auto* note = new QLabel(QStringLiteral(
            "За работа въведете обикновен потребител на сървъра, на когото е дадена ролята %1 "
            "(как се създава: ръководството, раздел „Мрежов режим“). SYSDBA е нужен само при първото "
            "стартиране и след обновяване на програмата, за да се обнови базата и да се дадат правата на ролята.")
                                    .arg(role), Content());
        note->setObjectName(QStringLiteral("lblLoginNote"));
        note->setWordWrap(true);
        note->setMaximumWidth(480);
        form->addRow(note);
    }

    if (m_target) {
        eServer->setText(m_target->ReadString(kHost, QStringLiteral("localhost")));
        eDBLogin->setText(m_target->ReadString(kUser, QStringLiteral("SYSDBA")));
        eDBPass->setText(m_target->ReadString(kPass, m_target->ReadString(QStringLiteral("db_server\\adminpass"), QString())));
        eDBFile->setText(m_target->ReadString(kDatabase, defaultDatabase));
    }
}

void TfrmNetworkSettings::WriteSettings()
{
    if (!m_target) return;
    // Outer spaces are dropped from the server, login and database, but the password is written
    // exactly as typed, since a space can be part of it.
    m_target->WriteString(kHost, eServer->text().trimmed());
    m_target->WriteString(kUser, eDBLogin->text().trimmed());
    m_target->WriteString(kPass, eDBPass->text());
    m_target->WriteString(kDatabase, eDBFile->text().trimmed());
    m_target->Save(true);
}

bool TfrmNetworkSettings::CloseQuery(int result)
{
    if (result != QDialog::Accepted) return true;
    try {
        WriteSettings();
    } catch (const std::exception& e) {
        // a read-only settings file: say so and let the operator cancel
        ShowMessageBox(QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
    return true;
}
