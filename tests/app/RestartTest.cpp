// The second morning: a day in which every window the main window opens was
// opened and closed, ended as "Изход" ends it, must leave a data folder the
// real program starts on again.
#include "CallParams.h"
#include "data/DM.h"
#include "MainForm.h"
#include "TestDb.h"
#include "XMLSettings.h"
#include "grid/BaseGridForm.h"
#include "ui/BaseForm.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    QString err;
};

ProgramRun startProgram(const QString& folder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KORVINA_BIN), {QStringLiteral("--data-dir"), folder, QStringLiteral("--quit-after-first-paint")});
    ProgramRun r;
    r.finished = p.waitForFinished(120000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString xmlError(const QByteArray& bytes)
{
    QXmlStreamReader r(bytes);
    while (!r.atEnd()) r.readNext();
    return r.hasError() ? QStringLiteral("line %1: %2").arg(r.lineNumber()).arg(r.errorString()) : QString();
}

// The entries of the main window that open a window. Entries that change the
// shop at once (the year's close-out, the change to euro, a restore, an
// export) are not windows and stay out.
const char* const kWindowActions[] = {
    "actnNewContract", "actnContracts", "actnBlank", "actnClients", "actnGoods", "actnCredits", "actnNewCredit",
    "actnNewInvoice", "actnInvoices", "actnCashCheck", "actnExpense", "actnCashIn", "actnCashOut", "actnCashOps",
    "actnStartCash", "actnRecalcCash", "actnDayReport", "actnDailyRegister", "actnDayFlow", "actnShiftFlow",
    "actnDocFlow", "actnCashOpsReport", "actnSoldGoods", "actnStoredGoods", "actnActiveGoods", "actnShiftsReport",
    "actnExpensesReport", "actnOverdue", "actnShiftChange", "actnWorkers", "actnTemplates", "actnCities",
    "actnBrands", "actnBankAccounts", "actnBranches", "actnShopSettings", "actnBusinessLogic", "actnClauses",
    "actnTaxes", "actnRights", "actnNetworkSettings", "actnAbout", "actnSqlPad",
};

TEST(SecondMorning, EveryWindowOpenedAndClosedThenTheProgramStartsAgain)
{
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::resolve(dir.path(), dir.path());
    TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
    const QString xdb = paths.file(QStringLiteral(".xdb"));
    QStringList opened;
    {
        TXMLSettings settings(xdb);
        SetAppSettings(&settings);
        auto dm = std::make_unique<Tdm>(paths, &settings);
        ASSERT_TRUE(dm->StartUp());
        dm->UserIsAdmin = true;
        dm->OpenProtectedSession(true);
        TfrmBaseGridForm::SetDefaultDM(dm.get());
        // every question is answered the careful way: nothing is written
        // ("Да" to giving up the changes, "Не" to anything else, else "Отказ", else "OK")
        const TMessageBoxHook oldHook = SetMessageBoxHook([](const TMessageRequest& r) {
            if (r.text.startsWith(QStringLiteral("Отказвате ли се"))) return int(mrYes);
            if (r.buttons & mbNo) return int(mrNo);
            if (r.buttons & mbCancel) return int(mrCancel);
            return int(mrOk);
        });
        ClearCallParams();
        auto main = std::make_unique<TMainForm>(dm.get());
        main->show();
        // dialogs opened modally are closed as an operator would close them
        QTimer closer;
        closer.setInterval(30);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
                else w->close();
            }
        });
        closer.start();
        for (const char* name : kWindowActions) {
            SCOPED_TRACE(name);
            QAction* a = main->Action(QString::fromLatin1(name));
            ASSERT_NE(a, nullptr);
            if (!a->isEnabled()) continue;
            a->trigger();
            QCoreApplication::processEvents();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w == main.get() || !w->isVisible()) continue;
                opened << QString::fromLatin1(name) + u':' + w->metaObject()->className();
                w->close();
            }
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        closer.stop();
        // "Изход" → "Да", then what the program does after its event loop
        main->ConfirmClose = [] { return true; };
        main->close();
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dm.reset();
        ASSERT_TRUE(settings.Save());
        SetMessageBoxHook(oldHook);
        SetAppSettings(nullptr);
    }
    EXPECT_GE(opened.size(), 20) << opened.join(u' ').toStdString();
    const QByteArray written = readAll(xdb);
    EXPECT_EQ(xmlError(written), QString()) << written.constData();
    EXPECT_TRUE(written.contains("grid_layout_v2_x0028_")) << "the registers' column layouts were kept";

    const ProgramRun next = startProgram(dir.path());
    ASSERT_TRUE(next.finished);
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_FALSE(next.err.contains(QStringLiteral("не може да бъде прочетен"))) << next.err.toStdString();
}

TEST(SecondMorning, ASettingsFileWithUnreadableNamesIsRepairedAtStartAndToldOnce)
{
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::resolve(dir.path(), dir.path());
    TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
    const QString xdb = paths.file(QStringLiteral(".xdb"));
    ASSERT_EQ(startProgram(dir.path()).exitCode, 0);
    // what the version before wrote when a register was closed
    QByteArray bytes = readAll(xdb);
    ASSERT_TRUE(bytes.contains("</dataroot>"));
    bytes.replace("</dataroot>", "<settings><frmContracts><grid_layout_v2(grdContracts)>v2;ID:60</grid_layout_v2(grdContracts)>"
                                 "<Maximized>1</Maximized></frmContracts></settings></dataroot>");
    QFile f(xdb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();

    const ProgramRun repaired = startProgram(dir.path());
    ASSERT_TRUE(repaired.finished);
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err.toStdString();
    EXPECT_TRUE(repaired.err.contains(QStringLiteral("„grid_layout_v2(grdContracts)“"))) << repaired.err.toStdString();
    EXPECT_TRUE(QFile::exists(xdb + QStringLiteral(".bad")));
    {
        TXMLSettings s(xdb);
        EXPECT_FALSE(s.Repaired());
        EXPECT_EQ(s.ReadString(QStringLiteral("settings\\frmContracts\\Maximized"), QString()), QStringLiteral("1"));
    }
    const ProgramRun again = startProgram(dir.path());
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains(QStringLiteral("grid_layout_v2"))) << again.err.toStdString();
}

} // namespace
