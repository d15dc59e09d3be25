// Every window the main window opens speaks Bulgarian: no caption, label,
// button, page, menu entry or column title left in Qt's or the engine's English.
#include "CallParams.h"
#include "data/DM.h"
#include "MainForm.h"
#include "TestDb.h"
#include "XMLSettings.h"
#include "grid/BaseGridForm.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>

namespace {

// Words of Qt's own widgets and of the engine that reach a window when nobody
// gives them a Bulgarian text. Names of formats and programs (PDF, CSV, Excel,
// SQL, OK) are not among them: the shop says them so.
const char* const kEnglishWords[] = {
    "Cancel", "Close", "Apply", "Yes", "No", "Open", "Save", "Help", "Settings", "Network", "Upload", "Download",
    "Print", "Preview", "Browse", "Reset", "Restore", "Defaults", "Discard", "Abort", "Retry", "Ignore", "Error",
    "Warning", "Information", "Question", "Select", "Find", "Next", "Previous", "Back", "Finish", "Delete", "Remove",
    "Add", "Edit", "Name", "Date", "Time", "File", "Folder", "Directory", "Details", "Show", "Hide", "Page", "Zoom",
    "Setup", "Export", "Import", "Login", "Password", "User", "Server", "Database", "Backup", "Search", "Clear",
    "New", "Exit", "Quit", "Options", "Tools", "View", "Window", "About", "Loading", "Please", "wait", "failed",
    "test_mainform", "test_clean_bulgarian",
};

QString plain(const QString& text)
{
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument d;
    d.setHtml(text);
    return d.toPlainText();
}

QStringList visibleTexts(QWidget* w);

// The texts of every page of the window's page controls, each page as it shows when chosen.
QStringList pageTexts(QWidget* w)
{
    QStringList out;
    for (QTabWidget* t : w->findChildren<QTabWidget*>()) {
        const int was = t->currentIndex();
        for (int i = 0; i < t->count(); ++i) {
            if (!t->isTabVisible(i) || i == was) continue;
            t->setCurrentIndex(i);
            out << visibleTexts(t->widget(i));
        }
        t->setCurrentIndex(was);
    }
    return out;
}

// What an operator reads on a window: its caption and every shown text on it.
QStringList visibleTexts(QWidget* w)
{
    QStringList out{w->windowTitle()};
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) out << plain(l->text());
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(w)) out << b->text() << b->toolTip();
    for (QGroupBox* g : w->findChildren<QGroupBox*>())
        if (g->isVisibleTo(w)) out << g->title();
    for (QTabWidget* t : w->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            if (t->isTabVisible(i)) out << t->tabText(i);
    for (QLineEdit* e : w->findChildren<QLineEdit*>())
        if (e->isVisibleTo(w)) out << e->placeholderText();
    for (QTableView* v : w->findChildren<QTableView*>()) {
        if (!v->isVisibleTo(w) || !v->model()) continue;
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (!v->horizontalHeader()->isSectionHidden(c))
                out << v->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    for (QMenu* m : w->findChildren<QMenu*>()) {
        // the service technician's menu, shown only with Shift+Ctrl held, keeps its own words
        if (m->objectName() == QLatin1String("MaintenanceMenu")) continue;
        out << m->title();
        for (QAction* a : m->actions())
            if (a->isVisible()) out << a->text();
    }
    return out;
}

QStringList englishIn(const QStringList& texts)
{
    QStringList found;
    static const QRegularExpression path(QStringLiteral("(^|\\s)/\\S*"));   // a file's place is no word
    for (QString t : texts) {
        t.remove(path);
        for (const char* word : kEnglishWords) {
            const QRegularExpression re(QStringLiteral("(^|[^A-Za-z_])") + QRegularExpression::escape(QLatin1String(word))
                                        + QStringLiteral("($|[^A-Za-z_])"));
            if (re.match(t).hasMatch()) found << QStringLiteral("\"%1\" in \"%2\"").arg(QLatin1String(word), t);
        }
    }
    return found;
}

const char* const kWindowActions[] = {
    "actnNewContract", "actnContracts", "actnBlank", "actnClients", "actnGoods", "actnCredits", "actnNewCredit",
    "actnNewInvoice", "actnInvoices", "actnCashCheck", "actnExpense", "actnCashIn", "actnCashOut", "actnCashOps",
    "actnStartCash", "actnRecalcCash", "actnDayReport", "actnDailyRegister", "actnDayFlow", "actnShiftFlow",
    "actnDocFlow", "actnCashOpsReport", "actnSoldGoods", "actnStoredGoods", "actnActiveGoods", "actnShiftsReport",
    "actnExpensesReport", "actnOverdue", "actnShiftChange", "actnWorkers", "actnTemplates", "actnCities",
    "actnBrands", "actnBankAccounts", "actnBranches", "actnShopSettings", "actnBusinessLogic", "actnClauses",
    "actnTaxes", "actnRights", "actnNetworkSettings", "actnAbout",
};

TEST(CleanBulgarian, NoWindowOfTheMainWindowShowsEnglishWords)
{
    // the program loads Qt's Bulgarian texts; what they leave in English counts
    QTranslator qtBg;
    if (qtBg.load(QLocale(QLocale::Bulgarian), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtBg);
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::resolve(dir.path(), dir.path());
    TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
    TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
    SetAppSettings(&settings);
    auto dm = std::make_unique<Tdm>(paths, &settings);
    ASSERT_TRUE(dm->StartUp());
    dm->UserIsAdmin = true;
    dm->OpenProtectedSession(true);
    TfrmBaseGridForm::SetDefaultDM(dm.get());
    QStringList seen, english;
    const TMessageBoxHook oldHook = SetMessageBoxHook([&](const TMessageRequest& r) {
        english << englishIn({r.text, r.caption});
        if (r.text.startsWith(QStringLiteral("Отказвате ли се"))) return int(mrYes);
        if (r.buttons & mbNo) return int(mrNo);
        if (r.buttons & mbCancel) return int(mrCancel);
        return int(mrOk);
    });
    ClearCallParams();
    auto main = std::make_unique<TMainForm>(dm.get());
    main->show();
    QCoreApplication::processEvents();
    english << englishIn(visibleTexts(main.get()));
    QString current;
    auto look = [&](QWidget* w) {
        seen << current + u':' + w->metaObject()->className();
        for (const QString& e : englishIn(visibleTexts(w) + pageTexts(w)))
            english << current + u' ' + w->metaObject()->className() + u' ' + e;
    };
    // a dialog opened modally is read, then closed as an operator would close it
    QTimer closer;
    closer.setInterval(30);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            look(w);
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            else w->close();
        }
    });
    closer.start();
    for (const char* name : kWindowActions) {
        current = QString::fromLatin1(name);
        QAction* a = main->Action(current);
        ASSERT_NE(a, nullptr) << name;
        if (!a->isEnabled()) continue;
        a->trigger();
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == main.get() || !w->isVisible() || qobject_cast<QMenu*>(w)) continue;
            look(w);
            w->close();
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    closer.stop();
    main->ConfirmClose = [] { return true; };
    main->close();
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dm.reset();
    SetMessageBoxHook(oldHook);
    SetAppSettings(nullptr);
    QCoreApplication::removeTranslator(&qtBg);
    EXPECT_GE(seen.size(), 20) << seen.join(u' ').toStdString();
    EXPECT_TRUE(english.isEmpty()) << english.join(u'\n').toStdString();
}

// The word list catches what it is there for and lets the shop's own words be.
TEST(CleanBulgarian, TheWordListFindsEnglishAndLeavesBulgarian)
{
    EXPECT_EQ(englishIn({QStringLiteral("Network Settings")}).size(), 2);
    EXPECT_EQ(englishIn({QStringLiteral("Upload")}).size(), 1);
    EXPECT_EQ(englishIn({QStringLiteral("test_mainform")}).size(), 1);
    EXPECT_TRUE(englishIn({QStringLiteral("/tmp/test_mainform/Backup (локална)"), QStringLiteral("Експорт (.csv)"), QStringLiteral("OK"), QStringLiteral("PDF"),
                           QStringLiteral("Настройки на мрежа"), QStringLiteral("Uploaded")}).isEmpty());
}

} // namespace
