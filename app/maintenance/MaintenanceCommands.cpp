#include "MaintenanceCommands.h"
#include "Backups.h"
#include "data/DM.h"
#include "db/FbError.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

// Writes UTF-8 whatever the console's own encoding, and flushes at once so that lines keep their
// order when both streams go to one file.
void out(FILE* f, const QString& text)
{
    std::fprintf(f, "%s\n", text.toUtf8().constData());
    std::fflush(f);
}

int backup(Tdm& dm, const QString& file)
{
    QString path = file;
    if (path.isEmpty()) {
        if (!QDir().mkpath(dm.BackupFolder)) {
            out(stderr, QStringLiteral("Грешка: Неуспех при създаване на директория за архиви!"));
            return 1;
        }
        path = QDir(dm.BackupFolder).filePath(Backups::FileNameFor(QDateTime::currentDateTime()));
    }
    // A relative name is resolved against the process's current folder before the path is handed
    // on and printed.
    path = QFileInfo(path).absoluteFilePath();
    const QDateTime now = QDateTime::currentDateTime();
    Backups::BackupTo(dm, path);
    Backups::WriteNote(path, Backups::DefaultNote(path, now));
    out(stdout, QDir::toNativeSeparators(path));
    return 0;
}

int resetAdminPassword(Tdm& dm)
{
    QTextStream in(stdin);
    const QString pass = TBaseDM::StripApostrophes(in.readLine());
    // The check runs on the stripped text, so a line that StripApostrophes leaves empty is refused
    // before the database is opened.
    if (pass.isEmpty()) {
        out(stderr, QStringLiteral("Новата парола се подава на първия ред на стандартния вход; празна парола не се приема."));
        return 1;
    }
    if (!dm.Connect()) return 1;
    // Only the administrator with the lowest ID is changed: with IDs 3 and 8, number 3 gets the
    // new password.
    const QVariantList admin = dm.SelectValues(QStringLiteral("select first 1 ID, LOGIN from USERS where USER_TYPE = 1 order by ID"));
    if (admin.isEmpty()) {
        out(stderr, QStringLiteral("В базата няма администратор."));
        dm.Disconnect();
        return 1;
    }
    dm.ExecSQL(QStringLiteral("update USERS set PASS = :PASS where ID = :ID"),
               {{QStringLiteral("PASS"), dm.PasswordTransform(pass)}, {QStringLiteral("ID"), admin.value(0)}});
    // The change must be committed before the connection closes, and success is reported only
    // after that.
    dm.IBTransaction.commitRetaining();
    dm.Disconnect();
    out(stdout, QStringLiteral("Паролата на администратора \"%1\" е сменена.").arg(admin.value(1).toString()));
    return 0;
}

} // namespace

bool IsMaintenanceCommand(const TMaintenanceCommand& c)
{
    return c.backup || !c.restoreFile.isEmpty() || c.resetAdminPassword;
}

int RunMaintenanceCommand(const TMaintenanceCommand& c, const AppPaths& paths, TXMLSettings& settings)
{
    Tdm dm(paths, &settings);
    dm.ReadConnectionSettings();
    dm.ApplyConnectionParams();
    // Only in local mode is the path one that this machine can check.
    if (dm.LocalMode && !QFileInfo::exists(dm.DatabasePath)) {
        out(stderr, QStringLiteral("Базата данни \"%1\" липсва.").arg(QDir::toNativeSeparators(dm.DatabasePath)));
        return 1;
    }
    try {
        // When several commands are set, the password goes first, then the backup. The restore is
        // what remains without a test of its own, so call this only when IsMaintenanceCommand is
        // true.
        if (c.resetAdminPassword) {
            // whoever may write the data folder may also replace the database: the same trust
            if (!QFileInfo(paths.dataFolder).isWritable()) {
                out(stderr, QStringLiteral("Нямате право на запис в папката с данни."));
                return 1;
            }
            return resetAdminPassword(dm);
        }
        QString why;
        if (!Backups::Available(dm, &why)) {
            out(stderr, why);
            return 1;
        }
        if (c.backup) return backup(dm, c.backupFile);
        Backups::Restore(dm, QFileInfo(c.restoreFile).absoluteFilePath());
        out(stdout, QStringLiteral("Архивът е успешно възстановен!"));
        return 0;
    } catch (const FbError& e) {
        out(stderr, (c.backup ? QStringLiteral("Грешка: Неуспех при създаване на архив на базата данни!")
                              : QStringLiteral("Грешка: Неуспех при възстановяване на данни от архив!"))
                        + u'\n' + e.message());
        return 1;
    } catch (const std::exception& e) {
        out(stderr, QString::fromUtf8(e.what()));
        return 1;
    }
}

bool BatchCommandRequested(int argc, char** argv)
{
    static const char* const batch[] = {"backup", "restore", "reset-admin-password", "report", "print-document",
                                        "export-branch", "import-branch", "help", "help-all", "h", "?",
                                        "version", "v", "guide-folder", "verify-journal"};
    for (int i = 1; i < argc; ++i) {
        QByteArray a(argv[i]);
        if (a == "--") break;   // file names follow
        if (!a.startsWith('-')) continue;
        // "--name", "-name" (the parser takes single-dash words as long options) and "--name=value"
        a = a.mid(a.startsWith("--") ? 2 : 1);
        if (const qsizetype eq = a.indexOf('='); eq >= 0) a.truncate(eq);
        for (const char* b : batch)
            if (a == b) return true;
    }
    return false;
}
