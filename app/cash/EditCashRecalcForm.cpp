#include "cash/EditCashRecalcForm.h"

#include "DM.h"
#include "cash/CashBook.h"

#include <QLineEdit>

std::function<int(TfrmEditCashRecalc&)> TfrmEditCashRecalc::ExecHook;

TfrmEditCashRecalc::TfrmEditCashRecalc(Tdm* dm, QWidget* parent) : TfrmEditStartCash(dm, parent)
{
    setObjectName(QStringLiteral("frmEditCashRecalc"));
    setWindowTitle(QStringLiteral("Преизчисляване на касата"));
    eAmount->setReadOnly(true);
}

QVariant TfrmEditCashRecalc::NewRowAmount(const QDate& day)
{
    // the amount cannot be typed here: a day without a row starts with what the books say
    return CashBook::CarriedStartCash(*m_dm, day);
}

bool TfrmEditCashRecalc::Execute(Tdm* dm, QWidget* parent)
{
    TfrmEditCashRecalc dlg(dm, parent);
    // opens on the latest hand-counted balance before today, as the button would
    dlg.ChooseDay(CashBook::EarlierUserStartCash(*dm, QDate::currentDate()));
    return (ExecHook ? ExecHook(dlg) : dlg.exec()) == QDialog::Accepted;
}
