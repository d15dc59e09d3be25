#include "cash/EditCashRecalcForm.h"

#include "data/DM.h"
#include "data/CashBook.h"
#include "AppGlobals.h"
#include "ui/MessageForm.h"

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
    const QDate today = QDate::currentDate();
    dlg.ChooseDay(CashBook::EarlierUserStartCash(*dm, today));
    const QString todaysStart = QStringLiteral("select CASH from START_CASH where THE_DAY = :D");
    const QVariant before = dm->SelectValue(todaysStart, {{QStringLiteral("D"), today}});
    if ((ExecHook ? ExecHook(dlg) : dlg.exec()) != QDialog::Accepted) return false;
    // what the rebuild changed
    const double after = dm->SelectValue(todaysStart, {{QStringLiteral("D"), today}}).toDouble();
    QString text = QStringLiteral("Началните каси след %1 са преизчислени.\r\nНачална каса за днес: %2")
                       .arg(FormatDate(dlg.Day()), MoneyWithSymbol(after));
    if (before.isNull()) text += QStringLiteral(" (нова).");
    else if (qRound64(before.toDouble() * 100) == qRound64(after * 100)) text += QStringLiteral(" (без промяна).");
    else text += QStringLiteral(" (беше %1).").arg(MoneyWithSymbol(before.toDouble()));
    ShowMessageBox(text, mtInformation, mbOK);
    return true;
}
