#pragma once
#include "OperationDialog.h"
#include "money/ContractDues.h"

#include <memory>

// "Удължаване на договор": the charges paid buy days; the contract is closed
// at the day they reach and continued by a new one of the same number.
class TfrmProlong : public TfrmOperationDialog {
    Q_OBJECT
public:
    TfrmProlong(TBaseDM* dm, const TProlongationInput& in, const QDate& today, QWidget* parent = nullptr);
    const TProlongationFigures& Figures() const { return m_f; }
    QDate CashDate() const { return m_today; }
    bool PrintReceipt() const;
    // The day search over the lazily filled table (each keystroke).
    void SearchDays();

    QDateEdit* eEnd = nullptr;
    QDateEdit* eCash = nullptr;
    QLineEdit* ePaid = nullptr;        // "Сума платено"
    QPushButton* btnToday = nullptr;   // "Дължимо до мемента"
    QLineEdit* eDays = nullptr;
    QLineEdit* eActive = nullptr;
    QLineEdit* eCharge[3] = {};
    QLineEdit* ePenalty = nullptr;
    QLineEdit* eNetDue = nullptr;
    QLineEdit* eChange = nullptr;

private:
    void show(const QDate& end);
    double paidTyped() const;
    TProlongationInput m_in;
    QDate m_today;
    std::unique_ptr<TProlongDayTable> m_table;
    TProlongationFigures m_f;
    QWidget* m_mgmtRow = nullptr;
};
