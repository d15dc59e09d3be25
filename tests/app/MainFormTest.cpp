#include "AppGlobals.h"
#include "CallParams.h"
#include "data/DM.h"
#include "MainForm.h"
#include "contracts/ContractsForm.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        saved = Messages();
        Messages().message = [this](MsgKind, const QString& t) { shown << t; };
        // Each box is answered with mrOk at once, so no modal window can stop the run.
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) { shown << r.text; return int(mrOk); });
        ASSERT_TRUE(dm->StartUp());
        ClearCallParams();
    }
    void TearDown() override
    {
        // The window goes first, while the sinks still catch anything it says as it is destroyed.
        form.reset();
        Messages() = saved;
        SetMessageBoxHook(oldHook);
    }
    // The returned reference dies with the next reset or makeForm. The old window is destroyed
    // only after the new one is built, so a test that must not have two at once resets the form
    // first.
    TMainForm& makeForm()
    {
        form = std::make_unique<TMainForm>(dm.get());
        // The answer is read when the question is asked, not when the window is built, so a test
        // can change it between two closes.
        form->ConfirmClose = [this] { ++closeQuestions; return closeAnswer; };
        return *form;
    }
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    // Declared after the data module, so it is destroyed before it even if TearDown did not reset
    // it.
    std::unique_ptr<TMainForm> form;
    MessageSink saved;
    TMessageBoxHook oldHook;
    QStringList shown;
    int closeQuestions = 0;
    bool closeAnswer = false;
};

TEST_F(MainWindow, NewLoanPutsTheCommandOnTheBoardOnlyWithTheRight)
{
    TMainForm& f = makeForm();
    // zone mode: item 6 protected with a zone password; a refused prompt refuses the action
    dm->ExecSQL(QStringLiteral("update USERS set PASS = :P where ID = 0"), {{QStringLiteral("P"), dm->PasswordTransform(QStringLiteral("z"))}});
    dm->SetRight(0, 6, true);
    // the contracts register takes "NEW" from the board and opens a new contract
    QList<int> opened;
    const auto savedEntry = TfrmContracts::OpenEntry;
    TfrmContracts::OpenEntry = [&](Tdm*, int id, QWidget*) { opened << id; return false; };
    dm->ZonePasswordPrompt = [](QString*) { return false; };
    f.Action(QStringLiteral("actnNewContract"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(f.Kept(QStringLiteral("contracts")), nullptr);
    EXPECT_FALSE(HasCallParam(QStringLiteral("CONTRACTS::SHOWCMD")));
    dm->ZonePasswordPrompt = [](QString* p) { *p = QStringLiteral("z"); return true; };
    f.Action(QStringLiteral("actnNewContract"))->trigger();
    for (int i = 0; i < 5 && opened.isEmpty(); ++i) QCoreApplication::processEvents();
    EXPECT_EQ(opened, QList<int>{0});
    // the contract opens, not the register as well
    ASSERT_NE(f.Kept(QStringLiteral("contracts")), nullptr);
    EXPECT_FALSE(f.Kept(QStringLiteral("contracts"))->isVisible());
    // "Сделки" shows the same kept register without opening a contract
    f.Action(QStringLiteral("actnContracts"))->trigger();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(opened, QList<int>{0});
    EXPECT_TRUE(f.Kept(QStringLiteral("contracts"))->isVisible());
    // "Нов Заем" with the register on screen opens the contract from it
    f.Action(QStringLiteral("actnNewContract"))->trigger();
    for (int i = 0; i < 5 && opened.size() < 2; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(opened, (QList<int>{0, 0}));
    // minimized, the register comes back when its action is chosen again
    f.Kept(QStringLiteral("contracts"))->showMinimized();
    f.Action(QStringLiteral("actnContracts"))->trigger();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(f.Kept(QStringLiteral("contracts"))->isMinimized());
    EXPECT_TRUE(f.Kept(QStringLiteral("contracts"))->isVisible());
    TfrmContracts::OpenEntry = savedEntry;
    EXPECT_FALSE(HasCallParam(QStringLiteral("CONTRACTS::SHOWCMD")));
}

TEST_F(MainWindow, CancelAtTheCloseQuestionKeepsTheProgramRunning)
{
    TMainForm& f = makeForm();
    f.show();
    closeAnswer = false;
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(closeQuestions, 1);
    // The same window is closed again: the count goes from 1 to 2, so an earlier refusal is not
    // remembered and the question is asked anew.
    closeAnswer = true;
    EXPECT_TRUE(f.close());
    EXPECT_EQ(closeQuestions, 2);
}

// The day, user and database stay in the status bar whatever the toolbar's status
// tips do; the operator box follows the operator on duty.
TEST_F(MainWindow, StatusLineSurvivesStatusTipsAndOperatorBoxFollowsTheShift)
{
    TMainForm& f = makeForm();
    f.show();
    QCoreApplication::processEvents();
    auto label = [&f](const char* name) { return f.findChild<QLabel*>(QString::fromLatin1(name)); };
    for (const char* name : {"lblStatusDate", "lblStatusUser", "lblStatusDatabase"}) ASSERT_NE(label(name), nullptr) << name;
    const QStringList before = {label("lblStatusDate")->text(), label("lblStatusUser")->text(), label("lblStatusDatabase")->text()};
    EXPECT_EQ(before[0], FormatDate(QDate::currentDate()));
    EXPECT_TRUE(before[1].startsWith(QStringLiteral("Потребител: ")));
    // what passing over a toolbar button does: a status tip, then an empty one
    for (const QString& tip : {QStringLiteral("Нов договор за заем"), QString()}) {
        QStatusTipEvent e(tip);
        // Delivered synchronously, so the bar can be checked at once. A main window shows a tip as
        // a temporary message, which hides ordinary status bar widgets but not permanent ones; the
        // empty tip clears it.
        QCoreApplication::sendEvent(&f, &e);
        for (const char* name : {"lblStatusDate", "lblStatusUser", "lblStatusDatabase"})
            EXPECT_TRUE(label(name)->isVisible()) << name;
        // Visibility alone is not enough: the texts must also equal those taken before the first
        // tip.
        EXPECT_EQ(QStringList({label("lblStatusDate")->text(), label("lblStatusUser")->text(),
                               label("lblStatusDatabase")->text()}),
                  before);
    }

    dm->ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME) values (77, 'Силвия Маринова')"));
    // No refresh is called here, so the box has to follow the data module by itself.
    dm->SetCurrentWorker(77);
    EXPECT_EQ(label("lblOperator")->text(), QStringLiteral("Силвия Маринова"));
    // Zero means nobody is on duty, and the name must go from the box.
    dm->SetCurrentWorker(0);
    EXPECT_EQ(label("lblOperator")->text(), QString());
}

TEST_F(MainWindow, MaintenanceSubmenuOnlyWithShiftAndCtrl)
{
    TMainForm& f = makeForm();
    QMenu* sys = f.SystemSettingsMenu();
    // Emitting aboutToShow by hand makes the window decide afresh without a popup, and the
    // replaced Modifiers stands in for the keyboard. The menu's action is asked because a menu
    // that is not popped up is itself not visible.
    auto open = [&](Qt::KeyboardModifiers m) {
        f.Modifiers = [m] { return m; };
        emit sys->aboutToShow();
        return f.MaintenanceMenu()->menuAction()->isVisible();
    };
    EXPECT_FALSE(open(Qt::NoModifier));
    EXPECT_FALSE(open(Qt::ShiftModifier));
    EXPECT_TRUE(open(Qt::ShiftModifier | Qt::ControlModifier));
    // Follows the one case that shows the submenu, so it also proves that the submenu is hidden
    // again.
    EXPECT_FALSE(open(Qt::ControlModifier));
}

// One "Системни" on the toolbar: the shop's daily entries and the settings in one menu.
TEST_F(MainWindow, OneSystemMenuHoldsTheShopsAndTheSettingsEntries)
{
    TMainForm& f = makeForm();
    auto* bar = f.findChild<QToolBar*>(QStringLiteral("MainToolbar"));
    ASSERT_NE(bar, nullptr);
    int system = 0;
    for (QToolButton* b : bar->findChildren<QToolButton*>()) system += b->text() == QStringLiteral("Системни") ? 1 : 0;
    EXPECT_EQ(system, 1);
    QMenu* sys = f.SystemSettingsMenu();
    ASSERT_NE(sys, nullptr);
    QStringList entries;
    for (QAction* a : sys->actions()) entries << a->objectName();
    for (const char* a : {"actnShiftChange", "actnWorkerPass", "actnBackup", "actnTemplates", "actnCities", "actnBrands",
                          "actnBankAccounts", "actnShopSettings", "actnWorkers", "actnRights", "actnNetworkSettings"})
        EXPECT_EQ(entries.count(QLatin1String(a)), 1) << a;
}

// The reports menu offers "Просрочени заеми", which opens its report.
TEST_F(MainWindow, TheReportsMenuOffersTheOverdueLoans)
{
    TMainForm& f = makeForm();
    QAction* overdue = f.Action(QStringLiteral("actnOverdue"));
    ASSERT_NE(overdue, nullptr);
    EXPECT_TRUE(overdue->isVisible());
    EXPECT_EQ(overdue->text(), QStringLiteral("Просрочени заеми"));
    bool inReports = false;
    for (QMenu* m : f.findChildren<QMenu*>())
        if (m->title() == QStringLiteral("Справки") && m->actions().contains(overdue)) inReports = true;
    EXPECT_TRUE(inReports);
}

TEST_F(MainWindow, ToolbarFollowsTheShopSettings)
{
    TMainForm& f = makeForm();
    auto* bar = f.findChild<QToolBar*>(QStringLiteral("MainToolbar"));
    ASSERT_NE(bar, nullptr);
    // The toolbar has its own actions, named "tb_" plus the name of the window's action, for
    // example "tb_actnBlank".
    auto slot = [&](const char* name) { return bar->findChild<QAction*>(QStringLiteral("tb_") + QLatin1String(name)); };
    ASSERT_NE(slot("actnBlank"), nullptr);
    EXPECT_FALSE(slot("actnBlank")->isVisible());
    EXPECT_FALSE(slot("actnCredits")->isVisible());
    EXPECT_TRUE(slot("actnContracts")->isVisible());
    // From here the first window, its toolbar and the lambda above must not be used. The setting
    // is changed before the second window is built, which then has to show the button.
    form.reset();
    dm->WriteConfig(QStringLiteral("BLANK_ON"), QStringLiteral("1"));
    TMainForm& g = makeForm();
    auto* bar2 = g.findChild<QToolBar*>(QStringLiteral("MainToolbar"));
    EXPECT_TRUE(bar2->findChild<QAction*>(QStringLiteral("tb_actnBlank"))->isVisible());
    // the operator password change waits for an operator on duty
    EXPECT_FALSE(g.Action(QStringLiteral("actnWorkerPass"))->isEnabled());
    dm->ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME) values (3, 'Мария Петрова')"));
    dm->SetCurrentWorker(3);
    g.RefreshOperator();
    EXPECT_TRUE(g.Action(QStringLiteral("actnWorkerPass"))->isEnabled());
}

// Entries that depend on the shop: the head office's two only at a head office,
// "Уроци" and the web pages only with an address to open.
TEST_F(MainWindow, HeadOfficeAndWebEntriesFollowTheShop)
{
    struct Case { const char* headOffice; bool branches; const char* lessonsUrl; const char* makerUrl; };
    const Case cases[] = {
        {"", false, "", ""},
        {"1", false, "https://example.org/uroci", ""},
        {"0", true, "", "http://example.org"},   // a database with branches is a head office
        {"0", false, "file:///bin/sh", ""},        // not a web address: as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.headOffice) + c.lessonsUrl);
        dm->ExecSQL(QStringLiteral("delete from BRANCHES"));
        if (c.branches) dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '7', 7, 'Варна')"));
        dm->WriteConfig(QStringLiteral("HEAD_OFFICE"), QString::fromLatin1(c.headOffice));
        dm->WriteConfig(QStringLiteral("VIDEO_LESSONS_URL"), QString::fromLatin1(c.lessonsUrl));
        dm->WriteConfig(QStringLiteral("MAKER_URL"), QString::fromLatin1(c.makerUrl));
        TMainForm& f = makeForm();
        const bool head = QLatin1String(c.headOffice) == QLatin1String("1") || c.branches;
        const bool lessons = QString::fromLatin1(c.lessonsUrl).startsWith(QLatin1String("http"));
        EXPECT_EQ(f.Action(QStringLiteral("actnImport"))->isVisible(), head);
        EXPECT_EQ(f.Action(QStringLiteral("actnBranches"))->isVisible(), head);
        EXPECT_EQ(f.Action(QStringLiteral("actnLessons"))->isVisible(), lessons);
        EXPECT_EQ(f.Action(QStringLiteral("actnVideoLessons"))->isVisible(), lessons);
        auto* slot = f.findChild<QAction*>(QStringLiteral("tb_actnLessons"));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->isVisible(), lessons);
        EXPECT_EQ(f.Action(QStringLiteral("actnMakerPage"))->isVisible(), *c.makerUrl != 0);
        EXPECT_FALSE(f.Action(QStringLiteral("actnSocialPage"))->isVisible());
    }
}

TEST_F(MainWindow, ForcedCloseEndsWithoutTheQuestion)
{
    TMainForm& f = makeForm();
    f.show();
    Tdm::ForceClose = true;
    // The direct call runs the timer's handlers before it returns, so there is no interval to wait
    // for and the flag can be lowered on the next line.
    QMetaObject::invokeMethod(&f.Timer1, "timeout", Qt::DirectConnection);
    // The flag is static and would close the windows of later tests if it stayed set.
    Tdm::ForceClose = false;
    EXPECT_FALSE(f.isVisible());
    // The preset answer is still false, so a question would have kept the window open as well as
    // raised the count.
    EXPECT_EQ(closeQuestions, 0);
}

} // namespace
