#pragma once
#include "cash/EditStartCashForm.h"

// "Преизчисляване на касата": confirms the latest hand-counted start balance
// before today unchanged, and so rebuilds every start balance after it.
class TfrmEditCashRecalc : public TfrmEditStartCash {
    Q_OBJECT
public:
    explicit TfrmEditCashRecalc(Tdm* dm, QWidget* parent = nullptr);

    static bool Execute(Tdm* dm, QWidget* parent = nullptr);
    static std::function<int(TfrmEditCashRecalc&)> ExecHook;   // tests

protected:
    QVariant NewRowAmount(const QDate& day) override;
};
