// The cash desk through its real windows on a real database: the day's
// movements and the end-of-day balance, the start balances rebuilt after a
// change to a past day, operators and the shift change, from start-up on.
#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "CallParams.h"
#include "data/DM.h"
#include "MainForm.h"
#include "TestDb.h"
#include "data/CashBook.h"
#include "cash/CashInfoForm.h"
#include "cash/CashListForm.h"
#include "cash/ChangeShiftForm.h"
#include "ui/CalcButton.h"
#include "cash/EditCashForm.h"
#include "cash/EditCashRecalcForm.h"
#include "cash/EditExpenseForm.h"
#include "cash/EditStartCashForm.h"
#include "cash/EditWorkerForm.h"
#include "cash/WorkersForm.h"
#include "data/ShopCurrency.h"
#include "grid/BaseGridForm.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QDate kToday = QDate::currentDate();

// Types text key by key (QTest::keyClicks knows only ASCII keys).
void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 128) QTest::keyClick(w, ch.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void retype(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    typeText(e, text);
}

// Runs fn on the modal window of type T as soon as it is up.
template <class T>
void whenModal(std::function<void(T*)> fn, int tries = 200)
{
    QTimer::singleShot(10, [fn, tries] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) fn(w);
        else if (tries > 0) whenModal<T>(fn, tries - 1);
    });
}

class CashDesk : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        SetAppSettings(settings.get());
        previousHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r.text;
            return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
        });
        ClearCallParams();
        start();
    }
    void TearDown() override
    {
        form.reset();
        dm.reset();
        SetShopCurrency(CURRENCY_LEVA);
        SetEuroSince(QDate());
        SetMessageBoxHook(previousHook);
        SetAppSettings(nullptr);
        ClearCallParams();
    }
    void start()
    {
        form.reset();
        dm = std::make_unique<Tdm>(paths, settings.get());
        TfrmBaseGridForm::SetDefaultDM(dm.get());
        ASSERT_TRUE(dm->StartUp());
    }
    QVariant value(const QString& sql, const SqlArgs& args = {}) { return dm->SelectValue(sql, args); }
    void addWorker(int id, const QString& name, const QString& pass)
    {
        dm->ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME, PASS) values (:ID, :N, :P)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("N"), name}, {QStringLiteral("P"), dm->PasswordTransform(pass)}});
        dm->ReopenDataSet(dm->qWorkers, QStringLiteral("ID"));
    }
    void addCash(int id, const QDate& day, int opcode, double amount, int expense = 0)
    {
        dm->ExecSQL(QStringLiteral("insert into CASH (ID, USER_ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) "
                                   "values (:ID, 0, :D, :T, :OP, :A, :E)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("D"), day}, {QStringLiteral("T"), day.startOfDay().addSecs(3600 * 9 + id)},
                     {QStringLiteral("OP"), opcode}, {QStringLiteral("A"), amount}, {QStringLiteral("E"), expense}});
    }
    void setStartCash(const QDate& day, double cash, int byUser)
    {
        dm->ExecSQL(QStringLiteral("update or insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, :C, :U) matching (THE_DAY)"),
                    {{QStringLiteral("D"), day}, {QStringLiteral("C"), cash}, {QStringLiteral("U"), byUser}});
    }
    double endOfDay(const QDate& day) { return dm->EndOfDayCash(day); }
    QVariant startCash(const QDate& day)
    {
        return value(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), day}});
    }
    QList<QVariantList> startCashRows()
    {
        return dm->SelectRows(QStringLiteral("select THE_DAY, CASH, BY_USER from START_CASH order by THE_DAY"));
    }
    QList<QVariantList> cashRows()
    {
        return dm->SelectRows(QStringLiteral("select ID, THE_DAY, OPCODE, AMOUNT, USER_ID from CASH order by ID"));
    }
    TMainForm& makeForm()
    {
        form = std::make_unique<TMainForm>(dm.get());
        form->ConfirmClose = [] { return true; };
        return *form;
    }
    // A register of the cash book, shown on a day.
    std::unique_ptr<TfrmCashList> cashList(const QDate& day)
    {
        auto w = std::make_unique<TfrmCashList>(dm.get());
        w->show();
        w->ShowDay(day);
        return w;
    }

    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TMainForm> form;
    TMessageBoxHook previousHook;
    QStringList seen;
    QList<int> answers;
};

// --- rules without a database --------------------------------------------------

TEST(CashBookRules, WhichStartBalancesAChangeRebuilds)
{
    const QDate today(2024, 3, 20);
    struct Case { QDate day, previous; bool deletion; QDate expected; };
    const Case cases[] = {
        {today, {}, false, {}},                                        // today: nothing stored after it
        {today.addDays(2), {}, false, {}},
        {QDate(2024, 3, 13), {}, false, QDate(2024, 3, 13)},           // last week
        {QDate(2024, 3, 18), QDate(2024, 3, 11), false, QDate(2024, 3, 11)},   // moved later: the earlier day
        {QDate(2024, 3, 11), QDate(2024, 3, 18), false, QDate(2024, 3, 11)},   // moved earlier
        {today, QDate(2024, 3, 15), false, QDate(2024, 3, 15)},        // moved from a past day to today
        {QDate(2005, 6, 1), {}, false, QDate(2007, 1, 1)},             // before 2007: from 2007 on
        {QDate(2005, 6, 1), {}, true, QDate(2005, 6, 1)},              // a deletion uses its own day
    };
    for (const Case& c : cases)
        EXPECT_EQ(CashBook::RebuildAfter(c.day, c.previous, today, c.deletion), c.expected)
            << c.day.toString(Qt::ISODate).toStdString() << " / " << c.previous.toString(Qt::ISODate).toStdString();
}

TEST(CashBookRules, AmountsTheOperatorTypes)
{
    struct Case { const char* text; bool allowZero; bool ok; double value; };
    const Case cases[] = {
        {"12.50", false, true, 12.5}, {"12,5", false, true, 12.5}, {" 300 ", false, true, 300},
        {"0", false, false, 0}, {"0", true, true, 0}, {"", true, false, 0}, {"-5", true, false, 0},
        {"1.005", false, false, 0}, {"1e3", false, false, 0}, {"12.5.1", false, false, 0}, {"abc", false, false, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(CashBook::ParseAmount(QString::fromLatin1(c.text), &v, c.allowZero), c.ok) << c.text;
        if (c.ok) { EXPECT_DOUBLE_EQ(v, c.value) << c.text; }
    }
    EXPECT_EQ(CashBook::OperationText(2, 1), QStringLiteral("Разход"));
    EXPECT_EQ(CashBook::OperationText(2, QVariant()), QStringLiteral("Изнасяне"));
    EXPECT_EQ(CashBook::OperationText(1, QVariant()), QStringLiteral("Внасяне"));
}

// --- one worked day ------------------------------------------------------------

// A day three days ago, its start balance counted by hand in the start cash
// window, then movements of every kind of the cash book entered through the
// register: the running balance after each, the start cash of the next days,
// and the rebuild when a movement of that day is changed afterwards.
TEST_F(CashDesk, WorkedDayBalanceAndTheRebuildOfTheDaysAfter)
{
    const QDate day = kToday.addDays(-3);
    dm->WriteConfig(QStringLiteral("DATE_CASH_FXD"), QStringLiteral("0"));   // past days may be entered
    addWorker(1, QStringLiteral("Мария"), QStringLiteral("m1"));
    dm->SetCurrentWorker(1);

    TfrmEditStartCash::ExecHook = [&](TfrmEditStartCash& dlg) {
        dlg.ChooseDay(day);
        retype(dlg.eAmount, QStringLiteral("1000.00"));
        dlg.btnSave->click();
        return dlg.result();
    };
    EXPECT_TRUE(TfrmEditStartCash::Execute(dm.get()));
    TfrmEditStartCash::ExecHook = nullptr;
    EXPECT_EQ(value(QStringLiteral("select BY_USER from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), day}}).toInt(), 1);

    struct Move { int opcode; bool expense; const char* amount; double balance; const char* shown; };
    const Move moves[] = {
        {1, false, "250.40", 1250.40, "Внасяне"},
        {2, false, "100.15", 1150.25, "Изнасяне"},
        {2, true, "35.05", 1115.20, "Разход"},
        {1, false, "0.01", 1115.21, "Внасяне"},
        {2, false, "1115.21", 0.00, "Изнасяне"},
        {1, false, "999.99", 999.99, "Внасяне"},
    };
    auto w = cashList(day);
    for (const Move& m : moves) {
        w->ExecDialog = [&](TfrmEditCash& dlg) {
            dlg.show();
            dlg.eDay->setDate(day);
            retype(dlg.eAmount, QString::fromLatin1(m.amount));
            dlg.btnSave->click();
            return dlg.result();
        };
        if (m.expense) {
            // an expense goes through its own entry, with the operator's password
            TfrmEditExpense::ExecHook = [&](TfrmEditExpense& dlg) {
                dlg.show();
                dlg.eDay->setDate(day);
                retype(dlg.eAmount, QString::fromLatin1(m.amount));
                retype(dlg.ePass, QStringLiteral("m1"));
                dlg.btnSave->click();
                return dlg.result();
            };
            ASSERT_TRUE(TfrmEditExpense::Execute(dm.get()));
            TfrmEditExpense::ExecHook = nullptr;
            w->ShowDay(day);
        } else {
            w->NewEntry(m.opcode);
        }
        EXPECT_DOUBLE_EQ(endOfDay(day), m.balance) << m.amount;
        // every later day starts with what the day before ended with
        EXPECT_DOUBLE_EQ(startCash(day.addDays(1)).toDouble(), m.balance) << m.amount;
        EXPECT_DOUBLE_EQ(startCash(kToday).toDouble(), m.balance) << m.amount;
        TDataSet* ds = w->DataSet();
        ASSERT_EQ(ds->field(QStringLiteral("THE_DAY")).toDate(), day);
        EXPECT_EQ(ds->field(QStringLiteral("OPERATION")).toString(), QString::fromUtf8(m.shown));
        EXPECT_EQ(ds->field(QStringLiteral("WORKER_NAME")).toString(), QStringLiteral("Мария"));
    }
    EXPECT_EQ(w->DataSet()->recordCount(), int(std::size(moves)));
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u'|').toStdString();

    // the last deposit is moved to the day after: both days change, so the
    // rebuild starts at the earlier one
    ASSERT_TRUE(w->DataSet()->locate(QStringLiteral("AMOUNT"), 999.99));
    w->ExecDialog = [&](TfrmEditCash& dlg) {
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Внасяне в касата [редакция]"));
        dlg.eDay->setDate(day.addDays(1));
        dlg.btnSave->click();
        return dlg.result();
    };
    w->EditRecord();
    EXPECT_DOUBLE_EQ(endOfDay(day), 0.00);
    EXPECT_DOUBLE_EQ(startCash(day.addDays(1)).toDouble(), 0.00);
    EXPECT_DOUBLE_EQ(endOfDay(day.addDays(1)), 999.99);
    EXPECT_DOUBLE_EQ(startCash(kToday).toDouble(), 999.99);
    // the register followed the movement to its new day
    EXPECT_EQ(w->dtDay->date(), day.addDays(1));

    // "За вчера" shows the day before today whatever was shown
    w->btnYesterday->click();
    EXPECT_EQ(w->dtDay->date(), kToday.addDays(-1));
    EXPECT_EQ(w->DataSet()->recordCount(), 0);
}

// --- a shop that went over to euro ------------------------------------------------

// Leva days before the change: the register shows each of their amounts in
// euro, and their start and end converted as a whole, so the last leva day
// ends exactly with the first euro day's start (not a cent off, as a sum of
// the converted rows would be). A change to a leva day afterwards rebuilds
// the start balances across the change the way the change made them.
TEST_F(CashDesk, LevaDaysOfAEuroShopShowInEuroAndJoinTheEuroDaysToTheCent)
{
    const QDate d3 = kToday.addDays(-3), d2 = kToday.addDays(-2), d1 = kToday.addDays(-1);
    dm->WriteConfig(QStringLiteral("DATE_CASH_FXD"), QStringLiteral("0"));
    dm->ExecSQL(QStringLiteral("delete from START_CASH"));
    setStartCash(d3, 391.17, 1);
    addCash(1, d3, 1, 195.58);
    // three stotinki: a cent each converted one by one, two cents together
    addCash(2, d2, 1, 0.01);
    addCash(3, d2, 1, 0.01);
    addCash(4, d2, 1, 0.01);
    addCash(5, d1, 2, 100.00);
    dm->UpdateStartCash();
    const double d1EndLeva = endOfDay(d1);
    ASSERT_DOUBLE_EQ(d1EndLeva, 391.17 + 195.58 + 0.03 - 100.00);
    ConvertShopToEuro(*dm, kToday);
    ASSERT_DOUBLE_EQ(startCash(kToday).toDouble(), LevaToEuro(d1EndLeva));
    addCash(6, kToday, 1, 50.00);

    auto w = cashList(d2);
    TDataSet* ds = w->DataSet();
    ASSERT_EQ(ds->recordCount(), 3);
    const int shown = w->Model->ColumnOf(QStringLiteral("AMOUNT_SHOWN"));
    ASSERT_GE(shown, 0);
    for (int r = 0; r < ds->recordCount(); ++r) {
        // stored as written, shown in euro
        EXPECT_DOUBLE_EQ(ds->value(r, ds->fieldIndex(QStringLiteral("AMOUNT"))).toDouble(), 0.01);
        EXPECT_EQ(w->Model->CellText(r, shown), QStringLiteral("0.01"));
    }
    // each day's start and end in euro; every leva day ends where the next starts
    struct Day { QDate day; double start, end; };
    const Day days[] = {{d3, 200.00, LevaToEuro(391.17 + 195.58)},
                        {d2, LevaToEuro(391.17 + 195.58), LevaToEuro(391.17 + 195.58 + 0.03)},
                        {d1, LevaToEuro(391.17 + 195.58 + 0.03), LevaToEuro(d1EndLeva)},
                        {kToday, LevaToEuro(d1EndLeva), roundx(2, LevaToEuro(d1EndLeva) + 50)}};
    for (const Day& d : days) {
        SCOPED_TRACE(d.day.toString(Qt::ISODate).toStdString());
        const CashBook::TDayBalance b = CashBook::DayBalance(*dm, d.day);
        EXPECT_DOUBLE_EQ(b.start, d.start);
        EXPECT_DOUBLE_EQ(b.end, d.end);
        if (d.day != d3) EXPECT_DOUBLE_EQ(b.start, CashBook::DayBalance(*dm, d.day.addDays(-1)).end);
        w->ShowDay(d.day);
        EXPECT_EQ(w->lblBalance->text(), QStringLiteral("Начална каса: %1    Крайна каса: %2")
                                             .arg(MoneyWithSymbol(d.start), MoneyWithSymbol(d.end)));
    }
    // KORVINA_SHOTS=DIR keeps a picture of a leva day at a shop's screen size
    if (const QString shots = qEnvironmentVariable("KORVINA_SHOTS"); !shots.isEmpty()) {
        w->ShowDay(d2);
        w->resize(1366, 698);
        QApplication::processEvents();
        w->grab().save(QDir(shots).filePath(QStringLiteral("cash-book-leva-day-in-euro.png")));
    }
    // "в лева": a leva day as it was kept, its movements and balances in leva
    ASSERT_TRUE(w->chkLeva);
    w->ShowDay(d3);
    EXPECT_TRUE(w->chkLeva->isEnabled());
    w->chkLeva->setChecked(true);
    ASSERT_TRUE(ds->locate(QStringLiteral("ID"), 1));
    EXPECT_EQ(w->Model->CellText(ds->currentIndex(), shown), QStringLiteral("195.58"));
    EXPECT_EQ(w->lblBalance->text(), QStringLiteral("Начална каса: %1    Крайна каса: %2")
                                         .arg(MoneyWithSymbolOf(CURRENCY_LEVA, 391.17),
                                              MoneyWithSymbolOf(CURRENCY_LEVA, 391.17 + 195.58)));
    // a euro day has nothing to show in leva
    w->ShowDay(kToday);
    EXPECT_FALSE(w->chkLeva->isEnabled());
    EXPECT_EQ(w->lblBalance->text(), QStringLiteral("Начална каса: %1    Крайна каса: %2")
                                         .arg(MoneyWithSymbol(days[3].start), MoneyWithSymbol(days[3].end)));
    w->chkLeva->setChecked(false);

    // the sum of the converted rows would have missed the next day's start by a cent
    EXPECT_NE(roundx(2, LevaToEuro(391.17 + 195.58) + 3 * LevaToEuro(0.01)), days[1].end);

    // a leva movement is corrected: the days after are rebuilt, the first euro
    // day again from the last leva day's end converted, not from its leva figure
    w->ShowDay(d3);
    ASSERT_TRUE(ds->locate(QStringLiteral("ID"), 1));
    w->ExecDialog = [&](TfrmEditCash& dlg) {
        dlg.show();
        // typed in leva, as the day keeps it
        bool levaLabel = false;
        for (QLabel* l : dlg.findChildren<QLabel*>())
            levaLabel = levaLabel || l->text() == QStringLiteral("Сума (%1)").arg(CurrencySymbolOf(CURRENCY_LEVA));
        EXPECT_TRUE(levaLabel);
        retype(dlg.eAmount, QStringLiteral("295.58"));
        dlg.btnSave->click();
        return dlg.result();
    };
    w->EditRecord();
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select AMOUNT from CASH where ID = 1")).toDouble(), 295.58);
    EXPECT_DOUBLE_EQ(startCash(d1).toDouble(), 391.17 + 295.58 + 0.03);                   // leva
    EXPECT_DOUBLE_EQ(startCash(kToday).toDouble(), LevaToEuro(d1EndLeva + 100));          // euro
    EXPECT_DOUBLE_EQ(endOfDay(kToday), roundx(2, LevaToEuro(d1EndLeva + 100) + 50));
    EXPECT_DOUBLE_EQ(CashBook::CarriedStartCash(*dm, kToday), startCash(kToday).toDouble());

    // a leva movement cannot be moved to a euro day: its figure would change currency
    seen.clear();
    w->ExecDialog = [&](TfrmEditCash& dlg) {
        dlg.show();
        dlg.eDay->setDate(kToday);
        dlg.btnSave->click();
        return dlg.result();
    };
    const auto before = cashRows();
    w->EditRecord();
    EXPECT_EQ(cashRows(), before);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().contains(QStringLiteral("преминаване към евро"))) << seen.first().toStdString();
}

// --- a past-day change with a hand-counted balance after it ---------------------

// The cash book shows every amount whole, the small day's and the large one's alike,
// whether its column was fitted to the rows or put back from a kept layout.
TEST_F(CashDesk, TheCashBookNeverCutsAnAmount)
{
    const QDate today = QDate::currentDate();
    addCash(1, today.addDays(-1), 1, 5);
    addCash(2, today, 1, 1234567.89);
    addCash(3, today, 2, -999999.99);
    auto w = cashList(today.addDays(-1));   // fitted to a day of small amounts
    QCoreApplication::processEvents();
    w->ShowDay(today);
    QCoreApplication::processEvents();
    const int column = w->Model->ColumnOf(QStringLiteral("AMOUNT_SHOWN"));
    ASSERT_GE(column, 0);
    const QFontMetrics fm(w->Grid->font());
    ASSERT_EQ(w->Model->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        const QString text = w->Model->CellText(r, column);
        EXPECT_GT(w->Grid->columnWidth(column), fm.horizontalAdvance(text) + fm.averageCharWidth()) << text.toStdString();
    }
    // a layout kept with the column squeezed still shows the amounts whole
    const QString kept = w->GridLayoutText();
    w->Grid->setColumnWidth(column, 20);
    const QString narrow = w->GridLayoutText();
    ASSERT_TRUE(w->RestoreGridLayout(narrow));
    EXPECT_GT(w->Grid->columnWidth(column), fm.horizontalAdvance(w->Model->CellText(0, column)) + fm.averageCharWidth());
    EXPECT_TRUE(w->RestoreGridLayout(kept));
}

TEST_F(CashDesk, PastDayChangeAsksBeforeAHandCountedBalanceIsReplaced)
{
    dm->WriteConfig(QStringLiteral("DATE_CASH_FXD"), QStringLiteral("0"));
    const QDate past = kToday.addDays(-5);
    dm->ExecSQL(QStringLiteral("delete from START_CASH"));
    setStartCash(kToday.addDays(-6), 1000, 1);
    addCash(1, past, 1, 100);
    setStartCash(kToday.addDays(-2), 5000, 1);   // counted by hand two days ago
    dm->UpdateStartCash();
    const auto startBefore = startCashRows();
    const auto cashBefore = cashRows();

    struct Case { const char* what; bool remove; };
    for (const Case c : {Case{"edit", false}, Case{"delete", true}}) {
        SCOPED_TRACE(c.what);
        auto w = cashList(past);
        ASSERT_EQ(w->DataSet()->recordCount(), 1);
        seen.clear();
        // delete: confirmed, then the overwrite refused; edit: the overwrite
        // refused, then the typed change given up
        answers = c.remove ? QList<int>{mrYes, mrNo} : QList<int>{mrNo, mrYes};
        bool stayedOpen = false;
        w->ExecDialog = [&](TfrmEditCash& dlg) {
            dlg.show();
            retype(dlg.eAmount, QStringLiteral("150"));
            dlg.btnSave->click();
            stayedOpen = dlg.isVisible();
            dlg.reject();
            return dlg.result();
        };
        if (c.remove) w->DeleteRecord();
        else w->EditRecord();
        if (!c.remove) { EXPECT_TRUE(stayedOpen); }
        ASSERT_GE(seen.size(), 2);
        EXPECT_EQ(seen[c.remove ? 1 : 0], QStringLiteral("Има по-нова установена каса на дата %1, която ще бъде презаписана!\r\n"
                                                         "Желаете ли да продължите?").arg(FormatDate(kToday.addDays(-2))));
        // refused: nothing changed, nothing rebuilt
        EXPECT_EQ(startCashRows(), startBefore);
        EXPECT_EQ(cashRows(), cashBefore);
    }

    // accepted: the change and the rebuild from the changed day on
    auto w = cashList(past);
    answers = {mrYes};
    w->ExecDialog = [&](TfrmEditCash& dlg) {
        dlg.show();
        retype(dlg.eAmount, QStringLiteral("150"));
        dlg.btnSave->click();
        return dlg.result();
    };
    w->EditRecord();
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select AMOUNT from CASH where ID = 1")).toDouble(), 150.0);
    EXPECT_EQ(value(QStringLiteral("select BY_USER from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), kToday.addDays(-2)}}).toInt(), 0);
    EXPECT_DOUBLE_EQ(startCash(kToday.addDays(-2)).toDouble(), 1150.0);
    EXPECT_DOUBLE_EQ(startCash(kToday).toDouble(), 1150.0);
    // the hand-counted balance before the changed day stays
    EXPECT_EQ(value(QStringLiteral("select BY_USER from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), kToday.addDays(-6)}}).toInt(), 1);
}

// --- start balance windows -------------------------------------------------------

TEST_F(CashDesk, StartCashWindowsSetAndRebuild)
{
    dm->ExecSQL(QStringLiteral("delete from START_CASH"));
    dm->UpdateStartCash();   // today only, 0
    addCash(1, kToday.addDays(-2), 1, 40);

    // no hand-counted balance before today: the recalculation has no day and cannot save
    {
        TfrmEditCashRecalc::ExecHook = [&](TfrmEditCashRecalc& dlg) {
            EXPECT_FALSE(dlg.Day().isValid());
            EXPECT_FALSE(dlg.btnSave->isEnabled());
            EXPECT_TRUE(dlg.eAmount->isReadOnly());
            EXPECT_EQ(dlg.lblInfo->text(), QStringLiteral("Начална каса не е установявана преди!"));
            EXPECT_FALSE(dlg.btnJump->isEnabled());
            dlg.reject();
            return dlg.result();
        };
        EXPECT_FALSE(TfrmEditCashRecalc::Execute(dm.get()));
    }

    struct Case { int daysAgo; const char* typed; double todayStart; };
    const Case cases[] = {
        {0, "700", 700},            // today: stored by hand, nothing rebuilt
        {3, "1000.50", 1040.50},    // three days ago: the days after rebuilt from it (+40 two days ago)
    };
    for (const Case& c : cases) {
        const QDate d = kToday.addDays(-c.daysAgo);
        TfrmEditStartCash::ExecHook = [&](TfrmEditStartCash& dlg) {
            dlg.ChooseDay(d);
            retype(dlg.eAmount, QString::fromLatin1(c.typed));
            dlg.btnSave->click();
            return dlg.result();
        };
        answers = {mrYes};   // the hand-counted today of the first case is replaced in the second
        EXPECT_TRUE(TfrmEditStartCash::Execute(dm.get())) << c.daysAgo;
        EXPECT_EQ(value(QStringLiteral("select BY_USER from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), d}}).toInt(), 1);
        EXPECT_DOUBLE_EQ(startCash(kToday).toDouble(), c.todayStart) << c.daysAgo;
    }
    EXPECT_DOUBLE_EQ(startCash(kToday.addDays(-1)).toDouble(), 1040.50);

    // the recalculation opens on the latest hand-counted day and rebuilds after it
    dm->ExecSQL(QStringLiteral("update START_CASH set CASH = 1 where THE_DAY > :D"), {{QStringLiteral("D"), kToday.addDays(-3)}});
    TfrmEditCashRecalc::ExecHook = [&](TfrmEditCashRecalc& dlg) {
        EXPECT_EQ(dlg.Day(), kToday.addDays(-3));
        EXPECT_EQ(dlg.eAmount->text(), QStringLiteral("1000.50"));
        // one notion of the established start cash with "Начална каса"
        EXPECT_EQ(dlg.lblInfo->text(), QStringLiteral("Каса установена на ") + FormatDate(kToday.addDays(-3)));
        dlg.btnSave->click();
        return dlg.result();
    };
    seen.clear();
    EXPECT_TRUE(TfrmEditCashRecalc::Execute(dm.get()));
    TfrmEditCashRecalc::ExecHook = nullptr;
    TfrmEditStartCash::ExecHook = [&](TfrmEditStartCash& dlg) {
        EXPECT_EQ(dlg.lblInfo->text(), QStringLiteral("Каса установена на ") + FormatDate(kToday.addDays(-3)));
        dlg.reject();
        return dlg.result();
    };
    TfrmEditStartCash::Execute(dm.get());
    TfrmEditStartCash::ExecHook = nullptr;
    EXPECT_DOUBLE_EQ(startCash(kToday).toDouble(), 1040.50);
    // and the rebuild says what it changed (today's start had been spoilt to 1.00)
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), QStringLiteral("Началните каси след %1 са преизчислени.\r\nНачална каса за днес: %2 (беше %3).")
                               .arg(FormatDate(kToday.addDays(-3)), MoneyWithSymbol(1040.50), MoneyWithSymbol(1)));

    // an empty amount: the required-field message, nothing saved
    const auto before = startCashRows();
    TfrmEditStartCash dlg(dm.get());
    dlg.show();
    dlg.ChooseDay(kToday.addDays(-1));
    retype(dlg.eAmount, QString());
    seen.clear();
    dlg.btnSave->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(startCashRows(), before);
    dlg.ChooseDay(QDate());
    EXPECT_FALSE(dlg.btnSave->isEnabled());
}

// --- operators -------------------------------------------------------------------

TEST_F(CashDesk, OperatorsNeedAPasswordTypedTwiceAndKeepItWhenOnlyRenamed)
{
    TfrmWorkers* w = new TfrmWorkers(dm.get());
    w->show();
    QCoreApplication::processEvents();
    w->DataSet()->locate(QStringLiteral("ID"), 0);
    EXPECT_FALSE(w->actnDelete->isEnabled());   // the permanent operator

    struct Case { const char* pass; const char* repeated; bool saved; const char* message; };
    const Case cases[] = {
        {"", "", false, "Полето \"Нова парола\" трябва да бъдe попълнено!"},
        {"abc", "abd", false, "Двете въведени пароли не съвпадат!"},
        {"abc", "abc", true, nullptr},
    };
    for (const Case& c : cases) {
        seen.clear();
        bool open = false;
        w->ExecDialog = [&](TfrmEditWorker& dlg) {
            dlg.show();
            retype(dlg.eName, QStringLiteral("Петър Колев"));
            retype(dlg.ePass, QString::fromLatin1(c.pass));
            retype(dlg.eRePass, QString::fromLatin1(c.repeated));
            dlg.btnSave->click();
            open = dlg.isVisible();
            if (open) dlg.reject();
            return dlg.result();
        };
        w->InsertRecord();
        EXPECT_EQ(open, !c.saved) << c.pass;
        if (c.message) { EXPECT_EQ(seen.value(0), QString::fromUtf8(c.message)); }
        EXPECT_EQ(value(QStringLiteral("select count(*) from WORKERS where NAME = 'Петър Колев'")).toInt(), c.saved ? 1 : 0);
    }
    const int id = value(QStringLiteral("select ID from WORKERS where NAME = 'Петър Колев'")).toInt();
    EXPECT_GT(id, 0);
    const QString stored = value(QStringLiteral("select PASS from WORKERS where ID = :ID"), {{QStringLiteral("ID"), id}}).toString();
    EXPECT_FALSE(stored.contains(QStringLiteral("abc")));
    EXPECT_EQ(dm->IdentifyWorker(QStringLiteral("Петър Колев"), QStringLiteral("abc")), id);
    // every operator list knows the new name
    EXPECT_TRUE(dm->qWorkers->locate(QStringLiteral("ID"), id));

    // renamed without a new password: the password stays
    ASSERT_TRUE(w->DataSet()->locate(QStringLiteral("ID"), id));
    EXPECT_TRUE(w->actnDelete->isEnabled());
    w->ExecDialog = [&](TfrmEditWorker& dlg) {
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Оператор [редакция]"));
        retype(dlg.eName, QStringLiteral("Петър Колев-Иванов"));
        dlg.btnSave->click();
        return dlg.result();
    };
    w->EditRecord();
    EXPECT_EQ(value(QStringLiteral("select PASS from WORKERS where ID = :ID"), {{QStringLiteral("ID"), id}}).toString(), stored);
    EXPECT_EQ(dm->IdentifyWorker(QStringLiteral("Петър Колев-Иванов"), QStringLiteral("abc")), id);
    w->close();   // freed when closed
}

TEST_F(CashDesk, AnOperatorWithoutAPasswordSetsOneAtItsFirstShiftAndConfirmsNoExpenseWithout)
{
    // an operator of an older shop, stored with no password at all
    dm->ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME, PASS) values (4, 'Стоян', null)"));
    dm->ReopenDataSet(dm->qWorkers, QStringLiteral("ID"));
    // an expense of the operator on duty without a password is refused with the way out
    dm->SetCurrentWorker(4);
    seen.clear();
    TfrmEditExpense::ExecHook = [&](TfrmEditExpense& dlg) {
        dlg.show();
        retype(dlg.eAmount, QStringLiteral("10.00"));
        dlg.btnSave->click();
        EXPECT_TRUE(dlg.isVisible());
        dlg.reject();
        return dlg.result();
    };
    EXPECT_FALSE(TfrmEditExpense::Execute(dm.get()));
    TfrmEditExpense::ExecHook = nullptr;
    EXPECT_EQ(seen.value(0), QStringLiteral("Операторът няма парола. Задайте я с \"Промяна на парола на оператор\" и опитайте отново."));
    EXPECT_EQ(value(QStringLiteral("select count(*) from CASH")).toInt(), 0);
    dm->SetCurrentWorker(0);

    // the shift: the empty password is taken once, and a new one is asked (cancel: no shift)
    QStringList reasons;
    QString answer;
    dm->NewPasswordPrompt = [&](const QString& title, const QString& reason, QString* p) {
        reasons << title + u'|' + reason;
        *p = answer;
        return !answer.isEmpty();
    };
    auto takeShift = [&] {
        TfrmChangeShift::ExecHook = [&](TfrmChangeShift& dlg) {
            dlg.show();
            const int at = dlg.cbWorkerBegining->findText(QStringLiteral("Стоян"));
            dlg.cbWorkerBegining->setCurrentIndex(at);
            emit dlg.cbWorkerBegining->activated(at);   // as a choice with the mouse
            retype(dlg.eActual, QStringLiteral("0.00"));
            dlg.btnSave->click();
            if (dlg.isVisible()) dlg.reject();
            return dlg.result();
        };
        const bool ok = TfrmChangeShift::Execute(dm.get());
        TfrmChangeShift::ExecHook = nullptr;
        return ok;
    };
    seen.clear();
    EXPECT_FALSE(takeShift());
    ASSERT_EQ(reasons.size(), 1) << seen.join(u'|').toStdString();
    EXPECT_TRUE(reasons[0].startsWith(QStringLiteral("Парола на оператор|Операторът \"Стоян\" няма парола.")));
    EXPECT_EQ(value(QStringLiteral("select count(*) from WORK_SHIFTS")).toInt(), 0);
    EXPECT_TRUE(dm->WorkerPasswordEmpty(4));
    answer = QStringLiteral("с-4");
    EXPECT_TRUE(takeShift());
    EXPECT_EQ(reasons.size(), 2);
    EXPECT_EQ(dm->CurrentWorker(), 4);
    EXPECT_EQ(value(QStringLiteral("select count(*) from WORK_SHIFTS")).toInt(), 1);
    EXPECT_EQ(dm->IdentifyWorker(QStringLiteral("Стоян"), QStringLiteral("с-4")), 4);
    EXPECT_EQ(dm->IdentifyWorker(QStringLiteral("Стоян"), QString()), 0);
}

TEST_F(CashDesk, TheCountedCashOfAShiftChangeIsAddedUpWithItsCalculator)
{
    addWorker(4, QStringLiteral("Стоян"), QStringLiteral("с4"));
    TCalcButton::AskHook = [](const QString& start) {
        EXPECT_EQ(start, QStringLiteral("0.00"));
        return std::optional<QString>(QStringLiteral("500 + 20*10 + 0,50"));
    };
    TfrmChangeShift::ExecHook = [&](TfrmChangeShift& dlg) {
        dlg.show();
        EXPECT_NE(dlg.btnActualCalc, nullptr);
        if (!dlg.btnActualCalc) return int(QDialog::Rejected);
        EXPECT_EQ(dlg.btnActualCalc->toolTip(), QStringLiteral("Калкулатор"));
        // beside "Налична Сума"
        EXPECT_EQ(dlg.btnActualCalc->parentWidget(), dlg.eActual->parentWidget());
        EXPECT_LT(qAbs(dlg.btnActualCalc->geometry().center().y() - dlg.eActual->geometry().center().y()), 4);
        dlg.btnActualCalc->click();
        EXPECT_EQ(dlg.eActual->text(), QStringLiteral("700.50"));
        const int at = dlg.cbWorkerBegining->findText(QStringLiteral("Стоян"));
        dlg.cbWorkerBegining->setCurrentIndex(at);
        emit dlg.cbWorkerBegining->activated(at);
        retype(dlg.ePass, QStringLiteral("с4"));
        dlg.btnSave->click();
        return dlg.result();
    };
    EXPECT_TRUE(TfrmChangeShift::Execute(dm.get()));
    TfrmChangeShift::ExecHook = nullptr;
    TCalcButton::AskHook = nullptr;
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select ACTUAL_CASH from WORK_SHIFTS")).toDouble(), 700.50);
}

// The start-up identification of an operator left without a password: the
// empty password identifies it once, and before its shift it sets one (a
// refusal ends the start: nobody takes the till without a password).
TEST_F(CashDesk, AtStartUpAnOperatorWithoutAPasswordSetsOneBeforeTheShift)
{
    dm->ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME, PASS) values (4, 'Стоян', '')"));
    dm->SetRight(0, 24, true);
    for (const bool sets : {false, true}) {
        SCOPED_TRACE(sets);
        dm.reset();
        dm = std::make_unique<Tdm>(paths, settings.get());
        TfrmBaseGridForm::SetDefaultDM(dm.get());
        dm->LoginPrompt = [](QString* login, QString* password) {
            *login = QStringLiteral("Стоян");
            password->clear();
            return true;
        };
        int asked = 0;
        dm->NewPasswordPrompt = [&](const QString&, const QString&, QString* p) {
            ++asked;
            *p = sets ? QStringLiteral("с-4") : QString();
            return sets;
        };
        InstallShiftChangePrompt(dm.get());
        bool shiftShown = false;
        TfrmChangeShift::ExecHook = [&](TfrmChangeShift& dlg) {
            shiftShown = true;
            dlg.show();
            dlg.btnSave->click();
            return dlg.result();
        };
        EXPECT_EQ(dm->StartUp(), sets);
        TfrmChangeShift::ExecHook = nullptr;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(shiftShown, sets);
        EXPECT_EQ(dm->WorkerPasswordEmpty(4), !sets);
    }
    EXPECT_EQ(dm->CurrentWorker(), 4);
    EXPECT_EQ(dm->IdentifyWorker(QStringLiteral("Стоян"), QStringLiteral("с-4")), 4);
}

// --- the main road: start-up, shift change, a day at the desk ----------------------

TEST_F(CashDesk, StartUpShiftChangeThenDepositExpenseWithdrawalAndTheCashCheck)
{
    addWorker(1, QStringLiteral("Мария"), QStringLiteral("m1"));
    addWorker(2, QStringLiteral("Иван"), QStringLiteral("i2"));
    dm->SetRight(0, 24, true);
    addCash(1, kToday, 1, 200);
    dm.reset();

    // start-up with item 24: the operator identifies, then takes the till over
    dm = std::make_unique<Tdm>(paths, settings.get());
    TfrmBaseGridForm::SetDefaultDM(dm.get());
    int prompts = 0;
    dm->LoginPrompt = [&](QString* login, QString* password) {
        ++prompts;
        *login = QStringLiteral("Мария");
        *password = prompts == 1 ? QStringLiteral("wrong") : QStringLiteral("m1");
        return true;
    };
    InstallShiftChangePrompt(dm.get());
    bool checked = false;
    TfrmChangeShift::ExecHook = [&](TfrmChangeShift& dlg) {
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Смяна на оператор"));
        EXPECT_FALSE(dlg.cbWorkerBegining->isEnabled());
        EXPECT_EQ(dlg.cbWorkerBegining->currentText(), QStringLiteral("Мария"));
        EXPECT_FALSE(dlg.ePass->isEnabled());
        EXPECT_TRUE(dlg.ePass->text().isEmpty());   // the password is not handed over
        EXPECT_EQ(dlg.eExpected->text(), QStringLiteral("200.00"));
        retype(dlg.eActual, QStringLiteral("198.50"));
        dlg.btnSave->click();
        checked = true;
        return dlg.result();
    };
    ASSERT_TRUE(dm->StartUp());
    TfrmChangeShift::ExecHook = nullptr;
    EXPECT_TRUE(checked);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(dm->CurrentWorker(), 1);
    const auto shift = dm->SelectValues(QStringLiteral(
        "select WORKER_ENDING, WORKER_BEGINING, EXPECTED_CASH, ACTUAL_CASH from WORK_SHIFTS"));
    ASSERT_EQ(shift.size(), 4);
    EXPECT_EQ(shift[0].toInt(), 0);
    EXPECT_EQ(shift[1].toInt(), 1);
    EXPECT_DOUBLE_EQ(shift[2].toDouble(), 200.00);
    EXPECT_DOUBLE_EQ(shift[3].toDouble(), 198.50);

    // the main window: deposit, expense, withdrawal, each from its action
    TMainForm& f = makeForm();
    f.show();
    auto enter = [&](const char* action, const QString& caption, const QString& amount, const QString& pass) {
        bool done = false;
        if (pass.isEmpty()) {
            whenModal<TfrmEditCash>([&](TfrmEditCash* dlg) {
                EXPECT_EQ(dlg->windowTitle(), caption);
                EXPECT_FALSE(dlg->eDay->isEnabled());   // the shop keeps the date fixed
                retype(dlg->eAmount, amount);
                typeText(dlg->eNotes, QStringLiteral("за ") + caption);
                dlg->btnSave->click();
                done = true;
            });
        } else {
            whenModal<TfrmEditExpense>([&](TfrmEditExpense* dlg) {
                EXPECT_EQ(dlg->windowTitle(), caption);
                EXPECT_EQ(dlg->eWorker->text(), QStringLiteral("Мария"));
                retype(dlg->eAmount, amount);
                retype(dlg->ePass, QStringLiteral("i2"));   // another operator's password
                dlg->btnSave->click();
                EXPECT_TRUE(dlg->isVisible());
                EXPECT_EQ(seen.value(0), QStringLiteral("Грешна парола!"));
                retype(dlg->ePass, pass);
                dlg->btnSave->click();
                done = true;
            });
        }
        f.Action(QString::fromLatin1(action))->trigger();
        for (int i = 0; i < 50 && !done; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(done) << action;
    };
    enter("actnCashIn", QStringLiteral("Внасяне в касата"), QStringLiteral("300.25"), {});
    auto* list = qobject_cast<TfrmCashList*>(f.Kept(QStringLiteral("cash")));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    enter("actnExpense", QStringLiteral("Вписване на разход"), QStringLiteral("45.10"), QStringLiteral("m1"));
    // the open register shows the expense at once
    EXPECT_EQ(list->DataSet()->recordCount(), 3);
    enter("actnCashOut", QStringLiteral("Изнасяне от касата"), QStringLiteral("100"), {});
    EXPECT_EQ(list->DataSet()->recordCount(), 4);
    EXPECT_FALSE(HasCallParam(QStringLiteral("CASH::SHOWCMD")));
    const auto rows = dm->SelectRows(QStringLiteral("select OPCODE, IS_EXPENSE, AMOUNT, USER_ID from CASH where ID <> 1 order by THE_TIME"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_EQ(rows[1][1].toInt(), 1);
    EXPECT_EQ(rows[2][0].toInt(), 2);
    for (const auto& r : rows) EXPECT_EQ(r[3].toInt(), 1);   // booked under the operator on duty
    // the register names the operator of each movement
    TDataSet* ds = list->DataSet();
    for (int r = 0; r < ds->recordCount(); ++r)
        if (ds->value(r, ds->fieldIndex(QStringLiteral("ID"))).toInt() != 1) {
            EXPECT_EQ(ds->value(r, ds->fieldIndex(QStringLiteral("WORKER_NAME"))).toString(), QStringLiteral("Мария"));
        }

    // "Засечка на каса": what the server's end-of-day balance gives
    const double server = dm->SelectValue(QStringLiteral("EXECUTE PROCEDURE GET_END_OF_THE_DAY_CASH(:D)"),
                                          {{QStringLiteral("D"), kToday}}, QStringLiteral("THE_CASH")).toDouble();
    EXPECT_DOUBLE_EQ(server, 355.15);   // 200 + 300.25 - 45.10 - 100
    QString shown, worker;
    whenModal<TfrmCashInfo>([&](TfrmCashInfo* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Засечка на каса"));
        EXPECT_FALSE(dlg->btnCancel->isVisible());
        shown = dlg->lblAmount->text();
        worker = dlg->eWorker->text();
        dlg->btnOK->click();
    });
    f.Action(QStringLiteral("actnCashCheck"))->trigger();
    EXPECT_EQ(shown, QStringLiteral("355.15"));
    EXPECT_EQ(worker, QStringLiteral("Мария"));

    // a shift change from the main window: a wrong password records nothing
    seen.clear();
    bool tried = false;
    whenModal<TfrmChangeShift>([&](TfrmChangeShift* dlg) {
        EXPECT_TRUE(dlg->cbWorkerBegining->isEnabled());
        EXPECT_EQ(dlg->eExpected->text(), QStringLiteral("355.15"));
        dlg->cbWorkerBegining->setCurrentIndex(dlg->cbWorkerBegining->findText(QStringLiteral("Иван")));
        emit dlg->cbWorkerBegining->activated(dlg->cbWorkerBegining->currentIndex());
        retype(dlg->ePass, QStringLiteral("m1"));
        dlg->btnSave->click();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(seen.value(0), QStringLiteral("Грешна парола!"));
        retype(dlg->ePass, QStringLiteral("i2"));
        dlg->btnSave->click();
        tried = true;
    });
    f.Action(QStringLiteral("actnShiftChange"))->trigger();
    EXPECT_TRUE(tried);
    EXPECT_EQ(dm->CurrentWorker(), 2);
    EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("lblOperator"))->text(), QStringLiteral("Иван"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from WORK_SHIFTS")).toInt(), 2);
}

// The till of a new shop: no start cash was ever counted, the first shift
// change counts 1000.00. The count is offered as today's start cash (the
// books said 0.00), written with the shift; a withdrawal the till does not
// cover asks first and, refused, writes nothing; the cash check and the
// shifts report show the count against the books.
TEST_F(CashDesk, TheFirstCountBecomesTheStartCashAndAPayoutBeyondTheTillAsks)
{
    addWorker(1, QStringLiteral("Мария"), QStringLiteral("m1"));
    ASSERT_FALSE(CashBook::EarlierUserStartCash(*dm, kToday.addDays(1)).isValid());
    answers = {mrYes};
    TfrmChangeShift::ExecHook = [&](TfrmChangeShift& dlg) {
        dlg.show();
        EXPECT_EQ(dlg.eExpected->text(), QStringLiteral("0.00"));
        dlg.cbWorkerBegining->setCurrentIndex(dlg.cbWorkerBegining->findText(QStringLiteral("Мария")));
        emit dlg.cbWorkerBegining->activated(dlg.cbWorkerBegining->currentIndex());
        retype(dlg.ePass, QStringLiteral("m1"));
        retype(dlg.eActual, QStringLiteral("1000"));
        dlg.btnSave->click();
        return dlg.result();
    };
    ASSERT_TRUE(TfrmChangeShift::Execute(dm.get()));
    TfrmChangeShift::ExecHook = nullptr;
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], TfrmChangeShift::StartCashOffer(1000, 1000));
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("В касата не е установявана начална каса.\r\n")));
    EXPECT_TRUE(seen[0].contains(QStringLiteral("на 1000.00 "))) << seen[0].toStdString();
    const auto shift = dm->SelectValues(QStringLiteral("select EXPECTED_CASH, ACTUAL_CASH from WORK_SHIFTS"));
    ASSERT_EQ(shift.size(), 2);
    EXPECT_DOUBLE_EQ(shift[0].toDouble(), 0);
    EXPECT_DOUBLE_EQ(shift[1].toDouble(), 1000);
    const auto rows = startCashRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last()[0].toDate(), kToday);
    EXPECT_DOUBLE_EQ(rows.last()[1].toDouble(), 1000);
    EXPECT_EQ(rows.last()[2].toInt(), 1);
    EXPECT_DOUBLE_EQ(endOfDay(kToday), 1000);

    // a withdrawal of 1200.00: asked, refused, nothing written; 400.00 passes unasked
    TMainForm& f = makeForm();
    f.show();
    auto cashOut = [&](const QString& amount, QList<int> replies) {
        seen.clear();
        answers = replies;
        bool done = false, stayed = false;
        whenModal<TfrmEditCash>([&](TfrmEditCash* dlg) {
            retype(dlg->eAmount, amount);
            dlg->btnSave->click();
            stayed = dlg->isVisible();
            if (stayed) dlg->reject();
            done = true;
        });
        f.Action(QStringLiteral("actnCashOut"))->trigger();
        for (int i = 0; i < 50 && !done; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(done);
        return stayed;
    };
    answers.clear();
    EXPECT_TRUE(cashOut(QStringLiteral("1200"), {mrNo, mrYes}));
    ASSERT_GE(seen.size(), 1);
    EXPECT_EQ(seen[0], QStringLiteral("Няма достатъчна наличност в касата за това плащане!\r\nНаличност: %1, плащане: %2.\r\n"
                                      "Желаете ли да продължите?").arg(MoneyWithSymbol(1000), MoneyWithSymbol(1200)));
    EXPECT_EQ(value(QStringLiteral("select count(*) from CASH")).toInt(), 0);
    EXPECT_FALSE(cashOut(QStringLiteral("400"), {}));
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u'|').toStdString();
    EXPECT_DOUBLE_EQ(endOfDay(kToday), 600);
    const double server = dm->SelectValue(QStringLiteral("EXECUTE PROCEDURE GET_END_OF_THE_DAY_CASH(:D)"),
                                          {{QStringLiteral("D"), kToday}}, QStringLiteral("THE_CASH")).toDouble();
    EXPECT_DOUBLE_EQ(server, 600);

    // the cash check names the count of the shift against the books
    QString shiftLine;
    whenModal<TfrmCashInfo>([&](TfrmCashInfo* dlg) {
        shiftLine = dlg->lblShift->isHidden() ? QString() : dlg->lblShift->text();
        dlg->btnOK->click();
    });
    f.Action(QStringLiteral("actnCashCheck"))->trigger();
    EXPECT_TRUE(shiftLine.contains(QStringLiteral("налична ") + MoneyWithSymbol(1000))) << shiftLine.toStdString();
    EXPECT_TRUE(shiftLine.contains(QStringLiteral("разлика ") + MoneyWithSymbol(1000))) << shiftLine.toStdString();
}

// A count that meets the books, one short of today's own movements (no start
// cash can make it), or an offer answered "Не" leaves the start cash alone.
TEST_F(CashDesk, ACountThatIsNotTakenLeavesTheStartCashAsItWas)
{
    addWorker(1, QStringLiteral("Мария"), QStringLiteral("m1"));
    addCash(1, kToday, 1, 200);
    for (const char* counted : {"200", "150", "250"}) {
        SCOPED_TRACE(counted);
        seen.clear();
        answers = {mrNo};
        TfrmChangeShift::ExecHook = [&](TfrmChangeShift& dlg) {
            dlg.show();
            dlg.cbWorkerBegining->setCurrentIndex(dlg.cbWorkerBegining->findText(QStringLiteral("Мария")));
            emit dlg.cbWorkerBegining->activated(dlg.cbWorkerBegining->currentIndex());
            retype(dlg.ePass, QStringLiteral("m1"));
            retype(dlg.eActual, QLatin1String(counted));
            dlg.btnSave->click();
            return dlg.result();
        };
        ASSERT_TRUE(TfrmChangeShift::Execute(dm.get()));
        TfrmChangeShift::ExecHook = nullptr;
        EXPECT_EQ(seen.size(), qstrcmp(counted, "250") == 0 ? 1 : 0);
        EXPECT_FALSE(CashBook::EarlierUserStartCash(*dm, kToday.addDays(1)).isValid());
        EXPECT_DOUBLE_EQ(endOfDay(kToday), 200);
    }
    EXPECT_EQ(value(QStringLiteral("select count(*) from WORK_SHIFTS where ACTUAL_CASH = 150 and EXPECTED_CASH = 200")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from WORK_SHIFTS where ACTUAL_CASH = 250 and EXPECTED_CASH = 200")).toInt(), 1);
}

TEST_F(CashDesk, EveryCashActionOfTheMainWindowOpensItsWindow)
{
    TMainForm& f = makeForm();
    f.show();
    struct Case { const char* action; const char* caption; };
    const Case cases[] = {
        {"actnCashCheck", "Засечка на каса"},
        {"actnExpense", "Вписване на разход"},
        {"actnCashIn", "Внасяне в касата"},
        {"actnCashOut", "Изнасяне от касата"},
        {"actnStartCash", "Задаване на начална каса за деня"},
        {"actnRecalcCash", "Преизчисляване на касата"},
        {"actnShiftChange", "Смяна на оператор"},
    };
    for (const Case& c : cases) {
        QString title;
        answers = {mrYes};   // a new record given up: yes, without it
        whenModal<QDialog>([&](QDialog* dlg) {
            title = dlg->windowTitle();
            dlg->reject();
        });
        f.Action(QString::fromLatin1(c.action))->trigger();
        for (int i = 0; i < 20 && title.isEmpty(); ++i) QCoreApplication::processEvents();
        EXPECT_EQ(title, QString::fromUtf8(c.caption)) << c.action;
    }
    f.Action(QStringLiteral("actnCashOps"))->trigger();
    ASSERT_NE(f.Kept(QStringLiteral("cash")), nullptr);
    EXPECT_EQ(f.Kept(QStringLiteral("cash"))->windowTitle(), QStringLiteral("Операции с касата"));
    f.Action(QStringLiteral("actnWorkers"))->trigger();
    ASSERT_NE(f.Kept(QStringLiteral("workers")), nullptr);
    EXPECT_EQ(f.Kept(QStringLiteral("workers"))->windowTitle(), QStringLiteral("Оператори"));
    for (const QString& s : seen) EXPECT_FALSE(s.contains(QStringLiteral("следваща версия"))) << s.toStdString();
}

} // namespace
