// Every window built so far on the operator's smallest screen, 1366×768: each is
// rendered offscreen and saved as a picture to look at (KORVINA_SCREENSHOT_DIR,
// else a folder in the temporary directory), and the check fails when a window
// cannot be made small enough for the screen, opens larger than it, or a dialog
// opens smaller than its content.
#include "data/DM.h"
#include "MainForm.h"
#include "TestDb.h"
#include "XMLSettings.h"
#include "clients/ClientsForm.h"
#include "clients/ClientsLogic.h"
#include "clients/EditClient.h"
#include "contracts/ContractsForm.h"
#include "contracts/EditContractForm.h"
#include "grid/ListForm.h"
#include "grid/SearchDialog.h"
#include "maintenance/Backups.h"
#include "maintenance/MaintenanceForm.h"
#include "maintenance/SelectBackupToRestoreForm.h"
#include "settings/BusinessLogicForm.h"
#include "settings/FirstRunForm.h"
#include "settings/EditTaxForm.h"
#include "data/TariffData.h"
#include "settings/TaxesForm.h"
#include "ui/MessageForm.h"
#include "ui/NetworkSettingsDialog.h"
#include "ui/PasswordDialogs.h"
#include "ui/SecuritySettingsForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The offscreen monitor of this test binary (read by the tests' main).
extern "C" const char* korvina_test_screen() { return "1366x768"; }

namespace {

// Qt's width() and height() leave the frame out, so the checks subtract this from the screen
// height: 768 - 32 leaves 736 for the window itself.
constexpr int kTitleBar = 32;   // what the window manager's frame takes above a window

// Member order matters here. Members are destroyed in reverse, so dm goes before the settings
// object it was given a raw pointer to, and the temporary folder goes last, after everything that
// keeps files in it.
class WindowsFit : public ::testing::Test {
protected:
    // The order is fixed by what each step needs: the database file exists before StartUp, and the
    // settings exist before the Tdm that receives them.
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        SetAppSettings(settings.get());
        dm = std::make_unique<Tdm>(paths, settings.get());
        ASSERT_TRUE(dm->StartUp());
        dm->UserIsAdmin = true;
        TfrmBaseGridForm::SetDefaultDM(dm.get());
        Clients::SetupClientDataSets(*dm);
        // Answers each message at once with mrOk, since nobody is there to press a button. The
        // former hook is kept for TearDown to put back.
        oldHook = SetMessageBoxHook([](const TMessageRequest&) { return int(mrOk); });
        const QString env = qEnvironmentVariable("KORVINA_SCREENSHOT_DIR");
        shots = env.isEmpty() ? QDir::temp().filePath(QStringLiteral("korvina-screens")) : env;
        // Saving a picture does not create folders, so without this the save check would fail for
        // each window. An existing folder is fine.
        QDir().mkpath(shots);
    }
    // Runs before the members are destroyed, so the global settings pointer is cleared while its
    // object still exists.
    void TearDown() override
    {
        SetMessageBoxHook(oldHook);
        SetAppSettings(nullptr);
    }
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    TMessageBoxHook oldHook;
    QString shots;
};

struct Window {
    const char* name;
    bool dialog;   // a dialog opens at least as large as its content
    // Called only when the window's turn comes, so its data is prepared just before it is shown.
    // The caller owns the returned widget.
    std::function<QWidget*()> make;
};

TEST_F(WindowsFit, EveryWindowFitsA1366x768Screen)
{
    const QScreen* scr = QGuiApplication::primaryScreen();
    ASSERT_NE(scr, nullptr);
    const QRect avail = scr->availableGeometry();
    ASSERT_EQ(avail.size(), QSize(1366, 768)) << "the test's offscreen monitor";

    std::unique_ptr<TDataSet> contractDs, taxesDs;
    const QList<Window> windows = {
        {"main", false, [&] {
             auto* m = new TMainForm(dm.get());
             m->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());   // as the program opens it
             return m;
         }},
        {"contracts", false, [&] { return new TfrmContracts(dm.get()); }},
        {"clients", false, [&] { return new TfrmClients(dm.get()); }},
        {"client", true, [&] {
             if (!dm->qClients->isOpen()) dm->qClients->open();
             dm->qClients->append();
             return new TfrmEditClient(dm.get(), dm->qClients);
         }},
        {"towns", false, [&] { return new TfrmList(dm->qCities, CitiesListSpec()); }},
        {"brands", false, [&] { return new TfrmList(dm->qBrands, BrandsListSpec()); }},
        {"taxes", false, [&] { return new TfrmTaxes(dm.get()); }},
        {"tax", true, [&] {
             taxesDs.reset(NewTaxesDataSet(*dm, [] { return 1; }));
             taxesDs->open();
             taxesDs->append();
             return new TfrmEditTax(taxesDs.get());
         }},
        {"business-logic", true, [&] { return new TfrmBusinessLogic(dm.get()); }},
        {"rights", false, [&] { return new TfrmSecuritySettings(dm.get()); }},
        {"login", true, [] { return new TfrmLogin; }},
        {"enter-password", true, [] { return new TfrmEnterPass; }},
        {"change-password", true, [] { return new TfrmChangePass(true); }},
        {"new-password", true, [] {
             return new TfrmNewPass(QStringLiteral("Парола на оператор"),
                                    QStringLiteral("Операторът \"Мария Петрова-Иванова\" няма парола.\n"
                                                   "Задайте парола: с нея операторът поема смяната и потвърждава разходите."));
         }},
        {"first-run", true, [&] { return new TfrmFirstRun(dm.get()); }},
        {"network-settings", true, [&] { return new TfrmNetworkSettings(settings.get(), QStringLiteral("korvina.bvd000")); }},
        {"search", true, [] { return new TfrmSearchAct; }},
        {"restore", true, [&] {
             const QString folder = dir.filePath(QStringLiteral("Backup"));
             QDir().mkpath(folder);
             const QString file = QDir(folder).filePath(QStringLiteral("20261216_0830.DBbackup"));
             QFile(file).open(QIODevice::WriteOnly);
             Backups::WriteNote(file, Backups::DefaultNote(file, QDateTime(QDate(2026, 12, 16), QTime(8, 30))));
             return new TfrmSelectBackupToRestore({folder}, folder, QDateTime(QDate(2026, 12, 16), QTime(8, 30)));
         }},
        {"sql-pad", false, [&] { return new TfrmMainternance(dm.get()); }},
        // The contract entry window's layout is being reworked with its new pages; its
        // own tests hold its fit. Here it is only photographed.
        {"contract-entry", false, [&] {
             contractDs.reset(TfrmEditContract::NewContractDataSet(dm.get(), nullptr));
             contractDs->setParam(QStringLiteral("ID"), 0);
             contractDs->open();
             contractDs->append();
             auto* f = new TfrmEditContract(dm.get());
             f->PickClient = [] { return 0; };
             f->OpenContract(contractDs.get());
             return f;
         }},
    };
    const QStringList checkedElsewhere = {QStringLiteral("contract-entry")};
    // lists whose size is their own (each window keeps its place and size in a section of its own,
    // so none of them takes the size a register left behind)
    const QStringList designedSize = {QStringLiteral("towns"), QStringLiteral("brands"), QStringLiteral("taxes")};

    for (const Window& win : windows) {
        const QString name = QString::fromLatin1(win.name);
        SCOPED_TRACE(win.name);
        std::unique_ptr<QWidget> w(win.make());
        w->show();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QDir(shots).filePath(name + QStringLiteral(".png"))));
        if (checkedElsewhere.contains(name)) continue;

        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_LE(least.width(), avail.width()) << "narrowest " << least.width();
        EXPECT_LE(least.height(), avail.height() - kTitleBar) << "lowest " << least.height();
        if (!w->isMaximized() && name != QLatin1String("main")) {   // the main window covers the screen
            EXPECT_LE(w->width(), avail.width()) << "opens " << w->width() << " wide";
            EXPECT_LE(w->height(), avail.height() - kTitleBar) << "opens " << w->height() << " high";
        }
        for (QToolButton* b : w->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            EXPECT_FALSE(b->isVisible()) << "a toolbar does not fit: its buttons are behind \u00bb";
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>())   // every page's name in sight
            EXPECT_LE(tabs->tabBar()->sizeHint().width(), tabs->width()) << "tabs of " << win.name;
        if (win.dialog) {
            const QSize content = w->sizeHint().boundedTo(avail.size());
            EXPECT_GE(w->width(), content.width()) << "content needs " << content.width();
            EXPECT_GE(w->height(), content.height()) << "content needs " << content.height();
        } else if (designedSize.contains(name)) {
            // a small list with a size of its own opens at that size, centred, whole on the screen
            EXPECT_TRUE(avail.contains(w->frameGeometry())) << w->x() << "," << w->y();
            EXPECT_LE(std::abs(w->frameGeometry().center().x() - avail.center().x()), 2) << w->x();
        } else if (name != QLatin1String("main") && name != QLatin1String("rights")) {
            // registers use the screen instead of a small fixed size in a corner
            EXPECT_GE(w->width(), avail.width() * 3 / 4) << w->width();
            EXPECT_GE(w->height(), avail.height() * 3 / 4) << w->height();
        }
        w->close();
    }
}

} // namespace
