#include "CompleteContractForm.h"

#include "AppGlobals.h"
#include "BaseDM.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmCompleteContract::TfrmCompleteContract(TBaseDM* dm, const TRedemptionInput& in, const QDate& today, QWidget* parent)
    : TfrmOperationDialog(dm, QStringLiteral("Приключване на договор"), parent), m_in(in)
{
    setObjectName(QStringLiteral("frmCompleteContract"));
    auto* q = new QLabel(QStringLiteral("Желаете ли да приключите договора?"));
    q->setStyleSheet(QStringLiteral("font-weight: bold"));
    m_form->addRow(q);
    // Without a data module the three switches are false, so the dates are not fixed.
    const bool endFixed = dm && dm->ReadConfig(QStringLiteral("DATE_COMP_FXD"), QString()) == u"1";
    const bool cashBtn = dm && dm->ReadConfig(QStringLiteral("DATE_CASH_BTN"), QString()) == u"1";
    const bool cashFixed = dm && dm->ReadConfig(QStringLiteral("DATE_COMP_CASH_FXD"), QString()) == u"1";
    eEnd = addDate(QStringLiteral("Дата на прикл."), !endFixed);
    eEnd->setObjectName(QStringLiteral("eEnd"));
    eEnd->setMinimumDate(m_in.ACTIVE_AMOUNT_DATE);
    // The end date cannot precede the start of the active amount. If that starts on 10 March and
    // today is 5 March, the field opens at 10 March.
    eEnd->setDate(m_in.ACTIVE_AMOUNT_DATE > today ? m_in.ACTIVE_AMOUNT_DATE : today);
    eCash = addDate(QStringLiteral("Касова операция дата"), !cashFixed);
    eCash->setObjectName(QStringLiteral("eCash"));
    eCash->setDate(today);
    btnTermEnd = new QPushButton(QStringLiteral("Край на договора"));
    // Disabled only when the end date is fixed and DATE_CASH_BTN is not "1"; otherwise the button
    // can move even a fixed end date.
    btnTermEnd->setEnabled(!endFixed || cashBtn);
    m_form->addRow(QString(), btnTermEnd);
    // Start of the active amount plus the term: 10 March and 30 days give 9 April.
    connect(btnTermEnd, &QPushButton::clicked, this,
            [this] { eEnd->setDate(m_in.ACTIVE_AMOUNT_DATE.addDays(m_in.CONTRACT_TERM)); });
    eDays = addValue(QStringLiteral("Продължителност"));
    eActive = addValue(QStringLiteral("Активна главница"));
    eCharge[0] = addValue(QStringLiteral("Лихви"));
    eCharge[1] = addValue(QStringLiteral("Такса"));
    // The row widget is kept in m_rows so that recompute() can show or hide the row.
    eCharge[2] = addValue(QStringLiteral("Такса управл."), &m_rows[0]);
    eCharge[3] = addValue(QStringLiteral("Такса просрочие"), &m_rows[1]);
    eOverdue = addValue(QStringLiteral("Л.и Т. от предх. период"));
    ePrepaid = addValue(QStringLiteral("Предплатено"));
    eTotalCharges = addValue(QStringLiteral("Общо лихви и такси"));
    eTotalDue = addValue(QStringLiteral("Общо дължимо:"));
    eTotalDue->setStyleSheet(QStringLiteral("font-weight: bold"));
    addPrintBox(QStringLiteral("Приходен ордер"), QStringLiteral("UCOMPLETE/PRINT_DOC"));
    addTip(QStringLiteral("Приключване на договор"),
           QStringLiteral("Клиентът връща главницата с лихвите и таксите до датата на приключване и получава "
                          "заложената вещ. Договорът получава статус \"Приключен\"."));
    eActive->setText(OpMoney(m_in.ACTIVE_AMOUNT));
    eOverdue->setText(OpMoney(m_in.OVERDUE_INTEREST));
    ePrepaid->setText(OpMoney(m_in.OVERPAID_INTEREST));
    // Connected after the starting dates are set and the fields exist, because recompute() writes
    // to fields that are null until then. The explicit call below fills them the first time.
    connect(eEnd, &QDateEdit::dateChanged, this, [this] { recompute(); });
    connect(eCash, &QDateEdit::dateChanged, this, [this] { recompute(); });
    recompute();
}

QDate TfrmCompleteContract::EndDate() const { return eEnd->date(); }
QDate TfrmCompleteContract::CashDate() const { return eCash->date(); }
bool TfrmCompleteContract::PrintReceipt() const { return chkPrint->isChecked(); }

void TfrmCompleteContract::recompute()
{
    RedemptionFigures(m_in, eEnd->date(), m_f);
    eDays->setText(DaysText(m_f.days));
    for (int k = 0; k < 4; ++k) eCharge[k]->setText(OpMoney(m_f.charges[size_t(k)]));
    ShowOpRow(m_rows[0], m_f.charges[2] > 0);
    ShowOpRow(m_rows[1], m_f.charges[3] > 0);
    eTotalCharges->setText(OpMoney(m_f.totalCharges));
    eTotalDue->setText(MoneyWithSymbol(m_f.totalDue));
}
