// The e-mail delivery against a real SMTP server on the loopback: aiosmtpd
// with STARTTLS and a certificate made here, trusted only through the CA
// file setting.
#include "exchange/SendMail.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* kPython = "/usr/bin/python3";

// Binding to port 0 makes the system pick an unused port, and getsockname reads back which one it
// was. The socket is closed so that the server can bind the number itself.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// A connection that succeeds means somebody is listening. It is closed at once without a word of
// SMTP, so asking leaves no message behind.
bool portOpen(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// One aiosmtpd storing what it receives in a Maildir; stopped by its process id.
class SmtpServer {
public:
    // Starts the server and waits until it accepts connections, at most 200 tries with 50 ms
    // between them, about 10 seconds. It does not report a server that failed to start, so a test
    // has to check running() before it sends anything.
    SmtpServer(const QString& folder, bool tls) : m_maildir(folder + QStringLiteral("/mail"))
    {
        port = freePort();
        // With -n the server stays under the current user; otherwise aiosmtpd tries to switch to
        // another account, which needs root.
        QStringList args{QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
                         QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port)};
        // Both files must already be in the folder; the fixture's SetUp makes them before a test
        // body starts a server.
        if (tls)
            args << QStringLiteral("--tlscert") << folder + QStringLiteral("/cert.pem") << QStringLiteral("--tlskey")
                 << folder + QStringLiteral("/key.pem");
        // The handler class comes last because what follows it, here the Maildir path, is passed
        // on to the handler.
        args << QStringLiteral("-c") << QStringLiteral("aiosmtpd.handlers.Mailbox") << m_maildir;
        m_proc.start(QString::fromLatin1(kPython), args);
        m_proc.waitForStarted();
        for (int i = 0; i < 200 && !portOpen(port); ++i) QThread::msleep(50);
    }
    ~SmtpServer()
    {
        // Asks politely first and kills the process if it has not ended within 5 seconds, so a
        // stuck server cannot hold up the tests.
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000)) m_proc.kill();
    }
    bool running() { return portOpen(port); }
    // A Maildir keeps each delivered message as a file of its own in "new". If nothing was
    // delivered and the folder is missing, the listing is empty and so is the result.
    QStringList messages() const
    {
        QStringList out;
        const QDir d(m_maildir + QStringLiteral("/new"));
        for (const QString& f : d.entryList(QDir::Files)) {
            QFile file(d.filePath(f));
            if (file.open(QIODevice::ReadOnly)) out << QString::fromUtf8(file.readAll());
        }
        return out;
    }
    int port = 0;

private:
    QString m_maildir;
    QProcess m_proc;
};

// Makes the certificate and the attachment anew for each test. A machine without Python or
// aiosmtpd skips the tests, while a missing or failing openssl counts as a failure.
class MailFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(QString::fromLatin1(kPython))) GTEST_SKIP() << "no /usr/bin/python3";
        QProcess check;
        // Python ends with a nonzero code when the import fails, which is how the missing module
        // is noticed without starting a server.
        check.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
        check.waitForFinished();
        if (check.exitCode() != 0) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"),
                       dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem"))});
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        // attachmentOf looks for this exact name in the raw message, so the two have to be changed
        // together.
        attachment = dir.filePath(QStringLiteral("tamrix_7_05.3.2024.texp"));
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 7 and 256 have no common factor, so the values run through all 256 bytes before
        // repeating: 0, 7, 14 up to 252, then 3, 10 and so on. The attachment thus holds zeros,
        // line ends and bytes above 127, which a transfer as text would damage.
        for (int i = 0; i < 4000; ++i) content.append(char(i * 7 % 256));
        f.write(content);
    }

    // With trustTestCa false the CA file stays unset and the rest is the same, so the two ways
    // differ in trust alone. The timeouts keep a hung connection from blocking the run.
    TMailSettings settings(int port, bool trustTestCa = true)
    {
        TMailSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.from = QStringLiteral("branch7@example.test");
        if (trustTestCa) s.caFile = dir.filePath(QStringLiteral("cert.pem"));
        s.connectTimeoutSec = 10;
        s.stallTimeoutSec = 20;
        return s;
    }
    TMailMessage message() const
    {
        // The values follow the order in which TMailMessage declares its fields; several are
        // strings, so a changed order could compile and still mix them up.
        return {QStringLiteral("Export ot - Korvina"), QStringLiteral("hq@example.test"),
                QStringLiteral("Export ot - Korvina [05.3.2024]"), QStringLiteral("Прикачени данни от експорт от ИС Корвина"),
                attachment};
    }

    QTemporaryDir dir;
    QString attachment;
    QByteArray content;
};

// The attachment's bytes from the raw message (base64 between the part's headers and the boundary).
QByteArray attachmentOf(const QString& raw)
{
    // Without the file name in the message the result is empty and the comparison with the content
    // fails.
    const int at = int(raw.indexOf(QStringLiteral("filename=\"tamrix_7_05.3.2024.texp\"")));
    if (at < 0) return {};
    // The part's headers end at the first blank line after the file name. Stored mail may have
    // either kind of line end, so the two newlines skipped are 2 characters or 4.
    const int start = int(raw.indexOf(QStringLiteral("\n\n"), at)) >= 0 ? int(raw.indexOf(QStringLiteral("\n\n"), at)) + 2
                                                                        : int(raw.indexOf(QStringLiteral("\r\n\r\n"), at)) + 4;
    // Base64 has no hyphen among its characters, so the first "--" after the start belongs to the
    // boundary.
    const int end = int(raw.indexOf(QStringLiteral("--"), start));
    QString b64 = raw.mid(start, end - start);
    b64.remove(u'\r').remove(u'\n');
    return QByteArray::fromBase64(b64.toLatin1());
}

TEST_F(MailFixture, TheFileArrivesAttachedOverStartTls)
{
    SmtpServer server(dir.path(), true);
    ASSERT_TRUE(server.running());
    // SendMail returns the text of the error, and an empty string means the message was handed
    // over.
    const QString error = SendMail(settings(server.port), message());
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QStringList got = server.messages();
    // Asserted because the lines below take the first message.
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].contains(QStringLiteral("Subject: Export ot - Korvina [05.3.2024]")));
    EXPECT_TRUE(got[0].contains(QStringLiteral("hq@example.test")));
    EXPECT_EQ(attachmentOf(got[0]), content);
}

// Each refusal is checked from both sides: the sender must report an error and the server must
// have stored nothing. Both servers write into the same mail folder, so the second check would
// also see a message left by the first.
TEST_F(MailFixture, NoTlsNoUntrustedCertificateNoMail)
{
    {
        // a server without STARTTLS: the program does not send in the clear
        SmtpServer plain(dir.path(), false);
        ASSERT_TRUE(plain.running());
        // The CA file is set here, so the missing STARTTLS is what must stop the sending.
        const QString error = SendMail(settings(plain.port), message());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(plain.messages().isEmpty());
    }
    {
        // TLS with a certificate nobody vouches for
        SmtpServer tls(dir.path(), true);
        ASSERT_TRUE(tls.running());
        // The server is set up as in the test that succeeds; only the CA file is left out.
        const QString error = SendMail(settings(tls.port, false), message());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(tls.messages().isEmpty());
    }
    // Settings with nothing filled in must come back as an error text too.
    TMailSettings empty;
    EXPECT_FALSE(SendMail(empty, message()).isEmpty());
}

} // namespace
