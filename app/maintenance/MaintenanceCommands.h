#pragma once
#include <QString>

struct AppPaths;
class TXMLSettings;

// The command-line modes of the data folder's keeper, run with no window:
// a backup (for a scheduled backup), a restore, and a new administrator
// password when it was forgotten. Each returns the process's exit status:
// 0 only on success; the reason of a failure goes to stderr.
struct TMaintenanceCommand {
    bool backup = false;
    QString backupFile;        // empty: the backup folder and the usual name
    QString restoreFile;       // set: restore it
    bool resetAdminPassword = false;   // the new password is the first line of the standard input
};

bool IsMaintenanceCommand(const TMaintenanceCommand& c);
int RunMaintenanceCommand(const TMaintenanceCommand& c, const AppPaths& paths, TXMLSettings& settings);

// Whether the command line asks for a run without windows: these modes, a
// report, a document to PDF, a branch file out or in, or the help. Read before
// the application object exists, so that a run from a scheduler, with no
// screen, gets the offscreen platform instead of failing for want of a display.
bool BatchCommandRequested(int argc, char** argv);
