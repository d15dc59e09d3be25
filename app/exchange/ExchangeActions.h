#pragma once
// The branch exchange as the operator meets it: the export to a file, to a
// removable drive and by e-mail, the import at the head office, the branch
// list and the exchange settings.

#include <QString>
#include <functional>

class Tdm;
class TBaseMainForm;
class QWidget;

namespace Exchange {

// The file and folder dialogs; tests answer them directly. An empty answer is Cancel.
extern std::function<QString(const QString& title, const QString& suggested, bool save)> ChooseFile;
extern std::function<QString(const QString& title, const QString& start)> ChooseFolder;

void ExportToFile(Tdm* dm, QWidget* parent);
void ExportToDrive(Tdm* dm, QWidget* parent);
void ExportByMail(Tdm* dm, QWidget* parent);
void ImportFromFile(Tdm* dm, QWidget* parent);
void OpenBranches(Tdm* dm, QWidget* parent);
void OpenExchangeSettings(Tdm* dm, QWidget* parent);

// Puts the handlers on the main window's exchange actions.
void InstallExchangeActions(TBaseMainForm* mainForm, Tdm* dm);

} // namespace Exchange
