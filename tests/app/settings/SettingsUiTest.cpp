#include "data/DM.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "grid/GridModel.h"
#include "settings/BusinessLogicForm.h"
#include "data/BusinessRules.h"
#include "settings/EditTaxForm.h"
#include "data/TariffData.h"
#include "settings/TaxesForm.h"
#include "ui/MessageForm.h"
#include "ui/NotifyPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Stands in for the message box during one test: each request is kept in order and answered at
// once, so no modal window waits for a user. The hook captures this, so the object must stay where
// it was built until its destructor puts the earlier hook back.
struct MessageRecorder {
    QList<TMessageRequest> seen;
    // Read at the moment of each request, so a test can change it between two steps, as the delete
    // test does with mrNo and then mrYes.
    int answer = mrOk;
    TMessageBoxHook previous;
    MessageRecorder()
    {
        previous = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r;
            return answer;
        });
    }
    ~MessageRecorder() { SetMessageBoxHook(previous); }
};

// The balloon a required field raised, closed once read.
QString takeBalloon()
{
    // Stays empty when no balloon is visible; with several visible the text of the last one found
    // is returned and all of them are closed. Closing matters because the next call would
    // otherwise pick up the old warning again.
    QString text;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<TBalloonTip*>(w); t && t->isVisible()) {
            // The text is taken before close(), so the result does not depend on the balloon after
            // it is closed.
            text = t->Text();
            t->close();
        }
    return text;
}

// GoogleTest builds a new fixture object for each test, so each starts from its own directory,
// database and settings, and rows or keys written by one test are not seen by another.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the paths give the file names, the database file must exist before
        // the data module starts, and the data module takes a pointer to the settings object.
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        // The sink is saved before its handler is replaced, and the replacement comes before
        // StartUp(), so a system error reported while starting already fails the test with its
        // caption and text.
        saved = Messages();
        Messages().systemError = [](const QString& c, const QString& t) { ADD_FAILURE() << qPrintable(c + u'|' + t); };
        // A fatal failure here makes GoogleTest skip the test body, but TearDown() still runs and
        // restores the sink.
        ASSERT_TRUE(dm->StartUp());
    }
    void TearDown() override { Messages() = saved; }

    // Inserts a row directly with the ID given, without touching counter 201. A test that later
    // adds rows through a dialog must move that counter past the IDs used here.
    void addTax(int id, int taxType, int itemType, double from, double value, int way)
    {
        dm->ExecSQL(QStringLiteral("insert into TAXES (ID, TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE) "
                                   "values (:ID, :T, :I, :F, :V, :W)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("T"), taxType}, {QStringLiteral("I"), itemType},
                     {QStringLiteral("F"), from}, {QStringLiteral("V"), value}, {QStringLiteral("W"), way}});
    }
    // The marker returned for a missing key cannot be mistaken for a stored "0", "1" or empty
    // value.
    QString config(const char* key) { return dm->ReadConfig(QLatin1String(key), QStringLiteral("<absent>")); }
    // Reads the row from the database and not from a data set, so it shows what was really stored.
    // The values come in the order of the select: 0 tax type, 1 item type, 2 lower bound, 3 value,
    // 4 way. A missing row gives an empty list.
    QVariantList taxRow(int id)
    {
        return dm->SelectValues(QStringLiteral("select TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE "
                                               "from TAXES where ID = :ID"),
                                {{QStringLiteral("ID"), id}});
    }

    // Members are destroyed from last to first, so the data module goes before the settings it
    // points to, and the directory with the files is removed after both.
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    MessageSink saved;
};

// ---------------------------------------------------------------- look-up

TEST_F(Settings, LookupTariffAgainstStoredLadder)
{
    EXPECT_FALSE(LookupTariff(*dm, TAX_INTEREST, 2, 1000).found());   // no rows at all

    // Interest for cars (pledge kind 2) from 100, 500 and 1000; for all kinds from 0.
    addTax(1, TAX_INTEREST, 2, 500, 8, 1);
    // The bounds are inserted as 500, 100, 1000, so neither the look-up nor the sorted read can
    // pass merely by following insertion order.
    addTax(2, TAX_INTEREST, 2, 100, 10, 2);
    addTax(3, TAX_INTEREST, 2, 1000, 6, 1);
    addTax(4, TAX_INTEREST, 0, 0, 12, 0);
    addTax(5, TAX_STORAGE, 2, 0, 0.3, 5);
    addTax(6, TAX_INTEREST, 3, 0, 99, 5);   // another kind of pledge never answers for cars

    // The highest bound not above the amount wins, first among the rows of the kind itself and
    // then among those of kind 0. For cars 499.99 still takes the row from 100 (value 10), while
    // 499.9996 already counts as 500 and takes value 8. An amount of 99.99 reaches no car row and
    // falls back to 12. Kind 3 at 10 gets 99, because its own row from 0 goes before the general
    // one.
    struct {
        int itemType;
        double amount;
        double value;
        int way;
    } cases[] = {
        {2, 999.99, 8, 1},   {2, 1000, 6, 1},      {2, 25000, 6, 1},  {2, 500, 8, 1},
        {2, 499.99, 10, 2},  {2, 499.9996, 8, 1},  {2, 100, 10, 2},
        // below the lowest car threshold: the rows of all kinds
        {2, 99.99, 12, 0},   {2, 0, 12, 0},
        {1, 5000, 12, 0},    {10, 1000, 12, 0},    {3, 10, 99, 5},
    };
    for (const auto& c : cases) {
        const TTariff t = LookupTariff(*dm, TAX_INTEREST, c.itemType, c.amount);
        EXPECT_DOUBLE_EQ(t.value, c.value) << c.itemType << " " << c.amount;
        EXPECT_EQ(t.way, c.way) << c.itemType << " " << c.amount;
    }
    const TTariff storage = LookupTariff(*dm, TAX_STORAGE, 2, 50);
    EXPECT_DOUBLE_EQ(storage.value, 0.3);
    EXPECT_EQ(storage.way, 5);
    // No kind-0 storage row: other pledge kinds find nothing.
    const TTariff none = LookupTariff(*dm, TAX_STORAGE, 1, 50);
    // These two values mark a look-up without a result; zero could not do so, since 0 is a real
    // way, used by row 4.
    EXPECT_EQ(none.value, -1);
    EXPECT_EQ(none.way, -1000);
    EXPECT_FALSE(LookupTariff(*dm, TAX_OVERDUE, 2, 1000).found());

    // The rows read for cars: their own and those of all kinds, by threshold.
    const std::vector<TTaxRow> rows = LoadTaxRows(*dm, TAX_INTEREST, 2);
    std::vector<int> ids;
    for (const TTaxRow& r : rows) ids.push_back(r.ID);
    // Sorted by bound the rows are 4 (from 0), 2 (100), 1 (500) and 3 (1000). Row 5 is left out by
    // its tax type and row 6 by its kind; without filters all six come back.
    EXPECT_EQ(ids, (std::vector<int>{4, 2, 1, 3}));
    EXPECT_EQ(LoadTaxRows(*dm).size(), 6u);
}

TEST_F(Settings, MinimumInterestResolvedAtConnection)
{
    // The read has a side effect: it stores the default contract minimum when the key is missing.
    // The configuration is therefore checked after this call, not before.
    const TMinInterestSettings s = ReadMinInterestSettings(*dm);
    EXPECT_EQ(config("MIN_INTRS_CONTRACT"), QStringLiteral("2"));   // written when absent
    EXPECT_DOUBLE_EQ(s.MIN_INTRS_CONTRACT, 2);
    EXPECT_EQ(s.MIN_INTRS_TYPE, 1);
    EXPECT_EQ(s.MIN_INTRS3_TYPE, 1);

    dm->WriteConfig(QStringLiteral("MIN_INTRS2_TYPE"), QStringLiteral("2"));
    dm->WriteConfig(QStringLiteral("MIN_INTRS2_PERCENT"), QStringLiteral("1.5"));
    dm->WriteConfig(QStringLiteral("MIN_INTRS_CONTRACT"), QStringLiteral("3.25"));
    dm->WriteConfig(QStringLiteral("MIN_INTRS3_TYPE"), QStringLiteral("x"));
    // The settings are a snapshot, so the keys written above show up only in a new read; s keeps
    // its old values.
    const TMinInterestSettings t = ReadMinInterestSettings(*dm);
    EXPECT_DOUBLE_EQ(t.MIN_INTRS_CONTRACT, 3.25);
    // The second argument picks the numbered pair of keys: 2 takes MIN_INTRS2_TYPE as the kind and
    // MIN_INTRS2_PERCENT as the value, here 2 and 1.5.
    EXPECT_EQ(ResolveMinimum(t, 2).kind, 2);
    EXPECT_DOUBLE_EQ(ResolveMinimum(t, 2).value, 1.5);
    EXPECT_EQ(t.MIN_INTRS3_TYPE, 1);   // not a number: the default
}

// ---------------------------------------------------------------- business rules

TEST_F(Settings, AbsentRulesShowTheirDefaults)
{
    const TBusinessRules r = TBusinessRules::Read(*dm);
    EXPECT_TRUE(r.DATE_CASH_FXD);
    // A missing key means on here, although a stored "1" means off, because this rule is kept
    // inverted. Missing and "1" are therefore not the same for it.
    EXPECT_TRUE(r.SALE_DATE_FXD);
    EXPECT_FALSE(r.DATE_COMP_FXD);
    EXPECT_FALSE(r.CHECK_CLOCK);
    EXPECT_EQ(r.LIHVA4_DAYS_GRATIS, QStringLiteral("0"));

    // The boxes are filled by the constructor, so the dialog can be checked without being shown.
    TfrmBusinessLogic dlg(dm.get());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Бизнес логика"));
    EXPECT_TRUE(dlg.Box(QStringLiteral("DATE_CASH_FXD"))->isChecked());
    EXPECT_TRUE(dlg.Box(QStringLiteral("SALE_DATE_FXD"))->isChecked());
    EXPECT_FALSE(dlg.Box(QStringLiteral("HIDDEN_CASH"))->isChecked());
    EXPECT_EQ(dlg.eGraceDays->text(), QStringLiteral("0"));
}

TEST_F(Settings, BusinessLogicDialogHasItsPagesAndTexts)
{
    TfrmBusinessLogic dlg(dm.get());
    QStringList pages;
    for (int i = 0; i < dlg.Pages->count(); ++i) pages << dlg.Pages->tabText(i);
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Приключване"), QStringLiteral("Каса и суми"), QStringLiteral("Неизпълнен"),
                                  QStringLiteral("Клиент"), QStringLiteral("Част.връщане"), QStringLiteral("Лихви/Такси"),
                                  QStringLiteral("Придобити"), QStringLiteral("Сигурност"), QStringLiteral("Екстри")}));
    EXPECT_EQ(dlg.Pages->currentIndex(), 0);
    EXPECT_EQ(dlg.Box(QStringLiteral("DATE_CASH_FXD"))->text(), QStringLiteral("Фиксирана дата на касовата перация"));
    EXPECT_EQ(dlg.Box(QStringLiteral("PART_RETURN_SMALL"))->text(),
              QStringLiteral("Разрешено връщане на суми по малки от дължимите лихви!!!"));
    QStringList labels;
    // The search goes through all nested children, so labels on tabs that are not in front are
    // found as well.
    for (QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
    // One explanation per box that has one, the words around the grace days.
    EXPECT_TRUE(labels.contains(QStringLiteral("Бутона остава включен при забранена редакция на датите")));
    // "e" in "Ако e отметнато" is a Latin letter in the dialog's own text.
    EXPECT_TRUE(labels.contains(QStringLiteral(
        "Ако e отметнато, при отваряне на придобита стока за редакция, датата на продажба ще бъде фиксирана като днешна.")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Наказателна лихва се начислява с")));
    EXPECT_TRUE(labels.contains(QStringLiteral("дни гратисен период след  падежа.")));
    int explanations = 0;
    for (const TBusinessRuleBox& b : BusinessRuleBoxes())
        if (*b.explanation) {
            ++explanations;
            EXPECT_TRUE(labels.contains(QString::fromUtf8(b.explanation))) << b.key;
        }
    // The exact count guards the loop above, which would also pass if the table had lost its
    // explanations.
    EXPECT_EQ(explanations, 14);

    // The grace days take digits only.
    dlg.eGraceDays->clear();
    // Typed key by key and not set in code, so that each character meets the field's input filter:
    // the letter, the minus and the space are dropped and 12 remains.
    QTest::keyClicks(dlg.eGraceDays, QStringLiteral("1a-2 "));
    EXPECT_EQ(dlg.eGraceDays->text(), QStringLiteral("12"));
}

TEST_F(Settings, BusinessLogicLoadsAndWritesBack)
{
    // Several values differ from the defaults, such as DATE_CASH_FXD at "0", so a dialog that
    // ignored the stored keys and wrote defaults back would be noticed.
    const std::pair<const char*, const char*> stored[] = {
        {"DATE_COMP_FXD", "1"},    {"DATE_COMP_CASH_FXD", "0"}, {"DATE_CASH_BTN", "1"},
        {"DATE_CASH_FXD", "0"},    {"HIDDEN_CASH", "1"},        {"SALE_DATE_FXD", "1"},
        {"OG_CHK_FXD", "0"},       {"FIX_INCOMP_DATE_CALC", "1"}, {"CL_EGN_FXD", "1"},
        {"PART_RETURN_SMALL", "0"}, {"USE_INTEREST3", "1"},     {"USE_INTEREST4", "0"},
        {"LIHVA4_DAYS_GRATIS", "5"}, {"OBSCURE_SALE_PRICE", "1"}, {"CHECK_CLOCK", "0"},
        {"BLANK_ON", "1"},
    };
    for (const auto& [k, v] : stored) dm->WriteConfig(QLatin1String(k), QLatin1String(v));

    {
        // Saved without changes: every key as it was, the inverted one too.
        TfrmBusinessLogic dlg(dm.get());
        EXPECT_TRUE(dlg.Box(QStringLiteral("DATE_COMP_FXD"))->isChecked());
        EXPECT_FALSE(dlg.Box(QStringLiteral("DATE_CASH_FXD"))->isChecked());
        EXPECT_FALSE(dlg.Box(QStringLiteral("SALE_DATE_FXD"))->isChecked());   // "1" is off
        EXPECT_TRUE(dlg.Box(QStringLiteral("FIX_INCOMP_DATE_CALC"))->isChecked());
        EXPECT_EQ(dlg.eGraceDays->text(), QStringLiteral("5"));
        dlg.btnOK->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // For the sale date this proves that the inversion is applied twice: "1" is read as
        // unchecked and unchecked is written as "1" again.
        for (const auto& [k, v] : stored) EXPECT_EQ(config(k), QLatin1String(v)) << k;
    }
    {
        // Cancel writes nothing.
        TfrmBusinessLogic dlg(dm.get());
        dlg.Box(QStringLiteral("SALE_DATE_FXD"))->setChecked(true);
        dlg.Box(QStringLiteral("BLANK_ON"))->setChecked(false);
        dlg.eGraceDays->setText(QStringLiteral("9"));
        dlg.btnCancel->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // The three edited keys still hold "1", "1" and "5", so editing a control does not write
        // by itself; saving happens on OK.
        for (const auto& [k, v] : stored) EXPECT_EQ(config(k), QLatin1String(v)) << k;
    }
    {
        // Changes are written; the sale date is stored inverted; the clock watch starts at once.
        TfrmBusinessLogic dlg(dm.get());
        dlg.Box(QStringLiteral("SALE_DATE_FXD"))->setChecked(true);
        dlg.Box(QStringLiteral("DATE_CASH_FXD"))->setChecked(true);
        dlg.Box(QStringLiteral("DATE_COMP_FXD"))->setChecked(false);
        dlg.Box(QStringLiteral("CHECK_CLOCK"))->setChecked(true);
        // Set to the opposite of the rule in memory, whatever that is at this point, so the check
        // after OK always sees a real change.
        dlg.Box(QStringLiteral("FIX_INCOMP_DATE_CALC"))->setChecked(!dm->Business.fixIncompDateCalc);
        // Worked out before the click, because OK changes the value it is derived from.
        const bool fixWanted = !dm->Business.fixIncompDateCalc;
        dlg.eGraceDays->setText(QStringLiteral("3"));
        // The timer must be idle first, or finding it active after OK would prove nothing.
        ASSERT_FALSE(dm->ClockCheckTimer.isActive());
        dlg.btnOK->click();
        // the windows already open compute with the new rule at once
        EXPECT_EQ(dm->Business.fixIncompDateCalc, fixWanted);
        EXPECT_EQ(config("SALE_DATE_FXD"), QStringLiteral("0"));
        EXPECT_EQ(config("DATE_CASH_FXD"), QStringLiteral("1"));
        EXPECT_EQ(config("DATE_COMP_FXD"), QStringLiteral("0"));
        EXPECT_EQ(config("CHECK_CLOCK"), QStringLiteral("1"));
        EXPECT_EQ(config("LIHVA4_DAYS_GRATIS"), QStringLiteral("3"));
        EXPECT_EQ(config("BLANK_ON"), QStringLiteral("1"));
        EXPECT_TRUE(dm->ClockCheckTimer.isActive());
    }
    {
        // A new dialog reads the inverted "0" back as checked. Unchecking both boxes then covers
        // the opposite way: the sale date returns to "1" and the running clock timer is stopped.
        TfrmBusinessLogic dlg(dm.get());
        EXPECT_TRUE(dlg.Box(QStringLiteral("SALE_DATE_FXD"))->isChecked());
        dlg.Box(QStringLiteral("SALE_DATE_FXD"))->setChecked(false);
        dlg.Box(QStringLiteral("CHECK_CLOCK"))->setChecked(false);
        dlg.btnOK->click();
        EXPECT_EQ(config("SALE_DATE_FXD"), QStringLiteral("1"));
        EXPECT_FALSE(dm->ClockCheckTimer.isActive());
    }
}

// ---------------------------------------------------------------- tariff rows

TEST_F(Settings, TariffRowAddedAndEditedWithValidation)
{
    MessageRecorder rec;
    int taxType = TAX_INTEREST;
    // The function holds taxType by reference, so the data set follows later changes of the
    // variable, which the minimum-interest part relies on. The variable must live as long as the
    // data set is in use.
    TDataSet* ds = NewTaxesDataSet(*dm, [&taxType] { return taxType; }, dm.get());
    ds->open();
    // Read before the append, so that the new ID can be compared with the counter as it stood.
    const int counterBefore = dm->SelectValue(QStringLiteral("select VAL from COUNTERS where ID = 201")).toInt();

    // The dialog edits the current record of the data set, so the record must be in insert or edit
    // state before the dialog is built.
    ds->append();
    int id = 0;
    {
        TfrmEditTax dlg(ds);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Редакция на лихва/такса"));
        // defaults at show: monthly, all kinds of pledge
        EXPECT_EQ(dlg.cbPeriodType->count(), 6);
        EXPECT_EQ(dlg.cbPeriodType->currentText(), QStringLiteral("Месечна (30дни)"));
        EXPECT_EQ(dlg.cbItemType->currentText(), QStringLiteral("<всички>"));
        EXPECT_EQ(dlg.lblUnit->text(), QStringLiteral("%"));

        dlg.btnSave->click();
        EXPECT_EQ(takeBalloon(), QStringLiteral("Полето \"Сума от\" трябва да бъдe попълнено!"));
        // A lone point can be typed but is not a number. Unlike an empty field, which raises a
        // balloon, it is refused with a message box and so lands in the recorder.
        QTest::keyClicks(dlg.eFromRange, QStringLiteral("."));
        dlg.btnSave->click();
        ASSERT_EQ(rec.seen.size(), 1);
        EXPECT_EQ(rec.seen[0].text, QStringLiteral("Полето \"Сума от\" съдържа невалидна стойност!"));
        dlg.eFromRange->clear();
        QTest::keyClicks(dlg.eFromRange, QStringLiteral("500"));
        dlg.btnSave->click();
        EXPECT_EQ(takeBalloon(), QStringLiteral("Полето \"Размер\" трябва да бъдe попълнено!"));
        // The comma is accepted as the decimal separator; 8.5 is stored. The minimum row further
        // down types a point instead.
        QTest::keyClicks(dlg.eTaxValue, QStringLiteral("8,5"));
        dlg.cbItemType->setCurrentIndex(dlg.cbItemType->findData(2));
        // Qt sends activated() for a choice made by the user, not for setCurrentIndex(), so the
        // signal is emitted by hand to run what a real choice would.
        emit dlg.cbItemType->activated(dlg.cbItemType->currentIndex());
        // The three refused attempts must have left the dialog open; the fourth click closes it.
        EXPECT_TRUE(dlg.isVisible());
        dlg.btnSave->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(rec.seen.size(), 1);
        id = ds->field(QStringLiteral("ID")).toInt();
    }
    EXPECT_EQ(id, counterBefore + 1);   // drawn from counter 201
    QVariantList row = taxRow(id);
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row[0].toInt(), TAX_INTEREST);
    EXPECT_EQ(row[1].toInt(), 2);
    EXPECT_DOUBLE_EQ(row[2].toDouble(), 500);
    EXPECT_DOUBLE_EQ(row[3].toDouble(), 8.5);
    // Way 1 is the monthly default set at show, which was not touched in the dialog.
    EXPECT_EQ(row[4].toInt(), 1);
    // These display texts are derived by the data set from the stored numbers, here way 1 and kind
    // 2.
    EXPECT_EQ(ds->field(QStringLiteral("TAX_PERIOD_TYPE_D")).toString(), QStringLiteral("Месечна (30дни)"));
    EXPECT_EQ(ds->field(QStringLiteral("ITEM_TYPE_D")).toString(), QStringLiteral("Автомобил"));

    // Edit: the stored values shown, a fixed amount, the unit follows the way.
    ASSERT_TRUE(ds->locate(QStringLiteral("ID"), id));
    ds->edit();
    {
        TfrmEditTax dlg(ds);
        dlg.show();
        EXPECT_EQ(dlg.eFromRange->text(), QStringLiteral("500.00"));
        EXPECT_EQ(dlg.eTaxValue->text(), QStringLiteral("8.50"));
        dlg.cbPeriodType->setCurrentIndex(dlg.cbPeriodType->findData(5));
        emit dlg.cbPeriodType->activated(dlg.cbPeriodType->currentIndex());
        EXPECT_EQ(dlg.lblUnit->text(), QStringLiteral("лв"));
        // Typing adds to the text already there, so the loaded "8.50" has to be cleared first.
        dlg.eTaxValue->clear();
        QTest::keyClicks(dlg.eTaxValue, QStringLiteral("15"));
        dlg.btnSave->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    // A bound no document could print is refused with the field's invalid-value message.
    ds->edit();
    {
        TfrmEditTax dlg(ds);
        dlg.show();
        // Counted relative to the messages so far, so this step does not depend on how many came
        // earlier.
        const int seenBefore = rec.seen.size();
        dlg.eFromRange->clear();
        QTest::keyClicks(dlg.eFromRange, QStringLiteral("999999999999"));
        dlg.btnSave->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(rec.seen.size(), seenBefore + 1);
        EXPECT_TRUE(rec.seen.last().text.endsWith(QStringLiteral("\" съдържа невалидна стойност!")))
            << rec.seen.last().text.toStdString();
    }
    // The refused dialog may leave the record in edit state; dropping the edit keeps the unsaved
    // bound out of the checks and lets the next append start from browse state.
    if (ds->state() != TDataSet::State::Browse) ds->cancel();
    row = taxRow(id);
    // The bound is still 500, so the refused number did not reach the table, while the value 15
    // and way 5 saved before it remain.
    EXPECT_DOUBLE_EQ(row[2].toDouble(), 500);
    EXPECT_DOUBLE_EQ(row[3].toDouble(), 15);
    EXPECT_EQ(row[4].toInt(), 5);
    EXPECT_EQ(ds->field(QStringLiteral("VALUE_TYPE_D")).toString(), QStringLiteral("лв"));
    EXPECT_EQ(rec.seen.size(), 2);   // the earlier refusal and the too large bound
    // The tariff now answers the look-up.
    const TTariff t = LookupTariff(*dm, TAX_INTEREST, 2, 600);
    EXPECT_DOUBLE_EQ(t.value, 15);
    EXPECT_EQ(t.way, 5);

    // A minimum kind: two ways, the percentage of the principal by default.
    taxType = TAX_MIN_INTEREST;
    ds->append();
    {
        TfrmEditTax dlg(ds, TAX_MIN_INTEREST);
        dlg.show();
        EXPECT_EQ(dlg.cbPeriodType->count(), 2);
        EXPECT_EQ(dlg.cbPeriodType->itemText(0), QStringLiteral("% от главница"));
        EXPECT_EQ(dlg.cbPeriodType->itemText(1), QStringLiteral("Сума лв"));
        EXPECT_EQ(dlg.cbPeriodType->currentData().toInt(), 0);
        // Zero is a valid lower bound; only an empty field counts as not filled in.
        QTest::keyClicks(dlg.eFromRange, QStringLiteral("0"));
        QTest::keyClicks(dlg.eTaxValue, QStringLiteral("1.25"));
        dlg.btnSave->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        id = ds->field(QStringLiteral("ID")).toInt();
    }
    row = taxRow(id);
    EXPECT_EQ(row[0].toInt(), TAX_MIN_INTEREST);
    EXPECT_EQ(row[4].toInt(), 0);
}

// ---------------------------------------------------------------- register

TEST_F(Settings, RegisterShowsOneLadderAndEditsThroughTheDialog)
{
    MessageRecorder rec;
    addTax(1, TAX_INTEREST, 2, 500, 8, 1);
    addTax(2, TAX_INTEREST, 2, 100, 10, 2);
    addTax(3, TAX_INTEREST, 0, 0, 12, 0);
    addTax(4, TAX_STORAGE, 0, 0, 0.3, 5);
    // The rows above took IDs 1 to 4 without the counter, so it is moved to 4. The row added
    // through the dialog then gets 5 instead of colliding with an existing one.
    dm->ExecSQL(QStringLiteral("update COUNTERS set VAL = 4 where ID = 201"));

    TfrmTaxes w(dm.get());
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Лихви и такси"));
    EXPECT_EQ(w.TaxType(), TAX_INTEREST);
    EXPECT_EQ(w.ItemType(), 0);
    // "<всички>" shows the rows stored for all kinds only.
    ASSERT_EQ(w.Model->rowCount(), 1);
    EXPECT_EQ(w.Model->data(w.Model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("<всички>"));

    w.cbItemType->setCurrentIndex(w.cbItemType->findData(2));
    // Choosing cars shows their own rows 2 and 1, by bound, without the general row 3. LoadTaxRows
    // differs, as it returns both groups for one kind.
    ASSERT_EQ(w.Model->rowCount(), 2);
    EXPECT_EQ(w.Model->data(w.Model->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("100.00"));
    EXPECT_EQ(w.Model->data(w.Model->index(1, 4), Qt::DisplayRole).toString(), QStringLiteral("Месечна (30дни)"));

    w.cbTaxType->setCurrentIndex(w.cbTaxType->findData(TAX_STORAGE));
    // The car filter stays in force and the one storage row is of kind 0, so the list is empty and
    // there is nothing to edit.
    EXPECT_EQ(w.Model->rowCount(), 0);
    EXPECT_FALSE(w.actnEdit->isEnabled());

    // A new storage fee for cars through the row dialog.
    QString caption;
    // The action opens a modal dialog and does not return until it closes, so the steps are queued
    // beforehand and run inside the dialog's own event loop. The save must succeed, or the dialog
    // stays open and the test hangs. A failed ASSERT leaves only this function, not the test.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TfrmEditTax*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle();
        QTest::keyClicks(dlg->eFromRange, QStringLiteral("200"));
        QTest::keyClicks(dlg->eTaxValue, QStringLiteral("0.5"));
        dlg->btnSave->click();
    });
    w.actnInsert->trigger();
    EXPECT_EQ(caption, QStringLiteral("Такса (съхранение) [добавяне]"));
    ASSERT_EQ(w.Model->rowCount(), 1);
    EXPECT_EQ(w.qTaxes->field(QStringLiteral("ID")).toInt(), 5);
    QVariantList row = taxRow(5);
    // Neither type nor kind was entered in the dialog; both come from the filters chosen in the
    // register, storage and cars.
    EXPECT_EQ(row[0].toInt(), TAX_STORAGE);
    EXPECT_EQ(row[1].toInt(), 2);

    // Edit, then delete after confirmation.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TfrmEditTax*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle();
        dlg->eFromRange->clear();
        QTest::keyClicks(dlg->eFromRange, QStringLiteral("250"));
        dlg->btnSave->click();
    });
    w.actnEdit->trigger();
    EXPECT_EQ(caption, QStringLiteral("Такса (съхранение) [редакция]"));
    EXPECT_DOUBLE_EQ(taxRow(5)[2].toDouble(), 250);

    // The first answer refuses the deletion and the row must survive; the second confirms it.
    rec.answer = mrNo;
    w.actnDelete->trigger();
    EXPECT_EQ(taxRow(5).size(), 5);
    rec.answer = mrYes;
    w.actnDelete->trigger();
    // Exactly the two confirmations were recorded, so adding and editing the row raised no
    // message.
    ASSERT_EQ(rec.seen.size(), 2);
    EXPECT_EQ(rec.seen[1].text, QStringLiteral("Моля, потвърдете изтриване!"));
    EXPECT_TRUE(taxRow(5).isEmpty());
    EXPECT_EQ(w.Model->rowCount(), 0);
}

}  // namespace
