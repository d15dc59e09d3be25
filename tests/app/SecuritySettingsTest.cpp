#include "data/DM.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "ui/MessageForm.h"
#include "ui/SecuritySettingsForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// The stored password is "adm", so a save that asks for it succeeds only after a test sets typed
// to that text.
class RightsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dm->StartUp());
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) { boxes << r.text; return int(boxAnswer); });
        // The table holds the transformed password, so the plain text goes through the same
        // transform before it is written.
        dm->ExecSQL(QStringLiteral("update USERS set PASS = :P where ID = 1"), {{QStringLiteral("P"), dm->PasswordTransform(QStringLiteral("adm"))}});
        // An empty typed text acts as a cancelled prompt. The calls are counted so that a test can
        // tell a save that asked from one that did not.
        dm->ZonePasswordPrompt = [this](QString* p) {
            ++prompts;
            *p = typed;
            return !typed.isEmpty();
        };
    }
    void TearDown() override { SetMessageBoxHook(oldHook); }
    // Must stay ahead of the references below, which are bound to its members while the fixture is
    // being built.
    TestDb::ShopSession shop;
    QTemporaryDir& dir = shop.dir;
    AppPaths& paths = shop.paths;
    std::unique_ptr<TXMLSettings>& settings = shop.settings;
    std::unique_ptr<Tdm>& dm = shop.dm;
    TMessageBoxHook oldHook;
    QStringList boxes;
    TModalResult boxAnswer = mrOk;
    QString typed;
    int prompts = 0;
};

TEST_F(RightsWindow, ZoneTreeShowsAndSavesTheProtectedZones)
{
    // Rights of user 0 are the zones protected when user mode is off; zone 7 starts protected and
    // zone 1 does not.
    dm->SetRight(0, 7, true);
    TfrmSecuritySettings w(dm.get());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Настройка на права за достъп"));
    EXPECT_FALSE(w.UserModeShown());
    EXPECT_FALSE(w.cbModel->isEnabled());
    EXPECT_FALSE(w.btnSetModel->isEnabled());
    QTreeWidgetItem* n7 = w.ItemNode(7);
    QTreeWidgetItem* n1 = w.ItemNode(1);
    ASSERT_NE(n7, nullptr);
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(n7->checkState(0), Qt::Checked);
    EXPECT_FALSE(w.lblNotSaved->isVisibleTo(&w));
    // The two toggles go in opposite directions, 7 off and 1 on, so the save has to both clear and
    // set a right.
    w.Toggle(n7);
    w.Toggle(n1);
    EXPECT_TRUE(w.lblNotSaved->isVisibleTo(&w));

    // only with the administrator's password
    typed = QStringLiteral("wrong");
    EXPECT_FALSE(w.SaveZones());
    EXPECT_TRUE(dm->RightAllowed(0, 7));
    typed = QStringLiteral("adm");
    EXPECT_TRUE(w.SaveZones());
    EXPECT_FALSE(dm->RightAllowed(0, 7));
    EXPECT_TRUE(dm->RightAllowed(0, 1));
    EXPECT_FALSE(w.lblNotSaved->isVisibleTo(&w));
    EXPECT_EQ(w.ItemNode(1)->checkState(0), Qt::Checked);   // rebuilt from the database
}

// The rights of a tree are stored together: when one of them cannot be
// written (another workstation holds its row), none of the changes stays.
TEST_F(RightsWindow, RightsThatCannotAllBeWrittenChangeNothing)
{
    dm->SetRight(0, 7, true);
    // Commits the row first; an open change of our own would keep the other workstation from
    // updating it below.
    dm->IBTransaction.commitRetaining();
    TfrmSecuritySettings w(dm.get());
    w.Toggle(w.ItemNode(7));
    w.Toggle(w.ItemNode(1));
    typed = QStringLiteral("adm");
    {
        // The other connection holds the row for zone 7 only inside this block, so the first save
        // meets the conflict and the second, after the block, does not.
        TestDb::OtherWorkstation other(shop.database(),
                                       QStringLiteral("update USER_RIGHTS set IS_ALLOWED = 1 where USER_ID = 0 and ITEM_ID = 7"));
        EXPECT_FALSE(w.SaveZones());
    }
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(dm->RightAllowed(0, 7));
    // Zone 1 was free to be written, yet it must not be stored either, because zone 7 in the same
    // save failed.
    EXPECT_FALSE(dm->RightAllowed(0, 1));
    EXPECT_TRUE(w.lblNotSaved->isVisibleTo(&w));   // the changes are still on screen
    // Nothing is toggled again: the kept changes are enough for the repeated save.
    EXPECT_TRUE(w.SaveZones());
    EXPECT_FALSE(dm->RightAllowed(0, 7));
    EXPECT_TRUE(dm->RightAllowed(0, 1));
}

// Sends a real key press to the tree and expects the check state of the current node to change.
TEST_F(RightsWindow, SpaceBarTogglesTheSelectedNode)
{
    TfrmSecuritySettings w(dm.get());
    w.show();
    QTreeWidget* t = w.tvZones;
    t->setCurrentItem(w.ItemNode(7));
    const Qt::CheckState before = w.ItemNode(7)->checkState(0);
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_NE(w.ItemNode(7)->checkState(0), before);
}

// Saves first for another user and then for the administrator's own row; only the second case asks
// for a password.
TEST_F(RightsWindow, UserModeSavesForTheChosenUserAndAsksForOneself)
{
    // Sets both the stored mode and the state a login would leave, as the test does not go through
    // a login.
    dm->WriteConfig(QStringLiteral("AUTH_MODE"), QStringLiteral("1"));
    dm->UserMode = true;
    dm->UserId = 1;
    dm->UserIsAdmin = true;
    dm->ExecSQL(QStringLiteral("insert into USERS (ID, NAME, LOGIN, PASS, USER_TYPE) values (2, 'Касиер', 'kas', '', 2)"));
    TfrmSecuritySettings w(dm.get());
    EXPECT_TRUE(w.UserModeShown());
    ASSERT_EQ(w.lvUsers->topLevelItemCount(), 2);
    w.lvUsers->setCurrentItem(w.lvUsers->topLevelItem(1));   // the cashier
    w.Toggle(w.ItemNode(7));
    EXPECT_TRUE(w.SaveUser());
    EXPECT_TRUE(dm->RightAllowed(2, 7));
    EXPECT_EQ(prompts, 0);   // an administrator changing another user's rights

    // no user chosen: the question, then one's own row needs the password again
    w.lvUsers->setCurrentItem(nullptr);
    boxAnswer = mrCancel;
    // Cancelling the question saves nothing and comes before the password, so one box is counted
    // and no prompt.
    EXPECT_FALSE(w.SaveUser());
    EXPECT_EQ(boxes.size(), 1);
    boxAnswer = mrOk;
    typed = QStringLiteral("adm");
    w.Toggle(w.ItemNode(13));
    EXPECT_TRUE(w.SaveUser());
    EXPECT_EQ(prompts, 1);
    // With no user chosen and the question accepted, the right goes to the current user, whose ID
    // is 1.
    EXPECT_TRUE(dm->RightAllowed(1, 13));
}

} // namespace
