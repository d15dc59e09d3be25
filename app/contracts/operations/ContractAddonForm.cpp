#include "ContractAddonForm.h"

#include "AppGlobals.h"
#include "BaseDM.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

TfrmContractAddon::TfrmContractAddon(TBaseDM* dm, const TAdditionalLoanInput& in, QWidget* parent)
    : TfrmOperationDialog(dm, QStringLiteral("Даване на допълнителни суми"), parent), m_in(in)
{
    setObjectName(QStringLiteral("frmContractAddon"));
    eDate = addDate(QStringLiteral("Дата"), false);
    eAmount = new QLineEdit;
    eAmount->setObjectName(QStringLiteral("eAmount"));
    eAmount->setAlignment(Qt::AlignRight);
    eAmount->setMaximumWidth(140);
    // digits and the decimal point only
    eAmount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,12}")), eAmount));
    addWidgetRow(QStringLiteral("Додадена сума"), eAmount);
    eActive = addValue(QStringLiteral("Активна главница"));
    eNew = addValue(QStringLiteral("Нова главница"));
    eAccrued = addValue(QStringLiteral("Натрупани лихви и такси"));
    addPrintBox(QStringLiteral("Печат на Анекс"), QStringLiteral("UADDON/PRINT_DOC"));
    chkOrder = new QCheckBox(QStringLiteral("Печат на разходен ордер"));
    chkOrder->setObjectName(QStringLiteral("chkOrder"));
    const QString v = dm ? dm->ReadConfig(QStringLiteral("UADDON/PRINT_RORDER"), QString()) : QString();
    chkOrder->setChecked(v.isEmpty() || v == u"1");
    addBottom(chkOrder);
    addTip(QStringLiteral("Даване на допълнителен заем"),
           QStringLiteral("1. Натрупаните до днес лихви и такси преминават в лихви и такси от предходен период.\n"
                          "2. Допълнителната сума се добавя към главницата.\n"
                          "3. Лихвите и таксите започват да текат отново от днес върху новата главница."));
    connect(eAmount, &QLineEdit::textChanged, this, [this] { recompute(); });
    recompute();
    eDate->setMinimumDate(m_in.ACTIVE_AMOUNT_DATE);
    eDate->setDate(m_r.operationDate);
    eActive->setText(OpMoney(m_in.ACTIVE_AMOUNT));
}

bool TfrmContractAddon::PrintAnnex() const { return chkPrint->isChecked(); }
bool TfrmContractAddon::PrintExpenseOrder() const { return chkOrder->isChecked(); }

void TfrmContractAddon::done(int result)
{
    if (result == QDialog::Accepted && m_dm)
        m_dm->WriteConfig(QStringLiteral("UADDON/PRINT_RORDER"), chkOrder->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    TfrmOperationDialog::done(result);
}

void TfrmContractAddon::recompute()
{
    double x = 0;
    // The validator lets through text such as "1.2.3" or an empty field; what ParseNumber rejects
    // counts as 0.
    if (!ParseNumber(eAmount->text().trimmed(), &x)) x = 0;
    m_in.amount = x;
    AdditionalLoan(m_in, m_r);
    eNew->setText(OpMoney(m_r.newActiveAmount));
    eAccrued->setText(OpMoney(m_r.accrued));
    // The calculation decides whether the amount can be confirmed, so OK follows the typing.
    btnOk->setEnabled(m_r.okEnabled);
}
