// The unattended exchange of a head office: the program started with
// --export-branch at the branch and --import-branch at the head office.
#include "DM.h"
#include "DemoShop.h"
#include "SecretBox.h"
#include "TestDb.h"
#include "exchange/BranchExchange.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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

    Outcome korvina(const QString& dataDir, const QStringList& args)
    {
        QProcess p;
        // The child gets the parent's environment with two changes: the offscreen platform lets it
        // start without a display, and XDG_CONFIG_HOME is the parent of the folder given to
        // setKeyFolder, so the child can open keys sealed by this process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KORVINA_BIN), QStringList{QStringLiteral("--data-dir"), dataDir} + args);
        Outcome r;
        // The limit is 240000 ms, four minutes. After kill() the second wait lets the process end
        // before QProcess is destroyed.
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // After a crash exitCode() has no meaning, hence -1.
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
    // The code 12 and the key must agree with the BRANCHES row and the SetBranchKey call below, or
    // the head office would not accept the file.
    branch->dm->WriteConfig(QStringLiteral("OBEKT_ID"), QStringLiteral("12"));
    Exchange::WriteBranchKey(*branch->dm, QStringLiteral("ключ-на-обект-12"));
    head->dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '12', 12, 'Обект Русе')"));
    Exchange::SetBranchKey(*head->dm, 1, QStringLiteral("ключ-на-обект-12"));
    branchDir = branch->dir.path();
    headDir = head->dir.path();
    // the program works on the folders alone
    branch->dm.reset();
    head->dm.reset();
    // Save comes before the first run because the child reads the branch's code and key from the
    // folder, not from this process. The two sessions live on to the end of the test, as dir is
    // their member.
    branch->settings->Save();

    const QString file = files.filePath(QStringLiteral("branch12.texp"));
    const Outcome exp = korvina(branchDir, {QStringLiteral("--export-branch"), file});
    ASSERT_EQ(exp.code, 0) << exp.err.toStdString();
    EXPECT_TRUE(QFile::exists(file));

    const Outcome imp = korvina(headDir, {QStringLiteral("--import-branch"), file});
    ASSERT_EQ(imp.code, 0) << imp.err.toStdString();
    EXPECT_TRUE(imp.out.contains(QStringLiteral("бяха успешно добавени!")));
    EXPECT_TRUE(imp.out.contains(QStringLiteral("Договори: 30"))) << imp.out.toStdString();

    // a file changed on the way: refused, status 1, the reason on stderr
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // XOR with a non-zero mask changes the byte whatever it held.
    bytes[bytes.size() - 30] = char(bytes[bytes.size() - 30] ^ 0x55);   // inside the signature in the comment
    // readAll left the position at the end; without the seek the bytes would be appended instead
    // of overwriting the file.
    f.seek(0);
    f.write(bytes);
    f.close();
    const Outcome bad = korvina(headDir, {QStringLiteral("--import-branch"), file});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Неуспешeно добавяне на данни от архив"))) << bad.err.toStdString();

    const Outcome missing = korvina(headDir, {QStringLiteral("--import-branch"), files.filePath(QStringLiteral("none.texp"))});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Грешка при четене от файла!")));

    // the branch still knows its figures; the head office has one set of them
    TXMLSettings settings(headDir + QStringLiteral("/korvina.xdb"));
    Tdm dm(AppPaths::resolve(headDir, headDir), &settings);
    ASSERT_TRUE(dm.StartUp());
    // Still the 30 of opt.contracts, after one accepted import and two refused ones.
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from CONTRACTS where BRANCH_ID = 12")).toInt(), 30);
}

} // namespace
