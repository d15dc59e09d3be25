// The credit window driven as the operator drives it, on a real database.
#include "CallParams.h"
#include "AppGlobals.h"
#include "data/DM.h"
#include "TestDb.h"
#include "credits/CreditDialogRun.h"
#include "credits/CreditsForm.h"
#include "credits/EditCreditForm.h"
#include "credits/EditCreditItemsForm.h"
#include "credits/EditCreditLoanForm.h"
#include "credits/EditCreditPartialReturnForm.h"
#include "credits/EditCreditReturnForm.h"
#include "db/DataSet.h"
#include "goods/ObtainedGoodsForm.h"
#include "data/ShopCurrency.h"
#include "documents/RepRender.h"
#include "documents/RepSource.h"
#include "documents/dmRep.h"
#include "reports/windows/RepGoods.h"
#include "ui/ImageUtils.h"
#include "ui/MessageForm.h"
#include "documents/ContractDocuments.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class EditCredit : public ::testing::Test {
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
        CreditDialogHook() = nullptr;
        form.reset();
        rep.reset();
        ds.reset();
        SetMessageBoxHook(oldHook);
        ClearCallParams();
        SetShopCurrency(CURRENCY_LEVA);
        SetEuroSince(QDate());
    }

    // With 0 a new credit is started, otherwise the stored one is opened for editing. Call it with
    // no form open, because the data set is replaced before the form that uses it.
    void open(int creditId = 0)
    {
        ds.reset(TfrmEditCredit::NewCreditDataSet(dm.get(), nullptr));
        ds->setParam(QStringLiteral("ID"), creditId);
        ds->open();
        if (creditId == 0) ds->append();
        else ds->edit();
        form = std::make_unique<TfrmEditCredit>(dm.get());
        // Picking a client is replaced by a function that returns 0, so no pick window opens. The
        // client comes from the call parameter instead, which has to be put before OpenCredit
        // runs.
        form->PickClient = [] { return 0; };
        PutCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), 7);
        form->OpenCredit(ds.get());
        form->show();
        QCoreApplication::processEvents();
    }

    // Sends real key strokes, so that validators and the signals for edited text work as they do
    // for an operator; setText would bypass them. Selecting everything first makes the new text
    // replace the old.
    static void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    // Returns what AddItem returns, so a refused save shows up as false: btnSave then does not
    // accept the dialog and result() stays at Rejected.
    bool addItem(const QString& text, const QString& price)
    {
        // The lambda holds references to this call's arguments, so it is good only until addItem
        // returns. A test that opens another dialog afterwards sets its own hook first.
        CreditDialogHook() = [&](QDialog& d) {
            // The cast to a reference throws if a different dialog arrives, so the test fails
            // instead of filling in the wrong window.
            auto& f = dynamic_cast<TfrmEditCreditItems&>(d);
            f.mDescription->setPlainText(text);
            type(f.eItemPrice, price);
            f.btnSave->click();
            return f.result();
        };
        return form->AddItem();
    }

    // Works like addItem. The amount, term and rate are typed as text, and way is the position in
    // the interest type list, where 1 is the monthly rate used in most tests here.
    bool addLoan(const QDate& date, const QString& amount, const QString& term, const QString& rate, int way)
    {
        CreditDialogHook() = [&](QDialog& d) {
            auto& f = dynamic_cast<TfrmEditCreditLoan&>(d);
            f.eLoanDate->setDate(date);
            type(f.eAmount, amount);
            type(f.eTerm, term);
            type(f.eInterest, rate);
            f.cbInterestType->setCurrentIndex(way);
            // setCurrentIndex does not send activated, which Qt keeps for a choice made by the
            // user, so it is sent by hand for the form to react.
            emit f.cbInterestType->activated(way);
            f.btnSave->click();
            return f.result();
        };
        return form->AddLoan();
    }

    QVariant value(const QString& sql, const SqlArgs& args = {}) { return dm->SelectValue(sql, args); }
    // Totals one day's cash entries of one kind: 7 is money lent, 8 is money returned. Interest is
    // added for 8 alone, so a return of 400 with 8.00 interest counts as 408. A day without
    // entries gives 0.
    double cashOf(int opcode, const QDate& day)
    {
        // The day is taken from its midnight up to but not including the next, so entries with a
        // time of day are counted once, on their own day.
        return value(QStringLiteral("select coalesce(sum(LOAN + case when OPCODE = 8 then coalesce(INTEREST, 0) else 0 end), 0) "
                                    "from CASH_VIEW where OPCODE = :OP "
                                    "and ORDER_DATE >= :D and ORDER_DATE < :N"),
                     {{QStringLiteral("OP"), opcode}, {QStringLiteral("D"), QDateTime(day, QTime(0, 0))},
                      {QStringLiteral("N"), QDateTime(day.addDays(1), QTime(0, 0))}})
            .toDouble();
    }

    // The goods register on every good of every day.
    static void showAllGoods(TfrmObtainedGoods& goods)
    {
        goods.show();
        goods.tcState->setCurrentIndex(0);
        goods.dtFrom->setDate(goods.dtFrom->minimumDate());
        goods.dtTo->setDate(goods.dtTo->minimumDate());
        goods.RefreshData();
    }

    // Credit 1 (number 1) of client 7, signed on `day`.
    void signedCredit(const QDate& day)
    {
        dm->ExecSQL(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) "
                                   "values (1, 1, 7, :D, :T, 2)"),
                    {{QStringLiteral("D"), day}, {QStringLiteral("T"), QDateTime(day, QTime(9, 0))}});
    }

    // The papers the window prints go to PDF files, in order.
    void catchPapers()
    {
        source = std::make_unique<TDbRepSource>(dm.get());
        rep = std::make_unique<TdmRep>(source.get());
        rep->ShowPreview = [this](const TRepDocument& doc) {
            const QString file = dir.filePath(QStringLiteral("paper%1.pdf").arg(printed.size()));
            QString error;
            ASSERT_TRUE(RenderDocumentToPdf(doc, file, &error)) << error.toStdString();
            printed << doc.key;
            pdfs << file;
        };
    }
    QString lastPdfText() const
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfs.last(), QStringLiteral("-")});
        p.waitForFinished(60000);
        QString t = QString::fromUtf8(p.readAllStandardOutput());
        return t.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    }
    int configNumber(const char* key) { return dm->ReadConfig(QLatin1String(key), QStringLiteral("1")).toInt(); }

    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TDbRepSource> source;
    std::unique_ptr<TdmRep> rep;
    QStringList printed, pdfs;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TDataSet> ds;
    std::unique_ptr<TfrmEditCredit> form;
    TMessageBoxHook oldHook;
    QStringList messages;
    int answer = mrYes;
    // Read once for each test, so the dates it writes and the dates it looks up are the same.
    const QDate today = QDate::currentDate();
};

// The register's colours are those of its legend: an active credit is blue
// until an open loan is past its term (as "За приключване" lists it), red
// from the day after; the day of signing and the days within the term stay blue.
TEST(CreditsRegisterColours, RedOnlyPastALoansTerm)
{
    const QColor w(Qt::white);
    const QColor blue = BlendColor(w, QColor(0, 0, 255), 0.2), red = BlendColor(w, QColor(255, 0, 0), 0.3);
    const QDate today(2024, 5, 10);
    struct Case { int status; QDate due; QColor colour; };
    const Case cases[] = {
        {2, today.addDays(29), blue},   // signed yesterday for 30 days
        {2, today, blue},               // the last day of the term
        {2, today.addDays(-1), red},    // past it
        {2, QDate(), blue},             // no open loan
        {1, today.addDays(-5), BlendColor(w, QColor(176, 176, 176), 0.3)},
        {4, today.addDays(-5), BlendColor(w, QColor(0, 128, 0), 0.4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreditsRegister::RowColor(c.status, c.due, today, w), c.colour) << c.status << " " << c.due.toString().toStdString();
}

TEST_F(EditCredit, TwoLoansPartlyThenFullyRepaidCloseTheCredit)
{
    open();
    EXPECT_EQ(form->lblClientName->text(), QStringLiteral("Иван Петров Иванов"));
    // no loan, no item: not signed
    messages.clear();
    EXPECT_FALSE(form->Sign());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Кредитът не може да бъде подписан без даден заем!")});
    EXPECT_EQ(value(QStringLiteral("select count(*) from CREDITS")).toInt(), 0);

    ASSERT_TRUE(addItem(QStringLiteral("Златна гривна 14 к."), QStringLiteral("1800")));
    const QDate d1 = today.addDays(-20), d2 = today.addDays(-10);
    ASSERT_TRUE(addLoan(d1, QStringLiteral("1000"), QStringLiteral("30"), QStringLiteral("3"), 1));
    ASSERT_TRUE(addLoan(d2, QStringLiteral("500"), QStringLiteral("30"), QStringLiteral("3"), 1));
    // nothing is written before the credit is saved
    EXPECT_EQ(value(QStringLiteral("select count(*) from CREDIT_LOANS")).toInt(), 0);
    // a credit not saved yet takes no returns
    messages.clear();
    EXPECT_FALSE(form->PartialReturn());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(form->btnPartReturn->isEnabled());

    ASSERT_TRUE(form->Sign());
    const int id = form->CurrentId();
    EXPECT_EQ(value(QStringLiteral("select STATUS from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("select CREDIT_NO from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from CREDIT_LOANS where CREDIT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("select count(*) from CREDIT_ITEMS where CREDIT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 1);
    // money out on each loan's own day
    EXPECT_DOUBLE_EQ(cashOf(7, d1), 1000);
    EXPECT_DOUBLE_EQ(cashOf(7, d2), 500);
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(d1), -1000);
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(d2), -500);
    const double startToday = dm->EndOfDayCash(today);

    // partial: 400 of the first loan after 20 days at 3 % a month = 8.00 interest
    CreditDialogHook() = [&](QDialog& d) {
        auto& f = dynamic_cast<TfrmEditCreditPartialReturn&>(d);
        f.rbPartial->setChecked(true);
        // the loan's amount as every amount with its symbol: "1000.00 лв", not "1000лв."
        EXPECT_TRUE(f.cbLoan->itemText(0).contains(QStringLiteral("г., 1000.00 ") + CurrencySymbol() + QStringLiteral(", ")))
            << f.cbLoan->itemText(0).toStdString();
        f.ChooseLoan(0);
        type(f.ePrincipal, QStringLiteral("400"));
        EXPECT_FALSE(f.btnOK->isEnabled());   // the total is not computed yet
        f.btnCalcTotal->click();
        EXPECT_EQ(f.eTotalPaid->text(), QStringLiteral("408.00"));
        EXPECT_TRUE(f.btnOK->isEnabled());
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(form->PartialReturn());
    auto ret = [&](const char* col, int loanOrder) {
        return value(QStringLiteral("select first 1 skip %1 R.%2 from CREDIT_RETURNS R where R.CREDIT_ID = :ID order by R.ID")
                         .arg(loanOrder)
                         .arg(QLatin1String(col)),
                     {{QStringLiteral("ID"), id}});
    };
    EXPECT_DOUBLE_EQ(ret("RETURN_AMOUNT", 0).toDouble(), 400);
    EXPECT_DOUBLE_EQ(ret("RETURN_INTEREST", 0).toDouble(), 8.00);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select LOAN_ACTIVE_AMOUNT from CREDIT_LOANS where CREDIT_ID = :ID and LOAN_DATE = :D"),
                           {{QStringLiteral("ID"), id}, {QStringLiteral("D"), d1}}).toDouble(), 600);
    EXPECT_DOUBLE_EQ(cashOf(8, today), 408);
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(today), startToday + 408);
    EXPECT_EQ(value(QStringLiteral("select STATUS from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 2);

    // full: each open loan by its own remaining amount and its own days
    CreditDialogHook() = [&](QDialog& d) {
        auto& f = dynamic_cast<TfrmEditCreditPartialReturn&>(d);
        EXPECT_TRUE(f.FullMode());
        EXPECT_EQ(f.Full().lines.size(), 2);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(form->PartialReturn());
    EXPECT_EQ(value(QStringLiteral("select STATUS from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 3);
    EXPECT_EQ(value(QStringLiteral("select CONTRACT_END from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toDate(), today);
    EXPECT_DOUBLE_EQ(ret("RETURN_AMOUNT", 1).toDouble(), 600);
    EXPECT_DOUBLE_EQ(ret("RETURN_INTEREST", 1).toDouble(), 12.00);   // 600, 20 days
    EXPECT_DOUBLE_EQ(ret("RETURN_AMOUNT", 2).toDouble(), 500);
    EXPECT_DOUBLE_EQ(ret("RETURN_INTEREST", 2).toDouble(), 5.00);    // 500, 10 days
    EXPECT_EQ(value(QStringLiteral("select count(*) from CREDIT_LOANS where CREDIT_ID = :ID and LOAN_STATUS = 1 "
                                   "and LOAN_ACTIVE_AMOUNT = 0"), {{QStringLiteral("ID"), id}}).toInt(), 2);
    EXPECT_DOUBLE_EQ(cashOf(8, today), 408 + 612 + 505);
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(today), startToday + 1525);
    // no more returns on a closed credit
    EXPECT_FALSE(form->PartialReturn());

    // deleting the last return (editing mode) reopens its loan and the credit
    ASSERT_TRUE(form->EnterEditMode());
    form->qReturns->last();
    ASSERT_TRUE(form->DeleteReturn());
    EXPECT_EQ(value(QStringLiteral("select STATUS from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 2);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select LOAN_ACTIVE_AMOUNT from CREDIT_LOANS where CREDIT_ID = :ID and LOAN_DATE = :D"),
                           {{QStringLiteral("ID"), id}, {QStringLiteral("D"), d2}}).toDouble(), 500);
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(today), startToday + 1525 - 505);
    // a loan with returns stays
    form->qLoans->first();
    EXPECT_FALSE(form->DeleteLoan());
}

TEST_F(EditCredit, FailedSaveWritesNothing)
{
    open();
    ASSERT_TRUE(addItem(QStringLiteral("Телефон"), QStringLiteral("300")));
    ASSERT_TRUE(addLoan(today, QStringLiteral("200"), QStringLiteral("30"), QStringLiteral("3"), 1));
    ASSERT_TRUE(form->SaveCredit());
    const int id = form->CurrentId();
    // a prepared credit takes no returns, and says so
    messages.clear();
    EXPECT_FALSE(form->PartialReturn());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Връщане по заем се приема само за активен заем!")});
    // another workstation holds the credit row: the signing fails as a whole
    {
        TestDb::OtherWorkstation other(paths.file(QStringLiteral(".bvd000")),
                                       QStringLiteral("update CREDITS set REMARKS = 'x' where ID = %1").arg(id));
        messages.clear();
        EXPECT_FALSE(form->Sign());
        EXPECT_FALSE(messages.isEmpty());
    }
    EXPECT_EQ(value(QStringLiteral("select STATUS from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 1);
    EXPECT_EQ(form->Status(), 1);
    ASSERT_TRUE(form->Sign());
    EXPECT_EQ(value(QStringLiteral("select STATUS from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 2);
}

TEST_F(EditCredit, CreditNumbersComeFromTheirOwnCounter)
{
    // This row is written past the counter, as number 57. The first draw still has to land above
    // it.
    dm->ExecSQL(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) "
                               "values (900, 57, 7, current_date, current_timestamp, 1)"));
    EXPECT_EQ(dm->NextCreditNumber(), 58);
    // drawn numbers are never given again, even before they are saved
    EXPECT_EQ(dm->NextCreditNumber(), 59);
    open();
    // The window shows 58, one above the highest stored number, without drawing it. The save draws
    // the real number and gets 60, because 58 and 59 were given out above.
    EXPECT_EQ(form->eCreditNo->text(), QStringLiteral("58"));
    ASSERT_TRUE(form->SaveCredit());
    EXPECT_EQ(value(QStringLiteral("select CREDIT_NO from CREDITS where ID = :ID"), {{QStringLiteral("ID"), form->CurrentId()}}).toInt(), 60);
}

// Closing a credit that was saved and not changed since asks nothing.
TEST_F(EditCredit, ClosingASavedUnchangedCreditAsksNothing)
{
    open();
    ASSERT_TRUE(form->SaveCredit());
    QCoreApplication::processEvents();
    messages.clear();
    form->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList()) << messages.join(u'|').toStdString();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(EditCredit, DefaultThenCompletionDeletesOnlyGoodsOnStock)
{
    open();
    ASSERT_TRUE(addItem(QStringLiteral("Лаптоп"), QStringLiteral("700")));
    ASSERT_TRUE(addItem(QStringLiteral("Часовник"), QStringLiteral("150")));
    // Lent 40 days ago for 30 days, so the loan is 10 days past its term when the credit is
    // defaulted.
    ASSERT_TRUE(addLoan(today.addDays(-40), QStringLiteral("600"), QStringLiteral("30"), QStringLiteral("3"), 1));
    ASSERT_TRUE(form->Sign());
    const int id = form->CurrentId();
    // Accepts the dialogs as they open, with the figures they propose.
    CreditDialogHook() = [](QDialog&) { return int(QDialog::Accepted); };
    ASSERT_TRUE(form->Default());
    EXPECT_EQ(form->Status(), 4);
    // Each item of the credit becomes one good on stock, with the item's price as its minimum sale
    // price.
    EXPECT_EQ(value(QStringLiteral("select count(*) from OBTAINED_GOODS where CONTRACT_ID = :ID and MIN_SALE_PRICE in (700, 150)"),
                    {{QStringLiteral("ID"), id}}).toInt(), 2);
    // one good sold: the completion is refused and nothing changes
    dm->ExecSQL(QStringLiteral("update OBTAINED_GOODS set SOLD_PRICE = 160, SOLD_DATE = current_date where CONTRACT_ID = :ID "
                               "and MIN_SALE_PRICE = 150"), {{QStringLiteral("ID"), id}});
    // The message list is emptied so that the refusal must explain itself with a message of its
    // own.
    messages.clear();
    EXPECT_FALSE(form->Complete());
    EXPECT_FALSE(messages.isEmpty());
    // Both goods are still there, including the unsold one: the refusal comes before anything is
    // deleted.
    EXPECT_EQ(value(QStringLiteral("select count(*) from OBTAINED_GOODS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 2);
    // the sale undone: completion repays the loan and takes the goods off stock
    dm->ExecSQL(QStringLiteral("update OBTAINED_GOODS set SOLD_PRICE = null, SOLD_DATE = null where CONTRACT_ID = :ID"),
                {{QStringLiteral("ID"), id}});
    // Completion writes a return for the open loan and then closes the credit at status 3. The
    // interest runs for all 40 days, 600 x 0.1 % x 40 = 24.00; stopping at the 30-day term would
    // give 18.00.
    ASSERT_TRUE(form->Complete());
    EXPECT_EQ(form->Status(), 3);
    EXPECT_EQ(value(QStringLiteral("select count(*) from OBTAINED_GOODS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select RETURN_AMOUNT from CREDIT_RETURNS where CREDIT_ID = :ID"), {{QStringLiteral("ID"), id}}).toDouble(), 600);
    // 600 at 3 % a month for 40 days
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select RETURN_INTEREST from CREDIT_RETURNS where CREDIT_ID = :ID"), {{QStringLiteral("ID"), id}}).toDouble(), 24.00);
}

// The goods a defaulted credit left: in the goods register under their credit,
// with its number, date and the money still lent, in the client filter, and
// in the stock total once for the credit.
TEST_F(EditCredit, DefaultedCreditGoodsShowInTheGoodsRegister)
{
    open();
    ASSERT_TRUE(addItem(QStringLiteral("Лаптоп"), QStringLiteral("700")));
    ASSERT_TRUE(addItem(QStringLiteral("Часовник"), QStringLiteral("150")));
    ASSERT_TRUE(addLoan(today.addDays(-40), QStringLiteral("600"), QStringLiteral("30"), QStringLiteral("3"), 1));
    ASSERT_TRUE(form->Sign());
    const int id = form->CurrentId();
    const int no = value(QStringLiteral("select CREDIT_NO from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt();
    CreditDialogHook() = [](QDialog&) { return int(QDialog::Accepted); };
    ASSERT_TRUE(form->Default());

    TfrmObtainedGoods goods(dm.get());
    showAllGoods(goods);
    TDataSet* ds = goods.qObtainedGoods;
    int found = 0;
    for (int r = 0; r < ds->recordCount(); ++r) {
        if (ds->value(r, ds->fieldIndex(QStringLiteral("CONTRACT_ID"))).toInt() != id) continue;
        ++found;
        EXPECT_EQ(ds->value(r, ds->fieldIndex(QStringLiteral("SOURCE_D"))).toString(), QStringLiteral("Кредит"));
        EXPECT_EQ(ds->value(r, ds->fieldIndex(QStringLiteral("CONTRACT_NO"))).toInt(), no);
        EXPECT_EQ(ds->value(r, ds->fieldIndex(QStringLiteral("CONTRACT_DATE"))).toDate(),
                  value(QStringLiteral("select CREDIT_DATE from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toDate());
        EXPECT_DOUBLE_EQ(ds->value(r, ds->fieldIndex(QStringLiteral("LOAN_D"))).toDouble(), 600);
    }
    EXPECT_EQ(found, 2);
    // the stock stands for the 600.00 lent, not for 600.00 for each of the two goods
    EXPECT_DOUBLE_EQ(goods.StockSum(), 600);
    // the client who left them can be picked in the filter, and the filter finds them
    const int client = value(QStringLiteral("select CLIENT_ID from CREDITS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt();
    goods.SetClientFilter(client);
    ASSERT_GT(goods.cbClient->currentIndex(), 0);
    goods.RefreshData();
    EXPECT_EQ(ds->recordCount(), 2);
}

TEST_F(EditCredit, ContractPrintsTheEndTermAndOwnershipDays)
{
    dm->WriteConfig(QStringLiteral("OWN_AFTER_DAYS"), QStringLiteral("14"));
    open();
    ASSERT_TRUE(addItem(QStringLiteral("Златен пръстен"), QStringLiteral("400")));
    ASSERT_TRUE(addLoan(today, QStringLiteral("250"), QStringLiteral("30"), QStringLiteral("3"), 1));
    TDbRepSource source(dm.get());
    TdmRep rep(&source);
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/credit.pdf");
    bool shown = false;
    rep.ShowPreview = [&](const TRepDocument& doc) {
        QString error;
        shown = RenderDocumentToPdf(doc, pdf, &error);
        EXPECT_TRUE(shown) << error.toStdString();
    };
    ASSERT_TRUE(form->Preview());
    ASSERT_TRUE(shown);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    EXPECT_TRUE(text.contains(QStringLiteral("ЗАЕМ № 1 /"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Златен пръстен")));
    EXPECT_TRUE(text.contains(QStringLiteral("в срок до ") + FormatDate(today.addDays(30)) + QStringLiteral(" (30 дни")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("до 14 дни след")));
    EXPECT_TRUE(text.contains(QStringLiteral("двеста и петдесет лева")));
    // what is due at the end of the term, by the credit's rule: 250.00 and 3 % for a month
    EXPECT_TRUE(text.contains(QStringLiteral("257.50"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Възнаграждение, за срока на съхранение: 7.50"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("-not-set-")));
}

TEST_F(EditCredit, RegisterListsAndDeletesWithAllRows)
{
    open();
    ASSERT_TRUE(addItem(QStringLiteral("Телевизор"), QStringLiteral("500")));
    ASSERT_TRUE(addLoan(today, QStringLiteral("300"), QStringLiteral("30"), QStringLiteral("3"), 1));
    ASSERT_TRUE(form->Sign());
    const int id = form->CurrentId();
    // The credit window is closed before the register works on the same credit and deletes it.
    form.reset();
    ds.reset();

    TfrmCredits reg(dm.get());
    // OpenEntry is shared by all registers, so it is replaced here to keep the credit window from
    // opening and put back at the end of the test.
    TfrmCredits::OpenEntry = [](Tdm*, int, QWidget*) { return false; };
    reg.show();
    QCoreApplication::processEvents();
    // The register fills itself when shown, without a call to Refresh.
    ASSERT_EQ(reg.qCredits->recordCount(), 1);
    EXPECT_EQ(reg.qLoans->recordCount(), 1);
    EXPECT_EQ(reg.qItems->recordCount(), 1);
    EXPECT_DOUBLE_EQ(reg.ActiveSum(), 300);
    // name words in any order, the personal number, the state tabs
    reg.eClient->setText(QStringLiteral("иванов иван"));
    reg.Refresh();
    EXPECT_EQ(reg.qCredits->recordCount(), 1);
    // Every word has to match: the client is called Иван, but Георги is nowhere in his name.
    reg.eClient->setText(QStringLiteral("иван георги"));
    reg.Refresh();
    EXPECT_EQ(reg.qCredits->recordCount(), 0);
    reg.eClient->clear();
    // Changing the tab reloads the list by itself, unlike the name filter above, which needs
    // Refresh. The signed credit is missing from tab 1 and present on tab 2.
    reg.tcStatus->setCurrentIndex(1);
    EXPECT_EQ(reg.qCredits->recordCount(), 0);
    reg.tcStatus->setCurrentIndex(2);
    ASSERT_EQ(reg.qCredits->recordCount(), 1);
    // An end date before the start date switches refreshing off. A valid range is put back below
    // before the deletion.
    reg.dtTo->setDate(reg.dtFrom->date().addDays(-1));
    EXPECT_FALSE(reg.actnRefresh->isEnabled());
    reg.dtTo->setDate(reg.dtFrom->date().addYears(1));

    // The deletion goes ahead on a Yes to any question asked.
    answer = mrYes;
    reg.DeleteRecord();
    // The rows of the credit have to go from the other three tables too. These point to it with
    // CREDIT_ID, while CREDITS itself is looked up by ID.
    for (const char* t : {"CREDITS", "CREDIT_ITEMS", "CREDIT_LOANS", "CREDIT_RETURNS"})
        EXPECT_EQ(value(QStringLiteral("select count(*) from %1 where %2 = :ID")
                            .arg(QLatin1String(t), QLatin1String(t == std::string("CREDITS") ? "ID" : "CREDIT_ID")),
                        {{QStringLiteral("ID"), id}}).toInt(), 0) << t;
    TfrmCredits::OpenEntry = [](Tdm* dm, int cid, QWidget* parent) { return TfrmEditCredit::Execute(dm, cid, parent); };
}

// One figure of a credit: 1000.00 at 20 % a month paid out 45 days ago is
// owed 300.00 interest, 1300.00 in all, in the credit window's loan row, in
// the register's and by the repayment the window offers (1000 x 45 x 20 / 3000).
TEST_F(EditCredit, TheWindowTheRegisterAndTheRepaymentOweOneFigure)
{
    const QDate paid = today.addDays(-45);
    signedCredit(paid);
    dm->ExecSQL(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                               "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (1, 1, :D, 1000, 1000, 30, 0, 20, 1, 0)"),
                {{QStringLiteral("D"), paid}});
    TfrmCredits reg(dm.get());
    TfrmCredits::OpenEntry = [](Tdm*, int, QWidget*) { return false; };
    reg.show();
    QCoreApplication::processEvents();
    reg.SetPeriod(paid, today);   // the register opens on the current year
    ASSERT_EQ(reg.qLoans->recordCount(), 1);
    EXPECT_DOUBLE_EQ(reg.qLoans->field(QStringLiteral("INTEREST_SUM")).toDouble(), 300.00);
    EXPECT_DOUBLE_EQ(reg.qLoans->field(QStringLiteral("GROSS_SUM")).toDouble(), 1300.00);
    TfrmCredits::OpenEntry = [](Tdm* dm, int cid, QWidget* parent) { return TfrmEditCredit::Execute(dm, cid, parent); };

    open(1);
    ASSERT_EQ(form->qLoans->recordCount(), 1);
    EXPECT_EQ(form->qLoans->field(QStringLiteral("INTEREST_SUM")).toString(), QStringLiteral("300.00"));
    EXPECT_DOUBLE_EQ(form->qLoans->field(QStringLiteral("OWN_SALE_PRICE")).toDouble(), 1300.00);
    // "Падеж" of an open loan: its due date
    EXPECT_EQ(form->qLoans->field(QStringLiteral("LOAN_END_DISPLAY")).toDate(), paid.addDays(30));
    const TCreditFullRepayment full = CreditFullRepayment(form->Loans(), today);
    EXPECT_DOUBLE_EQ(full.interest, 300.00);
    EXPECT_DOUBLE_EQ(full.total, 1300.00);
}

// A credit paid out in leva and partly repaid before the shop went over to
// euro: the register shows the leva paid out and repaid in euro, and what the
// change converted (the rest owed) as it is, not twice.
TEST_F(EditCredit, RegisterOfAEuroShopShowsTheLevaLoanAndReturnsInEuro)
{
    const QDate paid = today.addDays(-7), returned = today.addDays(-3);
    signedCredit(paid);
    dm->ExecSQL(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                               "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (1, 1, :D, 500, 300, 30, 0, 3, 0, 15)"),
                {{QStringLiteral("D"), paid}});
    dm->ExecSQL(QStringLiteral("insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, "
                               "RETURN_INTEREST, IS_COMPLETE) values (1, 1, 1, :D, 200, 19.56, 0)"),
                {{QStringLiteral("D"), returned}});
    ConvertShopToEuro(*dm, today);

    TfrmCredits reg(dm.get());
    TfrmCredits::OpenEntry = [](Tdm*, int, QWidget*) { return false; };
    reg.show();
    QCoreApplication::processEvents();
    // the register opens on the current year; the credit may be of the last one
    reg.SetPeriod(paid, today);
    ASSERT_EQ(reg.qCredits->recordCount(), 1);
    ASSERT_EQ(reg.qLoans->recordCount(), 1);
    EXPECT_DOUBLE_EQ(reg.qLoans->field(QStringLiteral("LOAN_AMOUNT")).toDouble(), LevaToEuro(500));
    EXPECT_DOUBLE_EQ(reg.qLoans->field(QStringLiteral("LOAN_ACTIVE_AMOUNT")).toDouble(), 153.39);   // 300 лв by the change
    EXPECT_DOUBLE_EQ(reg.qLoans->field(QStringLiteral("TOTAL_INTEREST")).toDouble(), 7.67);         // 15 лв by the change
    ASSERT_EQ(reg.qReturns->recordCount(), 1);
    EXPECT_DOUBLE_EQ(reg.qReturns->field(QStringLiteral("RETURN_AMOUNT")).toDouble(), LevaToEuro(200));
    EXPECT_DOUBLE_EQ(reg.qReturns->field(QStringLiteral("RETURN_INTEREST")).toDouble(), 10.00);
    EXPECT_DOUBLE_EQ(reg.ActiveSum(), 153.39);
    // shown, not written
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select LOAN_AMOUNT from CREDIT_LOANS where ID = 1")).toDouble(), 500);
    TfrmCredits::OpenEntry = [](Tdm* dm, int cid, QWidget* parent) { return TfrmEditCredit::Execute(dm, cid, parent); };

    // the credit's own window: its lists are written back as stored, the euro is shown beside
    open(1);
    ASSERT_EQ(form->qReturns->recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->qReturns->field(QStringLiteral("RETURN_AMOUNT")).toDouble(), 200);
    EXPECT_DOUBLE_EQ(form->qReturns->field(QStringLiteral("RETURN_AMOUNT_D")).toDouble(), LevaToEuro(200));
    EXPECT_DOUBLE_EQ(form->qReturns->field(QStringLiteral("RETURN_INTEREST_D")).toDouble(), 10.00);
    ASSERT_EQ(form->qLoans->recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->qLoans->field(QStringLiteral("LOAN_AMOUNT_D")).toDouble(), LevaToEuro(500));
    EXPECT_DOUBLE_EQ(form->qLoans->field(QStringLiteral("LOAN_ACTIVE_AMOUNT_D")).toDouble(), 153.39);
}

// Money paid out on a credit and taken back prints its cash order, numbered
// from the same counters as the contracts' orders: the loan's expense order
// when the credit is signed, the receipt order of each repayment, both again
// from the window. 1000.00 at 20 % a month paid out 45 days ago is repaid
// with 300.00 interest, 1300.00 in all (1000 x 45 x 20 / 3000).
TEST_F(EditCredit, PayOutAndRepaymentPrintTheirNumberedOrders)
{
    catchPapers();
    const QDate paid = today.addDays(-45);
    open();
    ASSERT_TRUE(addItem(QStringLiteral("Златна верижка"), QStringLiteral("1500")));
    ASSERT_TRUE(addLoan(paid, QStringLiteral("1000"), QStringLiteral("30"), QStringLiteral("20"), 1));
    const int ro = configNumber("RO_NUMBER");
    ASSERT_TRUE(form->Sign());
    const int id = form->CurrentId();
    EXPECT_EQ(value(QStringLiteral("select RO_NUMBER from CREDIT_LOANS where CREDIT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), ro);
    ASSERT_EQ(printed, QStringList{QStringLiteral("REP_RORDER")});
    QString text = lastPdfText();
    for (const QString& shown : {PadNumber(ro), QStringLiteral("1000.00"), QStringLiteral("хиляда"),
                                 QStringLiteral("Заем по кредит № 1/") + FormatDate(today), QStringLiteral("дата ") + FormatDate(paid),
                                 QStringLiteral("Иван Петров Иванов")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << ": " << text.toStdString();
    // the contracts draw the next number of the same counter
    EXPECT_EQ(dm->NextDocumentNumber(QStringLiteral("RO_NUMBER")), ro + 1);

    const int po = configNumber("PO_NUMBER");
    CreditDialogHook() = [&](QDialog& d) {
        auto& f = dynamic_cast<TfrmEditCreditPartialReturn&>(d);
        EXPECT_TRUE(f.FullMode());
        EXPECT_EQ(f.lblTotal->text(), CreditMoneyText(1300));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(form->PartialReturn());
    const QVariantList r = dm->SelectValues(
        QStringLiteral("select RETURN_AMOUNT, RETURN_INTEREST, PO_NUMBER from CREDIT_RETURNS where CREDIT_ID = :ID"),
        {{QStringLiteral("ID"), id}});
    ASSERT_EQ(r.size(), 3);
    EXPECT_DOUBLE_EQ(r.value(0).toDouble(), 1000.00);
    EXPECT_DOUBLE_EQ(r.value(1).toDouble(), 300.00);
    EXPECT_EQ(r.value(2).toInt(), po);
    EXPECT_EQ(configNumber("PO_NUMBER"), po + 1);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed.last(), QStringLiteral("REP_PORDER"));
    text = lastPdfText();
    for (const QString& shown : {PadNumber(po), QStringLiteral("1300.00"), QStringLiteral("главница: 1000.00"),
                                 QStringLiteral("лихви: 300.00"), QStringLiteral("хиляда и триста"),
                                 QStringLiteral("Плащане по кредит № 1 /"), QStringLiteral("Кредитът е изплатен и приключен."),
                                 QStringLiteral("бр. дни 45")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << ": " << text.toStdString();

    // printed again from the window, with the same numbers
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->btnPOrder->isEnabled());
    form->btnPOrder->click();
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(printed.last(), QStringLiteral("REP_PORDER"));
    EXPECT_TRUE(lastPdfText().contains(PadNumber(po)));
    ASSERT_TRUE(form->btnROrder->isEnabled());
    form->btnROrder->click();
    ASSERT_EQ(printed.size(), 4);
    EXPECT_EQ(printed.last(), QStringLiteral("REP_RORDER"));
    EXPECT_TRUE(lastPdfText().contains(PadNumber(ro)));
    EXPECT_EQ(configNumber("RO_NUMBER"), ro + 2);
    EXPECT_EQ(configNumber("PO_NUMBER"), po + 1);
}

// An operation that fails takes no number: the next one that succeeds gets it.
TEST_F(EditCredit, AFailedPayOutOrRepaymentTakesNoNumber)
{
    catchPapers();
    open();
    ASSERT_TRUE(addItem(QStringLiteral("Телефон"), QStringLiteral("300")));
    ASSERT_TRUE(addLoan(today.addDays(-10), QStringLiteral("200"), QStringLiteral("30"), QStringLiteral("3"), 1));
    ASSERT_TRUE(form->SaveCredit());
    const int id = form->CurrentId();
    const int ro = configNumber("RO_NUMBER"), po = configNumber("PO_NUMBER");
    const auto held = [&] {
        return std::make_unique<TestDb::OtherWorkstation>(paths.file(QStringLiteral(".bvd000")),
                                                          QStringLiteral("update CREDITS set REMARKS = 'x' where ID = %1").arg(id));
    };
    {
        auto other = held();
        EXPECT_FALSE(form->Sign());
    }
    EXPECT_EQ(configNumber("RO_NUMBER"), ro);
    EXPECT_TRUE(value(QStringLiteral("select RO_NUMBER from CREDIT_LOANS where CREDIT_ID = :ID"), {{QStringLiteral("ID"), id}}).isNull());
    EXPECT_TRUE(printed.isEmpty());
    ASSERT_TRUE(form->Sign());
    EXPECT_EQ(value(QStringLiteral("select RO_NUMBER from CREDIT_LOANS where CREDIT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), ro);

    // a partial return of 50.00 (10 days at 3 % a month: 0.50)
    CreditDialogHook() = [&](QDialog& d) {
        auto& f = dynamic_cast<TfrmEditCreditPartialReturn&>(d);
        f.rbPartial->setChecked(true);
        f.ChooseLoan(0);
        type(f.ePrincipal, QStringLiteral("50"));
        f.btnCalcTotal->click();
        return int(QDialog::Accepted);
    };
    {
        auto other = held();
        EXPECT_FALSE(form->PartialReturn());
    }
    EXPECT_EQ(configNumber("PO_NUMBER"), po);
    EXPECT_EQ(value(QStringLiteral("select count(*) from CREDIT_RETURNS where CREDIT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 0);
    ASSERT_EQ(printed, QStringList{QStringLiteral("REP_RORDER")});
    ASSERT_TRUE(form->PartialReturn());
    EXPECT_EQ(value(QStringLiteral("select PO_NUMBER from CREDIT_RETURNS where CREDIT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), po);
    ASSERT_EQ(printed.size(), 2);
    const QString text = lastPdfText();
    for (const QString& shown : {PadNumber(po), QStringLiteral("50.50"), QStringLiteral("главница: 50.00"), QStringLiteral("лихви: 0.50"),
                                 QStringLiteral("Кредитът е частично изплатен.")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << ": " << text.toStdString();
}

// The goods a defaulted credit left stand for one figure, the money still
// lent on it (1000.00 paid out, 400.00 repaid: 600.00): beside each good in
// "Придобити" and in "Придобити стоки на склад", once for the credit in the
// totals of both and in "Кредити", whatever its goods were valued at.
TEST_F(EditCredit, ADefaultedCreditsGoodsHaveOneValueEverywhere)
{
    const QDate paid = today.addDays(-40);
    signedCredit(paid);
    dm->ExecSQL(QStringLiteral("insert into CREDIT_ITEMS (ID, CREDIT_ID, ITEM_DESCRIPTION, ITEM_PRICE) values "
                               "(1, 1, 'Лаптоп', 700)"));
    dm->ExecSQL(QStringLiteral("insert into CREDIT_ITEMS (ID, CREDIT_ID, ITEM_DESCRIPTION, ITEM_PRICE) values "
                               "(2, 1, 'Часовник', 150)"));
    dm->ExecSQL(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                               "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (1, 1, :D, 1000, 600, 30, 0, 3, 1, 0)"),
                {{QStringLiteral("D"), paid}});
    dm->ExecSQL(QStringLiteral("insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, "
                               "RETURN_INTEREST, IS_COMPLETE) values (1, 1, 1, :D, 400, 4, 1)"),
                {{QStringLiteral("D"), paid.addDays(10)}});
    open(1);
    CreditDialogHook() = [](QDialog&) { return int(QDialog::Accepted); };
    ASSERT_TRUE(form->Default());
    ASSERT_EQ(value(QStringLiteral("select count(*) from OBTAINED_GOODS where CONTRACT_ID = 1")).toInt(), 2);
    form.reset();

    TfrmObtainedGoods goods(dm.get());
    showAllGoods(goods);
    ASSERT_EQ(goods.qObtainedGoods->recordCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_DOUBLE_EQ(goods.qObtainedGoods->value(r, goods.qObtainedGoods->fieldIndex(QStringLiteral("LOAN_D"))).toDouble(), 600);
    EXPECT_DOUBLE_EQ(goods.StockSum(), 600);

    TfrmRepGoods2 stock(dm.get());
    stock.RunReport();
    ASSERT_EQ(stock.qReport->recordCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_DOUBLE_EQ(stock.qReport->value(r, stock.qReport->fieldIndex(QStringLiteral("LOAN"))).toDouble(), 600);
    EXPECT_EQ(stock.FooterText(0, QStringLiteral("LOAN")), QStringLiteral("600.00"));

    TfrmCredits reg(dm.get());
    TfrmCredits::OpenEntry = [](Tdm*, int, QWidget*) { return false; };
    reg.show();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(reg.GoodsSum(), 600);
    EXPECT_EQ(reg.lblGoodsSum->text(), QStringLiteral("600.00"));
    TfrmCredits::OpenEntry = [](Tdm* dm, int cid, QWidget* parent) { return TfrmEditCredit::Execute(dm, cid, parent); };
}

// A full repayment whose interest runs to another day than the one the money
// comes in: the receipt order is dated on the cash day and shows the days and
// the interest charged, printed after the commit and printed again. 600 lent
// 20 days ago at 3 % a month: to 5 days ago 15 days, 9.00; to today 20 days,
// 12.00 (the money booked 2 days ago).
TEST_F(EditCredit, FullRepaymentOrderShowsTheDaysCharged)
{
    catchPapers();
    struct Case {
        int endOffset, cashOffset, days;
        const char *interest, *total;
    };
    for (const Case& c : {Case{-5, 0, 15, "9.00", "609.00"}, Case{0, -2, 20, "12.00", "612.00"}}) {
        form.reset();
        open();
        ASSERT_TRUE(addItem(QStringLiteral("Таблет"), QStringLiteral("1200")));
        ASSERT_TRUE(addLoan(today.addDays(-20), QStringLiteral("600"), QStringLiteral("30"), QStringLiteral("3"), 1));
        ASSERT_TRUE(form->Sign());
        const int id = form->CurrentId();
        const int po = configNumber("PO_NUMBER");
        const QDate end = today.addDays(c.endOffset), cash = today.addDays(c.cashOffset);
        CreditDialogHook() = [&](QDialog& d) {
            auto& f = dynamic_cast<TfrmEditCreditReturn&>(d);
            f.dtEnd->setDate(end);
            f.dtCash->setDate(cash);
            EXPECT_EQ(f.lblTotal->text(), CreditMoneyText(QString::fromLatin1(c.total).toDouble()));
            return int(QDialog::Accepted);
        };
        ASSERT_TRUE(form->Complete());
        const QVariantList stored = dm->SelectValues(
            QStringLiteral("select R.RETURN_DATE, R.RETURN_INTEREST, L.LOAN_END_DATE from CREDIT_RETURNS R "
                           "join CREDIT_LOANS L on L.ID = R.CREDIT_LOAN_ID where R.CREDIT_ID = :ID"),
            {{QStringLiteral("ID"), id}});
        EXPECT_EQ(stored, (QVariantList{cash, QString::fromLatin1(c.interest).toDouble(), end})) << c.endOffset;
        const QStringList shown = {PadNumber(po), QStringLiteral("лихви: ") + QLatin1String(c.interest),
                                   QStringLiteral("бр. дни %1").arg(c.days), QLatin1String(c.total), OrderDateText(cash)};
        ASSERT_EQ(printed.last(), QStringLiteral("REP_PORDER"));
        for (int round = 0; round < 2; ++round) {
            const QString text = lastPdfText();
            for (const QString& s : shown) EXPECT_TRUE(text.contains(s)) << s.toStdString() << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("бр. дни %1").arg(int(today.addDays(-20).daysTo(cash))))) << text.toStdString();
            // the same paper printed again from the stored rows
            if (round == 0) ASSERT_TRUE(form->PrintReturnReceipt(po));
        }
    }
}

// A loan and a return written before the orders were numbered print no
// order: the buttons stay off for them and on for a numbered row.
TEST_F(EditCredit, RowsWithoutANumberPrintNoOrder)
{
    catchPapers();
    const QDate paid = today.addDays(-5);
    signedCredit(paid);
    for (int id : {1, 2})
        dm->ExecSQL(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                                   "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST, RO_NUMBER) values (:ID, 1, :D, 100, 100, 30, 0, "
                                   "3, 1, 0, :RO)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("D"), paid}, {QStringLiteral("RO"), id == 2 ? QVariant(41) : QVariant()}});
    open(1);
    form->qLoans->first();
    EXPECT_FALSE(form->btnROrder->isEnabled());
    EXPECT_FALSE(form->PrintLoanOrder(1));
    form->qLoans->last();
    EXPECT_TRUE(form->btnROrder->isEnabled());
    EXPECT_FALSE(form->btnPOrder->isEnabled());   // no return yet
    form->btnROrder->click();
    ASSERT_EQ(printed, QStringList{QStringLiteral("REP_RORDER")});
    EXPECT_TRUE(lastPdfText().contains(PadNumber(41)));
}

// "Приключен" repays every open loan in one payment: one receipt order, its
// number on every return row, for the sum of them (600 for 20 days and 300
// for 10 days at 3 % a month: 12.00 and 3.00 interest, 915.00 in all).
TEST_F(EditCredit, CompletionPrintsOneReceiptForAllItsLoans)
{
    catchPapers();
    open();
    ASSERT_TRUE(addItem(QStringLiteral("Таблет"), QStringLiteral("1200")));
    ASSERT_TRUE(addLoan(today.addDays(-20), QStringLiteral("600"), QStringLiteral("30"), QStringLiteral("3"), 1));
    ASSERT_TRUE(addLoan(today.addDays(-10), QStringLiteral("300"), QStringLiteral("30"), QStringLiteral("3"), 1));
    const int ro = configNumber("RO_NUMBER");
    ASSERT_TRUE(form->Sign());
    const int id = form->CurrentId();
    // one expense order for each loan paid out
    EXPECT_EQ(printed, QStringList({QStringLiteral("REP_RORDER"), QStringLiteral("REP_RORDER")}));
    QList<int> numbers;
    for (const QVariantList& r : dm->SelectRows(QStringLiteral("select RO_NUMBER from CREDIT_LOANS where CREDIT_ID = :ID order by ID"),
                                                {{QStringLiteral("ID"), id}}))
        numbers << r.value(0).toInt();
    EXPECT_EQ(numbers, QList<int>({ro, ro + 1}));
    const int po = configNumber("PO_NUMBER");
    CreditDialogHook() = [](QDialog& d) {
        auto& f = dynamic_cast<TfrmEditCreditReturn&>(d);
        EXPECT_EQ(f.lblTotal->text(), CreditMoneyText(915));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(form->Complete());
    EXPECT_EQ(value(QStringLiteral("select count(*) from CREDIT_RETURNS where CREDIT_ID = :ID and PO_NUMBER = :PO"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("PO"), po}}).toInt(), 2);
    EXPECT_EQ(configNumber("PO_NUMBER"), po + 1);
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(printed.last(), QStringLiteral("REP_PORDER"));
    const QString text = lastPdfText();
    for (const QString& shown : {PadNumber(po), QStringLiteral("915.00"), QStringLiteral("главница: 900.00"), QStringLiteral("лихви: 15.00"),
                                 QStringLiteral("бр. дни 20"), QStringLiteral("Кредитът е изплатен и приключен.")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << ": " << text.toStdString();
}

} // namespace
