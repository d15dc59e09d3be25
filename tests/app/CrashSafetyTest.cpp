// A program killed at any moment (SIGKILL: no handler runs) leaves a
// database that is whole: it passes the engine's full validation, the next
// start opens it (or, after a killed first start, makes it anew) and every
// contract that was committed is there with all its lines.
#include "data/DM.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "db/FbError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kLinesPerContract = 3;

// The worker: the program's own first start and then contracts signed one
// unit of work at a time, each reported on stdout after its commit.
// Run only by the test below, in a child process that is then killed.
TEST(CrashSafety, DISABLED_Worker)
{
    const QString folder = qEnvironmentVariable("KORVINA_CRASH_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    const AppPaths paths = AppPaths::resolve(folder, folder);
    TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
    Tdm dm(paths, &settings);
    ASSERT_TRUE(dm.StartUp());
    std::printf("STARTED\n");
    std::fflush(stdout);
    if (!dm.RowExists(QStringLiteral("select 1 from CLIENTS where ID = 1")))
        dm.ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, "
                                  "PASS_CITY) values (1, 'Иван', ' ', 'Иванов', '7501011234', 'София', ' ', ' ', ' ')"));
    for (;;) {
        const int id = dm.NextCounterValue(3);
        const int no = dm.NextContractNumber();
        const int ro = dm.NextDocumentNumber(QStringLiteral("RO_NUMBER"));
        TUnitOfWork unit(dm.IBTransaction);
        dm.ExecSQL(QStringLiteral(
                       "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                       "CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, INTEREST, OVERPAID_INTEREST, IS_ANNEX, ITEM_TYPE, "
                       "RO_NUMBER, ITEM_DESCRIPTION) values (:ID, :NO, 1, 1, 2, :T, :D, 30, 30, 300, 300, 10, 0, 0, 10, :RO, "
                       "'Група предмети')"),
                   {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), no}, {QStringLiteral("RO"), ro},
                    {QStringLiteral("T"), QDateTime::currentDateTime()}, {QStringLiteral("D"), QDate::currentDate()}});
        for (int k = 0; k < kLinesPerContract; ++k)
            dm.ExecSQL(QStringLiteral("insert into CONTRACT_ITEMS (ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE) values (:I, :C, :T, 100)"),
                       {{QStringLiteral("I"), dm.NextCounterValue(121)}, {QStringLiteral("C"), id},
                        {QStringLiteral("T"), QStringLiteral("Предмет %1").arg(k + 1)}});
        unit.commit();
        std::printf("COMMITTED %d\n", id);
        std::fflush(stdout);
    }
}

bool validates(const QString& db, QString* report)
{
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                        QStringLiteral("SYSDBA"), db});
    if (!gfix.waitForFinished(60000)) return false;
    *report = QString::fromLocal8Bit(gfix.readAllStandardOutput() + gfix.readAllStandardError()).trimmed();
    if (gfix.exitStatus() != QProcess::NormalExit) return false;
    // A process killed in the middle of its work may leave a page allocated
    // but not yet linked: the engine counts it as a warning (its space is
    // lost until a sweep), not as an error. Anything else fails.
    for (const QString& line : report->split(u'\n')) {
        const QString l = line.trimmed();
        if (l.isEmpty() || l == QLatin1String("Summary of validation errors")) continue;
        if (l.startsWith(QLatin1String("Number of")) && l.contains(QLatin1String("warnings"))) continue;
        return false;
    }
    return true;
}

TEST(CrashSafety, KilledAtAnyMomentLosesNothingCommitted)
{
    QTemporaryDir root;
    QRandomGenerator rnd(20261216);
    const int kills = 50;
    QString folder;
    QSet<int> committed;
    int killedInFirstStart = 0, killedAtWork = 0;
    for (int round = 0; round < kills; ++round) {
        // every fifth round begins a new shop, so first starts are killed too
        if (round % 5 == 0) {
            folder = root.path() + QStringLiteral("/shop%1").arg(round);
            QDir().mkpath(folder);
            committed.clear();
        }
        const QString db = folder + QStringLiteral("/korvina.bvd000");
        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVINA_CRASH_FOLDER"), folder);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        worker.setProcessEnvironment(env);
        worker.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=CrashSafety.DISABLED_Worker")});
        ASSERT_TRUE(worker.waitForStarted(10000));
        // A first start is killed at any moment of its life; other starts
        // mostly once they work (whenever that is on a busy machine),
        // sometimes before.
        const bool fresh = !QFile::exists(db);
        QByteArray seen;
        // the first start of a new shop is killed at random; when that left no
        // database, the next start is let through to its work
        if ((fresh && round % 5 == 0) || (!fresh && round % 4 == 1)) {
            QThread::msleep(rnd.bounded(50, 3000));
        } else {
            QElapsedTimer waiting;
            waiting.start();
            while (!seen.contains("STARTED") && waiting.elapsed() < 60000 && worker.state() == QProcess::Running)
                if (worker.waitForReadyRead(200)) seen += worker.readAllStandardOutput();
            QThread::msleep(rnd.bounded(0, 800));
        }
        ::kill(pid_t(worker.processId()), SIGKILL);
        ASSERT_TRUE(worker.waitForFinished(10000));
        const QString out = QString::fromUtf8(seen + worker.readAllStandardOutput());
        if (qEnvironmentVariableIsSet("KORVINA_CRASH_DEBUG"))
            std::fprintf(stderr, "round %d: %s\n%s\n", round, qPrintable(out.right(200)),
                         qPrintable(QString::fromUtf8(worker.readAllStandardError()).right(300)));
        if (!out.contains(QStringLiteral("STARTED"))) ++killedInFirstStart;
        else ++killedAtWork;
        for (const QString& line : out.split(u'\n'))
            if (line.startsWith(QStringLiteral("COMMITTED "))) committed.insert(line.mid(10).toInt());

        // nothing half-made is left under the database's name
        if (!QFile::exists(db)) {
            EXPECT_TRUE(committed.isEmpty());
            continue;
        }
        QString report;
        EXPECT_TRUE(validates(db, &report)) << "round " << round << ": " << report.toStdString();

        // the next start opens it and finds every committed contract whole
        const AppPaths paths = AppPaths::resolve(folder, folder);
        TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
        auto dm = std::make_unique<Tdm>(paths, &settings);
        QStringList said;
        const MessageSink saved = Messages();
        Messages().systemError = [&](const QString& c, const QString& t) { said << c + u'|' + t; };
        Messages().message = [&](MsgKind, const QString& t) { said << t; };
        Messages().errorReport = [&](const QString& c, const QString& l, const QString& d) { said << c + u'|' + l + u'|' + d; };
        const bool started = dm->StartUp();
        Messages() = saved;
        ASSERT_TRUE(started) << "round " << round << ": " << said.join(u'\n').toStdString() << "\nfiles: "
                             << QDir(folder).entryList(QDir::Files).join(u' ').toStdString();
        QSet<int> found;
        for (const QVariantList& r : dm->SelectRows(QStringLiteral(
                 "select c.ID, (select count(*) from CONTRACT_ITEMS i where i.CONTRACT_ID = c.ID) from CONTRACTS c")))
        {
            found.insert(r[0].toInt());
            EXPECT_EQ(r[1].toInt(), kLinesPerContract) << "contract " << r[0].toInt() << " is not whole";
        }
        for (int id : std::as_const(committed)) EXPECT_TRUE(found.contains(id)) << "contract " << id << " was lost";
        EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from CONTRACTS where CONTRACT_NO in "
                                                 "(select CONTRACT_NO from CONTRACTS group by CONTRACT_NO having count(*) > 1)")).toInt(), 0);
        dm.reset();
    }
    // the kills fell on both kinds of moment
    EXPECT_GT(killedInFirstStart, 0);
    EXPECT_GT(killedAtWork, 10);
}

} // namespace
