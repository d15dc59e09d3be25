#pragma once
#include "OperationDialog.h"
#include "money/ContractDues.h"

// "Даване на допълнителни суми": an additional loan on the same pledge.
class TfrmContractAddon : public TfrmOperationDialog {
    Q_OBJECT
public:
    TfrmContractAddon(TBaseDM* dm, const TAdditionalLoanInput& in, QWidget* parent = nullptr);
    const TAdditionalLoanResult& Result() const { return m_r; }
    bool PrintAnnex() const;
    // The money leaves the till: its expense order, as every payout has one.
    bool PrintExpenseOrder() const;
    QCheckBox* chkOrder = nullptr;  // "Печат на разходен ордер"

    QDateEdit* eDate = nullptr;
    QLineEdit* eAmount = nullptr;   // "Додадена сума"
    QLineEdit* eActive = nullptr;
    QLineEdit* eNew = nullptr;
    QLineEdit* eAccrued = nullptr;

protected:
    void done(int result) override;

private:
    void recompute();
    TAdditionalLoanInput m_in;
    TAdditionalLoanResult m_r;
};
