#include "cash/CashInfoForm.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/DM.h"

#include <QDate>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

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
    lblShift = new QLabel(Content());
    lblShift->setObjectName(QStringLiteral("lblShift"));
    const QDate today = QDate::currentDate();
    const QList<QVariantList> shift = dm->SelectRows(
        QStringLiteral("select first 1 SHIFT_TIME, EXPECTED_CASH, ACTUAL_CASH from WORK_SHIFTS"
                       " where SHIFT_TIME >= :D1 and SHIFT_TIME < :D2 order by SHIFT_TIME desc"),
        {{QStringLiteral("D1"), today}, {QStringLiteral("D2"), today.addDays(1)}});
    if (!shift.isEmpty()) {
        const double expected = shift[0][1].toDouble(), actual = shift[0][2].toDouble();
        if (std::llround(expected * 100) != std::llround(actual * 100))
            lblShift->setText(QStringLiteral("%1: налична %2, отчетна %3, разлика %4")
                                  .arg(shift[0][0].toDateTime().toString(QStringLiteral("H:mm")), MoneyWithSymbol(actual),
                                       MoneyWithSymbol(expected), MoneyWithSymbol(roundx(2, actual - expected))));
    }
    form->addRow(QStringLiteral("Последна смяна"), lblShift);
    if (lblShift->text().isEmpty()) {
        form->labelForField(lblShift)->hide();
        lblShift->hide();
    }
    btnCancel->hide();
    resize(340, lblShift->isHidden() ? 120 : 150);
}

void TfrmCashInfo::Execute(Tdm* dm, QWidget* parent)
{
    // The dialog lives on the stack for the length of the call, so a hook must not keep the
    // reference.
    TfrmCashInfo dlg(dm, parent);
    if (ExecHook) ExecHook(dlg);
    else dlg.exec();
}
