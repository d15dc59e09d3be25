#pragma once
#include "OperationDialog.h"
#include "money/ContractDues.h"

// "Приключване на договор": the client pays principal and charges and takes
// the pledge back.
class TfrmCompleteContract : public TfrmOperationDialog {
    Q_OBJECT
public:
    TfrmCompleteContract(TBaseDM* dm, const TRedemptionInput& in, const QDate& today, QWidget* parent = nullptr);
    QDate EndDate() const;
    QDate CashDate() const;
    const TRedemptionFigures& Figures() const { return m_f; }
    const TRedemptionInput& Input() const { return m_in; }
    bool PrintReceipt() const;

    QDateEdit* eEnd = nullptr;
    QDateEdit* eCash = nullptr;
    QPushButton* btnTermEnd = nullptr;   // "Край на договора"
    QLineEdit* eDays = nullptr;
    QLineEdit* eActive = nullptr;
    // Same order as TRedemptionFigures::charges.
    QLineEdit* eCharge[4] = {};
    QLineEdit* eOverdue = nullptr;
    QLineEdit* ePrepaid = nullptr;
    QLineEdit* eTotalCharges = nullptr;
    QLineEdit* eTotalDue = nullptr;

private:
    void recompute();
    TRedemptionInput m_in;
    // Refilled by recompute(); the reference from Figures() shows later changes too.
    TRedemptionFigures m_f;
    // Rows of charges 2 and 3, hidden while zero.
    QWidget* m_rows[2] = {};
};
