// A second workstation sees the same shop: two workstations (each its own data
// folder and settings file) on one database of the test Firebird server.
#include "AppGlobals.h"
#include "data/DM.h"
#include "MainForm.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "TestDb.h"
#include "XMLSettings.h"
#include "documents/RepSource.h"
#include "settings/ClientDataForm.h"
#include "settings/FirstRun.h"
#include "data/ShopDetails.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class NetworkShop : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = qEnvironmentVariable("KORVINA_TEST_FB_HOST");
        password = qEnvironmentVariable("KORVINA_TEST_FB_PASSWORD");
        if (host.isEmpty()) GTEST_SKIP() << "no Firebird server for the tests (run through scripts/test.sh)";
        SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
        dbPath = dir.filePath(QStringLiteral("shop.fdb"));
        TestDb::MakeShopDatabase(dbPath);
        saved = Messages();
        Messages().systemError = [this](const QString& c, const QString& t) { errors << c + u'|' + t; };
        previous = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r.text;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        if (host.isEmpty()) return;
        SetMessageBoxHook(previous);
        Messages() = saved;
    }
    struct Workstation {
        AppPaths paths;
        std::unique_ptr<TXMLSettings> settings;
        std::unique_ptr<Tdm> dm;
    };
    std::unique_ptr<Workstation> start(const char* name)
    {
        auto ws = std::make_unique<Workstation>();
        ws->paths = AppPaths::resolve(dir.filePath(QString::fromLatin1(name)), QString());
        ws->settings = std::make_unique<TXMLSettings>(ws->paths.file(QStringLiteral(".xdb")));
        TXMLSettings& s = *ws->settings;
        s.WriteString(QStringLiteral("db_server\\network"), QStringLiteral("1"));
        s.WriteString(QStringLiteral("db_server\\host"), host);
        s.WriteString(QStringLiteral("db_server\\database"), dbPath);
        s.WriteString(QStringLiteral("db_server\\user"), QStringLiteral("SYSDBA"));
        s.WriteString(QStringLiteral("db_server\\pass"), password);
        s.WriteString(QStringLiteral("db_server\\adminpass"), password);
        ws->dm = std::make_unique<Tdm>(ws->paths, ws->settings.get());
        EXPECT_TRUE(ws->dm->StartUp()) << errors.join(u'\n').toStdString();
        EXPECT_FALSE(ws->dm->LocalMode);
        ws->dm->UserIsAdmin = true;
        return ws;
    }
    QTemporaryDir dir;
    QString host, password, dbPath;
    QStringList errors, seen;
    MessageSink saved;
    TMessageBoxHook previous;
};

TEST_F(NetworkShop, WhatTheFirstWorkstationSetsTheSecondPrintsAndKeeps)
{
    auto first = start("ws1");
    auto second = start("ws2");   // running already while the first sets the shop up
    ASSERT_TRUE(first->dm && second->dm);
    // an older version left the site's upload key in the database; the second workstation uploads with it
    first->dm->WriteConfig(QStringLiteral("webrep_post_keyvalue"), QStringLiteral("ключ-на-сайта"));

    // the first workstation: the first-run set-up, then "Настройки" as the head office
    TFirstRunValues v;
    v.adminPass = v.adminRepeated = QStringLiteral("адм-1");
    v.company = QStringLiteral("Мрежов Залог АД");
    v.city = QStringLiteral("Бургас");
    v.address = QStringLiteral("ул. Александровска 1");
    v.bulstat = QStringLiteral("175074752");
    v.vat = QStringLiteral("20");
    v.currency = CURRENCY_LEVA;
    v.workerName = QStringLiteral("Иван Иванов");
    v.workerPass = v.workerRepeated = QStringLiteral("ии-1");
    const int worker = FirstRun::Apply(*first->dm, v);
    {
        TfrmClientData w(first->dm.get());
        w.eSite->setText(QStringLiteral("Морски"));
        w.chkHeadOffice->setChecked(true);
        w.eBranchCode->setText(QStringLiteral("07"));   // refused where it is typed
        EXPECT_FALSE(w.StoreValues());
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_TRUE(seen.last().startsWith(QStringLiteral("Полето \"Код на Обект\": "))) << seen.last().toStdString();
        w.eBranchCode->setText(QStringLiteral("7"));
        ASSERT_TRUE(w.StoreValues()) << seen.join(u'\n').toStdString();
    }

    // the second workstation, without confirming anything there: the same shop on its papers
    TDbRepSource source(second->dm.get());
    EXPECT_EQ(source.Setting(QStringLiteral("clientinfo\\company")).value_or(QString()), QStringLiteral("Мрежов Залог АД"));
    EXPECT_EQ(source.Setting(QStringLiteral("clientinfo\\city")).value_or(QString()), QStringLiteral("Бургас"));
    EXPECT_EQ(source.Setting(QStringLiteral("clientinfo\\address")).value_or(QString()), QStringLiteral("ул. Александровска 1"));
    EXPECT_EQ(source.Setting(QStringLiteral("clientinfo\\site")).value_or(QString()), QStringLiteral("Морски"));
    EXPECT_EQ(source.Config(QStringLiteral("BULSTAT"), QString()), QStringLiteral("175074752"));
    // its operator identifies there, and its main window is the head office's
    EXPECT_EQ(second->dm->IdentifyWorker(QStringLiteral("Иван Иванов"), QStringLiteral("ии-1")), worker);
    {
        TMainForm main(second->dm.get());
        main.ConfirmClose = [] { return true; };
        EXPECT_TRUE(main.Action(QStringLiteral("actnImport"))->isVisible());
        EXPECT_TRUE(main.Action(QStringLiteral("actnBranches"))->isVisible());
    }
    // OK at the second workstation keeps the shop and the key the others use
    {
        TfrmClientData w(second->dm.get());
        EXPECT_EQ(w.eCompany->text(), QStringLiteral("Мрежов Залог АД"));
        EXPECT_EQ(w.eBranchCode->text(), QStringLiteral("7"));
        EXPECT_TRUE(w.chkHeadOffice->isChecked());
        ASSERT_TRUE(w.StoreValues()) << seen.join(u'\n').toStdString();
    }
    EXPECT_EQ(first->dm->ReadConfig(QStringLiteral("webrep_post_keyvalue"), QString()), QStringLiteral("ключ-на-сайта"));
    EXPECT_EQ(first->dm->ReadConfig(QStringLiteral("SHOP_COMPANY"), QString()), QStringLiteral("Мрежов Залог АД"));
    // neither workstation keeps the shop in its own file
    for (Workstation* ws : {first.get(), second.get()})
        EXPECT_TRUE(ws->settings->ReadString(QStringLiteral("clientinfo\\company"), QString()).isEmpty());
    // the administrator's password set at the first workstation guards the second
    second->dm->UserIsAdmin = false;
    second->dm->CloseProtectedSession();
    QStringList answers = {QString(), QStringLiteral("адм-1")};
    second->dm->ZonePasswordPrompt = [&](QString* p) {
        if (answers.isEmpty()) return false;
        *p = answers.takeFirst();
        return true;
    };
    EXPECT_TRUE(second->dm->CheckRight(1, true));
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
