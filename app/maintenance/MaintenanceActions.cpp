// The main window's backup, restore and maintenance entries.
#include "MaintenanceActions.h"
#include "AppGlobals.h"
#include "data/ShopCurrency.h"
#include "Backups.h"
#include "data/DM.h"
#include "BaseMainForm.h"
#include "Maintenance.h"
#include "maintenance/MaintenanceForm.h"
#include "SelectBackupToRestoreForm.h"
#include "XMLSettings.h"
#include "db/FbError.h"
#include "ui/MessageForm.h"
#include "ui/RemarksDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QProgressDialog>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace MaintenanceUi {
std::function<QString(const QString&, const QString&)> PickFolder = [](const QString& title, const QString& start) {
    // A start folder that no longer exists is replaced by an empty text, so the dialog opens at a
    // place of its own choice. An empty result means Cancel.
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, QDir(start).exists() ? start : QString());
};
std::function<bool(int*)> AskStartNumber = [](int* n) {
    bool ok = false;
    // The box accepts 1 to 2147483647, the largest value of a 32-bit int, so the number fits. The
    // caller's variable is written only on OK and keeps its preset value on Cancel.
    const int v = QInputDialog::getInt(QApplication::activeWindow(), QStringLiteral("Начален номер"),
                                       QStringLiteral("Въведете начален номер"), 1, 1, 2147483647, 1, &ok);
    if (ok) *n = v;
    return ok;
};
std::function<bool(TfrmSelectBackupToRestore&)> RunRestoreWindow = [](TfrmSelectBackupToRestore& w) {
    return w.exec() == QDialog::Accepted;
};
std::function<bool(const QString&, QString&)> EditNote = [](const QString& caption, QString& note) {
    return EditRemarks(caption, note, QApplication::activeWindow());
};
} // namespace MaintenanceUi

namespace {

const QString kBackupFailed = QStringLiteral("Грешка: Неуспех при създаване на архив на базата данни!");
const QString kRestoreFailed = QStringLiteral("Грешка: Неуспех при възстановяване на данни от архив!");
const QString kFolderFailed = QStringLiteral("Грешка: Неуспех при създаване на директория за архиви!");

// The engine's work on a thread of its own while a busy window keeps the
// program painting; the operator cannot start anything else meanwhile.
Backups::TLongWork busy(const QString& text)
{
    return [text](const std::function<void()>& work) {
        std::exception_ptr error;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        });
        {
            QProgressDialog progress(text, QString(), 0, 0, QApplication::activeWindow());
            progress.setWindowTitle(ProgramTitle());
            progress.setWindowModality(Qt::ApplicationModal);
            progress.setMinimumDuration(400);
            progress.setCancelButton(nullptr);
            progress.setValue(0);
            while (!done) {
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        worker.join();
        if (error) std::rethrow_exception(error);
    };
}

// Asks whether backups can be made here and shows the reason when they cannot, so callers simply
// stop on false.
bool available(Tdm* dm)
{
    QString why;
    if (Backups::Available(*dm, &why)) return true;
    ShowMessageBox(why, mtWarning, mbOK);
    return false;
}

// One backup into a folder with the note asked for afterwards; the note is
// written only for a backup that was made.
bool backupInto(Tdm* dm, const QString& folder, bool askNote, const QString& noteLead = {}, QString* written = nullptr)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = QDir(folder).filePath(Backups::FileNameFor(now));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Backups::BackupTo(*dm, path, busy(QStringLiteral("Архивиране на базата данни...")));
    } catch (const FbError& e) {
        QApplication::restoreOverrideCursor();
        ShowErrorBox(QString(), kBackupFailed, e.message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    if (written) *written = path;
    QString note = noteLead.isEmpty() ? Backups::DefaultNote(path, now)
                                      : noteLead + QStringLiteral("\r\n\r\n") + Backups::DefaultNote(path, now);
    if (askNote && !MaintenanceUi::EditNote(QStringLiteral("Бележки към архив"), note)) return true;
    try {
        Backups::WriteNote(path, note);
    } catch (const FbError& e) {
        ShowMessageBox(e.message(), mtWarning, mbOK);
    }
    return true;
}

bool ensureBackupFolder(Tdm* dm)
{
    // mkpath also succeeds when the folder is already there, so this can be called before each
    // backup.
    if (QDir().mkpath(dm->BackupFolder)) return true;
    ShowMessageBox(kFolderFailed, mtError, mbOK);
    return false;
}

// The backup a maintenance function makes before it deletes or changes anything.
bool backupFirst(Tdm* dm, const QString& function)
{
    // False from any of these steps must stop the caller before it writes. No note is asked for,
    // so nothing but messages comes between the operator's consent and the write.
    if (!available(dm) || !ensureBackupFolder(dm)) return false;
    return backupInto(dm, dm->BackupFolder, false, QStringLiteral("Архив преди \"%1\"").arg(function));
}

bool confirm(const QString& text)
{
    // Only an explicit Yes counts; whatever else the box returns is taken as a refusal.
    return ShowMessageBox(text, mtWarning, mbYes | mbCancel) == mrYes;
}

// Runs a maintenance write and tells how it went.
template <class F>
void runWrite(TBaseMainForm* mf, F&& write, const QString& done)
{
    mf->CloseChildWindows();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        write();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowErrorMessage(e);
        return;
    }
    QApplication::restoreOverrideCursor();
    ShowMessageBox(done, mtInformation, mbOK);
}

QStringList recentFolders(Tdm* dm)
{
    auto section = dm->Settings()->Section(QStringLiteral("SelectBackupToRestore"));
    // The folders are kept as one text with a line for each. Empty lines go at the split, but a
    // line of blanks becomes empty only after trimming and is removed after that: "A", " ", "B"
    // gives A and B.
    QStringList list = section->ReadString(QStringLiteral("Recent"), QString()).split(u'\n', Qt::SkipEmptyParts);
    for (QString& s : list) s = s.trimmed();
    list.removeAll(QString());
    return list;
}

void restore(TBaseMainForm* mf, Tdm* dm)
{
    if (!available(dm)) return;
    QStringList folders = recentFolders(dm);
    const QString backupFolder = QDir::cleanPath(dm->BackupFolder);
    if (!folders.contains(backupFolder)) folders.prepend(backupFolder);
    while (folders.size() > TfrmSelectBackupToRestore::kMaxFolders) folders.removeLast();
    TfrmSelectBackupToRestore w(folders, backupFolder, Backups::LastBackupTime(dm->Settings(), dm->BackupFolder), mf);
    w.PickFolder = [](const QString& start) { return MaintenanceUi::PickFolder(QStringLiteral("Избор на директория"), start); };
    if (!MaintenanceUi::RunRestoreWindow(w)) return;
    dm->Settings()->Section(QStringLiteral("SelectBackupToRestore"))->WriteString(QStringLiteral("Recent"), w.Folders().join(u'\n'));
    dm->Settings()->Save();
    const QString file = w.SelectedFile();
    if (file.isEmpty()) return;
    if (!confirm(QStringLiteral("Данните в базата ще бъдат заменени с данните от архива от %1.\r\n"
                                "Сегашната база ще остане като файл \".oldFDB\".\r\nЖелаете ли да продължите?")
                     .arg(Backups::DisplayText(QFileInfo(file).fileName()))))
        return;
    mf->CloseChildWindows();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Backups::Restore(*dm, file, busy(QStringLiteral("Възстановяване на данни от архив...")));
    } catch (const FbError& e) {
        QApplication::restoreOverrideCursor();
        ShowErrorBox(QString(), kRestoreFailed, e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    ShowMessageBox(QStringLiteral("Архивът е успешно възстановен!"), mtInformation, mbOK);
    if (dm->StoredSchemaVersion() < dm->SchemaVersion) {
        // the updates run only in the start-up gate
        ShowMessageBox(QStringLiteral("Архивът е от по-стара версия на базата данни.\r\nПрограмата ще бъде затворена; "
                                      "при следващото стартиране базата ще бъде обновена."),
                       mtWarning, mbOK);
        Tdm::ForceClose = true;
    }
}

} // namespace

void InstallMaintenanceActions(TBaseMainForm* mf, Tdm* dm)
{
    // the change of the shop's currency makes the same backup first
    SetConversionBackup([dm](QWidget*) { return backupFirst(dm, QStringLiteral("Преминаване към евро")); });
    if (auto* archives = mf->findChild<QMenu*>(QStringLiteral("ArchivesMenu"))) {
        // a workstation away from the server is told why when it points at the entry
        QString why;
        const bool ok = Backups::Available(*dm, &why);
        archives->menuAction()->setEnabled(ok);
        archives->menuAction()->setToolTip(why);
        archives->menuAction()->setStatusTip(why);
        if (auto* system = mf->findChild<QMenu*>(QStringLiteral("SystemSettingsMenu"))) system->setToolTipsVisible(true);
    }
    mf->SetHandler(QStringLiteral("actnBackup"), [mf, dm] {
        if (!available(dm)) return;
        mf->CloseChildWindows();
        if (!ensureBackupFolder(dm)) return;
        backupInto(dm, dm->BackupFolder, true);
    });
    mf->SetHandler(QStringLiteral("actnBackupTo"), [mf, dm] {
        if (!available(dm)) return;
        const QString last = dm->Settings()->ReadString(QStringLiteral("LastBackupDir"), dm->BackupFolder);
        const QString folder = MaintenanceUi::PickFolder(QStringLiteral("Изберете директория за архивиране"), last);
        if (folder.isEmpty()) return;
        dm->Settings()->WriteString(QStringLiteral("LastBackupDir"), folder);
        mf->CloseChildWindows();
        QString path;
        // a folder the operator chose: told where the backup went
        if (backupInto(dm, folder, true, {}, &path))
            ShowMessageBox(QStringLiteral("Архивът на базата данни е записан успешно:\r\n%1").arg(QDir::toNativeSeparators(path)),
                           mtInformation, mbOK);
    });
    mf->SetHandler(QStringLiteral("actnRestore"), [mf, dm] { restore(mf, dm); });

    mf->SetHandler(QStringLiteral("actnEmptyDb"), [mf, dm] {
        if (!confirm(QStringLiteral("Всички данни на обекта ще бъдат изтрити: клиенти, договори с плащанията и снимките им, "
                                    "кредити, придобити стоки, фактури, каса и смени.\r\n"
                                    "Преди това ще бъде направен архив на базата.\r\nЖелаете ли да продължите?")))
            return;
        if (!backupFirst(dm, QStringLiteral("Empty DB"))) return;
        runWrite(mf, [dm] { Maintenance::EmptyDatabase(*dm, QDate::currentDate()); },
                 QStringLiteral("Данните на обекта са изтрити."));
    });
    mf->SetHandler(QStringLiteral("actnCloseYear"), [mf, dm] {
        if (!confirm(QStringLiteral("Приключването ще изчисти базата данни от приключени договори, продадени стоки и друга "
                                    "неактуална информация!\r\nЖелаете ли да продължите?")))
            return;
        if (!backupFirst(dm, QStringLiteral("Приключване"))) return;
        int n = 0;
        runWrite(mf, [dm, &n] { n = Maintenance::CloseOutToToday(*dm, QDate::currentDate()); },
                 QStringLiteral("Приключването завърши."));
        Q_UNUSED(n);
    });
    mf->SetHandler(QStringLiteral("actnCloseToYear"), [mf, dm] {
        if (!confirm(QStringLiteral("Приключването ще изчисти базата данни от приключени договори преди\r\n1-ви Януари тек. "
                                    "година, продадени стоки и друга неактуална информация!\r\nЖелаете ли да продължите?")))
            return;
        if (!backupFirst(dm, QStringLiteral("Прикл. до тек. година"))) return;
        runWrite(mf, [dm] { Maintenance::CloseOutToYear(*dm, QDate::currentDate()); },
                 QStringLiteral("Приключването завърши."));
    });
    mf->SetHandler(QStringLiteral("actnRenumber"), [mf, dm] {
        if (!confirm(QStringLiteral("Тази функция преномерира съществуващите договори, като поредни от зададен номер и слага "
                                    "стария номер в бележките!!!\n\rСигурни ли сте?")))
            return;
        int from = 1;
        if (!MaintenanceUi::AskStartNumber(&from)) return;
        if (!backupFirst(dm, QStringLiteral("Преномериране на договори"))) return;
        runWrite(mf, [dm, from] { Maintenance::RenumberContracts(*dm, from); },
                 QStringLiteral("Договорите са преномерирани."));
    });
    mf->SetHandler(QStringLiteral("actnSqlPad"), [mf, dm] {
        mf->ShowKept(QStringLiteral("sqlpad"), [mf, dm] { return new TfrmMainternance(dm, mf); });
    });
}

void RunDailyBackupAtStart(Tdm& dm)
{
    try {
        // The current time is handed over and no date is compared here. Only a database error is
        // caught, and it is shown with the advice to make a backup from the menu.
        Backups::RunDailyBackup(dm, QDateTime::currentDateTime(), busy(QStringLiteral("Дневен автоматичен архив...")));
    } catch (const FbError& e) {
        ShowErrorBox(QString(), QStringLiteral("Дневният автоматичен архив не е направен. Направете архив от меню \"Архиви\"."),
                     e.message());
    }
}
