#include "data/DM.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "TestDb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Network mode against a real Firebird server that the test script starts on a
// loopback port (scripts/fb-test-server.sh); its password comes from there.
class NetworkMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = qEnvironmentVariable("KORVINA_TEST_FB_HOST");
        password = qEnvironmentVariable("KORVINA_TEST_FB_PASSWORD");
        // The skip returns from SetUp() at this point, so nothing below it is set up, but
        // TearDown() still runs.
        if (host.isEmpty()) GTEST_SKIP() << "no Firebird server for the tests (run through scripts/test.sh)";
        SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
        paths = AppPaths::resolve(dir.filePath(QStringLiteral("ws")), QString());
        dbPath = dir.filePath(QStringLiteral("shop.fdb"));
        TestDb::MakeShopDatabase(dbPath);
        saved = Messages();
        // The handler captures this fixture, so it has to be replaced before the fixture is
        // destroyed.
        Messages().systemError = [this](const QString& c, const QString& t) { errors << c + u'|' + t; };
    }
    void TearDown() override
    {
        // An empty host means SetUp() skipped before filling saved; putting that back would
        // replace the shared handlers with empty ones.
        if (!host.isEmpty()) Messages() = saved;
    }
    void configure(TXMLSettings& s, const QString& pass)
    {
        s.WriteString(QStringLiteral("db_server\\network"), QStringLiteral("1"));
        s.WriteString(QStringLiteral("db_server\\host"), host);
        s.WriteString(QStringLiteral("db_server\\database"), dbPath);
        s.WriteString(QStringLiteral("db_server\\user"), QStringLiteral("SYSDBA"));
        s.WriteString(QStringLiteral("db_server\\pass"), pass);
        s.WriteString(QStringLiteral("db_server\\adminpass"), password);
    }
    QTemporaryDir dir;
    AppPaths paths;
    QString host, password, dbPath;
    QStringList errors;
    MessageSink saved;
};

TEST_F(NetworkMode, ConnectsThroughTheServerWithTheSettingsFileCredentials)
{
    TXMLSettings s(paths.file(QStringLiteral(".xdb")));
    configure(s, password);
    Tdm dm(paths, &s);
    ASSERT_TRUE(dm.StartUp()) << errors.join(u'\n').toStdString();
    EXPECT_FALSE(dm.LocalMode);
    EXPECT_FALSE(dm.EmbeddedServer);
    EXPECT_EQ(dm.ServerName, host);
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select mon$remote_protocol from mon$attachments where mon$attachment_id = current_connection")).toString(),
              QStringLiteral("TCPv4"));
    EXPECT_EQ(dm.StoredSchemaVersion(), 10206);
    const int key = dm.NextCounterValue(2);
    EXPECT_EQ(dm.NextCounterValue(2), key + 1);
    // no start-up copy beside a server's database
    EXPECT_FALSE(QFile::exists(dbPath + QStringLiteral(".nachalna")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(NetworkMode, WrongPasswordSaysTheServerCannotBeReachedAndLosesNothing)
{
    TXMLSettings s(paths.file(QStringLiteral(".xdb")));
    configure(s, QStringLiteral("wrong-password"));
    // configure() has put the good password under adminpass, so it is replaced too; otherwise one
    // of the two passwords would still be right.
    s.WriteString(QStringLiteral("db_server\\adminpass"), QStringLiteral("also-wrong"));
    Tdm dm(paths, &s);
    EXPECT_FALSE(dm.StartUp());
    ASSERT_FALSE(errors.isEmpty());
    // The recorded text is the caption, a bar and the message, and the message opens with host and
    // database path in brackets.
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("Грешка: 001|[") + host + u':' + dbPath + u']'))
        << errors.last().toStdString();
    EXPECT_TRUE(errors.last().contains(QStringLiteral("password"), Qt::CaseInsensitive));
    // A failed login must leave the password in the settings as it was entered.
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\pass"), QString()), QStringLiteral("wrong-password"));
}

} // namespace
