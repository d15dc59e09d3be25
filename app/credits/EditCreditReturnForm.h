#pragma once
#include "CreditDialog.h"
#include "money/CreditFigures.h"

class QDateEdit;
class QPushButton;

// "Издължаване по заем": the full repayment when the credit is completed.
class TfrmEditCreditReturn : public TfrmCreditDialog {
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
    QLabel* lblTotal = nullptr;   // "Общо"

private:
    QList<TCreditLoanRow> m_loans;
    TCreditFullRepayment m_full;
};
