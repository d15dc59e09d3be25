#pragma once
#include "cash/EditCashForm.h"

// "Вписване на разход": an expense paid from the desk, booked under the
// operator on duty, who confirms it with the operator's password.
class TfrmEditExpense : public TfrmEditCash {
    Q_OBJECT
public:
    TfrmEditExpense(Tdm* dm, TDataSet* ds, QWidget* parent = nullptr);

    QLineEdit* eWorker = nullptr;   // "Оператор", not editable
    QLineEdit* ePass = nullptr;     // "Парола"

    // "Отчитане на разход": a new expense of today on the shared cash
    // dataset; the dataset is read again afterwards, so an open cash register
    // shows the expense. True when it was saved.
    static bool Execute(Tdm* dm, QWidget* parent = nullptr);
    // When set, runs the dialog instead of exec() (tests).
    static std::function<int(TfrmEditExpense&)> ExecHook;

protected:
    bool ValidateFields() override;
};
