/*
 * Shows the worker on duty and the cash calculated for the end of today in a small dialog that
 * changes nothing.
 */
#include "cash/CashInfoForm.h"

#include "AppGlobals.h"
#include "DM.h"

#include <QDate>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// When set, it receives the finished dialog in place of exec(), and its result is ignored.
std::function<int(TfrmCashInfo&)> TfrmCashInfo::ExecHook;

TfrmCashInfo::TfrmCashInfo(Tdm* dm, QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QStringLiteral("frmCashInfo"));
    setWindowTitle(QStringLiteral("Засечка на каса"));
    CenterOnScreen = true;
    auto* form = new QFormLayout(Content());
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    eWorker = new QLineEdit(Content());
    eWorker->setObjectName(QStringLiteral("eWorker"));
    eWorker->setReadOnly(true);
    eWorker->setFocusPolicy(Qt::NoFocus);
    eWorker->setMinimumWidth(200);
    // Both values are read once, in the constructor, so each opening through Execute asks the
    // database anew. A worker without a row leaves the field empty.
    eWorker->setText(dm->SelectValue(QStringLiteral("select NAME from WORKERS where ID = :ID"),
                                     {{QStringLiteral("ID"), dm->CurrentWorker()}})
                         .toString());
    form->addRow(QStringLiteral("Оператор"), eWorker);
    lblAmount = new QLabel(Content());
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setFrameShape(QFrame::Box);
    lblAmount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblAmount->setMinimumWidth(200);
    lblAmount->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600; padding: 2px 6px;"));
    lblAmount->setText(FormatMoney(dm->EndOfDayCash(QDate::currentDate())));
    form->addRow(QStringLiteral("Отчетна  Сума"), lblAmount);
    // There is nothing to decline here, so the cancel button of the yes/no base is hidden.
    btnCancel->hide();
    resize(340, 120);
}

void TfrmCashInfo::Execute(Tdm* dm, QWidget* parent)
{
    // The dialog lives on the stack for the length of the call, so a hook must not keep the
    // reference.
    TfrmCashInfo dlg(dm, parent);
    if (ExecHook) ExecHook(dlg);
    else dlg.exec();
}
