#include "cash/EditExpenseForm.h"

#include "data/DM.h"
#include "data/CashBook.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QDateTime>
#include <QFormLayout>
#include <QLineEdit>

std::function<int(TfrmEditExpense&)> TfrmEditExpense::ExecHook;

TfrmEditExpense::TfrmEditExpense(Tdm* dm, TDataSet* ds, QWidget* parent) : TfrmEditCash(dm, ds, parent)
{
    setObjectName(QStringLiteral("frmEditExpense"));
    setWindowTitle(QStringLiteral("Вписване на разход"));
    CenterOnScreen = true;
    eWorker = new QLineEdit(Content());
    eWorker->setObjectName(QStringLiteral("eWorker"));
    eWorker->setReadOnly(true);
    eWorker->setFocusPolicy(Qt::NoFocus);
    eWorker->setText(dm->SelectValue(QStringLiteral("select NAME from WORKERS where ID = :ID"),
                                     {{QStringLiteral("ID"), dm->CurrentWorker()}})
                         .toString());
    m_form->addRow(QStringLiteral("Оператор"), eWorker);
    ePass = new QLineEdit(Content());
    ePass->setObjectName(QStringLiteral("ePass"));
    ePass->setEchoMode(QLineEdit::Password);
    m_form->addRow(QStringLiteral("Парола"), ePass);
    resize(360, 270);
}

bool TfrmEditExpense::ValidateFields()
{
    if (!TfrmEditCash::ValidateFields()) return false;
    // an empty password confirms nothing: the operator on duty sets one first
    if (m_dm->CurrentWorker() == 0) {
        ShowMessageBox(QStringLiteral("Няма оператор на смяна. Поемете смяната със \"Смяна на оператор\"."), mtWarning, mbOK);
        return false;
    }
    if (m_dm->WorkerPasswordEmpty(m_dm->CurrentWorker())) {
        ShowMessageBox(QStringLiteral("Операторът няма парола. Задайте я с \"Промяна на парола на оператор\" и опитайте отново."),
                       mtWarning, mbOK);
        return false;
    }
    if (!m_dm->WorkerPasswordMatches(m_dm->CurrentWorker(), ePass->text())) {
        ePass->selectAll();
        ePass->setFocus();
        ShowMessageBox(QStringLiteral("Грешна парола!"), mtWarning, mbOK);
        return false;
    }
    return true;
}

bool TfrmEditExpense::Execute(Tdm* dm, QWidget* parent)
{
    TDataSet* ds = dm->qCash;
    if (!ds->isOpen()) ds->open();
    ds->append();
    ds->setField(QStringLiteral("OPCODE"), CashBook::kWithdrawal);
    ds->setField(QStringLiteral("THE_DAY"), QDate::currentDate());
    ds->setField(QStringLiteral("THE_TIME"), QDateTime::currentDateTime());
    // An expense shares its OPCODE with an ordinary withdrawal, and this flag tells them apart.
    ds->setField(QStringLiteral("IS_EXPENSE"), 1);
    ds->setField(QStringLiteral("USER_ID"), dm->CurrentWorker());
    int result = 0;
    {
        TfrmEditExpense dlg(dm, ds, parent);
        result = ExecHook ? ExecHook(dlg) : dlg.exec();
    }
    // After a cancelled dialog the new row is still pending and must go before the dataset is
    // reopened.
    if (ds->state() == TDataSet::State::Insert || ds->state() == TDataSet::State::Edit) ds->cancel();
    // the register on this dataset shows its day again, the expense included
    const QVariant id = result == QDialog::Accepted ? ds->field(QStringLiteral("ID")) : QVariant();
    ds->reopen(QStringLiteral("ID"));
    // The ID was taken before the reopen, which reads the rows anew. After a cancel it is null and
    // no row is looked for.
    if (!id.isNull()) ds->locate(QStringLiteral("ID"), id);
    return result == QDialog::Accepted;
}
