// The real program ends on SIGTERM, SIGINT and SIGHUP as on "Изход": exit
// status 0 within 5 seconds, the clean-shutdown mark written, and the next
// start asks nothing about an unclean end.
#include "XMLSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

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

} // namespace
