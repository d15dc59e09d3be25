#include "CreditDialog.h"
#include "money/CreditFigures.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>

TfrmCreditDialog::TfrmCreditDialog(const char* name, const QString& caption, QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);
}

QLabel* TfrmCreditDialog::Figure(const char* name)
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

QDateEdit* TfrmCreditDialog::DateBox(const char* name)
{
    auto* d = new QDateEdit;
    d->setObjectName(QLatin1String(name));
    SetupDateBox(d);
    return d;
}

void TfrmCreditDialog::StartOn(QDateEdit* d, const QDate& earliest, const QDate& today)
{
    if (earliest.isValid()) d->setMinimumDate(earliest);
    d->setDate(earliest.isValid() && today < earliest ? earliest : today);
}

void TfrmCreditDialog::AddRow(QGridLayout* g, int& row, const QString& caption, QWidget* w, QWidget* beside)
{
    g->addWidget(new QLabel(caption), row, 0);
    g->addWidget(w, row, 1);
    if (beside) g->addWidget(beside, row, 2);
    ++row;
}

QLabel* TfrmCreditDialog::AddFigureRows(QGridLayout* g, int& row, const QString& interestCaption,
                                        const QString& totalCaption, const char* totalName)
{
    lblDays = Figure("lblDays");
    lblOwed = Figure("lblOwed");
    lblInterest = Figure("lblInterest");
    m_total = Figure(totalName);
    AddRow(g, row, QStringLiteral("Продължителност"), lblDays);
    AddRow(g, row, QStringLiteral("Дължима сума"), lblOwed);
    AddRow(g, row, interestCaption, lblInterest);
    AddRow(g, row, totalCaption, m_total);
    return m_total;
}

void TfrmCreditDialog::ShowFigures(int days, double owed, double interest, double total)
{
    lblDays->setText(DaysText(days));
    lblOwed->setText(CreditMoneyText(owed));
    lblInterest->setText(CreditMoneyText(interest));
    m_total->setText(CreditMoneyText(total));
}
