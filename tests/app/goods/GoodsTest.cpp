// The goods of a defaulted contract sold, invoiced and paid out through the
// real windows on a real database.
#include "AppGlobals.h"
#include "CallParams.h"
#include "data/DM.h"
#include "TestDb.h"
#include "cash/EditCashForm.h"
#include "cash/PayBackCashForm.h"
#include "contracts/EditContractForm.h"
#include "contracts/operations/ContractOperations.h"
#include "db/DataSet.h"
#include "goods/BuyersForm.h"
#include "goods/EditGoodsForm.h"
#include "goods/InvoiceForm.h"
#include "goods/InvoicesForm.h"
#include "goods/ObtainedGoodsForm.h"
#include "documents/RepRender.h"
#include "documents/RepSource.h"
#include "documents/dmRep.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A window as the operator sees it on a 1366x768 monitor (less the taskbar
// and the title bar): it must fit, and with KORVINA_SHOTS set it is saved
// there as a picture to look at.
void fitsAndShot(QWidget* w, const char* name)
{
    // 1366x768 less 70 rows for the taskbar and the title bar leaves 698 rows for the window
    // itself.
    const QSize screen(1366, 698);
    // minimumSizeHint is what the layout needs and minimumSize what was set by hand; expandedTo
    // takes the larger of the two in each direction, so a window is held to whichever asks for
    // more.
    const QSize need = w->minimumSizeHint().expandedTo(w->minimumSize());
    EXPECT_LE(need.width(), screen.width()) << name;
    EXPECT_LE(need.height(), screen.height()) << name;
    const QString dir = qEnvironmentVariable("KORVINA_SHOTS");
    // Without the folder the size check has already been done and no picture is taken.
    if (dir.isEmpty()) return;
    const QSize old = w->size();
    // A main window is stretched to the full screen for its picture, while dialogs and child
    // widgets are taken at the size they have.
    if (w->isWindow() && !qobject_cast<QDialog*>(w)) w->resize(screen);
    // The resize and the layout that follows from it are carried out by events, so these must run
    // before the grab.
    QCoreApplication::processEvents();
    w->grab().save(dir + u'/' + QLatin1String(name) + QStringLiteral(".png"));
    // The caller goes on working with the window, so it gets its former size back.
    w->resize(old);
}

class Goods : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        ASSERT_TRUE(dm->StartUp());
        dm->UserIsAdmin = true;
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            messages << r.text;
            return answer;
        });
        ClearCallParams();
        // as the main window joins the goods window to the cash book's
        TfrmEditGoods::PayOutCash = TfrmPayBackCash::Execute;
        dm->WriteConfig(QStringLiteral("VAT"), QStringLiteral("20"));
        dm->ExecSQL(QStringLiteral(
            "insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
            "values (7, 'Иван', 'Петров', 'Иванов', '8001010000', 'София', 'ул. Шипка 1', '123456789', 'София')"));
        source = std::make_unique<TDbRepSource>(dm.get());
        rep = std::make_unique<TdmRep>(source.get());
        rep->ShowPreview = [this](const TRepDocument& doc) {
            const QString pdf = out.filePath(QStringLiteral("doc%1.pdf").arg(pdfs.size()));
            QString error;
            EXPECT_TRUE(RenderDocumentToPdf(doc, pdf, &error)) << error.toStdString();
            pdfs << pdf;
        };
    }
    void TearDown() override
    {
        TfrmObtainedGoods::OpenEntry = saveOpenEntry;
        TfrmEditGoods::ShowInvoices = saveShowInvoices;
        TfrmPayBackCash::ExecHook = saveConfirm;
        TfrmEditGoods::PayOutCash = savePayOut;
        TfrmEditGoods::AskScrapRemarks = saveRemarks;
        TfrmInvoice::ExecHook = nullptr;
        rep.reset();
        SetMessageBoxHook(oldHook);
        ClearCallParams();
    }

    // A signed contract of 1000.00 defaulted today: its pledge on stock, asked 100.00.
    int defaultedContract(double asked = 100)
    {
        const int id = dm->NextCounterValue(3);
        const QDate d = today.addDays(-40);
        dm->ExecSQL(QStringLiteral(
                        "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                        "CONTRACT_CASHOUT_DATE, CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, ACTIVE_AMOUNT_DATE, INTEREST, "
                        "INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, INTEREST3_TYPE, INTEREST4_TYPE, MIN_INTEREST, MIN_INTEREST2, "
                        "MIN_INTEREST3, OVERDUE_INTEREST, OVERPAID_INTEREST, PAID_BEFORE_TERM, PAY_BEFORE_TERM_INTEREST, "
                        "IS_ANNEX, CURRENCY, DOC_TYPE, ITEM_TYPE, ITEM_DESCRIPTION, ITEM_STATUS) values (:ID, :NO, 7, 1, 2, :T, :D, "
                        ":D, 30, 30, 1000, 1000, :D, 10, 0, 0.1, 2, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 3, 'Часовник Omega', 'запазен')"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), 500 + id}, {QStringLiteral("T"), QDateTime(d, QTime(10, 0))},
                     {QStringLiteral("D"), d}});
        // by the contract's key alone, as a batch would
        ContractOps::WriteDefault(*dm, id, today, today, true, asked);
        return id;
    }

    // setText alone emits textChanged but not textEdited, which Qt keeps for changes made by the
    // user. Windows that act on typing would not notice the new text without the signal sent by
    // hand.
    static void type(QLineEdit* e, const QString& text)
    {
        // what typing does, for any letters (key clicks know only Latin ones)
        e->setFocus();
        e->setText(text);
        emit e->textEdited(text);
    }

    // Runs the external pdftotext, which must be on the path; without it the text is empty and the
    // checks for content fail. Runs of white space become one space, so a phrase is found even
    // where the paper breaks it over two lines or columns.
    QString pdfText(const QString& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished(60000);
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    }
    QVariant value(const QString& sql, const SqlArgs& args = {}) { return dm->SelectValue(sql, args); }

    QTemporaryDir dir, out;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TDbRepSource> source;
    std::unique_ptr<TdmRep> rep;
    QStringList pdfs;
    TMessageBoxHook oldHook;
    QStringList messages;
    int answer = mrYes;
    const QDate today = QDate::currentDate();
    decltype(TfrmObtainedGoods::OpenEntry) saveOpenEntry = TfrmObtainedGoods::OpenEntry;
    decltype(TfrmEditGoods::ShowInvoices) saveShowInvoices = TfrmEditGoods::ShowInvoices;
    decltype(TfrmPayBackCash::ExecHook) saveConfirm = TfrmPayBackCash::ExecHook;
    decltype(TfrmEditGoods::PayOutCash) savePayOut = TfrmEditGoods::PayOutCash;
    decltype(TfrmEditGoods::AskScrapRemarks) saveRemarks = TfrmEditGoods::AskScrapRemarks;
};

TEST_F(Goods, DefaultedPledgeIsSoldInvoicedAndItsDifferencePaidBack)
{
    const int contractId = defaultedContract();
    // the expense orders of the contracts have come to 41: a difference paid back is numbered apart
    dm->WriteConfig(QStringLiteral("RO_NUMBER"), QStringLiteral("41"));
    const double startCash = dm->EndOfDayCash(today);
    TfrmObtainedGoods reg(dm.get());
    reg.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(reg.qObtainedGoods->recordCount(), 1);
    EXPECT_EQ(reg.lblStockSum->text(), QStringLiteral("1000.00"));
    fitsAndShot(&reg, "goods-register");
    EXPECT_EQ(reg.lblRecord->text(), QStringLiteral(" Запис № 1 от общо 1"));
    EXPECT_EQ(reg.qObtainedGoods->field(QStringLiteral("SOURCE_D")).toString(), QStringLiteral("Договор"));

    bool invoiced = false;
    TfrmEditGoods::ShowInvoices = [&](Tdm* d, QWidget*) {
        TfrmInvoices inv(d);
        TfrmInvoice::ExecHook = [&](TfrmInvoice& f) {
            // what the sale brought is on the invoice already
            EXPECT_EQ(f.cbCompany->currentText(), QStringLiteral("Петър Стоянов"));
            EXPECT_EQ(f.gridLines->rowCount(), 1);
            EXPECT_EQ(f.gridLines->item(0, 4)->text(), QStringLiteral("125.00"));
            EXPECT_EQ(f.eNumber->text(), QStringLiteral("0000000001"));
            f.cbPlace->setCurrentText(QStringLiteral("София"));
            f.cbReceiver->setCurrentText(QStringLiteral("Петър Стоянов"));
            f.cbCreator->setCurrentText(QStringLiteral("Мария Иванова"));
            f.show();
            fitsAndShot(&f, "invoice");
            messages.clear();
            EXPECT_TRUE(f.Print()) << messages.join(u'|').toStdString();
            invoiced = f.SaveInvoice();
            return int(QDialog::Accepted);
        };
        inv.ShowAndProcess();
        QCoreApplication::processEvents();
        fitsAndShot(&inv, "invoices");
        inv.close();
    };
    TfrmPayBackCash::ExecHook = [this](TfrmEditCash& dlg) {
        // the cash book's window, its amount and notes those of the difference
        dlg.show();
        QCoreApplication::processEvents();
        fitsAndShot(&dlg, "goods-payback-cash");
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Изплащане на разлика"));
        EXPECT_EQ(dlg.eAmount->text(), QStringLiteral("25.00"));
        EXPECT_TRUE(dlg.eAmount->isReadOnly());
        EXPECT_TRUE(dlg.eNotes->isReadOnly());
        EXPECT_TRUE(dlg.eNotes->toPlainText().startsWith(QStringLiteral("Изплатена разлика по залог: Часовник Omega")));
        EXPECT_EQ(dlg.eDay->date(), today);
        return dlg.Save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    TfrmObtainedGoods::OpenEntry = [&](TfrmObtainedGoods* r, TDataSet* ds, bool isNew) {
        EXPECT_FALSE(isNew);
        TfrmEditGoods f(dm.get(), r);
        f.OpenGoods(ds, r->Vat());
        f.show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(f.btnPayBack->isEnabled());
        EXPECT_FALSE(f.btnInvoice->isEnabled());
        type(f.eSoldPrice, QStringLiteral("150"));
        EXPECT_EQ(ds->field(QStringLiteral("SOLD_DATE")).toDate(), today);   // typing a price dates the sale
        type(f.eBuyer, QStringLiteral("Петър Стоянов"));
        type(f.eBuyerEgn, QStringLiteral("7501010000"));
        type(f.eBuyerAddress, QStringLiteral("ул. Витоша 5"));
        f.cbBuyerCity->setCurrentText(QStringLiteral("Пловдив"));
        fitsAndShot(&f, "goods-record");
        ASSERT_TRUE(f.SaveGoods()) << messages.join(u'|').toStdString();
        EXPECT_EQ(f.eRazlika->text(), QStringLiteral("25.00"));
        EXPECT_TRUE(f.btnPayBack->isEnabled());
        ASSERT_TRUE(f.PrintReceipt());
        messages.clear();
        EXPECT_TRUE(f.MakeInvoice()) << messages.join(u'|').toStdString();
        // the invoice's link is in the database: nothing is left unsaved in the record
        EXPECT_FALSE(f.IsModified());
        messages.clear();
        answer = mrYes;
        EXPECT_TRUE(f.PayBack()) << messages.join(u'|').toStdString();
        f.close();
    };
    reg.EditRecord();
    ASSERT_TRUE(invoiced);

    const QList<QVariantList> row = dm->SelectRows(QStringLiteral(
        "select SOLD_PRICE, SOLD_DATE, BELEZHKA_NOMER, BUYER_ID, INVOICE_ID, VYRNATA_RAZLIKA from OBTAINED_GOODS where CONTRACT_ID = :ID"),
        {{QStringLiteral("ID"), contractId}});
    ASSERT_EQ(row.size(), 1);
    EXPECT_DOUBLE_EQ(row[0][0].toDouble(), 150);
    EXPECT_EQ(row[0][1].toDate(), today);
    EXPECT_EQ(row[0][2].toInt(), 1);
    // the new buyer was put into the card file by the database
    EXPECT_EQ(value(QStringLiteral("select NAME from BUYERS where EGN = '7501010000'")).toString(), QStringLiteral("Петър Стоянов"));
    const int invoiceId = row[0][4].toInt();
    ASSERT_GT(invoiceId, 0);
    EXPECT_EQ(value(QStringLiteral("select NUMBER from INVOICES where ID = :ID"), {{QStringLiteral("ID"), invoiceId}}).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from INVOICE_DETAILS where INVOICE_ID = :ID"), {{QStringLiteral("ID"), invoiceId}}).toInt(), 1);
    EXPECT_EQ(row[0][5].toInt(), 2);   // the first difference ever paid back: 1 + 1
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("RO_NUMBER"), QString()), QStringLiteral("41"));   // the contracts' series untouched

    // the sale and the pay-out are money of the day
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select sum(LOAN) from CASH_VIEW where OPCODE = 3")).toDouble(), 150);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select sum(AMOUNT) from CASH where OPCODE = 2")).toDouble(), 25);
    EXPECT_NEAR(dm->EndOfDayCash(today) - startCash, 150 - 25, 1e-9);

    // papers: sale note, invoice (original and copy), expense order
    ASSERT_GE(pdfs.size(), 3);
    const QString note = pdfText(pdfs[0]);
    EXPECT_TRUE(note.contains(QStringLiteral("150.00"))) << note.toStdString();
    const QString invoice = pdfText(pdfs[1]);
    for (const char* s : {"125.00", "25.00", "150.00", "сто и петдесет лева", "Часовник Omega", "0000000001", "Петър Стоянов"})
        EXPECT_TRUE(invoice.contains(QString::fromUtf8(s))) << s << "\n" << invoice.toStdString();
    EXPECT_FALSE(invoice.contains(QStringLiteral("-not-set-")));
    const QString order = pdfText(pdfs.last());
    EXPECT_TRUE(order.contains(QStringLiteral("двадесет и пет лева"))) << order.toStdString();
    EXPECT_TRUE(order.contains(QStringLiteral("№ 0000000002"))) << order.toStdString();

    reg.Refresh();
    QCoreApplication::processEvents();   // the totals follow the rows
    EXPECT_EQ(reg.lblStockSum->text(), QStringLiteral("0.00"));
    EXPECT_EQ(reg.lblSoldSum->text(), QStringLiteral("150.00"));
    EXPECT_DOUBLE_EQ(reg.qObtainedGoods->field(QStringLiteral("RAZLIKA_D")).toDouble(), 25);
    EXPECT_DOUBLE_EQ(reg.qObtainedGoods->field(QStringLiteral("DDS")).toDouble(), 25);
}

TEST_F(Goods, APayOutCancelledAtEitherQuestionWritesNothing)
{
    defaultedContract();
    dm->WriteConfig(QStringLiteral("RO_NUMBER"), QStringLiteral("41"));
    const int cashKey = value(QStringLiteral("select VAL from COUNTERS where ID = 12")).toInt();
    TfrmObtainedGoods reg(dm.get());
    reg.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(reg.qObtainedGoods->recordCount(), 1);
    TDataSet* ds = reg.qObtainedGoods;
    ds->edit();
    TfrmEditGoods f(dm.get(), &reg);
    f.OpenGoods(ds, reg.Vat());
    f.show();
    QCoreApplication::processEvents();
    type(f.eSoldPrice, QStringLiteral("150"));
    type(f.eBuyer, QStringLiteral("Петър Стоянов"));
    type(f.eBuyerEgn, QStringLiteral("7501010000"));
    type(f.eBuyerAddress, QStringLiteral("ул. Витоша 5"));
    f.cbBuyerCity->setCurrentText(QStringLiteral("Пловдив"));
    ASSERT_TRUE(f.SaveGoods()) << messages.join(u'|').toStdString();
    ASSERT_TRUE(f.btnPayBack->isEnabled());
    const int pdfsBefore = int(pdfs.size());

    int cashOutAsked = 0;
    TfrmPayBackCash::ExecHook = [&](TfrmEditCash& dlg) {
        ++cashOutAsked;
        dlg.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.eAmount->text(), QStringLiteral("25.00"));
        return int(QDialog::Rejected);   // "Отказ" in the cash book's window
    };
    struct Case { const char* name; int answer; int cashOutAsked; };
    for (const Case& c : {Case{"no to the question", mrNo, 0}, Case{"cancel of the cash-out", mrYes, 1}}) {
        SCOPED_TRACE(c.name);
        cashOutAsked = 0;
        messages.clear();
        answer = c.answer;
        EXPECT_FALSE(f.PayBack());
        EXPECT_EQ(messages, QStringList{QStringLiteral("Това действие отчита разход в касата! Желаете ли да продължите?")});
        EXPECT_EQ(cashOutAsked, c.cashOutAsked);
        EXPECT_EQ(value(QStringLiteral("select count(*) from CASH")).toInt(), 0);
        EXPECT_TRUE(value(QStringLiteral("select VYRNATA_RAZLIKA from OBTAINED_GOODS")).isNull());
        EXPECT_TRUE(ds->field(QStringLiteral("VYRNATA_RAZLIKA")).isNull());
        EXPECT_EQ(dm->ReadConfig(QStringLiteral("RO_NUMBER"), QString()), QStringLiteral("41"));   // no number drawn
        EXPECT_EQ(value(QStringLiteral("select VAL from COUNTERS where ID = 12")).toInt(), cashKey);
        EXPECT_EQ(pdfs.size(), pdfsBefore);   // no expense order printed
        EXPECT_TRUE(f.btnPayBack->isEnabled());
    }
    f.close();
}

TEST_F(Goods, ABackDatedPayOutRebuildsTheLaterStartCashAndTheDifferencesAreNumberedApart)
{
    // two pledges on stock; the till counted 1000.00 by hand five days ago, nothing moved since
    defaultedContract();
    defaultedContract();
    dm->WriteConfig(QStringLiteral("RO_NUMBER"), QStringLiteral("41"));
    dm->WriteConfig(QStringLiteral("DATE_CASH_FXD"), QStringLiteral("0"));   // movements may be dated
    dm->ExecSQL(QStringLiteral("delete from START_CASH"));
    dm->ExecSQL(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, 1000, 1)"),
                {{QStringLiteral("D"), today.addDays(-5)}});
    dm->UpdateStartCash();
    TfrmObtainedGoods reg(dm.get());
    reg.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(reg.qObtainedGoods->recordCount(), 2);
    TDataSet* ds = reg.qObtainedGoods;

    // sells row `index` for 150.00 (25.00 above the debt) and pays the difference on `day`
    auto sellAndPay = [&](int index, const QDate& day) {
        ds->setCurrentIndex(index);
        ds->edit();
        TfrmEditGoods f(dm.get(), &reg);
        f.OpenGoods(ds, reg.Vat());
        f.show();
        QCoreApplication::processEvents();
        type(f.eSoldPrice, QStringLiteral("150"));
        type(f.eBuyer, QStringLiteral("Петър Стоянов"));
        type(f.eBuyerEgn, QStringLiteral("7501010000"));
        type(f.eBuyerAddress, QStringLiteral("ул. Витоша 5"));
        f.cbBuyerCity->setCurrentText(QStringLiteral("Пловдив"));
        EXPECT_TRUE(f.SaveGoods()) << messages.join(u'|').toStdString();
        TfrmPayBackCash::ExecHook = [&](TfrmEditCash& dlg) {
            EXPECT_TRUE(dlg.eDay->isEnabled());
            dlg.eDay->setDate(day);
            return dlg.Save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        messages.clear();
        answer = mrYes;
        EXPECT_TRUE(f.PayBack()) << messages.join(u'|').toStdString();
        EXPECT_EQ(messages, QStringList{QStringLiteral("Това действие отчита разход в касата! Желаете ли да продължите?")});
        if (ds->state() == TDataSet::State::Edit) ds->cancel();
    };
    auto endOfDay = [&](int daysBack) { return dm->EndOfDayCash(today.addDays(-daysBack)); };

    sellAndPay(0, today.addDays(-3));
    // hand figures: 1000.00 before the pay-out's day, 975.00 from it on, today the sale as well
    struct Day { int back; double end; };
    for (const Day& d : {Day{5, 1000}, Day{4, 1000}, Day{3, 975}, Day{2, 975}, Day{1, 975}, Day{0, 975 + 150}}) {
        SCOPED_TRACE(d.back);
        EXPECT_NEAR(endOfDay(d.back), d.end, 1e-9);
    }
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), today.addDays(-2)}})
                         .toDouble(),
                     975);
    EXPECT_EQ(value(QStringLiteral("select THE_DAY from CASH where OPCODE = 2")).toDate(), today.addDays(-3));
    EXPECT_EQ(value(QStringLiteral("select max(VYRNATA_RAZLIKA) from OBTAINED_GOODS")).toInt(), 2);
    const QString first = pdfText(pdfs.last());
    EXPECT_TRUE(first.contains(QStringLiteral("№ 0000000002"))) << first.toStdString();

    sellAndPay(1, today);
    for (const Day& d : {Day{4, 1000}, Day{3, 975}, Day{1, 975}, Day{0, 975 + 150 + 150 - 25}}) {
        SCOPED_TRACE(d.back);
        EXPECT_NEAR(endOfDay(d.back), d.end, 1e-9);
    }
    EXPECT_EQ(value(QStringLiteral("select count(*) from OBTAINED_GOODS where VYRNATA_RAZLIKA = 3")).toInt(), 1);
    const QString second = pdfText(pdfs.last());
    EXPECT_TRUE(second.contains(QStringLiteral("№ 0000000003"))) << second.toStdString();
    // the hand-counted start is kept, the contracts' series untouched
    EXPECT_EQ(value(QStringLiteral("select BY_USER from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), today.addDays(-5)}}).toInt(), 1);
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("RO_NUMBER"), QString()), QStringLiteral("41"));
}

// One record and one window go through a refused price, a refused scrapping and an accepted one,
// so the steps depend on what the earlier ones left behind. The buyers' card file follows with the
// same record.
TEST_F(Goods, SaleChecksScrappingAndBuyers)
{
    defaultedContract();
    TfrmObtainedGoods reg(dm.get());
    reg.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(reg.qObtainedGoods->recordCount(), 1);
    TDataSet* ds = reg.qObtainedGoods;
    // The window is opened here without EditRecord, so the test itself puts the record into edit
    // state first.
    ds->edit();
    TfrmEditGoods f(dm.get(), &reg);
    f.OpenGoods(ds, reg.Vat());
    f.show();
    QCoreApplication::processEvents();

    // a figure that is no number is refused in words, and nothing is written
    type(f.eSoldPrice, QStringLiteral("12,5лв"));
    messages.clear();
    EXPECT_FALSE(f.SaveGoods());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("Полето \"Прод. Цена\" съдържа невалидна стойност!"));
    EXPECT_TRUE(value(QStringLiteral("select SOLD_PRICE from OBTAINED_GOODS")).isNull());
    // The bad figure is taken out again, or it would also stand in the way of the SaveGoods after
    // the scrapping.
    type(f.eSoldPrice, QString());

    // a status note that leaves no room for the scrapping note is told, not cut off by the database
    ds->setField(QStringLiteral("ITEM_STATUS"), QString(190, u'x'));
    messages.clear();
    // The status has 190 characters and the mark "БРАКУВАНО " has ten, which makes the 200 named
    // in the message before any further word of the note.
    EXPECT_FALSE(f.Scrap());
    ASSERT_EQ(messages.size(), 2);   // the question, then why not
    EXPECT_TRUE(messages.last().contains(QStringLiteral("200"))) << messages.last().toStdString();
    // The refusal must leave the open record as it was too, not just the table.
    EXPECT_EQ(ds->field(QStringLiteral("IS_SCRAPPED")).toInt(), 0);
    ds->setField(QStringLiteral("ITEM_STATUS"), QStringLiteral("счупен"));
    TfrmEditGoods::AskScrapRemarks = [](QString& text, QWidget*) {
        text = QStringLiteral("за части");
        return true;
    };
    // The flag and the note are looked for in the database after SaveGoods, which writes the
    // record that Scrap has changed.
    EXPECT_TRUE(f.Scrap());
    ASSERT_TRUE(f.SaveGoods());
    EXPECT_EQ(value(QStringLiteral("select IS_SCRAPPED from OBTAINED_GOODS")).toInt(), 1);
    // The mark may stand anywhere in the status, but the operator's remarks must come last.
    EXPECT_TRUE(value(QStringLiteral("select ITEM_STATUS from OBTAINED_GOODS")).toString().contains(QStringLiteral("БРАКУВАНО ")));
    EXPECT_TRUE(value(QStringLiteral("select ITEM_STATUS from OBTAINED_GOODS")).toString().endsWith(QStringLiteral("за части")));
    // A scrapped good can no longer be sold or invoiced, so that part of the window is closed.
    EXPECT_FALSE(f.btnInvoice->isEnabled());
    EXPECT_FALSE(f.gbSale->isEnabled());
    f.close();

    // a buyer named by a sale cannot be deleted
    dm->ExecSQL(QStringLiteral("insert into BUYERS (ID, NAME, EGN) values (1, 'Стоян Колев', '7001010000')"));
    dm->ExecSQL(QStringLiteral("update OBTAINED_GOODS set BUYER_ID = 1"));
    TfrmBuyers buyers(dm.get());
    buyers.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(buyers.qBuyers->recordCount(), 1);
    messages.clear();
    buyers.DeleteRecord();
    // One message means that the refusal came at once, without a question about deleting before
    // it.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Записът не може да бъде изтрит, тъй като се използва от 1 свързани записа!"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from BUYERS")).toInt(), 1);
    // The name is stored with a capital letter and searched for without one: the search must not
    // mind the case of Cyrillic letters.
    buyers.eSearch->setText(QStringLiteral("стоян"));
    EXPECT_TRUE(buyers.QuickSearch(false));
    // With the last reference gone the same record can be deleted.
    dm->ExecSQL(QStringLiteral("update OBTAINED_GOODS set BUYER_ID = null"));
    buyers.DeleteRecord();   // the usual confirmation, answered yes
    EXPECT_EQ(value(QStringLiteral("select count(*) from BUYERS")).toInt(), 0);
}

// A good sold before the shop went over to euro keeps its leva figures in its
// record; the window says so, and says nothing for a good still on stock.
TEST_F(Goods, ARecordSoldBeforeTheChangeToEuroSaysItsFiguresAreLeva)
{
    // Two goods, one to be sold and one to stay on stock, so both outcomes are seen in one
    // register.
    defaultedContract();
    defaultedContract();
    // The good with the lower ID is sold two days ago, one day before the change to euro set
    // below.
    dm->ExecSQL(QStringLiteral("update OBTAINED_GOODS set SOLD_DATE = :D, SOLD_PRICE = 150 where ID = (select min(ID) from OBTAINED_GOODS)"),
                {{QStringLiteral("D"), today.addDays(-2)}});
    // The currency is a setting of the whole process. The destructor puts it back even when an
    // ASSERT leaves the test early, and as the object is declared before the windows it outlives
    // them.
    struct EuroShop {
        explicit EuroShop(const QDate& since) { SetShopCurrency(CURRENCY_EURO), SetEuroSince(since); }
        ~EuroShop() { SetShopCurrency(CURRENCY_LEVA), SetEuroSince(QDate()); }
    } euro(today.addDays(-1));
    TfrmObtainedGoods reg(dm.get());
    reg.show();
    QCoreApplication::processEvents();
    TDataSet* ds = reg.qObtainedGoods;
    ASSERT_EQ(ds->recordCount(), 2);
    for (int i = 0; i < ds->recordCount(); ++i) {
        ds->setCurrentIndex(i);
        // Sold or not is read from the record itself, so the test does not depend on the order of
        // the rows.
        const bool soldInLeva = !ds->field(QStringLiteral("SOLD_PRICE")).isNull();
        ds->edit();
        TfrmEditGoods f(dm.get(), &reg);
        f.OpenGoods(ds, reg.Vat());
        f.show();
        QCoreApplication::processEvents();
        // A label counts as visible only when its window is shown, hence the show() before this.
        EXPECT_EQ(f.lblLeva->isVisible(), soldInLeva) << i;
        // Nothing is to be written; the record leaves edit state before the next one is made
        // current.
        ds->cancel();
    }
}

// A euro shop's pay-out cannot be dated on a day kept in leva: its figure is euro.
TEST_F(Goods, APayOutOfAEuroShopIsNotDatedBeforeTheChangeToEuro)
{
    defaultedContract();
    dm->WriteConfig(QStringLiteral("DATE_CASH_FXD"), QStringLiteral("0"));
    struct EuroShop {
        explicit EuroShop(const QDate& since) { SetShopCurrency(CURRENCY_EURO), SetEuroSince(since); }
        ~EuroShop() { SetShopCurrency(CURRENCY_LEVA), SetEuroSince(QDate()); }
    } euro(today.addDays(-3));
    TfrmObtainedGoods reg(dm.get());
    reg.show();
    QCoreApplication::processEvents();
    TDataSet* ds = reg.qObtainedGoods;
    ASSERT_EQ(ds->recordCount(), 1);
    ds->edit();
    TfrmEditGoods f(dm.get(), &reg);
    f.OpenGoods(ds, reg.Vat());
    f.show();
    QCoreApplication::processEvents();
    type(f.eSoldPrice, QStringLiteral("150"));
    type(f.eBuyer, QStringLiteral("Петър Стоянов"));
    ASSERT_TRUE(f.SaveGoods()) << messages.join(u'|').toStdString();
    const QString refused = QStringLiteral("Изплащането е в евро: датата му не може да е преди деня на преминаване към евро (%1).")
                                .arg(FormatDate(today.addDays(-3)));
    struct Case { int back; bool saved; };
    for (const Case& c : {Case{4, false}, Case{3, true}}) {
        SCOPED_TRACE(c.back);
        TfrmPayBackCash::ExecHook = [&](TfrmEditCash& dlg) {
            dlg.eDay->setDate(today.addDays(-c.back));
            messages.clear();
            const bool ok = dlg.Save();
            EXPECT_EQ(ok, c.saved);
            EXPECT_EQ(messages.contains(refused), !c.saved) << messages.join(u'|').toStdString();
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        answer = mrYes;
        EXPECT_EQ(f.PayBack(), c.saved);
        EXPECT_EQ(value(QStringLiteral("select count(*) from CASH where OPCODE = 2")).toInt(), c.saved ? 1 : 0);
        EXPECT_EQ(value(QStringLiteral("select VYRNATA_RAZLIKA from OBTAINED_GOODS")).isNull(), !c.saved);
    }
    EXPECT_EQ(value(QStringLiteral("select THE_DAY from CASH where OPCODE = 2")).toDate(), today.addDays(-3));
}

// The invoices register shows what each invoice comes to: its lines at its
// own VAT rate, or the shop's when it keeps none; one made for sold goods the
// goods' gross.
TEST_F(Goods, InvoicesRegisterShowsEachInvoicesTotal)
{
    dm->WriteConfig(QStringLiteral("VAT"), QStringLiteral("9"));
    auto invoice = [&](int id, const QVariant& rate, const QList<std::pair<double, double>>& lines) {
        dm->ExecSQL(QStringLiteral("insert into INVOICES (ID, NUMBER, IDATE, COMPANY, SECOND_VAT, IS_WAITING) "
                                   "values (:ID, :ID, current_date, 'Фирма ООД', :R, 0)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("R"), rate}});
        int row = 0;
        for (const auto& [qty, price] : lines)
            dm->ExecSQL(QStringLiteral("insert into INVOICE_DETAILS (DETAIL_ID, INVOICE_ID, ROWNUM, DETAIL_TEXT, DETAIL_MEAS, "
                                       "DETAIL_QTY, DETAIL_PRICE) values (:D, :ID, :R, 'Услуга', 'бр.', :Q, :P)"),
                        {{QStringLiteral("D"), id * 10 + row}, {QStringLiteral("ID"), id}, {QStringLiteral("R"), ++row},
                         {QStringLiteral("Q"), qty}, {QStringLiteral("P"), price}});
    };
    invoice(1, QStringLiteral("20"), {{2, 10.5}, {1, 3.33}});   // 24.33 + 4.87 (4.866) = 29.20
    invoice(2, QVariant(), {{1, 100}});                          // the shop's 9 %: 109.00
    invoice(3, QStringLiteral("20"), {});                         // no lines yet: 0.00
    TfrmInvoices inv(dm.get());
    inv.show();
    QCoreApplication::processEvents();
    const int column = inv.Model->ColumnOf(QStringLiteral("ID"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(inv.Model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Обща сума"));
    const std::pair<int, const char*> cases[] = {{1, "29.20"}, {2, "109.00"}, {3, "0.00"}};
    for (const auto& [id, shown] : cases) {
        ASSERT_TRUE(inv.qInvoices->locate(QStringLiteral("ID"), id)) << id;
        EXPECT_EQ(inv.Model->CellText(inv.qInvoices->currentIndex(), column), QString::fromLatin1(shown)) << id;
    }
}

TEST_F(Goods, InvoiceNumbersAreNotReusedAfterADelete)
{
    TfrmInvoices inv(dm.get());
    inv.show();
    QCoreApplication::processEvents();
    QList<int> numbers;
    TfrmInvoice::ExecHook = [&](TfrmInvoice& f) {
        f.cbPlace->setCurrentText(QStringLiteral("София"));
        f.cbCompany->setCurrentText(QStringLiteral("Фирма ООД"));
        f.eDanNum->setText(QStringLiteral("123456789"));
        f.cbCity->setCurrentText(QStringLiteral("София"));
        f.cbAddress->setCurrentText(QStringLiteral("ул. Раковски 1"));
        f.cbReceiver->setCurrentText(QStringLiteral("Иван"));
        f.cbCreator->setCurrentText(QStringLiteral("Мария"));
        f.AddLine(QStringLiteral("Услуга"), QStringLiteral("бр."), 2, 10);
        f.AddLine(QStringLiteral("Стока"), QStringLiteral("бр."), 1, 5.5);
        const ::Goods::TInvoiceSums s = f.Sums();
        EXPECT_DOUBLE_EQ(s.base, 25.50);
        EXPECT_DOUBLE_EQ(s.vat, 5.10);
        EXPECT_DOUBLE_EQ(s.total, 30.60);
        EXPECT_EQ(f.lblTotal->text(), QStringLiteral("30.60"));
        // a notice needs the invoice it refers to as a number
        f.chkNotice->setChecked(true);
        f.cbNoticeType->setCurrentIndex(0);
        f.eInvoiceNumber->setText(QStringLiteral("абв"));
        messages.clear();
        EXPECT_FALSE(f.SaveInvoice());
        EXPECT_EQ(messages.value(0), QStringLiteral("Полето \"kъм фактура №\" съдържа невалидна стойност!"));
        f.chkNotice->setChecked(false);
        EXPECT_TRUE(f.SaveInvoice());
        numbers << f.eNumber->text().toInt();
        return int(QDialog::Accepted);
    };
    inv.InsertRecord();
    inv.InsertRecord();
    inv.DeleteRecord();   // the last one, answered yes
    inv.InsertRecord();
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
    // an invoice opened again shows its number read-only: nothing typed there could be saved
    bool readOnly = false;
    QString shown;
    TfrmInvoice::ExecHook = [&](TfrmInvoice& f) {
        readOnly = f.eNumber->isReadOnly();
        shown = f.eNumber->text();
        return int(QDialog::Rejected);
    };
    inv.EditRecord();
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(shown.size(), 10);
    EXPECT_EQ(value(QStringLiteral("select count(*) from INVOICES")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("select count(*) from INVOICE_DETAILS")).toInt(), 4);
}

// The invoice of a sale is the money taken: the price paid is its total, the
// base and the VAT are inside it, whatever rate the goods register read when
// it was opened (a new shop sets its rate in "Настройки" with the register open).
struct SaleInvoiceCase {
    const char* name;
    const char* rateAtOpening;   // the VAT when the register was made
    const char* soldPrice;
    const char* line, *base, *vat, *total, *words;
};

class SaleInvoice : public Goods, public ::testing::WithParamInterface<SaleInvoiceCase> {};

TEST_P(SaleInvoice, TotalIsThePricePaid)
{
    const SaleInvoiceCase& c = GetParam();
    defaultedContract(50);
    dm->WriteConfig(QStringLiteral("VAT"), QLatin1String(c.rateAtOpening));
    const double startCash = dm->EndOfDayCash(today);
    TfrmObtainedGoods reg(dm.get());
    reg.show();
    QCoreApplication::processEvents();
    dm->WriteConfig(QStringLiteral("VAT"), QStringLiteral("20"));
    bool invoiced = false;
    TfrmEditGoods::ShowInvoices = [&](Tdm* d, QWidget*) {
        TfrmInvoices inv(d);
        TfrmInvoice::ExecHook = [&](TfrmInvoice& f) {
            EXPECT_EQ(f.gridLines->item(0, 4)->text(), QLatin1String(c.line));
            const ::Goods::TInvoiceSums s = f.Sums();
            EXPECT_EQ(QString::asprintf("%.2f", s.base), QLatin1String(c.base));
            EXPECT_EQ(QString::asprintf("%.2f", s.vat), QLatin1String(c.vat));
            EXPECT_EQ(QString::asprintf("%.2f", s.total), QLatin1String(c.total));
            EXPECT_EQ(f.lblTotal->text(), QLatin1String(c.total));
            f.cbPlace->setCurrentText(QStringLiteral("София"));
            f.cbReceiver->setCurrentText(QStringLiteral("Петър Стоянов"));
            f.cbCreator->setCurrentText(QStringLiteral("Мария Иванова"));
            EXPECT_TRUE(f.Print()) << messages.join(u'|').toStdString();
            invoiced = f.SaveInvoice();
            return int(QDialog::Accepted);
        };
        inv.ShowAndProcess();
        QCoreApplication::processEvents();
        inv.close();
    };
    TfrmObtainedGoods::OpenEntry = [&](TfrmObtainedGoods* r, TDataSet* ds, bool) {
        TfrmEditGoods f(dm.get(), r);
        f.OpenGoods(ds, r->Vat());
        f.show();
        QCoreApplication::processEvents();
        type(f.eSoldPrice, QLatin1String(c.soldPrice));
        type(f.eBuyer, QStringLiteral("Петър Стоянов"));
        type(f.eBuyerEgn, QStringLiteral("7501010000"));
        type(f.eBuyerAddress, QStringLiteral("ул. Витоша 5"));
        f.cbBuyerCity->setCurrentText(QStringLiteral("Пловдив"));
        ASSERT_TRUE(f.SaveGoods()) << messages.join(u'|').toStdString();
        messages.clear();
        EXPECT_TRUE(f.MakeInvoice()) << messages.join(u'|').toStdString();
        f.close();
    };
    reg.EditRecord();
    ASSERT_TRUE(invoiced);
    // the till took the price, and the invoice says the same
    EXPECT_EQ(qRound64((dm->EndOfDayCash(today) - startCash) * 100), qRound64(QString::fromLatin1(c.total).toDouble() * 100));
    ASSERT_FALSE(pdfs.isEmpty());
    const QString invoice = pdfText(pdfs.last());
    for (const char* t : {c.base, c.vat, c.total, c.words})
        EXPECT_TRUE(invoice.contains(QString::fromUtf8(t))) << t << "\n" << invoice.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaleInvoice,
    ::testing::Values(
        // 120.00 / 1.2 = 100.00 inside: not 120.00 + 24.00
        SaleInvoiceCase{"RateSetAfterTheRegisterOpened", "0", "120", "100.00", "100.00", "20.00", "120.00", "сто и двадесет лева"},
        // 119.99 / 1.2 = 99.9916.. -> 99.99; VAT what is left: 20.00
        SaleInvoiceCase{"NetRoundedDown", "20", "119.99", "99.99", "99.99", "20.00", "119.99", "сто и деветнадесет лева"},
        // 100.05 / 1.2 = 83.375 -> 83.38; 83.38 x 1.2 would print 100.06: VAT is 100.05 - 83.38 = 16.67
        SaleInvoiceCase{"HalfStotinkaNet", "20", "100.05", "83.38", "83.38", "16.67", "100.05", "сто лева"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
