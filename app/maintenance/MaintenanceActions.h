#pragma once
#include <QString>
#include <functional>

class TBaseMainForm;
class Tdm;
class TfrmSelectBackupToRestore;

// The "Архиви" and maintenance entries of the main window.
void InstallMaintenanceActions(TBaseMainForm* mf, Tdm* dm);

// Dialogs of these actions that tests answer; each returns false (or an
// empty text) for Cancel.
namespace MaintenanceUi {
extern std::function<QString(const QString& title, const QString& start)> PickFolder;
extern std::function<bool(int* startNumber)> AskStartNumber;
extern std::function<bool(TfrmSelectBackupToRestore& window)> RunRestoreWindow;
extern std::function<bool(const QString& caption, QString& note)> EditNote;
} // namespace MaintenanceUi

// The daily automatic backup at the first start of the day; a failure is
// told and the program goes on.
void RunDailyBackupAtStart(Tdm& dm);
