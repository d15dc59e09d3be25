#pragma once
#include "cash/EditCashForm.h"

#include <functional>

// "Изплащане на разлика": the cash book's window of a pay-out that another
// window records with it (the goods window's difference paid back to the
// former owner). The operator chooses its day as the shop lets a movement be
// dated and sees what is paid and why; `alongside` writes the other window's
// part in the same unit of work as the movement.
class TfrmPayBackCash : public TfrmEditCash {
public:
    TfrmPayBackCash(Tdm* dm, TDataSet* cash, std::function<void()> alongside, QWidget* parent);

    // The window over the movement being inserted in cash; QDialog's result.
    static int Execute(Tdm* dm, TDataSet* cash, std::function<void()> alongside, QWidget* parent);
    // Tests answer the window instead of the operator.
    static std::function<int(TfrmEditCash&)> ExecHook;

protected:
    bool ValidateFields() override;
    void WriteRecord() override;

private:
    std::function<void()> m_alongside;
};
