#include "ExchangeSettingsForm.h"

#include "BranchExchange.h"
#include "data/DM.h"
#include "data/ShopDetails.h"
#include "ui/MessageForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Builds all the fields first and fills them afterwards. dm is kept as a plain pointer and used
// again by Save(), so it must outlive the dialog.
TfrmExchangeSettings::TfrmExchangeSettings(Tdm* dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmExchangeSettings"));
    setWindowTitle(QStringLiteral("Настройки за изпращане към централа"));
    auto* lay = new QVBoxLayout(this);
    // The object name matches the member's name, so a field can also be found with findChild().
    // Password mode only masks the display: text() still returns the real characters, which Save()
    // compares and stores.
    auto line = [this](const QString& name, bool secret = false) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMinimumWidth(320);
        if (secret) e->setEchoMode(QLineEdit::Password);
        return e;
    };
    auto* shop = new QGroupBox(QStringLiteral("Обект"), this);
    auto* f1 = new QFormLayout(shop);
    eCode = line(QStringLiteral("eCode"));
    eMail = line(QStringLiteral("eMail"));
    eKey = line(QStringLiteral("eKey"), true);
    eKey2 = line(QStringLiteral("eKey2"), true);
    f1->addRow(QStringLiteral("Код на Обект"), eCode);
    f1->addRow(QStringLiteral("Email на централа"), eMail);
    f1->addRow(QStringLiteral("Ключ за обмен"), eKey);
    f1->addRow(QStringLiteral("Повторете ключа"), eKey2);
    lay->addWidget(shop);

    auto* smtp = new QGroupBox(QStringLiteral("Пощенски сървър (SMTP, защитена връзка)"), this);
    auto* f2 = new QFormLayout(smtp);
    eHost = line(QStringLiteral("eHost"));
    ePort = new QSpinBox(this);
    ePort->setObjectName(QStringLiteral("ePort"));
    // The range must stand before the stored port is set below, because QSpinBox clamps. With its
    // default range of 0 to 99 a stored 465 would be cut to 99.
    ePort->setRange(1, 65535);
    eUser = line(QStringLiteral("eUser"));
    ePass = line(QStringLiteral("ePass"), true);
    eFrom = line(QStringLiteral("eFrom"));
    eCaFile = line(QStringLiteral("eCaFile"));
    eCaFile->setPlaceholderText(QStringLiteral("само за сървър със собствен сертификат"));
    f2->addRow(QStringLiteral("Сървър"), eHost);
    f2->addRow(QStringLiteral("Порт"), ePort);
    f2->addRow(QStringLiteral("Потребител"), eUser);
    f2->addRow(QStringLiteral("Парола"), ePass);
    f2->addRow(QStringLiteral("Адрес на подателя"), eFrom);
    f2->addRow(QStringLiteral("Удостоверител (CA файл)"), eCaFile);
    lay->addWidget(smtp);

    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Запис"));
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отказ"));
    // accept() is virtual, so this connection reaches the override and with it Save(); reject()
    // closes the dialog without writing.
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(bb);

    const TSettings& s = *dm->Settings();
    eCode->setText(dm->ReadConfig(QStringLiteral("OBEKT_ID"), QString()));
    eMail->setText(dm->ReadConfig(QStringLiteral("CENTRALA_MAIL_ADRES"), QString()));
    // a key already kept is not shown; an empty box leaves it as it is
    eKey->setPlaceholderText(Exchange::ReadBranchKey(*dm).isEmpty() ? QStringLiteral("няма въведен ключ")
                                                                    : QStringLiteral("въведен (празно: без промяна)"));
    eHost->setText(s.ReadString(QStringLiteral("SMTP_host"), QString()));
    ePort->setValue(s.ReadInteger(QStringLiteral("SMTP_port"), 25));
    eUser->setText(s.ReadString(QStringLiteral("SMTP_username"), QString()));
    ePass->setPlaceholderText(s.ReadString(QStringLiteral("SMTP_pass"), QString()).isEmpty() ? QString()
                                                                                             : QStringLiteral("въведена (празно: без промяна)"));
    eFrom->setText(s.ReadString(QStringLiteral("SMTP_from"), QString()));
    eCaFile->setText(s.ReadString(QStringLiteral("SMTP_cafile"), QString()));
}

bool TfrmExchangeSettings::Save()
{
    const QString code = eCode->text().trimmed();
    // the same rule as in "Настройки" and "Обекти"
    if (!code.isEmpty() && !ShopDetails::BranchCodeProblem(code).isEmpty()) {
        ShowMessageBox(QStringLiteral("Полето \"Код на Обект\" съдържа невалидна стойност!"), mtError, mbOK);
        return false;
    }
    if (eKey->text() != eKey2->text()) {
        ShowMessageBox(QStringLiteral("Двата ключа се различават!"), mtError, mbOK);
        return false;
    }
    if (!eKey->text().isEmpty() && eKey->text().size() < Exchange::kMinKeyLength) {
        ShowMessageBox(QStringLiteral("Ключът трябва да е поне %1 знака!").arg(Exchange::kMinKeyLength), mtError, mbOK);
        return false;
    }
    {
        TUnitOfWork unit(m_dm->IBTransaction);
        m_dm->WriteConfig(QStringLiteral("OBEKT_ID"), code);
        m_dm->WriteConfig(QStringLiteral("CENTRALA_MAIL_ADRES"), eMail->text().trimmed());
        unit.commit();
    }
    TXMLSettings& s = *m_dm->Settings();
    if (!eKey->text().isEmpty()) s.WriteString(QStringLiteral("BRANCH_KEY"), eKey->text());
    s.WriteString(QStringLiteral("SMTP_host"), eHost->text().trimmed());
    s.WriteInteger(QStringLiteral("SMTP_port"), ePort->value());
    s.WriteString(QStringLiteral("SMTP_username"), eUser->text());
    if (!ePass->text().isEmpty()) s.WriteString(QStringLiteral("SMTP_pass"), ePass->text());
    s.WriteString(QStringLiteral("SMTP_from"), eFrom->text().trimmed());
    s.WriteString(QStringLiteral("SMTP_cafile"), eCaFile->text().trimmed());
    s.Save();
    return true;
}

// A refused value keeps the dialog open with the entries still in it.
void TfrmExchangeSettings::accept()
{
    if (Save()) QDialog::accept();
}
