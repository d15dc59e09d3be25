#include "BusinessUtils.h"
#include "CallParams.h"
#include "data/DM.h"
#include "TestDb.h"
#include "money/ChargeRules.h"
#include "contracts/EditContractForm.h"
#include "contracts/operations/ContractDocumentsPage.h"
#include "contracts/Photos.h"
#include "contracts/BlankContract.h"
#include "contracts/BlankContractForm.h"
#include "AppGlobals.h"
#include "contracts/PhotosPage.h"
#include "contracts/ThumbnailForm.h"
#include "settings/DocClausesForm.h"
#include "data/ShopCurrency.h"
#include "settings/TemplatesForm.h"
#include "db/DataSet.h"
#include "ui/BaseForm.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class EditContract : public ::testing::Test {
public:
    // Writes the dataset field directly, past the widgets and their focus handling. Public because
    // the case lambdas and setKind stand outside the class and could not reach a protected member.
    void set(const char* field, const QVariant& v) { ds->setField(QLatin1String(field), v); }

protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        ASSERT_TRUE(dm->StartUp());
        TestDb::FillTill(*dm);
        dm->UserIsAdmin = true;
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            messages << r.text;
            return answer;
        });
        ClearCallParams();
        dm->ExecSQL(QStringLiteral(
            "insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
            "values (7, 'Иван', 'Петров', 'Иванов', '8001010000', 'София', 'ул. Шипка 1', '123456789', 'София')"));
    }
    void TearDown() override
    {
        form.reset();
        ds.reset();
        SetMessageBoxHook(oldHook);
        ClearCallParams();
        SetShopCurrency(CURRENCY_LEVA);
        SetEuroSince(QDate());
    }

    // Opens the window as the register does: a new contract, or one by its id.
    void open(int contractId = 0)
    {
        // NewContractDataSet returns a raw pointer without a parent; ds takes ownership.
        ds.reset(TfrmEditContract::NewContractDataSet(dm.get(), nullptr));
        ds->setParam(QStringLiteral("ID"), contractId);
        ds->open();
        // An id of 0 means a new contract and needs an appended row; a real id edits the row that
        // the parameter selected. Either way the dataset is already in a writing state when the
        // form receives it.
        if (contractId == 0) ds->append();
        else ds->edit();
        form = std::make_unique<TfrmEditContract>(dm.get());
        // Stands in for the client register and picks nobody, so no second window opens.
        // ClientChosenFromRegisterThroughTheBoard replaces it after open().
        form->PickClient = [] { return 0; };
        // Has to be on the board before OpenContract runs, since a new contract gets its client
        // from there.
        PutCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), 7);
        form->OpenContract(ds.get());
        form->show();
        // Qt gives keyboard focus to widgets of the active window. Without activation, setFocus
        // would not deliver the focus-out events on which the amount and client number tests
        // depend.
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
    }

    // Types as an operator would: key events emit textEdited, which setText does not. The text is
    // selected first so that the new one replaces it. The caret stays in this field, so whatever
    // happens on leaving it runs only when another widget takes the focus, for example at the next
    // type() call.
    void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    // A complete draft of kind "Друго" typed into the window.
    void fillValid()
    {
        // Typing the loan and then the rate moves the focus out of the loan box, which can propose
        // tariff rates; the rate is therefore typed after the loan, so that the typed 10 is what
        // remains.
        type(form->eTerm, QStringLiteral("30"));
        type(form->eOwnAfter, QStringLiteral("30"));
        set("ITEM_DESCRIPTION", QStringLiteral("Часовник"));
        type(form->eLoan, QStringLiteral("1000"));
        type(form->eRate[0], QStringLiteral("10"));
        // Choosing the index in code does not emit activated, so the field INTEREST_TYPE is also
        // written directly on the next line.
        form->cbWay[0]->setCurrentIndex(form->cbWay[0]->findData(0));
        set("INTEREST_TYPE", 0);
        // Brings the window in step with the two fields that were written past it.
        form->ShowFields();
    }

    // Asks the database itself, not the window's dataset, so unsaved edits do not show up in the
    // result.
    QVariant dbValue(const QString& sql, const SqlArgs& args = {}) { return dm->SelectValue(sql, args); }
    // Last value handed out by counter 3, from which new contracts take their key.
    int counter3() { return dbValue(QStringLiteral("select VAL from COUNTERS where ID = 3")).toInt(); }

    // Puts a contract straight into the table, without the window and its checks. Loan and active
    // amount are 500, the rate is 10 of way 0, the kind is 3. A status above 2 also gets an end
    // date, a pay date and a PO number: status 3 gives 2024-03-20 and 15, status 2 leaves all
    // three null.
    void insertContract(int id, int no, int status, const QVariant& passedTo = QVariant(), int isAnnex = 0)
    {
        dm->ExecSQL(QStringLiteral(
                        "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                        "CONTRACT_TERM, CONTRACT_END, CONTRACT_PAY_DATE, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, INTEREST, INTEREST_TYPE, "
                        "OVERPAID_INTEREST, ITEM_TYPE, ITEM_DESCRIPTION, PASSED_TO_ID, IS_ANNEX, PO_NUMBER) values (:ID, :NO, 7, 1, :ST, "
                        "'2024-03-01 10:00', '2024-03-01', 30, :ENDD, :ENDD, 30, 500, 500, 10, 0, 0, 3, 'Телевизор', :PT, :AN, :PO)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), no}, {QStringLiteral("ST"), status},
                     {QStringLiteral("ENDD"), status > 2 ? QVariant(QDate(2024, 3, 20)) : QVariant()},
                     {QStringLiteral("PT"), passedTo}, {QStringLiteral("AN"), isAnnex},
                     {QStringLiteral("PO"), status > 2 ? QVariant(15) : QVariant()}});
    }

    // Declared first, so destroyed last: the directory is removed after the data module that uses
    // the database file in it.
    QTemporaryDir dir;
    AppPaths paths;
    // The data module holds a plain pointer to these settings, so they have to be declared before
    // dm and outlive it.
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TDataSet> ds;
    std::unique_ptr<TfrmEditContract> form;
    TMessageBoxHook oldHook;
    // Texts of all boxes since the test began or last cleared the list, in the order shown.
    QStringList messages;
    // Reply given to the next box. Tests set mrYes or mrNo before the action that asks.
    int answer = mrOk;
};

TEST_F(EditContract, NewContractTakesKeyFromCounter3AndProposesNextNumber)
{
    insertContract(900, 41, 2);
    // A continuation carries the number of the contract it continues, so 41 stands twice here. The
    // next number is still 42, one above the highest.
    insertContract(901, 41, 1, QVariant(), 1);
    // Read before open(), because opening a new contract already takes a key from the counter.
    const int before = counter3();
    open();
    EXPECT_EQ(form->CurrentId(), before + 1);
    EXPECT_EQ(counter3(), before + 1);
    EXPECT_EQ(ds->field(QStringLiteral("CONTRACT_NO")).toInt(), 42);
    EXPECT_EQ(form->eContractNo->text(), QStringLiteral("42"));
    EXPECT_EQ(ds->field(QStringLiteral("DOC_TYPE")).toInt(), 1);
    EXPECT_EQ(ds->field(QStringLiteral("ITEM_TYPE")).toInt(), 3);   // position 2 of the kinds: "Друго"
    EXPECT_EQ(form->lblClientName->text(), QStringLiteral("Иван Петров Иванов"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Заложен билет [нов]"));
}

// The window's total owed and the default dialog's asked price are two
// figures: each is named for what it is.
TEST_F(EditContract, TheTotalOwedIsNotCalledTheAskedPrice)
{
    open();
    bool total = false, asked = false;
    for (const QLabel* l : form->findChildren<QLabel*>()) {
        total = total || l->text() == QStringLiteral("Общо дължимо");
        asked = asked || l->text().startsWith(QStringLiteral("Търсена"));
    }
    EXPECT_TRUE(total);
    EXPECT_FALSE(asked);
}

TEST_F(EditContract, FirstContractOfEmptyDatabaseGetsNumberOne)
{
    // With no contract to count from, the proposal starts at 1 instead of coming out empty.
    open();
    EXPECT_EQ(ds->field(QStringLiteral("CONTRACT_NO")).toInt(), 1);
}

TEST_F(EditContract, LeavingAmountProposesTariffRates)
{
    const char* rows[] = {
        "insert into TAXES values (1, 1, 3, 0, 12, 0)",      // interest, "Друго", from 0: 12 % per term
        "insert into TAXES values (2, 1, 3, 500, 9, 1)",     // from 500: 9 % monthly
        "insert into TAXES values (3, 2, 0, 0, 0.5, 2)",     // storage fee of every kind: 0.5 % daily
        "insert into TAXES values (4, 3, 0, 0, 1.5, 4)",     // management fee, USE_INTEREST3 absent: still proposed
        "insert into TAXES values (5, 4, 0, 0, 2, 2)",       // overdue fee, USE_INTEREST4 = "0": not proposed
    };
    // Turns the short rows into full statements by putting the column list in front of the values:
    // "insert into TAXES values (1, ..." becomes "insert into TAXES (ID, TAX_TYPE, ...) values (1,
    // ...". The rows then do not depend on the column order of the table.
    for (const char* sql : rows) dm->ExecSQL(QString::fromUtf8(sql).replace(QStringLiteral("values ("),
        QStringLiteral("(ID, TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE) values (")));
    dm->WriteConfig(QStringLiteral("USE_INTEREST4"), QStringLiteral("0"));
    open();
    // A rate that no tariff row contains, so the check below can tell "left alone" from "proposed
    // again".
    type(form->eRate[0], QStringLiteral("3"));

    type(form->eLoan, QStringLiteral("abc"));
    form->eTerm->setFocus();   // leaving "Сума" with text that is no number
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("INTEREST")).toDouble(), 3.0);

    type(form->eLoan, QStringLiteral("600"));
    form->eTerm->setFocus();
    // If the focus did not move, the leave handling has not run and the checks below would fail
    // for a misleading reason; stop here instead.
    ASSERT_TRUE(form->eTerm->hasFocus());
    // 600 reaches the row that starts at 500, so its 9 with way 1 wins over the 12 of the row that
    // starts at 0.
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("INTEREST")).toDouble(), 9.0);
    EXPECT_EQ(ds->field(QStringLiteral("INTEREST_TYPE")).toInt(), 1);
    // The row for kind 0 applies although this contract is of kind 3.
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("INTEREST2")).toDouble(), 0.5);
    EXPECT_EQ(ds->field(QStringLiteral("INTEREST2_TYPE")).toInt(), 2);
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("INTEREST3")).toDouble(), 1.5);
    EXPECT_EQ(ds->field(QStringLiteral("INTEREST3_TYPE")).toInt(), 4);
    // Switched off by configuration, the fourth rate stays null and is not stored as zero, whereas
    // the third is filled although its box is hidden.
    EXPECT_TRUE(ds->field(QStringLiteral("INTEREST4")).isNull());
    EXPECT_EQ(form->eRate[0]->text(), QStringLiteral("9.000"));
    EXPECT_EQ(form->lblUnit[2]->text(), QStringLiteral("лв"));
    EXPECT_TRUE(form->eRate[2]->isHidden());   // slot 3 offered only with USE_INTEREST3 = "1"
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("ACTIVE_AMOUNT")).toDouble(), 600.0);

    type(form->eLoan, QStringLiteral("100"));
    form->eTerm->setFocus();
    // 100 is below 500, so the row from 0 applies again: 12 with way 0. A new amount replaces
    // rates that were proposed earlier.
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("INTEREST")).toDouble(), 12.0);
    EXPECT_EQ(ds->field(QStringLiteral("INTEREST_TYPE")).toInt(), 0);
}

// One set of typed values for the charge test. Numbers are kept as text because they are typed
// into the boxes and converted separately for the expected sums.
struct ChargeCase {
    const char* loan;
    const char* term;
    const char* rate1;
    // Way of charging, matched against the item data of the combo box and not against its
    // position.
    int way1;
    const char* rate2;
    int way2;
    // Whether the mark beside the first charge is expected, which tells that the minimum replaced
    // a smaller computed interest.
    bool minimumMark;
};

// Adds the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class EditContractCharges : public EditContract, public ::testing::WithParamInterface<ChargeCase> {};

// Expected sums come from the same Charge function that the shop uses. The test therefore covers
// how the window feeds term, loan, rate, way and minimum into it and how it shows the result, not
// the formula itself.
TEST_P(EditContractCharges, ShownSumsAreTheChargesOfTheTerm)
{
    const ChargeCase& c = GetParam();
    open();
    type(form->eTerm, QString::fromLatin1(c.term));
    type(form->eLoan, QString::fromLatin1(c.loan));
    type(form->eRate[0], QString::fromLatin1(c.rate1));
    type(form->eRate[1], QString::fromLatin1(c.rate2));
    form->cbWay[0]->setCurrentIndex(form->cbWay[0]->findData(c.way1));
    // The window reacts to activated, which Qt emits for a choice by the user and not for
    // setCurrentIndex, so the signal is sent by hand.
    emit form->cbWay[0]->activated(form->cbWay[0]->currentIndex());
    form->cbWay[1]->setCurrentIndex(form->cbWay[1]->findData(c.way2));
    emit form->cbWay[1]->activated(form->cbWay[1]->currentIndex());
    const double loan = QString::fromLatin1(c.loan).toDouble();
    const int term = QString::fromLatin1(c.term).toInt();
    const double min1 = ds->field(QStringLiteral("MIN_INTEREST")).toDouble();
    EXPECT_DOUBLE_EQ(min1, 2.0);   // the shop's minimum interest per contract
    // Term is passed twice, so the charge is asked for the full agreed term and not for a part of
    // it.
    const double c1 = Charge(term, term, loan, QString::fromLatin1(c.rate1).toDouble(), c.way1, min1);
    const double c2 = Charge(term, term, loan, QString::fromLatin1(c.rate2).toDouble(), c.way2,
                             ds->field(QStringLiteral("MIN_INTEREST2")).toDouble());
    EXPECT_EQ(form->eChargeSum[0]->text(), QString::asprintf("%.2f", c1));
    EXPECT_EQ(form->eChargeSum[1]->text(), QString::asprintf("%.2f", c2));
    // Summed from the unrounded-for-display charges and formatted once, as loan plus both charges.
    EXPECT_EQ(form->eSumAll->text(), QString::asprintf("%.2f", loan + c1 + c2));
    // isHidden looks at the label's own state. isVisible would also be false when a parent, such
    // as a tab page that is not in front, is not showing.
    EXPECT_EQ(!form->lblMinApplied[0]->isHidden(), c.minimumMark);
}

// Covers ways 0 to 5 over the two rates, a loan with odd cents, and the minimum. In the last case
// 1 % of 100 is 1.00, below the minimum of 2.00, so the mark has to appear; in the others the
// interest is above it.
INSTANTIATE_TEST_SUITE_P(Cases, EditContractCharges,
                         ::testing::Values(ChargeCase{"1000", "30", "10", 0, "0.5", 2, false},
                                           ChargeCase{"1000", "30", "10", 1, "2", 4, false},
                                           ChargeCase{"1000", "60", "10", 3, "15", 5, false},
                                           ChargeCase{"333.33", "17", "7.5", 0, "0.15", 2, false},
                                           ChargeCase{"100", "30", "1", 0, "0", 0, true}));

// One way of breaking a complete draft, with the message that must follow.
struct ValidateCase {
    // Becomes the end of the test name, so it has to be unique in the suite and made of characters
    // gtest accepts in names, with no spaces or dashes.
    const char* name;
    // Runs after fillValid on an open window and changes dataset fields through the public set().
    std::function<void(EditContract&)> spoil;
    const char* message;   // nullptr: saved
};

class EditContractValidate : public EditContract, public ::testing::WithParamInterface<ValidateCase> {};

// Starts from a draft that would be saved, spoils it and saves. Because all else is valid, the
// message can only come from the change made by the case.
TEST_P(EditContractValidate, FirstFailureShowsItsMessage)
{
    const ValidateCase& c = GetParam();
    // Occupies number 5 for the duplicate cases. The new contract is proposed 6, so the unspoiled
    // draft still passes.
    insertContract(900, 5, 2);
    open();
    fillValid();
    c.spoil(*this);
    // Drops anything shown while opening and typing, so that the count below belongs to
    // SaveContract.
    messages.clear();
    const bool saved = form->SaveContract();
    // Looks for the row by the key the window already holds; on a refusal there must be none, even
    // though the key was taken from the counter.
    const int rows = dbValue(QStringLiteral("select count(*) from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), form->CurrentId()}}).toInt();
    if (!c.message) {
        EXPECT_TRUE(saved) << messages.join(u'|').toStdString();
        EXPECT_EQ(rows, 1);
        EXPECT_TRUE(messages.isEmpty());
        return;
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(rows, 0);
    // Exactly one box: checking stops at the first failure instead of listing them all. The
    // assertion also protects first() from an empty list.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QString::fromUtf8(c.message));
}

// Changes the kind and nothing else, so the fields which the new kind requires are still empty.
void setKind(EditContract& t, int kind) { t.set("ITEM_TYPE", kind); }

// The cases also fix the order of the checks. ZeroTermBeforeMissingKind breaks two fields and
// expects the message of the term. The technics cases fill one field more each time, so model,
// year and serial number are asked for in that order. A repeated number is refused for an ordinary
// contract but accepted once IS_ANNEX is 1. When adding a check to the window, add its case at the
// matching place and make sure fillValid still satisfies it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditContractValidate,
    ::testing::Values(
        ValidateCase{"Valid", [](EditContract&) {}, nullptr},
        ValidateCase{"NoNumber", [](EditContract& t) { t.set("CONTRACT_NO", QVariant()); },
                     "Полето \"Заложен билет №\" трябва да бъдe попълнено!"},
        ValidateCase{"DuplicateNumber", [](EditContract& t) { t.set("CONTRACT_NO", 5); },
                     "Полето \"Заложен билет №\" съдържа повтаряща се стойност!"},
        ValidateCase{"DuplicateNumberOfContinuation", [](EditContract& t) { t.set("CONTRACT_NO", 5); t.set("IS_ANNEX", 1); }, nullptr},
        ValidateCase{"NoTime", [](EditContract& t) { t.set("CONTRACT_TIME", QVariant()); },
                     "Полето \"Дата и час\" трябва да бъдe попълнено!"},
        ValidateCase{"NoTerm", [](EditContract& t) { t.set("CONTRACT_TERM", QVariant()); },
                     "Полето \"Срок\" трябва да бъдe попълнено!"},
        ValidateCase{"ZeroTermBeforeMissingKind", [](EditContract& t) { t.set("CONTRACT_TERM", 0); t.set("ITEM_TYPE", QVariant()); },
                     "Полето \"Срок\" съдържа невалидна стойност!"},
        ValidateCase{"NoKind", [](EditContract& t) { t.set("ITEM_TYPE", QVariant()); }, "Изберете тип на залога!"},
        ValidateCase{"TechnicsNoDescription", [](EditContract& t) { setKind(t, 1); t.set("ITEM_DESCRIPTION", QVariant()); },
                     "Попълнете Залог!"},
        ValidateCase{"TechnicsNoModel", [](EditContract& t) { setKind(t, 1); }, "Попълнете Модел!"},
        ValidateCase{"TechnicsNoYear", [](EditContract& t) { setKind(t, 1); t.set("ITEM_MODEL", QStringLiteral("X1")); },
                     "Попълнете Година на производство!"},
        ValidateCase{"TechnicsNoSerial",
                     [](EditContract& t) { setKind(t, 1); t.set("ITEM_MODEL", QStringLiteral("X1")); t.set("ITEM_YEAR", QStringLiteral("2019")); },
                     "Попълнете Сериен номер!"},
        ValidateCase{"VehicleNoRegNo", [](EditContract& t) { setKind(t, 2); }, "Попълнете Регистрационен номер!"},
        ValidateCase{"VehicleNoChassis", [](EditContract& t) { setKind(t, 2); t.set("AUTO_REGNO", QStringLiteral("СА1234")); },
                     "Попълнете Номер на шасито!"},
        ValidateCase{"VehicleNoMotor",
                     [](EditContract& t) { setKind(t, 2); t.set("AUTO_REGNO", QStringLiteral("СА1234")); t.set("AUTO_CHASSISNO", QStringLiteral("W")); },
                     "Попълнете Номер на мотора!"},
        ValidateCase{"VehicleNoLoad",
                     [](EditContract& t) {
                         setKind(t, 2);
                         // Load, spare tires and mileage are all empty here; the message about the
                         // load shows that it is checked before the other two.
                         for (const char* f : {"AUTO_REGNO", "AUTO_CHASSISNO", "AUTO_MOTORNO"}) t.set(f, QStringLiteral("1"));
                     },
                     "Попълнете Полезен товар!"},
        ValidateCase{"VehicleNoTires",
                     [](EditContract& t) {
                         setKind(t, 2);
                         // Leaves AUTO_TIRES as the one missing field. Together with the next
                         // case, which leaves out the mileage, both are shown to be required, but
                         // not which of them is checked first.
                         for (const char* f : {"AUTO_REGNO", "AUTO_CHASSISNO", "AUTO_MOTORNO", "AUTO_LOAD", "AUTO_MILEAGE"}) t.set(f, QStringLiteral("1"));
                     },
                     "Попълнете Брой резервни гуми!"},
        ValidateCase{"VehicleNoMileage",
                     [](EditContract& t) {
                         setKind(t, 2);
                         for (const char* f : {"AUTO_REGNO", "AUTO_CHASSISNO", "AUTO_MOTORNO", "AUTO_LOAD", "AUTO_TIRES"}) t.set(f, QStringLiteral("1"));
                     },
                     "Попълнете Показание на километража!"},
        ValidateCase{"OtherNoDescription", [](EditContract& t) { t.set("ITEM_DESCRIPTION", QVariant()); }, "Попълнете Залог!"},
        ValidateCase{"NoLoan", [](EditContract& t) { t.set("LOAN", QVariant()); }, "Полето \"Сума\" трябва да бъдe попълнено!"},
        ValidateCase{"ZeroLoan", [](EditContract& t) { t.set("LOAN", 0.0); }, "Полето \"Сума\" съдържа невалидна стойност!"},
        ValidateCase{"NegativeLoan", [](EditContract& t) { t.set("LOAN", -5.0); }, "Полето \"Сума\" съдържа невалидна стойност!"},
        ValidateCase{"LoanTooLargeToPrint", [](EditContract& t) { t.set("LOAN", 999999999999.0); },
                     "Полето \"Сума\" съдържа невалидна стойност!"},
        ValidateCase{"NoInterest", [](EditContract& t) { t.set("INTEREST", QVariant()); }, "Полето \"Лихва\" трябва да бъдe попълнено!"},
        ValidateCase{"NoOwnAfter", [](EditContract& t) { t.set("OWN_AFTER_DAYS", QVariant()); },
                     "Полето \"Става собств. след\" трябва да бъдe попълнено!"},
        ValidateCase{"ZeroOwnAfter", [](EditContract& t) { t.set("OWN_AFTER_DAYS", 0); },
                     "Полето \"Става собств. след\" съдържа невалидна стойност!"}),
    [](const ::testing::TestParamInfo<ValidateCase>& i) { return std::string(i.param.name); });

TEST_F(EditContract, SaveWritesDraftWithDefaultsAndKeepsWindowOpen)
{
    open();
    fillValid();
    set("STORAGE_INFO", QStringLiteral("Сейф 2"));
    ASSERT_TRUE(form->SaveContract()) << messages.join(u'|').toStdString();
    EXPECT_TRUE(form->isVisible());
    // After saving, the dataset is put back into editing, so further typing goes to the same row
    // without reopening the window.
    EXPECT_EQ(ds->state(), TDataSet::State::Edit);
    // The results below are read by position, so a column added here has to go at the end or the
    // indexes must be renumbered.
    const QVariantList r = dm->SelectValues(QStringLiteral(
        "select STATUS, IS_OWNER, CURRENCY, CONTRACT_DATE, CONTRACT_CASHOUT_DATE, ACTIVE_AMOUNT_DATE, LOAN, ACTIVE_AMOUNT, "
        "PAID_BEFORE_TERM, OVERDUE_INTEREST, OVERPAID_INTEREST, PAY_BEFORE_TERM_INTEREST, INTEREST2_TYPE, INTEREST4_TYPE, "
        "CLIENT_ID, CONTRACT_NO, MIN_INTEREST, IS_ANNEX, DOC_TYPE, ITEM_DESCRIPTION, CONTRACT_TIME, USER_ID "
        "from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), form->CurrentId()}});
    ASSERT_FALSE(r.isEmpty());
    // The expected day comes from the saved CONTRACT_TIME and not from the clock, so a run across
    // midnight does not break the date checks.
    const QDate day = r.value(20).toDateTime().date();
    EXPECT_EQ(r.value(0).toInt(), 1);
    EXPECT_EQ(r.value(1).toInt(), 1);
    EXPECT_EQ(r.value(2).toInt(), 1);
    EXPECT_EQ(r.value(3).toDate(), day);
    EXPECT_EQ(r.value(4).toDate(), day);
    EXPECT_EQ(r.value(5).toDate(), day);
    EXPECT_DOUBLE_EQ(r.value(6).toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(r.value(7).toDouble(), 1000.0);
    // Columns 8 to 11 are the four interest sums. The null check is needed because a null converts
    // to 0.0 as well and would pass the comparison alone.
    for (int i = 8; i <= 11; ++i) {
        EXPECT_FALSE(r.value(i).isNull()) << i;
        EXPECT_DOUBLE_EQ(r.value(i).toDouble(), 0.0) << i;
    }
    // Rates 2 and 4 were not filled in, and their way is stored as -1, distinct from way 0, which
    // is a real choice.
    EXPECT_EQ(r.value(12).toInt(), -1);
    EXPECT_EQ(r.value(13).toInt(), -1);
    EXPECT_EQ(r.value(14).toInt(), 7);
    EXPECT_EQ(r.value(15).toInt(), 1);
    EXPECT_DOUBLE_EQ(r.value(16).toDouble(), 2.0);
    EXPECT_EQ(r.value(17).toInt(), 0);
    EXPECT_EQ(r.value(18).toInt(), 1);
    EXPECT_EQ(r.value(19).toString(), QStringLiteral("Часовник"));
    EXPECT_FALSE(r.value(21).isNull());
    // Saving also remembers the storage place in recent list 1001, with the latest entry first.
    EXPECT_EQ(dm->ReadMRU(1001).value(0), QStringLiteral("Сейф 2"));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Предварителен"));
    EXPECT_EQ(form->lblClientName->text(), QStringLiteral("Иван Петров Иванов"));
    // Saving again changes the same row.
    type(form->eLoan, QStringLiteral("1200"));
    ASSERT_TRUE(form->SaveContract());
    EXPECT_DOUBLE_EQ(dbValue(QStringLiteral("select LOAN from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), form->CurrentId()}}).toDouble(), 1200.0);
    // The second save updated the row instead of inserting another.
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from CONTRACTS")).toInt(), 1);
}

// Closing a contract that was saved and not changed since asks nothing; one
// changed after the save still asks.
TEST_F(EditContract, ClosingASavedUnchangedContractAsksNothing)
{
    for (const bool changeAfter : {false, true}) {
        SCOPED_TRACE(changeAfter ? "changed after the save" : "unchanged");
        messages.clear();
        open();
        fillValid();
        ASSERT_TRUE(form->SaveContract()) << messages.join(u'|').toStdString();
        QCoreApplication::processEvents();
        // looking through the pages changes nothing
        for (int i = form->pcPages->count() - 1; i >= 0; --i) {
            form->pcPages->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        if (changeAfter) type(form->eLoan, QStringLiteral("1300"));
        messages.clear();
        answer = mrNo;
        form->close();
        QCoreApplication::processEvents();
        if (changeAfter) {
            EXPECT_EQ(messages, QStringList{QStringLiteral("Отказвате ли се от направените промени?")});
            EXPECT_TRUE(form->isVisible());
            answer = mrYes;
            form->close();
        } else {
            EXPECT_EQ(messages, QStringList()) << messages.join(u'|').toStdString();
            EXPECT_FALSE(form->isVisible());
        }
        answer = mrOk;
        form.reset();
        ds.reset();
        dm->ExecSQL(QStringLiteral("delete from CONTRACTS"));
    }
}

// Signed in the window and closed: nothing to ask.
TEST_F(EditContract, ClosingAContractJustSignedAsksNothing)
{
    open();
    fillValid();
    ASSERT_TRUE(form->SaveContract());
    ASSERT_TRUE(form->SignContract()) << messages.join(u'|').toStdString();
    QCoreApplication::processEvents();
    messages.clear();
    answer = mrNo;
    form->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList()) << messages.join(u'|').toStdString();
    EXPECT_FALSE(form->isVisible());
    answer = mrYes;
    if (form->isVisible()) form->close();
}

// A contract opened from the register and closed without a change asks nothing, whatever its status.
TEST_F(EditContract, ClosingAnOpenedUnchangedContractAsksNothing)
{
    for (int status : {1, 2, 3, 4}) {
        SCOPED_TRACE(status);
        insertContract(10 + status, 10 + status, status);
        messages.clear();
        open(10 + status);
        for (int i = form->pcPages->count() - 1; i >= 0; --i) {
            form->pcPages->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        messages.clear();
        answer = mrNo;
        form->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(messages, QStringList()) << messages.join(u'|').toStdString();
        EXPECT_FALSE(form->isVisible());
        answer = mrOk;
        if (form->isVisible()) {
            answer = mrYes;
            form->close();
        }
        form.reset();
        ds.reset();
    }
}

// Only the page chosen is painted: a change of the pledge's kind while
// "Плащания" is open does not bring the fields of "Предмет на Сделката" over it.
TEST_F(EditContract, OnlyTheCurrentPageIsShown)
{
    open();
    form->pcPages->setCurrentIndex(1);
    QCoreApplication::processEvents();
    for (int kind : {1, 2, 10, 3}) {
        // as the operator's choice in the list does it
        const int i = form->cbItemType->findData(kind);
        ASSERT_GE(i, 0);
        form->cbItemType->setCurrentIndex(i);
        emit form->cbItemType->activated(i);
        QCoreApplication::processEvents();
        for (int i = 0; i < form->pcPages->count(); ++i)
            EXPECT_EQ(form->pcPages->widget(i)->isVisible(), i == 1) << "page " << i << " with kind " << kind;
    }
}

TEST_F(EditContract, SigningSetsActiveStatusAndNextExpenseOrderNumber)
{
    dm->WriteConfig(QStringLiteral("RO_NUMBER"), QStringLiteral("125"));
    open();
    fillValid();
    // Refused while the contract is not stored, and without using up an order number: the signing
    // below still gets 125.
    EXPECT_FALSE(form->SignContract());   // not saved yet
    ASSERT_TRUE(form->SaveContract());
    ASSERT_TRUE(form->btnSign->isEnabled());
    ASSERT_TRUE(form->SignContract()) << messages.join(u'|').toStdString();
    const QVariantList r = dm->SelectValues(QStringLiteral("select STATUS, RO_NUMBER, ACTIVE_AMOUNT, PAID_BEFORE_TERM from CONTRACTS where ID = :ID"),
                                            {{QStringLiteral("ID"), form->CurrentId()}});
    EXPECT_EQ(r.value(0).toInt(), 2);
    // The contract takes the configured number as it stands and the configuration moves on by one,
    // 125 to 126.
    EXPECT_EQ(r.value(1).toInt(), 125);
    EXPECT_DOUBLE_EQ(r.value(2).toDouble(), 1000.0);
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("RO_NUMBER"), QString()), QStringLiteral("126"));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Активен"));
    // Signing locks the subject page. Further changes need the editing mode, whose button is now
    // enabled.
    EXPECT_FALSE(form->tsSubject->isEnabled());
    EXPECT_TRUE(form->btnEditMode->isEnabled());
    EXPECT_FALSE(form->btnSign->isEnabled());
}

// A draft made before the shop went over to euro was converted whole; signed
// afterwards, its euro loan is paid out today, not on the leva day it was made.
TEST_F(EditContract, ADraftOfALevaDaySignedAfterTheChangeToEuroPaysOutToday)
{
    // Both days come from one reading of the clock, so the draft lies exactly three days before
    // the change.
    const QDate today = QDate::currentDate(), made = today.addDays(-3);
    insertContract(900, 9, 1);
    // insertContract writes fixed dates of 2024; the draft has to lie shortly before the change to
    // euro, so all its dates are moved.
    dm->ExecSQL(QStringLiteral("update CONTRACTS set CONTRACT_TIME = :T, CONTRACT_DATE = :D, CONTRACT_CASHOUT_DATE = :D, "
                               "ACTIVE_AMOUNT_DATE = :D where ID = 900"),
                {{QStringLiteral("T"), QDateTime(made, QTime(10, 0))}, {QStringLiteral("D"), made}});
    // Leaves a single known balance of 1000 leva on the draft's day, from which UpdateStartCash
    // works out the days after it.
    dm->ExecSQL(QStringLiteral("delete from START_CASH"));
    dm->ExecSQL(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, 1000, 1)"),
                {{QStringLiteral("D"), made}});
    dm->UpdateStartCash();
    // Has to come after the draft and the cash are in place, since it converts what is stored at
    // that moment.
    ConvertShopToEuro(*dm, today);
    // Taken after the conversion and before signing, as the base for the payout check: 1000 leva
    // are about 511.29 euro.
    const double startToday = dm->EndOfDayCash(today);
    ASSERT_DOUBLE_EQ(startToday, LevaToEuro(1000));

    open(900);
    messages.clear();
    ASSERT_TRUE(form->SignContract()) << messages.join(u'|').toStdString();
    const QVariantList r =
        dm->SelectValues(QStringLiteral("select STATUS, LOAN, CONTRACT_CASHOUT_DATE, CONTRACT_DATE from CONTRACTS where ID = 900"));
    EXPECT_EQ(r.value(0).toInt(), 2);
    EXPECT_DOUBLE_EQ(r.value(1).toDouble(), LevaToEuro(500));
    EXPECT_EQ(r.value(2).toDate(), today);
    EXPECT_EQ(r.value(3).toDate(), made);   // the contract keeps its day
    // paid out of today's euro, the leva day untouched
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(today), roundx(2, startToday - LevaToEuro(500)));
    // Had the payout been booked on the draft's own day, a euro sum would have been taken from
    // this leva balance.
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(made), 1000);

    // its history: a payment of a leva day shown in euro, as stored in the table
    dm->ExecSQL(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                               "PAYMENT_PREPAY, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) "
                               "values (1, 900, :D, 195.58, 19.56, 0, 500, :D, 10, 0)"),
                {{QStringLiteral("D"), made}});
    // Opened again so that the payment inserted just now is read into the history.
    open(900);
    ASSERT_EQ(form->qContractPayments->recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->qContractPayments->field(QStringLiteral("PAYMENT_LOAN")).toDouble(), 100.00);
    EXPECT_DOUBLE_EQ(form->qContractPayments->field(QStringLiteral("PAYMENT_INTEREST")).toDouble(), 10.00);
    EXPECT_DOUBLE_EQ(form->qContractPayments->field(QStringLiteral("LOAN_AMOUNT")).toDouble(), LevaToEuro(500));
    // Conversion happens for display alone: the window shows 100.00 while the table still holds
    // 195.58.
    EXPECT_DOUBLE_EQ(dbValue(QStringLiteral("select PAYMENT_LOAN from CONTRACT_PAYMENTS where ID = 1")).toDouble(), 195.58);

    // a contract made now is made in euro
    open();
    fillValid();
    ASSERT_TRUE(form->SaveContract()) << messages.join(u'|').toStdString();
    EXPECT_EQ(dbValue(QStringLiteral("select CURRENCY from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), form->CurrentId()}})
                  .toInt(),
              CURRENCY_EURO);
}

// "Документи": each button says which paper it prints, so a payment with a
// receipt and an advance receipt no longer shows two identical "Печат".
TEST_F(EditContract, EveryPrintButtonOfTheDocumentsPageNamesItsPaper)
{
    insertContract(900, 9, 2);
    const char* payments =
        "insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, PAYMENT_PREPAY, "
        "LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (:ID, 900, '2024-03-05', :L, :I, :P, 500, '2024-03-01', 10, 0)";
    struct Pay { int id; double loan, interest, prepay; QStringList buttons; };
    const Pay pays[] = {
        {1, 100, 10, 25, {QStringLiteral("Прих. Ордер"), QStringLiteral("Предплащане")}},
        {2, 50, 0, 0, {QStringLiteral("Прих. Ордер")}},
        {3, 0, 0, 30, {QStringLiteral("Предплащане")}},
    };
    for (const Pay& p : pays)
        dm->ExecSQL(QString::fromLatin1(payments), {{QStringLiteral("ID"), p.id}, {QStringLiteral("L"), p.loan},
                                                    {QStringLiteral("I"), p.interest}, {QStringLiteral("P"), p.prepay}});
    dm->ExecSQL(QStringLiteral("insert into CONTRACT_ADDONS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, LOAN_AMOUNT, "
                               "LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) values (4, 900, '2024-03-06', 80, 0, 500, '2024-03-01', 10, 0)"));
    open(900);
    form->tsDocuments->Rebuild();
    auto captions = [&](const QString& line) {
        QStringList out;
        QWidget* w = form->tsDocuments->findChild<QWidget*>(line);
        if (!w) return QStringList{QStringLiteral("<no line>")};
        for (QPushButton* b : w->findChildren<QPushButton*>()) out << b->text();
        return out;
    };
    EXPECT_EQ(captions(QStringLiteral("prnBilet")), (QStringList{QStringLiteral("Зал. Билет"), QStringLiteral("Разх. Ордер")}));
    for (const Pay& p : pays) EXPECT_EQ(captions(QStringLiteral("prnPayments%1").arg(p.id)), p.buttons) << p.id;
    EXPECT_EQ(captions(QStringLiteral("prnAddon4")), QStringList{QStringLiteral("Анекс")});
    for (QPushButton* b : form->tsDocuments->findChildren<QPushButton*>()) {
        EXPECT_NE(b->text(), QStringLiteral("Печат"));
        EXPECT_TRUE(b->toolTip().endsWith(b->text())) << b->toolTip().toStdString();
    }
}

TEST_F(EditContract, SigningThatFailsValidationStillSpendsTheNumber)
{
    dm->WriteConfig(QStringLiteral("RO_NUMBER"), QStringLiteral("7"));
    open();
    fillValid();
    ASSERT_TRUE(form->SaveContract());
    set("OWN_AFTER_DAYS", 0);
    EXPECT_FALSE(form->SignContract());
    // The number is taken before the checks run and is not given back: 7 has become 8 although the
    // contract stays a draft.
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("RO_NUMBER"), QString()), QStringLiteral("8"));
    EXPECT_EQ(dbValue(QStringLiteral("select STATUS from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), form->CurrentId()}}).toInt(), 1);
}

TEST_F(EditContract, GroupPledgeWritesItemsAndLoanIsTheirSum)
{
    open();
    fillValid();
    form->cbItemType->setCurrentIndex(form->cbItemType->findData(10));
    // Kind 10 is the group pledge. The signal has to be sent by hand, since the panels are
    // switched in answer to the user's choice.
    emit form->cbItemType->activated(form->cbItemType->currentIndex());
    EXPECT_FALSE(form->pnlItems->isHidden());
    EXPECT_TRUE(form->pnlTechnics->isHidden());
    // Values are rounded to cents before they are added: twice 10.004 gives 20.00, while rounding
    // the sum 20.008 would give 20.01.
    ASSERT_TRUE(form->AddItem(QStringLiteral("Пръстен"), 10.004));
    ASSERT_TRUE(form->AddItem(QStringLiteral("Верижка"), 10.004));
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("LOAN")).toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("ACTIVE_AMOUNT")).toDouble(), 20.0);
    EXPECT_EQ(form->eLoan->text(), QStringLiteral("20.00"));
    // The description is built from the lines in their order, joined by "; ", and the loan and
    // active amount follow the lines too. What fillValid typed for them is replaced.
    EXPECT_EQ(ds->field(QStringLiteral("ITEM_DESCRIPTION")).toString(), QStringLiteral("Пръстен; Верижка"));
    ASSERT_TRUE(form->AddItem(QStringLiteral("Обеци"), 0));   // a zero value changes no loan
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("LOAN")).toDouble(), 20.0);
    ASSERT_TRUE(form->SaveContract()) << messages.join(u'|').toStdString();
    const auto items = dm->SelectRows(QStringLiteral("select DESCRIPTION, ITEM_VALUE from CONTRACT_ITEMS where CONTRACT_ID = :ID order by ID"),
                                      {{QStringLiteral("ID"), form->CurrentId()}});
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].value(0).toString(), QStringLiteral("Пръстен"));
    EXPECT_DOUBLE_EQ(dbValue(QStringLiteral("select LOAN from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), form->CurrentId()}}).toDouble(), 20.0);
    // RemoveItem acts on the current row of the grid, so the row has to be chosen first.
    form->gridItems->setCurrentIndex(form->gridItems->model()->index(0, 0));
    ASSERT_TRUE(form->RemoveItem());
    // The lines left are worth 10.00 and 0, and both loan and description are built again from
    // them.
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("LOAN")).toDouble(), 10.0);
    EXPECT_EQ(ds->field(QStringLiteral("ITEM_DESCRIPTION")).toString(), QStringLiteral("Верижка; Обеци"));
    // a row is corrected in place: chosen, its values in the boxes, written back
    form->gridItems->setCurrentIndex(form->gridItems->model()->index(1, 0));
    // The edit boxes are filled by a click, which making the index current does not emit.
    emit form->gridItems->clicked(form->gridItems->currentIndex());
    EXPECT_EQ(form->eItemDescription->text(), QStringLiteral("Обеци"));
    ASSERT_TRUE(form->UpdateItem(QStringLiteral("Обеци злато"), 15));
    // 10.00 of the first line plus the corrected 15. The count of two below shows that the line
    // was changed and not added again.
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("LOAN")).toDouble(), 25.0);
    EXPECT_EQ(ds->field(QStringLiteral("ITEM_DESCRIPTION")).toString(), QStringLiteral("Верижка; Обеци злато"));
    EXPECT_EQ(form->qContractItems->recordCount(), 2);
}

TEST_F(EditContract, ItemsOfAnAbandonedNewContractAreRemoved)
{
    open();
    set("ITEM_TYPE", 10);
    // Added while the contract itself has not been saved yet.
    ASSERT_TRUE(form->AddItem(QStringLiteral("Пръстен"), 50));
    // Kept before leaving, as the lines are looked up by this key afterwards.
    const int id = form->CurrentId();
    answer = mrYes;   // "Отказвате ли се от направените промени?"
    // Leaves by the same route as a closed dialog. After the answer yes, no line may remain for a
    // contract that never existed.
    form->reject();
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from CONTRACT_ITEMS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 0);
}

TEST_F(EditContract, NumberTakenMeanwhileByAnotherWorkstationIsNotReused)
{
    open();
    fillValid();
    ASSERT_EQ(ds->field(QStringLiteral("CONTRACT_NO")).toInt(), 1);
    // Another workstation saves its contract with the same proposed number first.
    insertContract(950, 1, 1);
    // A proposed number that was taken in the meantime is replaced by the next free one, 2, and
    // the save goes on. This differs from the DuplicateNumber case, where a number already in use
    // was entered over the proposal and the save is refused.
    ASSERT_TRUE(form->SaveContract());
    EXPECT_EQ(dbValue(QStringLiteral("select CONTRACT_NO from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), form->CurrentId()}}).toInt(), 2);
    EXPECT_EQ(form->eContractNo->text(), QStringLiteral("2"));
    // The operator has to be told, because the number on the screen changed during the save.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("номер 2")));
}

// One ended contract and whether it may become active again.
struct ReturnCase {
    // Used as the end of the test name, under the same limits as the name in ValidateCase.
    const char* name;
    int status;
    // Whether contract 801 continues this one, linked through PASSED_TO_ID.
    bool successor;
    // Whether the goods row carries a sale date and price.
    bool soldGoods;
    const char* refusal;   // nullptr: returned to active
};

class EditContractReturn : public EditContract, public ::testing::WithParamInterface<ReturnCase> {};

// For a contract that has ended, SignContract does the reverse of closing: it asks, then makes it
// active. The test covers the lock before editing mode, the two refusals and the fields that are
// cleared.
TEST_P(EditContractReturn, ReturnToActive)
{
    const ReturnCase& c = GetParam();
    insertContract(800, 3, c.status, c.successor ? QVariant(801) : QVariant());
    if (c.successor) insertContract(801, 3, 2, QVariant(), 1);
    // Inserted for each case, the redeemed one included, so that a count of 0 afterwards means
    // deleted and a count of 1 means untouched.
    dm->ExecSQL(QStringLiteral(
                    "insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, DESCRIPTION, "
                    "MIN_SALE_PRICE, SOLD_DATE, SOLD_PRICE) values (1, 800, 3, 7, 'Иван Петров Иванов', '2024-04-01', 'Телевизор', 600, :SD, :SP)"),
                {{QStringLiteral("SD"), c.soldGoods ? QVariant(QDate(2024, 4, 5)) : QVariant()},
                 {QStringLiteral("SP"), c.soldGoods ? QVariant(650.0) : QVariant()}});
    open(800);
    EXPECT_FALSE(form->tsSubject->isEnabled());
    EXPECT_FALSE(form->btnSign->isEnabled());
    EXPECT_FALSE(form->SignContract());   // only in editing mode
    // The window opens locked; this is the step that enables both the subject page and the button
    // used for the return.
    ASSERT_TRUE(form->EnterEditMode());
    EXPECT_TRUE(form->tsSubject->isEnabled());
    EXPECT_TRUE(form->btnSign->isEnabled());
    messages.clear();
    answer = mrYes;
    const bool done = form->SignContract();
    const QVariantList r = dm->SelectValues(QStringLiteral("select STATUS, CONTRACT_END, PO_NUMBER, PASSED_TO_ID from CONTRACTS where ID = 800"));
    const int goods = dbValue(QStringLiteral("select count(*) from OBTAINED_GOODS where CONTRACT_ID = 800")).toInt();
    if (c.refusal) {
        EXPECT_FALSE(done);
        // A single message shows that the refusal came before the question: the operator is not
        // asked to confirm something that cannot be done.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.first(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(r.value(0).toInt(), c.status);
        EXPECT_EQ(goods, 1);
        return;
    }
    EXPECT_TRUE(done);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QStringLiteral("Желаете ли да върнете договора в статус \"АКТИВЕН\"?"));
    EXPECT_EQ(r.value(0).toInt(), 2);
    // The end date and the PO number belong to the closing, so both go back to null with the
    // status.
    EXPECT_TRUE(r.value(1).isNull());
    EXPECT_TRUE(r.value(2).isNull());
    // Unsold goods that the shop had obtained from the contract leave the stock, as the pledge is
    // running again.
    EXPECT_EQ(goods, 0);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Активен"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditContractReturn,
    ::testing::Values(
        ReturnCase{"DefaultedWithUnsoldGoods", 4, false, false, nullptr},
        ReturnCase{"Redeemed", 3, false, false, nullptr},
        ReturnCase{"ProlongedHasSuccessor", 3, true, false,
                   "Договорът е продължен с друг договор и не може да бъде върнат в статус \"АКТИВЕН\"!"},
        ReturnCase{"GoodsSold", 4, false, true,
                   "Стоки по договора са продадени или бракувани и той не може да бъде върнат в статус \"АКТИВЕН\"!"}),
    [](const ::testing::TestParamInfo<ReturnCase>& i) { return std::string(i.param.name); });

// A contract redeemed in leva before the shop went over to euro and made
// active again after it owes euro: its amounts go over as the change took
// every open contract's, in the same unit of work as the return.
TEST_F(EditContract, ReturnedToActiveAfterTheChangeToEuroOwesEuro)
{
    insertContract(800, 3, 3);
    // The second rate is charged as an amount of leva per day, so unlike the percentage in
    // INTEREST it has to be converted too.
    dm->ExecSQL(QStringLiteral("update CONTRACTS set CURRENCY = 1, MIN_INTEREST = 3.33, INTEREST2 = 1.5, INTEREST2_TYPE = :W "
                               "where ID = 800"),
                {{QStringLiteral("W"), CHARGE_LEVA_PER_DAY}});
    // Switches the shop without calling ConvertShopToEuro, so the row keeps CURRENCY 1 and its
    // leva figures until the return converts them.
    SetShopCurrency(CURRENCY_EURO);   // the fixture puts leva back
    SetEuroSince(QDate::currentDate());
    open(800);
    ASSERT_TRUE(form->EnterEditMode());
    answer = mrYes;
    ASSERT_TRUE(form->SignContract());
    const QVariantList r = dm->SelectValues(QStringLiteral(
        "select STATUS, CURRENCY, LOAN, ACTIVE_AMOUNT, MIN_INTEREST, INTEREST, INTEREST2 from CONTRACTS where ID = 800"));
    EXPECT_EQ(r.value(0).toInt(), 2);
    EXPECT_EQ(r.value(1).toInt(), CURRENCY_EURO);
    EXPECT_DOUBLE_EQ(r.value(2).toDouble(), 500);                  // paid out in leva, as signed
    EXPECT_DOUBLE_EQ(r.value(3).toDouble(), LevaToEuro(500));
    EXPECT_DOUBLE_EQ(r.value(4).toDouble(), LevaToEuro(3.33));
    EXPECT_DOUBLE_EQ(r.value(5).toDouble(), 10);                   // a percentage
    EXPECT_DOUBLE_EQ(r.value(6).toDouble(), LevaToEuro(1.5));      // leva a day
    // the window goes on with the converted figures, and saving them changes nothing
    EXPECT_DOUBLE_EQ(form->DataSet()->field(QStringLiteral("ACTIVE_AMOUNT")).toDouble(), LevaToEuro(500));
    // A save after the return must not convert a second time: 500 leva are about 255.65 euro, and
    // another pass would make about 130.71 of it.
    ASSERT_TRUE(form->SaveContract());
    EXPECT_DOUBLE_EQ(dbValue(QStringLiteral("select ACTIVE_AMOUNT from CONTRACTS where ID = 800")).toDouble(), LevaToEuro(500));
}

TEST_F(EditContract, ClientChosenFromRegisterThroughTheBoard)
{
    dm->ExecSQL(QStringLiteral(
        "insert into CLIENTS (ID, FIRST_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
        "values (8, 'Мария', 'Георгиева', '9002020000', 'Варна', 'бул. Приморски 5', '987654321', 'Варна')"));
    open();
    bool boardSet = false;
    // Plays the part of the register window. The request and the chosen id travel over the board;
    // the return value 0 is the same as that of the picker in open(), which chooses nobody, so it
    // does not carry the choice.
    form->PickClient = [&boardSet] {
        boardSet = TakeCallParam(QStringLiteral("CLIENTS::RETURN_SELECTION")).toString() == u"1";
        PutCallParam(QStringLiteral("CLIENTS::SELECTION"), 8);
        return 0;
    };
    form->ChooseClient();
    EXPECT_TRUE(boardSet);
    EXPECT_EQ(ds->field(QStringLiteral("CLIENT_ID")).toInt(), 8);
    EXPECT_EQ(form->lblClientName->text(), QStringLiteral("Мария  Георгиева"));   // no middle name: two blanks
    // The client's details in the dataset have to change along with the id, as the window shows
    // them from there.
    EXPECT_EQ(ds->field(QStringLiteral("CLIENT_CITY")).toString(), QStringLiteral("Варна"));
    // Typed by number.
    type(form->eClientId, QStringLiteral("7"));
    // The typed number is looked up when the caret leaves the box, not while typing.
    form->eTerm->setFocus();
    EXPECT_EQ(ds->field(QStringLiteral("CLIENT_ID")).toInt(), 7);
    EXPECT_EQ(form->lblClientName->text(), QStringLiteral("Иван Петров Иванов"));
}

TEST_F(EditContract, AClientNameWithMarkupIsShownAsTyped)
{
    dm->ExecSQL(QStringLiteral(
        "insert into CLIENTS (ID, FIRST_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
        "values (9, '<img src=x>', '<b>Хакер</b>', '9003030000', 'Варна', 'ул. 1', '987654322', 'Варна')"));
    open();
    type(form->eClientId, QStringLiteral("9"));
    form->eTerm->setFocus();
    EXPECT_EQ(ds->field(QStringLiteral("CLIENT_ID")).toInt(), 9);
    // A QLabel left on its automatic format would render such a name as rich text, dropping the
    // tags and trying to load an image.
    EXPECT_EQ(form->lblClientName->textFormat(), Qt::PlainText);
    EXPECT_EQ(form->lblClientName->text(), QStringLiteral("<img src=x>  <b>Хакер</b>"));
}

TEST_F(EditContract, EditingModeNeedsRight38)
{
    insertContract(800, 3, 2);
    // An ordinary user whom this test grants nothing. The window is opened after the switch, so it
    // starts out under these rights.
    dm->UserIsAdmin = false;
    dm->UserMode = true;
    dm->UserId = 55;
    open(800);
    EXPECT_FALSE(form->EnterEditMode());
    EXPECT_FALSE(form->tsSubject->isEnabled());
    // The rights are looked at when EnterEditMode is called, so the same open window accepts the
    // second attempt.
    dm->UserIsAdmin = true;
    EXPECT_TRUE(form->EnterEditMode());
    EXPECT_TRUE(form->tsSubject->isEnabled());
    // Principal unchanged since signing: corrected through "Сума".
    EXPECT_TRUE(form->eActiveAmount->isReadOnly());
    EXPECT_FALSE(form->eLoan->isReadOnly());
}

} // namespace

namespace {

// Each action that writes more than one thing fails at its last write (the
// contract's row is held by another workstation): the database stays as it
// was and the window keeps what the operator did.
TEST_F(EditContract, SigningThatCannotWriteChangesNothingButTheSpentNumber)
{
    dm->WriteConfig(QStringLiteral("RO_NUMBER"), QStringLiteral("40"));
    open();
    fillValid();
    ASSERT_TRUE(form->SaveContract());
    const int id = form->CurrentId();
    messages.clear();
    {
        // Holds the contract's row through a second connection for as long as this object lives.
        // The braces around it are essential: the row becomes free at their end, and the retry
        // below needs that.
        TestDb::OtherWorkstation other(paths.file(QStringLiteral(".bvd000")),
                                       QStringLiteral("update CONTRACTS set REMARKS = 'зает' where ID = %1").arg(id));
        EXPECT_FALSE(form->SignContract());
    }
    // The failed write is reported once.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(dbValue(QStringLiteral("select STATUS from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 1);
    EXPECT_TRUE(dbValue(QStringLiteral("select RO_NUMBER from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), id}}).isNull());
    // The number is taken outside the work that is undone, so 40 stays used and no later contract
    // can receive it twice.
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("RO_NUMBER"), QString()), QStringLiteral("41"));   // spent
    // a second try, with the row free again, signs with the next number
    messages.clear();
    ASSERT_TRUE(form->SignContract()) << messages.join(u'|').toStdString();
    EXPECT_EQ(dbValue(QStringLiteral("select RO_NUMBER from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 41);
}

TEST_F(EditContract, ReturnToActiveThatCannotWriteKeepsTheGoods)
{
    insertContract(800, 3, 4);
    dm->ExecSQL(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, "
                               "DESCRIPTION, MIN_SALE_PRICE) values (1, 800, 3, 7, 'Иван Петров Иванов', '2024-04-01', 'Телевизор', 600)"));
    open(800);
    ASSERT_TRUE(form->EnterEditMode());
    answer = mrYes;
    {
        TestDb::OtherWorkstation other(paths.file(QStringLiteral(".bvd000")),
                                       QStringLiteral("update CONTRACTS set REMARKS = 'зает' where ID = 800"));
        // The return also deletes the goods. When the contract's own row cannot be written, that
        // deletion has to be undone along with it.
        EXPECT_FALSE(form->SignContract());
    }
    EXPECT_EQ(dbValue(QStringLiteral("select STATUS from CONTRACTS where ID = 800")).toInt(), 4);
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from OBTAINED_GOODS where CONTRACT_ID = 800")).toInt(), 1);
    // Together with the status and the goods this shows that nothing of the return remained, not
    // even the cleared end date.
    EXPECT_FALSE(dbValue(QStringLiteral("select CONTRACT_END from CONTRACTS where ID = 800")).isNull());
}

TEST_F(EditContract, AGroupPledgeThatCannotBeWrittenLeavesNoLines)
{
    open();
    fillValid();
    form->cbItemType->setCurrentIndex(form->cbItemType->findData(10));
    emit form->cbItemType->activated(form->cbItemType->currentIndex());
    ASSERT_TRUE(form->AddItem(QStringLiteral("Пръстен"), 60));
    ASSERT_TRUE(form->AddItem(QStringLiteral("Верижка"), 40));
    const int id = form->CurrentId();
    // New lines live in the window until the contract is saved, which is why nothing has to be
    // cleaned up when the save fails.
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from CONTRACT_ITEMS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 0);
    {
        // another workstation writes a contract under the same key first
        TestDb::OtherWorkstation other(
            paths.file(QStringLiteral(".bvd000")),
            QStringLiteral("insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                           "CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, INTEREST, OVERPAID_INTEREST, ITEM_DESCRIPTION, IS_ANNEX) values "
                           "(%1, 9999, 7, 1, 1, current_timestamp, current_date, 30, 30, 1, 1, 0, 'x', 1)").arg(id));
        // The contract row collides with the key that the other connection has just inserted, so
        // lines written in the same save must not remain either.
        EXPECT_FALSE(form->SaveContract());
    }
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from CONTRACT_ITEMS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 0);
    EXPECT_EQ(form->gridItems->model()->rowCount(), 2);   // still in the window
    // Works with the same key, because the other connection's insert is gone once its object is
    // destroyed, and writes the lines that the window kept.
    ASSERT_TRUE(form->SaveContract()) << messages.join(u'|').toStdString();
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from CONTRACT_ITEMS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 2);
}

// Leaving a contract nobody changed asks nothing; a typed change is asked about.
TEST_F(EditContract, LeavingAnUnchangedContractAsksNothing)
{
    // One way of leaving: whether something is changed before, and whether the question is
    // expected.
    struct Case { const char* name; int status; bool change; bool asked; };
    const Case cases[] = {{"draft untouched", 1, false, false},
                          {"signed untouched", 2, false, false},
                          {"draft with a changed description", 1, true, true}};
    int id = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Serves as key and as contract number, so the contracts of the loop do not collide.
        ++id;
        insertContract(id, id, c.status);
        open(id);
        // Cleared after opening, so that only texts shown on leaving are looked at.
        messages.clear();
        if (c.change) set("ITEM_DESCRIPTION", QStringLiteral("Друг телевизор"));
        answer = mrNo;   // a question, if any, keeps the window open
        form->btnCancel->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.contains(QStringLiteral("Отказвате ли се от направените промени?")), c.asked) << messages.join(u'|').toStdString();
        // The question is answered with no, so the window stays open exactly when it was asked;
        // without a question it closes.
        EXPECT_EQ(form->isVisible(), c.asked);
        // The form goes before the dataset it points at, as in TearDown, ready for the next round.
        form.reset();
        ds.reset();
    }
}

} // namespace

// ---------------------------------------------------------------- photos and templates

namespace {

// A PNG that only declares its size: the header of a picture that would take
// gigabytes to decode, in a file of a few dozen bytes.
QByteArray pngDeclaring(quint32 w, quint32 h)
{
    // CRC-32 as PNG uses it, computed bit by bit with the reflected polynomial. The checksums have
    // to be right, or a reader could reject the file as damaged before looking at the declared
    // size.
    auto crc = [](const QByteArray& d) {
        quint32 c = 0xFFFFFFFFu;
        for (unsigned char b : d) {
            c ^= b;
            // The bracket with the subtraction is a mask: all ones when the lowest bit is set,
            // otherwise zero, so the polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // PNG stores numbers with the highest byte first: 20000 is 0x4E20 and becomes the bytes 00 00
    // 4E 20.
    auto be = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xFF);
        return b;
    };
    // A chunk is length, type, data and checksum. The length counts the data alone, while the
    // checksum covers type and data together.
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray td = QByteArray(type) + data;
        return be(quint32(data.size())) + td + be(crc(td));
    };
    QByteArray ihdr = be(w) + be(h);
    // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
    // interlacing, which completes the 13 bytes of the header.
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    // The 16 zero bytes are no valid compressed data, so this picture could never be decoded. A
    // refusal because of its size therefore has to come from the header alone.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray(16, '\0')) + chunk("IEND", {});
}

// Returns the full path. The file is closed, and its buffer written out, when f goes out of scope
// at the return.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}

// Writes a plain one-colour picture. The format argument decides the content and the name is used
// as it is, so the two may disagree, as for d.jpg below.
QString writeImage(const QTemporaryDir& dir, const QString& name, int w, int h, const char* format)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    const QString path = dir.filePath(name);
    img.save(path, format);
    return path;
}

}  // namespace

// The picture is scaled by the smaller of 384/width and 288/height, keeping its shape and
// enlarging small ones. 1000x2000 gives 0.384 and 0.144, hence 144x288; 300x100 is enlarged by
// 1.28 to 384x128. For 1001x3 the height comes to about 1.15 and is stored as 1.
TEST(Photos, TargetSizeFitsTheBox)
{
    const std::pair<QSize, QSize> cases[] = {
        {{4000, 3000}, {384, 288}}, {{1000, 2000}, {144, 288}}, {{300, 100}, {384, 128}},
        {{384, 288}, {384, 288}},   {{100, 100}, {288, 288}},   {{1001, 3}, {384, 1}},
    };
    for (const auto& [src, want] : cases) EXPECT_EQ(Photos::TargetSize(src), want) << src.width() << "x" << src.height();
}

TEST(Photos, OnlyPicturesOfSensibleSizeAreTakenIn)
{
    QTemporaryDir dir;
    // For a picture that is taken in, stored is the size after scaling; for a refused one, error
    // is a part of the message to look for.
    struct Case { QString path; QSize stored; bool refused; const char* error; };
    const Case cases[] = {
        {writeImage(dir, "a.jpg", 4000, 3000, "JPEG"), {384, 288}, false, ""},
        {writeImage(dir, "b.png", 1000, 2000, "PNG"), {144, 288}, false, ""},
        {writeImage(dir, "c.bmp", 300, 100, "BMP"), {384, 128}, false, ""},
        // the name says JPEG, the content says PNG: the content decides
        {writeImage(dir, "d.jpg", 600, 600, "PNG"), {288, 288}, false, ""},
        {writeFile(dir, "huge.png", pngDeclaring(20000, 20000)), {}, true, "твърде големи размери"},
        {writeFile(dir, "text.jpg", "това не е снимка"), {}, true, "JPEG, PNG или BMP"},
        {writeImage(dir, "e.ppm", 50, 50, "PPM"), {}, true, "JPEG, PNG или BMP"},
        {dir.filePath("missing.jpg"), {}, true, "не е намерен"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Photos::TLoadResult r = Photos::LoadFile(c.path);
        EXPECT_EQ(!r.ok(), c.refused);
        if (c.refused) {
            EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error))) << r.error.toStdString();
            // A refused file must not hand over bytes that a caller could store by mistake.
            EXPECT_TRUE(r.jpeg.isEmpty());
            continue;
        }
        QImage back;
        ASSERT_TRUE(back.loadFromData(r.jpeg, "JPEG"));
        EXPECT_EQ(back.size(), c.stored);
        // The two bytes with which a JPEG stream begins.
        EXPECT_TRUE(r.jpeg.startsWith("\xFF\xD8"));
        // progressive JPEG: a start-of-frame 2 marker
        EXPECT_TRUE(r.jpeg.contains(QByteArray("\xFF\xC2", 2)));
    }
}

TEST_F(EditContract, PhotosAreStoredUnderTheContractAndCountedInTheTab)
{
    open();
    const int id = form->CurrentId();
    auto* page = form->tsPhotos;
    const int tab = form->pcPages->indexOf(page);
    EXPECT_EQ(form->pcPages->tabText(tab), QStringLiteral("Снимки [0]"));
    EXPECT_EQ(page->lblPosition->text(), QStringLiteral("няма записани"));

    const QString jpg = writeImage(dir, "p.jpg", 4000, 3000, "JPEG");
    QByteArray next = Photos::LoadFile(jpg).jpeg;
    // Takes the place of the modal dialog. The hook is static and the lambda refers to a local
    // variable, so it has to be removed before the test returns; keep fatal assertions out of the
    // lines up to the reset.
    TPhotosPage::AddDialogHook = [&next](QWidget*) { return next; };
    form->pcPages->setCurrentWidget(page);
    page->actnAdd->trigger();
    page->actnAdd->trigger();
    next.clear();   // cancelled dialog: nothing stored
    page->actnAdd->trigger();
    TPhotosPage::AddDialogHook = nullptr;

    // Photos go to the table at once under the contract's key, even though the contract itself has
    // not been saved. The cancelled third dialog added none.
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from PHOTOS where ACT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 2);
    EXPECT_EQ(form->pcPages->tabText(tab), QStringLiteral("Снимки [2]"));
    // After adding, the page stands on the newest photo, so there is nothing further to go to.
    EXPECT_EQ(page->lblPosition->text(), QStringLiteral("2/2"));
    EXPECT_FALSE(page->actnLast->isEnabled());
    page->actnFirst->trigger();
    EXPECT_EQ(page->lblPosition->text(), QStringLiteral("1/2"));
    QImage shown = page->imgPhoto->pixmap().toImage();
    // Shown and stored at the reduced size: 4000x3000 became 384x288 before it reached the table.
    EXPECT_EQ(shown.size(), QSize(384, 288));
    const QByteArray stored = dbValue(QStringLiteral("select first 1 PHOTO from PHOTOS where ACT_ID = :ID"), {{QStringLiteral("ID"), id}})
                                  .toByteArray();
    QImage fromDb;
    ASSERT_TRUE(fromDb.loadFromData(stored, "JPEG"));
    EXPECT_EQ(fromDb.size(), QSize(384, 288));

    // Deleting the first of two leaves the other one shown, so the second trigger has a photo to
    // act on and the page ends up empty.
    page->actnDelete->trigger();
    page->actnDelete->trigger();
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from PHOTOS where ACT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 0);
    EXPECT_EQ(form->pcPages->tabText(tab), QStringLiteral("Снимки [0]"));
    EXPECT_EQ(page->lblPosition->text(), QStringLiteral("няма записани"));
}

TEST_F(EditContract, ThumbnailDialogRefusesWhatIsNoPicture)
{
    TfrmThumbnail dlg;
    EXPECT_FALSE(dlg.LoadFile(writeFile(dir, "x.png", "not a picture")));
    // The refusal is told to the user by the dialog itself; the hook of the fixture catches it.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(dlg.Loaded());
    // A refused file leaves the dialog usable: the next one is accepted.
    EXPECT_TRUE(dlg.LoadFile(writeImage(dir, "ok.png", 1000, 2000, "PNG")));
    EXPECT_EQ(dlg.Image().size(), QSize(144, 288));
    dlg.btnClear->click();
    EXPECT_FALSE(dlg.Loaded());
}

// A template saved in the templates register is offered by the entry window
// and fills the description, the days and the brand.
TEST_F(EditContract, TemplateChosenInTheEntryWindowFillsItsFields)
{
    const int brand = dm->AddBrand(QStringLiteral("Nokia"));
    {
        // The register and its editor live in this block alone, so the entry window opened
        // afterwards has to find the template in the database.
        TfrmTemplates reg(dm.get());
        reg.show();
        reg.Refresh();
        // The editor works on the register's own dataset, which must already stand on a new row
        // when the dialog receives it.
        reg.qTemplates->append();
        TfrmEditTemplate dlg(dm.get(), reg.qTemplates);
        dlg.show();
        dlg.cbCategory->setCurrentIndex(dlg.cbCategory->findData(2));
        // The dialog takes over values on the signals of user input, which neither setCurrentIndex
        // nor setText emits here, so activated and textEdited are sent by hand.
        emit dlg.cbCategory->activated(dlg.cbCategory->currentIndex());
        dlg.eName->setText(QStringLiteral("Телефон"));
        emit dlg.eName->textEdited(dlg.eName->text());
        // without days the template is refused and nothing is stored
        dlg.mText->setPlainText(QStringLiteral("Мобилен телефон {pos}, с зарядно"));
        EXPECT_FALSE(dlg.Save());
        EXPECT_EQ(dbValue(QStringLiteral("select count(*) from GOODS_TEMPLATES")).toInt(), 0);
        QTest::keyClicks(dlg.eOwnDays, QStringLiteral("45"));
        dlg.cbBrand->setCurrentIndex(dlg.cbBrand->findData(brand));
        emit dlg.cbBrand->activated(dlg.cbBrand->currentIndex());
        ASSERT_TRUE(dlg.Save()) << messages.join(u'|').toStdString();
    }
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from GOODS_TEMPLATES where ITEM_CATEGORY = 2 and OWN_DAYS = 45 and BRAND_ID = :B"),
                      {{QStringLiteral("B"), brand}})
                  .toInt(),
              1);

    open();
    form->cbItemType->setCurrentIndex(form->cbItemType->findText(QStringLiteral("Друго")));
    QToolButton* phones = nullptr;
    // The category buttons are looked up by their caption, as the window does not offer them by
    // name.
    for (QToolButton* b : form->gbTemplates->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("Мобилни Телефони")) phones = b;
    ASSERT_TRUE(phones);
    // The menu is filled at the moment it is about to open. Sending the signal fills it without
    // popping it up, which would block the test.
    emit phones->menu()->aboutToShow();
    QAction* chosen = nullptr;
    for (QAction* a : phones->menu()->actions())
        if (a->text() == QStringLiteral("Телефон")) chosen = a;
    ASSERT_TRUE(chosen);
    chosen->trigger();
    // The marker is cut out and the text around it stays as typed, so a blank is left before the
    // comma.
    EXPECT_EQ(ds->field(QStringLiteral("ITEM_DESCRIPTION")).toString(), QStringLiteral("Мобилен телефон , с зарядно"));
    EXPECT_EQ(ds->field(QStringLiteral("OWN_AFTER_DAYS")).toInt(), 45);
    EXPECT_EQ(ds->field(QStringLiteral("ITEM_BRAND")).toInt(), brand);
    // the caret waits where "{pos}" was
    EXPECT_EQ(form->mDescription->textCursor().position(), QStringLiteral("Мобилен телефон ").size());
}

// A clause added while "Декларация" is chosen belongs to the declaration only.
TEST_F(EditContract, ClauseIsStoredUnderTheChosenDocument)
{
    TfrmDocClauses reg(dm.get());
    reg.show();
    QCoreApplication::processEvents();
    // Has to be chosen before the row is appended, since the new clause is stored for the document
    // selected at that time.
    reg.cbDocument->setCurrentIndex(reg.cbDocument->findData(3));
    reg.qClauses->append();
    {
        TfrmEditDocClause dlg(reg.qClauses);
        dlg.show();
        dlg.sbMajor->setValue(2);
        dlg.sbMinor->setValue(1);
        dlg.eTitle->setText(QStringLiteral("Отказ"));
        emit dlg.eTitle->textEdited(dlg.eTitle->text());
        ASSERT_TRUE(dlg.Save());
    }
    // Language and marking were not touched in the dialog, so LANG_ID 1 and USE_MARKING 0 are the
    // values a new clause starts with.
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from REPORT_CLAUSES where REP_TYPE = 3 and LANG_ID = 1 and MAJOR_NUM = 2 "
                                     "and MINOR_NUM = 1 and USE_MARKING = 0"))
                  .toInt(),
              1);
    // The list follows the chosen document: the clause disappears under another one and comes back
    // with the declaration. Here the change of index is enough and no activated signal is sent.
    reg.cbDocument->setCurrentIndex(0);
    EXPECT_EQ(reg.qClauses->recordCount(), 0);
    reg.cbDocument->setCurrentIndex(reg.cbDocument->findData(3));
    EXPECT_EQ(reg.qClauses->recordCount(), 1);
}

// ---------------------------------------------------------------- the blank form

TEST(BlankContract, EmptyValuesPrintAsDottedLines)
{
    EXPECT_GE(DottedOrText(QString(), 12).size(), 24);
    // Text made of blanks counts as empty and gets the dots as well.
    EXPECT_TRUE(DottedOrText(QStringLiteral("  "), 12).startsWith(QStringLiteral(" . ")));
    // Real text is returned unchanged, not padded or cut to the given length of 12.
    EXPECT_EQ(DottedOrText(QStringLiteral("8001010000"), 12), QStringLiteral("8001010000"));
    TBlankContract b;
    b.CLIENT_NAME = QStringLiteral("Иван Иванов");
    const TBoard board = BlankBoard(b, TMinInterestSettings{});
    QMap<QString, QString> v;
    // Collected by name, so the checks do not depend on the order in which the board lists its
    // values.
    for (const auto& [name, value] : board) v.insert(name, value.toString());
    EXPECT_EQ(v.value(QStringLiteral("CONTRACT::CLIENT_NAME")), QStringLiteral("Иван Иванов"));
    EXPECT_GE(v.value(QStringLiteral("CONTRACT::CLIENT_EGN")).size(), 24);
    EXPECT_TRUE(v.value(QStringLiteral("CONTRACT::CLIENT_EGN")).contains(QStringLiteral(" . ")));
    // The field for the pledge gets a far longer line than the personal data, at least 200
    // characters, to leave room for writing by hand.
    EXPECT_GE(v.value(QStringLiteral("CONTRACT::ITEM_DESC")).size(), 200);
}

// The blank form is the entry window's form: the pledge's kind and fields, the
// overdue fee, the tariff's proposals, the templates and the proposed number
// all reach the printed values, and nothing is stored.
TEST_F(EditContract, BlankFormHasTheEntryWindowsSubjectAndPrintsTheProposedNumber)
{
    insertContract(900, 41, 2);
    // a tariff: interest 4 % a month from 0, 3 % from 1000; storage fee 1 %; overdue 0.5 % a day
    const char* tax = "insert into TAXES (ID, TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE) values (:ID, :T, 0, :F, :V, :W)";
    const struct { int id, type; double from, value; int way; } taxes[] = {
        {1, 1, 0, 4, 1}, {2, 1, 1000, 3, 1}, {3, 2, 0, 1, 1}, {4, 4, 0, 0.5, 2}};
    for (const auto& t : taxes)
        dm->ExecSQL(QString::fromLatin1(tax), {{QStringLiteral("ID"), t.id}, {QStringLiteral("T"), t.type}, {QStringLiteral("F"), t.from},
                                               {QStringLiteral("V"), t.value}, {QStringLiteral("W"), t.way}});
    dm->ExecSQL(QStringLiteral("insert into GOODS_TEMPLATES (ID, NAME, ITEM_CATEGORY, ITEM_DESCRIPTION, OWN_DAYS) "
                               "values (1, 'Кола', 4, 'Лек автомобил {pos}, сив', 60)"));
    const int counterBefore = dbValue(QStringLiteral("select coalesce(max(VAL), 0) from COUNTERS where ID = 300")).toInt();
    dm->Business.minInterest = TMinInterestSettings{};
    TfrmBlankContract w(dm.get());
    w.show();
    EXPECT_EQ(w.lblContractNo->text(), QStringLiteral("42"));
    EXPECT_EQ(w.cbItemType->currentData().toInt(), 3);   // "Друго"
    EXPECT_TRUE(w.pnlTechnics->isHidden());
    EXPECT_TRUE(w.pnlAuto->isHidden());
    // a vehicle: its fields appear
    w.cbItemType->setCurrentIndex(w.cbItemType->findData(2));
    emit w.cbItemType->activated(w.cbItemType->currentIndex());
    EXPECT_FALSE(w.pnlAuto->isHidden());
    EXPECT_TRUE(w.pnlTechnics->isHidden());
    w.eRegNo->setText(QStringLiteral("СА1234ВВ"));
    w.eChassis->setText(QStringLiteral("WVWZZZ1JZXW000001"));
    w.eMileage->setText(QStringLiteral("180000"));
    w.eItemStatus->setText(QStringLiteral("одраскана броня"));
    w.cbStorage->setCurrentText(QStringLiteral("паркинг 2"));
    // the template menu of "Други"
    QToolButton* others = nullptr;
    for (QToolButton* b : w.gbTemplates->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("Други")) others = b;
    ASSERT_TRUE(others);
    emit others->menu()->aboutToShow();
    ASSERT_FALSE(others->menu()->actions().isEmpty());
    others->menu()->actions().first()->trigger();
    EXPECT_EQ(w.mDescription->toPlainText(), QStringLiteral("Лек автомобил , сив"));
    EXPECT_EQ(w.eOwnDays->text(), QStringLiteral("60"));
    // leaving "Сума": the tariff's rates for the amount, the overdue fee too
    w.eTerm->setText(QStringLiteral("30"));
    emit w.eTerm->textEdited(w.eTerm->text());
    w.eLoan->setText(QStringLiteral("1200"));
    emit w.eLoan->textEdited(w.eLoan->text());
    emit w.eLoan->editingFinished();
    EXPECT_EQ(w.eRate[0]->text(), QStringLiteral("3"));
    EXPECT_EQ(w.cbWay[0]->currentData().toInt(), 1);
    EXPECT_EQ(w.eRate[1]->text(), QStringLiteral("1"));
    EXPECT_EQ(w.eRate4->text(), QStringLiteral("0.5"));
    EXPECT_EQ(w.cbWay4->currentData().toInt(), 2);
    EXPECT_EQ(w.eAmount[0]->text(), QStringLiteral("36.00"));   // 1200 × 3 % for one month
    EXPECT_EQ(w.eAmount[1]->text(), QStringLiteral("12.00"));
    EXPECT_EQ(w.eSumTotal->text(), QStringLiteral("1248.00"));

    QMap<QString, QString> v;
    for (const auto& [name, value] : BlankBoard(w.Values(), dm->Business.minInterest)) v.insert(name, value.toString());
    const std::pair<const char*, const char*> printed[] = {
        {"CONTRACT_NO", "42"},         {"ITEM_TYPE", "2"},         {"AUTO_REGNO", "СА1234ВВ"},
        {"AUTO_CHASSIS", "WVWZZZ1JZXW000001"}, {"AUTO_MILEAGE", "180000"}, {"ITEM_STATUS", "одраскана броня"},
        {"STORAGE_INFO", "паркинг 2"}, {"PENALTY", "0.50"},         {"PENALTY_TYPE", "2"},
        {"OWN_DAYS", "60"},            {"TOTAL", "1248.00"},
    };
    for (const auto& [name, value] : printed) EXPECT_EQ(v.value(QStringLiteral("CONTRACT::") + QLatin1String(name)), QString::fromUtf8(value)) << name;
    EXPECT_FALSE(v.value(QStringLiteral("CONTRACT::PENALTY_INFO")).isEmpty());
    // a field left empty prints dotted for handwriting
    EXPECT_TRUE(v.value(QStringLiteral("CONTRACT::AUTO_MOTOR")).startsWith(QStringLiteral(" . ")));
    // the towns of the register are offered in both town boxes
    ASSERT_NE(w.eCity->completer(), nullptr);
    ASSERT_NE(w.ePassCity->completer(), nullptr);

    // nothing stored, no number drawn
    answer = mrYes;
    w.btnExit->click();
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from CONTRACTS")).toInt(), 1);
    EXPECT_EQ(dbValue(QStringLiteral("select coalesce(max(VAL), 0) from COUNTERS where ID = 300")).toInt(), counterBefore);
    EXPECT_EQ(dm->ProposedContractNumber(), 42);
}

// The amounts to print follow what was typed, not later changes of the rate;
// the copy button takes the computed charge again. Nothing reaches the contracts.
TEST_F(EditContract, BlankFormKeepsTypedAmountsAndStoresNothing)
{
    // Fixes the minimum interest, so the charges below, all well above 2, are not affected by what
    // the database holds.
    dm->Business.minInterest = TMinInterestSettings{};   // amount 2
    TfrmBlankContract w(dm.get());
    w.FillClient(7);
    EXPECT_EQ(w.eName->text(), QStringLiteral("Иван Петров Иванов"));
    EXPECT_EQ(w.eEgn->text(), QStringLiteral("8001010000"));
    // Sends the signal of typed input without needing focus, unlike type(), as this window has not
    // been shown yet.
    auto typeIn = [](QLineEdit* e, const QString& t) {
        e->setText(t);
        emit e->textEdited(t);
    };
    typeIn(w.eTerm, QStringLiteral("30"));
    // Way 0 charges the rate once for the term, so 10 on 500 gives 50.00 and the total is 550.00.
    w.cbWay[0]->setCurrentIndex(w.cbWay[0]->findData(0));
    typeIn(w.eRate[0], QStringLiteral("10"));
    typeIn(w.eLoan, QStringLiteral("500"));
    EXPECT_EQ(w.eAmount[0]->text(), QStringLiteral("50.00"));
    EXPECT_EQ(w.eSumTotal->text(), QStringLiteral("550.00"));
    // There is nothing to copy while the amount to print equals the computed charge.
    EXPECT_FALSE(w.btnCopy[0]->isEnabled());
    typeIn(w.eRate[0], QStringLiteral("12"));
    // The changed rate moves the computed charge to 60.00 but leaves the amount to print, and the
    // difference is what enables the copy button.
    EXPECT_EQ(w.eAmount[0]->text(), QStringLiteral("50.00"));
    EXPECT_EQ(w.lblCharge[0]->text(), QStringLiteral("60.00"));
    EXPECT_TRUE(w.btnCopy[0]->isEnabled());
    w.btnCopy[0]->click();
    EXPECT_EQ(w.eAmount[0]->text(), QStringLiteral("60.00"));
    EXPECT_EQ(w.lblSumAll->text(), QStringLiteral("560.00"));
    // The total to print is still 550.00 against the computed 560.00; it is copied by its own
    // button and does not follow the amount copied above.
    EXPECT_TRUE(w.btnCopyTotal->isEnabled());
    w.btnCopyTotal->click();
    EXPECT_EQ(w.eSumTotal->text(), QStringLiteral("560.00"));
    EXPECT_EQ(w.lblEnd->text(), FormatDate(QDate::currentDate().addDays(30)));

    // typed and not printed: leaving asks first
    answer = mrNo;
    w.show();
    // Answered with no, the window has to stay; the second click, answered with yes, closes it.
    w.btnExit->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(messages.last(), QStringLiteral("Отказвате ли се от направените промени?"));
    answer = mrYes;
    w.btnExit->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from CONTRACTS")).toInt(), 0);
}
