// The life of the real program as a process: it ends on SIGTERM, SIGINT and
// SIGHUP in every phase within 5 seconds, it ends after work, a start killed
// inside the engine does not hold up the next one, and a start whose engine
// does not answer says so.
#include "XMLSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Starts the program on the data folder and waits for its main window's first paint.
bool startAndWaitForTheMainWindow(QProcess& p, const QString& dataDir)
{
    p.setProcessEnvironment(offscreen());
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(KORVINA_BINARY), {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--print-ready")});
    if (!p.waitForStarted(10000)) return false;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("first paint") && t.elapsed() < 60000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    return out.contains("first paint");
}

int seed(const QString& settingsFile, const QString& key)
{
    TXMLSettings s(settingsFile);
    return s.ReadInteger(key, -1);
}

TEST(Signals, EachTerminationSignalEndsTheProgramCleanly)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QString xdb = data + QStringLiteral("/korvina.xdb");
    {
        // the unclean-end question needs the automatic backup on
        QFile f(xdb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot>\n  <AutoBackup>1</AutoBackup>\n</dataroot>\n");
    }
    struct Case { int signal; const char* name; };
    // one data folder for all: each start after the first would stop at the
    // unclean-end question if the one before had not ended cleanly
    for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        QProcess p;
        ASSERT_TRUE(startAndWaitForTheMainWindow(p, data)) << p.readAllStandardError().constData();
        const int startSeed = seed(xdb, QStringLiteral("StartupSeed"));
        EXPECT_GT(startSeed, 0);
        ASSERT_EQ(::kill(pid_t(p.processId()), c.signal), 0);
        QElapsedTimer t;
        t.start();
        const bool ended = p.waitForFinished(5000);
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "still running 5 s after the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        EXPECT_EQ(seed(xdb, QStringLiteral("ShutdownSeed")), startSeed);
    }
    // a last start that asks nothing: it reaches its first paint and ends by itself
    QProcess last;
    last.setProcessEnvironment(offscreen());
    last.start(QStringLiteral(KORVINA_BINARY), {QStringLiteral("--data-dir"), data, QStringLiteral("--quit-after-first-paint")});
    const bool ended = last.waitForFinished(60000);
    if (!ended) last.kill();
    EXPECT_TRUE(ended) << "the next start stopped (at the unclean-end question?)";
    EXPECT_EQ(last.exitCode(), 0);
}

// What the program wrote to its log in the data folder.
QString logOf(const QString& dataDir)
{
    QFile f(dataDir + QStringLiteral("/korvina.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The data folder's own engine lock folder holds what the running engine made.
bool engineAtWork(const QString& dataDir)
{
    return !QDir(dataDir + QStringLiteral("/korvina.fblock")).isEmpty(QDir::Files | QDir::Hidden | QDir::System);
}

// Waits (bounded) until the condition holds while the program runs.
bool waitUntil(QProcess& p, const std::function<bool()>& condition)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && p.state() == QProcess::Running) {
        if (condition()) return true;
        p.waitForFinished(20);
    }
    return condition();
}

void startIn(QProcess& p, const QString& dataDir, QStringList args)
{
    p.setProcessEnvironment(offscreen());
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(KORVINA_BINARY), QStringList{QStringLiteral("--data-dir"), dataDir} + args);
    p.waitForStarted(10000);
}

// A start that must reach its main window and end by itself.
struct ProgramRun {
    bool ended = false;
    int exitCode = -1;
    QByteArray out, err;
};
ProgramRun startToTheMainWindowAndBack(const QString& dataDir)
{
    QProcess p;
    startIn(p, dataDir, {QStringLiteral("--quit-after-first-paint")});
    ProgramRun r;
    r.ended = p.waitForFinished(180000);
    if (!r.ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST(Signals, InEveryPhaseOfAStartTheProgramEndsKeepingOnlyWhatItCommitted)
{
    struct Phase {
        const char* name;
        QStringList args;
        // when the signal is sent: the program is inside that phase
        std::function<bool(const QString& dataDir)> reached;
        int signal;
    };
    const auto creatingTheDatabase = [](const QString& d) { return engineAtWork(d); };
    // the database is in place and the settings are saved: the demo shop is being written
    const auto makingTheDemoShop = [](const QString& d) {
        return QFile::exists(d + QStringLiteral("/korvina.bvd000")) && QFile::exists(d + QStringLiteral("/korvina.xdb"))
               && engineAtWork(d);
    };
    const QStringList demo{QStringLiteral("--make-demo-shop"), QStringLiteral("40000")};
    const Phase phases[] = {
        {"first start, the engine making the database, SIGTERM", {}, creatingTheDatabase, SIGTERM},
        {"first start, the engine making the database, SIGHUP", {}, creatingTheDatabase, SIGHUP},
        {"making a demo shop, SIGTERM", demo, makingTheDemoShop, SIGTERM},
        {"making a demo shop, SIGHUP", demo, makingTheDemoShop, SIGHUP},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        QTemporaryDir dir;
        const QString data = dir.path();
        QProcess p;
        startIn(p, data, phase.args);
        ASSERT_TRUE(waitUntil(p, [&] { return phase.reached(data); })) << p.readAllStandardError().constData();
        if (phase.args == demo) QThread::msleep(1000);   // past the start-up, into the demo's batches
        ASSERT_EQ(::kill(pid_t(p.processId()), phase.signal), 0);
        const bool ended = p.waitForFinished(5000);
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "still running 5 s after the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // a clean end, or one cut short by the program itself when the engine held it up
        EXPECT_TRUE(p.exitCode() == 0 || p.exitCode() == 128 + phase.signal) << p.exitCode();
        EXPECT_FALSE(p.readAllStandardOutput().contains("first paint")) << "the main window opened after the signal";
        EXPECT_TRUE(logOf(data).contains(QStringLiteral("Изход по сигнал %1").arg(phase.signal))) << logOf(data).toStdString();
        // whatever was left under the database's name is a whole database the next start opens
        const ProgramRun next = startToTheMainWindowAndBack(data);
        EXPECT_TRUE(next.ended);
        EXPECT_EQ(next.exitCode, 0) << next.err.constData();
        EXPECT_TRUE(next.out.contains("first paint")) << next.err.constData();
    }
}

TEST(ProgramLife, AStartKilledInsideTheEngineDoesNotHoldUpTheNextStart)
{
    QTemporaryDir dir;
    const QString data = dir.path();
    QProcess first;
    startIn(first, data, {});
    ASSERT_TRUE(waitUntil(first, [&] { return engineAtWork(data); })) << first.readAllStandardError().constData();
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGKILL), 0);
    ASSERT_TRUE(first.waitForFinished(5000));
    // the dead engine's shared memory and the locks in it are left behind
    EXPECT_TRUE(engineAtWork(data));
    const ProgramRun next = startToTheMainWindowAndBack(data);
    EXPECT_TRUE(next.ended) << "the start after the kill did not end";
    EXPECT_EQ(next.exitCode, 0) << next.err.constData();
    EXPECT_TRUE(next.out.contains("first paint")) << next.err.constData();
}

TEST(ProgramLife, AfterADaysWorkTheProgramEndsAtOnce)
{
    QTemporaryDir dir;
    const QString data = dir.path();
    {
        QFile f(data + QStringLiteral("/korvina.xdb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot>\n  <AutoBackup>1</AutoBackup>\n</dataroot>\n");
    }
    // a demo shop written, its main window with the registers shown, then the
    // end the way "Изход" ends: the event loop returns and the program detaches
    QProcess p;
    startIn(p, data, {QStringLiteral("--make-demo-shop"), QStringLiteral("3000"), QStringLiteral("--quit-after-first-paint")});
    QByteArray out;
    ASSERT_TRUE(waitUntil(p, [&] {
        out += p.readAllStandardOutput();
        return out.contains("first paint");
    })) << p.readAllStandardError().constData();
    // it may have ended already while its last line was read (waitForFinished is false then)
    const bool ended = p.state() == QProcess::NotRunning || p.waitForFinished(5000);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still running 5 s after the main window closed";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // the end was clean and what was written is there
    EXPECT_EQ(seed(data + QStringLiteral("/korvina.xdb"), QStringLiteral("ShutdownSeed")),
              seed(data + QStringLiteral("/korvina.xdb"), QStringLiteral("StartupSeed")));
    // ended by itself, not cut off by its end deadline
    EXPECT_FALSE(logOf(data).contains(QStringLiteral("не завърши"))) << logOf(data).toStdString();
    const ProgramRun next = startToTheMainWindowAndBack(data);
    EXPECT_TRUE(next.ended);
    EXPECT_EQ(next.exitCode, 0) << next.err.constData();
}

TEST(ProgramLife, AStartWhoseDatabaseDoesNotAnswerSaysSoAndEnds)
{
    // a "server" on loopback that takes connections and never answers
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const QString host = QStringLiteral("127.0.0.1/%1").arg(ntohs(addr.sin_port));
    QTemporaryDir dir;
    const QString data = dir.path();
    {
        TXMLSettings s(data + QStringLiteral("/korvina.xdb"));
        s.WriteString(QStringLiteral("db_server\\network"), QStringLiteral("1"));
        s.WriteString(QStringLiteral("db_server\\host"), host);
        s.WriteString(QStringLiteral("db_server\\database"), QStringLiteral("/var/lib/korvina/shop.fdb"));
        s.WriteString(QStringLiteral("db_server\\user"), QStringLiteral("SYSDBA"));
        s.WriteString(QStringLiteral("db_server\\pass"), QStringLiteral("any"));
        s.WriteString(QStringLiteral("db_server\\adminpass"), QStringLiteral("any"));
        ASSERT_TRUE(s.Save(true));
    }
    QProcess p;
    startIn(p, data, {QStringLiteral("--quit-after-first-paint")});
    const bool ended = p.waitForFinished(60000);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "a start on a database that does not answer never ended";
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Сървърът на базата данни „%1“ не отговори до 10 секунди").arg(host))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Проверете дали сървърът работи"))) << err.toStdString();
    EXPECT_FALSE(p.readAllStandardOutput().contains("first paint"));
    EXPECT_TRUE(logOf(data).contains(QStringLiteral("не отговори до 10 секунди"))) << logOf(data).toStdString();
    ::close(silent);
}

} // namespace
