#include "data/DM.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "TestDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Records what the program would have shown.
struct Recorder {
    // Holds system errors as caption, bar and text, and plain messages as the text alone, in the
    // order they came.
    QStringList errors;
    QStringList questions;
    // Reply given to each question; false unless a test changes it.
    bool answer = false;
    MessageSink saved;
    // Takes over the shared handlers on construction and gives the old ones back on destruction.
    // The handlers point to this object, so it must not be copied or moved while they are in
    // place.
    Recorder()
    {
        saved = Messages();
        Messages().systemError = [this](const QString& c, const QString& t) { errors << c + u'|' + t; };
        Messages().confirm = [this](const QString& t) { questions << t; return answer; };
        Messages().message = [this](MsgKind, const QString& t) { errors << t; };
    }
    ~Recorder() { Messages() = saved; }
};

// The recorder is a member, so it already listens when SetUp() runs, and it is the first member
// destroyed.
class Gate : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
        paths = AppPaths::resolve(dir.filePath(QStringLiteral("data")), QString());
    }
    // One run of the program: the settings file is read at start and saved at the end.
    bool run(const std::function<void(Tdm&)>& whileRunning = {})
    {
        TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
        bool ok;
        {
            // The inner block destroys the module before the settings are saved, so what it writes
            // to them on its way out still reaches the file. It also closes the module before a
            // test looks at the files.
            Tdm dm(paths, &settings);
            ok = dm.StartUp();
            // The callback is skipped after a failed start, so a test that relies on checks inside
            // it must also assert the result of run().
            if (ok && whileRunning) whileRunning(dm);
        }
        settings.Save();
        return ok;
    }
    QTemporaryDir dir;
    AppPaths paths;
    Recorder rec;
};

TEST_F(Gate, FirstStartCreatesTheDatabaseAndTheSettingsFile)
{
    ASSERT_TRUE(run([](Tdm& dm) {
        EXPECT_TRUE(dm.Connected());
        EXPECT_EQ(dm.StoredSchemaVersion(), 10206);
        EXPECT_EQ(dm.UserName, QStringLiteral("Default"));
    })) << rec.errors.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(paths.file(QStringLiteral(".bvd000"))));
    EXPECT_TRUE(QFile::exists(paths.file(QStringLiteral(".bvd000.nachalna"))));
    QFile xdb(paths.file(QStringLiteral(".xdb")));
    ASSERT_TRUE(xdb.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xdb.readAll().contains("<dataroot"));
    EXPECT_TRUE(rec.errors.isEmpty());
    EXPECT_TRUE(TXMLSettings(paths.file(QStringLiteral(".xdb"))).ReadBool(QStringLiteral("db_created"), false));
}

// With the mark set and no database file present, the start must fail with one error naming the
// expected path, and no empty database may take the place of the lost one.
TEST_F(Gate, AFolderThatHadADatabaseNeverGetsANewEmptyOne)
{
    {
        TXMLSettings s(paths.file(QStringLiteral(".xdb")));
        s.WriteBool(QStringLiteral("db_created"), true);   // left by an earlier start
        ASSERT_TRUE(s.Save());
    }
    EXPECT_FALSE(run());
    ASSERT_EQ(rec.errors.size(), 1);
    EXPECT_TRUE(rec.errors[0].startsWith(QStringLiteral("Грешка|Базата данни „")));
    EXPECT_TRUE(rec.errors[0].contains(paths.file(QStringLiteral(".bvd000"))));
    EXPECT_FALSE(QFile::exists(paths.file(QStringLiteral(".bvd000"))));
    EXPECT_FALSE(QFile::exists(paths.file(QStringLiteral(".fdb"))));
}

// A database under the .fdb name is moved to .bvd000 and opened, not copied: the old name must be
// gone afterwards.
TEST_F(Gate, AnFdbBesideTheProgramIsRenamedAndOpened)
{
    TestDb::MakeShopDatabase(paths.file(QStringLiteral(".fdb")));
    ASSERT_TRUE(run([](Tdm& dm) { EXPECT_TRUE(dm.DatabasePath.endsWith(QStringLiteral(".bvd000"))); }));
    EXPECT_FALSE(QFile::exists(paths.file(QStringLiteral(".fdb"))));
    EXPECT_TRUE(QFile::exists(paths.file(QStringLiteral(".bvd000"))));
    // a database of an older install is marked as well
    EXPECT_TRUE(TXMLSettings(paths.file(QStringLiteral(".xdb"))).ReadBool(QStringLiteral("db_created"), false));
}

TEST_F(Gate, UnreadableVersionCountsAsOlderThanTheFormatOfVersionOneSix)
{
    TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
    {
        FbConnection c;
        c.attach(TestDb::Embedded(paths.file(QStringLiteral(".bvd000"))));
        FbTransaction t(c);
        FbStatement st(t);
        st.prepare(QStringLiteral("update APP_CONFIG set KEY_VALUE = 'abc' where KEY_ID = 101"));
        st.execute();
        t.commit();
        // Commits and lets go of the file before run() opens it; otherwise the changed version
        // might not be seen.
        c.detach();
    }
    // a version that is not a number counts as 10000: too old for the update list
    EXPECT_FALSE(run());
    // Two reports are expected in this order: the plain message about the old format, then system
    // error 401.
    ASSERT_EQ(rec.errors.size(), 2) << rec.errors.join(u'\n').toStdString();
    EXPECT_EQ(rec.errors[0], QStringLiteral("Базата данни е със стар формат! Необходимо е да се обнови с версия 1.6 на програмата!"));
    EXPECT_TRUE(rec.errors[1].startsWith(QStringLiteral("Грешка: 401|")));
    // the copy made before updating carries the old version
    EXPECT_TRUE(QFile::exists(paths.file(QStringLiteral(".bvd000.10000"))));
}

// A file of 20000 equal bytes is no Firebird database. The start must report error 001 and leave
// the file at its full size, neither replaced nor emptied.
TEST_F(Gate, UnreadableDatabaseSaysSoAndEnds)
{
    QDir().mkpath(paths.dataFolder);
    QFile f(paths.file(QStringLiteral(".bvd000")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, 'x'));
    f.close();
    EXPECT_FALSE(run());
    ASSERT_FALSE(rec.errors.isEmpty());
    EXPECT_TRUE(rec.errors[0].startsWith(QStringLiteral("Грешка: 001|")));
    // nothing of the file is lost
    EXPECT_EQ(QFileInfo(paths.file(QStringLiteral(".bvd000"))).size(), 20000);
}

TEST_F(Gate, UncleanExitIsNoticedOnceWithAutoBackup)
{
    {
        TXMLSettings s(paths.file(QStringLiteral(".xdb")));
        s.WriteBool(QStringLiteral("AutoBackup"), true);
        // Start and shutdown marks that differ, here 5 and 9, mean an unclean end; after a clean
        // one they are equal.
        s.WriteInteger(QStringLiteral("StartupSeed"), 5);
        s.WriteInteger(QStringLiteral("ShutdownSeed"), 9);   // the last session did not end cleanly
        s.Save();
    }
    ASSERT_TRUE(run());
    // The recorder answers no, and the start still goes on.
    EXPECT_EQ(rec.questions.size(), 1);
    EXPECT_TRUE(rec.questions.value(0).startsWith(QStringLiteral("Работата в последната сесия")));
    TXMLSettings after(paths.file(QStringLiteral(".xdb")));
    // The default is the old value 5, so a missing key would fail this check too.
    EXPECT_NE(after.ReadInteger(QStringLiteral("StartupSeed"), 5), 5);
    // The two defaults differ, 0 and 1, so the check cannot pass when both keys are missing.
    EXPECT_EQ(after.ReadInteger(QStringLiteral("StartupSeed"), 0), after.ReadInteger(QStringLiteral("ShutdownSeed"), 1));
    ASSERT_TRUE(run());
    EXPECT_EQ(rec.questions.size(), 1);   // a clean exit asks nothing next time
}

// The shutdown mark is written even though the backup setting is absent, and the run must not add
// that setting by itself.
TEST_F(Gate, WithoutAutoBackupNoQuestionButTheExitMarkIsWritten)
{
    ASSERT_TRUE(run());
    EXPECT_TRUE(rec.questions.isEmpty());
    TXMLSettings after(paths.file(QStringLiteral(".xdb")));
    EXPECT_TRUE(after.KeyExists(QStringLiteral("ShutdownSeed")));
    EXPECT_FALSE(after.KeyExists(QStringLiteral("AutoBackup")));
}

// ClockCheck() compares the time it is given with the one stored by the previous call, not with
// the latest ever seen, and asks for the program to close when the step back is over 1800 seconds.
TEST_F(Gate, ClockMovedBackMoreThanHalfAnHourClosesTheProgram)
{
    ASSERT_TRUE(run([](Tdm& dm) {
        const qint64 base = 4'000'000'000LL;   // after 2038: the count is 64-bit
        // ForceClose is static and outlives the module, so it is cleared before the check and
        // again after it for the tests that follow.
        Tdm::ForceClose = false;
        dm.ClockCheck(base);
        EXPECT_EQ(dm.ReadConfig(QStringLiteral("local.time"), QString()), QString::number(base));
        // Exactly 1800 seconds back is still allowed, and the earlier time, 3999998200, becomes
        // the new stored value.
        dm.ClockCheck(base - 1800);
        EXPECT_FALSE(Tdm::ForceClose);
        EXPECT_EQ(dm.ReadConfig(QStringLiteral("local.time"), QString()), QString::number(base - 1800));
        // Gives 3999996399, which is 1801 seconds before the stored value and so one second over
        // the limit.
        dm.ClockCheck(base - 1800 - 1801);
        EXPECT_TRUE(Tdm::ForceClose);
        Tdm::ForceClose = false;
    }));
}

} // namespace
