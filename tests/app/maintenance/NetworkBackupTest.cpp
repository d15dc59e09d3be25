#include "data/DM.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "TestDb.h"
#include "maintenance/Backups.h"
#include "db/FbError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Fills the db_server group that Tdm reads its connection from; the ordinary and the
// administrator's password are the same here.
void networkSettings(TXMLSettings& s, const QString& host, const QString& db, const QString& password)
{
    s.WriteString(QStringLiteral("db_server\\network"), QStringLiteral("1"));
    s.WriteString(QStringLiteral("db_server\\host"), host);
    s.WriteString(QStringLiteral("db_server\\database"), db);
    s.WriteString(QStringLiteral("db_server\\user"), QStringLiteral("SYSDBA"));
    s.WriteString(QStringLiteral("db_server\\pass"), password);
    s.WriteString(QStringLiteral("db_server\\adminpass"), password);
}

// Where the server runs decides whether this workstation can make backups:
// the server writes and reads the files on its own computer.
TEST(NetworkBackup, ArchivesOnlyWhereTheServerRuns)
{
    QTemporaryDir dir;
    SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
    const AppPaths paths = AppPaths::resolve(dir.filePath(QStringLiteral("ws")), QString());
    const QString db = dir.filePath(QStringLiteral("shop.fdb"));
    // An empty file is enough, because nothing connects to it: the case with missing.fdb differs
    // only in that no file is there.
    QFile(db).open(QIODevice::WriteOnly);
    struct Case {
        const char* host;
        QString database;
        bool available;
    };
    const Case cases[] = {
        {"localhost", db, true},
        {"localhost/3099", db, true},
        {"127.0.0.1/3050", db, true},
        {"shop-server", db, false},
        {"localhost", QStringLiteral("shop"), false},   // an alias: the file is not known here
        {"localhost", dir.filePath(QStringLiteral("missing.fdb")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        TXMLSettings s(paths.file(QStringLiteral(".xdb")));
        networkSettings(s, QString::fromLatin1(c.host), c.database, QStringLiteral("pw"));
        Tdm dm(paths, &s);
        // The settings are read before they are applied, and StartUp is left out so that no
        // connection is attempted.
        dm.ReadConnectionSettings();
        dm.ApplyConnectionParams();
        QString why;
        EXPECT_EQ(Backups::Available(dm, &why), c.available);
        // A reason has to be given exactly when backups are unavailable.
        EXPECT_EQ(why.isEmpty(), c.available);
    }
}

// Against the test server (scripts/fb-test-server.sh; port 3099 for this work).
TEST(NetworkBackup, BackupAndRestoreThroughTheServer)
{
    const QString host = qEnvironmentVariable("KORVINA_TEST_FB_HOST");
    const QString password = qEnvironmentVariable("KORVINA_TEST_FB_PASSWORD");
    if (host.isEmpty()) GTEST_SKIP() << "no Firebird server for the tests (scripts/fb-test-server.sh)";
    QTemporaryDir dir;
    SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
    const AppPaths paths = AppPaths::resolve(dir.filePath(QStringLiteral("ws")), QString());
    const QString db = dir.filePath(QStringLiteral("shop.fdb"));
    TestDb::MakeShopDatabase(db);
    TXMLSettings s(paths.file(QStringLiteral(".xdb")));
    networkSettings(s, host, db, password);
    Tdm dm(paths, &s);
    ASSERT_TRUE(dm.StartUp());
    // Without this check the test could pass on the embedded engine and prove nothing about the
    // server.
    ASSERT_FALSE(dm.EmbeddedServer);
    ASSERT_TRUE(Backups::Available(dm));

    dm.ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
                              "values (1, 'Иван', 'Петров', '1', 'София', 'ул. 1', '1', 'София')"));
    // The backup sees only committed rows, so the client has to be committed before it starts.
    dm.IBTransaction.commitRetaining();
    const QString backup = dir.filePath(QStringLiteral("20261216_0830.DBbackup"));
    Backups::BackupTo(dm, backup);
    ASSERT_TRUE(QFile::exists(backup));
    // Empties the table, so the client can only come back through the restore.
    dm.ExecSQL(QStringLiteral("delete from CLIENTS"));
    dm.IBTransaction.commitRetaining();

    // a damaged backup changes nothing
    const QString bad = dir.filePath(QStringLiteral("bad.DBbackup"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'q'));
    f.close();
    EXPECT_THROW(Backups::Restore(dm, bad), FbError);
    ASSERT_TRUE(dm.Connected());
    // Still zero, the state after the delete: the failed restore left the current database in
    // place and connected again.
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from CLIENTS")).toInt(), 0);

    Backups::Restore(dm, backup);
    ASSERT_TRUE(dm.Connected());
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select FIRST_NAME from CLIENTS where ID = 1")).toString(), QStringLiteral("Иван"));
    // Shows that the connection opened after the restore also goes over the network.
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select mon$remote_protocol from mon$attachments where mon$attachment_id = current_connection")).toString(),
              QStringLiteral("TCPv4"));
    // The database that was replaced is kept beside the new one under this name.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("shop.oldFDB"))));
    dm.Disconnect();
}

} // namespace
