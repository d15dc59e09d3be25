#include "MaintenanceFixture.h"
#include "demo/DemoShop.h"
#include "FileCopy.h"
#include "maintenance/Backups.h"
#include "maintenance/FbService.h"
#include "maintenance/SelectBackupToRestoreForm.h"
#include "db/FbError.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <unistd.h>
#include <QPushButton>

namespace {

class BackupRestore : public MaintenanceFixture {
protected:
    void SetUp() override
    {
        // The data module that the demo shop is written into comes from the base class, so this
        // call must be first.
        MaintenanceFixture::SetUp();
        DemoShopOptions opt;
        opt.contracts = 150;
        opt.years = 1;
        MakeDemoShop(*dm, opt, nullptr);
        // Commits the rows and keeps the transaction going. A backup reads over a connection of
        // its own and sees nothing that is not committed.
        dm->IBTransaction.commitRetaining();
        contracts = count(QStringLiteral("CONTRACTS"));
        payments = count(QStringLiteral("CONTRACT_PAYMENTS"));
        // damage deletes the payments; if there were none to begin with, their count could not
        // tell a restored database from a damaged one.
        ASSERT_GT(payments, 0);
    }
    // What a restore must bring back and what the tests change.
    void damage()
    {
        dm->ExecSQL(QStringLiteral("delete from CONTRACT_PAYMENTS"));
        dm->ExecSQL(QStringLiteral("update CLIENTS set FIRST_NAME = 'Сменено'"));
        // The damage is committed, so that it is in the database file itself and a rollback cannot
        // undo it.
        dm->IBTransaction.commitRetaining();
    }
    // Both kinds of damage must be gone: the deleted payments are back in full number and no
    // client has the changed name.
    bool asBefore() { return count(QStringLiteral("CONTRACT_PAYMENTS")) == payments && count(QStringLiteral("CLIENTS"), QStringLiteral("FIRST_NAME = 'Сменено'")) == 0; }
    // Where the replaced database is kept after a successful restore; after a failed one this file
    // must not exist.
    QString oldFile() const { return paths.file(QStringLiteral(".oldFDB")); }
    int contracts = 0, payments = 0;
};

TEST_F(BackupRestore, BackupThenRestoreFromTheMainWindowBringsTheRowsBack)
{
    // The note comes in with the suggested text and goes out changed through the reference; true
    // means that it is to be kept.
    MaintenanceUi::EditNote = [](const QString& caption, QString& note) {
        EXPECT_EQ(caption, QStringLiteral("Бележки към архив"));
        EXPECT_TRUE(note.startsWith(QStringLiteral("Архив база данни на ")));
        note = QStringLiteral("преди промените");
        return true;
    };
    trigger("actnBackup");
    ASSERT_EQ(backups().size(), 1) << texts().join(u'\n').toStdString();
    const QString backup = QDir(dm->BackupFolder).filePath(backups().first());
    EXPECT_EQ(Backups::ReadNote(backup), QStringLiteral("преди промените"));

    damage();
    // Makes sure that the damage can be seen at all, or the check after the restore would mean
    // nothing.
    ASSERT_FALSE(asBefore());
    // Emptied so that the message indexes below count from the start of the restore.
    seen.clear();
    // Yes to the question before the restore, then OK to the message that it is done.
    answers = {mrYes, mrOk};
    // Called where the window would run, with the window already filled; true stands for its OK
    // button.
    MaintenanceUi::RunRestoreWindow = [&](TfrmSelectBackupToRestore& w) {
        EXPECT_EQ(w.cbBackup->currentText(), Backups::DisplayText(backups().first()));
        EXPECT_EQ(w.mNote->toPlainText(), QStringLiteral("преди промените"));
        EXPECT_TRUE(w.lblLastBackup->text().startsWith(QStringLiteral("Последен архив: ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        return true;
    };
    trigger("actnRestore");
    // The second message, after the question. value() gives an empty text when there is none, so a
    // missing message fails the check without a crash.
    EXPECT_EQ(texts().value(1), QStringLiteral("Архивът е успешно възстановен!")) << texts().join(u'\n').toStdString();
    ASSERT_TRUE(dm->Connected());
    EXPECT_TRUE(asBefore());
    EXPECT_EQ(count(QStringLiteral("CONTRACTS")), contracts);
    // The damaged database is not thrown away but set aside.
    EXPECT_TRUE(QFile::exists(oldFile()));
    // the folder list of the window is kept
    EXPECT_EQ(settings->Section(QStringLiteral("SelectBackupToRestore"))->ReadString(QStringLiteral("Recent"), QString()),
              QDir::cleanPath(dm->BackupFolder));
}

TEST_F(BackupRestore, ABackupOfAnOlderVersionEndsTheProgramForItsUpdates)
{
    dm->WriteConfigById(101, QStringLiteral("10120"));
    dm->IBTransaction.commitRetaining();
    QDir().mkpath(dm->BackupFolder);
    Backups::BackupTo(*dm, QDir(dm->BackupFolder).filePath(QStringLiteral("20260101_1000.DBbackup")));
    dm->WriteConfigById(101, QStringLiteral("10171"));
    dm->IBTransaction.commitRetaining();
    MaintenanceUi::RunRestoreWindow = [](TfrmSelectBackupToRestore&) { return true; };
    answers = {mrYes, mrOk, mrOk};
    Tdm::ForceClose = false;
    trigger("actnRestore");
    EXPECT_EQ(dm->StoredSchemaVersion(), 10120);
    EXPECT_TRUE(Tdm::ForceClose);
    EXPECT_TRUE(texts().value(2).startsWith(QStringLiteral("Архивът е от по-стара версия на базата данни."))) << texts().join(u'\n').toStdString();
    Tdm::ForceClose = false;
}

TEST_F(BackupRestore, ARestoreThatFailsLeavesTheDatabaseAsItWas)
{
    QDir().mkpath(dm->BackupFolder);
    const QString good = QDir(dm->BackupFolder).filePath(QStringLiteral("20260101_1000.DBbackup"));
    Backups::BackupTo(*dm, good);
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    damage();

    enum Holder { Nobody, OtherWorkstation, OtherProgram };
    struct Case {
        const char* name;
        QByteArray content;
        Holder holder;
        const char* message;   // a part of the error's text
        const char* lead;      // how the text starts
    };
    const Case cases[] = {
        // the engine's words after a Bulgarian lead
        {"not a backup", QByteArray(4096, 'x'), Nobody, "expected backup description record",
         "Файлът не е архив на базата данни или е повреден.\nБазата данни остава непроменена."},
        {"cut in half", bytes.left(bytes.size() / 2), Nobody, "Архивът е непълен или повреден: възстановяването не завърши.", "Архивът е непълен"},
        {"another attachment", bytes, OtherWorkstation, "Базата се използва в момента и не може да бъде възстановена!", "Базата"},
        {"another program", bytes, OtherProgram, "Базата се използва в момента и не може да бъде възстановена!", "Базата"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("case.DBbackup"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        out.close();
        std::unique_ptr<TestDb::OtherWorkstation> other;
        if (c.holder == OtherWorkstation)
            other = std::make_unique<TestDb::OtherWorkstation>(paths.file(QStringLiteral(".bvd000")), QStringLiteral("select 1 from RDB$DATABASE"));
        // the engine's own console on the file, in a process of its own, waiting for input
        QProcess isql;
        if (c.holder == OtherProgram) {
            dm->Disconnect();   // until the console holds the file
            isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-u"), QStringLiteral("SYSDBA"), paths.file(QStringLiteral(".bvd000"))});
            ASSERT_TRUE(isql.waitForStarted());
            isql.write("select 'ready' from RDB$DATABASE;\n");
            for (int i = 0; i < 100 && !isql.readAllStandardOutput().contains("ready"); ++i) isql.waitForReadyRead(100);
        }
        try {
            Backups::Restore(*dm, file);
            ADD_FAILURE() << "restored";
        } catch (const FbError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.lead))) << e.message().toStdString();
        }
        other.reset();
        if (c.holder == OtherProgram) {
            isql.closeWriteChannel();
            isql.waitForFinished();
            ASSERT_TRUE(dm->Connect());
        }
        ASSERT_TRUE(dm->Connected());
        EXPECT_FALSE(asBefore());   // still the changed rows: nothing was replaced
        EXPECT_EQ(count(QStringLiteral("CONTRACTS")), contracts);
        EXPECT_FALSE(QFile::exists(oldFile()));
        EXPECT_FALSE(QFile::exists(paths.file(QStringLiteral(".bvd000.restoring"))));
    }
}

TEST_F(BackupRestore, EveryInactiveIndexIsActiveAfterARestore)
{
    // an index switched off by hand, not one of the program's list
    dm->ExecSQL(QStringLiteral("ALTER INDEX CONTRACT_PAYMENTS_IDX1 INACTIVE"));
    // In Firebird a change to an index takes effect with the commit, and it must be in the
    // database when the backup is made.
    dm->IBTransaction.commitRetaining();
    QDir().mkpath(dm->BackupFolder);
    const QString file = QDir(dm->BackupFolder).filePath(QStringLiteral("20260101_1000.DBbackup"));
    Backups::BackupTo(*dm, file);
    Backups::Restore(*dm, file);
    // The engine's own catalogue is asked about all indexes, so one that stayed switched off would
    // be found whatever its name.
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_INACTIVE = 1")).toInt(), 0);
}

TEST_F(BackupRestore, AFailedBackupIsToldAndWritesNoNote)
{
    // The chosen folder does not exist, so the backup cannot be created there.
    MaintenanceUi::PickFolder = [this](const QString& title, const QString&) {
        EXPECT_EQ(title, QStringLiteral("Изберете директория за архивиране"));
        return dir.filePath(QStringLiteral("no/such/folder"));
    };
    bool noteAsked = false;
    // The assignment is also the return value: it notes that the question was asked and answers it
    // with yes.
    MaintenanceUi::EditNote = [&](const QString&, QString&) { return noteAsked = true; };
    trigger("actnBackupTo");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, QStringLiteral("Грешка: Неуспех при създаване на архив на базата данни!"));
    EXPECT_FALSE(seen[0].details.isEmpty());   // the engine's words
    EXPECT_FALSE(noteAsked);
    // The backup must not have made the missing folders on its way: either "no" is not there or
    // there is nothing in it.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("no"))).isEmpty() || !QDir(dir.filePath(QStringLiteral("no"))).exists());
    EXPECT_TRUE(dm->Connected());
}

TEST_F(BackupRestore, ABackupIntoAChosenFolderSaysWhereItWent)
{
    const QString folder = dir.filePath(QStringLiteral("chosen"));
    QDir().mkpath(folder);
    MaintenanceUi::PickFolder = [&](const QString&, const QString&) { return folder; };
    MaintenanceUi::EditNote = [](const QString&, QString&) { return true; };
    trigger("actnBackupTo");
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.DBbackup")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, QStringLiteral("Архивът на базата данни е записан успешно:\r\n")
                                + QDir::toNativeSeparators(QDir(folder).filePath(files[0])));
}

TEST_F(BackupRestore, TheRestoreWindowListsTheBackupsOfAFolder)
{
    const QString folder = dir.filePath(QStringLiteral("b"));
    QDir().mkpath(folder);
    // Two names fit the pattern of date and time. The third has a year alone for a date, and the
    // fourth has another extension.
    for (const char* name : {"20240305_1407.DBbackup", "20240306_0901.DBbackup", "2024_1407.DBbackup", "20240305_1407.bak"}) {
        QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Backups::WriteNote(QDir(folder).filePath(QStringLiteral("20240305_1407.DBbackup")), QStringLiteral("бележка"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);

    // Two folders to choose from, the second one current, and an empty time for the last backup,
    // which the window words as none made.
    TfrmSelectBackupToRestore w({empty, folder}, folder, QDateTime());
    EXPECT_EQ(w.lblLastBackup->text(), QStringLiteral("Последен архив: няма направен архив"));
    ASSERT_EQ(w.cbBackup->count(), 2);   // only names of the mask, newest first
    // The date and time shown come from the name of the file: 20240306_0901 becomes 06.03.2024г.
    // 09:01. These files were all created just now, so their own times could not give this.
    EXPECT_EQ(w.cbBackup->itemText(0), QStringLiteral("06.03.2024г. 09:01"));
    EXPECT_EQ(w.cbBackup->itemText(1), QStringLiteral("05.03.2024г. 14:07"));
    EXPECT_EQ(w.mNote->toPlainText(), QStringLiteral("Няма записани бележки."));
    w.cbBackup->setCurrentIndex(1);
    EXPECT_EQ(w.lblFile->text(), QStringLiteral("20240305_1407.DBbackup"));
    // The note follows the choice: the first backup had none, the second has the one written
    // above.
    EXPECT_EQ(w.mNote->toPlainText(), QStringLiteral("бележка"));
    EXPECT_TRUE(w.btnOK->isEnabled());

    // deleting keeps the note
    seen.clear();
    answers = {mrYes};
    w.btnDelete->click();
    // The question shows the note, so that the operator can tell which backup is about to go.
    EXPECT_EQ(seen.value(0).text, QStringLiteral("Потвърдете изтриване?\n\r\n\rбележка"));
    EXPECT_EQ(w.cbBackup->count(), 1);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("20240305_1407.txt"))));

    // The first folder is the empty one. The list then holds a sentence instead of a backup, so
    // the buttons that act on a backup must be off.
    w.cbPath->setCurrentIndex(0);
    EXPECT_FALSE(w.cbBackup->isEnabled());
    EXPECT_EQ(w.cbBackup->currentText(), QStringLiteral("Не са намерени архиви!"));
    EXPECT_FALSE(w.btnOK->isEnabled());
    EXPECT_FALSE(w.btnDelete->isEnabled());

    // browsing adds a folder at the top; the list keeps 16
    for (int i = 0; i < 20; ++i) w.AddFolder(dir.filePath(QStringLiteral("f%1").arg(i)));
    // 20 folders are added to the two given, and the list is cut to its limit from the old end;
    // f19, added last, is first and current.
    EXPECT_EQ(w.Folders().size(), TfrmSelectBackupToRestore::kMaxFolders);
    EXPECT_EQ(w.Folders().first(), QDir::cleanPath(dir.filePath(QStringLiteral("f19"))));
    EXPECT_EQ(w.Folder(), w.Folders().first());
}

TEST_F(BackupRestore, TheDailyBackupIsMadeOnceADayAndKeepsTheLastThirty)
{
    // The time is handed in, so that days can pass without waiting.
    const QDateTime morning(QDate(2026, 12, 16), QTime(8, 30));
    const QString first = Backups::RunDailyBackup(*dm, morning);
    EXPECT_TRUE(QFile::exists(first));
    // An empty name means that no backup was made. One hour later is still 16 December, so there
    // is nothing to do.
    EXPECT_TRUE(Backups::RunDailyBackup(*dm, morning.addSecs(3600)).isEmpty());   // the same day
    EXPECT_FALSE(Backups::RunDailyBackup(*dm, morning.addDays(1)).isEmpty());
    settings->WriteBool(QStringLiteral("DailyBackup"), false);
    // Another new day, but with the setting switched off.
    EXPECT_TRUE(Backups::RunDailyBackup(*dm, morning.addDays(2)).isEmpty());
    ASSERT_EQ(backups().size(), 2);

    // 40 automatic backups and one of the operator's: the oldest automatic ones go
    const QString mark = Backups::ReadNote(first).section(u'\r', 0, 0);
    // What makes a backup an automatic one is the first line of its note, taken here from a real
    // one. The files themselves are empty, since just their names and notes count for the
    // clearing; they are dated 100 to 61 days before the real one.
    for (int i = 0; i < 40; ++i) {
        const QString p = QDir(dm->BackupFolder).filePath(Backups::FileNameFor(morning.addDays(-100 + i)));
        QFile(p).open(QIODevice::WriteOnly);
        Backups::WriteNote(p, mark);
    }
    const QString own = QDir(dm->BackupFolder).filePath(Backups::FileNameFor(morning.addDays(-200)));
    // The oldest of all, but without the mark in a note, so it must not be counted or deleted.
    QFile(own).open(QIODevice::WriteOnly);
    Backups::PruneDailyBackups(dm->BackupFolder);
    // 42 automatic backups, two real and 40 made here, are cut to 30; with the operator's own one
    // that makes 31.
    EXPECT_EQ(backups().size(), 31);
    EXPECT_TRUE(QFile::exists(own));
    // The two real backups are the newest of the automatic ones, so they stay.
    EXPECT_TRUE(QFile::exists(first));
}

TEST_F(BackupRestore, TheSnapshotCopyIsTheWholeFileAndAFailureLeavesTheTarget)
{
    const QString src = paths.file(QStringLiteral(".bvd000"));
    const QString dst = dir.filePath(QStringLiteral("copy"));
    // The program lets go of the database first, so that the file does not change while it is
    // copied and compared.
    dm->Disconnect();
    ASSERT_TRUE(CopyDatabaseFile(src, dst));
    QFile a(src), b(dst);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both files in full on a failure.
    EXPECT_TRUE(a.readAll() == b.readAll());
    EXPECT_FALSE(CopyDatabaseFile(dir.filePath(QStringLiteral("missing")), dst));
    // The copy made before is still there in its full size: the failed second copy has not emptied
    // the target.
    EXPECT_EQ(QFileInfo(dst).size(), QFileInfo(src).size());
}

// The program run from the command line, as a scheduled backup runs it.
TEST(MaintenanceCommandLine, BackupRestoreAndANewAdministratorPassword)
{
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::resolve(dir.path(), dir.path());
    TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
    // Runs the program to its end on this test's folder and gives its exit code, or -1 if it
    // crashed, which can then not be taken for a refusal with code 1.
    auto run = [&](const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.setProgram(QStringLiteral(KORVINA_BIN));
        // as a scheduler runs it: no screen at all
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variables that could give the program a screen are taken out, so a command that
        // tried to open a window would fail here.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.setArguments(QStringList{QStringLiteral("--data-dir"), dir.path()} + args);
        p.start();
        p.write(input);
        // Closing the input lets a program that reads from it see the end instead of waiting on.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // Opens a connection for one count and closes it again, so that the test never holds the
    // database while the program restores it.
    auto clients = [&] {
        FbConnection c;
        c.attach(TestDb::Embedded(paths.file(QStringLiteral(".bvd000"))));
        FbTransaction t(c);
        FbStatement s(t);
        s.prepare(QStringLiteral("select count(*) from CLIENTS"));
        s.execute();
        s.fetch();
        const int n = s.value(0).toInt();
        s.close();
        t.commit();
        c.detach();
        return n;
    };
    const QString file = dir.filePath(QStringLiteral("night.DBbackup"));
    EXPECT_EQ(run({QStringLiteral("--backup"), file}), 0);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("night.txt"))));
    // Without a name the program picks the folder Backup below the data folder and a name of its
    // own.
    EXPECT_EQ(run({QStringLiteral("--backup")}), 0);   // the backup folder and the usual name
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Backup"))).entryList({QStringLiteral("*.DBbackup")}).size(), 1);
    {
        // A client is added after the backup and tells the two states apart: 1 while the database
        // is the present one, 0 once the backup is back. The block ends with the connection
        // closed, before the next run of the program.
        FbConnection c;
        c.attach(TestDb::Embedded(paths.file(QStringLiteral(".bvd000"))));
        FbTransaction t(c);
        FbStatement s(t);
        s.prepare(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
                                 "values (1, 'А', 'Б', '1', 'В', 'Г', '1', 'В')"));
        s.execute();
        t.commit();
        c.detach();
    }
    const QString garbage = dir.filePath(QStringLiteral("garbage.DBbackup"));
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QByteArray(2048, 'z'));
    g.close();
    // A file that is no backup gives exit code 1, and the client is still there.
    EXPECT_EQ(run({QStringLiteral("--restore"), garbage}), 1);
    EXPECT_EQ(clients(), 1);
    EXPECT_EQ(run({QStringLiteral("--restore"), file}), 0);
    EXPECT_EQ(clients(), 0);

    // The new password is read from the input, not from the arguments; a bare line end is an empty
    // one and is refused.
    EXPECT_EQ(run({QStringLiteral("--reset-admin-password")}, QByteArray("\n")), 1);   // no empty password
    EXPECT_EQ(run({QStringLiteral("--reset-admin-password")}, QByteArray("нова-парола\n")), 0);
    // The settings are opened after the runs, so that they show what the program has left in them.
    TXMLSettings s(paths.file(QStringLiteral(".xdb")));
    Tdm dm(paths, &s);
    // A connection without the whole StartUp: the settings are read, turned into connection
    // parameters and then used, in this order.
    dm.ReadConnectionSettings();
    dm.ApplyConnectionParams();
    ASSERT_TRUE(dm.Connect());
    EXPECT_TRUE(dm.CheckLogin(QStringLiteral("admin"), QStringLiteral("нова-парола")));
    // The new password is in force, and an empty one does not open the account.
    EXPECT_FALSE(dm.CheckLogin(QStringLiteral("admin"), QString()));
    dm.Disconnect();
}

// ---------------------------------------------------------------------------
// The program on a data folder as a killed restore or backup left it.

struct Outcome {
    int code = -1;
    QString err;
};

// The program as cron starts it: no screen, no platform chosen.
Outcome korvina(const QString& dataDir, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KORVINA_BIN), QStringList{QStringLiteral("--data-dir"), dataDir} + args);
    Outcome r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void execIn(const QString& db, const QString& sql)
{
    FbConnection c;
    c.attach(TestDb::Embedded(db));
    FbTransaction t(c);
    FbStatement s(t);
    s.prepare(sql);
    s.execute();
    s.close();
    t.commit();
    c.detach();
}

// A shop database whose USERS table tells which one it is.
void makeShop(const QString& path, int mark)
{
    TestDb::MakeShopDatabase(path);
    execIn(path, QStringLiteral("update or insert into APP_CONFIG (KEY_ID, KEY_VALUE) values (77001, '%1') matching (KEY_ID)")
                     .arg(mark));
}

int markOf(const QString& path)
{
    FbConnection c;
    c.attach(TestDb::Embedded(path));
    int mark = 0;
    {
        FbTransaction t(c);
        FbStatement s(t);
        s.prepare(QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = 77001"));
        s.execute();
        if (s.fetch()) mark = s.value(0).toString().trimmed().toInt();
        s.close();
        t.commit();
    }
    c.detach();
    return mark;
}

struct KillPoint {
    const char* name;
    // makes the folder's files as the kill left them: the database before
    // the restore is marked 1, the restored one 2, an older ".oldFDB" 3
    std::function<void(const QString& db, const QString& fresh, const QString& old)> leave;
    int oldMark;   // what ".oldFDB" holds afterwards; 0: no such file
};

class KilledRestore : public ::testing::TestWithParam<KillPoint> {};

TEST_P(KilledRestore, TheNextRunFindsTheDatabaseWholeAndTheLeftoversGone)
{
    const KillPoint& k = GetParam();
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::resolve(dir.path(), dir.path());
    const QString db = paths.file(QStringLiteral(".bvd000"));
    k.leave(db, db + QStringLiteral(".restoring"), paths.file(QStringLiteral(".oldFDB")));
    // and a backup killed before its rename
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Backup"))));
    const QString part = dir.filePath(QStringLiteral("Backup/20260101_0101.DBbackup.part"));
    QFile p(part);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write(QByteArray(4096, 'x'));
    p.close();

    const Outcome r = korvina(dir.path(), {QStringLiteral("--backup")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("прекъснато"))) << r.err.toStdString();
    EXPECT_EQ(markOf(db), 1);
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".restoring")));
    EXPECT_FALSE(QFile::exists(part));
    const QString old = paths.file(QStringLiteral(".oldFDB"));
    EXPECT_EQ(QFile::exists(old), k.oldMark != 0);
    if (k.oldMark) {
        EXPECT_EQ(markOf(old), k.oldMark);
    }
    // the backup of this run is the whole database before the restore
    const QStringList made = Backups::List(dir.filePath(QStringLiteral("Backup")));
    ASSERT_EQ(made.size(), 1);
    const QString back = dir.filePath(QStringLiteral("check.bvd000"));
    TFbService(TestDb::Embedded(db)).Restore(dir.filePath(QStringLiteral("Backup/")) + made.first(), back);
    EXPECT_EQ(markOf(back), 1);
}

INSTANTIATE_TEST_SUITE_P(
    MaintenanceCommandLine, KilledRestore,
    ::testing::Values(
        // the service was still writing the new file
        KillPoint{"DuringTheRestoreService",
                  [](const QString& db, const QString& fresh, const QString& old) {
                      makeShop(db, 1);
                      makeShop(old, 3);
                      QFile f(fresh);
                      f.open(QIODevice::WriteOnly);
                      f.write(QByteArray(8192, '\0'));
                  },
                  3},
        // ".oldFDB" was made a second name of the database, the new file not yet renamed
        KillPoint{"BeforeTheSwap",
                  [](const QString& db, const QString& fresh, const QString& old) {
                      makeShop(db, 1);
                      makeShop(fresh, 2);
                      ASSERT_EQ(::link(QFile::encodeName(db).constData(), QFile::encodeName(old).constData()), 0);
                  },
                  0},
        // the database renamed away and the new one not yet in its place (a
        // file system without hard links, or an older program)
        KillPoint{"BetweenTheTwoRenames",
                  [](const QString& db, const QString& fresh, const QString& old) {
                      makeShop(old, 1);
                      makeShop(fresh, 2);
                      Q_UNUSED(db);
                  },
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaintenanceCommandLine, ARestoreRefusesTheBackupOfANewerDatabase)
{
    QTemporaryDir newer, here;
    const QString newerDb = AppPaths::resolve(newer.path(), newer.path()).file(QStringLiteral(".bvd000"));
    const QString db = AppPaths::resolve(here.path(), here.path()).file(QStringLiteral(".bvd000"));
    makeShop(newerDb, 2);
    execIn(newerDb, QStringLiteral("update APP_CONFIG set KEY_VALUE = '%1' where KEY_ID = 101").arg(Tdm::kSchemaVersion + 1));
    const QString file = newer.filePath(QStringLiteral("newer.DBbackup"));
    ASSERT_EQ(korvina(newer.path(), {QStringLiteral("--backup"), file}).code, 0);

    makeShop(db, 1);
    const Outcome r = korvina(here.path(), {QStringLiteral("--restore"), file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("по-нова версия"))) << r.err.toStdString();
    EXPECT_EQ(markOf(db), 1);
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".restoring")));
    EXPECT_FALSE(QFile::exists(AppPaths::resolve(here.path(), here.path()).file(QStringLiteral(".oldFDB"))));
}

} // namespace
