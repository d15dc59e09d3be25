#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TBaseDM;
class FbConnection;
class TXMLSettings;

// Backups of the shop's database made by the engine's backup service, with a
// note file beside each, and their restore. No windows here: the main
// window's actions, the restore window and the command line all call these.
namespace Backups {

// Runs the engine's long part of a backup or restore (it touches no dataset
// of the program, so a window may run it on a thread of its own and keep
// painting); the default runs it here and now.
using TLongWork = std::function<void(const std::function<void()>& work)>;

// "yyyymmdd_hhnn.DBbackup" of a moment.
QString FileNameFor(const QDateTime& when);
// The backups of a folder (the mask "????????_????.DBbackup"), newest first.
QStringList List(const QString& folder);
// "dd.mm.yyyyг. hh:nn" read from a backup's name.
QString DisplayText(const QString& fileName);
// The note file of a backup: the same name with ".txt".
QString NotePath(const QString& backupPath);
QString DefaultNote(const QString& backupPath, const QDateTime& when);
// The note as the restore window shows it; empty when there is none.
QString ReadNote(const QString& backupPath);
void WriteNote(const QString& backupPath, const QString& text);   // raises FbError when it cannot

// Whether backups can be made from this workstation: always with the local
// database; in network mode only where the server runs on this computer,
// because the server itself writes and reads the backup files. why tells the
// operator the reason when not.
bool Available(const TBaseDM& dm, QString* why = nullptr);

// Backs the database up into path. The file appears under its name only when
// the backup is complete and on the disk, replacing an older file of the same
// name in one step: a failed or killed backup leaves that file as it was. Raises FbError (the engine's words) on failure.
void BackupTo(TBaseDM& dm, const QString& path, const TLongWork& run = {});

// Restores a backup in place of the database. The backup is restored into a
// new file beside the database and checked (opened, every inactive index
// activated, every table read through, its version not newer than
// dm.SchemaVersion); only then is the database closed, kept as ".oldFDB" and
// replaced, and the connection opened again. Any failure leaves the database
// as it was; a kill at any point leaves a whole database under its name.
// Raises FbError on failure.
void Restore(TBaseDM& dm, const QString& backupPath, const TLongWork& run = {});

// Where a restore keeps the database it replaced: "NAME.oldFDB" beside it.
QString OldDatabasePath(const QString& databaseFile);

// What a killed backup or restore left behind, put right before the start
// touches the database (the folder's lock is held, so nothing of this folder
// is under way): the ".part" files of the backup folder and each database's
// ".restoring" are deleted; a database missing under its name while the
// restore's two files lie beside it (a kill between the renames of a file
// system without hard links) is put back from ".oldFDB"; an ".oldFDB" that is
// only a second name of the database (a kill before the swap) loses that
// name. Returns what the operator must be told, empty when nothing.
QString TidyAtStart(const QStringList& databaseFiles, const QString& backupFolder);

// Activates every inactive index of the attached database; returns how many.
int ActivateInactiveIndexes(FbConnection& conn);

// The newest of the last recorded backup and the backups in the folder; invalid when none.
QDateTime LastBackupTime(TXMLSettings* settings, const QString& folder);
void NoteBackupMade(TXMLSettings* settings, const QDateTime& when);

// The daily automatic backup: at the first start of each day (setting
// "DailyBackup", on unless "0"), into the backup folder under the usual name
// with a note that marks it automatic; only the last 30 automatic backups
// are kept. Returns the backup made, empty when none was due; raises on failure.
constexpr int kDailyBackupsKept = 30;
QString RunDailyBackup(TBaseDM& dm, const QDateTime& now, const TLongWork& run = {});
// Deletes the automatic backups (and their notes) beyond the newest kept ones.
void PruneDailyBackups(const QString& folder, int kept = kDailyBackupsKept);

} // namespace Backups
