#pragma once
#include "OperationDialog.h"
#include "money/ContractDues.h"

// "Частично плащане": what a payment pays of the carried and accrued charges,
// of the principal and in advance.
class TfrmPartReturn : public TfrmOperationDialog {
    Q_OBJECT
public:
    // penaltyAccrued: the contract's overdue fee is above 0 (a warning only).
    TfrmPartReturn(TBaseDM* dm, const TPartialPaymentInput& in, bool penaltyAccrued, QWidget* parent = nullptr);

    const TPartialPaymentResult& Result() const { return m_r; }
    bool PrintReceipt() const;

    QDateEdit* eDate = nullptr;
    QLineEdit* eDays = nullptr;
    QLineEdit* eActive = nullptr;
    QLineEdit* eCharge[3] = {};
    QLineEdit* eOverdue = nullptr;
    QLineEdit* ePrepaidOld = nullptr;
    QLineEdit* eDue = nullptr;
    QLineEdit* ePaid = nullptr;          // "Общо платено"
    QLineEdit* ePrepaid = nullptr;       // result: prepaid
    QLineEdit* ePrincipal = nullptr;     // result: principal paid
    QPushButton* btnDue = nullptr;       // "Въведи лихви и такси"
    QPushButton* btnPrepaid = nullptr;   // "Въведи разликата" beside "Предплатено"
    QPushButton* btnPrincipal = nullptr; // "Въведи разликата" beside "Платено главница"
    QLabel* lblPenalty = nullptr;
    QWidget* pnlOldCharges = nullptr;
    QWidget* pnlAccrued = nullptr;
    QWidget* pnlNewDate = nullptr;
    QWidget* pnlPrincipal = nullptr;
    QWidget* pnlNewOverdue = nullptr;
    QWidget* pnlPrepaid = nullptr;
    QLabel* lblOldCharges = nullptr;
    QLabel* lblAccrued = nullptr;
    QLabel* lblNewDate = nullptr;
    QLabel* lblPrincipal = nullptr;
    QLabel* lblNewOverdue = nullptr;
    QLabel* lblPrepaid = nullptr;

private:
    void recompute();
    TPartialPaymentInput m_in;
    TPartialPaymentResult m_r;
};
