// The exchange as the operator runs it: from the main window of a branch to
// the main window of the head office, the branch list and the settings.
#include "data/DM.h"
#include "demo/DemoShop.h"
#include "MainForm.h"
#include "SecretBox.h"
#include "TestDb.h"
#include "db/FbError.h"
#include "exchange/BranchExchange.h"
#include "exchange/BranchesForm.h"
#include "exchange/ExchangeActions.h"
#include "exchange/ExchangeSettingsForm.h"
#include "AppGlobals.h"
#include "db/DataSet.h"
#include "reports/ReportQueries.h"
#include "reports/windows/ReportWindows.h"
#include "data/ShopCurrency.h"
#include "contracts/ContractsForm.h"
#include "credits/CreditsForm.h"
#include "data/BranchScope.h"
#include "goods/ObtainedGoodsForm.h"
#include "reports/windows/RepDayCash.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTabBar>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// KORVINA_SHOTS=folder keeps a picture of each window to look at.
void shot(QWidget* w, const char* name)
{
    // Runs without the variable skip all drawing. The picture is saved into the folder as it
    // stands: the result of save() is not checked, so a folder that does not exist gives no
    // picture but does not fail the test either.
    const QByteArray folder = qgetenv("KORVINA_SHOTS");
    if (folder.isEmpty()) return;
    w->grab().save(QString::fromLocal8Bit(folder) + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// Two shop sessions side by side, one played as the branch and the other as the head office.
// Message boxes go through a hook that notes the text and answers by itself, so a test can run a
// whole dialogue and then look at what was said.
class ExchangeWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keys go under the temporary folder, which is removed together with the fixture.
        SecretBox::setKeyFolder(keys.filePath(QStringLiteral("keys")));
        ASSERT_TRUE(branch.connect());
        ASSERT_TRUE(head.connect());
        // The text is noted before the answer is given, so last() also shows a question that was
        // declined. Answers are used up from the front; once the list is empty, further boxes get
        // mrYes. The lambda holds this, which is why TearDown has to put the old hook back before
        // the fixture is destroyed.
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r.text;
            return answers.isEmpty() ? int(mrYes) : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(oldHook);
        // These callbacks are global and the tests set them to lambdas that hold references to
        // their own local variables. Those locals are gone by now, so a callback left in place
        // would reach dead variables in the next test.
        Exchange::ChooseFile = nullptr;
        Exchange::ChooseFolder = nullptr;
        TfrmBranches::AskKey = nullptr;
    }
    // Gives an empty string when no box has appeared, so a comparison fails in the ordinary way
    // instead of reading past an empty list.
    QString last() const { return seen.isEmpty() ? QString() : seen.last(); }

    // Declared before the sessions and so destroyed after them: both folders are still there while
    // the sessions close.
    QTemporaryDir keys, out;
    TestDb::ShopSession branch, head;
    TMessageBoxHook oldHook;
    QStringList seen;
    // Modal results for the coming boxes, in order. A test assigns the list just before the action
    // whose question it wants to answer.
    QList<int> answers;
};

TEST_F(ExchangeWindows, BranchSendsItsFileAndTheHeadOfficeTakesItIn)
{
    DemoShopOptions opt;
    opt.contracts = 40;
    opt.years = 1;
    MakeDemoShop(*branch.dm, opt);
    branch.dm->IBTransaction.commitRetaining();

    // the branch fills in its exchange settings
    {
        TfrmExchangeSettings dlg(branch.dm.get());
        dlg.eCode->setText(QStringLiteral("07"));
        dlg.eKey->setText(QStringLiteral("таен-ключ-7"));
        dlg.eKey2->setText(QStringLiteral("таен-ключ-7"));
        EXPECT_FALSE(dlg.Save());   // a code must be written as the head office's list has it
        EXPECT_EQ(last(), QStringLiteral("Полето \"Код на Обект\" съдържа невалидна стойност!"));
        dlg.eCode->setText(QStringLiteral("7"));
        dlg.eKey2->setText(QStringLiteral("друг"));
        EXPECT_FALSE(dlg.Save());
        dlg.eKey2->setText(QStringLiteral("таен-ключ-7"));
        dlg.eHost->setText(QStringLiteral("mail.example.test"));
        dlg.ePort->setValue(587);
        ASSERT_TRUE(dlg.Save());
        dlg.resize(dlg.sizeHint());
        shot(&dlg, "exchange-settings");
        EXPECT_LE(dlg.sizeHint().width(), 1366);
        EXPECT_LE(dlg.sizeHint().height(), 740);
    }
    EXPECT_EQ(branch.dm->ReadConfig(QStringLiteral("OBEKT_ID"), QString()), QStringLiteral("7"));
    EXPECT_EQ(branch.settings->ReadInteger(QStringLiteral("SMTP_port"), 0), 587);

    TMainForm branchWindow(branch.dm.get());
    branchWindow.ConfirmClose = [] { return true; };
    const QString sent = out.filePath(QStringLiteral("to-hq.texp"));
    QString offered;
    Exchange::ChooseFile = [&](const QString&, const QString& suggested, bool save) {
        EXPECT_TRUE(save);
        offered = suggested;
        return sent;
    };
    branchWindow.Action(QStringLiteral("actnExportFile"))->trigger();
    EXPECT_TRUE(offered.endsWith(Exchange::BranchFileName(QStringLiteral("7"))));
    EXPECT_EQ(last(), QStringLiteral("Файлът с експортирани данни (%1) е успешно създаден!").arg(sent));
    ASSERT_TRUE(QFile::exists(sent));

    // the same file onto a removable drive, chosen by its mount point
    const QString drive = out.filePath(QStringLiteral("usb"));
    QDir().mkpath(drive);
    Exchange::ChooseFolder = [&](const QString&, const QString&) { return drive; };
    branchWindow.Action(QStringLiteral("actnExportFloppy"))->trigger();
    EXPECT_TRUE(QFile::exists(drive + u'/' + Exchange::BranchFileName(QStringLiteral("7")))) << last().toStdString();
    // a second time the operator is asked before the file is replaced
    answers = {mrCancel};
    const int before = int(seen.size());
    branchWindow.Action(QStringLiteral("actnExportFloppy"))->trigger();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_TRUE(last().startsWith(QStringLiteral("Файлът tamrix_7_")));

    // the head office's entries are the head office's only
    EXPECT_FALSE(branchWindow.Action(QStringLiteral("actnImport"))->isVisible());
    EXPECT_FALSE(branchWindow.Action(QStringLiteral("actnBranches"))->isVisible());
    // the head office: the branch in "Обекти", its key, then the import
    head.dm->WriteConfig(QStringLiteral("HEAD_OFFICE"), QStringLiteral("1"));
    TMainForm hqWindow(head.dm.get());
    hqWindow.ConfirmClose = [] { return true; };
    EXPECT_TRUE(hqWindow.Action(QStringLiteral("actnImport"))->isVisible());
    EXPECT_TRUE(hqWindow.Action(QStringLiteral("actnBranches"))->isVisible());
    {
        TfrmBranches list(head.dm.get());
        TDataSet* ds = head.dm->qBranches;
        ds->append();
        ds->setField(QStringLiteral("CODE"), QStringLiteral("седем"));
        ds->setField(QStringLiteral("NAME"), QStringLiteral("Обект Варна"));
        try {
            ds->post();
            FAIL() << "a code that is not a number was taken";
        } catch (const FbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Полето \"Код\" съдържа невалидна стойност!"));
        }
        // a code with a leading zero would never meet the branch's files
        for (const char* bad : {"07", "0", "-7"}) {
            ds->setField(QStringLiteral("CODE"), QString::fromLatin1(bad));
            EXPECT_THROW(ds->post(), FbError) << bad;
        }
        ds->setField(QStringLiteral("CODE"), QStringLiteral("7"));
        ds->post();
        EXPECT_EQ(ds->field(QStringLiteral("CODE_INT")).toInt(), 7);
        TfrmBranches::AskKey = [] { return QStringLiteral("таен-ключ-7"); };
        list.actnKey->trigger();
        EXPECT_TRUE(Exchange::BranchHasKey(*head.dm, ds->field(QStringLiteral("ID")).toInt()));
        
        list.show();
        QApplication::processEvents();
        shot(&list, "branches");
        EXPECT_LE(list.width(), 1366);
    }

    Exchange::ChooseFile = [&](const QString& title, const QString&, bool save) {
        EXPECT_FALSE(save);
        EXPECT_EQ(title, QStringLiteral("Изберете файл с данни"));
        return sent;
    };
    // the operator first sees whose data it is and says no: nothing changes
    answers = {mrNo};
    hqWindow.Action(QStringLiteral("actnImport"))->trigger();
    EXPECT_TRUE(last().startsWith(QStringLiteral("Данни от обект 7 \"Обект Варна\", експорт от "))) << last().toStdString();
    EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select count(*) from CONTRACTS")).toInt(), 0);
    answers = {mrYes};
    hqWindow.Action(QStringLiteral("actnImport"))->trigger();
    EXPECT_TRUE(last().startsWith(QStringLiteral("Данните от архив: %1 бяха успешно добавени!").arg(sent))) << last().toStdString();
    EXPECT_TRUE(last().contains(QStringLiteral("Договори: 40")));
    EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select count(*) from CONTRACTS where BRANCH_ID = 7")).toInt(), 40);
    EXPECT_EQ(head.dm->ReadConfig(QStringLiteral("LastPath"), QString()), out.path());
}

// A branch that went over to euro on its own day, a head office that did on
// another: the branch's day travels with its file and the head office reads
// the branch's rows by it, so a payment of a branch's euro day is not divided
// by the rate again and one of its leva days is converted once, as the
// branch's own report shows them, to the cent.
TEST_F(ExchangeWindows, TheHeadOfficeReadsABranchsDaysByTheBranchsChangeDate)
{
    const QDate today = QDate::currentDate();
    const int code = 7;
    const QString key = QStringLiteral("таен-ключ-7");
    DemoShopOptions opt;
    opt.contracts = 40;
    opt.years = 1;
    opt.lastDay = today.addDays(-10);
    MakeDemoShop(*branch.dm, opt);
    branch.dm->WriteConfig(QStringLiteral("OBEKT_ID"), QString::number(code));
    Exchange::WriteBranchKey(*branch.dm, key);
    head.dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '7', 7, 'Обект 7')"));
    Exchange::SetBranchKey(*head.dm, 1, key);

    // a payment of a leva day, the change, a payment of a euro day
    const int contract = branch.dm->SelectValue(QStringLiteral("select first 1 ID from CONTRACTS where STATUS = 2 order by ID")).toInt();
    ASSERT_GT(contract, 0);
    auto pay = [&](const QDate& day, double principal, double interest) {
        branch.dm->ExecSQL(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                                          "PAYMENT_PREPAY, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) "
                                          "values (:I, :C, :D, :L, :R, 0, 500, :D, 10, 0)"),
                           {{QStringLiteral("I"), branch.dm->NextCounterValue(112)}, {QStringLiteral("C"), contract},
                            {QStringLiteral("D"), day}, {QStringLiteral("L"), principal}, {QStringLiteral("R"), interest}});
    };
    const QDate levaDay = today.addDays(-8), change = today.addDays(-6), euroDay = today.addDays(-3);
    pay(levaDay, 74.21, 121.38);
    branch.dm->IBTransaction.commitRetaining();
    ConvertShopToEuro(*branch.dm, change);
    pay(euroDay, 37.94, 62.06);
    branch.dm->IBTransaction.commitRetaining();

    // the rows of a day's report, as shown: principal and interest of the payment
    auto shown = [&](Tdm& dm, const QDate& day) {
        dm.ReloadBusinessSettings();
        std::unique_ptr<TDataSet> ds(dm.NewDataSet(RepQueries::CashViewSelect(QStringLiteral(" and v.OPCODE = 4")), nullptr));
        ds->setParam(QStringLiteral("D1"), QDateTime(day, QTime(0, 0)));
        ds->setParam(QStringLiteral("D2"), QDateTime(day.addDays(1), QTime(0, 0)));
        ds->setParam(QStringLiteral("NO_BRANCH"), 1);
        ds->setParam(QStringLiteral("THE_BRANCH"), 0);
        ReportWindows::ConvertCashViewRows(ds.get());
        ds->open();
        EXPECT_EQ(ds->recordCount(), 1) << FormatDate(day).toStdString();
        return std::pair{ds->recordCount() ? ds->value(0, ds->fieldIndex(QStringLiteral("LOAN"))).toDouble() : -1.0,
                         ds->recordCount() ? ds->value(0, ds->fieldIndex(QStringLiteral("INTEREST"))).toDouble() : -1.0};
    };
    const auto branchLeva = shown(*branch.dm, levaDay);
    const auto branchEuro = shown(*branch.dm, euroDay);
    EXPECT_EQ(branchLeva, std::pair(37.94, 62.06));   // 74.21 лв and 121.38 лв at 1.95583
    EXPECT_EQ(branchEuro, std::pair(37.94, 62.06));
    const QString file = out.filePath(QStringLiteral("branch.texp"));
    branch.dm->ReloadBusinessSettings();
    Exchange::WriteExportFile(*branch.dm, file);

    // the head office went over the day before yesterday: by its own day the
    // branch's euro day would be leva
    head.dm->WriteConfig(QString::fromLatin1(kShopCurrencyKey), QStringLiteral("2"));
    head.dm->WriteConfig(QString::fromLatin1(kEuroConversionDateKey), FormatDate(today.addDays(-2)));
    head.dm->ReloadBusinessSettings();
    QString message;
    ASSERT_TRUE(Exchange::ImportBranchFile(*head.dm, file, &message)) << message.toStdString();
    EXPECT_EQ(EuroSinceOf(code), change);
    EXPECT_EQ(shown(*head.dm, levaDay), branchLeva);
    EXPECT_EQ(shown(*head.dm, euroDay), branchEuro);
    // and at the next start, from what the import kept
    ClearBranchEuroSince();
    EXPECT_EQ(shown(*head.dm, euroDay), branchEuro);
    SetShopCurrency(CURRENCY_LEVA);
    SetEuroSince(QDate());
    ClearBranchEuroSince();
}

// "Обща Справка" of a branch at the head office is the branch's own report to
// the cent: its rows, its start and end cash, its assets and turnovers, read
// by the branch's day of the change (the head office went over on another).
TEST_F(ExchangeWindows, TheHeadOfficesDayReportOfABranchIsTheBranchsOwn)
{
    const QDate today = QDate::currentDate();
    const int code = 7;
    const QString key = QStringLiteral("таен-ключ-7");
    DemoShopOptions opt;
    opt.contracts = 60;
    opt.years = 1;
    opt.lastDay = today.addDays(-10);
    MakeDemoShop(*branch.dm, opt);
    branch.dm->WriteConfig(QStringLiteral("OBEKT_ID"), QString::number(code));
    Exchange::WriteBranchKey(*branch.dm, key);
    head.dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '7', 7, 'Обект 7')"));
    Exchange::SetBranchKey(*head.dm, 1, key);

    const int contract = branch.dm->SelectValue(QStringLiteral("select first 1 ID from CONTRACTS where STATUS = 2 order by ID")).toInt();
    ASSERT_GT(contract, 0);
    auto pay = [&](const QDate& day, double principal, double interest) {
        branch.dm->ExecSQL(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                                          "PAYMENT_PREPAY, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) "
                                          "values (:I, :C, :D, :L, :R, 0, 500, :D, 10, 0)"),
                           {{QStringLiteral("I"), branch.dm->NextCounterValue(112)}, {QStringLiteral("C"), contract},
                            {QStringLiteral("D"), day}, {QStringLiteral("L"), principal}, {QStringLiteral("R"), interest}});
    };
    const QDate levaDay = today.addDays(-8), change = today.addDays(-6), euroDay = today.addDays(-3);
    pay(levaDay, 74.21, 121.38);
    branch.dm->IBTransaction.commitRetaining();
    ConvertShopToEuro(*branch.dm, change);   // fills the start cash up to today
    pay(euroDay, 37.94, 62.06);
    // the days after the payment start with its money
    branch.dm->ExecSQL(QStringLiteral("update START_CASH set CASH = CASH + 100.00 where THE_DAY > :D"), {{QStringLiteral("D"), euroDay}});
    branch.dm->IBTransaction.commitRetaining();
    branch.dm->ReloadBusinessSettings();

    const QStringList names = {"StartCash", "StartActives", "StartStock", "EndCash", "EndActives", "EndStock", "Interest",
                               "Interest2", "Interest3", "Interest4", "SalesGain", "TotalGain", "DebitOld", "Obtained",
                               "SoldNew", "ObtainedNew", "SoldOld", "ObtainedOld", "Cycle", "NotObtained", "Scrapped",
                               "Returned", "Kredit", "AddOns", "CreditLoans", "CashIn", "CashOut", "Expenses", "SalesSum"};
    struct Report {
        QString figures;   // "StartCash=... EndCash=..." as shown
        int rows = 0;
        QString check;
    };
    auto report = [&](Tdm& dm, const QDate& from, const QDate& to, int scope) {
        TfrmRepDayCash w(&dm);
        if (scope != BranchScope::kEvery) EXPECT_TRUE(KeyedCombo::Choose(w.cbBranch, scope));
        w.SetPeriod(from, to);
        w.RunReport();
        Report r;
        for (const QString& n : names) r.figures += n + u'=' + w.FigureText(n) + u' ';
        r.rows = w.qReport->recordCount();
        r.check = w.Check().text;
        return r;
    };
    const Report atBranch = report(*branch.dm, euroDay, euroDay, BranchScope::kEvery);
    const Report atBranchSpan = report(*branch.dm, levaDay, euroDay, BranchScope::kEvery);
    {
        TfrmRepDayCash w(branch.dm.get());
        EXPECT_EQ(w.cbBranch, nullptr);   // no selector at a branch
        w.SetPeriod(euroDay, euroDay);
        w.RunReport();
        EXPECT_EQ(w.Check().state, RepFigures::CheckState::Match);
        EXPECT_NE(w.FigureText(QStringLiteral("StartCash")), QStringLiteral("-"));
        EXPECT_NE(w.FigureText(QStringLiteral("StartActives")), QStringLiteral("-"));
        EXPECT_EQ(w.FigureText(QStringLiteral("Interest")), QStringLiteral("62.06"));
    }
    EXPECT_EQ(atBranch.rows, 1);
    const QString file = out.filePath(QStringLiteral("branch.texp"));
    Exchange::WriteExportFile(*branch.dm, file);

    head.dm->WriteConfig(QString::fromLatin1(kShopCurrencyKey), QStringLiteral("2"));
    head.dm->WriteConfig(QString::fromLatin1(kEuroConversionDateKey), FormatDate(today.addDays(-2)));
    head.dm->ReloadBusinessSettings();
    QString message;
    ASSERT_TRUE(Exchange::ImportBranchFile(*head.dm, file, &message)) << message.toStdString();
    head.dm->ReloadBusinessSettings();

    const Report atHead = report(*head.dm, euroDay, euroDay, code);
    EXPECT_EQ(atHead.figures.toStdString(), atBranch.figures.toStdString());
    EXPECT_EQ(atHead.rows, atBranch.rows);
    EXPECT_EQ(atHead.check, atBranch.check);
    const Report atHeadSpan = report(*head.dm, levaDay, euroDay, code);
    EXPECT_EQ(atHeadSpan.figures.toStdString(), atBranchSpan.figures.toStdString());
    EXPECT_EQ(atHeadSpan.rows, atBranchSpan.rows);
    EXPECT_EQ(atHeadSpan.check, atBranchSpan.check);
    // the head office's own records hold none of it
    const Report own = report(*head.dm, euroDay, euroDay, BranchScope::kOwn);
    EXPECT_EQ(own.rows, 0);
    EXPECT_TRUE(own.figures.contains(QStringLiteral("EndCash=- "))) << own.figures.toStdString();
    {
        TfrmRepDayCash w(head.dm.get());
        ASSERT_TRUE(KeyedCombo::Choose(w.cbBranch, code));
        w.SetPeriod(euroDay, euroDay);
        w.RunReport();
        EXPECT_EQ(w.BalanceValues().value(0), std::pair(QStringLiteral("CBAL:OBEKT"), QStringLiteral("7 Обект 7")));
    }
    SetShopCurrency(CURRENCY_LEVA);
    SetEuroSince(QDate());
    ClearBranchEuroSince();
}

// The head office's registers name a branch's rows by the branch (the rows
// carry its code, not the key of its BRANCHES row) and show one branch, the
// shop's own rows or all.
TEST_F(ExchangeWindows, TheHeadOfficesRegistersNameAndFilterTheBranch)
{
    const int code = 7;
    const QString key = QStringLiteral("таен-ключ-7");
    DemoShopOptions opt;
    opt.contracts = 40;
    opt.years = 1;
    MakeDemoShop(*branch.dm, opt);
    branch.dm->WriteConfig(QStringLiteral("OBEKT_ID"), QString::number(code));
    Exchange::WriteBranchKey(*branch.dm, key);
    // the key of the branch's row differs from its code, and another row has the code as its key
    head.dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (7, '3', 3, 'Обект 3')"));
    head.dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '7', 7, 'Обект 7')"));
    Exchange::SetBranchKey(*head.dm, 1, key);
    const QString file = out.filePath(QStringLiteral("branch.texp"));
    Exchange::WriteExportFile(*branch.dm, file);
    QString message;
    ASSERT_TRUE(Exchange::ImportBranchFile(*head.dm, file, &message)) << message.toStdString();
    // one contract of the head office's own
    const int ownId = head.dm->SelectValue(QStringLiteral("select min(ID) from CONTRACTS where BRANCH_ID = 7")).toInt();
    head.dm->ExecSQL(QStringLiteral("update CONTRACTS set BRANCH_ID = null where ID = :I"), {{QStringLiteral("I"), ownId}});
    head.dm->IBTransaction.commitRetaining();
    const int branchContracts = head.dm->SelectValue(QStringLiteral("select count(*) from CONTRACTS where BRANCH_ID = 7")).toInt();
    const int branchGoods = head.dm->SelectValue(QStringLiteral("select count(*) from OBTAINED_GOODS where BRANCH_ID = 7")).toInt();
    ASSERT_GT(branchContracts, 10);
    ASSERT_GT(branchGoods, 0);

    TfrmContracts contracts(head.dm.get());
    contracts.show();
    QCoreApplication::processEvents();
    ASSERT_NE(contracts.cbBranch, nullptr);
    contracts.SetPeriod(QDate(2000, 1, 1), QDate::currentDate().addDays(1));
    TDataSet* q = contracts.qContracts;
    const int iName = q->fieldIndex(QStringLiteral("BRANCH_NAME")), iId = q->fieldIndex(QStringLiteral("ID"));
    struct Case {
        int scope, rows;
        QString name;   // of every row
    };
    for (const Case& c : {Case{code, branchContracts, QStringLiteral("Обект 7")}, Case{BranchScope::kOwn, 1, QString()},
                          Case{BranchScope::kEvery, branchContracts + 1, QStringLiteral("*")}}) {
        ASSERT_TRUE(KeyedCombo::Choose(contracts.cbBranch, c.scope));
        contracts.Refresh();
        EXPECT_EQ(q->recordCount(), c.rows) << c.scope;
        for (int r = 0; r < q->recordCount(); ++r) {
            const QString name = q->value(r, iName).toString();
            if (c.name == QStringLiteral("*")) EXPECT_TRUE(name == QStringLiteral("Обект 7") || (name.isEmpty() && q->value(r, iId).toInt() == ownId));
            else EXPECT_EQ(name, c.name) << c.scope << " " << r;
        }
    }

    TfrmObtainedGoods goods(head.dm.get());
    goods.show();
    QCoreApplication::processEvents();
    ASSERT_NE(goods.cbBranch, nullptr);
    goods.tcState->setCurrentIndex(0);
    goods.dtFrom->setDate(goods.dtFrom->minimumDate());
    goods.dtTo->setDate(goods.dtTo->minimumDate());
    for (const Case& c : {Case{code, branchGoods, QStringLiteral("Обект 7")}, Case{BranchScope::kOwn, 0, QString()}}) {
        ASSERT_TRUE(KeyedCombo::Choose(goods.cbBranch, c.scope));
        goods.Refresh();
        TDataSet* g = goods.qObtainedGoods;
        EXPECT_EQ(g->recordCount(), c.rows) << c.scope;
        for (int r = 0; r < g->recordCount(); ++r)
            EXPECT_EQ(g->value(r, g->fieldIndex(QStringLiteral("BRANCH_NAME"))).toString(), c.name);
    }
    // a branch's own registers have no selector
    TfrmContracts atBranch(branch.dm.get());
    EXPECT_EQ(atBranch.cbBranch, nullptr);
}

// A branch's consumer credits travel with its file: the head office's "Обща
// Справка" of the branch is the branch's own to the cent (the credits' loans
// and returns in its rows and its end cash, a defaulted credit's goods in its
// stock), the import's summary meets the head office's own reckoning of the
// branch's cash, the credit register names the branch, and a second import
// of the file replaces the credits instead of adding them again.
TEST_F(ExchangeWindows, ABranchsCreditsTravelWithItsFile)
{
    const QDate today = QDate::currentDate();
    const int code = 7;
    const QString key = QStringLiteral("таен-ключ-7");
    DemoShopOptions opt;
    opt.contracts = 40;
    opt.years = 1;
    opt.lastDay = today.addDays(-10);
    MakeDemoShop(*branch.dm, opt);
    branch.dm->WriteConfig(QStringLiteral("OBEKT_ID"), QString::number(code));
    Exchange::WriteBranchKey(*branch.dm, key);
    head.dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '7', 7, 'Обект 7')"));
    Exchange::SetBranchKey(*head.dm, 1, key);

    Tdm& b = *branch.dm;
    const QDate loanDay = today.addDays(-9), returnDay = today.addDays(-7);
    const int client = b.SelectValue(QStringLiteral("select min(ID) from CLIENTS")).toInt();
    ASSERT_GT(client, 0);
    // credit 1 active: 1 000.00 paid out, 300.00 principal and 45.50 interest returned;
    // credit 2 defaulted: 500.00 paid out, its television taken into stock at 600.00
    auto credit = [&](int no, int status, const QDate& end) {
        const int id = b.NextCounterValue(3);
        b.ExecSQL(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, CONTRACT_END, STATUS, "
                                 "REMARKS, CONTRACT_TERM, OWN_AFTER_DAYS) values (:I, :N, :C, :D, :T, :E, :S, 'бележка & <текст>', 30, 0)"),
                  {{QStringLiteral("I"), id}, {QStringLiteral("N"), no}, {QStringLiteral("C"), client}, {QStringLiteral("D"), loanDay},
                   {QStringLiteral("T"), QDateTime(loanDay, QTime(10, 15))}, {QStringLiteral("E"), end.isValid() ? QVariant(end) : QVariant()},
                   {QStringLiteral("S"), status}});
        return id;
    };
    auto loan = [&](int creditId, double amount, double active) {
        const int id = b.NextCounterValue(109);
        b.ExecSQL(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                                 "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (:I, :C, :D, :A, :R, 30, 0, 20, 1, :TI)"),
                  {{QStringLiteral("I"), id}, {QStringLiteral("C"), creditId}, {QStringLiteral("D"), loanDay},
                   {QStringLiteral("A"), amount}, {QStringLiteral("R"), active}, {QStringLiteral("TI"), amount * 0.2}});
        return id;
    };
    const int c1 = credit(1, 2, QDate()), c2 = credit(2, 4, returnDay);
    const int l1 = loan(c1, 1000.00, 700.00);
    loan(c2, 500.00, 500.00);
    b.ExecSQL(QStringLiteral("insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, RETURN_INTEREST, "
                             "IS_COMPLETE) values (:I, :C, :L, :D, 300.00, 45.50, 0)"),
              {{QStringLiteral("I"), b.NextCounterValue(110)}, {QStringLiteral("C"), c1}, {QStringLiteral("L"), l1},
               {QStringLiteral("D"), returnDay}});
    for (int id : {c1, c2})
        b.ExecSQL(QStringLiteral("insert into CREDIT_ITEMS (ID, CREDIT_ID, ITEM_DESCRIPTION, ITEM_PRICE) values (:I, :C, 'Телевизор', 600.00)"),
                  {{QStringLiteral("I"), b.NextCounterValue(108)}, {QStringLiteral("C"), id}});
    b.ExecSQL(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, DESCRIPTION, "
                             "MIN_SALE_PRICE, IS_SCRAPPED) values (:I, :C, 2, :CL, 'Клиент', :D, 'Телевизор', 600.00, 0)"),
              {{QStringLiteral("I"), b.NextCounterValue(102)}, {QStringLiteral("C"), c2}, {QStringLiteral("CL"), client},
               {QStringLiteral("D"), returnDay}});
    // the start cash of every day up to today, the credits' money in it
    b.ExecSQL(QStringLiteral("execute procedure UPADATE_START_CASH(:D)"), {{QStringLiteral("D"), today}});
    b.IBTransaction.commitRetaining();
    b.ReloadBusinessSettings();

    const QStringList names = {"StartCash", "StartActives", "StartStock", "EndCash", "EndActives", "EndStock", "Interest",
                               "Interest2", "TotalGain", "DebitOld", "Obtained", "Returned", "Kredit", "CreditLoans",
                               "CashIn", "CashOut", "Expenses", "SalesSum"};
    auto report = [&](Tdm& dm, const QDate& from, const QDate& to, int scope) {
        TfrmRepDayCash w(&dm);
        if (scope != BranchScope::kEvery) {
            EXPECT_TRUE(KeyedCombo::Choose(w.cbBranch, scope));
        }
        w.SetPeriod(from, to);
        w.RunReport();
        QString r;
        for (const QString& n : names) r += n + u'=' + w.FigureText(n) + u' ';
        return r + QStringLiteral("rows=%1 check=%2").arg(w.qReport->recordCount()).arg(w.Check().text);
    };
    struct Period {
        QDate from, to;
        const char* expect;   // a figure the credits make, as the branch shows it
    };
    const QList<Period> periods = {{loanDay, loanDay, "CreditLoans=1500.00 "},
                                   {returnDay, returnDay, "Interest=45.50 "},
                                   {loanDay, returnDay, "CreditLoans=1500.00 "}};
    QStringList atBranch;
    for (const Period& p : periods) {
        atBranch << report(b, p.from, p.to, BranchScope::kEvery);
        EXPECT_TRUE(atBranch.last().contains(QLatin1String(p.expect))) << atBranch.last().toStdString();
        EXPECT_TRUE(atBranch.last().endsWith(QStringLiteral("check=-"))) << atBranch.last().toStdString();
    }
    const double branchCash =
        b.SelectValue(QStringLiteral("EXECUTE PROCEDURE GET_END_OF_THE_DAY_CASH(:D)"), {{QStringLiteral("D"), returnDay}},
                      QStringLiteral("THE_CASH"))
            .toDouble();

    const QString file = out.filePath(QStringLiteral("branch.texp"));
    Exchange::WriteExportFile(b, file);
    for (int round = 0; round < 2; ++round) {
        QString message;
        Exchange::TBranchFigures figures;
        ASSERT_TRUE(Exchange::ImportBranchFile(*head.dm, file, &message, &figures)) << message.toStdString();
        head.dm->ReloadBusinessSettings();
        // the import's summary and the head office's own reckoning of the branch agree
        EXPECT_EQ(RepFigures::Stotinki(Exchange::BranchEndOfDayCash(*head.dm, returnDay, code)), RepFigures::Stotinki(branchCash));
        EXPECT_EQ(RepFigures::Stotinki(Exchange::BranchEndOfDayCash(*head.dm, figures.lastDay, code)),
                  RepFigures::Stotinki(figures.endOfLastDay));
        for (int i = 0; i < periods.size(); ++i)
            EXPECT_EQ(report(*head.dm, periods[i].from, periods[i].to, code).toStdString(), atBranch[i].toStdString()) << round;

        // the rows as the branch has them, under the head office's keys and the branch's code
        const QVariantList counts = head.dm->SelectValues(QStringLiteral(
            "select (select count(*) from CREDITS where BRANCH_ID = 7), "
            "(select count(*) from CREDIT_LOANS L join CREDITS C on C.ID = L.CREDIT_ID where C.BRANCH_ID = 7), "
            "(select count(*) from CREDIT_RETURNS R join CREDITS C on C.ID = R.CREDIT_ID "
            "   join CREDIT_LOANS L on L.ID = R.CREDIT_LOAN_ID and L.CREDIT_ID = C.ID where C.BRANCH_ID = 7), "
            "(select count(*) from CREDIT_ITEMS I join CREDITS C on C.ID = I.CREDIT_ID where C.BRANCH_ID = 7), "
            "(select count(*) from OBTAINED_GOODS G join CREDITS C on C.ID = G.CONTRACT_ID and C.CREDIT_NO = 2 "
            "   where G.BRANCH_ID = 7), "
            "(select count(*) from CREDITS C join CLIENTS CL on CL.ID = C.CLIENT_ID and CL.BRANCH_ID = 7 where C.BRANCH_ID = 7) "
            "from RDB$DATABASE"));
        EXPECT_EQ(counts, (QVariantList{2, 2, 1, 2, 1, 2})) << round;
        EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select REMARKS from CREDITS where BRANCH_ID = 7 and CREDIT_NO = 1")).toString(),
                  QStringLiteral("бележка & <текст>"));
    }

    // the credit register of the head office names the branch
    TfrmCredits reg(head.dm.get());
    const auto openEntry = TfrmCredits::OpenEntry;
    TfrmCredits::OpenEntry = [](Tdm*, int, QWidget*) { return false; };
    reg.show();
    QCoreApplication::processEvents();
    reg.SetPeriod(loanDay, today);
    const int col = reg.Model->ColumnOf(QStringLiteral("BRANCH_NAME"));
    ASSERT_GE(col, 0);
    EXPECT_TRUE(reg.Model->Column(col).visible);
    TDataSet* q = reg.qCredits;
    int named = 0;
    for (int r = 0; r < q->recordCount(); ++r)
        if (q->value(r, q->fieldIndex(QStringLiteral("BRANCH_NAME"))).toString() == QStringLiteral("Обект 7")) ++named;
    EXPECT_GE(named, 1);
    EXPECT_EQ(named, q->recordCount());
    TfrmCredits::OpenEntry = openEntry;
    // a branch's own register has no such column
    TfrmCredits own(branch.dm.get());
    EXPECT_FALSE(own.Model->Column(own.Model->ColumnOf(QStringLiteral("BRANCH_NAME"))).visible);
}

// The head office's "Кредити": the "Обект" filter of the other registers, and
// a branch's credit shown by the branch's own day of the change. The head
// office went over 2 days ago, branch 7 six days ago: what the branch did 4
// days ago is euro (500.00 stays 500.00, not 255.65), what the head office
// did then is leva (391.17 лв = 200.00 €, 195.58 лв = 100.00 €).
TEST_F(ExchangeWindows, TheHeadOfficesCreditRegisterFiltersAndReadsABranchByItsDay)
{
    const QDate today = QDate::currentDate();
    const QDate day = today.addDays(-4);
    Tdm& h = *head.dm;
    h.ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '7', 7, 'Обект 7')"));
    h.ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
                             "values (1, 'Иван', 'Петров', 'Иванов', '7501011234', 'София', 'ул. 1', '123456789', 'София')"));
    auto credit = [&](int no, const QVariant& branch, int status) {
        const int id = h.NextCounterValue(3);
        h.ExecSQL(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, CONTRACT_END, STATUS, "
                                 "BRANCH_ID, CONTRACT_TERM, OWN_AFTER_DAYS) values (:I, :N, 1, :D, :T, :E, :S, :B, 30, 0)"),
                  {{QStringLiteral("I"), id}, {QStringLiteral("N"), no}, {QStringLiteral("D"), day},
                   {QStringLiteral("T"), QDateTime(day, QTime(10, 0))},
                   {QStringLiteral("E"), status == 4 ? QVariant(day) : QVariant()}, {QStringLiteral("S"), status},
                   {QStringLiteral("B"), branch}});
        return id;
    };
    auto loan = [&](int creditId, double amount, double active) {
        const int id = h.NextCounterValue(109);
        h.ExecSQL(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, LOAN_TERM, "
                                 "LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) values (:I, :C, :D, :A, :R, 30, 0, 20, 1, 0)"),
                  {{QStringLiteral("I"), id}, {QStringLiteral("C"), creditId}, {QStringLiteral("D"), day},
                   {QStringLiteral("A"), amount}, {QStringLiteral("R"), active}});
        return id;
    };
    auto good = [&](int creditId, const QVariant& branch) {
        h.ExecSQL(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, "
                                 "DESCRIPTION, MIN_SALE_PRICE, IS_SCRAPPED, BRANCH_ID) values (:I, :C, 2, 1, 'Клиент', :D, 'Телевизор', "
                                 "600.00, 0, :B)"),
                  {{QStringLiteral("I"), h.NextCounterValue(102)}, {QStringLiteral("C"), creditId}, {QStringLiteral("D"), day},
                   {QStringLiteral("B"), branch}});
    };
    // branch 7: an active credit with a return, a defaulted one with its goods on stock; the head office's own defaulted one
    const int active7 = credit(1, 7, 2), defaulted7 = credit(2, 7, 4), own = credit(1, QVariant(), 4);
    const int loan7 = loan(active7, 500.00, 400.00);
    loan(defaulted7, 300.00, 300.00);
    loan(own, 391.17, 195.58);
    h.ExecSQL(QStringLiteral("insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, RETURN_INTEREST, "
                             "IS_COMPLETE) values (1, :C, :L, :D, 100.00, 20.00, 1)"),
              {{QStringLiteral("C"), active7}, {QStringLiteral("L"), loan7}, {QStringLiteral("D"), day}});
    good(defaulted7, 7);
    good(own, QVariant());
    h.WriteConfig(QString::fromLatin1(kShopCurrencyKey), QStringLiteral("2"));
    h.WriteConfig(QString::fromLatin1(kEuroConversionDateKey), FormatDate(today.addDays(-2)));
    h.WriteConfig(QLatin1String(kBranchEuroSinceKeyPrefix) + QStringLiteral("7"), FormatDate(today.addDays(-6)));
    h.IBTransaction.commitRetaining();
    h.ReloadBusinessSettings();
    ASSERT_EQ(EuroSinceOf(7), today.addDays(-6));

    TfrmCredits reg(&h);
    const auto openEntry = TfrmCredits::OpenEntry;
    TfrmCredits::OpenEntry = [](Tdm*, int, QWidget*) { return false; };
    reg.show();
    QCoreApplication::processEvents();
    ASSERT_NE(reg.cbBranch, nullptr);
    reg.SetPeriod(today.addDays(-30), today);
    // what the goods of the defaulted credits stand for: 300.00 of the branch's (euro), 100.00 of the own
    EXPECT_EQ(reg.lblGoodsSum->text(), QStringLiteral("400.00"));
    TDataSet* q = reg.qCredits;
    struct Case {
        int scope;
        QList<int> ids;
    };
    for (const Case& c : {Case{7, {active7, defaulted7}}, Case{BranchScope::kOwn, {own}},
                          Case{BranchScope::kEvery, {own, active7, defaulted7}}}) {
        ASSERT_TRUE(KeyedCombo::Choose(reg.cbBranch, c.scope));
        reg.Refresh();
        QList<int> ids;
        for (int r = 0; r < q->recordCount(); ++r) ids << q->value(r, q->fieldIndex(QStringLiteral("ID"))).toInt();
        std::sort(ids.begin(), ids.end());
        QList<int> expected = c.ids;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected) << c.scope;
    }
    // the loans and returns of each as the grids show them
    struct Shown {
        int credit;
        double amount, active, returned, interest;   // returned < 0: no return row
    };
    for (const Shown& s : {Shown{active7, 500.00, 400.00, 100.00, 20.00}, Shown{defaulted7, 300.00, 300.00, -1, -1},
                           Shown{own, 200.00, 100.00, -1, -1}}) {
        ASSERT_TRUE(q->locate(QStringLiteral("ID"), s.credit));
        QCoreApplication::processEvents();
        ASSERT_EQ(reg.qLoans->recordCount(), 1) << s.credit;
        EXPECT_DOUBLE_EQ(reg.qLoans->value(0, reg.qLoans->fieldIndex(QStringLiteral("LOAN_AMOUNT"))).toDouble(), s.amount) << s.credit;
        EXPECT_DOUBLE_EQ(reg.qLoans->value(0, reg.qLoans->fieldIndex(QStringLiteral("LOAN_ACTIVE_AMOUNT"))).toDouble(), s.active)
            << s.credit;
        ASSERT_EQ(reg.qReturns->recordCount(), s.returned < 0 ? 0 : 1) << s.credit;
        if (s.returned < 0) continue;
        EXPECT_DOUBLE_EQ(reg.qReturns->value(0, reg.qReturns->fieldIndex(QStringLiteral("RETURN_AMOUNT"))).toDouble(), s.returned);
        EXPECT_DOUBLE_EQ(reg.qReturns->value(0, reg.qReturns->fieldIndex(QStringLiteral("RETURN_INTEREST"))).toDouble(), s.interest);
    }
    TfrmCredits::OpenEntry = openEntry;
    // the goods register's stock counts the same credits' goods by the same days
    {
        TfrmObtainedGoods goods(&h);
        goods.show();
        QCoreApplication::processEvents();
        goods.Refresh();
        QCoreApplication::processEvents();
        EXPECT_EQ(goods.lblStockSum->text(), QStringLiteral("400.00"));
    }
    SetShopCurrency(CURRENCY_LEVA);
    SetEuroSince(QDate());
    ClearBranchEuroSince();
}

// "Всички обекти" of a head office is the head office's own report and each
// branch's own report (its figures, its day of the change) added up figure by
// figure: every figure is the sum of its parts to the cent.
TEST_F(ExchangeWindows, EveryObjectIsTheOwnReportAndEachBranchsAddedUp)
{
    const QDate today = QDate::currentDate();
    const QString key = QStringLiteral("таен-ключ-7");
    DemoShopOptions opt;
    opt.contracts = 40;
    opt.years = 1;
    opt.lastDay = today.addDays(-10);
    MakeDemoShop(*branch.dm, opt);
    Exchange::WriteBranchKey(*branch.dm, key);
    // the head office keeps a shop of its own
    DemoShopOptions ownOpt = opt;
    ownOpt.contracts = 30;
    ownOpt.seed = 4242;
    ownOpt.lastDay = today;   // its start cash runs through every period below
    MakeDemoShop(*head.dm, ownOpt);
    head.dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1001, '7', 7, 'Обект 7')"));
    head.dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1002, '8', 8, 'Обект 8')"));
    Exchange::SetBranchKey(*head.dm, 1001, key);
    Exchange::SetBranchKey(*head.dm, 1002, key);
    head.dm->IBTransaction.commitRetaining();

    Tdm& b = *branch.dm;
    const int contract = b.SelectValue(QStringLiteral("select first 1 ID from CONTRACTS where STATUS = 2 order by ID")).toInt();
    ASSERT_GT(contract, 0);
    auto pay = [&](const QDate& day, double principal, double interest) {
        b.ExecSQL(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                                 "PAYMENT_PREPAY, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) "
                                 "values (:I, :C, :D, :L, :R, 0, 500, :D, 10, 0)"),
                  {{QStringLiteral("I"), b.NextCounterValue(112)}, {QStringLiteral("C"), contract},
                   {QStringLiteral("D"), day}, {QStringLiteral("L"), principal}, {QStringLiteral("R"), interest}});
    };
    const QDate levaDay = today.addDays(-8), change = today.addDays(-6), euroDay = today.addDays(-3);
    pay(levaDay, 74.21, 121.38);
    b.IBTransaction.commitRetaining();
    ConvertShopToEuro(b, change);
    pay(euroDay, 37.94, 62.06);
    b.IBTransaction.commitRetaining();
    // branch 7 as it stands; branch 8 the same books with one more payment and another day of the change
    const QString file7 = out.filePath(QStringLiteral("b7.texp")), file8 = out.filePath(QStringLiteral("b8.texp"));
    b.WriteConfig(QStringLiteral("OBEKT_ID"), QStringLiteral("7"));
    b.ReloadBusinessSettings();
    Exchange::WriteExportFile(b, file7);
    pay(euroDay, 10.00, 5.55);
    b.WriteConfig(QString::fromLatin1(kEuroConversionDateKey), FormatDate(today.addDays(-4)));
    b.WriteConfig(QStringLiteral("OBEKT_ID"), QStringLiteral("8"));
    b.IBTransaction.commitRetaining();
    b.ReloadBusinessSettings();
    Exchange::WriteExportFile(b, file8);

    head.dm->WriteConfig(QString::fromLatin1(kShopCurrencyKey), QStringLiteral("2"));
    head.dm->WriteConfig(QString::fromLatin1(kEuroConversionDateKey), FormatDate(today.addDays(-2)));
    head.dm->ReloadBusinessSettings();
    for (const QString& f : {file7, file8}) {
        QString message;
        ASSERT_TRUE(Exchange::ImportBranchFile(*head.dm, f, &message)) << message.toStdString();
    }
    head.dm->ReloadBusinessSettings();
    ASSERT_EQ(EuroSinceOf(7), change);
    ASSERT_EQ(EuroSinceOf(8), today.addDays(-4));

    const QStringList names = {"StartCash", "StartActives", "StartStock", "EndCash", "EndActives", "EndStock", "Interest",
                               "Interest2", "Interest3", "Interest4", "SalesGain", "TotalGain", "DebitOld", "Obtained",
                               "SoldNew", "ObtainedNew", "SoldOld", "ObtainedOld", "Cycle", "NotObtained", "Scrapped",
                               "Returned", "Kredit", "AddOns", "CreditLoans", "CashIn", "CashOut", "Expenses", "SalesSum"};
    // the figures in stotinki as shown ("-" is none)
    // `leva`: with "в лева" on; `offered` tells whether the switch could be used
    auto figures = [&](const QDate& from, const QDate& to, int scope, bool leva = false, bool* offered = nullptr) {
        TfrmRepDayCash w(head.dm.get());
        EXPECT_TRUE(KeyedCombo::Choose(w.cbBranch, scope));
        w.SetPeriod(from, to);
        if (leva) {
            EXPECT_NE(w.chkLeva, nullptr);
            if (w.chkLeva) w.chkLeva->setChecked(true);
        }
        w.RunReport();
        if (offered) *offered = w.chkLeva && w.chkLeva->isEnabled();
        QMap<QString, long long> m;
        for (const QString& n : names) {
            const QString t = w.FigureText(n);
            bool ok = t == QStringLiteral("-");
            const double v = ok ? 0 : t.toDouble(&ok);
            EXPECT_TRUE(ok) << n.toStdString() << " " << t.toStdString();
            m.insert(n, RepFigures::Stotinki(v));
        }
        return m;
    };
    struct Period {
        QDate from, to;
    };
    for (const Period& p : {Period{levaDay, euroDay}, Period{euroDay, euroDay}, Period{today.addDays(-9), today}}) {
        const auto all = figures(p.from, p.to, BranchScope::kEvery), own = figures(p.from, p.to, BranchScope::kOwn),
                   b7 = figures(p.from, p.to, 7), b8 = figures(p.from, p.to, 8);
        for (const QString& n : names)
            EXPECT_EQ(all.value(n), own.value(n) + b7.value(n) + b8.value(n))
                << n.toStdString() << " " << FormatDate(p.from).toStdString() << " - " << FormatDate(p.to).toStdString();
        // three parts of their own: each holds cash, and the two branches differ
        for (const auto* part : {&own, &b7, &b8}) EXPECT_NE(part->value(QStringLiteral("EndCash")), 0);
        EXPECT_NE(b7.value(QStringLiteral("EndCash")), b8.value(QStringLiteral("EndCash")));
        EXPECT_NE(all.value(QStringLiteral("EndActives")), own.value(QStringLiteral("EndActives")));
    }
    // "в лева" of every object is offered only for a period each part kept in
    // leva by its own day (7 went over 6 days ago, 8 four days ago, the head
    // office two days ago), and is then the parts' leva reports added up
    struct LevaCase {
        QDate day;
        int scope;
        bool offered;
    };
    for (const LevaCase& c : {LevaCase{euroDay, BranchScope::kEvery, false}, LevaCase{today.addDays(-5), BranchScope::kEvery, false},
                              LevaCase{today.addDays(-5), 8, true}, LevaCase{today.addDays(-5), BranchScope::kOwn, true},
                              LevaCase{levaDay, BranchScope::kEvery, true}}) {
        bool offered = false;
        figures(c.day, c.day, c.scope, true, &offered);
        EXPECT_EQ(offered, c.offered) << FormatDate(c.day).toStdString() << " " << c.scope;
    }
    bool offered = false;
    const auto all = figures(levaDay, levaDay, BranchScope::kEvery, true, &offered);
    const auto own = figures(levaDay, levaDay, BranchScope::kOwn, true), b7 = figures(levaDay, levaDay, 7, true),
               b8 = figures(levaDay, levaDay, 8, true);
    ASSERT_TRUE(offered);
    for (const QString& n : names)
        EXPECT_EQ(all.value(n), own.value(n) + b7.value(n) + b8.value(n)) << n.toStdString() << " в лева";
    // the branches' payment of that day as it was taken, in leva
    for (const auto* part : {&b7, &b8}) EXPECT_EQ(part->value(QStringLiteral("Interest")), 12138);
    EXPECT_EQ(figures(levaDay, levaDay, 7).value(QStringLiteral("Interest")), 6206);
    SetShopCurrency(CURRENCY_LEVA);
    SetEuroSince(QDate());
    ClearBranchEuroSince();
}

// The code and the key are written directly, without the dialog, so that the head office address
// is the thing still missing when the mail export starts.
TEST_F(ExchangeWindows, MailNeedsTheHeadOfficeAddressFirst)
{
    branch.dm->WriteConfig(QStringLiteral("OBEKT_ID"), QStringLiteral("7"));
    Exchange::WriteBranchKey(*branch.dm, QStringLiteral("таен-ключ-7"));
    TMainForm w(branch.dm.get());
    w.ConfirmClose = [] { return true; };
    w.Action(QStringLiteral("actnExportMail"))->trigger();
    EXPECT_EQ(last(), QStringLiteral("Моля, попълнете email на централа в \"Настройки\"!"));
    // the settings of the exchange are at hand in the same menu
    bool found = false;
    // An action may sit in several menus and in other widgets too; the cast keeps the menus, and
    // one of them holding the settings action is enough.
    for (QObject* o : w.Action(QStringLiteral("actnExportMail"))->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o))
            for (QAction* a : m->actions()) found = found || a->objectName() == QLatin1String("actnExchangeSettings");
    EXPECT_TRUE(found);
}

} // namespace
