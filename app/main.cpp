#include "AppGlobals.h"
#include "InstanceLock.h"
#include "data/DM.h"
#include "MainForm.h"
#include "cash/ChangeShiftForm.h"
#include "data/MoneyJournal.h"
#include "MessageSink.h"
#include "XMLSettings.h"
#include "demo/DemoShop.h"
#include "exchange/BranchCommand.h"
#include "documents/PrintCommand.h"
#include "documents/RepPreview.h"
#include "documents/RepSource.h"
#include "documents/dmRep.h"
#include "reports/windows/ReportCommand.h"
#include "ui/BaseForm.h"
#include "grid/BaseGridForm.h"
#include "ui/MessageForm.h"
#include "ui/PasswordDialogs.h"
#include "ui/SignalQuit.h"
#include "ui/TApplication.h"
#include "ErrorLog.h"
#include "db/FbEngine.h"
#include "db/FbError.h"
#include "data/ShopCurrency.h"
#include "settings/EuroConversionRun.h"
#include "settings/FirstRunForm.h"
#include "maintenance/MaintenanceCommands.h"
#include "maintenance/MaintenanceActions.h"
#include "maintenance/Backups.h"
#include "help/CommandLineHelp.h"
#include "help/HelpViewer.h"
#include "KorvinaVersion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <QScreen>
#include <QTranslator>

#include <memory>

// Fills a new, empty shop database with a demo shop, with a progress window.
// A signal stops it between two batches: what was committed stays.
static bool makeDemoShop(Tdm& dm, const QString& countText)
{
    bool ok = false;
    const int n = countText.toInt(&ok);
    if (!ok || n < 1 || n > 10'000'000) {
        ShowMessageBox(QStringLiteral("Невалиден брой договори: \"%1\".").arg(countText), mtError, mbOK);
        return false;
    }
    if (dm.RowExists(QStringLiteral("select 1 from CONTRACTS"))) {
        ShowMessageBox(QStringLiteral("Примерен обект се създава само в нова, празна база данни."), mtWarning, mbOK);
        return true;   // the shop's own data stays as it is; the program opens on it
    }
    QProgressDialog progress(QStringLiteral("Създаване на примерен обект..."), QString(), 0, n);
    progress.setWindowTitle(ProgramTitle());
    progress.setMinimumDuration(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        DemoShopOptions opt;
        opt.contracts = n;
        // written in the currency the shop keeps its accounts in, never relabelled after
        opt.currency = PrepareDemoShopCurrency(dm, DemoShopFirstDay(opt), opt.lastDay);
        MakeDemoShop(dm, opt, [&](int done, int total) {
            SignalQuit::ThrowIfRequested();
            progress.setMaximum(total);
            progress.setValue(done);
        });
        dm.IBTransaction.commitRetaining();
    } catch (const SignalQuit::Interrupted&) {
        QApplication::restoreOverrideCursor();
        return true;   // the caller sees the request and ends
    } catch (const FbError& e) {
        QApplication::restoreOverrideCursor();
        ShowErrorMessage(e);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

// The first answer of the database engine at start, and the end of the
// program after "Изход" or a signal, at most.
static constexpr int kEngineAnswerMs = 10000;
static constexpr int kEndMs = 4000;

// The end of the process once the database is detached and the settings
// saved: the engine's threads are stopped (bounded), and the exit skips the
// static destructors, where the client library would wait for them again.
[[noreturn]] static void endProcess(int status)
{
    SignalQuit::EndWithin(kEndMs, status);
    FbEngine::Shutdown(kEndMs / 2);
    std::fflush(nullptr);
    ::_exit(status);
}

// A start that is refused: the reason goes to stderr always (a terminal or a
// service log keeps it) and into a box wherever there is a screen to show one.
static void refuseStart(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        Messages().systemError(QStringLiteral("Грешка"), text);
}

// Something the operator must know that does not stop the start: to stderr
// always, and in a box where a person sits in front of a screen.
static void tell(const QString& text, bool interactive)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    if (interactive && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        ShowMessageBox(text, mtWarning, mbOK);
}

// Ends the program at the main window's first paint and prints how long
// the start took (the start-up benchmark).
class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(const QElapsedTimer& t, const QString& shot, bool quit = true) : m_timer(t), m_shot(shot), m_quit(quit) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::printf("first paint after %lld ms\n", static_cast<long long>(m_timer.elapsed()));
            std::fflush(stdout);
            if (!m_shot.isEmpty())
                if (auto* w = qobject_cast<QWidget*>(watched))
                    QTimer::singleShot(0, w, [w, shot = m_shot] { w->grab().save(shot); });
            if (m_quit) QTimer::singleShot(0, qApp, [] { qApp->exit(0); });
        }
        return false;
    }
private:
    const QElapsedTimer& m_timer;
    QString m_shot;
    bool m_quit;
    bool m_done = false;
};

// The first call into the database engine gets no answer: the main thread is
// stuck inside it and can show nothing. This runs on the watching thread:
// the process becomes the program again, showing only why it stops.
[[noreturn]] static void stopSilentStart(const QByteArray& program, const QString& text)
{
    ErrorLog::Append(text);
    std::fflush(nullptr);
    const QByteArray arg = text.toUtf8();
    const char* args[] = {program.constData(), "--start-refused", arg.constData(), nullptr};
    ::execv(program.constData(), const_cast<char* const*>(args));
    std::fprintf(stderr, "%s\n", arg.constData());   // the program file is gone: at least the reason
    std::fflush(stderr);
    ::_exit(1);
}

// Why the first call into the engine did not answer, and what to do, for the operator.
static QString silentEngineText(const TXMLSettings& settings, const AppPaths& paths)
{
    const int seconds = kEngineAnswerMs / 1000;
    if (settings.ReadString(QStringLiteral("db_server\\network"), QStringLiteral("0")) == QLatin1String("1"))
        return QStringLiteral("Сървърът на базата данни „%1“ не отговори до %2 секунди при стартиране на програмата.\n"
                              "Проверете дали сървърът работи и дали има връзка с него по мрежата, и стартирайте "
                              "програмата отново. Ако проблемът остане, обърнете се към администратора на сървъра.")
            .arg(settings.ReadString(QStringLiteral("db_server\\host"), QStringLiteral("localhost")))
            .arg(seconds);
    return QStringLiteral("Базата данни не отговори до %1 секунди при стартиране на програмата.\n"
                          "Папка с данни: „%2“.\n"
                          "Проверете дали дискът с папката с данни е достъпен и дали друга програма (isql-fb, gfix, "
                          "gbak) не работи със същата база данни; затворете я и стартирайте програмата отново. Ако "
                          "това не помогне, рестартирайте компютъра.")
        .arg(seconds)
        .arg(QDir::toNativeSeparators(QDir::cleanPath(paths.dataFolder)));
}

int main(int argc, char* argv[])
{
    // before any thread exists: every thread started later inherits the blocked signals
    SignalQuit::Start();
    QElapsedTimer sinceStart;
    sinceStart.start();
    // a run from cron has no display: the batch options never need one
    if (BatchCommandRequested(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);   // an exception out of an event is shown, not fatal
    QApplication::setApplicationName(QStringLiteral("korvina"));
    QApplication::setApplicationDisplayName(ProgramTitle());
    QApplication::setApplicationVersion(QStringLiteral(KORVINA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvina"));   // the menu entry's icon on the task bar
    ApplyProgramFormats();

    QTranslator qtBg;
    if (qtBg.load(QLocale(QLocale::Bulgarian), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtBg);
    TCommandLineTranslator cmdBg;   // asked first; the rest goes on to Qt's own
    app.installTranslator(&cmdBg);

    QCommandLineParser cmd;
    cmd.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);   // "-skip-1.6-check" as the switch is written
    // help and version of our own: Qt's captions of them are English
    QCommandLineOption helpOpt({QStringLiteral("h"), QStringLiteral("help")}, CommandLineHelp::HelpOptionText());
    QCommandLineOption versionOpt({QStringLiteral("v"), QStringLiteral("version")}, CommandLineHelp::VersionOptionText());
    cmd.addOptions({helpOpt, versionOpt});
    QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Папка с данните на програмата."),
                               QStringLiteral("DIR"));
    cmd.addOption(dataDir);
    QCommandLineOption demo(QStringLiteral("make-demo-shop"),
                            QStringLiteral("Попълва новосъздадена база с примерен обект от N договора."), QStringLiteral("N"));
    cmd.addOption(demo);
    QCommandLineOption printDoc(QStringLiteral("print-document"), QStringLiteral("Документ за отпечатване в PDF (ключ)."),
                                QStringLiteral("KEY"));
    QCommandLineOption printValues(QStringLiteral("values"), QStringLiteral("Файл със стойностите на документа."),
                                   QStringLiteral("FILE"));
    QCommandLineOption printPdf(QStringLiteral("pdf"), QStringLiteral("PDF файл за резултата."), QStringLiteral("OUT"));
    cmd.addOptions({printDoc, printValues, printPdf});
    QCommandLineOption report(QStringLiteral("report"), QStringLiteral("Справка без прозорци (име на класа на прозореца)."),
                              QStringLiteral("KEY"));
    QCommandLineOption reportFrom(QStringLiteral("from"), QStringLiteral("Начална дата на справката (дд.ММ.гггг)."), QStringLiteral("DATE"));
    QCommandLineOption reportTo(QStringLiteral("to"), QStringLiteral("Крайна дата на справката (дд.ММ.гггг)."), QStringLiteral("DATE"));
    QCommandLineOption reportCsv(QStringLiteral("csv"), QStringLiteral("CSV файл за резултата на справката."), QStringLiteral("OUT"));
    cmd.addOptions({report, reportFrom, reportTo, reportCsv});
    QCommandLineOption firstPaint(QStringLiteral("quit-after-first-paint"));
    firstPaint.setFlags(QCommandLineOption::HiddenFromHelp);   // start-up benchmark
    cmd.addOption(firstPaint);
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Снимка на главния прозорец (PNG) и изход."),
                                  QStringLiteral("FILE"));
    screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
    cmd.addOption(screenshot);
    QCommandLineOption printReady(QStringLiteral("print-ready"));
    printReady.setFlags(QCommandLineOption::HiddenFromHelp);   // process tests: the first-paint line, no quit
    cmd.addOption(printReady);
    QCommandLineOption skip16(QStringLiteral("skip-1.6-check"));
    skip16.setFlags(QCommandLineOption::HiddenFromHelp);
    cmd.addOption(skip16);
    QCommandLineOption backupOpt(QStringLiteral("backup"), QStringLiteral("Архив на базата данни (в папката с архиви или във FILE) и изход."));
    QCommandLineOption restoreOpt(QStringLiteral("restore"), QStringLiteral("Възстановяване на базата данни от архив и изход."), QStringLiteral("FILE"));
    QCommandLineOption resetAdminOpt(QStringLiteral("reset-admin-password"), QStringLiteral("Нова парола на администратора от първия ред на стандартния вход и изход."));
    cmd.addOptions({backupOpt, restoreOpt, resetAdminOpt});
    cmd.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Файл на архива при --backup."), QStringLiteral("[FILE]"));
    QCommandLineOption exportBranch(QStringLiteral("export-branch"), QStringLiteral("Записва файла за централата и излиза."),
                                    QStringLiteral("OUT"));
    QCommandLineOption importBranch(QStringLiteral("import-branch"), QStringLiteral("Внася файл от обект и излиза."),
                                    QStringLiteral("FILE"));
    cmd.addOptions({exportBranch, importBranch});
    QCommandLineOption verifyJournal(QStringLiteral("verify-journal"),
                                     QStringLiteral("Проверка на журнала на паричните операции и изход (0: цял)."));
    cmd.addOption(verifyJournal);
    QCommandLineOption startRefused(QStringLiteral("start-refused"));
    startRefused.setValueName(QStringLiteral("TEXT"));
    startRefused.setFlags(QCommandLineOption::HiddenFromHelp);   // a start whose engine did not answer, see stopSilentStart
    cmd.addOption(startRefused);
    QCommandLineOption guideFolder(QStringLiteral("guide-folder"));
    guideFolder.setFlags(QCommandLineOption::HiddenFromHelp);   // install checks: where the guide is read from
    cmd.addOption(guideFolder);
    cmd.process(app);

    if (cmd.isSet(helpOpt)) {
        std::printf("%s%s", cmd.helpText().toUtf8().constData(), CommandLineHelp::Epilogue().toUtf8().constData());
        return 0;
    }
    if (cmd.isSet(versionOpt)) {
        std::printf("%s\n", CommandLineHelp::VersionLine().toUtf8().constData());
        return 0;
    }
    if (cmd.isSet(guideFolder)) {
        const QString folder = TfrmHelp::GuideFolder();
        std::printf("%s\n", folder.toUtf8().constData());
        return folder.isEmpty() ? 1 : 0;
    }

    // a document to PDF from a file of values: no database, no windows
    if (cmd.isSet(printDoc))
        return RunPrintDocumentCommand(cmd.value(printDoc), cmd.value(printValues), cmd.value(printPdf));

    InstallMessageSink();
    if (cmd.isSet(startRefused)) {
        refuseStart(cmd.value(startRefused));
        return 1;
    }
    if (cmd.isSet(report)) {
        // an unattended run is refused before any file of the folder is touched
        const QString why = CheckReportCommand(cmd.value(report), cmd.value(reportFrom), cmd.value(reportTo),
                                               cmd.value(printPdf), cmd.value(reportCsv));
        if (!why.isEmpty()) {
            std::fprintf(stderr, "%s\n", why.toUtf8().constData());
            return 2;
        }
    }

    const AppPaths paths = AppPaths::resolve(cmd.value(dataDir), QCoreApplication::applicationDirPath());
    // Before any file of the folder is read or written: a second program on the
    // same settings and database would overwrite the first one's work.
    const TInstanceLock instanceLock(paths.dataFolder, paths.programName);
    if (!instanceLock.Acquired()) {
        refuseStart(instanceLock.Message());
        return 1;
    }
    TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
    // Defaults would mean local mode: a networked workstation would start on a
    // new empty database of its own. Better not to start at all.
    if (settings.LoadFailed()) {
        refuseStart(settings.LoadFailureMessage());
        return 1;
    }
    SetAppSettings(&settings);

    ErrorLog::SetPath(paths.file(QStringLiteral(".log")));
    if (SignalQuit::Requested()) return 0;   // nothing of the folder's database was touched yet

    // The engine's lock files of this data folder lie in a folder of their own
    // that only this program, holding the folder's lock, uses (see
    // docs/engine-locks.md): a process killed before cannot leave a lock that
    // makes this start, or any other Firebird program, wait.
    if (const QString why = FbEngine::UsePrivateLockFolder(paths.file(QStringLiteral(".fblock"))); !why.isEmpty()) {
        refuseStart(why);
        return 1;
    }
    FbEngine::WatchCalls(kEngineAnswerMs, [program = QFile::encodeName(QCoreApplication::applicationFilePath()),
                                                     text = silentEngineText(settings, paths)] { stopSilentStart(program, text); });

    const TMaintenanceCommand maintenance{cmd.isSet(backupOpt), cmd.positionalArguments().value(0), cmd.value(restoreOpt), cmd.isSet(resetAdminOpt)};
    const bool batch = IsMaintenanceCommand(maintenance) || cmd.isSet(report) || cmd.isSet(exportBranch) || cmd.isSet(importBranch)
                       || cmd.isSet(verifyJournal);
    if (settings.Repaired()) {
        // told once: the file is written back without those entries right away
        tell(settings.RepairMessage(), !batch);
        settings.Save();
    }

    // What a killed backup or restore left behind is put right before anything
    // opens the database.
    const bool localDb = settings.ReadString(QStringLiteral("db_server\\network"), QStringLiteral("0")) != QLatin1String("1");
    const QString bvd = paths.file(QStringLiteral(".bvd000")), fdb = paths.file(QStringLiteral(".fdb"));
    const QString tidied = Backups::TidyAtStart(localDb ? QStringList{bvd, fdb} : QStringList{}, paths.dataFolder + QStringLiteral("Backup"));
    if (!tidied.isEmpty()) tell(tidied, !batch);

    // Only the interactive start makes a new shop: a batch run on a folder
    // without a database would report, back up or export an empty one.
    if (batch && localDb && cmd.value(restoreOpt).isEmpty() && !QFileInfo::exists(bvd) && !QFileInfo::exists(fdb)) {
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("Базата данни „%1“ липсва: в папката с данни „%2“ няма база данни.\n"
                                    "Командите без прозорци не създават нов обект; стартирайте програмата без тях, "
                                    "за да създадете нов обект, или посочете правилната папка с --data-dir.")
                         .arg(QDir::toNativeSeparators(bvd), QDir::toNativeSeparators(paths.dataFolder))
                         .toUtf8()
                         .constData());
        return 1;
    }
    if (IsMaintenanceCommand(maintenance)) {
        const int status = RunMaintenanceCommand(maintenance, paths, settings);
        endProcess(status);
    }

    int rc = 0;
    {
        auto dm = std::make_unique<Tdm>(paths, &settings);
        InstallSecurityPrompts(dm.get());
        InstallShiftChangePrompt(dm.get());
        TfrmBaseGridForm::SetDefaultDM(dm.get());
        // an exception out of the start-up is shown like a refusal; the program then ends
        bool started = false;
        TApplication::Guard([&] { started = dm->StartUp(); });
        // later calls into the engine may rightly take long (a restore, a slow server's report)
        FbEngine::StopWatchingCalls();
        // a signal during the start-up ends it here, leaving what it committed
        const auto endStart = [&](int status) {
            SignalQuit::EndWithin(kEndMs, status);
            dm.reset();
            settings.Save();
            endProcess(status);
        };
        if (!started) endStart(SignalQuit::Requested() ? 0 : 1);
        settings.Save();   // a first start leaves its settings file behind at once
        if (SignalQuit::Requested()) endStart(0);
        if (cmd.isSet(demo) && !makeDemoShop(*dm, cmd.value(demo))) endStart(1);
        if (SignalQuit::Requested()) endStart(0);
        if (cmd.isSet(report)) {
            rc = RunReportCommand(*dm, cmd.value(report), cmd.value(reportFrom), cmd.value(reportTo), cmd.value(printPdf),
                                  cmd.value(reportCsv));
            endStart(rc);
        }
        if (cmd.isSet(exportBranch) || cmd.isSet(importBranch))
            endStart(RunBranchCommand(*dm, cmd.value(exportBranch), cmd.value(importBranch)));
        if (cmd.isSet(verifyJournal)) endStart(MoneyJournal::RunVerifyCommand(*dm));
        if (!cmd.isSet(firstPaint) && !cmd.isSet(screenshot)) RunDailyBackupAtStart(*dm);
        if (SignalQuit::Requested()) endStart(0);
        {
            TMainForm main(dm.get());
            TDbRepSource repSource(dm.get());
            TdmRep rep(&repSource);
            InstallDocumentPreview(rep);
            // the whole monitor, also where no window manager maximizes for us
            if (const QScreen* screen = QGuiApplication::primaryScreen()) main.setGeometry(screen->availableGeometry());
            main.showMaximized();
            FirstPaintProbe probe(sinceStart, cmd.value(screenshot), !cmd.isSet(printReady));
            if (cmd.isSet(firstPaint) || cmd.isSet(screenshot)) {
                main.ConfirmClose = nullptr;
                main.installEventFilter(&probe);
            } else if (cmd.isSet(printReady)) {
                main.installEventFilter(&probe);
            }
            // A new shop is set up in minutes: the first-run guide (the administrator's
            // password, the shop, the currency, the first operator). A demo shop
            // has its own; put off, the currency is still asked once.
            if (dm->CreatedThisStart && !cmd.isSet(firstPaint) && !cmd.isSet(screenshot))
                QTimer::singleShot(0, &main, [&main, d = dm.get(), demoShop = cmd.isSet(demo)] {
                    if (!demoShop && FirstRun::Needed(*d) && TfrmFirstRun::Execute(d, &main)) {
                        main.RefreshOperator();
                        return;
                    }
                    if (QDate::currentDate().year() >= 2026) ProposeShopCurrency(*d, &main);
                });
            // a signal handed to the event loop before it ran (exit() before exec() is lost)
            if (SignalQuit::Requested()) QTimer::singleShot(0, &main, [] { SignalQuit::QuitNow(SignalQuit::Requested()); });
            rc = app.exec();
            // "Изход" or a signal: from here the process is gone within kEndMs, whatever the engine does
            SignalQuit::EndWithin(kEndMs, rc);
        }
        dm.reset();
    }
    settings.Save();
    endProcess(rc);
}
