#include "ExchangeActions.h"

#include "AppGlobals.h"
#include "BaseMainForm.h"
#include "BranchExchange.h"
#include "BranchesForm.h"
#include "data/DM.h"
#include "ExchangeSettingsForm.h"
#include "SendMail.h"
#include "db/FbError.h"
#include "ui/MessageForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QStorageInfo>
#include <QThread>

#include <atomic>
#include <thread>

namespace Exchange {

namespace {

const QString kFilter = QStringLiteral("Експортирани данни (*.texp);;Всички файлове (*)");
const QString kNotCreated = QStringLiteral("Файлът с експортирани данни не бе успешно създаден!!!");

// An empty folder stays empty, so that adding a file name gives a bare name and not one in the
// root: "" stays "", "/media/usb" becomes "/media/usb/".
QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// Tied to a scope so the cursor is restored on every way out. Where it stands inside a try block,
// it is gone before the handler shows its message.
struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

// Tells the operator why an export cannot start and returns false. When the checks pass, work
// pending in IBTransaction is committed before the export begins, and the transaction stays open
// for further use. The mail settings are checked only for the mail export.
bool ready(Tdm* dm, bool mail)
{
    try {
        CheckExportReady(*dm);
        if (mail) CheckMailReady(*dm);
    } catch (const TExchangeError& e) {
        ShowMessageBox(e.message, mtError, mbOK);
        return false;
    }
    dm->IBTransaction.commitRetaining();
    return true;
}

QString branchCode(Tdm* dm) { return dm->ReadConfig(QStringLiteral("OBEKT_ID"), QString()).trimmed(); }

// Writes the file; false (told already) when it could not be.
bool writeFile(Tdm* dm, const QString& path)
{
    // The two errors are shown differently: a refusal gets the "not created" line in front of its
    // text, a database error goes to ShowErrorMessage as it is.
    try {
        Hourglass h;
        WriteExportFile(*dm, path);
    } catch (const TExchangeError& e) {
        ShowMessageBox(kNotCreated + QStringLiteral("\r\n") + e.message, mtError, mbOK);
        return false;
    } catch (const FbError& e) {
        ShowErrorMessage(e);
        return false;
    }
    return true;
}

// Returns the folder with a closing slash, or an empty string once the operator has been told it
// cannot be made. A folder that already exists counts as success. dataFolder is joined without a
// separator, so it has to end with one.
QString stagingFolder(Tdm* dm)
{
    const QString folder = dm->Paths().dataFolder + QStringLiteral("FloppyBackup");
    if (!QDir().mkpath(folder)) {
        ShowMessageBox(QStringLiteral("Директория за архиви \"FloppyBackup\" не може да бъде създадена!"), mtError, mbOK);
        return {};
    }
    return folder + u'/';
}

} // namespace

// When set, these two answer in place of the dialogs. An empty answer means Cancel, just as the
// dialogs report it.
std::function<QString(const QString&, const QString&, bool)> ChooseFile;
std::function<QString(const QString&, const QString&)> ChooseFolder;

static QString chooseFile(QWidget* parent, const QString& title, const QString& suggested, bool save)
{
    if (ChooseFile) return ChooseFile(title, suggested, save);
    QFileDialog dlg(parent, title, suggested, kFilter);
    // Saving accepts a name that does not exist yet, while opening insists on an existing file. A
    // name typed without an extension gets ".texp".
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(QStringLiteral("texp"));
    if (save) dlg.selectFile(suggested);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
}

static QString chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    if (ChooseFolder) return ChooseFolder(title, start);
    return QFileDialog::getExistingDirectory(parent, title, start);
}

void ExportToFile(Tdm* dm, QWidget* parent)
{
    if (!ready(dm, false)) return;
    const QString folder = withSlash(dm->ReadConfig(QStringLiteral("LastSavePath"), QString()));
    const QString path = chooseFile(parent, QStringLiteral("Изберете файл за запис"), folder + BranchFileName(branchCode(dm)), true);
    if (path.isEmpty()) return;
    // Remembered before the file is written, so the same folder is offered again even after a
    // failed export.
    dm->WriteConfig(QStringLiteral("LastSavePath"), QFileInfo(path).absolutePath());
    if (!writeFile(dm, path)) return;
    ShowMessageBox(QStringLiteral("Файлът с експортирани данни (%1) е успешно създаден!").arg(path), mtInformation, mbOK);
}

void ExportToDrive(Tdm* dm, QWidget* parent)
{
    if (!ready(dm, false)) return;
    // a removable drive is a folder where it is mounted; the last one is offered again
    QString start = dm->ReadConfig(QStringLiteral("BackupFloppyDrive"), QString());
    // A remembered folder that no longer exists, for instance because the drive is not mounted,
    // also falls back to /media.
    if (start.isEmpty() || start == QLatin1String("A:") || !QFileInfo(start).isDir()) start = QStringLiteral("/media");
    const QString drive = chooseFolder(parent, QStringLiteral("Изберете преносимия диск (папката, където е монтиран)"), start);
    if (drive.isEmpty()) return;
    dm->WriteConfig(QStringLiteral("BackupFloppyDrive"), drive);
    const QString staging = stagingFolder(dm);
    if (staging.isEmpty()) return;
    const QString name = BranchFileName(branchCode(dm));
    const QString staged = staging + name;
    // The export is made in the staging folder first, so its size is known before the drive is
    // touched, and another attempt after a disk change needs no new export. The staged copy stays
    // there afterwards, unlike in the mail export.
    if (!writeFile(dm, staged)) return;
    const QString target = withSlash(drive) + name;
    // Asked once, ahead of the loop, so that trying again with another disk does not repeat the
    // question.
    if (QFileInfo::exists(target)
        && ShowMessageBox(QStringLiteral("Файлът %1 съществува!\n\rЖелаете ли да го презапишете?").arg(name), mtConfirmation,
                          mbYes | mbCancel) != mrYes)
        return;
    const qint64 size = QFileInfo(staged).size();
    for (;;) {
        // Built again on each pass, so that space freed or a disk changed while the question was
        // open is taken into account.
        QStorageInfo storage(drive);
        storage.refresh();
        const qint64 existing = QFileInfo::exists(target) ? QFileInfo(target).size() : 0;
        if (storage.isValid() && storage.bytesAvailable() + existing >= size) {
            // copied beside the old file first, so a failed copy never leaves half a file under the name
            const QString part = target + QStringLiteral(".part");
            // QFile::copy does not overwrite, so a ".part" left from an earlier attempt would make
            // this copy fail.
            QFile::remove(part);
            // The chain stops at the first step that fails, so the old file is removed only once
            // the whole copy stands beside it. It has to go before the last step because
            // QFile::rename does not replace an existing file.
            const bool copied = QFile::copy(staged, part) && (!QFileInfo::exists(target) || QFile::remove(target))
                                && QFile::rename(part, target);
            if (!copied) {
                QFile::remove(part);
                ShowMessageBox(QStringLiteral("Неуспешно копиране!\n\r%1->%2/").arg(name, drive), mtError, mbOK);
                return;
            }
            ShowMessageBox(QStringLiteral("Файлът с експортирани данни (%1) е успешно създаден!").arg(target), mtInformation, mbOK);
            return;
        }
        if (ShowMessageBox(QStringLiteral("На устройство %1 нама достатъчно свободно място!\n\r"
                                          "Моля поставете празна дискета(освобедете място) %2?")
                               .arg(drive, TBaseDM::FileSizeText(size)),
                           mtWarning, mbYes | mbCancel) != mrYes)
            return;
    }
}

void ExportByMail(Tdm* dm, QWidget* parent)
{
    if (!ready(dm, true)) return;
    const QString staging = stagingFolder(dm);
    if (staging.isEmpty()) return;
    const QString staged = staging + BranchFileName(branchCode(dm));
    try {
        Hourglass h;
        WriteExportFile(*dm, staged);
    } catch (const TExchangeError& e) {
        ShowMessageBox(kNotCreated + QStringLiteral("\r\n") + e.message, mtInformation, mbOK);
        return;
    } catch (const FbError& e) {
        ShowErrorMessage(e);
        return;
    }
    // Everything the mail needs is read here, before the thread starts; the worker uses only these
    // two objects and the cancel flag, and does not touch dm.
    TMailSettings settings = TMailSettings::Read(*dm->Settings());
    TMailMessage msg{MailSenderName(), MailRecipient(*dm), MailSubject(), MailBody(), staged};

    // sent on a thread of its own while the window stays alive, with "Отказ"
    std::atomic_bool cancel{false}, done{false};
    QString error;
    // The worker refers to local variables of this function, so it must be joined before they go.
    // error is a plain string: the worker writes it before setting done, and this thread reads it
    // only after the join.
    std::thread worker([&] {
        error = SendMail(settings, msg, &cancel);
        done = true;
    });
    {
        QProgressDialog progress(QStringLiteral("Изпращане на данните към централата..."), QStringLiteral("Отказ"), 0, 0, parent);
        progress.setWindowTitle(QStringLiteral("Експорт по Емайл"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        // Cancel is only a request. The loop goes on until SendMail has returned and done is set,
        // so the window closes after the sending has really ended. The short sleep keeps the
        // waiting from taking a whole processor core.
        while (!done) {
            if (progress.wasCanceled()) cancel = true;
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
    }
    // Joined before the staged file is removed, since the message names that file as its
    // attachment. The file goes after a failure too; the next attempt writes a new one.
    worker.join();
    QFile::remove(staged);
    if (!error.isEmpty())
        ShowMessageBox(QStringLiteral("ГРЕШКА при изпращане на дани:\n\r\"%1\"").arg(error), mtInformation, mbOK);
    else
        ShowMessageBox(QStringLiteral("Данните са успешно изпратени."), mtInformation, mbOK);
}

void ImportFromFile(Tdm* dm, QWidget* parent)
{
    dm->IBTransaction.commitRetaining();
    const QString folder = withSlash(dm->ReadConfig(QStringLiteral("LastPath"), QString()));
    const QString path = chooseFile(parent, QStringLiteral("Изберете файл с данни"), folder, false);
    if (path.isEmpty()) return;
    dm->WriteConfig(QStringLiteral("LastPath"), QFileInfo(path).absolutePath());
    const QString failed = QStringLiteral("Неуспешно добавяне на данни от архив %1!").arg(path);

    TBranchImport imp(*dm);
    bool opened = false;
    {
        Hourglass h;
        opened = imp.Open(path) && imp.CheckImportSource();
    }
    if (!opened) {
        ShowMessageBox(imp.Message() + QStringLiteral("\r\n") + failed, mtError, mbOK);
        return;
    }
    // the operator sees whose data and from when before anything changes
    if (ShowMessageBox(imp.ConfirmText(), mtConfirmation, mbYes | mbNo) != mrYes) return;

    QProgressDialog progress(QStringLiteral("Внасяне на данните от обект %1...").arg(imp.Code()), QStringLiteral("Отказ"), 0, 0,
                             parent);
    progress.setWindowTitle(QStringLiteral("Импорт на данни от обект"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    imp.OnRow = [&](qint64 rows) {
        if (rows % 500 != 0) return;
        progress.setLabelText(QStringLiteral("Внасяне на данните от обект %1... %2 записа").arg(imp.Code()).arg(rows));
        QApplication::processEvents();
        if (progress.wasCanceled()) throw TExchangeError{QStringLiteral("Импортът е прекъснат; нищо не е внесено.")};
    };
    bool ok = false;
    try {
        Hourglass h;
        ok = imp.Run();
    } catch (const FbError& e) {
        progress.close();
        ShowErrorMessage(e);
        return;
    }
    progress.close();
    if (!ok) {
        ShowMessageBox(imp.Message() + QStringLiteral("\r\n") + failed, mtError, mbOK);
        return;
    }
    const TBranchFigures f = ImportedBranchFigures(*dm, imp);
    ShowMessageBox(QStringLiteral("Данните от архив: %1 бяха успешно добавени!\r\n\r\nОбект %2 \"%3\":\r\n%4")
                       .arg(path)
                       .arg(imp.Code())
                       .arg(imp.BranchName(), FiguresText(f)),
                   mtInformation, mbOK);
}

void OpenBranches(Tdm* dm, QWidget* parent) { TfrmBranches::Open(dm, parent); }

void OpenExchangeSettings(Tdm* dm, QWidget* parent)
{
    TfrmExchangeSettings dlg(dm, parent);
    dlg.exec();
}

void InstallExchangeActions(TBaseMainForm* mf, Tdm* dm)
{
    auto closingChildren = [mf, dm](void (*fn)(Tdm*, QWidget*)) {
        return [mf, dm, fn] {
            mf->CloseChildWindows();
            fn(dm, mf);
        };
    };
    mf->SetHandler(QStringLiteral("actnExportFile"), closingChildren(&ExportToFile));
    mf->SetHandler(QStringLiteral("actnExportFloppy"), closingChildren(&ExportToDrive));
    mf->SetHandler(QStringLiteral("actnExportMail"), closingChildren(&ExportByMail));
    mf->SetHandler(QStringLiteral("actnImport"), closingChildren(&ImportFromFile));
    mf->SetHandler(QStringLiteral("actnBranches"), [mf, dm] { OpenBranches(dm, mf); });
    // the head office's two entries are shown only at the head office (RefreshShopEntries)
    // the exchange settings sit with the exports
    if (QAction* mail = mf->Action(QStringLiteral("actnExportMail")))
        for (QObject* o : mail->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o)) {
                menu->addSeparator();
                QAction* s = menu->addAction(QStringLiteral("Настройки за изпращане..."));
                s->setObjectName(QStringLiteral("actnExchangeSettings"));
                QObject::connect(s, &QAction::triggered, mf, [mf, dm] {
                    if (dm->CheckRight(1, true)) OpenExchangeSettings(dm, mf);
                });
                break;
            }
}

} // namespace Exchange
