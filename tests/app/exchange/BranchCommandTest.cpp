// The unattended exchange of a head office: the program started with
// --export-branch at the branch and --import-branch at the head office.
#include "data/DM.h"
#include "demo/DemoShop.h"
#include "SecretBox.h"
#include "TestDb.h"
#include "exchange/BranchExchange.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/resource.h>

namespace {

// A run that timed out, did not start or crashed keeps code at -1, so it can't be taken for the
// program's own status 0 or 1.
struct Outcome {
    int code = -1;
    QString out, err;
};

class BranchCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // the program finds its sealing key under XDG_CONFIG_HOME, as this test does
        SecretBox::setKeyFolder(config.filePath(QStringLiteral("korvina")));
    }

    Outcome korvina(const QString& dataDir, const QStringList& args, qint64 maxFileBytes = 0)
    {
        QProcess p;
        // the most any file the program writes may grow to (RLIMIT_FSIZE)
        if (maxFileBytes > 0)
            p.setChildProcessModifier([maxFileBytes] {
                const rlimit l{rlim_t(maxFileBytes), rlim_t(maxFileBytes)};
                ::setrlimit(RLIMIT_FSIZE, &l);
            });
        // as cron runs it: no screen, no platform chosen
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KORVINA_BIN), QStringList{QStringLiteral("--data-dir"), dataDir} + args);
        Outcome r;
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir config, files;
};

TEST_F(BranchCommand, ExportAtTheBranchImportAtTheHeadOfficeStatusZeroOnlyOnSuccess)
{
    QString branchDir, headDir;
    auto branch = std::make_unique<TestDb::ShopSession>();
    auto head = std::make_unique<TestDb::ShopSession>();
    ASSERT_TRUE(branch->connect());
    ASSERT_TRUE(head->connect());
    DemoShopOptions opt;
    opt.contracts = 30;
    opt.years = 1;
    MakeDemoShop(*branch->dm, opt);
    branch->dm->IBTransaction.commitRetaining();
    branch->dm->WriteConfig(QStringLiteral("OBEKT_ID"), QStringLiteral("12"));
    Exchange::WriteBranchKey(*branch->dm, QStringLiteral("ключ-на-обект-12"));
    head->dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '12', 12, 'Обект Русе')"));
    Exchange::SetBranchKey(*head->dm, 1, QStringLiteral("ключ-на-обект-12"));
    branchDir = branch->dir.path();
    headDir = head->dir.path();
    // the program works on the folders alone
    branch->dm.reset();
    head->dm.reset();
    branch->settings->Save();
    // the branch's key as an older settings file kept it: in plain text
    const QString branchXdb = branchDir + QStringLiteral("/korvina.xdb");
    {
        QFile x(branchXdb);
        ASSERT_TRUE(x.open(QIODevice::ReadWrite));
        QString text = QString::fromUtf8(x.readAll());
        text.replace(QRegularExpression(QStringLiteral("<BRANCH_KEY>[^<]*</BRANCH_KEY>")),
                     QStringLiteral("<BRANCH_KEY>ключ-на-обект-12</BRANCH_KEY>"));
        ASSERT_TRUE(text.contains(QStringLiteral("ключ-на-обект-12")));
        x.resize(0);
        x.write(text.toUtf8());
    }

    const QString file = files.filePath(QStringLiteral("branch12.texp"));
    const Outcome exp = korvina(branchDir, {QStringLiteral("--export-branch"), file});
    ASSERT_EQ(exp.code, 0) << exp.err.toStdString();
    EXPECT_TRUE(QFile::exists(file));
    {
        // read as it was, written back sealed
        QFile x(branchXdb);
        ASSERT_TRUE(x.open(QIODevice::ReadOnly));
        const QByteArray bytes = x.readAll();
        EXPECT_TRUE(bytes.contains("<BRANCH_KEY>sb1:")) << bytes.toStdString();
        EXPECT_FALSE(bytes.contains(QStringLiteral("ключ-на-обект-12").toUtf8()));
    }

    const Outcome imp = korvina(headDir, {QStringLiteral("--import-branch"), file});
    ASSERT_EQ(imp.code, 0) << imp.err.toStdString();
    EXPECT_TRUE(imp.out.contains(QStringLiteral("бяха успешно добавени!")));
    EXPECT_TRUE(imp.out.contains(QStringLiteral("Договори: 30"))) << imp.out.toStdString();

    // a file changed on the way: refused, status 1, the reason on stderr
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes[bytes.size() - 30] = char(bytes[bytes.size() - 30] ^ 0x55);   // inside the signature in the comment
    f.seek(0);
    f.write(bytes);
    f.close();
    const Outcome bad = korvina(headDir, {QStringLiteral("--import-branch"), file});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Неуспешно добавяне на данни от архив"))) << bad.err.toStdString();

    const Outcome missing = korvina(headDir, {QStringLiteral("--import-branch"), files.filePath(QStringLiteral("none.texp"))});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Грешка при четене от файла!")));

    // the branch still knows its figures; the head office has one set of them
    TXMLSettings settings(headDir + QStringLiteral("/korvina.xdb"));
    Tdm dm(AppPaths::resolve(headDir, headDir), &settings);
    ASSERT_TRUE(dm.StartUp());
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from CONTRACTS where BRANCH_ID = 12")).toInt(), 30);
}

// Every batch option runs from cron with no screen, and none of them makes a
// shop where there is none.
TEST_F(BranchCommand, BatchOptionsNeedNoScreenAndRefuseAFolderWithoutADatabase)
{
    QTemporaryDir empty;
    const Outcome help = korvina(empty.path(), {QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--import-branch"))) << help.out.toStdString();

    const QString out = files.filePath(QStringLiteral("out"));
    QFile in(files.filePath(QStringLiteral("in.texp")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.close();
    const QList<QStringList> refused{
        {QStringLiteral("--export-branch"), out},
        {QStringLiteral("--import-branch"), in.fileName()},
        {QStringLiteral("--backup")},
        {QStringLiteral("--report"), QStringLiteral("TfrmRepCash"), QStringLiteral("--from"), QStringLiteral("01.12.2026"),
         QStringLiteral("--to"), QStringLiteral("02.12.2026"), QStringLiteral("--csv"), out},
    };
    for (const QStringList& args : refused) {
        SCOPED_TRACE(args.first().toStdString());
        const Outcome r = korvina(empty.path(), args);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("липсва"))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_TRUE(QDir(empty.path()).entryList({QStringLiteral("*.bvd000"), QStringLiteral("*.fdb")}, QDir::Files).isEmpty());
    }
}

// A file whose signature is forged costs the head office no more disk than
// a little before it is refused: a few hundred kilobytes that unpack to
// 300 MiB, imported by a program that may write no file larger than 64 MiB.
TEST_F(BranchCommand, AForgedFileIsRefusedBeforeItIsUnpacked)
{
    auto head = std::make_unique<TestDb::ShopSession>();
    ASSERT_TRUE(head->connect());
    head->dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '12', 12, 'Обект Русе')"));
    Exchange::SetBranchKey(*head->dm, 1, QStringLiteral("ключ-на-обект-12"));
    const QString headDir = head->dir.path();
    head->dm.reset();
    head->settings->Save();

    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot><info><date>01.12.2026 10:00:00</date>"
                     "<OBEKT_ID>12</OBEKT_ID></info><cash><cash_rec><NOTES>";
    xml += QByteArray(300 << 20, 'x');
    xml += "</NOTES></cash_rec></cash></dataroot>\n";
    const QString file = files.filePath(QStringLiteral("forged.texp"));
    {
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        zip_source_t* src = zip_source_buffer(z, xml.constData(), zip_uint64_t(xml.size()), 0);
        ASSERT_GE(zip_file_add(z, "data.xml", src, 0), 0);
        const QByteArray forged = QByteArray(Exchange::kHmacTag) + QByteArray(64, '0');
        zip_set_archive_comment(z, forged.constData(), zip_uint16_t(forged.size()));
        ASSERT_EQ(zip_close(z), 0);
    }
    ASSERT_LT(QFileInfo(file).size(), qint64(4) << 20);

    const Outcome r = korvina(headDir, {QStringLiteral("--import-branch"), file}, qint64(64) << 20);
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("не е подписан с ключа на обект 12"))) << r.err.toStdString();
}

} // namespace
