#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "CallParams.h"
#include "data/DM.h"
#include "TestDb.h"
#include "money/ContractDues.h"
#include "contracts/ContractsForm.h"
#include "contracts/EditContractForm.h"
#include "money/Words.h"
#include "goods/ObtainedGoodsForm.h"
#include "data/ShopCurrency.h"
#include "db/DataSet.h"
#include "grid/GridPrint.h"
#include "grid/RegisterParts.h"
#include "ui/ImageUtils.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QProcess>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

TEST(Words, SplitsAtEverySeparatorAndSkipsEmptyPieces)
{
    // The separators here are blank, comma, semicolon, tab, bar, carriage return, line feed and,
    // before the z, the backspace character written as \b. Neighbouring separators leave no empty
    // word between them, and the letter case of the words is kept.
    const TWords w(QStringLiteral(" иван,,петров;\tГеоргиев|x\r\ny\bz "));
    EXPECT_EQ(w.Items(), (QStringList{"иван", "петров", "Георгиев", "x", "y", "z"}));
    EXPECT_EQ(TWords(QStringLiteral(" , ;")).Count(), 0);
    EXPECT_EQ(EscapeLike(QStringLiteral("5%_a\\")), QStringLiteral("5\\%\\_a\\\\"));
}

TEST(ContractsRules, ExportFileNamePadsSingleDigitsWithBlanks)
{
    // Days and months below ten take a leading blank instead of a zero, so 5 March 2024 is written
    // " 5- 3-2024" and both dates keep a fixed width.
    EXPECT_EQ(ContractsRegister::ExportFileName(QDate(2024, 3, 5), QDate(2024, 12, 31)),
              QStringLiteral("Dokovori_ 5- 3-2024_31-12-2024.xml"));
    // A null start date drops out together with its underscore and leaves one date in the name;
    // with both dates null just the bare name remains.
    EXPECT_EQ(ContractsRegister::ExportFileName(QDate(), QDate(2024, 1, 10)), QStringLiteral("Dokovori_10- 1-2024.xml"));
    EXPECT_EQ(ContractsRegister::ExportFileName(QDate(), QDate()), QStringLiteral("Dokovori.xml"));
}

TEST(ContractsRules, PeriodsAndDefaults)
{
    // Sunday 7 April 2024 closes the week that began on Monday 1 April
    EXPECT_EQ(RegisterParts::WeekOf(QDate(2024, 4, 7)), std::make_pair(QDate(2024, 4, 1), QDate(2024, 4, 7)));
    EXPECT_EQ(RegisterParts::WeekOf(QDate(2024, 4, 3)), std::make_pair(QDate(2024, 4, 1), QDate(2024, 4, 7)));
    EXPECT_EQ(RegisterParts::MonthOf(QDate(2024, 2, 10)), std::make_pair(QDate(2024, 2, 1), QDate(2024, 2, 29)));
    // 15 January, a stored start later than 1 December of the previous year: starts 1 December
    EXPECT_EQ(ContractsRegister::DefaultPeriod(QDate(2024, 2, 1), QDate(2023, 12, 31), QDate(2024, 1, 15)),
              std::make_pair(QDate(2023, 12, 1), QDate(2024, 1, 15)));
    EXPECT_EQ(ContractsRegister::DefaultPeriod(QDate(2023, 2, 1), QDate(2024, 12, 31), QDate(2024, 1, 15)),
              std::make_pair(QDate(2023, 2, 1), QDate(2024, 12, 31)));
    EXPECT_EQ(ContractsRegister::DefaultPeriod(QDate(), QDate(), QDate(2024, 6, 15)),
              std::make_pair(QDate(2024, 1, 1), QDate(2024, 12, 31)));
    EXPECT_EQ(ContractsRegister::FromDayNumber(ContractsRegister::DayNumber(QDate(2024, 2, 29))), QDate(2024, 2, 29));
    EXPECT_EQ(ContractsRegister::DayNumber(QDate(1900, 1, 1)), 2);
}

TEST(ContractsRules, RowColours)
{
    // The expected colours are blends over this white background, so a row's tint depends on the
    // base colour passed in and not on a fixed shade.
    const QColor w(255, 255, 255);
    const QDate today(2024, 4, 20);
    using ContractsRegister::RowColor;
    // A null status gives an invalid colour, meaning the row gets no tint of its own.
    EXPECT_FALSE(RowColor(QVariant(), today, 30, 10, QVariant(), today, w).isValid());
    EXPECT_EQ(RowColor(1, today, 30, 10, QVariant(), today, w), BlendColor(w, QColor(176, 176, 176), 0.3));
    // The contract of 1 March with a term of 30 days falls due on 31 March, and 10 more days lead
    // to 10 April. On 11 April that last day has passed, so the row turns red.
    EXPECT_EQ(RowColor(2, QDate(2024, 3, 1), 30, 10, QVariant(), QDate(2024, 4, 11), w), BlendColor(w, QColor(255, 0, 0), 0.3));
    // 10 April is still inside the extra days, so the limit itself counts as yellow and not yet as
    // red.
    EXPECT_EQ(RowColor(2, QDate(2024, 3, 1), 30, 10, QVariant(), QDate(2024, 4, 10), w), BlendColor(w, QColor(255, 255, 0), 0.6));
    // 30 March is one day before the due date, so the row is blue.
    EXPECT_EQ(RowColor(2, QDate(2024, 3, 1), 30, 10, QVariant(), QDate(2024, 3, 30), w), BlendColor(w, QColor(0, 0, 255), 0.2));
    EXPECT_EQ(RowColor(3, today, 30, 10, 5, today, w), BlendColor(w, QColor(0, 128, 0), 0.4));
}

// Shared setup for the tests that need a form. The message hook and TfrmContracts::OpenEntry live
// outside the fixture, so their former values are saved in SetUp and put back in TearDown;
// otherwise a stub that captured this would outlive its test.
class ContractsForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        // The database file has to exist before the data module starts up on the same paths a few
        // lines below.
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        ASSERT_TRUE(dm->StartUp());
        // Tests run as administrator unless they say otherwise, so that rights do not get in the
        // way of the action under test.
        dm->UserIsAdmin = true;
        TfrmBaseGridForm::SetDefaultDM(dm.get());
        // The hook answers in place of the user and keeps the text. It reads answer at the time of
        // the call, so a test can switch from No to Yes between two clicks.
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            messages << r.text;
            return answer;
        });
        oldEntry = TfrmContracts::OpenEntry;
        // Records the requested id and reports false, so no entry window appears during a test.
        // Tests that need a changed contract install their own version.
        TfrmContracts::OpenEntry = [this](Tdm*, int id, QWidget*) {
            entryCalls << id;
            return false;
        };
        ClearCallParams();
        // The three clients are chosen to overlap: "иван" occurs in the names of 7 and 8, "петров"
        // in those of 7 and 9, and one address holds a percent sign. The filter tests rely on
        // this.
        addClient(7, "Иван", "Георгиев", "Петров", "8001010000", "ул. Шипка 1");
        addClient(8, "Мария", "Иванова", "Стоянова", "8502020000", "бул. Витоша 5");
        addClient(9, "Петър", "Петров", "Колев", "7703030000", "ул. 100% Качество");
    }
    void TearDown() override
    {
        // The form goes first because it works on dm and its calls may still reach the hooks
        // restored below.
        form.reset();
        TfrmContracts::OpenEntry = oldEntry;
        SetMessageBoxHook(oldHook);
        // Currency and changeover date are set through free functions and outlast the fixture, so
        // a test that changes the shop to euro would otherwise pass that state to the next one.
        SetShopCurrency(CURRENCY_LEVA);
        SetEuroSince(QDate());
        ClearCallParams();
    }

    void addClient(int id, const char* first, const char* middle, const char* last, const char* egn, const char* address)
    {
        dm->ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, ADDRESS, CITY, PASS_NUMBER, PASS_CITY) "
                                   "values (:ID, :F, :M, :L, :E, :A, 'София', '123456789', 'София')"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("F"), QString::fromUtf8(first)},
                     {QStringLiteral("M"), QString::fromUtf8(middle)}, {QStringLiteral("L"), QString::fromUtf8(last)},
                     {QStringLiteral("E"), QString::fromUtf8(egn)}, {QStringLiteral("A"), QString::fromUtf8(address)}});
    }

    // Inserts a contract straight into the table, so no rule of the entry window applies. The
    // active amount starts equal to the loan and is dated on the contract date; the client id must
    // be one that addClient has inserted.
    void addContract(int id, int no, int client, int status, const QDate& date, int term = 30, int ownAfter = 10,
                     double loan = 500)
    {
        // Named parameters let one value fill several columns: :LOAN gives both LOAN and
        // ACTIVE_AMOUNT, and :D gives both dates. CONTRACT_END is filled, five days after the
        // start, just for statuses above 2; for 1 and 2 it stays null.
        dm->ExecSQL(QStringLiteral(
                        "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                        "CONTRACT_TERM, CONTRACT_END, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, ACTIVE_AMOUNT_DATE, INTEREST, "
                        "INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, OVERPAID_INTEREST, ITEM_TYPE, ITEM_DESCRIPTION) values "
                        "(:ID, :NO, :CL, 1, :ST, :T, :D, :TERM, :ENDD, :OWN, :LOAN, :LOAN, :D, 10, 0, 2, 1, 0, 3, 'Телевизор')"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), no}, {QStringLiteral("CL"), client},
                     {QStringLiteral("ST"), status}, {QStringLiteral("T"), QDateTime(date, QTime(10, 0))},
                     {QStringLiteral("D"), date}, {QStringLiteral("TERM"), term},
                     {QStringLiteral("ENDD"), status > 2 ? QVariant(date.addDays(5)) : QVariant()},
                     {QStringLiteral("OWN"), ownAfter}, {QStringLiteral("LOAN"), loan}});
    }

    // Call this after inserting the test's contracts. Events are processed twice so that work
    // queued by showing the form, and work queued by that in turn, is done before the period is
    // set and cannot override it.
    void open()
    {
        form = std::make_unique<TfrmContracts>(dm.get());
        form->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // A period from 2000 until tomorrow takes in the contracts the tests insert, so a missing
        // row points to the filter being tested and not to its date.
        form->SetPeriod(QDate(2000, 1, 1), QDate::currentDate().addDays(1));
    }

    // Reads the ids row by row from the form's dataset and sorts them, so that expectations do not
    // depend on the order in which the grid lists the rows.
    QList<int> shownIds()
    {
        QList<int> ids;
        TDataSet* q = form->qContracts;
        for (int r = 0; r < q->recordCount(); ++r) ids << q->value(r, q->fieldIndex(QStringLiteral("ID"))).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Writes all four boxes on each call. An argument left out empties its box, so text from an
    // earlier call cannot narrow the next result.
    void filter(const QString& client, const QString& egn = {}, const QString& no = {}, const QString& addr = {})
    {
        form->eClient->setText(client);
        form->eEGN->setText(egn);
        form->eContractNo->setText(no);
        form->eAddress->setText(addr);
        form->Refresh();
    }

    // Members are destroyed in reverse order, and the order here matters: form goes before the dm
    // it uses, dm before the settings it was given by pointer, and the temporary directory last,
    // once the objects working on its files are gone.
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TfrmContracts> form;
    TMessageBoxHook oldHook;
    std::function<bool(Tdm*, int, QWidget*)> oldEntry;
    QList<int> entryCalls;
    QStringList messages;
    int answer = mrYes;
};

TEST_F(ContractsForm, TextFilters)
{
    const QDate d = QDate::currentDate().addDays(-3);
    addContract(101, 1, 7, 2, d);
    addContract(102, 2, 8, 2, d);
    addContract(103, 3, 9, 3, d);
    open();
    ASSERT_EQ(shownIds(), (QList<int>{101, 102, 103}));
    // One row holds the texts of the four boxes and the ids that must remain. Filled boxes
    // combine, as in the last row, where both the name and the address have to match.
    struct Case {
        const char* client;
        const char* egn;
        const char* no;
        const char* addr;
        QList<int> ids;
    };
    const Case cases[] = {
        {"иван петров", "", "", "", {101}},        // each word in any of the three names, any case
        {"иван,петров", "", "", "", {101}},
        {"петров", "", "", "", {101, 103}},
        {"%", "", "", "", {}},                     // a typed % is a character, not a wildcard
        {"_", "", "", "", {}},
        {"", "", "", "100%", {103}},
        {"", "", "", "%", {103}},
        {"", "8502020000", "", "", {102}},
        {"", "85020200", "", "", {}},              // the personal number must be equal
        {"", "", "3", "", {103}},
        {"мария", "", "", "витоша", {102}},
    };
    // The failure message repeats the four inputs, since the loop would otherwise not tell which
    // case went wrong.
    for (const Case& c : cases) {
        filter(QString::fromUtf8(c.client), QString::fromUtf8(c.egn), QString::fromUtf8(c.no), QString::fromUtf8(c.addr));
        EXPECT_EQ(shownIds(), c.ids) << c.client << "|" << c.egn << "|" << c.no << "|" << c.addr;
    }
}

TEST_F(ContractsForm, StatusTabsAndPeriod)
{
    const QDate today = QDate::currentDate();
    // One contract for each status from 1 to 4, then three active ones of different age that tell
    // the active tab from the tab of contracts to be closed.
    addContract(201, 1, 7, 1, today.addDays(-5));
    addContract(202, 2, 7, 2, today.addDays(-5));
    addContract(203, 3, 7, 3, today.addDays(-5));
    addContract(204, 4, 7, 4, today.addDays(-5));
    addContract(205, 5, 8, 2, today.addDays(-41), 30, 10);   // due + own-after = yesterday: to be closed
    addContract(206, 6, 8, 2, today.addDays(-40), 30, 10);   // due + own-after = today: not yet
    addContract(207, 7, 8, 2, QDate(2001, 6, 1));
    open();
    // Index 0 lists everything, 1 to 4 list the status of the same number, and 5 lists active
    // contracts whose due date plus own-after days lies before today. Contract 205 was made 41
    // days ago against 30 + 10, so it is in; 206 at exactly 40 days is not.
    const QList<int> expected[6] = {{201, 202, 203, 204, 205, 206, 207}, {201}, {202, 205, 206, 207}, {203}, {204}, {205, 207}};
    for (int tab = 0; tab < 6; ++tab) {
        form->tcStatus->setCurrentIndex(tab);
        form->Refresh();
        EXPECT_EQ(shownIds(), expected[tab]) << "tab " << tab;
    }
    // Tab and period apply together: 202, 205, 206 and 207 are active, but 202 alone was made in
    // the last ten days. The window title has to name both conditions.
    form->tcStatus->setCurrentIndex(2);
    form->SetPeriod(today.addDays(-10), today);
    EXPECT_EQ(shownIds(), (QList<int>{202}));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Регистър на сключените сделки [статус Активни, създадени в периода от ")
                                       + ShortDateText(today.addDays(-10)) + QStringLiteral(" до ") + ShortDateText(today)
                                       + QStringLiteral("]"));
    // an inverted period cannot be refreshed
    form->dtFrom->setDate(today);
    form->dtTo->setDate(today.addDays(-1));
    EXPECT_FALSE(form->actnRefresh->isEnabled());
    // the sums ignore the filters: three active contracts of 500 besides 202 and 205..207
    EXPECT_DOUBLE_EQ(form->ActiveSum(), 2000.0);
    // Contracts 202, 205, 206 and 207 at 500 each make 2000, though the last refreshed list held
    // 202 alone. The label shows the same sum with two decimals.
    EXPECT_EQ(form->lblActiveSum->text(), QStringLiteral("2000.00"));
}

// The CSV of the register: the status as its text, dates with two-digit days
// and months, and under the rows the sums with the captions that say they are
// the whole shop's.
TEST_F(ContractsForm, CsvHoldsTheStatusAsTextAndTheSumsUnderTheRows)
{
    const QDate day(2026, 2, 9);
    addContract(201, 1, 7, 2, day);
    addContract(202, 2, 7, 3, day);
    open();
    form->SetPeriod(day, day);
    const QString fn = dir.filePath(QStringLiteral("contracts.csv"));
    ASSERT_TRUE(form->ExportCSV(fn));
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 5) << lines.join(u'\n').toStdString();
    const QStringList head = lines[0].split(u';');
    const int status = int(head.indexOf(QStringLiteral("\"Статус\"")));
    const int date = int(head.indexOf(QStringLiteral("\"Дата на сключване\"")));
    ASSERT_GE(status, 0);
    ASSERT_GE(date, 0);
    QStringList statuses;
    for (int i = 1; i <= 2; ++i) {
        const QStringList cells = lines[i].split(u';');
        statuses << cells.value(status);
        EXPECT_EQ(cells.value(date), QStringLiteral("09.02.2026"));
    }
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("\"Активен\""), QStringLiteral("\"Приключен\"")}));
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4], QStringLiteral("\"Сума във всички активни договори:\";500.00"));
    EXPECT_EQ(lines.value(5), QStringLiteral("\"Сума във всички стоки на склад:\";0.00"));
}

// The form's calculated columns are compared with a direct call of ContractDues for the same
// record, day and settings, so the register cannot drift from the shared calculation.
TEST_F(ContractsForm, DuesColumnsEqualContractDuesForToday)
{
    const QDate today = QDate::currentDate();
    addContract(301, 1, 7, 2, today.addDays(-45), 30, 10, 1234.5);
    open();
    TDataSet* q = form->qContracts;
    ASSERT_TRUE(q->locate(QStringLiteral("ID"), 301));
    // Builds the contract from the dataset's current record, which is why the row has to be
    // located first.
    const TContract c = TfrmEditContract::ContractFromRecord(*q);
    TContractDues d;
    ContractDues(c, today, form->DuesSettings(), d);
    ASSERT_TRUE(d.chargesSet);
    // Guards against an empty comparison: if the interest were zero on both sides, the equalities
    // below would hold without proving anything.
    EXPECT_GT(d.INTEREST_SUM, 0);
    EXPECT_DOUBLE_EQ(q->field(QStringLiteral("INTEREST_SUM")).toDouble(), d.INTEREST_SUM);
    EXPECT_DOUBLE_EQ(q->field(QStringLiteral("INTEREST2_SUM")).toDouble(), d.INTEREST2_SUM);
    EXPECT_DOUBLE_EQ(q->field(QStringLiteral("INTEREST_ALL")).toDouble(), d.INTEREST_ALL);
    EXPECT_DOUBLE_EQ(q->field(QStringLiteral("SUM_ALL")).toDouble(), d.SUM_ALL);
    EXPECT_EQ(q->field(QStringLiteral("CONTRACT_END_DISPLAY")).toDate(), d.CONTRACT_END_DISPLAY);
    const TContractDuesTexts t = ContractDuesTexts(c, d);
    // the row keeps the type's key; the text is made for the cell shown
    EXPECT_NE(q->field(QStringLiteral("INTEREST_TYPE_D")).typeId(), QMetaType::QString);
    // Cell texts come from the model, which is asked by row and column name, so the check also
    // holds if the columns are arranged differently.
    EXPECT_EQ(form->Model->CellText(q->currentIndex(), form->Model->ColumnOf(QStringLiteral("INTEREST_TYPE_D"))),
              t.INTEREST_TYPE_D);
    EXPECT_EQ(form->Model->CellText(q->currentIndex(), form->Model->ColumnOf(QStringLiteral("INTEREST2_TYPE_D"))),
              t.INTEREST2_TYPE_D);
    const int col = form->Model->ColumnOf(QStringLiteral("INTEREST_SUM"));
    EXPECT_EQ(form->Model->CellText(q->currentIndex(), col), t.INTEREST_SUM);
    // overdue beyond the own-after days: red row
    const QColor red = form->Model->data(form->Model->index(q->currentIndex(), 0), Qt::BackgroundRole).value<QColor>();
    // The contract is 45 days old against 30 + 10, five days past the limit. The form's own base
    // colour is passed in, since the blend follows the palette in use.
    EXPECT_EQ(red, ContractsRegister::RowColor(2, c.CONTRACT_DATE, 30, 10, QVariant(), today,
                                               form->palette().color(QPalette::Base)));
}

TEST_F(ContractsForm, NewOnTheBoardOpensTheEntryWindow)
{
    // The parameter has to be on the board before the form is built, because it is the form that
    // picks it up.
    PutCallParam(QStringLiteral("CONTRACTS::SHOWCMD"), QStringLiteral("NEW"));
    form = std::make_unique<TfrmContracts>(dm.get());
    form->show();
    // The entry window is opened from the event loop and not directly by show, so events are run
    // until the stub is called, at most five times to keep a failure from hanging.
    for (int i = 0; i < 5 && entryCalls.isEmpty(); ++i) QCoreApplication::processEvents();
    // Id 0 asks for a new contract. The parameter must also be gone afterwards, so that the
    // request is carried out once.
    EXPECT_EQ(entryCalls, (QList<int>{0}));
    EXPECT_FALSE(HasCallParam(QStringLiteral("CONTRACTS::SHOWCMD")));
}

TEST_F(ContractsForm, EditOpensTheCurrentContractAndRefreshes)
{
    addContract(401, 1, 7, 2, QDate::currentDate());
    open();
    // Stands in for a user who saves a change: it alters the loan in the database behind the
    // form's back and returns true.
    TfrmContracts::OpenEntry = [this](Tdm* d, int id, QWidget*) {
        entryCalls << id;
        d->ExecSQL(QStringLiteral("update CONTRACTS set LOAN = 777 where ID = :ID"), {{QStringLiteral("ID"), id}});
        return true;
    };
    ASSERT_TRUE(form->qContracts->locate(QStringLiteral("ID"), 401));
    form->actnEdit->trigger();
    EXPECT_EQ(entryCalls, (QList<int>{401}));
    EXPECT_EQ(form->qContracts->field(QStringLiteral("ID")).toInt(), 401);
    // 777 was written by the stub alone, so the form can show it only if it read the row again
    // after the entry window reported a change. The current record has to survive that reload.
    EXPECT_DOUBLE_EQ(form->qContracts->field(QStringLiteral("LOAN")).toDouble(), 777.0);
}

TEST_F(ContractsForm, DeleteNeedsRight39)
{
    addContract(501, 1, 7, 3, QDate::currentDate());
    open();
    dm->UserIsAdmin = false;
    dm->UserMode = true;
    dm->UserId = 4242;   // a user without rights
    // The refusal comes before the confirmation, so a user without the right is not asked anything
    // and the row stays.
    form->actnDelete->trigger();
    EXPECT_TRUE(messages.isEmpty());   // no confirmation asked
    EXPECT_TRUE(dm->RowExists(QStringLiteral("select 1 from CONTRACTS where ID = 501")));
    // Administrator status is the one thing that changes for the second attempt; UserMode and the
    // user id stay as they were, so the deletion now succeeds because of it.
    dm->UserIsAdmin = true;
    answer = mrYes;
    form->actnDelete->trigger();
    EXPECT_FALSE(dm->RowExists(QStringLiteral("select 1 from CONTRACTS where ID = 501")));
}

// The summary's charges of a contract are those the till took: a redemption
// past the due date and the grace days brings the overdue fee too. By hand:
// 1000.00 for 30 days at 10 % a term, redeemed 60 days after signing (15 days
// of grace): interest 200.00, storage 2 % a month 40.00, overdue fee 30 days
// at 0.5 % a day 150.00.
TEST_F(ContractsForm, TheSummaryCountsTheOverdueFeePaid)
{
    const QDate signedOn = QDate::currentDate().addDays(-70);
    addContract(701, 21, 7, 3, signedOn, 30, 15, 1000);
    dm->ExecSQL(QStringLiteral("update CONTRACTS set CONTRACT_END = :E, CONTRACT_PAY_DATE = :E, INTEREST4 = 0.5, "
                               "INTEREST4_TYPE = 2 where ID = 701"),
                {{QStringLiteral("E"), signedOn.addDays(60)}});
    open();
    filter({}, {}, QStringLiteral("21"));
    ASSERT_TRUE(form->pnlSummary->isVisible());
    EXPECT_EQ(form->lblSummary[2][0]->text(), QStringLiteral("390.00"));
    EXPECT_EQ(form->lblSummary[2][1]->text(), QStringLiteral("390.00"));
}

TEST_F(ContractsForm, SummaryByPersonalNumberOrContractNumber)
{
    addContract(601, 11, 7, 2, QDate::currentDate().addDays(-2), 30, 10, 300);
    addContract(602, 12, 7, 3, QDate::currentDate().addDays(-2), 30, 10, 200);
    open();
    // The summary depends on the length of the personal number: 9 characters show nothing and 10
    // show the panel, even when no client has that number.
    filter({}, QStringLiteral("800101000"));   // 9 characters: no summary
    EXPECT_FALSE(form->pnlSummary->isVisible());
    filter({}, QStringLiteral("8001010000"));
    ASSERT_TRUE(form->pnlSummary->isVisible());
    EXPECT_EQ(form->lblSummary[0][0]->text(), QStringLiteral("2"));
    // In lblSummary the first index picks the line, 0 for the number of contracts and 1 for their
    // loans; column 0 is the total. Contracts of 300 and 200 give 2 and 500.00.
    EXPECT_EQ(form->lblSummary[1][0]->text(), QStringLiteral("500.00"));
    filter({}, QStringLiteral("9999999999"));   // 10 characters: shown even without rows
    EXPECT_TRUE(form->qContracts->isEmpty());
    EXPECT_TRUE(form->pnlSummary->isVisible());
    EXPECT_EQ(form->lblSummary[0][0]->text(), QStringLiteral("0"));
    // A contract number brings up the summary at any length, but needs a match: 11 finds one
    // contract, while 99 below finds none and hides the panel.
    filter({}, {}, QStringLiteral("11"));
    EXPECT_TRUE(form->pnlSummary->isVisible());
    EXPECT_EQ(form->lblSummary[0][0]->text(), QStringLiteral("1"));
    filter({}, {}, QStringLiteral("99"));      // a number without rows hides it
    EXPECT_FALSE(form->pnlSummary->isVisible());
}

TEST_F(ContractsForm, TypedTextInTheNotesPanelIsShownAsTyped)
{
    // The address contains markup on purpose. It must appear letter for letter and not as bold
    // text or an image.
    addClient(17, "Иван", "Петров", "Иванов", "8001010017", "<b>ул. Хакер</b> <img src=x>");
    addContract(101, 1, 17, 2, QDate::currentDate().addDays(-3));
    open();
    form->CommentsPanel->show();
    form->Refresh();
    auto* info = form->findChild<QLabel*>(QStringLiteral("lblMoreInfo"));
    ASSERT_NE(info, nullptr);
    // The format is checked besides the text, because text() returns the same string either way.
    // In its default mode a QLabel would take a string like this for rich text.
    EXPECT_EQ(info->textFormat(), Qt::PlainText);
    EXPECT_TRUE(info->text().contains(QStringLiteral("<b>ул. Хакер</b> <img src=x>"))) << info->text().toStdString();
    auto* title = form->findChild<QLabel*>(QStringLiteral("lblSummaryTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST_F(ContractsForm, DeletingDefaultedContractWithSoldGoodsAsksFirst)
{
    // Status 4 together with a goods row that has a sale date is what triggers the extra question.
    addContract(701, 21, 7, 4, QDate::currentDate().addDays(-2));
    dm->ExecSQL(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, "
                               "DESCRIPTION, MIN_SALE_PRICE, SOLD_PRICE, SOLD_DATE) values (1, 701, 21, 7, 'x', current_date, "
                               "'Телевизор', 100, 120, current_date)"));
    open();
    ASSERT_TRUE(form->qContracts->locate(QStringLiteral("ID"), 701));
    answer = mrNo;
    form->actnDelete->trigger();
    // Answering No to the first question ends the deletion there: one message, no confirmation
    // after it, and the contract is kept.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Стока придобита по този договор вече е продадена!")));
    EXPECT_TRUE(dm->RowExists(QStringLiteral("select 1 from CONTRACTS where ID = 701")));
    answer = mrYes;
    form->actnDelete->trigger();   // the question, then the confirmation
    // The refused attempt left one message and this one adds two, which makes three. The goods row
    // is deleted together with its contract.
    EXPECT_EQ(messages.size(), 3);
    EXPECT_FALSE(dm->RowExists(QStringLiteral("select 1 from CONTRACTS where ID = 701")));
    EXPECT_FALSE(dm->RowExists(QStringLiteral("select 1 from OBTAINED_GOODS where CONTRACT_ID = 701")));
}

TEST_F(ContractsForm, HiddenCashHidesTheSums)
{
    for (const char* v : {"0", "1"}) {
        // The setting is written before the form is built, so each pass tests a form that started
        // with that value; "0" shows the sums and "1" hides them.
        dm->WriteConfig(QStringLiteral("HIDDEN_CASH"), QLatin1String(v));
        open();
        EXPECT_EQ(form->pnlSums->isVisible(), *v == '0') << v;
        // Without this, open would build the second form while the first still exists, since the
        // old one is released only after the new one has been made.
        form.reset();
    }
}

TEST_F(ContractsForm, ExportFileNameFollowsThePeriod)
{
    open();
    // No contracts are inserted here, so the dates in the name can come only from the chosen
    // period and not from the rows.
    form->SetPeriod(QDate(2024, 3, 5), QDate(2024, 12, 31), false);
    EXPECT_EQ(form->ExportFileName(form->qContracts), QStringLiteral("Dokovori_ 5- 3-2024_31-12-2024.xml"));
}

}   // namespace

namespace {

// The register deletes a contract with its lines in one unit of work: when
// the contract itself cannot go, its lines stay too.
TEST_F(ContractsForm, ADeleteThatCannotRemoveTheContractKeepsItsLines)
{
    addContract(901, 31, 7, 2, QDate::currentDate());
    // One item and one payment give the contract lines in two tables, so a deletion that went only
    // halfway would show as a missing row in one of them.
    dm->ExecSQL(QStringLiteral("insert into CONTRACT_ITEMS (ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE) values (1, 901, 'Пръстен', 10)"));
    dm->ExecSQL(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                               "LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (1, 901, current_date, 5, 1, "
                               "100, current_date, 10, 0)"));
    open();
    ASSERT_TRUE(form->qContracts->locate(QStringLiteral("ID"), 901));
    answer = mrYes;
    {
        // As long as this object exists, its own update of contract 901 stands in the way of the
        // deletion. The inner block ends its life right after the click, so the second attempt
        // below meets no obstacle.
        TestDb::OtherWorkstation other(paths.file(QStringLiteral(".bvd000")),
                                       QStringLiteral("update CONTRACTS set REMARKS = 'зает' where ID = 901"));
        form->actnDelete->trigger();
    }
    EXPECT_TRUE(dm->RowExists(QStringLiteral("select 1 from CONTRACTS where ID = 901")));
    EXPECT_TRUE(dm->RowExists(QStringLiteral("select 1 from CONTRACT_ITEMS where CONTRACT_ID = 901")));
    EXPECT_TRUE(dm->RowExists(QStringLiteral("select 1 from CONTRACT_PAYMENTS where CONTRACT_ID = 901")));
    EXPECT_TRUE(form->qContracts->locate(QStringLiteral("ID"), 901));   // still listed
    form->actnDelete->trigger();
    EXPECT_FALSE(dm->RowExists(QStringLiteral("select 1 from CONTRACTS where ID = 901")));
    EXPECT_FALSE(dm->RowExists(QStringLiteral("select 1 from CONTRACT_ITEMS where CONTRACT_ID = 901")));
}

// A barcode scanner types the contract number and Enter into "Дог. №" (or
// into the grid, which hands the digits over): the register shows the newest
// contract of that number whatever tab and period were chosen, and selects it.
TEST_F(ContractsForm, ScannedNumberFindsItsContractOutsideTheTabAndPeriod)
{
    const QDate today = QDate::currentDate();
    addContract(201, 7001, 7, 3, today.addDays(-400));           // closed, long ago
    addContract(202, 7002, 8, 3, today.addDays(-40));            // prolonged ...
    addContract(203, 7003, 8, 2, today.addDays(-10));            // ... into this one
    // 203 takes over number 7002 from the contract it prolongs, so that number now belongs to two
    // contracts. The scan has to choose 203, made 10 days ago, over 202, made 40 days ago.
    dm->ExecSQL(QStringLiteral("update CONTRACTS set IS_ANNEX = 1, PASSED_FROM_ID = 202, CONTRACT_NO = 7002 where ID = 203"));
    dm->ExecSQL(QStringLiteral("update CONTRACTS set PASSED_TO_ID = 203 where ID = 202"));
    addContract(204, 7004, 9, 2, today.addDays(-100), 30, 10);   // active, overdue
    addContract(205, 7005, 9, 1, today);                         // draft of today
    open();
    // Keyboard focus belongs to the active window; without this the focusWidget checks below could
    // fail even if the form had set the focus correctly.
    QApplication::setActiveWindow(form.get());
    // Tab and period change only when they would hide the contract found. 7004 is 100 days old
    // against 30 + 10, so it already belongs to tab 5 and stays there, while the draft 7005 does
    // not and moves the register to tab 1.
    struct Case {
        const char* name;
        int tab;           // before the scan
        int fromDaysAgo;   // period before the scan: [today - fromDaysAgo, today]
        const char* scanned;
        bool intoGrid;     // typed with the grid focused
        int tabAfter;
        int selectedId;    // 0: nothing found
    } cases[] = {
        {"closed, other tab, period and client", 2, 0, "7001", false, 3, 201},
        {"successor of a prolongation", 1, 0, "7002", true, 2, 203},
        {"already shown", 0, 500, "7004", false, 0, 204},
        {"to close, shown on its tab", 5, 500, "7004", true, 5, 204},
        {"draft, from the tab to close", 5, 0, "7005", false, 1, 205},
        {"no such number", 2, 0, "9999", false, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scan before leaves its number in the box, so it is emptied to start each case alike.
        form->eContractNo->clear();
        form->eClient->setText(QStringLiteral("мария"));   // another client's name typed before
        form->tcStatus->setCurrentIndex(c.tab);
        form->SetPeriod(today.addDays(-c.fromDaysAgo), today);
        if (c.intoGrid) {
            form->Grid->setFocus();
            // The digits are sent to the grid but are expected in the number box afterwards, which
            // is where Enter is then pressed in both branches.
            QTest::keyClicks(form->Grid, QString::fromLatin1(c.scanned));
        } else {
            form->eContractNo->setFocus();
            QTest::keyClicks(form->eContractNo, QString::fromLatin1(c.scanned));
        }
        EXPECT_EQ(form->eContractNo->text(), QString::fromLatin1(c.scanned));
        QTest::keyClick(form->eContractNo, Qt::Key_Return);
        EXPECT_EQ(form->tcStatus->currentIndex(), c.tabAfter);
        // ready for the next scan: the number stays in focus, selected
        EXPECT_EQ(QApplication::focusWidget(), form->eContractNo);
        // With the old number selected, the first digit of the next scan replaces it instead of
        // being added to it.
        EXPECT_EQ(form->eContractNo->selectedText(), QString::fromLatin1(c.scanned));
        TDataSet* q = form->qContracts;
        // An unknown number leaves an empty list and the tab as it was, so there is no record to
        // compare.
        if (c.selectedId == 0) {
            EXPECT_TRUE(q->isEmpty());
            continue;
        }
        ASSERT_FALSE(q->isEmpty());
        EXPECT_EQ(q->field(QStringLiteral("ID")).toInt(), c.selectedId);
        // The dataset's current record and the grid's current row must agree, or an action would
        // work on a contract other than the one marked.
        EXPECT_EQ(form->Grid->currentIndex().row(), q->currentIndex());
        const QDate date = q->field(QStringLiteral("CONTRACT_DATE")).toDate();
        // The period before the scan may be today alone. For contract 201, made 400 days ago, it
        // has to be widened until it includes that date.
        EXPECT_LE(form->dtFrom->date(), date);
        EXPECT_GE(form->dtTo->date(), date);
        EXPECT_TRUE(entryCalls.isEmpty());   // found, not opened
    }
}

} // namespace

// A shop that went over to euro: the register and the goods register show
// every amount in euro, each stored amount by its own rule (a leva contract
// whole, the leva paid out on a converted one, goods by when they left the
// stock), never converting twice, and their sums are the sums of what is shown.
TEST_F(ContractsForm, AfterTheChangeToEuroEveryAmountShowsInEuroAndTheSumsAddUp)
{
    const QDate today = QDate::currentDate();
    addContract(101, 1, 7, 3, today.addDays(-20), 30, 10, 400);    // closed in leva
    addContract(102, 2, 8, 2, today.addDays(-8), 30, 10, 1000);    // signed in leva, goes over
    addContract(103, 3, 9, 1, today.addDays(-2), 30, 10, 250);     // a draft: goes over whole
    addContract(105, 5, 7, 4, today.addDays(-60), 30, 10, 600);    // defaulted in leva: its goods
    dm->ExecSQL(QStringLiteral("update CONTRACTS set CONTRACT_CASHOUT_DATE = CONTRACT_DATE, MIN_INTEREST = 3.33, "
                               "INTEREST2 = 1.5, INTEREST2_TYPE = 4"));
    auto good = [&](int id, const QVariant& value, const QVariant& minPrice, const QVariant& sold, const QDate& soldDate) {
        dm->ExecSQL(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, "
                                   "OWN_DATE, DESCRIPTION, ITEM_VALUE, MIN_SALE_PRICE, SOLD_PRICE, SOLD_DATE, IS_SCRAPPED) "
                                   "values (:ID, 105, 5, 7, 'Иван', :O, 'гривна', :V, :M, :S, :SD, 0)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("O"), today.addDays(-20)}, {QStringLiteral("V"), value},
                     {QStringLiteral("M"), minPrice}, {QStringLiteral("S"), sold},
                     {QStringLiteral("SD"), soldDate.isValid() ? QVariant(soldDate) : QVariant()}});
    };
    good(1, QVariant(), 300.0, QVariant(), QDate());               // on stock, stands for the contract's 600 лв
    good(2, 120.0, 199.99, 250.0, today.addDays(-3));              // sold in leva
    good(3, 120.0, 199.99, QVariant(), QDate());                   // on stock: goes over
    ConvertShopToEuro(*dm, today);
    addContract(104, 4, 7, 2, today, 30, 10, 100);                 // signed in euro
    dm->ExecSQL(QStringLiteral("update CONTRACTS set CURRENCY = 2, CONTRACT_CASHOUT_DATE = CONTRACT_DATE where ID = 104"));
    good(4, 61.36, 102.25, 80.0, today);                           // sold in euro

    open();
    TDataSet* q = form->qContracts;
    const int loanColumn = form->Model->ColumnOf(QStringLiteral("LOAN"));
    ASSERT_GE(loanColumn, 0);
    EXPECT_EQ(form->Model->headerData(loanColumn, Qt::Horizontal, Qt::DisplayRole).toString().contains(QStringLiteral("€")), true);
    struct Row { int id; double loan, active, minInterest, perDay; };
    const Row rows[] = {
        {101, LevaToEuro(400), LevaToEuro(400), 1.70, 0.77},   // everything converted here
        {102, 511.29, 511.29, 1.70, 0.77},                     // the loan here, the rest by the change
        {103, 127.82, 127.82, 1.70, 0.77},                     // all by the change
        {104, 100, 100, 0, 2},                                 // euro as signed (a percentage)
        {105, LevaToEuro(600), LevaToEuro(600), 1.70, 0.77},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        ASSERT_TRUE(q->locate(QStringLiteral("ID"), r.id));
        EXPECT_DOUBLE_EQ(q->field(QStringLiteral("LOAN")).toDouble(), r.loan);
        EXPECT_DOUBLE_EQ(q->field(QStringLiteral("ACTIVE_AMOUNT")).toDouble(), r.active);
        EXPECT_DOUBLE_EQ(q->field(QStringLiteral("MIN_INTEREST")).toDouble(), r.minInterest);
        EXPECT_DOUBLE_EQ(q->field(QStringLiteral("INTEREST2")).toDouble(), r.perDay);
        EXPECT_EQ(form->Model->CellText(q->currentIndex(), loanColumn), FormatMoney(r.loan));
    }
    // shown, not written: the signed contract keeps the leva it paid out
    EXPECT_DOUBLE_EQ(dm->SelectValue(QStringLiteral("select LOAN from CONTRACTS where ID = 102")).toDouble(), 1000);
    // the active ones, and the goods on stock: the contract's leva and a converted price
    EXPECT_DOUBLE_EQ(form->ActiveSum(), 611.29);
    EXPECT_DOUBLE_EQ(form->GoodsSum(), roundx(2, LevaToEuro(600) + 61.36));
    // the client's summary: redeemed and defaulted in leva, active in euro
    form->eEGN->setText(QStringLiteral("8001010000"));
    form->Refresh();
    ASSERT_TRUE(form->pnlSummary->isVisible());
    const double paid = LevaToEuro(400), unpaid = LevaToEuro(600);
    const QStringList loans = {QString::asprintf("%.2f", roundx(2, paid + 100 + unpaid)), QString::asprintf("%.2f", paid),
                               QStringLiteral("100.00"), QString::asprintf("%.2f", unpaid)};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(form->lblSummary[0][size_t(c)]->text(), QString::number(c == 0 ? 3 : 1)) << c;
        EXPECT_EQ(form->lblSummary[1][size_t(c)]->text(), loans[c]) << c;
    }

    TfrmObtainedGoods goods(dm.get());
    goods.show();
    QCoreApplication::processEvents();
    // the register opens on the current year; the goods above may be of the last one
    goods.dtFrom->setDate(today.addDays(-30));
    goods.dtTo->setDate(today);
    goods.Refresh();
    TDataSet* g = goods.qObtainedGoods;
    ASSERT_EQ(g->recordCount(), 4);
    struct Good { int id; QVariant loan, sold; };
    const Good shown[] = {{1, LevaToEuro(600), QVariant()}, {2, 61.36, 127.82}, {3, 61.36, QVariant()}, {4, 61.36, 80.0}};
    for (const Good& s : shown) {
        SCOPED_TRACE(s.id);
        ASSERT_TRUE(g->locate(QStringLiteral("ID"), s.id));
        EXPECT_DOUBLE_EQ(g->field(QStringLiteral("LOAN_D")).toDouble(), s.loan.toDouble());
        EXPECT_EQ(g->field(QStringLiteral("SOLD_PRICE_D")).isNull(), s.sold.isNull());
        EXPECT_DOUBLE_EQ(g->field(QStringLiteral("SOLD_PRICE_D")).toDouble(), s.sold.toDouble());
    }
    // the edited columns keep what is stored
    ASSERT_TRUE(g->locate(QStringLiteral("ID"), 2));
    EXPECT_DOUBLE_EQ(g->field(QStringLiteral("SOLD_PRICE")).toDouble(), 250);
    EXPECT_DOUBLE_EQ(goods.StockSum(), roundx(2, LevaToEuro(600) + 61.36));
    EXPECT_DOUBLE_EQ(goods.SoldSum(), 207.82);
}

// ---------------------------------------------------------------------------
// The register read a page at a time (pages of 3 rows, 2 pages kept): what it
// shows, sorts, finds, exports and sums is what a whole read shows.

namespace {

class ContractsPaged : public ContractsForm {
protected:
    void SetUp() override
    {
        ContractsForm::SetUp();
        // eleven contracts whose numbers are not in the order of their keys;
        // the clients in turn 7, 8, 9; every fourth one closed
        for (int i = 0; i < 11; ++i)
            addContract(id(i), number(i), 7 + i % 3, i % 4 == 3 ? 3 : 2, QDate::currentDate().addDays(-40 + i), 30, 10,
                        100.0 * (i + 1));
    }
    static int id(int i) { return 500 + i; }
    static int number(int i) { return (i * 7) % 11 + 1; }
    void openPaged(bool paged = true)
    {
        form = std::make_unique<TfrmContracts>(dm.get());
        form->qContracts->setPaged(paged ? QStringLiteral("c.ID") : QString(), 3, 2,
                                   {QStringLiteral("cl"), QStringLiteral("cs"), QStringLiteral("b")});
        form->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        form->SetPeriod(QDate(2000, 1, 1), QDate::currentDate().addDays(1));
    }
    QList<int> idsInOrder()
    {
        TDataSet* q = form->qContracts;
        QList<int> ids;
        for (int r = 0; r < q->recordCount(); ++r) ids << q->value(r, q->fieldIndex(QStringLiteral("ID"))).toInt();
        return ids;
    }
    void clickTitle(const char* field)
    {
        QHeaderView* h = form->Grid->horizontalHeader();
        const int c = form->Model->ColumnOf(QLatin1String(field));
        form->Grid->scrollTo(form->Model->index(0, c));
        const QPoint p(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
};

TEST_F(ContractsPaged, SortingByAColumnHoldsAcrossPagesAndKeepsFewPages)
{
    openPaged();
    TDataSet* q = form->qContracts;
    ASSERT_TRUE(q->isPaged());
    EXPECT_EQ(q->recordCount(), 11);
    // by number: numbers 1..11 belong to i = 0, 8, 5, 2, 10, 7, 4, 1, 9, 6, 3
    const QList<int> byNumber{500, 508, 505, 502, 510, 507, 504, 501, 509, 506, 503};
    EXPECT_EQ(idsInOrder(), byNumber);
    EXPECT_LE(q->pagesHeld(), 2);
    clickTitle("CONTRACT_NO");
    ASSERT_TRUE(q->selectSQL().endsWith(QStringLiteral("c.CONTRACT_NO ASC"))) << q->selectSQL().toStdString();
    EXPECT_EQ(idsInOrder(), byNumber);
    clickTitle("CONTRACT_NO");   // the other way
    ASSERT_TRUE(q->selectSQL().endsWith(QStringLiteral("c.CONTRACT_NO DESC"))) << q->selectSQL().toStdString();
    QList<int> reversed = byNumber;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(idsInOrder(), reversed);
    // by the client's name (an expression under an alias); equal names by key
    clickTitle("CLIENT_NAME");
    ASSERT_TRUE(q->selectSQL().endsWith(QStringLiteral("c.CLIENT_NAME_SORT ASC"))) << q->selectSQL().toStdString();
    EXPECT_EQ(idsInOrder(), (QList<int>{500, 503, 506, 509, 501, 504, 507, 510, 502, 505, 508}));
    EXPECT_LE(q->pagesHeld(), 2);
}

TEST_F(ContractsPaged, TheOrderByNameFollowsARenamedClientAMovedContractAndALateClient)
{
    // client 9 renamed so that it sorts first, contract 500 moved from client 7 to 8,
    // a contract written before its client (as a branch file may bring them)
    dm->ExecSQL(QStringLiteral("update CLIENTS set FIRST_NAME = 'Ангел' where ID = 9"));
    dm->ExecSQL(QStringLiteral("update CONTRACTS set CLIENT_ID = 8 where ID = 500"));
    addContract(520, 20, 20, 2, QDate::currentDate().addDays(-5));
    addClient(20, "Борис", "", "Тодоров", "6604040000", "ул. Рила 2");
    // the kept name is the shown one on every contract
    EXPECT_EQ(dm->SelectValue(QStringLiteral(
                  "select count(*) from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID where c.CLIENT_NAME_SORT is distinct from "
                  "coalesce(cl.FIRST_NAME, '') || ' ' || coalesce(cl.MIDDLE_NAME, '') || ' ' || coalesce(cl.LAST_NAME, '')")).toInt(),
              0);
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select CLIENT_NAME_SORT from CONTRACTS where ID = 520")).toString(),
              QStringLiteral("Борис  Тодоров"));
    // Ангел (9): 502 505 508; Борис (20): 520; Иван (7): 503 506 509; Мария (8): 500 501 504 507 510
    const QList<int> byName{502, 505, 508, 520, 503, 506, 509, 500, 501, 504, 507, 510};
    QList<int> byNameDesc = byName;
    std::reverse(byNameDesc.begin(), byNameDesc.end());   // the key runs the way the name runs
    for (const bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "whole");
        openPaged(paged);
        ASSERT_EQ(form->qContracts->isPaged(), paged);
        clickTitle("CLIENT_NAME");
        EXPECT_EQ(idsInOrder(), byName);
        clickTitle("CLIENT_NAME");
        EXPECT_EQ(idsInOrder(), byNameDesc);
    }
}

TEST_F(ContractsPaged, TheSumsFollowTheFirstScreenAndEqualTheRows)
{
    openPaged();
    // the first screen is there before the sums are read
    EXPECT_TRUE(form->SumsPending());
    EXPECT_EQ(form->Model->rowCount(), 3);   // its first page
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->SumsPending());
    // the active ones: every i but 3 and 7, loans 100 * (i + 1): 6600 - 400 - 800
    EXPECT_EQ(form->lblActiveSum->text(), QStringLiteral("5400.00"));
    EXPECT_EQ(form->lblGoodsSum->text(), QStringLiteral("0.00"));
    // 500 (100) redeemed, 501 (200) not paid back, 502 (300) paid down to 120
    dm->ExecSQL(QStringLiteral("update CONTRACTS set STATUS = 3 where ID = 500"));
    dm->ExecSQL(QStringLiteral("update CONTRACTS set STATUS = 4 where ID = 501"));
    dm->ExecSQL(QStringLiteral("update CONTRACTS set ACTIVE_AMOUNT = 120 where ID = 502"));
    form->Refresh();
    ASSERT_TRUE(form->SumsPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(form->lblActiveSum->text(), QStringLiteral("4920.00"));
    // asked for before the events run, they are read at once
    addContract(530, 30, 7, 2, QDate::currentDate(), 30, 10, 80);
    form->Refresh();
    ASSERT_TRUE(form->SumsPending());
    EXPECT_DOUBLE_EQ(form->ActiveSum(), 5000.0);
    EXPECT_FALSE(form->SumsPending());
    EXPECT_EQ(form->lblActiveSum->text(), QStringLiteral("5000.00"));
}

TEST_F(ContractsPaged, TheCountFollowsTheFirstScreen)
{
    openPaged();
    TDataSet* q = form->qContracts;
    const auto label = [&](const char* total) {
        return QStringLiteral(" Запис № %1").arg(q->currentIndex() + 1) + QString::fromUtf8(total);
    };
    // the first page is shown before the rows are counted
    ASSERT_TRUE(q->countDue());
    EXPECT_EQ(form->Model->rowCount(), 3);
    EXPECT_EQ(form->lblRecord->text(), label(""));
    EXPECT_EQ(idsInOrder().mid(0, 3), (QList<int>{500, 508, 505}));   // recordCount() counts them at once
    EXPECT_FALSE(q->countDue());
    EXPECT_EQ(form->Model->rowCount(), 11);
    EXPECT_EQ(form->lblRecord->text(), label(" от общо 11"));
    // after the events of the refresh; a contract signed, one redeemed, one not paid back
    addContract(530, 30, 7, 2, QDate::currentDate(), 30, 10, 80);
    dm->ExecSQL(QStringLiteral("update CONTRACTS set STATUS = 3 where ID = 500"));
    dm->ExecSQL(QStringLiteral("update CONTRACTS set STATUS = 4 where ID = 501"));
    form->Refresh();
    ASSERT_TRUE(q->countDue());
    QCoreApplication::processEvents();
    EXPECT_FALSE(q->countDue());
    EXPECT_EQ(form->Model->rowCount(), 12);
    EXPECT_EQ(form->lblRecord->text(), label(" от общо 12"));
    // "Активни": the nine active of the eleven, less two, and the new one
    form->tcStatus->setCurrentIndex(2);
    form->Refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Model->rowCount(), 8);
    EXPECT_EQ(q->recordCount(), 8);
    // "Неизпълнени": 501 alone, counted by reading the first page
    form->tcStatus->setCurrentIndex(4);
    form->Refresh();
    EXPECT_FALSE(q->countDue());
    EXPECT_EQ(form->Model->rowCount(), 1);
    EXPECT_EQ(form->lblRecord->text(), QStringLiteral(" Запис № 1 от общо 1"));
    // a row far away is located though not yet counted
    form->tcStatus->setCurrentIndex(0);
    form->Refresh();
    ASSERT_TRUE(q->countDue());
    ASSERT_TRUE(form->LocateRecord(q, QStringLiteral("ID"), {503}));   // the eleventh by number
    EXPECT_EQ(q->currentIndex(), 10);
    EXPECT_EQ(form->Model->rowCount(), 12);
    EXPECT_EQ(form->lblRecord->text(), QStringLiteral(" Запис № 11 от общо 12"));
}

TEST_F(ContractsPaged, EveryCellEqualsTheWholeRead)
{
    openPaged(false);
    ASSERT_FALSE(form->qContracts->isPaged());
    QList<QStringList> whole;
    for (int r = 0; r < form->Model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < form->Model->columnCount(); ++c) cells << form->Model->CellText(r, c);
        whole << cells;
    }
    ASSERT_EQ(whole.size(), 11);
    openPaged();
    ASSERT_TRUE(form->qContracts->isPaged());
    ASSERT_EQ(form->qContracts->recordCount(), 11);   // counted now, not after the first paint
    ASSERT_EQ(form->Model->rowCount(), 11);
    // read backwards, so that every page is read again by a jump
    for (int r = 10; r >= 0; --r)
        for (int c = 0; c < form->Model->columnCount(); ++c)
            EXPECT_EQ(form->Model->CellText(r, c), whole[r][c]) << "row " << r << " column " << c;
}

TEST_F(ContractsPaged, ARowBeyondTheFirstPageIsLocatedAndKeptOverARefresh)
{
    openPaged();
    TDataSet* q = form->qContracts;
    ASSERT_TRUE(form->LocateRecord(q, QStringLiteral("ID"), {509}));   // ninth by number
    EXPECT_EQ(q->currentIndex(), 8);
    EXPECT_EQ(q->field(QStringLiteral("CONTRACT_NO")).toInt(), 9);
    EXPECT_EQ(form->lblRecord->text(), QStringLiteral(" Запис № 9 от общо 11"));
    EXPECT_FALSE(form->LocateRecord(q, QStringLiteral("ID"), {999}));
    EXPECT_EQ(q->currentIndex(), 8);
    form->Refresh();
    EXPECT_EQ(q->field(QStringLiteral("ID")).toInt(), 509);
    EXPECT_EQ(q->currentIndex(), 8);
    // by a scanned number, on the last page
    form->eContractNo->setText(QStringLiteral("11"));
    EXPECT_TRUE(form->FindContractNo());
    EXPECT_EQ(q->field(QStringLiteral("ID")).toInt(), 503);
}

TEST_F(ContractsPaged, SearchGoesThroughEveryPage)
{
    openPaged();
    TDataSet* q = form->qContracts;
    // the contracts of "Мария Иванова Стоянова" (i = 1, 4, 7, 10) by number: 501 (8), 504 (7), 507 (6), 510 (5)
    ASSERT_TRUE(form->Find(QStringLiteral("стоянова"), {QStringLiteral("CLIENT_NAME")}));
    EXPECT_EQ(q->field(QStringLiteral("ID")).toInt(), 510);
    QList<int> found{510};
    while (form->SearchRun(true)) found << q->field(QStringLiteral("ID")).toInt();
    EXPECT_EQ(found, (QList<int>{510, 507, 504, 501}));
    EXPECT_LE(q->pagesHeld(), 2);
}

TEST_F(ContractsPaged, AFilterCountsAndShowsOnlyItsRows)
{
    openPaged();
    filter(QStringLiteral("мария"));
    EXPECT_EQ(form->qContracts->recordCount(), 4);
    EXPECT_EQ(idsInOrder(), (QList<int>{510, 507, 504, 501}));
    EXPECT_EQ(form->lblRecord->text(), QStringLiteral(" Запис № 1 от общо 4"));
    form->tcStatus->setCurrentIndex(3);   // "Приключени": i = 3, 7 (numbers 11, 6)
    filter(QString());
    EXPECT_EQ(idsInOrder(), (QList<int>{507, 503}));
}

TEST_F(ContractsPaged, TheCsvExportHoldsEveryRowInOrder)
{
    openPaged();
    const QString fn = dir.filePath(QStringLiteral("paged.csv"));
    ASSERT_TRUE(form->ExportCSV(fn));
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
    const int no = int(lines.value(0).split(u';').indexOf(QStringLiteral("\"Заложен билет №\"")));
    ASSERT_GE(no, 0);
    QStringList numbers;
    for (int i = 1; i <= 11; ++i) numbers << lines.value(i).split(u';').value(no);
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    EXPECT_EQ(lines.value(12), QString());   // then the sums
    // the active ones: every i but 3 and 7, loans 100 * (i + 1): 6600 - 400 - 800
    EXPECT_EQ(lines.value(13), QStringLiteral("\"Сума във всички активни договори:\";5400.00"));
}

TEST_F(ContractsPaged, ThePrintHoldsEveryRow)
{
    openPaged();
    const QString fn = dir.filePath(QStringLiteral("paged.pdf"));
    ASSERT_TRUE(GridPrint::SaveAsPdf(fn, form->Grid, form->Model, form->windowTitle()));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), fn, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    // every contract's pledge once, from all four pages of the dataset
    EXPECT_EQ(all.count(QStringLiteral("Телевизор")), 11) << all.toStdString();
    EXPECT_LE(form->qContracts->pagesHeld(), 2);
}

TEST_F(ContractsPaged, SumsComeFromTheDatabaseForTheFilteredRows)
{
    // a paged query without a per-row change: its sums are asked of the database
    TDataSet q(dm->IBTransaction);
    q.setSelectSQL(QStringLiteral("select c.ID, c.LOAN, c.ACTIVE_AMOUNT as LEFT_TO_PAY from CONTRACTS c "
                                  "where (c.STATUS = :ST) order by c.CONTRACT_NO"));
    q.setPaged(QStringLiteral("c.ID"), 2, 2);
    q.setParam(QStringLiteral("ST"), 2);
    q.open();
    ASSERT_TRUE(q.isPaged());
    EXPECT_EQ(q.recordCount(), 9);
    const auto sums = q.serverSums({QStringLiteral("LOAN"), QStringLiteral("LEFT_TO_PAY")});
    ASSERT_TRUE(sums);
    EXPECT_DOUBLE_EQ(sums->value(0).toDouble(), 5400.0);
    EXPECT_DOUBLE_EQ(sums->value(1).toDouble(), 5400.0);
    EXPECT_EQ(q.pagesHeld(), 1);   // asking the sums read no rows
    TGridModel model;
    model.SetDataSet(&q);
    TGridColumn loan;
    loan.field = QStringLiteral("LOAN");
    loan.footer = TGridColumn::Footer::Sum;
    loan.format = TDataSetModel::Format::Money;
    model.SetColumns({loan});
    EXPECT_DOUBLE_EQ(model.ColumnSum(0), 5400.0);
    EXPECT_EQ(q.pagesHeld(), 1);
    // a column the select does not have is no sum of the database
    EXPECT_FALSE(q.serverSums({QStringLiteral("NOT_THERE")}));
}

TEST_F(ContractsPaged, ARowChangedByAnOperationShowsAfterTheRefresh)
{
    openPaged();
    TDataSet* q = form->qContracts;
    ASSERT_TRUE(q->locate(QStringLiteral("ID"), 506));   // number 10, on the fourth page
    const double before = q->field(QStringLiteral("INTEREST_SUM")).toDouble();
    dm->ExecSQL(QStringLiteral("update CONTRACTS set ACTIVE_AMOUNT = 2000 where ID = 506"));
    form->Refresh();
    EXPECT_EQ(q->field(QStringLiteral("ID")).toInt(), 506);
    EXPECT_DOUBLE_EQ(q->field(QStringLiteral("ACTIVE_AMOUNT")).toDouble(), 2000.0);
    // today's dues of the row worked out again on the new amount
    const TContract c = TfrmEditContract::ContractFromRecord(*q);
    TContractDues d;
    ContractDues(c, QDate::currentDate(), form->DuesSettings(), d);
    EXPECT_DOUBLE_EQ(q->field(QStringLiteral("INTEREST_SUM")).toDouble(), d.INTEREST_SUM);
    EXPECT_GT(d.INTEREST_SUM, before);
}

}   // namespace
