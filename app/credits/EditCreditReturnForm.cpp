#include "EditCreditReturnForm.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {
QLabel* figure(const char* name)
{
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(110);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
} // namespace

TfrmEditCreditReturn::TfrmEditCreditReturn(const QList<TCreditLoanRow>& loans, const QDate& today, QWidget* parent)
    : TfrmYesNo(parent), m_loans(loans)
{
    setObjectName(QStringLiteral("frmEditCreditReturn"));
    setWindowTitle(QStringLiteral("Издължаване по заем"));
    auto* g = new QGridLayout(Content());
    auto date = [](const char* name) {
        auto* d = new QDateEdit;
        d->setObjectName(QLatin1String(name));
        SetupDateBox(d);
        return d;
    };
    dtEnd = date("dtEnd");
    dtCash = date("dtCash");
    const QDate earliest = CreditEarliestDate(loans);
    if (earliest.isValid()) dtEnd->setMinimumDate(earliest);
    dtEnd->setDate(earliest.isValid() && today < earliest ? earliest : today);
    dtCash->setDate(today);
    btnContractEnd = new QPushButton(QStringLiteral("Край на договора"));
    btnContractEnd->setObjectName(QStringLiteral("btnContractEnd"));
    btnContractEnd->setAutoDefault(false);
    lblDays = figure("lblDays");
    lblOwed = figure("lblOwed");
    lblInterest = figure("lblInterest");
    lblTotal = figure("lblTotal");
    int r = 0;
    g->addWidget(new QLabel(QStringLiteral("Дата на прикл.")), r, 0);
    g->addWidget(dtEnd, r, 1);
    g->addWidget(btnContractEnd, r++, 2);
    g->addWidget(new QLabel(QStringLiteral("Касова операция дата")), r, 0);
    g->addWidget(dtCash, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Продължителност")), r, 0);
    g->addWidget(lblDays, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Дължима сума")), r, 0);
    g->addWidget(lblOwed, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Лихви")), r, 0);
    g->addWidget(lblInterest, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Общо")), r, 0);
    g->addWidget(lblTotal, r++, 1);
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
    lblDays->setText(DaysText(m_full.days));
    lblOwed->setText(CreditMoneyText(m_full.owed));
    lblInterest->setText(CreditMoneyText(m_full.interest));
    lblTotal->setText(CreditMoneyText(m_full.total));
}
