#pragma once
#include "ui/YesNoDialog.h"

class QLabel;
class QLineEdit;
class Tdm;

// "Засечка на каса": the operator on duty and the cash the books expect in
// the desk at the end of today, and the last shift change of today whose
// counted cash differed from the books.
class TfrmCashInfo : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmCashInfo(Tdm* dm, QWidget* parent = nullptr);

    QLineEdit* eWorker = nullptr;   // "Оператор"
    QLabel* lblAmount = nullptr;    // "Отчетна  Сума"
    QLabel* lblShift = nullptr;     // "Последна смяна": a count today that differed from the books (hidden otherwise)

    static void Execute(Tdm* dm, QWidget* parent = nullptr);
    static std::function<int(TfrmCashInfo&)> ExecHook;   // tests
};
