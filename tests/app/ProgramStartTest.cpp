// The program binary itself at start: what it refuses before touching the data folder.
#include "InstanceLock.h"
#include "TestDb.h"
#include "db/FbStatement.h"
#include "db/ScriptRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Result of one finished or killed run; exitCode says something about the program only when
// finished is true.
struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    QString err;
};

// Runs the program to its end without a display and collects its exit code and error output. A run
// that outlasts timeoutMs is killed and comes back with finished false, so a hanging program fails
// a test instead of blocking the suite.
ProgramRun runProgram(const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KORVINA_BIN), args);
    ProgramRun r;
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        // kill() only sends the signal; waiting makes sure the process is gone before its exit
        // code is read and the QProcess is destroyed.
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The data folder's files other than the lock: what a refused start must not have made.
QStringList madeFiles(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("korvina.lock"));
    return names;
}

// Takes the lock three times on one folder within one process: the first gets it, the second finds
// it busy, and the third gets it after the first is destroyed.
TEST(InstanceLock, OneHolderPerFolderUntilItLetsGo)
{
    QTemporaryDir dir;
    auto first = std::make_unique<TInstanceLock>(dir.path(), QStringLiteral("korvina"));
    EXPECT_TRUE(first->Acquired());
    TInstanceLock second(dir.path(), QStringLiteral("korvina"));
    EXPECT_EQ(second.state(), TInstanceLock::State::Busy);
    EXPECT_TRUE(second.Message().startsWith(QStringLiteral("Програмата вече работи с папката с данни „%1“.").arg(dir.path())));
    // The second object is still alive here, but it never acquired the lock, so only the first one
    // has to go.
    first.reset();
    TInstanceLock third(dir.path(), QStringLiteral("korvina"));
    EXPECT_TRUE(third.Acquired());
}

// The test holds the lock itself and starts the program on the same folder. The program must end
// with an error that names the folder, and the folder must hold nothing but the lock file.
TEST(ProgramStart, ASecondStartOnTheSameFolderIsRefusedBeforeAnyFileIsTouched)
{
    QTemporaryDir dir;
    TInstanceLock held(dir.path(), QStringLiteral("korvina"));
    ASSERT_TRUE(held.Acquired());
    // With the quit switch a start that is not refused ends after its first paint, so the exit
    // code check fails at once instead of after the timeout.
    const ProgramRun r = runProgram({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--quit-after-first-paint")});
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Програмата вече работи с папката с данни „%1“").arg(dir.path()))) << r.err.toStdString();
    EXPECT_EQ(madeFiles(dir.path()), QStringList());
}

// Checks the lock from outside while the real program runs, then kills the program and checks that
// the folder is free again.
TEST(ProgramStart, TheRunningProgramHoldsTheFolderAndAKillReleasesIt)
{
    QTemporaryDir dir;
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(KORVINA_BIN), {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--print-ready")});
    ASSERT_TRUE(first.waitForStarted());
    // wait for its main window (probing the lock earlier could take it from
    // under a program that has not reached it yet)
    QElapsedTimer t;
    t.start();
    QByteArray out;
    // Ends on the awaited text, after 60 seconds or when the program exits. The short wait of 200
    // ms lets the other two conditions be looked at again and again.
    while (!out.contains("first paint") && t.elapsed() < 60000 && first.state() == QProcess::Running)
        if (first.waitForReadyRead(200)) out += first.readAllStandardOutput();
    ASSERT_TRUE(out.contains("first paint")) << first.readAllStandardError().toStdString();
    // The probe is a temporary that is gone at the end of this statement, so it cannot be what
    // refuses the second program below.
    EXPECT_EQ(TInstanceLock(dir.path(), QStringLiteral("korvina")).state(), TInstanceLock::State::Busy);
    const ProgramRun second = runProgram({QStringLiteral("--data-dir"), dir.path()});
    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains(QStringLiteral("Програмата вече работи"))) << second.err.toStdString();
    first.kill();   // SIGKILL: no clean-up code of the program runs
    // The lock may still be held until the process has really ended, so the probe below must not
    // run before this wait.
    first.waitForFinished();
    EXPECT_TRUE(TInstanceLock(dir.path(), QStringLiteral("korvina")).Acquired());
}

// The data folder is given as a path below a plain file, which makes the lock file impossible to
// create; the program must say so on its error output and fail.
TEST(ProgramStart, AFolderWhereNoLockCanBeMadeIsToldNotSilent)
{
    QTemporaryDir dir;
    // a path below a plain file can never be created, whoever runs the test
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const ProgramRun r = runProgram({QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("plain/data"))});
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("не може да бъде създаден файлът"))) << r.err.toStdString();
}

// A settings file that breaks off inside a tag must stop the start. Going on with default settings
// could create a local database although the file asked for a network one.
TEST(ProgramStart, ADamagedSettingsFileStopsTheStartAndNoDatabaseIsMade)
{
    QTemporaryDir dir;
    const QString xdb = dir.filePath(QStringLiteral("korvina.xdb"));
    QFile f(xdb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><dataroot><db_server><network>1</network><host>srv</ho");   // cut short
    f.close();
    const ProgramRun r = runProgram({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--quit-after-first-paint")});
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(xdb + QStringLiteral(".bad"))) << r.err.toStdString();
    QStringList files = madeFiles(dir.path());
    // Sorted so that the comparison does not depend on the order in which the folder is listed.
    files.sort();
    // The exact list shows two things at once: the damaged file is kept along with its .bad copy,
    // and no database file has appeared.
    EXPECT_EQ(files, (QStringList{QStringLiteral("korvina.xdb"), QStringLiteral("korvina.xdb.bad")}));
}

// /dev/zero never reaches an end, so a reader that waits for one would not return. The limit of 20
// seconds turns that into a failure, and the refusal must come before a PDF is written.
TEST(ProgramStart, AValuesFileWithoutEndIsRefusedQuickly)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const ProgramRun r = runProgram({QStringLiteral("--print-document"), QStringLiteral("belejka"), QStringLiteral("--values"),
                                     QStringLiteral("/dev/zero"), QStringLiteral("--pdf"), pdf},
                                    20000);
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("е по-голям от 4 MiB"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}


// The switch as the distributor writes it, with one dash: the program takes it
// and runs the update list on a database older than the format of 1.6.
TEST(ProgramStart, TheOldFormatSwitchWithOneDashLetsTheUpdatesRun)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("korvina.bvd000"));
    FbConnection::createDatabase(TestDb::Embedded(db));
    {
        QFile f(QStringLiteral(KORVINA_BEFORE_UPDATES));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        FbConnection c;
        c.attach(TestDb::Embedded(db));
        ScriptRunner(c).run(QString::fromUtf8(f.readAll()));
        c.detach();
    }
    const ProgramRun r = runProgram({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("-skip-1.6-check"),
                                     QStringLiteral("--quit-after-first-paint")});
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    FbConnection c;
    c.attach(TestDb::Embedded(db));
    FbTransaction t(c);
    FbStatement st(t);
    st.prepare(QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = 101"));
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toString(), QStringLiteral("10206"));
    st.close();
    t.commit();
    c.detach();
    // the copy made before the updates
    EXPECT_TRUE(QFile::exists(db + QStringLiteral(".10079")));
}

} // namespace
