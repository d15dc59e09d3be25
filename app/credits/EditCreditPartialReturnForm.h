#pragma once
#include "CreditDialog.h"
#include "money/CreditFigures.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Изплащане на заем": the full repayment of the credit's open loans, or a
// partial repayment of one loan.
class TfrmEditCreditPartialReturn : public TfrmCreditDialog {
    Q_OBJECT
public:
    TfrmEditCreditPartialReturn(const QList<TCreditLoanRow>& loans, const QDate& today, QWidget* parent = nullptr);

    bool FullMode() const;
    // Full mode: the figures for "Дата на прикл." (rows dated today).
    TCreditFullRepayment Full() const { return m_full; }
    QDate EndDate() const;
    // Partial mode: the chosen loan, its date and figures.
    int LoanId() const;
    QDate PartialDate() const;
    TCreditPartial Partial() const { return m_partial; }

    void SetFullMode(bool full);
    void ChooseLoan(int index);
    void CalcTotal();       // "Сметни общо"
    void CalcPrincipal();   // "Сметни погасено"
    void Recompute();

    QRadioButton* rbFull = nullptr;        // "Пълно изплащане"
    QRadioButton* rbPartial = nullptr;     // "Частично изплащане"
    QDateEdit* dtEnd = nullptr;            // "Дата на прикл."
    QLabel* lblTotal = nullptr;            // "Общо"
    QComboBox* cbLoan = nullptr;           // "Заем"
    QDateEdit* dtPartial = nullptr;
    QLabel* lblPartialDays = nullptr;
    QLineEdit* ePrincipal = nullptr;       // "Погасена сума"
    QLabel* lblPartialInterest = nullptr;  // "Дължими лихви"
    QLineEdit* eTotalPaid = nullptr;       // "Общо платено"
    QLabel* lblContractSum = nullptr;      // "Сума по договор"
    QPushButton* btnCalcTotal = nullptr, *btnCalcPrincipal = nullptr;

private:
    const TCreditLoanRow* chosen() const;
    void showPartial();
    void updateOk();

    QList<TCreditLoanRow> m_loans;   // open loans with something still owed
    QList<TCreditLoanRow> m_all;
    QDate m_today, m_earliest;
    TCreditFullRepayment m_full;
    TCreditPartial m_partial;
    QWidget* m_fullBox = nullptr;
    QWidget* m_partialBox = nullptr;
};
