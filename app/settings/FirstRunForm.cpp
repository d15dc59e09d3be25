#include "settings/FirstRunForm.h"

#include "AppGlobals.h"
#include "data/DM.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

std::function<int(TfrmFirstRun&)> TfrmFirstRun::ExecHook;

namespace {
QLineEdit* box(QWidget* parent, const char* name, bool password = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(280);
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}
} // namespace

TfrmFirstRun::TfrmFirstRun(Tdm* dm, QWidget* parent) : TfrmYesNo(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmFirstRun"));
    setWindowTitle(QStringLiteral("Първоначални настройки на обекта"));
    btnOK->setText(QStringLiteral("Запис"));
    btnCancel->setText(QStringLiteral("По-късно"));
    disconnect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (Store()) accept();
    });
    auto* v = new QVBoxLayout(Content());
    v->addWidget(note(QStringLiteral("Добре дошли! Въведете основните данни на новия обект. "
                                     "Всичко може да се промени по-късно от Системни -> \"Настройки\"."), Content()));

    auto* gbAdmin = new QGroupBox(QStringLiteral(" Парола на администратора "), Content());
    auto* fa = new QFormLayout(gbAdmin);
    eAdminPass = box(gbAdmin, "eAdminPass", true);
    eAdminRePass = box(gbAdmin, "eAdminRePass", true);
    fa->addRow(note(QStringLiteral("С нея се отварят \"Настройки\", правата и защитените зони."), gbAdmin));
    fa->addRow(QStringLiteral("Парола"), eAdminPass);
    fa->addRow(QStringLiteral("Повторете"), eAdminRePass);
    v->addWidget(gbAdmin);

    auto* gbShop = new QGroupBox(QStringLiteral(" Обект "), Content());
    auto* fs = new QFormLayout(gbShop);
    eCompany = box(gbShop, "eCompany");
    eCompany->setToolTip(QStringLiteral("Името на фирмата, както се печата в договора и билета"));
    eCity = box(gbShop, "eCity");
    eAddress = box(gbShop, "eAddress");
    eBulstat = box(gbShop, "eBulstat");
    eBulstat->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,13}")), eBulstat));
    eVat = box(gbShop, "eVat");
    eVat->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}([.][0-9]{0,2})?")), eVat));
    eVat->setText(QStringLiteral("20"));
    cbCurrency = new QComboBox(gbShop);
    cbCurrency->setObjectName(QStringLiteral("cbCurrency"));
    cbCurrency->addItem(QStringLiteral("лева (лв)"), int(CURRENCY_LEVA));
    cbCurrency->addItem(QStringLiteral("евро (€)"), int(CURRENCY_EURO));
    // Bulgaria keeps its accounts in euro from 2026 on
    cbCurrency->setCurrentIndex(QDate::currentDate().year() >= 2026 ? 1 : 0);
    fs->addRow(QStringLiteral("Фирма"), eCompany);
    fs->addRow(QStringLiteral("Град"), eCity);
    fs->addRow(QStringLiteral("Адрес"), eAddress);
    fs->addRow(QStringLiteral("ЕИК"), eBulstat);
    fs->addRow(QStringLiteral("ДДС ставка (%)"), eVat);
    fs->addRow(QStringLiteral("Валута на сметките"), cbCurrency);
    v->addWidget(gbShop);

    auto* gbWorker = new QGroupBox(QStringLiteral(" Първи оператор "), Content());
    auto* fw = new QFormLayout(gbWorker);
    eWorker = box(gbWorker, "eWorker");
    eWorkerPass = box(gbWorker, "eWorkerPass", true);
    eWorkerRePass = box(gbWorker, "eWorkerRePass", true);
    fw->addRow(QStringLiteral("Име"), eWorker);
    fw->addRow(QStringLiteral("Парола"), eWorkerPass);
    fw->addRow(QStringLiteral("Повторете"), eWorkerRePass);
    v->addWidget(gbWorker);

    v->addWidget(note(QStringLiteral("Обектът получава готова тарифа (лихва %1% и такса съхранение %2% месечно) и няколко "
                                     "шаблона за залог. Те се променят от \"Лихви и такси\" и \"Шаблони за залог\".")
                          .arg(FormatNumber(FirstRun::kInterestPerMonth), FormatNumber(FirstRun::kStorageFeePerMonth)),
                      Content()));
    setTabOrder(eAdminPass, eAdminRePass);
    setTabOrder(eAdminRePass, eCompany);
    setTabOrder(eCompany, eCity);
    setTabOrder(eCity, eAddress);
    setTabOrder(eAddress, eBulstat);
    setTabOrder(eBulstat, eVat);
    setTabOrder(eVat, cbCurrency);
    setTabOrder(cbCurrency, eWorker);
    setTabOrder(eWorker, eWorkerPass);
    setTabOrder(eWorkerPass, eWorkerRePass);
    setTabOrder(eWorkerRePass, btnOK);
    eAdminPass->setFocus();
    // the whole guide at once, whatever the font (adjustSize would stop at two thirds of the screen)
    resize(sizeHint().expandedTo(QSize(560, 0)));
}

TFirstRunValues TfrmFirstRun::Values() const
{
    TFirstRunValues v;
    v.adminPass = eAdminPass->text();
    v.adminRepeated = eAdminRePass->text();
    v.company = eCompany->text();
    v.city = eCity->text();
    v.address = eAddress->text();
    v.bulstat = eBulstat->text();
    v.vat = eVat->text();
    v.currency = cbCurrency->currentData().toInt();
    v.workerName = eWorker->text();
    v.workerPass = eWorkerPass->text();
    v.workerRepeated = eWorkerRePass->text();
    return v;
}

bool TfrmFirstRun::Store()
{
    const TFirstRunValues v = Values();
    const QStringList problems = FirstRun::Problems(v);
    if (!problems.isEmpty()) {
        ShowMessageBox(QStringLiteral("Първоначалните настройки не са записани. Попълнете или поправете:\n\n• ")
                           + problems.join(QStringLiteral("\n• ")),
                       mtError, mbOK);
        return false;
    }
    try {
        FirstRun::Apply(*m_dm, v);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return false;
    }
    return true;
}

bool TfrmFirstRun::Execute(Tdm* dm, QWidget* parent)
{
    TfrmFirstRun dlg(dm, parent);
    return (ExecHook ? ExecHook(dlg) : dlg.exec()) == QDialog::Accepted;
}
