#pragma once
#include "ui/YesNoDialog.h"

class QLabel;
class QLineEdit;
class Tdm;

// "Засечка на каса": the operator on duty and the cash the books expect in
// the desk at the end of today.
class TfrmCashInfo : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmCashInfo(Tdm* dm, QWidget* parent = nullptr);

    QLineEdit* eWorker = nullptr;   // "Оператор"
    QLabel* lblAmount = nullptr;    // "Отчетна  Сума"

    static void Execute(Tdm* dm, QWidget* parent = nullptr);
    static std::function<int(TfrmCashInfo&)> ExecHook;   // tests
};
