#include "cash/CashListForm.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"
#include "CallParams.h"
#include "data/DM.h"
#include "data/CashBook.h"
#include "cash/EditCashForm.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QCheckBox>
#include <optional>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TfrmCashList::TfrmCashList(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmCashList"));
    setWindowTitle(QStringLiteral("Операции с касата"));
    DM = dm;
    SettingsPrefix = QStringLiteral("CASH");
    CanFilter = false;
    CanFind = false;
    CanInsert = false;   // "Внасяне" and "Изнасяне" instead of one Add
    ShowListsButton = false;
    ShowPrintButton = true;
    ShowCommentsButton = true;
    InPlaceEditing = false;
    GridLayoutVersion = 2;   // the amount in the shop's currency

    SetQuery(dm->qCash);
    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("TIME_TEXT"), QStringLiteral("Време"), F::Text, 60);
    AddColumn(QStringLiteral("OPERATION"), QStringLiteral("Операция"), F::Text, 100);
    AddColumn(QStringLiteral("AMOUNT_SHOWN"), QStringLiteral("Сума"), F::Money, 100);
    AddColumn(QStringLiteral("NOTES"), QStringLiteral("Бележки"), F::Text, 300);
    AddColumn(QStringLiteral("WORKER_NAME"), QStringLiteral("Оператор"), F::Text, 160);

    actnCashAdd = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Внасяне"), this);
    actnCashAdd->setObjectName(QStringLiteral("actnCashAdd"));
    actnCashAdd->setToolTip(QStringLiteral("Внасяне в касата"));
    actnCashSub = new QAction(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Изнасяне"), this);
    actnCashSub->setObjectName(QStringLiteral("actnCashSub"));
    actnCashSub->setToolTip(QStringLiteral("Изнасяне от касата"));
    connect(actnCashAdd, &QAction::triggered, this, [this] { Guarded([this] { NewEntry(CashBook::kDeposit); }); });
    connect(actnCashSub, &QAction::triggered, this, [this] { Guarded([this] { NewEntry(CashBook::kWithdrawal); }); });
    btnCashAdd = NewToolButton(actnCashAdd, QStringLiteral("btnCashAdd"));
    btnCashSub = NewToolButton(actnCashSub, QStringLiteral("btnCashSub"));

    // the day filter, always on screen
    auto* lay = new QHBoxLayout(FilterPanel);
    lay->setContentsMargins(6, 2, 6, 2);
    lay->addWidget(new QLabel(QStringLiteral("За дата"), FilterPanel));
    dtDay = new QDateEdit(QDate::currentDate(), FilterPanel);
    dtDay->setObjectName(QStringLiteral("dtDay"));
    SetupDateBox(dtDay);
    lay->addWidget(dtDay);
    btnToday = new QPushButton(QStringLiteral("За днес"), FilterPanel);
    btnToday->setObjectName(QStringLiteral("btnToday"));
    btnYesterday = new QPushButton(QStringLiteral("За вчера"), FilterPanel);
    btnYesterday->setObjectName(QStringLiteral("btnYesterday"));
    btnRefresh = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Обнови"), FilterPanel);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    for (QPushButton* b : {btnToday, btnYesterday, btnRefresh}) {
        b->setAutoDefault(false);
        lay->addWidget(b);
    }
    // a euro shop may see a day before its change as it was kept, in leva
    if (ShopCurrency() == CURRENCY_EURO && EuroSince().isValid()) {
        chkLeva = new QCheckBox(QStringLiteral("в лева"), FilterPanel);
        chkLeva->setObjectName(QStringLiteral("chkLeva"));
        chkLeva->setToolTip(QStringLiteral("Ден преди преминаването към евро - в лева, както е воден"));
        lay->addWidget(chkLeva);
        connect(chkLeva, &QCheckBox::toggled, this, [this] { Guarded([this] { Refresh(); }); });
    }
    lay->addStretch();
    // the day's start and end, in the shop's currency
    lblBalance = new QLabel(FilterPanel);
    lblBalance->setObjectName(QStringLiteral("lblBalance"));
    lay->addWidget(lblBalance);
    FilterPanel->show();
    connect(btnToday, &QPushButton::clicked, this, [this] { ShowDay(QDate::currentDate()); });
    connect(btnYesterday, &QPushButton::clicked, this, [this] { ShowDay(QDate::currentDate().addDays(-1)); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Guarded([this] { Refresh(); }); });
    connect(dtDay, &QDateEdit::dateChanged, this, [this](const QDate& d) { btnRefresh->setEnabled(d.isValid()); });

    auto* notesLay = new QVBoxLayout(CommentsPanel);
    notesLay->setContentsMargins(0, 0, 0, 0);
    mNotes = new QPlainTextEdit(CommentsPanel);
    mNotes->setObjectName(QStringLiteral("mNotes"));
    mNotes->setReadOnly(true);   // changed through "Редакция", like the rest of the movement
    notesLay->addWidget(mNotes);
    connect(dm->qCash, &TDataSet::currentChanged, this, [this] { showNotes(); });
    connect(dm->qCash, &TDataSet::reset, this, [this] { showNotes(); });

    resize(820, 480);
}

void TfrmCashList::showNotes()
{
    TDataSet* ds = DataSet();
    // The signals can arrive while the dataset is closed, empty or without a current row. The
    // notes are cleared then, so that those of the previous row do not stay on screen.
    mNotes->setPlainText(ds && ds->isOpen() && !ds->isEmpty() && ds->currentIndex() >= 0
                             ? ds->field(QStringLiteral("NOTES")).toString()
                             : QString());
}

void TfrmCashList::BuildToolbar()
{
    // The base builds its toolbar first, and the two cash buttons, made in the constructor, are
    // then put into it.
    TIBGridForm::BuildToolbar();
    ToolbarLayout.Insert(btnCashAdd, 0);
    ToolbarLayout.Add(btnCashSub, 0);
    btnCashAdd->show();
    btnCashSub->show();
}

void TfrmCashList::showEvent(QShowEvent* e)
{
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored, and leaves the chosen day alone. A show by the program goes back to today.
    if (!e->spontaneous()) {
        // Silences dateChanged while the date is set from code; the rows are loaded by the Refresh
        // below.
        const QSignalBlocker block(dtDay);
        dtDay->setDate(QDate::currentDate());
        Guarded([this] { Refresh(); });
    }
    TIBGridForm::showEvent(e);
}

void TfrmCashList::ShowDay(const QDate& day)
{
    // The date is set before the refresh, because PrepareQuery takes the day from this field.
    dtDay->setDate(day);
    Guarded([this] { Refresh(); });
}

void TfrmCashList::PrepareQuery()
{
    // Set before the base prepares the query, so that it runs with the day on screen.
    SetParam(QStringLiteral("THE_DAY"), dtDay->date());
    TIBGridForm::PrepareQuery();
}

TfrmCashList::~TfrmCashList() { CashBook::SetLevaDaysAsKept(false); }

void TfrmCashList::RefreshData()
{
    const QDate day = dtDay->date();
    const bool levaDay = IsLevaDayOfEuroShop(day);
    if (chkLeva) chkLeva->setEnabled(levaDay);
    CashBook::SetLevaDaysAsKept(chkLeva && chkLeva->isChecked() && levaDay);
    TIBGridForm::RefreshData();
    CanDelete = CanEdit;
    showNotes();
    showBalance();
}

void TfrmCashList::showBalance()
{
    const QDate day = dtDay->date();
    const CashBook::TDayBalance b = CashBook::DayBalance(*m_tdm, day);
    // shown as kept: the leva symbol
    std::optional<TDocumentCurrency> kept;
    if (b.inLeva && CashBook::LevaDaysAsKept()) kept.emplace(day);
    lblBalance->setText(QStringLiteral("Начална каса: %1    Крайна каса: %2")
                            .arg(MoneyWithSymbol(b.start), MoneyWithSymbol(b.end)));
}

void TfrmCashList::ProcessCallParams()
{
    const QString key = SettingsPrefix + QStringLiteral("::SHOWCMD");
    // The command is taken out of the parameters, so that NEW_ADD or NEW_SUB opens one entry and
    // is not carried out again at the next call.
    const QString cmd = TakeCallParam(key, QString()).toString();
    if (cmd == QLatin1String("NEW_ADD")) {
        Guarded([this] { NewEntry(CashBook::kDeposit); });
        return;
    }
    if (cmd == QLatin1String("NEW_SUB")) {
        Guarded([this] { NewEntry(CashBook::kWithdrawal); });
        return;
    }
    // A command not handled here is put back under the same key for the base class to find.
    if (!cmd.isEmpty()) PutCallParam(key, cmd);
    TIBGridForm::ProcessCallParams();
}

int TfrmCashList::runDialog(TfrmEditCash& dlg)
{
    // A set ExecDialog stands in for exec() and supplies the result, so the callers go on the same
    // way in both cases.
    return ExecDialog ? ExecDialog(dlg) : dlg.exec();
}

void TfrmCashList::afterDialog(int result)
{
    TDataSet* ds = DataSet();
    // A dialog closed without posting leaves the row in insert or edit state. Cancelling drops
    // that unfinished row before the register is used again.
    if (ds->state() == TDataSet::State::Insert || ds->state() == TDataSet::State::Edit) ds->cancel();
    if (result != QDialog::Accepted) {
        UpdateActions();
        return;
    }
    // the register moves to the day of the movement just saved
    const QVariant id = ds->field(QStringLiteral("ID"));
    const QDate day = ds->field(QStringLiteral("THE_DAY")).toDate();
    {
        const QSignalBlocker block(dtDay);
        // A movement saved under another date would be missing from the list of the old day. If
        // the register shows 12 May and the entry was saved for 3 May, it moves to 3 May and the
        // row can be found below.
        if (day.isValid()) dtDay->setDate(day);
    }
    Refresh();
    LocateRecord(ds, QStringLiteral("ID"), {id});
    UpdateActions();
}

void TfrmCashList::NewEntry(int opcode)
{
    TDataSet* ds = DataSet();
    // A command can ask for a new entry before the register has loaded anything, and a row can be
    // appended to an open dataset only.
    if (!ds->isOpen()) Refresh();
    ds->append();
    // The defaults are set before the dialog is constructed, so they are in the row it is given.
    // THE_TIME holds a full date and time.
    ds->setField(QStringLiteral("OPCODE"), opcode);
    ds->setField(QStringLiteral("THE_DAY"), QDate::currentDate());
    ds->setField(QStringLiteral("THE_TIME"), QDateTime::currentDateTime());
    ds->setField(QStringLiteral("USER_ID"), m_tdm->CurrentWorker());
    int result = 0;
    {
        // The inner block destroys the dialog before afterDialog cancels or reloads the dataset it
        // works on.
        TfrmEditCash dlg(m_tdm, ds, this);
        dlg.setWindowTitle(CashBook::EntryCaption(opcode));
        result = runDialog(dlg);
    }
    afterDialog(result);
}

void TfrmCashList::EditRecord()
{
    TDataSet* ds = DataSet();
    // Returns silently when there is no row to change or the right is missing. The check comes
    // before edit(), so a refusal leaves the dataset's state as it was.
    if (!ds->isOpen() || ds->isEmpty() || !m_tdm->CheckRight(17, false)) return;
    // The dataset enters edit state before the dialog gets it; afterDialog ends that state if the
    // dialog has not.
    ds->edit();
    int result = 0;
    {
        TfrmEditCash dlg(m_tdm, ds, this);
        dlg.setWindowTitle(CashBook::EntryCaption(ds->field(QStringLiteral("OPCODE")).toInt() == CashBook::kDeposit
                                                      ? CashBook::kDeposit
                                                      : CashBook::kWithdrawal)
                           + QStringLiteral(" [редакция]"));
        result = runDialog(dlg);
    }
    afterDialog(result);
}

void TfrmCashList::DeleteRecord()
{
    TDataSet* ds = DataSet();
    if (!ds->isOpen() || ds->isEmpty() || !m_tdm->CheckRight(17, false)) return;
    // Read while the row still exists; after remove() the current row is another one or none.
    const QDate day = ds->field(QStringLiteral("THE_DAY")).toDate();
    if (ShowMessageBox(QStringLiteral("Моля, потвърдете изтриване!"), mtConfirmation, mbYes | mbNo) != mrYes) return;
    // A deletion touches one day, so there is no previous day to give. Deleting a movement of 3
    // May on 12 May gives 3 May, and the balances from 4 May on are rebuilt; deleting one of today
    // gives an invalid date and no rebuild.
    const QDate after = CashBook::RebuildAfter(day, QDate(), QDate::currentDate(), true);
    if (after.isValid()) {
        const QDate userDay = CashBook::LaterUserStartCash(*m_tdm, after);
        // Asked before anything is written, so answering no leaves the movement and the balances
        // as they were.
        if (userDay.isValid() && ShowMessageBox(CashBook::OverwriteQuestion(userDay), mtWarning, mbYes | mbNo) != mrYes)
            return;
    }
    // the movement and the start balances it changes go together
    TUnitOfWork unit(ds->transaction());
    // Removed before the rebuild, so that the new balances are worked out without this movement.
    ds->remove();
    if (after.isValid()) CashBook::RebuildStartCash(*m_tdm, after);
    // An exception from the removal or the rebuild skips this line, so the two are not committed
    // one without the other.
    unit.commit();
    showNotes();
    // Read after the commit, since the deleted row may have changed the end of the day on screen.
    Guarded([this] { showBalance(); });
    UpdateActions();
}
