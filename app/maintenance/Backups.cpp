#include "Backups.h"
#include "AppGlobals.h"
#include "BaseDM.h"
#include "FbService.h"
#include "XMLSettings.h"
#include "ErrorText.h"
#include "FileCopy.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "grid/GridExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Backups {

namespace {

// Each question mark accepts any character, so a matching name need not hold a date;
// LastBackupTime checks the parsed value for that reason.
const char* const kMask = "????????_????.DBbackup";
const char* const kLastBackupKey = "LastBackupTime";
const char* const kDailyKey = "DailyBackup";
// Holds a date without a time, and only the daily run writes it; a backup made by a direct call to
// BackupTo does not count as the day's automatic one.
const char* const kLastDailyKey = "LastDailyBackup";

// The first line of the note of an automatic backup; pruning deletes only these.
QString dailyMark()
{
    return QStringLiteral("Автоматичен дневен архив на ") + ProgramTitle();
}

// A name cannot be bound as a statement parameter, so it is quoted into the SQL text. Padding is
// trimmed and inner quotes are doubled: A"B followed by blanks becomes "A""B".
QString identifier(const QString& name)
{
    QString n = name.trimmed();
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// Other attachments to the database: a restore must not pull the file from under them.
int otherAttachments(const FbConnectParams& params)
{
    FbConnection c;
    c.attach(params);
    int n = 0;
    {
        FbTransaction t(c);
        FbStatement s(t);
        // The connection opened for this query is left out of its own count, and so are the
        // engine's system attachments.
        s.prepare(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                 "and MON$SYSTEM_FLAG = 0"));
        s.execute();
        if (s.fetch()) n = s.value(0).toInt();
        s.close();
        t.commit();
    }
    c.detach();
    return n;
}

// A restore the engine refused, told in Bulgarian first; the engine's own
// words follow for the technician.
FbError restoreRefused(const FbError& e)
{
    constexpr long kCancelled = 335544794;    // isc_cancelled
    constexpr long kUnexpectedEof = 336330802;   // isc_gbak_unexp_eof
    constexpr long kReadError = 336330972;    // isc_gbak_read_error
    QString lead;
    if (e.has(kCancelled))
        lead = QStringLiteral("Възстановяването е прекъснато преди края.");
    else if (e.has(kUnexpectedEof) || e.has(kReadError) || e.message().contains(QLatin1String("end of file"), Qt::CaseInsensitive))
        lead = QStringLiteral("Архивът е непълен: файлът свършва преди края на данните и възстановяването не завърши.");
    else
        lead = QStringLiteral("Файлът не е архив на базата данни или е повреден.");
    return FbError(lead + QStringLiteral("\nБазата данни остава непроменена.\n\nСъобщение на сървъра: ") + e.message(), e);
}

// The check of a restored file before it may replace the database: it opens,
// every index is active, every table reads through to its last row and the
// schema version is there and not newer than knownVersion (0: any).
void checkRestored(const FbConnectParams& params, int knownVersion)
{
    FbConnection c;
    c.attach(params);
    {
        // The restore brings the database online only when it ran to the end;
        // one cut short (a backup file that ends too early) stays shut down.
        FbTransaction t(c);
        FbStatement s(t);
        s.prepare(QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE"));
        s.execute();
        const int mode = s.fetch() ? s.value(0).toInt() : -1;
        s.close();
        t.commit();
        if (mode != 0) throw FbError(QStringLiteral("Архивът е непълен или повреден: възстановяването не завърши."));
    }
    ActivateInactiveIndexes(c);
    FbTransaction t(c);
    QStringList tables;
    {
        FbStatement s(t);
        s.prepare(QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                 "and RDB$VIEW_BLR is null and RDB$RELATION_TYPE = 0"));
        s.execute();
        while (s.fetch()) tables << s.value(0).toString().trimmed();
    }
    if (!tables.contains(QStringLiteral("APP_CONFIG")))
        throw FbError(QStringLiteral("Възстановеният файл не е база данни на програмата."));
    if (knownVersion > 0) {
        // an older program would run its own idea of the schema over a newer one
        FbStatement s(t);
        s.prepare(QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = 101"));
        s.execute();
        bool ok = false;
        const int version = s.fetch() ? s.value(0).toString().trimmed().toInt(&ok) : 0;
        s.close();
        if (ok && version > knownVersion)
            throw FbError(QStringLiteral("Архивът е направен от по-нова версия на програмата (версия на базата данни %1, "
                                         "а тази програма познава до версия %2).\nВъзстановяването е отказано; базата данни "
                                         "остава непроменена. Обновете програмата и опитайте отново.")
                              .arg(version)
                              .arg(knownVersion));
    }
    for (const QString& table : tables) {
        FbStatement s(t);
        s.prepare(QStringLiteral("select count(*) from %1").arg(identifier(table)));   // names from the system tables
        s.execute();
        s.fetch();
    }
    t.commit();
    c.detach();
}

QByteArray bytes(const QString& path) { return QFile::encodeName(path); }

// The rename of a file is durable only once its folder is on the disk too.
void syncFolder(const QString& file)
{
    const int fd = ::open(bytes(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Puts fresh under the name db and keeps the database that was there as old,
// so that at every moment, a kill included, a whole database has the name db:
// old becomes a second name of the database first, then fresh replaces db in
// one rename. A file system without hard links gets the two renames one after
// the other; a kill between them leaves no db but both whole files, which the
// next start finds and puts back (TidyAtStart). False when the swap cannot be
// done; db is then as it was.
bool swapIn(const QString& fresh, const QString& db, const QString& old)
{
    const QByteArray f = bytes(fresh), d = bytes(db), o = bytes(old);
    if (!QFileInfo::exists(db)) return ::rename(f.constData(), d.constData()) == 0;
    if (::link(d.constData(), o.constData()) == 0) {
        if (::rename(f.constData(), d.constData()) == 0) return true;
        ::unlink(o.constData());
        return false;
    }
    if (::rename(d.constData(), o.constData()) != 0) return false;
    if (::rename(f.constData(), d.constData()) == 0) return true;
    ::rename(o.constData(), d.constData());
    return false;
}

QString hostName()
{
    // One byte is held back from gethostname and the buffer starts zeroed, so a name cut to fit
    // still ends in a zero.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return QString::fromLocal8Bit(buf);
}

bool isLocalHost(const QString& host)
{
    QString h = host.trimmed();
    const qsizetype slash = h.indexOf(u'/');   // "host/port"
    if (slash >= 0) h = h.left(slash);
    if (h.startsWith(u'[') && h.endsWith(u']')) h = h.mid(1, h.size() - 2);
    // An empty host counts as local. It is tested first, so the empty result of a failed
    // hostName() can never match by accident.
    return h.isEmpty() || h.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || h == QLatin1String("127.0.0.1")
        || h == QLatin1String("::1") || h.compare(hostName(), Qt::CaseInsensitive) == 0;
}

} // namespace

QString FileNameFor(const QDateTime& when)
{
    // Year first and fixed width make name order the same as time order, which List relies on. 15
    // March 2024 at 09:30:42 gives 20240315_0930.DBbackup; the seconds are dropped.
    return when.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".DBbackup");
}

QStringList List(const QString& folder)
{
    // QDir takes an empty path as the current directory, which would list unrelated files.
    if (folder.isEmpty()) return {};
    QStringList names = QDir(folder).entryList({QString::fromLatin1(kMask)}, QDir::Files, QDir::Name | QDir::Reversed);
    return names;
}

// The positions are fixed and not checked: 20240315_0930.DBbackup gives 15.03.2024г. 09:30.
QString DisplayText(const QString& n)
{
    // characters 7-8, 5-6, 1-4, 10-11, 12-13 of the name
    return n.mid(6, 2) + u'.' + n.mid(4, 2) + u'.' + n.mid(0, 4) + QStringLiteral("г. ") + n.mid(9, 2) + u':' + n.mid(11, 2);
}

QString NotePath(const QString& backupPath)
{
    const QFileInfo fi(backupPath);
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".txt"));
}

QString DefaultNote(const QString& backupPath, const QDateTime& when)
{
    return QStringLiteral("Архив база данни на ") + ProgramTitle() + QStringLiteral("\r\n\r\nдата: ")
        + when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral("\r\nфайл: ") + QDir::toNativeSeparators(backupPath);
}

QString ReadNote(const QString& backupPath)
{
    QFile f(NotePath(backupPath));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // At most 1 MiB is read, which bounds the memory used if the file beside the backup is
    // something else.
    return GridExport::FromWin1251(f.read(1024 * 1024));
}

void WriteNote(const QString& backupPath, const QString& text)
{
    // QSaveFile writes to a temporary file and replaces the note only on commit, so a failed write
    // leaves an earlier note intact.
    QSaveFile f(NotePath(backupPath));
    if (!f.open(QIODevice::WriteOnly) || f.write(GridExport::ToWin1251(text)) < 0 || !f.commit())
        throw FbError(QStringLiteral("Бележката към архива не е записана: %1").arg(f.errorString()));
}

bool Available(const TBaseDM& dm, QString* why)
{
    if (dm.LocalMode) return true;
    const TFbService svc(dm.ConnectParams());
    // In network mode a local host name is not enough: the database file must also be visible here
    // under an absolute path, since this process itself renames and removes files next to it.
    if (isLocalHost(svc.Host()) && QFileInfo(svc.DatabaseFile()).isAbsolute() && QFileInfo::exists(svc.DatabaseFile()))
        return true;
    if (why)
        *why = QStringLiteral("Архивите се правят и възстановяват само на компютъра, на който работи сървърът на базата данни "
                              "(\"%1\"), защото сървърът сам записва и чете файловете на архивите.\n"
                              "Стартирайте архивирането на този компютър.")
                   .arg(dm.ServerName);
    return false;
}

void BackupTo(TBaseDM& dm, const QString& path, const TLongWork& run)
{
    // what the idle commit has not made durable yet goes into the backup too
    if (dm.Connected() && dm.IBTransaction.isActive() && !dm.IBTransaction.inUnit()) dm.IBTransaction.commitRetaining();
    const TFbService svc(dm.ConnectParams());
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    try {
        const auto work = [&] { svc.Backup(svc.DatabaseFile(), part); };
        if (run) run(work);
        else work();
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    if (!QFileInfo(part).isFile() || QFileInfo(part).size() == 0) {
        QFile::remove(part);
        throw FbError(QStringLiteral("Архивът не е създаден: \"%1\".").arg(QDir::toNativeSeparators(path)));
    }
    // Two backups in one minute: the later one wins, as its name says. The
    // rename replaces the older file in one step, so there is never a moment
    // with neither of them; the data is on the disk before the name says so.
    SyncFile(part);
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        throw FbError(QStringLiteral("Архивът не може да бъде записан като \"%1\".").arg(QDir::toNativeSeparators(path)));
    }
    syncFolder(path);
    NoteBackupMade(dm.Settings(), QDateTime::currentDateTime());
}

int ActivateInactiveIndexes(FbConnection& conn)
{
    FbTransaction t(conn);
    QStringList names;
    {
        FbStatement s(t);
        s.prepare(QStringLiteral("select RDB$INDEX_NAME from RDB$INDICES where RDB$INDEX_INACTIVE = 1 "
                                 "and coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by RDB$INDEX_NAME"));
        s.execute();
        while (s.fetch()) names << s.value(0).toString().trimmed();
    }
    for (const QString& idx : names) {
        try {
            FbStatement s(t);
            s.prepare(QStringLiteral("ALTER INDEX %1 ACTIVE").arg(identifier(idx)));
            s.execute();
        } catch (const FbError& e) {
            throw FbError(QStringLiteral("Индексът \"%1\" не може да бъде включен.\n\nСъобщение на сървъра: %2").arg(idx, e.message()), e);
        }
    }
    t.commit();
    return int(names.size());
}

void Restore(TBaseDM& dm, const QString& backupPath, const TLongWork& run)
{
    if (!QFileInfo(backupPath).isFile())
        throw FbError(QStringLiteral("Архивът \"%1\" не е намерен.").arg(QDir::toNativeSeparators(backupPath)));
    const TFbService svc(dm.ConnectParams());
    const QString db = svc.DatabaseFile();
    const QString fresh = db + QStringLiteral(".restoring");
    const QString old = OldDatabasePath(db);

    QFile::remove(fresh);   // left by a restore that was killed
    try {
        const auto work = [&] {
            try {
                svc.Restore(backupPath, fresh);
            } catch (const FbError& e) {
                throw restoreRefused(e);
            }
            checkRestored(svc.ParamsFor(fresh), dm.SchemaVersion);
            SyncFile(fresh);
        };
        if (run) run(work);
        else work();
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }

    const bool wasConnected = dm.Connected();
    try {
        if (wasConnected) dm.Disconnect();
        int others = 0;
        try {
            if (QFileInfo::exists(db)) others = otherAttachments(svc.ParamsFor(db));
        } catch (const FbError& e) {
            // another program holds the file for itself
            if (ClassifyError(e) != TErrorKind::DatabaseInUse) throw;
            others = 1;
        }
        if (others > 0) throw FbError(QStringLiteral("Базата се използва в момента и не може да бъде възстановена!"));
        QFile::remove(old);
        if (!swapIn(fresh, db, old)) throw FbError(QStringLiteral("Възстановената база не може да заеме мястото на старата."));
        syncFolder(db);
    } catch (...) {
        QFile::remove(fresh);
        if (wasConnected) dm.Connect();
        throw;
    }
    if (wasConnected && !dm.Connect())
        throw FbError(QStringLiteral("Базата е възстановена, но връзката с нея не е отворена."));
}

QString OldDatabasePath(const QString& databaseFile)
{
    const QFileInfo fi(databaseFile);
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".oldFDB"));
}

QString TidyAtStart(const QStringList& databaseFiles, const QString& backupFolder)
{
    if (!backupFolder.isEmpty()) {
        const QDir folder(backupFolder);
        for (const QString& name : folder.entryList({QString::fromLatin1(kMask) + QStringLiteral(".part")}, QDir::Files))
            QFile::remove(folder.filePath(name));
    }
    const QString interrupted = QStringLiteral("Възстановяването на базата данни от архив е било прекъснато.\n");
    const QString again = QStringLiteral("Ако все още е нужно, възстановете архива отново.");
    QStringList told;
    for (const QString& db : databaseFiles) {
        const QString fresh = db + QStringLiteral(".restoring");
        const QString old = OldDatabasePath(db);
        const bool hasDb = QFileInfo::exists(db), hasFresh = QFileInfo::exists(fresh), hasOld = QFileInfo::exists(old);
        if (!hasDb && hasFresh && hasOld) {
            // a kill between the two renames: the database before the restore is whole
            if (::rename(bytes(old).constData(), bytes(db).constData()) != 0) {
                told << interrupted
                        + QStringLiteral("Базата данни „%1“ липсва, а предишната е запазена като „%2“.\n"
                                         "Преименувайте „%2“ на „%1“ и стартирайте програмата отново.")
                              .arg(QDir::toNativeSeparators(db), QDir::toNativeSeparators(old));
                continue;
            }
            syncFolder(db);
            QFile::remove(fresh);
            told << interrupted + QStringLiteral("Базата данни е върната такава, каквато беше преди него. ") + again;
            continue;
        }
        bool cut = false;
        if (hasFresh) {
            // a restore that never reached the swap: the file is unchecked
            QFile::remove(fresh);
            cut = hasDb;
        }
        struct stat a {}, b {};
        if (hasDb && hasOld && ::stat(bytes(db).constData(), &a) == 0 && ::stat(bytes(old).constData(), &b) == 0
            && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            // only a second name of the database itself: the swap never came
            ::unlink(bytes(old).constData());
            cut = true;
        }
        if (cut) told << interrupted + QStringLiteral("Базата данни е такава, каквато беше преди него. ") + again;
    }
    return told.join(u'\n');
}

QDateTime LastBackupTime(TXMLSettings* settings, const QString& folder)
{
    QDateTime last;
    if (settings) last = QDateTime::fromString(settings->ReadString(QString::fromLatin1(kLastBackupKey), QString()), Qt::ISODate);
    const QStringList names = List(folder);
    if (!names.isEmpty()) {
        const QDateTime newest = QDateTime::fromString(names.first().left(13), QStringLiteral("yyyyMMdd_HHmm"));
        // The recorded time has seconds and the name does not, so for one backup the record wins:
        // 09:30:42 against 09:30:00. The name wins when a newer file was put in the folder without
        // being recorded here.
        if (newest.isValid() && (!last.isValid() || newest > last)) last = newest;
    }
    return last;
}

void NoteBackupMade(TXMLSettings* settings, const QDateTime& when)
{
    if (!settings) return;
    settings->WriteString(QString::fromLatin1(kLastBackupKey), when.toString(Qt::ISODate));
    settings->Save();
}

QString RunDailyBackup(TBaseDM& dm, const QDateTime& now, const TLongWork& run)
{
    TXMLSettings* settings = dm.Settings();
    if (!settings || !settings->ReadBool(QString::fromLatin1(kDailyKey), true)) return {};
    const QString today = now.date().toString(Qt::ISODate);
    // Compares calendar dates, not elapsed hours: a backup at 23:50 does not stop another at
    // 00:10.
    if (settings->ReadString(QString::fromLatin1(kLastDailyKey), QString()) == today) return {};
    QString why;
    if (!Available(dm, &why)) return {};
    if (!QDir().mkpath(dm.BackupFolder)) throw FbError(QStringLiteral("Грешка: Неуспех при създаване на директория за архиви!"));
    const QString path = QDir(dm.BackupFolder).filePath(FileNameFor(now));
    BackupTo(dm, path, run);
    WriteNote(path, dailyMark() + QStringLiteral("\r\n\r\nдата: ") + now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                        + QStringLiteral("\r\nфайл: ") + QDir::toNativeSeparators(path));
    // Written only after both the backup and its note succeeded; an exception before this point
    // leaves the day open, so the next call tries again.
    settings->WriteString(QString::fromLatin1(kLastDailyKey), today);
    settings->Save();
    PruneDailyBackups(dm.BackupFolder);
    return path;
}

void PruneDailyBackups(const QString& folder, int kept)
{
    int seen = 0;
    const QString mark = dailyMark();
    for (const QString& name : List(folder)) {   // newest first
        const QString path = QDir(folder).filePath(name);
        // A missing or unreadable note reads as empty and does not match, so such a backup stays
        // too. The mark contains the program's display name, so notes written under another name
        // no longer match.
        if (!ReadNote(path).startsWith(mark)) continue;   // the operator's own backups stay
        // Only marked backups are counted. With kept = 2 and, newest first, automatic, manual,
        // automatic, automatic, the last one reaches 3 and is deleted.
        if (++seen <= kept) continue;
        QFile::remove(path);
        QFile::remove(NotePath(path));
    }
}

} // namespace Backups
