// The life of a signed contract through the entry window on a real database:
// payment, additional loan, prolongation, redemption, default, continuation;
// each written whole or not at all, each read back by the cash views, each
// paper showing the dialog's figures.
#include "CallParams.h"
#include "data/DM.h"
#include "TestDb.h"
#include "documents/ContractDocuments.h"
#include "money/ChargeRules.h"
#include "contracts/EditContractForm.h"
#include "contracts/operations/CompleteContractForm.h"
#include "contracts/operations/EditContractOps.h"
#include "contracts/operations/ContractOperations.h"
#include "money/ContractDues.h"
#include "contracts/operations/ContractAddonForm.h"
#include "contracts/operations/IncompleteContractForm.h"
#include "contracts/operations/PartReturnForm.h"
#include "contracts/operations/ProlongForm.h"
#include "data/EuroViews.h"
#include "db/DataSet.h"
#include "documents/RepRender.h"
#include "documents/RepSource.h"
#include "documents/dmRep.h"
#include "data/ShopCurrency.h"
#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Waits up to 60 seconds and returns standard output alone, decoded as UTF-8. The exit code and
// the error output are not looked at, so a tool that cannot start yields an empty string and shows
// up as a mismatch in the caller's text check.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ContractOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        ASSERT_TRUE(dm->StartUp());
        dm->UserIsAdmin = true;
        TestDb::FillTill(*dm);
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            messages << r.text;
            return answer;
        });
        ClearCallParams();
        source = std::make_unique<TDbRepSource>(dm.get());
        rep = std::make_unique<TdmRep>(source.get());
        rep->ShowPreview = [this](const TRepDocument& doc) {
            const QString file = dir.filePath(QStringLiteral("doc%1.pdf").arg(printed.size()));
            QString error;
            ASSERT_TRUE(RenderDocumentToPdf(doc, file, &error)) << error.toStdString();
            printed << doc.key;
            pdfs << file;
        };
        dm->ExecSQL(QStringLiteral(
            "insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
            "values (7, 'Иван', 'Петров', 'Иванов', '8001010000', 'София', 'ул. Шипка 1', '123456789', 'София')"));
        today = QDate::currentDate();
    }
    void TearDown() override
    {
        TfrmOperationDialog::ExecHook = nullptr;
        SetShopCurrency(CURRENCY_LEVA);
        SetEuroSince(QDate());
        form.reset();
        ds.reset();
        rep.reset();
        SetMessageBoxHook(oldHook);
        ClearCallParams();
    }

    // A draft signed `daysAgo` days ago: 1000.00, 10 % for the 30-day term and
    // a storage fee of 0.1 % a day.
    int insertDraft(int daysAgo, int kind = 3, double loan = 1000)
    {
        // The id is drawn from the data module's counter, and the contract number is derived from
        // it as 500 + id, so several drafts within one test get different numbers.
        const int id = dm->NextCounterValue(3);
        const QDate d = today.addDays(-daysAgo);
        // Rate and fee are chosen for round figures. On 1000.00 the whole term costs 100.00
        // interest (10 %) and 30.00 fee (30 days at 0.1 %); after 15 days it is 50.00 + 15.00 =
        // 65.00. The active amount starts equal to the loan, and its date equal to the contract
        // date, so charges run from the signing day. The two further interest kinds have type -1
        // and the minimums are 0, so neither adds to these sums.
        dm->ExecSQL(QStringLiteral(
                        "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                        "CONTRACT_CASHOUT_DATE, CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, ACTIVE_AMOUNT_DATE, INTEREST, "
                        "INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, INTEREST3_TYPE, INTEREST4_TYPE, MIN_INTEREST, MIN_INTEREST2, "
                        "MIN_INTEREST3, OVERDUE_INTEREST, OVERPAID_INTEREST, PAID_BEFORE_TERM, PAY_BEFORE_TERM_INTEREST, "
                        "IS_ANNEX, CURRENCY, DOC_TYPE, ITEM_TYPE, ITEM_DESCRIPTION, ITEM_STATUS) values (:ID, :NO, 7, 1, 1, :T, :D, "
                        ":D, 30, 30, :L, :L, :D, 10, 0, 0.1, 2, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, :K, 'Часовник Omega', 'запазен')"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), 500 + id}, {QStringLiteral("T"), QDateTime(d, QTime(10, 0))},
                     {QStringLiteral("D"), d}, {QStringLiteral("L"), loan}, {QStringLiteral("K"), kind}});
        return id;
    }

    // Loads a contract afresh from the database into a new window. Tests also call it again after
    // changing rows behind the window's back, so that the window shows what is stored now.
    void open(int id)
    {
        // The old window still points at the old dataset, so it is destroyed before the dataset is
        // replaced.
        form.reset();
        ds.reset(TfrmEditContract::NewContractDataSet(dm.get(), nullptr));
        ds->setParam(QStringLiteral("ID"), id);
        ds->open();
        // The dataset is already in edit mode when the window receives it.
        ds->edit();
        form = std::make_unique<TfrmEditContract>(dm.get());
        // Replaces the client picker, so no selection window can wait for input.
        form->PickClient = [] { return 0; };
        form->OpenContract(ds.get());
        form->show();
        // Lets the pending show events run before a test clicks a button.
        QCoreApplication::processEvents();
    }

public:
    // Answers the next operation dialog with `fill`, then OK (or Cancel).
    template <class D>
    void answerDialog(std::function<void(D&)> fill, bool ok = true)
    {
        // The hook copies `fill` but not what `fill` captured by reference, so those variables
        // must live until the click. It stays installed until the next answerDialog or TearDown
        // and would answer further dialogs in the same way.
        TfrmOperationDialog::ExecHook = [fill, ok, this](TfrmOperationDialog& d) {
            // A dialog of another type is reported and rejected, so the wrong operation is not
            // carried out with its default figures.
            auto* dlg = dynamic_cast<D*>(&d);
            EXPECT_TRUE(dlg) << "another dialog was shown";
            if (!dlg) return int(QDialog::Rejected);
            if (fill) fill(*dlg);
            // Read after filling, since the typed figures may decide whether OK is allowed. Tests
            // look at it to tell a refused dialog from an operation that went wrong later.
            dialogOkEnabled = d.btnOk->isEnabled();
            // Clicking a disabled button does nothing in Qt, so that case is turned into a
            // rejection here.
            if (!ok || !d.btnOk->isEnabled()) return int(QDialog::Rejected);
            d.btnOk->click();
            // The dialog's own result is passed on instead of a fixed acceptance, so a dialog that
            // declines on OK counts as declined.
            return d.result();
        };
    }

protected:
    QVariant value(const QString& sql, const SqlArgs& args = {}) { return dm->SelectValue(sql, args); }
    // Reads the stored row, not the window's dataset, so a change that exists only in the window
    // is not seen. The column name is spliced into the text because SQL cannot bind it as a
    // parameter.
    QVariant contractField(int id, const char* f)
    {
        return value(QStringLiteral("select %1 from CONTRACTS where ID = :ID").arg(QLatin1String(f)), {{QStringLiteral("ID"), id}});
    }
    // Tests compare two readings around an operation, which makes the opening cash irrelevant:
    // money taken in raises the figure, money lent out lowers it.
    double balance() { return dm->EndOfDayCash(today); }
    // The stored value is the number the next document will get, so it is read before the click
    // and compared with what the operation wrote. A key not stored yet counts as 1.
    int configNumber(const char* key) { return dm->ReadConfig(QLatin1String(key), QStringLiteral("1")).toInt(); }
    int rows(const char* table, int contractId)
    {
        return value(QStringLiteral("select count(*) from %1 where CONTRACT_ID = :ID").arg(QLatin1String(table)),
                     {{QStringLiteral("ID"), contractId}}).toInt();
    }
    // Needs at least one printed document, as last() requires a non-empty list. Runs of blanks and
    // line breaks become one space, so a phrase is found even when the layout pads or wraps it.
    QString lastPdfText() const
    {
        QString t = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfs.last(), QStringLiteral("-")});
        return t.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    }
    // A database snapshot of everything an operation may write.
    QString snapshot()
    {
        // Rows are ordered by ID so that two snapshots differ only when the content does. Document
        // numbers are left out on purpose: a failed operation keeps the number it drew. A null and
        // an empty text look the same here.
        QString s;
        for (const char* sql : {"select * from CONTRACTS order by ID", "select * from CONTRACT_PAYMENTS order by ID",
                                "select * from CONTRACT_ADDONS order by ID", "select * from OBTAINED_GOODS order by ID",
                                "select * from CONTRACT_ITEMS order by ID"})
            for (const QVariantList& r : dm->SelectRows(QLatin1String(sql))) {
                for (const QVariant& v : r) s += v.toString() + u'|';
                s += u'\n';
            }
        return s;
    }

    // Members are destroyed in reverse order, so the directory goes last, after the data module
    // working on the files in it; settings likewise outlive the data module that points to them.
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TDbRepSource> source;
    std::unique_ptr<TdmRep> rep;
    std::unique_ptr<TDataSet> ds;
    std::unique_ptr<TfrmEditContract> form;
    TMessageBoxHook oldHook;
    QStringList messages, printed, pdfs;
    int answer = mrOk;
    bool dialogOkEnabled = false;
    QDate today;
};

// A till of 300.00: signing a loan of 1000.00 asks first; "Не" writes
// nothing and draws no expense order number, "Да" signs. The additional loan
// of 200.00 then asks again (the till is at -700.00).
// The rate written on the ticket: a rate in per cent keeps its "%", an amount a
// day or a fixed amount is money, written as every amount with its symbol.
TEST(ChargeInfo, MoneyRatesAreWrittenAsAmountsWithTheirSymbol)
{
    const int saved = ShopCurrency();
    struct Case { int currency, way; double rate; const char* expected; };
    const Case cases[] = {
        {CURRENCY_LEVA, CHARGE_MONTHLY, 10, "10.00% на месец"},
        {CURRENCY_LEVA, CHARGE_LEVA_PER_DAY, 0.5, "0.50 лв на ден"},
        {CURRENCY_EURO, CHARGE_LEVA_PER_DAY, 2, "2.00 € на ден"},
        {CURRENCY_EURO, CHARGE_FIXED, 20, "20.00 € "},
        {CURRENCY_LEVA, CHARGE_DAILY, 0.3, "0.30% на ден"},
    };
    for (const Case& c : cases) {
        SetShopCurrency(c.currency);
        EXPECT_EQ(ChargeInfoText(c.way, 30, c.rate), QString::fromUtf8(c.expected)) << c.expected;
    }
    SetShopCurrency(saved);
}

TEST_F(ContractOperations, APayoutTheTillDoesNotCoverAsksFirst)
{
    dm->ExecSQL(QStringLiteral("update START_CASH set CASH = 300 where THE_DAY = :D"), {{QStringLiteral("D"), today}});
    ASSERT_DOUBLE_EQ(balance(), 300);
    const int id = insertDraft(0);
    open(id);
    const int ro = configNumber("RO_NUMBER");
    const QString before = snapshot();
    messages.clear();
    answer = mrNo;
    EXPECT_FALSE(form->SignContract());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Няма достатъчна наличност в касата за това плащане!\r\nНаличност: %1, плащане: %2.\r\n"
                                          "Желаете ли да продължите?").arg(MoneyWithSymbol(300), MoneyWithSymbol(1000)));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("300.00"))) << messages[0].toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(configNumber("RO_NUMBER"), ro);
    EXPECT_DOUBLE_EQ(balance(), 300);

    answer = mrYes;
    messages.clear();
    ASSERT_TRUE(form->SignContract());
    EXPECT_EQ(contractField(id, "STATUS").toInt(), 2);
    EXPECT_DOUBLE_EQ(balance(), -700);

    messages.clear();
    answer = mrNo;
    answerDialog<TfrmContractAddon>([](TfrmContractAddon& d) { QTest::keyClicks(d.eAmount, QStringLiteral("200")); });
    form->btnAddon->click();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Няма достатъчна наличност в касата"))) << messages[0].toStdString();
    EXPECT_EQ(rows("CONTRACT_ADDONS", id), 0);
    EXPECT_DOUBLE_EQ(balance(), -700);
}

// The prolonged contract's successor keeps the place its pledge is stored in.
TEST_F(ContractOperations, TheSuccessorKeepsTheStoragePlace)
{
    const int id = insertDraft(10);
    dm->ExecSQL(QStringLiteral("update CONTRACTS set STORAGE_INFO = 'Склад, рафт 2' where ID = :ID"), {{QStringLiteral("ID"), id}});
    open(id);
    ASSERT_TRUE(form->SignContract());
    answerDialog<TfrmProlong>({});
    form->btnProlong->click();
    ASSERT_TRUE(dialogOkEnabled);
    const int next = contractField(id, "PASSED_TO_ID").toInt();
    ASSERT_GT(next, id);
    EXPECT_EQ(contractField(next, "STORAGE_INFO").toString(), QStringLiteral("Склад, рафт 2"));
}

TEST_F(ContractOperations, SignPayAddProlongRedeemMovesTheCashByTheMoneyThatChangedHands)
{
    const int id = insertDraft(15);
    open(id);
    ASSERT_TRUE(form->SignContract());
    EXPECT_EQ(contractField(id, "STATUS").toInt(), 2);

    // partial payment: 100.00 against 65.00 of charges, the surplus to the principal
    double cash = balance();
    const int po1 = configNumber("PO_NUMBER");
    QString shownDue;
    answerDialog<TfrmPartReturn>([&](TfrmPartReturn& d) {
        shownDue = d.eDue->text();
        QTest::keyClicks(d.ePaid, QStringLiteral("100"));
        d.btnPrincipal->click();
    });
    ASSERT_TRUE(form->btnPartPay->isEnabled());
    form->btnPartPay->click();
    EXPECT_EQ(shownDue, QStringLiteral("65.00"));
    EXPECT_EQ(rows("CONTRACT_PAYMENTS", id), 1);
    const QVariantList pay = dm->SelectValues(QStringLiteral(
        "select PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, PAYMENT_PREPAY, PO_NUMBER, LOAN_AMOUNT from CONTRACT_PAYMENTS where CONTRACT_ID = :ID"),
        {{QStringLiteral("ID"), id}});
    EXPECT_EQ(pay.value(0).toDate(), today);
    EXPECT_DOUBLE_EQ(pay.value(1).toDouble(), 35.0);
    EXPECT_DOUBLE_EQ(pay.value(2).toDouble(), 65.0);
    EXPECT_DOUBLE_EQ(pay.value(3).toDouble(), 0.0);
    EXPECT_EQ(pay.value(4).toInt(), po1);
    EXPECT_DOUBLE_EQ(pay.value(5).toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(contractField(id, "ACTIVE_AMOUNT").toDouble(), 965.0);
    EXPECT_EQ(contractField(id, "ACTIVE_AMOUNT_DATE").toDate(), today);
    EXPECT_DOUBLE_EQ(contractField(id, "PAID_BEFORE_TERM").toDouble(), 35.0);
    EXPECT_DOUBLE_EQ(contractField(id, "PAY_BEFORE_TERM_INTEREST").toDouble(), 65.0);
    EXPECT_NEAR(balance() - cash, 100.0, 1e-9);
    ASSERT_EQ(printed.value(0), QStringLiteral("REP_PORDER"));
    EXPECT_TRUE(lastPdfText().contains(QStringLiteral("100.00"))) << lastPdfText().toStdString();

    // additional loan of 200.00 on the new active date: nothing accrued yet
    cash = balance();
    const int ro = configNumber("RO_NUMBER");
    answerDialog<TfrmContractAddon>([](TfrmContractAddon& d) { QTest::keyClicks(d.eAmount, QStringLiteral("200")); });
    form->btnAddon->click();
    EXPECT_EQ(rows("CONTRACT_ADDONS", id), 1);
    EXPECT_EQ(value(QStringLiteral("select PO_NUMBER from CONTRACT_ADDONS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), ro);
    EXPECT_DOUBLE_EQ(contractField(id, "ACTIVE_AMOUNT").toDouble(), 1165.0);
    EXPECT_NEAR(balance() - cash, -200.0, 1e-9);
    // the annex and, as for every payout, the expense order with the addition's own number
    ASSERT_GE(printed.size(), 2);
    EXPECT_EQ(printed[printed.size() - 2], QStringLiteral("REP_LOANANNEX"));
    EXPECT_EQ(printed.last(), QStringLiteral("REP_RORDER"));
    EXPECT_TRUE(lastPdfText().contains(PadNumber(ro))) << lastPdfText().toStdString();
    EXPECT_TRUE(lastPdfText().contains(QStringLiteral("200.00"))) << lastPdfText().toStdString();

    // prolongation: 52.00 buys days; the rest is carried as the successor's prepayment
    cash = balance();
    QString netDue, change;
    QDate end;
    answerDialog<TfrmProlong>([&](TfrmProlong& d) {
        d.ePaid->clear();
        QTest::keyClicks(d.ePaid, QStringLiteral("52"));
        netDue = d.eNetDue->text();
        change = d.eChange->text();
        end = d.eEnd->date();
    });
    form->btnProlong->click();
    ASSERT_TRUE(dialogOkEnabled);
    const int next = contractField(id, "PASSED_TO_ID").toInt();
    ASSERT_GT(next, id);
    EXPECT_EQ(contractField(id, "STATUS").toInt(), 3);
    EXPECT_EQ(contractField(id, "CONTRACT_END").toDate(), end);
    EXPECT_EQ(contractField(next, "STATUS").toInt(), 2);
    EXPECT_EQ(contractField(next, "PASSED_FROM_ID").toInt(), id);
    EXPECT_EQ(contractField(next, "IS_ANNEX").toInt(), 1);
    EXPECT_EQ(contractField(next, "CONTRACT_NO").toInt(), contractField(id, "CONTRACT_NO").toInt());
    EXPECT_DOUBLE_EQ(contractField(next, "LOAN").toDouble(), 1165.0);
    EXPECT_EQ(contractField(next, "CONTRACT_DATE").toDate(), end);
    EXPECT_DOUBLE_EQ(contractField(next, "OVERPAID_INTEREST").toDouble(), change.toDouble());
    EXPECT_EQ(rows("CONTRACT_PAYMENTS", next), change.toDouble() > 0 ? 1 : 0);
    EXPECT_NEAR(balance() - cash, 52.0, 1e-9);
    EXPECT_EQ(form->CurrentId(), next);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Активен-продължение"));

    // redemption of the successor
    cash = balance();
    QString totalDue;
    answerDialog<TfrmCompleteContract>([&](TfrmCompleteContract& d) { totalDue = d.eTotalDue->text(); });
    const int po2 = configNumber("PO_NUMBER");
    form->btnRedeem->click();
    EXPECT_EQ(contractField(next, "STATUS").toInt(), 3);
    EXPECT_EQ(contractField(next, "PO_NUMBER").toInt(), po2);
    const double due = totalDue.section(u' ', 0, 0).toDouble();
    EXPECT_NEAR(balance() - cash, due, 1e-9);
    EXPECT_EQ(printed.last(), QStringLiteral("REP_PORDER"));
    EXPECT_TRUE(lastPdfText().contains(QString::asprintf("%.2f", due))) << lastPdfText().toStdString();
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Приключен"));

    // the receipt and the pawn ticket carry the contract number as a barcode a scanner reads back
    const QString number = QString::number(contractField(next, "CONTRACT_NO").toInt());
    const QString receiptPng = dir.filePath(QStringLiteral("receipt.png"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                     pdfs.last(), receiptPng.chopped(4)});
    EXPECT_EQ(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), receiptPng}).trimmed(), number);
    ASSERT_TRUE(form->PrintContract());
    EXPECT_EQ(printed.last(), QStringLiteral("REP_LOANTICKET"));
    const QString ticketPng = dir.filePath(QStringLiteral("ticket.png"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                     QStringLiteral("-f"), QStringLiteral("1"), pdfs.last(), ticketPng.chopped(4)});
    EXPECT_EQ(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), ticketPng}).trimmed(), number);
}

TEST_F(ContractOperations, DefaultOfGroupPledgeWritesOneGoodsRowPerItem)
{
    // The loan of 400.00 equals the sum of the two items below, 300.00 and 100.00.
    const int id = insertDraft(10, 10, 400);
    for (const auto& [n, v] : {std::pair{1, 300.0}, std::pair{2, 100.0}})
        dm->ExecSQL(QStringLiteral("insert into CONTRACT_ITEMS (ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE) values (:ID, :C, :D, :V)"),
                    {{QStringLiteral("ID"), 9000 + n}, {QStringLiteral("C"), id}, {QStringLiteral("D"), QStringLiteral("Пръстен %1").arg(n)},
                     {QStringLiteral("V"), v}});
    open(id);
    ASSERT_TRUE(form->SignContract());
    const double cash = balance();
    answerDialog<TfrmIncompleteContract>([](TfrmIncompleteContract& d) {
        // The asked 500.00 is shared out by item value: 500 x 300/400 = 375.00 and 500 x 100/400 =
        // 125.00, the minimum sale prices checked below.
        d.eAsked->setText(QStringLiteral("500"));
        // The box must be ticked without the test touching it, since the goods rows below depend
        // on it.
        EXPECT_TRUE(d.chkGoods->isChecked());
    });
    form->btnDefault->click();
    EXPECT_EQ(contractField(id, "STATUS").toInt(), 4);
    EXPECT_EQ(contractField(id, "CONTRACT_PAY_DATE").toDate(), today);
    const QList<QVariantList> goods = dm->SelectRows(
        QStringLiteral("select DESCRIPTION, ITEM_VALUE, MIN_SALE_PRICE, OWN_DATE, FROM_CLIENT_ID from OBTAINED_GOODS "
                       "where CONTRACT_ID = :ID order by ID"),
        {{QStringLiteral("ID"), id}});
    // Fatal, because both rows are indexed below.
    ASSERT_EQ(goods.size(), 2);
    EXPECT_EQ(goods[0].value(0).toString(), QStringLiteral("Пръстен 1"));
    EXPECT_DOUBLE_EQ(goods[0].value(2).toDouble(), 375.0);
    EXPECT_DOUBLE_EQ(goods[1].value(2).toDouble(), 125.0);
    EXPECT_EQ(goods[0].value(3).toDate(), today);
    EXPECT_EQ(goods[0].value(4).toInt(), 7);
    EXPECT_NEAR(balance() - cash, 0.0, 1e-9);   // no money changes hands
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("НЕ изпълнен"));

    // a good sold (even for nothing) keeps the contract from being redeemed
    dm->ExecSQL(QStringLiteral("update OBTAINED_GOODS set SOLD_PRICE = 0, SOLD_DATE = :D where CONTRACT_ID = :ID and DESCRIPTION = 'Пръстен 1'"),
                {{QStringLiteral("D"), today}, {QStringLiteral("ID"), id}});
    // An empty filler accepts the dialog as it stands. It is set although a refusal is expected:
    // were redemption to get as far as the dialog, it would go through and the status check would
    // fail.
    answerDialog<TfrmCompleteContract>({});
    form->btnRedeem->click();
    EXPECT_EQ(messages.last(), QStringLiteral("Стока придобита по този договор вече е продадена! Договора не може да бъде приключен!"));
    EXPECT_EQ(contractField(id, "STATUS").toInt(), 4);
    EXPECT_EQ(rows("OBTAINED_GOODS", id), 2);
}

// One day further or back by the arrow keys, as the operator changes a date;
// returns the date the box should then show (it stays in today's month).
QDate stepByKey(QDateEdit* e)
{
    const QDate before = e->date();
    const bool up = before.day() == 1;
    QTest::keyClick(e, up ? Qt::Key_Up : Qt::Key_Down);
    return before.addDays(up ? 1 : -1);
}

// Marking a contract as not fulfilled is guarded by rights item 37 alone: an
// operator without it never sees the dialog and the contract stays active.
TEST_F(ContractOperations, TheDefaultNeedsRight37)
{
    const int id = insertDraft(40);
    open(id);
    ASSERT_TRUE(form->SignContract());
    dm->UserIsAdmin = false;
    dm->UserMode = true;
    dm->UserId = 55;
    struct Case { const char* name; QList<int> rights; bool admitted; };
    const Case cases[] = {
        {"no rights", {}, false},
        {"editing but not default", {38, 39}, false},
        {"the default's own right", {37}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm->ExecSQL(QStringLiteral("delete from USER_RIGHTS where USER_ID = 55"));
        for (int item : c.rights)
            dm->ExecSQL(QStringLiteral("insert into USER_RIGHTS (USER_ID, ITEM_ID, IS_ALLOWED) values (55, :I, 1)"),
                        {{QStringLiteral("I"), item}});
        bool shown = false;
        TfrmOperationDialog::ExecHook = [&](TfrmOperationDialog& d) {
            shown = dynamic_cast<TfrmIncompleteContract*>(&d) != nullptr;
            return int(QDialog::Rejected);   // looked at, then "Отказ"
        };
        ASSERT_TRUE(form->btnDefault->isEnabled());
        form->btnDefault->click();
        EXPECT_EQ(shown, c.admitted);
        EXPECT_EQ(contractField(id, "STATUS").toInt(), 2);
        EXPECT_EQ(rows("OBTAINED_GOODS", id), 0);
    }
    // with the right the default goes through
    answerDialog<TfrmIncompleteContract>({});
    form->btnDefault->click();
    EXPECT_EQ(contractField(id, "STATUS").toInt(), 4);
    EXPECT_EQ(rows("OBTAINED_GOODS", id), 1);
}

struct DateLockCase {
    const char* name;
    const char* endFixed;    // DATE_COMP_FXD
    const char* cashFixed;   // DATE_COMP_CASH_FXD
    const char* endButton;   // DATE_CASH_BTN
    bool endEditable, cashEditable, buttonEnabled;
};

class RedemptionDateLocks : public ContractOperations, public ::testing::WithParamInterface<DateLockCase> {};

// The shop's settings lock the redemption's dates: what the operator types
// into a locked date is not taken, and what is written is what the dialog
// ends with.
TEST_P(RedemptionDateLocks, TheLockedDatesCannotBeChanged)
{
    const DateLockCase& c = GetParam();
    dm->WriteConfig(QStringLiteral("DATE_COMP_FXD"), QLatin1String(c.endFixed));
    dm->WriteConfig(QStringLiteral("DATE_COMP_CASH_FXD"), QLatin1String(c.cashFixed));
    dm->WriteConfig(QStringLiteral("DATE_CASH_BTN"), QLatin1String(c.endButton));
    const int id = insertDraft(10);
    open(id);
    ASSERT_TRUE(form->SignContract());
    QDate end, cash;
    bool endRead = false, cashRead = false, button = false;
    answerDialog<TfrmCompleteContract>([&](TfrmCompleteContract& d) {
        EXPECT_EQ(d.eEnd->date(), today);
        EXPECT_EQ(d.eCash->date(), today);
        endRead = d.eEnd->isReadOnly();
        cashRead = d.eCash->isReadOnly();
        button = d.btnTermEnd->isEnabled();
        const QDate endTyped = stepByKey(d.eEnd), cashTyped = stepByKey(d.eCash);
        EXPECT_EQ(d.eEnd->date(), c.endEditable ? endTyped : today);
        EXPECT_EQ(d.eCash->date(), c.cashEditable ? cashTyped : today);
        QTest::mouseClick(d.btnTermEnd, Qt::LeftButton);
        end = d.eEnd->date();
        cash = d.eCash->date();
    });
    form->btnRedeem->click();
    EXPECT_EQ(endRead, !c.endEditable);
    EXPECT_EQ(cashRead, !c.cashEditable);
    EXPECT_EQ(button, c.buttonEnabled);
    // "Край на договора": the active date and the term, only when the button may be used
    if (c.buttonEnabled) {
        EXPECT_EQ(end, today.addDays(-10 + 30));
    }
    ASSERT_EQ(contractField(id, "STATUS").toInt(), 3);
    EXPECT_EQ(contractField(id, "CONTRACT_END").toDate(), end);
    EXPECT_EQ(contractField(id, "CONTRACT_PAY_DATE").toDate(), cash);
    if (!c.endEditable && !c.buttonEnabled) {
        EXPECT_EQ(end, today);
    }
    if (!c.cashEditable) {
        EXPECT_EQ(cash, today);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedemptionDateLocks,
    ::testing::Values(DateLockCase{"NothingFixed", "0", "0", "0", true, true, true},
                      DateLockCase{"EndFixed", "1", "0", "0", false, true, false},
                      DateLockCase{"EndFixedTheButtonKept", "1", "0", "1", false, true, true},
                      DateLockCase{"CashFixed", "0", "1", "0", true, false, true},
                      DateLockCase{"BothFixed", "1", "1", "0", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// "Фиксирано придобиване на залог": the goods box of the default cannot be
// cleared, so the pledge always goes to the obtained goods.
TEST_F(ContractOperations, TheGoodsBoxOfTheDefaultIsLockedByTheSetting)
{
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed" : "free");
        dm->WriteConfig(QStringLiteral("OG_CHK_FXD"), fixed ? QStringLiteral("1") : QStringLiteral("0"));
        const int id = insertDraft(40);
        open(id);
        ASSERT_TRUE(form->SignContract());
        bool enabled = true, checked = false;
        answerDialog<TfrmIncompleteContract>([&](TfrmIncompleteContract& d) {
            EXPECT_TRUE(d.chkGoods->isChecked());
            enabled = d.chkGoods->isEnabled();
            QTest::mouseClick(d.chkGoods, Qt::LeftButton, {}, QPoint(5, d.chkGoods->height() / 2));
            checked = d.chkGoods->isChecked();
        });
        form->btnDefault->click();
        EXPECT_EQ(enabled, !fixed);
        EXPECT_EQ(checked, fixed);
        EXPECT_EQ(contractField(id, "STATUS").toInt(), 4);
        EXPECT_EQ(rows("OBTAINED_GOODS", id), fixed ? 1 : 0);
    }
}

// Each operation failing at its last write leaves the database and the window
// as they were; the document number drawn stays drawn.
TEST_F(ContractOperations, FailureAtTheLastWriteLeavesEverythingAsBefore)
{
    // Describes one operation: how it is made to fail, how its dialog is answered and which button
    // starts it.
    struct Case {
        const char* name;
        // Three words, split at the blanks further down to build the trigger: table, moment and
        // event.
        const char* trigger;   // table and event of the operation's last write
        // Takes the fixture by its base type, which is why answerDialog has to be public:
        // protected members cannot be reached through a base reference from the derived test
        // class.
        std::function<void(ContractOperations&)> answer;
        // A pointer to member, since each case opens a new window and the button does not exist
        // yet when the table is built.
        QPushButton* TfrmEditContract::*button;
        // Null for the default, where no document number is checked.
        const char* numberKey;
    } cases[] = {
        {"payment", "CONTRACTS before update",
         [](ContractOperations& t) { t.answerDialog<TfrmPartReturn>([](TfrmPartReturn& d) { QTest::keyClicks(d.ePaid, QStringLiteral("70")); }); },
         &TfrmEditContract::btnPartPay, "PO_NUMBER"},
        {"additional loan", "CONTRACTS before update",
         [](ContractOperations& t) { t.answerDialog<TfrmContractAddon>([](TfrmContractAddon& d) { QTest::keyClicks(d.eAmount, QStringLiteral("50")); }); },
         &TfrmEditContract::btnAddon, "RO_NUMBER"},
        {"redemption", "CONTRACTS before update",
         [](ContractOperations& t) { t.answerDialog<TfrmCompleteContract>({}); }, &TfrmEditContract::btnRedeem, "PO_NUMBER"},
        {"default", "CONTRACTS before update",
         [](ContractOperations& t) { t.answerDialog<TfrmIncompleteContract>({}); }, &TfrmEditContract::btnDefault, nullptr},
        {"prolongation", "CONTRACT_PAYMENTS before insert",
         [](ContractOperations& t) {
             // The amount has to leave a remainder, because the trigger sits on the successor's
             // payment row, which is written only when something is left over.
             t.answerDialog<TfrmProlong>([](TfrmProlong& d) { d.ePaid->setText(QStringLiteral("52.37")); });
         },
         &TfrmEditContract::btnProlong, "PO_NUMBER"},
    };
    dm->ExecSQL(QStringLiteral("create exception E_INJECTED 'injected failure'"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh contract for each case, so that one operation's figures do not affect the next.
        const int id = insertDraft(15);
        open(id);
        ASSERT_TRUE(form->SignContract());
        const QString trigger = QStringLiteral("T_INJECTED%1").arg(++n);
        const QStringList on = QString::fromLatin1(c.trigger).split(u' ');
        // Created after the signing, whose own change of CONTRACTS must not be hit.
        dm->ExecSQL(QStringLiteral("create trigger %1 for %2 %3 %4 as begin exception E_INJECTED; end")
                        .arg(trigger, on[0], on[1], on[2]));
        const QString before = snapshot();
        const QString shownActive = form->lblStatus->text();
        const int number = c.numberKey ? configNumber(c.numberKey) : 0;
        // Cleared so that the message found below comes from this failure and not from the signing
        // or an earlier case.
        messages.clear();
        c.answer(*this);
        (form.get()->*c.button)->click();
        EXPECT_FALSE(messages.isEmpty());
        // Writes made before the failing one must be undone as well, and the snapshot covers all
        // contracts, not just this one.
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(form->lblStatus->text(), shownActive);
        // The row held in memory must be back at status 2 too, or the window would go on with a
        // state the database does not have.
        EXPECT_EQ(ds->field(QStringLiteral("STATUS")).toInt(), 2);
        EXPECT_EQ(form->CurrentId(), id);
        if (c.numberKey) {
            // The number is used up in spite of the failure, so the sequence may have gaps but
            // does not give the same number twice.
            EXPECT_GT(configNumber(c.numberKey), number);
        }
        // Left in place, the trigger would make the next case fail at its signing.
        dm->ExecSQL(QStringLiteral("drop trigger %1").arg(trigger));
    }
}

// An operation needs no window: run by the contract's key alone it writes the
// same rows as through the entry window's record.
TEST_F(ContractOperations, AnOperationByTheKeyAloneWritesWhatTheWindowWrites)
{
    using Op = std::function<void(Tdm&, const QDate&, int, const TContract&, ContractOps::TContractRow*)>;
    const std::pair<const char*, Op> cases[] = {
        {"payment of 100.00",
         [](Tdm& dm, const QDate& today, int id, const TContract& c, ContractOps::TContractRow* row) {
             TPartialPaymentInput in = PartialPaymentInputFrom(c);
             in.today = today;
             in.amountPaid = 100;
             TPartialPaymentResult r;
             PartialPayment(in, r);
             ContractOps::WritePartialPayment(dm, id, r, today, row);
         }},
        {"additional loan of 200.00",
         [](Tdm& dm, const QDate& today, int id, const TContract& c, ContractOps::TContractRow* row) {
             TAdditionalLoanInput in = AdditionalLoanInputFrom(c);
             in.today = today;
             in.amount = 200;
             TAdditionalLoanResult r;
             AdditionalLoan(in, r);
             ContractOps::WriteAdditionalLoan(dm, id, r, row);
         }},
        {"redemption",
         [](Tdm& dm, const QDate& today, int id, const TContract&, ContractOps::TContractRow* row) {
             ContractOps::WriteRedemption(dm, id, today, today, row);
         }},
        {"default to goods",
         [](Tdm& dm, const QDate& today, int id, const TContract&, ContractOps::TContractRow* row) {
             ContractOps::WriteDefault(dm, id, today, today, true, 1500, row);
         }},
    };
    // what an operation writes, without keys, numbers and times of signing
    const auto written = [this](int id) {
        QString s;
        const SqlArgs key{{QStringLiteral("ID"), id}};
        for (const char* sql :
             {"select STATUS, LOAN, ACTIVE_AMOUNT, ACTIVE_AMOUNT_DATE, OVERDUE_INTEREST, OVERPAID_INTEREST, "
              "PAY_BEFORE_TERM_INTEREST, PAID_BEFORE_TERM, PAID_BEFORE_TERM_DATE, CONTRACT_END, CONTRACT_PAY_DATE "
              "from CONTRACTS where ID = :ID",
              "select PAYMENT_DATE, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST_TYPE, LOAN_INTEREST, PAYMENT_LOAN, "
              "PAYMENT_INTEREST, PAYMENT_PREPAY from CONTRACT_PAYMENTS where CONTRACT_ID = :ID order by ID",
              "select PAYMENT_DATE, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, PAYMENT_LOAN from CONTRACT_ADDONS "
              "where CONTRACT_ID = :ID order by ID",
              "select DESCRIPTION, ITEM_VALUE, MIN_SALE_PRICE, FROM_CLIENT, FROM_CLIENT_ID, OWN_DATE from OBTAINED_GOODS "
              "where CONTRACT_ID = :ID order by ID"}) {
            for (const QVariantList& r : dm->SelectRows(QLatin1String(sql), key)) {
                for (const QVariant& v : r) s += v.toString() + u'|';
                s += u'\n';
            }
            s += QStringLiteral("--\n");
        }
        return s;
    };
    for (const auto& [name, op] : cases) {
        SCOPED_TRACE(name);
        const int byKey = insertDraft(15);
        const int byWindow = insertDraft(15);
        open(byKey);
        ASSERT_TRUE(form->SignContract());
        open(byWindow);
        ASSERT_TRUE(form->SignContract());
        const TContract c = TfrmEditContract::ContractFromRecord(*ds);
        const QString signedRows = written(byWindow);
        ASSERT_EQ(written(byKey), signedRows);
        {
            ContractOps::TRecordRow row(*ds);
            op(*dm, today, byWindow, c, &row);
        }
        op(*dm, today, byKey, c, nullptr);
        EXPECT_NE(written(byWindow), signedRows);
        EXPECT_EQ(written(byKey), written(byWindow));
    }
}

// Unlike a prolongation, a continuation closes the contract by redemption and leaves the new one
// to the user as a draft, with no link between the two.
TEST_F(ContractOperations, ContinuationRedeemsAndOpensAnUnsavedDraftOfTheSameNumber)
{
    const int id = insertDraft(5);
    open(id);
    ASSERT_TRUE(form->SignContract());
    const int count = value(QStringLiteral("select count(*) from CONTRACTS")).toInt();
    // With no filler, the redemption dialog is accepted with its own figures.
    answerDialog<TfrmCompleteContract>({});
    form->btnContinue->click();
    EXPECT_EQ(contractField(id, "STATUS").toInt(), 3);
    EXPECT_TRUE(contractField(id, "PASSED_TO_ID").isNull());
    EXPECT_EQ(value(QStringLiteral("select count(*) from CONTRACTS")).toInt(), count);   // the draft is not saved yet
    // The draft has an identity of its own even before it is saved.
    EXPECT_NE(form->CurrentId(), id);
    EXPECT_EQ(ds->field(QStringLiteral("STATUS")).toInt(), 1);
    EXPECT_EQ(ds->field(QStringLiteral("IS_ANNEX")).toInt(), 1);
    // The number comes from the window's dataset on one side and the stored old contract on the
    // other, since the draft has no row yet.
    EXPECT_EQ(ds->field(QStringLiteral("CONTRACT_NO")).toInt(), contractField(id, "CONTRACT_NO").toInt());
    EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("LOAN")).toDouble(), 1000.0);
    EXPECT_TRUE(form->SaveContract());
    EXPECT_EQ(contractField(form->CurrentId(), "STATUS").toInt(), 1);
    // Saving does not add the link either: the draft counts as an annex with the same number but
    // names no predecessor.
    EXPECT_TRUE(contractField(form->CurrentId(), "PASSED_FROM_ID").isNull());
}

// Each operation's paper, rendered to PDF and read back, shows the amounts its
// dialog showed: the receipt of a payment, its advance receipt, the annex of
// an additional loan, the receipts of a redemption and a prolongation.
// A contract signed in leva before the shop went over to euro and redeemed
// after: the dues in euro, the receipt with both, the cash of both days.
TEST_F(ContractOperations, SignedInLevaRedeemedInEuro)
{
    const int id = insertDraft(15);
    open(id);
    ASSERT_TRUE(form->SignContract());
    // The window is closed before the conversion changes the contract beneath it; open() later
    // reads the converted row.
    form.reset();
    // the till's history: 5000.00 a day before the signing
    dm->ExecSQL(QStringLiteral("delete from START_CASH"));
    // One known opening amount for the day before the signing: 5000.00 less the 1000.00 lent on
    // the signing day gives the 4000.00 expected below.
    dm->ExecSQL(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, 5000, 1)"),
                {{QStringLiteral("D"), today.addDays(-16)}});
    dm->ExecSQL(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today}});
    const double signingDay = dm->EndOfDayCash(today.addDays(-15));
    EXPECT_DOUBLE_EQ(signingDay, 4000.0);

    const TEuroConversion conv = ConvertShopToEuro(*dm, today);
    // At 1.95583 leva per euro, 4000.00 becomes 2045.17.
    EXPECT_DOUBLE_EQ(conv.startCashEuro, 2045.17);   // 4000 leva
    // What is still owed is converted (1000.00 becomes 511.29), while LOAN stays at the signed
    // leva amount, which the receipt quotes further down.
    EXPECT_DOUBLE_EQ(contractField(id, "ACTIVE_AMOUNT").toDouble(), 511.29);
    EXPECT_DOUBLE_EQ(contractField(id, "LOAN").toDouble(), 1000.0);

    // redemption in euro: the leva dues (1000 + 50 for half the term + 15 of 15 days at 0.1 %) at the rate
    open(id);
    const double cash = balance();
    QString totalDue;
    answerDialog<TfrmCompleteContract>([&](TfrmCompleteContract& d) { totalDue = d.eTotalDue->text(); });
    form->btnRedeem->click();
    ASSERT_EQ(contractField(id, "STATUS").toInt(), 3);
    const double due = totalDue.section(u' ', 0, 0).toDouble();
    // The tolerance allows for parts rounded one by one: 511.29 + 25.56 + 7.67 = 544.52, against
    // 1065 / 1.95583 = 544.526.
    EXPECT_NEAR(due, 1065.0 / kLevaPerEuro, 0.015) << totalDue.toStdString();
    EXPECT_TRUE(totalDue.isEmpty() || !totalDue.contains(QStringLiteral("лв"))) << totalDue.toStdString();
    EXPECT_NEAR(balance() - cash, due, 1e-9);
    // Today starts from the converted cash, so the balance is that amount plus the redemption,
    // with no leva left in the sum.
    EXPECT_DOUBLE_EQ(balance(), roundx(2, 2045.17 + due));
    // the signing day is still told in leva
    EXPECT_DOUBLE_EQ(dm->EndOfDayCash(today.addDays(-15)), signingDay);

    // the receipt: the amount paid in euro, in words in euro, and the loan as signed in leva
    ASSERT_EQ(printed.last(), QStringLiteral("REP_PORDER"));
    const QString text = lastPdfText();
    EXPECT_TRUE(text.contains(QString::asprintf("%.2f €", due))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("not-set"))) << text.toStdString();
    // The amount in words has to follow the currency as well as the figures do.
    EXPECT_TRUE(text.contains(QStringLiteral("евро и"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("сключен в лева: заем 1000.00 лв"))) << text.toStdString();
}

// A contract signed in leva and prolonged after the change: the successor owes
// the principal in euro and says so (CURRENCY 2), so no window takes its figures
// for leva and converts them again; a new contract is made in euro too.
TEST_F(ContractOperations, AProlongationAfterTheChangeToEuroIsInEuro)
{
    const int id = insertDraft(15);
    open(id);
    ASSERT_TRUE(form->SignContract());
    form.reset();
    ConvertShopToEuro(*dm, today);
    // Reopened so that the prolongation works on the converted principal and not on the leva
    // figures of the first window.
    open(id);
    answerDialog<TfrmProlong>([](TfrmProlong& d) {
        d.ePaid->clear();
        QTest::keyClicks(d.ePaid, QStringLiteral("30"));
    });
    form->btnProlong->click();
    ASSERT_TRUE(dialogOkEnabled);
    const int next = contractField(id, "PASSED_TO_ID").toInt();
    ASSERT_GT(next, id);
    EXPECT_EQ(contractField(next, "CURRENCY").toInt(), CURRENCY_EURO);
    // The successor's loan is the predecessor's converted principal, 1000.00 leva as 511.29,
    // although the predecessor's own LOAN is still in leva.
    EXPECT_DOUBLE_EQ(contractField(next, "LOAN").toDouble(), 511.29);
    // Both questions the views ask before converting must be answered with no, for the loan as
    // signed and for the remaining values; a yes would divide 511.29 by the rate a second time.
    EXPECT_FALSE(EuroViews::ContractLoanInLeva(contractField(next, "CURRENCY"), contractField(next, "STATUS"),
                                               contractField(next, "CONTRACT_CASHOUT_DATE").toDate()));
    EXPECT_FALSE(EuroViews::ContractValuesInLeva(contractField(next, "CURRENCY")));
}

// A contract still in leva in a euro shop (a shop made in leva, then told it
// keeps euro, before the question was refused to a shop with money): the
// window converts it by the change's rule before anything is shown, so the
// window, the register, the dialog, the receipt and the cash take the same
// euro figures as a shop that went over with "Преминаване към евро".
TEST_F(ContractOperations, ALevaContractInAEuroShopIsWorkedInEuroAsTheChangeWouldHave)
{
    struct Result {
        double active = 0, loan = 0, due = 0, moved = 0;
        QString shownActive, receipt;
    };
    auto run = [&](bool byTheChange) {
        Result r;
        dm->ExecSQL(QStringLiteral("delete from CONTRACTS"));
        dm->WriteConfig(QString::fromLatin1(kShopCurrencyKey), QStringLiteral("1"));
        dm->WriteConfig(QString::fromLatin1(kEuroConversionDateKey), QString());
        dm->ReloadBusinessSettings();
        const int id = insertDraft(15);
        open(id);
        EXPECT_TRUE(form->SignContract());
        form.reset();
        dm->ExecSQL(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today}});
        if (byTheChange) {
            ConvertShopToEuro(*dm, today);
        } else {
            dm->WriteConfig(QString::fromLatin1(kShopCurrencyKey), QStringLiteral("2"));
            dm->WriteConfig(QString::fromLatin1(kEuroConversionDateKey), FormatDate(today));
            dm->ReloadBusinessSettings();
            // the register shows it converted
            EXPECT_DOUBLE_EQ(EuroViews::Shown(contractField(id, "ACTIVE_AMOUNT"),
                                              EuroViews::ContractValuesInLeva(contractField(id, "CURRENCY")))
                                 .toDouble(),
                             511.29);
        }
        EXPECT_TRUE(TfrmEditContract::ConvertBeforeOpening(dm.get(), id));
        EXPECT_EQ(contractField(id, "CURRENCY").toInt(), CURRENCY_EURO);
        r.active = contractField(id, "ACTIVE_AMOUNT").toDouble();
        r.loan = contractField(id, "LOAN").toDouble();
        open(id);
        r.shownActive = form->eActiveAmount->text();
        const double cash = balance();
        QString totalDue;
        answerDialog<TfrmCompleteContract>([&](TfrmCompleteContract& d) { totalDue = d.eTotalDue->text(); });
        form->btnRedeem->click();
        EXPECT_EQ(contractField(id, "STATUS").toInt(), 3);
        r.due = totalDue.section(u' ', 0, 0).toDouble();
        r.moved = roundx(2, balance() - cash);
        r.receipt = lastPdfText();
        form.reset();
        // a second opening converts nothing again
        EXPECT_TRUE(TfrmEditContract::ConvertBeforeOpening(dm.get(), id));
        EXPECT_DOUBLE_EQ(contractField(id, "ACTIVE_AMOUNT").toDouble(), r.active);
        return r;
    };
    const Result changed = run(true);
    const Result late = run(false);
    // by hand: 1000.00 лв / 1.95583 = 511.29 €; 10 % for half the term (5 %) and
    // 15 days at 0.1 % on 511.29: 25.56 + 7.67
    EXPECT_DOUBLE_EQ(changed.active, 511.29);
    EXPECT_DOUBLE_EQ(changed.due, 544.52);
    for (const Result* r : {&changed, &late}) {
        EXPECT_DOUBLE_EQ(r->active, 511.29);
        EXPECT_DOUBLE_EQ(r->loan, 1000.0);   // paid out in leva, as signed
        EXPECT_EQ(r->shownActive, QStringLiteral("511.29"));
        EXPECT_DOUBLE_EQ(r->due, 544.52);
        EXPECT_DOUBLE_EQ(r->moved, 544.52);
        EXPECT_TRUE(r->receipt.contains(QStringLiteral("544.52 €"))) << r->receipt.toStdString();
    }
}

// A partial payment of a contract with an overdue fee: the fee is not paid
// by it, but what it accrued on the principal paid back stays owed, and the
// redemption's dialog, receipt and cash collect the whole fee. By hand, 60
// days after signing (30 overdue, the grace days): interest 200.00, storage
// 60.00, fee 1000 x 30 x 0.5 % = 150.00; 660.00 paid, 400.00 of it principal:
// the fee on 600.00 is 90.00, 60.00 carried; redeemed the same day: 600 + 2.00
// + 0.60 + 90.00 + 60.00 = 752.60, so the fee paid is 150.00 whole.
TEST_F(ContractOperations, APartialPaymentLosesNoOverdueFee)
{
    const int id = insertDraft(60);
    dm->ExecSQL(QStringLiteral("update CONTRACTS set INTEREST4 = 0.5, INTEREST4_TYPE = 2 where ID = :ID"),
                {{QStringLiteral("ID"), id}});
    open(id);
    ASSERT_TRUE(form->SignContract());
    QString due, newOverdue;
    answerDialog<TfrmPartReturn>([&](TfrmPartReturn& d) {
        QTest::keyClicks(d.ePaid, QStringLiteral("660"));
        d.btnPrincipal->click();
        due = d.eDue->text();
        newOverdue = d.lblNewOverdue->text();
    });
    form->btnPartPay->click();
    ASSERT_TRUE(dialogOkEnabled);
    EXPECT_EQ(due, QStringLiteral("260.00"));
    EXPECT_EQ(newOverdue, QStringLiteral("60.00"));
    EXPECT_DOUBLE_EQ(contractField(id, "ACTIVE_AMOUNT").toDouble(), 600.0);
    EXPECT_DOUBLE_EQ(contractField(id, "OVERDUE_INTEREST").toDouble(), 60.0);

    const double cash = balance();
    QString totalDue, fee;
    answerDialog<TfrmCompleteContract>([&](TfrmCompleteContract& d) {
        totalDue = d.eTotalDue->text();
        fee = d.eCharge[3]->text();
    });
    form->btnRedeem->click();
    ASSERT_EQ(contractField(id, "STATUS").toInt(), 3);
    EXPECT_EQ(fee, QStringLiteral("90.00"));
    EXPECT_EQ(totalDue.section(u' ', 0, 0), QStringLiteral("752.60"));
    EXPECT_DOUBLE_EQ(roundx(2, balance() - cash), 752.60);
    const QString text = lastPdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("752.60"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("неустойки: 90.00"))) << text.toStdString();
}

// The contract window speaks one currency per figure: a loan paid out in leva
// is marked "лв" beside a euro principal, a contract closed in leva keeps its
// leva figures marked as leva (rates in money, the way box, a note), never "€".
TEST_F(ContractOperations, TheContractWindowMarksEachAmountWithItsCurrency)
{
    const int signedInLeva = insertDraft(15);
    open(signedInLeva);
    ASSERT_TRUE(form->SignContract());
    const int closedInLeva = insertDraft(20);
    dm->ExecSQL(QStringLiteral("update CONTRACTS set STATUS = 3, CONTRACT_END = :E, CONTRACT_PAY_DATE = :E, "
                               "INTEREST2 = 2, INTEREST2_TYPE = 4 where ID = :ID"),
                {{QStringLiteral("E"), today.addDays(-5)}, {QStringLiteral("ID"), closedInLeva}});
    form.reset();
    ConvertShopToEuro(*dm, today);
    const int signedInEuro = insertDraft(0);
    dm->ExecSQL(QStringLiteral("update CONTRACTS set CURRENCY = 2 where ID = :ID"), {{QStringLiteral("ID"), signedInEuro}});
    struct Case {
        const char* what;
        int id;
        const char *loan, *active, *rate2;
        QString way4;
        bool note;
    } cases[] = {
        {"signed in leva, converted", signedInLeva, "лв", "€", "%", QStringLiteral("€/ден"), false},
        {"closed in leva", closedInLeva, "лв", "лв", "лв", QStringLiteral("лв/ден"), true},
        {"a euro draft", signedInEuro, "€", "€", "%", QStringLiteral("€/ден"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.id);
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblLoanUnit"))->text(), QString::fromUtf8(c.loan));
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblActiveUnit"))->text(), QString::fromUtf8(c.active));
        EXPECT_EQ(form->lblUnit[1]->text(), QString::fromUtf8(c.rate2));
        QComboBox* way = form->cbWay[1];
        EXPECT_EQ(way->itemText(way->findData(CHARGE_LEVA_PER_DAY)), c.way4);
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblCurrencyNote"))->isVisible(), c.note);
    }
    // a new contract, not saved yet, is the shop's: euro, no leva note
    form.reset();
    ds.reset(TfrmEditContract::NewContractDataSet(dm.get(), nullptr));
    ds->setParam(QStringLiteral("ID"), 0);
    ds->open();
    ds->append();
    form = std::make_unique<TfrmEditContract>(dm.get());
    form->PickClient = [] { return 0; };
    form->OpenContract(ds.get());
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblLoanUnit"))->text(), QStringLiteral("€"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblActiveUnit"))->text(), QStringLiteral("€"));
    EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("lblCurrencyNote"))->isVisible());
}

// A receipt of a leva day printed again after the change is the paper as it
// was issued: leva figures with the leva symbol and words, never "€".
TEST_F(ContractOperations, AReceiptOfALevaDayPrintedAgainAfterTheChangeIsInLeva)
{
    const int id = insertDraft(15);
    open(id);
    ASSERT_TRUE(form->SignContract());
    form.reset();
    dm->ExecSQL(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                               "PAYMENT_PREPAY, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE, PO_NUMBER) "
                               "values (901, :C, :D, 200, 21.5, 0, 1000, :S, 10, 2, 77)"),
                {{QStringLiteral("C"), id}, {QStringLiteral("D"), today.addDays(-3)}, {QStringLiteral("S"), today.addDays(-15)}});
    dm->ExecSQL(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today}});
    ConvertShopToEuro(*dm, today);
    open(id);
    ASSERT_TRUE(TEditContractOps(*form).PrintPaymentReceipt(901));
    const QString text = lastPdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("221.50 лв"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("лева"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("€"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("евро"))) << text.toStdString();
    // and it keeps the day it was issued
    EXPECT_TRUE(text.contains(QStringLiteral("дата ") + FormatDate(today.addDays(-3)))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("дата ") + FormatDate(today))) << text.toStdString();
    // the window goes on in euro
    EXPECT_EQ(CurrencySymbol(), QStringLiteral("€"));
}

// Every partial payment that takes money for charges or principal gives the
// client a receipt, whose days are those the dialog charged ("1 ден", and 0
// on the active date itself, where nothing is charged).
//   carried only: 30.00 carried, 20.00 paid (the switch for small payments on)
//   same day: signed today, 100.00 of it to the principal, no charges
//   one day: 10 % a term -> 3.33, 0.1 % a day -> 1.00; 54.33 paid, 50.00 principal
TEST_F(ContractOperations, APartialPaymentGivesAReceiptWithTheDaysOfItsDialog)
{
    dm->WriteConfig(QStringLiteral("PART_RETURN_SMALL"), QStringLiteral("1"));
    struct Case {
        const char* name;
        int daysAgo;
        double carried;
        const char* paid;
        bool toPrincipal;
        const char* daysShown;
        QStringList onReceipt;
    } cases[] = {
        {"carried charges only", 3, 30, "20", false, "3 дни", {QStringLiteral("лихви: 20.00"), QStringLiteral("(бр. дни 3)")}},
        {"same day", 0, 0, "100", true, "0 дни", {QStringLiteral("главница: 100.00"), QStringLiteral("(бр. дни 0)")}},
        {"one day", 1, 0, "54.33", true, "1 ден",
         {QStringLiteral("главница: 50.00"), QStringLiteral("лихви: 4.33"), QStringLiteral("(бр. дни 1)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = insertDraft(c.daysAgo);
        open(id);
        ASSERT_TRUE(form->SignContract());
        if (c.carried > 0) {
            dm->ExecSQL(QStringLiteral("update CONTRACTS set OVERDUE_INTEREST = :O where ID = :ID"),
                        {{QStringLiteral("O"), c.carried}, {QStringLiteral("ID"), id}});
            open(id);
        }
        const double cash = balance();
        const qsizetype first = printed.size();
        QString days;
        answerDialog<TfrmPartReturn>([&](TfrmPartReturn& d) {
            QTest::keyClicks(d.ePaid, QLatin1String(c.paid));
            if (c.toPrincipal) d.btnPrincipal->click();
            days = d.eDays->text();
        });
        form->btnPartPay->click();
        EXPECT_EQ(days, QString::fromUtf8(c.daysShown));
        ASSERT_EQ(printed.size() - first, 1);
        EXPECT_EQ(printed.last(), QStringLiteral("REP_PORDER"));
        // in reading order: the order and its counterfoil stand side by side on the sheet
        QString text = run(QStringLiteral("pdftotext"), {pdfs.last(), QStringLiteral("-")});
        text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        for (const QString& shown : c.onReceipt) EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << ": " << text.toStdString();
        EXPECT_NEAR(balance() - cash, QString::fromLatin1(c.paid).toDouble(), 1e-9);
    }
}

TEST_F(ContractOperations, EveryReceiptShowsTheAmountsOfItsDialog)
{
    using Expected = std::vector<std::pair<QString, QStringList>>;   // document, texts it shows
    auto money = [](const QString& shown) { return shown.section(u' ', 0, 0); };   // "14916.67 лв" -> "14916.67"
    struct Case {
        const char* name;
        QPushButton* TfrmEditContract::*button;
        std::function<void(ContractOperations&, Expected&)> answer;
    } cases[] = {
        {"payment of charges and principal", &TfrmEditContract::btnPartPay,
         [](ContractOperations& t, Expected& e) {
             t.answerDialog<TfrmPartReturn>([&e](TfrmPartReturn& d) {
                 QTest::keyClicks(d.ePaid, QStringLiteral("100"));
                 d.btnPrincipal->click();
                 e = {{QStringLiteral("REP_PORDER"),
                       {QStringLiteral("100.00"), QStringLiteral("главница: ") + d.ePrincipal->text(),
                        QStringLiteral("лихви: ") + d.eDue->text(), QStringLiteral("бр. дни ") + d.eDays->text().section(u' ', 0, 0)}}};
             });
         }},
        {"payment of charges and in advance", &TfrmEditContract::btnPartPay,
         [](ContractOperations& t, Expected& e) {
             t.answerDialog<TfrmPartReturn>([&e](TfrmPartReturn& d) {
                 QTest::keyClicks(d.ePaid, QStringLiteral("100"));
                 d.btnPrepaid->click();
                 e = {{QStringLiteral("REP_PORDER"), {d.eDue->text(), QStringLiteral("лихви: ") + d.eDue->text()}},
                      {QStringLiteral("REP_ADVANCE"), {d.ePrepaid->text()}}};
             });
         }},
        {"additional loan", &TfrmEditContract::btnAddon,
         [](ContractOperations& t, Expected& e) {
             t.answerDialog<TfrmContractAddon>([&e](TfrmContractAddon& d) {
                 QTest::keyClicks(d.eAmount, QStringLiteral("250.50"));
                 e = {{QStringLiteral("REP_LOANANNEX"), {QStringLiteral("250.5"), d.eNew->text(), d.eAccrued->text()}},
                      {QStringLiteral("REP_RORDER"), {QStringLiteral("250.50"), QStringLiteral("Допълнителен заем по договор №")}}};
             });
         }},
        {"redemption", &TfrmEditContract::btnRedeem,
         [money](ContractOperations& t, Expected& e) {
             t.answerDialog<TfrmCompleteContract>([&e, money](TfrmCompleteContract& d) {
                 e = {{QStringLiteral("REP_PORDER"),
                       {money(d.eTotalDue->text()), QStringLiteral("главница: ") + d.eActive->text(),
                        QStringLiteral("лихви: ") + d.eCharge[0]->text(), QStringLiteral("такси: ") + d.eCharge[1]->text(),
                        QStringLiteral("бр. дни ") + d.eDays->text().section(u' ', 0, 0), OrderDateText(d.eEnd->date())}}};
             });
         }},
        {"prolongation", &TfrmEditContract::btnProlong,
         [](ContractOperations& t, Expected& e) {
             t.answerDialog<TfrmProlong>([&e](TfrmProlong& d) {
                 d.ePaid->setText(QStringLiteral("52.37"));
                 e = {{QStringLiteral("REP_PORDER"),
                       {d.eNetDue->text(), QStringLiteral("лихви: ") + d.eCharge[0]->text(),
                        QStringLiteral("такси: ") + d.eCharge[1]->text(),
                        QStringLiteral("бр. дни ") + d.eDays->text().section(u' ', 0, 0), OrderDateText(d.eEnd->date())}}};
                 if (d.eChange->text() != QStringLiteral("0.00")) e.push_back({QStringLiteral("REP_ADVANCE"), {d.eChange->text()}});
             });
         }},
    };
    auto check = [this](qsizetype n, const std::pair<QString, QStringList>& e) {
        EXPECT_EQ(printed[n], e.first);
        // in reading order: the order and its counterfoil stand side by side on the sheet
        QString text = run(QStringLiteral("pdftotext"), {pdfs[n], QStringLiteral("-")});
        text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        for (const QString& shown : e.second)
            EXPECT_TRUE(text.contains(shown)) << e.first.toStdString() << " lacks \"" << shown.toStdString()
                                              << "\": " << text.toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = insertDraft(15);
        open(id);
        ASSERT_TRUE(form->SignContract());
        const qsizetype first = printed.size();
        Expected expected;
        c.answer(*this, expected);
        (form.get()->*c.button)->click();
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(printed.size() - first, qsizetype(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) check(first + qsizetype(i), expected[i]);

        // a closed contract's "Прих. Ордер" menu prints its closing receipt again, with the same amounts
        if (contractField(id, "STATUS").toInt() != 3) continue;
        open(id);
        const QList<QAction*> entries = form->ReceiptMenu()->actions();
        ASSERT_FALSE(entries.isEmpty());
        entries.last()->trigger();
        ASSERT_EQ(printed.size() - first, qsizetype(expected.size()) + 1);
        check(printed.size() - 1, expected.front());
    }
}

// The ticket prints the charge block of the whole term as the window shows it
// and every date in the program's format; so does the expense order.
TEST_F(ContractOperations, TicketAndExpenseOrderShowTheWindowsFigures)
{
    const int id = insertDraft(3);
    open(id);
    ASSERT_TRUE(form->SignContract());
    const QString interest = form->eChargeSum[0]->text(), fee = form->eChargeSum[1]->text();
    EXPECT_EQ(interest, QStringLiteral("100.00"));   // 10 % of 1000.00 for the term
    EXPECT_EQ(fee, QStringLiteral("30.00"));         // 0.1 % a day for 30 days
    ASSERT_TRUE(form->PrintContract());
    ASSERT_EQ(printed.last(), QStringLiteral("REP_LOANTICKET"));
    QString ticket = lastPdfText();
    for (const QString& shown : {interest, fee, QStringLiteral("1130.00")})
        EXPECT_TRUE(ticket.contains(shown)) << shown.toStdString() << ": " << ticket.toStdString();
    // one format for every amount with its symbol: two decimals, a blank, the symbol
    for (const QString& shown : {QStringLiteral("1000.00 ") + CurrencySymbol(), QStringLiteral("100.00 ") + CurrencySymbol(),
                                 QStringLiteral("1130.00 ") + CurrencySymbol()})
        EXPECT_TRUE(ticket.contains(shown)) << shown.toStdString() << ": " << ticket.toStdString();
    const QRegularExpression glued(QStringLiteral("\\d") + QRegularExpression::escape(CurrencySymbol()));
    EXPECT_FALSE(ticket.contains(glued)) << ticket.toStdString();
    const QRegularExpression whole(QStringLiteral("(^|[^\\d.])\\d+ ") + QRegularExpression::escape(CurrencySymbol()));
    EXPECT_FALSE(ticket.contains(whole)) << ticket.toStdString();
    const QDate signedOn = today.addDays(-3);
    EXPECT_FALSE(ticket.contains(signedOn.toString(QStringLiteral("dd/MM/yyyy"))));
    ASSERT_TRUE(form->PrintExpenseOrder());
    ASSERT_EQ(printed.last(), QStringLiteral("REP_RORDER"));
    const QString order = lastPdfText();
    EXPECT_TRUE(order.contains(OrderDateText(signedOn))) << order.toStdString();
    EXPECT_FALSE(order.contains(u'/' + signedOn.toString(QStringLiteral("MM/yyyy")))) << order.toStdString();
    EXPECT_TRUE(order.contains(QStringLiteral("1000.00"))) << order.toStdString();
}

} // namespace
