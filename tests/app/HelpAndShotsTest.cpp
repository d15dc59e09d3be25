#include "CallParams.h"
#include "data/DM.h"
#include "MainForm.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "contracts/BlankContractForm.h"
#include "contracts/EditContractForm.h"
#include "contracts/PhotosPage.h"
#include "contracts/Photos.h"
#include "db/DataSet.h"
#include "help/AboutForm.h"
#include "help/HelpViewer.h"
#include "KorvinaVersion.h"
#include "settings/ClientDataForm.h"
#include "settings/FirstRunForm.h"

#include <QLineEdit>
#include "settings/SettingsActions.h"
#include "settings/TemplatesForm.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

// Members are destroyed in reverse order of declaration: the data module goes before the settings
// it points to, and the temporary folder that holds the database goes after both.
class HelpAndSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        // The whole sink is copied before one entry is replaced, so TearDown can put everything
        // back with one assignment.
        saved = Messages();
        Messages().message = [this](MsgKind, const QString& t) { shown << t; };
        // Answering mrOk at once keeps a modal box from blocking the run; its text joins the same
        // list as the plain messages.
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) { shown << r.text; return int(mrOk); });
        // Comes after the sinks are replaced, so whatever the start says is caught too. The web
        // page test counts list entries from zero and so relies on a silent start.
        ASSERT_TRUE(dm->StartUp());
        dm->UserIsAdmin = true;
        // The board of call parameters is shared by the whole process; an entry left by an earlier
        // test would reach the forms opened here.
        ClearCallParams();
    }
    void TearDown() override
    {
        Messages() = saved;
        SetMessageBoxHook(oldHook);
        // The web page test's hook holds a reference to a local list that is gone by now, so it
        // must not stay installed.
        OpenWebPageHook = nullptr;
    }
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    MessageSink saved;
    TMessageBoxHook oldHook;
    QStringList shown;
};

// The about window names the program, the folder, the database and the versions.
TEST_F(HelpAndSettings, AboutTellsWhatRunsHere)
{
    QMap<QString, QString> facts;
    for (const auto& [k, v] : TfrmAbout::Facts(dm.get())) facts.insert(k, v);
    EXPECT_EQ(facts.value(QStringLiteral("Версия на базата")), QString::number(Tdm::kSchemaVersion));
    EXPECT_EQ(facts.value(QStringLiteral("Версия")), QStringLiteral(KORVINA_VERSION));   // the project's, as --version says
    EXPECT_EQ(facts.value(QStringLiteral("Папка с данни")), paths.dataFolder);
    EXPECT_TRUE(facts.value(QStringLiteral("База данни")).contains(QStringLiteral(".bvd000")));
    EXPECT_TRUE(facts.value(QStringLiteral("Firebird")).startsWith(QLatin1Char('3'))) << facts.value(QStringLiteral("Firebird")).toStdString();
    EXPECT_FALSE(facts.value(QStringLiteral("Qt")).isEmpty());
}

// The web pages open the stored addresses, only web ones; none set is said so.
TEST_F(HelpAndSettings, WebPagesOpenTheStoredAddressOrSayNoneIsSet)
{
    QList<QUrl> opened;
    OpenWebPageHook = [&opened](const QUrl& u) { opened << u; return true; };
    TMainForm form(dm.get());
    form.Action(QStringLiteral("actnVideoLessons"))->trigger();
    EXPECT_TRUE(opened.isEmpty());
    // Exactly one message, and it names the page, so the user knows which address is not set.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Видео уроци")));
    // Written after the window was built, so the action has to read the address when it is
    // triggered.
    dm->WriteConfig(QStringLiteral("VIDEO_LESSONS_URL"), QStringLiteral("https://example.org/uroci"));
    // A file address is stored but must not be opened. Of the two triggers below one opens its
    // page and the other adds a message, which gives one opened address and two messages in all.
    dm->WriteConfig(QStringLiteral("MAKER_URL"), QStringLiteral("file:///etc/passwd"));
    form.Action(QStringLiteral("actnLessons"))->trigger();
    form.Action(QStringLiteral("actnMakerPage"))->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/uroci")));
    EXPECT_EQ(shown.size(), 2);
    EXPECT_FALSE(form.Action(QStringLiteral("actnNewVersion"))->isVisible());
    EXPECT_TRUE(form.Action(QStringLiteral("actnHelp"))->isVisible());
    EXPECT_EQ(form.Action(QStringLiteral("actnHelp"))->shortcut(), QKeySequence(Qt::Key_F1));
}

// F1 opens the guide shipped with the program, in Bulgarian, with its pictures.
TEST_F(HelpAndSettings, GuideOpensInsideTheProgram)
{
    const QString folder = TfrmHelp::GuideFolder();
    ASSERT_FALSE(folder.isEmpty());
    TfrmHelp help;
    // The constructor alone has to load the guide; nothing is shown or called before the text is
    // read.
    const QString text = help.Browser->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Ръководство")));
    for (const char* topic : {"смяна", "заем", "плащане", "удължаване", "откупуване", "продажба", "приключване", "архив"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic), Qt::CaseInsensitive)) << topic;
    // every picture the guide shows is there
    const QString md = [&] {
        // The raw source is needed because the plain text of the browser no longer holds the
        // picture paths. If the file can't be opened the text is empty, and the count at the end
        // fails.
        QFile f(folder + QStringLiteral("/index.md"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }();
    // Group 1 is everything between the round brackets: "![Main](main.png)" gives "main.png",
    // taken relative to the guide's folder.
    QRegularExpression img(QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+)\\)"));
    int pictures = 0;
    for (auto it = img.globalMatch(md); it.hasNext(); ++pictures)
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + it.next().captured(1)));
    // Without a lower bound a guide with no pictures would pass, as the loop would check nothing.
    EXPECT_GE(pictures, 4);
}

// The pictures of the guide: the real windows at a shop monitor's size.
// Run with KORVINA_GUIDE_SHOTS=<folder> to take them again.
TEST_F(HelpAndSettings, GuideScreenshots)
{
    const QString out = qEnvironmentVariable("KORVINA_GUIDE_SHOTS");
    if (out.isEmpty()) GTEST_SKIP() << "KORVINA_GUIDE_SHOTS not set";
    QDir().mkpath(out);
    auto shot = [&out](QWidget& w, const char* name) {
        w.show();
        QCoreApplication::processEvents();
        EXPECT_LE(w.width(), 1366);
        EXPECT_LE(w.height(), 768);
        EXPECT_TRUE(w.grab().save(out + u'/' + QLatin1String(name) + QStringLiteral(".png")));
    };
    dm->WriteConfig(QStringLiteral("SHOP_COMPANY"), QStringLiteral("Златен Залог ЕООД"));
    {
        // the first start of a new shop, filled in
        TfrmFirstRun w(dm.get());
        w.eAdminPass->setText(QStringLiteral("парола"));
        w.eAdminRePass->setText(QStringLiteral("парола"));
        w.eCompany->setText(QStringLiteral("Златен Залог ЕООД"));
        w.eCity->setText(QStringLiteral("Варна"));
        w.eAddress->setText(QStringLiteral("бул. Мария Луиза 44"));
        w.eBulstat->setText(QStringLiteral("203040506"));
        w.eWorker->setText(QStringLiteral("Мария Петрова"));
        w.eWorkerPass->setText(QStringLiteral("парола"));
        w.eWorkerRePass->setText(QStringLiteral("парола"));
        shot(w, "first-run");
    }
    {
        TMainForm main(dm.get());
        main.resize(1366, 768);
        shot(main, "main");
    }
    {
        TfrmClientData w(dm.get());
        shot(w, "settings");
        w.Pages->setCurrentWidget(w.tsContract);
        shot(w, "settings-contract");
    }
    dm->ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
                               "values (7, 'Иван', 'Петров', 'Иванов', '8001010000', 'София', 'ул. Шипка 1', '123456789', 'София')"));
    {
        std::unique_ptr<TDataSet> ds(TfrmEditContract::NewContractDataSet(dm.get(), nullptr));
        ds->setParam(QStringLiteral("ID"), 0);
        ds->open();
        ds->append();
        TfrmEditContract form(dm.get());
        form.PickClient = [] { return 0; };
        PutCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), 7);
        form.OpenContract(ds.get());
        form.resize(1366, 740);
        shot(form, "contract");
        QImage img(1600, 1200, QImage::Format_RGB32);
        img.fill(QColor(180, 150, 60));
        const QString jpg = dir.filePath(QStringLiteral("p.jpg"));
        img.save(jpg, "JPEG");
        TPhotosPage::AddDialogHook = [&jpg](QWidget*) { return Photos::LoadFile(jpg).jpeg; };
        form.pcPages->setCurrentWidget(form.tsPhotos);
        form.tsPhotos->actnAdd->trigger();
        TPhotosPage::AddDialogHook = nullptr;
        shot(form, "photos");
        form.reject();
    }
    {
        TfrmBlankContract w(dm.get());
        w.FillClient(7);
        shot(w, "blank");
    }
    {
        TfrmTemplates w(dm.get());
        shot(w, "templates");
    }
    {
        TfrmAbout w(dm.get());
        shot(w, "about");
    }
}

}  // namespace
