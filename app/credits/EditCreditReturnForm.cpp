#include "EditCreditReturnForm.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TfrmEditCreditReturn::TfrmEditCreditReturn(const QList<TCreditLoanRow>& loans, const QDate& today, QWidget* parent)
    : TfrmCreditDialog("frmEditCreditReturn", QStringLiteral("Издължаване по заем"), parent), m_loans(loans)
{
    auto* g = new QGridLayout(Content());
    dtEnd = DateBox("dtEnd");
    dtCash = DateBox("dtCash");
    StartOn(dtEnd, CreditEarliestDate(loans), today);
    dtCash->setDate(today);
    btnContractEnd = new QPushButton(QStringLiteral("Край на договора"));
    btnContractEnd->setObjectName(QStringLiteral("btnContractEnd"));
    btnContractEnd->setAutoDefault(false);
    int r = 0;
    AddRow(g, r, QStringLiteral("Дата на прикл."), dtEnd, btnContractEnd);
    AddRow(g, r, QStringLiteral("Касова операция дата"), dtCash);
    lblTotal = AddFigureRows(g, r, QStringLiteral("Лихви"), QStringLiteral("Общо"), "lblTotal");
    g->setColumnStretch(3, 1);
    g->setRowStretch(r, 1);
    connect(dtEnd, &QDateEdit::dateChanged, this, [this] { Recompute(); });
    connect(btnContractEnd, &QPushButton::clicked, this, [this] { ContractEnd(); });
    Recompute();
    resize(420, 260);
}

QDate TfrmEditCreditReturn::EndDate() const { return dtEnd->date(); }
QDate TfrmEditCreditReturn::CashDate() const { return dtCash->date(); }

void TfrmEditCreditReturn::ContractEnd()
{
    const QDate d = CreditContractEnd(m_loans);
    if (d.isValid()) dtEnd->setDate(d);
}

void TfrmEditCreditReturn::Recompute()
{
    m_full = CreditFullRepayment(m_loans, dtEnd->date());
    ShowFigures(m_full.days, m_full.owed, m_full.interest, m_full.total);
}
