#include "cash/EditStartCashForm.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"
#include "data/DM.h"
#include "data/CashBook.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace {
// Stands for "no day chosen", since a QDateEdit cannot hold an empty date. ChooseDay writes it for
// an invalid date and Day() turns it back into one.
const QDate kNoDay(1900, 1, 1);
}

std::function<int(TfrmEditStartCash&)> TfrmEditStartCash::ExecHook;

TfrmEditStartCash::TfrmEditStartCash(Tdm* dm, QWidget* parent) : TfrmBaseDBEditForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmEditStartCash"));
    setWindowTitle(QStringLiteral("Задаване на начална каса за деня"));
    setWindowFlags((windowFlags() | Qt::WindowSystemMenuHint) & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));

    qStartCash = dm->NewDataSet(QStringLiteral("select CASH, THE_DAY,BY_USER,COMMENTS from START_CASH where THE_DAY = :THE_DAY"), this);
    qStartCash->setObjectName(QStringLiteral("qStartCash"));
    qStartCash->setInsertSQL(QStringLiteral(
        "insert into START_CASH (THE_DAY, CASH, BY_USER, COMMENTS) values (:THE_DAY, :CASH, :BY_USER, :COMMENTS)"));
    qStartCash->setModifySQL(QStringLiteral(
        "update START_CASH set THE_DAY = :THE_DAY, CASH = :CASH, BY_USER = :BY_USER, COMMENTS = :COMMENTS "
        "where THE_DAY = :OLD_THE_DAY"));
    qStartCash->setDeleteSQL(QStringLiteral("delete from START_CASH where THE_DAY = :OLD_THE_DAY"));

    auto* form = new QFormLayout(Content());
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dtDay = new QDateEdit(Content());
    dtDay->setObjectName(QStringLiteral("dtDay"));
    SetupDateBox(dtDay);
    dtDay->setMinimumDate(kNoDay);
    dtDay->setSpecialValueText(QStringLiteral(" "));   // the minimum shows as an empty box
    dtDay->setDate(kNoDay);
    btnJump = new QToolButton(Content());
    btnJump->setObjectName(QStringLiteral("btnJump"));
    btnJump->setText(QStringLiteral("..."));
    btnJump->setToolTip(QStringLiteral("Избери датата на установяване"));
    auto* dayRow = new QHBoxLayout;
    dayRow->addWidget(dtDay);
    dayRow->addWidget(btnJump);
    dayRow->addStretch();
    form->addRow(QStringLiteral("Дата"), dayRow);
    eAmount = new QLineEdit(Content());
    eAmount->setObjectName(QStringLiteral("eAmount"));
    eAmount->setAlignment(Qt::AlignRight);
    eAmount->setMaximumWidth(140);
    eAmount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}([.,][0-9]{0,2})?")), eAmount));
    // a day before the change to euro keeps its start cash in leva: it is
    // typed in leva and shown beside in euro
    lblCurrency = new QLabel(Content());
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(eAmount);
    amountRow->addWidget(lblCurrency);
    amountRow->addStretch();
    form->addRow(QStringLiteral("Сума"), amountRow);
    lblInfo = new QLabel(Content());
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    form->addRow(lblInfo);

    SetDataSet(qStartCash);
    BindField(nullptr, QStringLiteral("CASH"), QStringLiteral("Начална Сума"));
    connect(eAmount, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!qStartCash->isOpen()) return;
        double v = 0;
        qStartCash->setField(QStringLiteral("CASH"), CashBook::ParseAmount(text, &v, true) ? QVariant(v) : QVariant());
        updateCurrency();
    });
    connect(dtDay, &QDateEdit::dateChanged, this, [this] {
        if (!m_choosing) ChooseDay(Day());
    });
    connect(btnJump, &QToolButton::clicked, this, [this] { ChooseDay(m_jumpDay); });
    updateInfo();
    resize(380, 150);
}

QDate TfrmEditStartCash::Day() const
{
    return dtDay->date() == kNoDay ? QDate() : dtDay->date();
}

// A day without a row starts at zero, for the user to type over.
QVariant TfrmEditStartCash::NewRowAmount(const QDate&)
{
    return 0.0;
}

void TfrmEditStartCash::ChooseDay(const QDate& day)
{
    m_choosing = true;
    dtDay->setDate(day.isValid() ? day : kNoDay);
    m_choosing = false;
    // Drops an unsaved amount of the day shown before; switching days does not save it.
    if (qStartCash->state() == TDataSet::State::Insert || qStartCash->state() == TDataSet::State::Edit) qStartCash->cancel();
    qStartCash->close();
    if (day.isValid()) {
        try {
            qStartCash->setParam(QStringLiteral("THE_DAY"), day);
            qStartCash->open();
            // No row for the day means an insert, otherwise an edit of the existing row. Either
            // way the dataset is left in a state where typing can set CASH.
            if (qStartCash->isEmpty()) {
                qStartCash->append();
                qStartCash->setField(QStringLiteral("THE_DAY"), day);
                qStartCash->setField(QStringLiteral("CASH"), NewRowAmount(day));
            } else {
                qStartCash->edit();
            }
        } catch (const std::exception& e) {
            // Closing returns the form to its state without a record, so updateInfo below disables
            // the amount and the save button. The chosen day stays visible in the date box.
            qStartCash->close();
            ShowErrorMessage(e);
        }
    }
    const QVariant cash = qStartCash->isOpen() ? qStartCash->field(QStringLiteral("CASH")) : QVariant();
    eAmount->setText(cash.isNull() ? QString() : FormatMoney(cash.toDouble()));
    updateCurrency();
    updateInfo();
}

void TfrmEditStartCash::updateCurrency()
{
    const QDate day = Day();
    // Without a chosen day, or on a day kept in the shop's present currency, the plain symbol is
    // enough. Only a leva day of a euro shop goes on to the converted amount.
    if (!day.isValid() || !IsLevaDayOfEuroShop(day)) {
        lblCurrency->setText(CurrencySymbol());
        return;
    }
    const QVariant cash = qStartCash->isOpen() ? qStartCash->field(QStringLiteral("CASH")) : QVariant();
    lblCurrency->setText(cash.isNull() ? CurrencySymbolOf(CURRENCY_LEVA)
                                       : CurrencySymbolOf(CURRENCY_LEVA) + QStringLiteral("  = ")
                                             + MoneyWithSymbol(LevaToEuro(cash.toDouble())));
}

void TfrmEditStartCash::updateInfo()
{
    const bool open = qStartCash->isOpen();
    btnSave->setEnabled(open);
    eAmount->setEnabled(open);
    m_jumpDay = QDate();
    if (open) {
        try {
            // the latest hand-counted start cash on the day shown or before it: the
            // same notion as "Преизчисляване на касата", which opens on that day
            m_jumpDay = CashBook::EarlierUserStartCash(*m_dm, qStartCash->field(QStringLiteral("THE_DAY")).toDate().addDays(1));
        } catch (const std::exception& e) {
            ShowErrorMessage(e);
        }
    }
    lblInfo->setText(m_jumpDay.isValid() ? QStringLiteral("Каса установена на %1").arg(FormatDate(m_jumpDay))
                                         : QStringLiteral("Начална каса не е установявана преди!"));
    btnJump->setEnabled(m_jumpDay.isValid());
}

bool TfrmEditStartCash::Validate()
{
    // No day has been chosen or its row could not be loaded, so there is nothing to save.
    if (!qStartCash->isOpen()) return false;
    if (!eAmount->text().trimmed().isEmpty() && qStartCash->field(QStringLiteral("CASH")).isNull()) {
        eAmount->setFocus();
        ShowMessageBox(QStringLiteral("Полето \"Начална Сума\" съдържа невалидна стойност!"), mtError, mbOK);
        return false;
    }
    if (!RequireField(QStringLiteral("CASH"), QString(), eAmount)) return false;
    const QDate day = qStartCash->field(QStringLiteral("THE_DAY")).toDate();
    // Asked before BY_USER is set and before anything is written, so a refusal leaves the pending
    // row as the user typed it.
    const QDate userDay = CashBook::LaterUserStartCash(*m_dm, day);
    if (userDay.isValid() && ShowMessageBox(CashBook::OverwriteQuestion(userDay), mtWarning, mbYes | mbNo) != mrYes)
        return false;
    // The previous day is passed as empty because the row's day is fixed when it is loaded;
    // choosing another date loads another row instead of moving this one.
    m_rebuildAfter = CashBook::RebuildAfter(day, QDate(), QDate::currentDate());
    // Marks the balance as hand-counted, also when the row existed before without the mark.
    qStartCash->setField(QStringLiteral("BY_USER"), 1);
    return true;
}

void TfrmEditStartCash::WriteRecord()
{
    // The new balance must be stored first, because the balances after it are rebuilt from it.
    TfrmBaseDBEditForm::WriteRecord();
    if (m_rebuildAfter.isValid()) CashBook::RebuildStartCash(*m_dm, m_rebuildAfter);
}

bool TfrmEditStartCash::Execute(Tdm* dm, QWidget* parent)
{
    TfrmEditStartCash dlg(dm, parent);
    // The day is chosen after construction and before the dialog runs, so it opens with today's
    // row loaded or newly appended.
    dlg.ChooseDay(QDate::currentDate());
    return (ExecHook ? ExecHook(dlg) : dlg.exec()) == QDialog::Accepted;
}
