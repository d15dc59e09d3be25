#pragma once
#include "money/CreditFigures.h"
#include "ui/YesNoDialog.h"

class QDateEdit;
class QLabel;
class QPushButton;

// "Издължаване по заем": the full repayment when the credit is completed.
// It only computes; the credit window writes the returns.
class TfrmEditCreditReturn : public TfrmYesNo {
    Q_OBJECT
public:
    TfrmEditCreditReturn(const QList<TCreditLoanRow>& loans, const QDate& today, QWidget* parent = nullptr);

    QDate EndDate() const;    // "Дата на прикл.": the interest runs to it
    QDate CashDate() const;   // "Касова операция дата": the returns' date
    TCreditFullRepayment Figures() const { return m_full; }
    void Recompute();
    void ContractEnd();       // "Край на договора"

    QDateEdit* dtEnd = nullptr;
    QDateEdit* dtCash = nullptr;
    QPushButton* btnContractEnd = nullptr;
    QLabel *lblDays = nullptr, *lblOwed = nullptr, *lblInterest = nullptr, *lblTotal = nullptr;

private:
    QList<TCreditLoanRow> m_loans;
    TCreditFullRepayment m_full;
};
