#pragma once
#include <QDialog>
#include <functional>

// The modal run of the credit dialogs. Tests answer a dialog through the
// hook instead of a nested event loop (type values, press a button, return
// the result).
using TCreditDialogHook = std::function<int(QDialog&)>;
inline TCreditDialogHook& CreditDialogHook()
{
    static TCreditDialogHook hook;
    return hook;
}
inline int RunCreditDialog(QDialog& d) { return CreditDialogHook() ? CreditDialogHook()(d) : d.exec(); }
