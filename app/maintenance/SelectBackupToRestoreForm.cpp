/*
 * Lets the user choose a backup file to restore, browse to other folders and delete backups. A
 * change of folder leads to ListFolder, which refills m_files and cbBackup together and then calls
 * backupChanged to show the file name and note and to set the buttons. Whether a backup is chosen
 * is decided in one place, SelectedFile, which the display, the buttons and the deletion all ask.
 * Code that refills a combo box blocks its signals and then triggers the next step itself, so each
 * change is handled once.
 */
#include "SelectBackupToRestoreForm.h"
#include "Backups.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSelectBackupToRestore::TfrmSelectBackupToRestore(const QStringList& folders, const QString& selectFolder,
                                                     const QDateTime& lastBackup, QWidget* parent)
    : TfrmYesNo(parent), m_folders(folders)
{
    setObjectName(QStringLiteral("frmSelectBackupToRestore"));
    setWindowTitle(QStringLiteral("Възстановяване на данни от архив"));
    PickFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Избор на директория"), start);
    };

    auto* lay = new QVBoxLayout(Content());
    auto* form = new QFormLayout();
    auto* pathRow = new QHBoxLayout();
    cbPath = new QComboBox(Content());
    cbPath->setObjectName(QStringLiteral("cbPath"));
    cbPath->setEditable(false);
    cbPath->setMinimumWidth(380);
    cbPath->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btnBrowse = new QPushButton(QStringLiteral("..."), Content());
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setFixedWidth(32);
    pathRow->addWidget(cbPath, 1);
    pathRow->addWidget(btnBrowse);
    form->addRow(QStringLiteral("Директория"), pathRow);
    cbBackup = new QComboBox(Content());
    cbBackup->setObjectName(QStringLiteral("cbBackup"));
    form->addRow(QStringLiteral("Избор на архив"), cbBackup);
    lay->addLayout(form);

    auto* info = new QGroupBox(QStringLiteral("Информация за архив"), Content());
    auto* infoForm = new QFormLayout(info);
    lblFile = new QLabel(info);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    // Plain text keeps a file name that contains markup characters from being shown as rich text.
    lblFile->setTextFormat(Qt::PlainText);
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    infoForm->addRow(QStringLiteral("Файл"), lblFile);
    mNote = new QPlainTextEdit(info);
    mNote->setObjectName(QStringLiteral("mNote"));
    mNote->setReadOnly(true);
    mNote->setMinimumHeight(110);
    infoForm->addRow(QStringLiteral("Забележка"), mNote);
    lay->addWidget(info);
    lblLastBackup = new QLabel(Content());
    lblLastBackup->setObjectName(QStringLiteral("lblLastBackup"));
    lblLastBackup->setText(lastBackup.isValid()
                               ? QStringLiteral("Последен архив: ") + lastBackup.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                               : QStringLiteral("Последен архив: няма направен архив"));
    lay->addWidget(lblLastBackup);

    btnDelete = new QPushButton(QStringLiteral("Изтриване"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    ButtonRow()->insertWidget(0, btnDelete);

    // Each item shows the folder in the platform's notation but carries the path as stored in
    // m_folders, which Folder() reads back. The boxes are filled before the signals are connected,
    // so the first listing comes from the explicit ListFolder call below.
    for (const QString& f : m_folders) cbPath->addItem(QDir::toNativeSeparators(f), f);
    const int idx = int(m_folders.indexOf(selectFolder));
    // indexOf gives -1 for a folder that is not in the list; the first folder is taken then.
    cbPath->setCurrentIndex(idx >= 0 ? idx : 0);
    connect(cbPath, &QComboBox::currentIndexChanged, this, [this] { ListFolder(); });
    connect(cbBackup, &QComboBox::currentIndexChanged, this, [this] { backupChanged(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        // PickFolder can be replaced from outside, and calling an empty std::function would throw,
        // hence the test. An empty answer means the user cancelled and leaves the list as it is.
        const QString f = PickFolder ? PickFolder(Folder()) : QString();
        if (!f.isEmpty()) AddFolder(f);
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] { deleteBackup(); });
    ListFolder();
    // Widens the window to at least 600 and keeps the height of the hint: a hint of 480 x 400
    // gives 600 x 400.
    resize(sizeHint().expandedTo(QSize(600, 0)));
}

QString TfrmSelectBackupToRestore::Folder() const
{
    return cbPath->currentData().toString();
}

QString TfrmSelectBackupToRestore::SelectedFile() const
{
    const int i = cbBackup->currentIndex();
    // With no backups found, cbBackup is disabled but still has its "not found" text at index 0,
    // so the index alone does not prove that a file is chosen.
    if (!cbBackup->isEnabled() || i < 0 || i >= m_files.size()) return {};
    return QDir(Folder()).filePath(m_files.at(i));
}

void TfrmSelectBackupToRestore::AddFolder(const QString& folder)
{
    // cleanPath drops a trailing slash and doubled separators, so "/backups/" is recognised as the
    // "/backups" already listed.
    const QString f = QDir::cleanPath(folder);
    if (!m_folders.contains(f)) {
        // Only a new folder goes to the front; a known one keeps its place. With 16 folders
        // listed, a seventeenth pushes out the last one.
        m_folders.prepend(f);
        while (m_folders.size() > kMaxFolders) m_folders.removeLast();
        // Without the block, clearing and refilling the box would fire currentIndexChanged and
        // list folders that are only passing through.
        QSignalBlocker block(cbPath);
        cbPath->clear();
        for (const QString& x : m_folders) cbPath->addItem(QDir::toNativeSeparators(x), x);
    }
    QSignalBlocker block(cbPath);
    cbPath->setCurrentIndex(int(m_folders.indexOf(f)));
    // Called directly because the signal is blocked; picking the folder that is already shown
    // therefore reads it again.
    ListFolder();
}

void TfrmSelectBackupToRestore::ListFolder()
{
    // m_files and the items of cbBackup must stay in the same order, because SelectedFile uses the
    // box's index to look up the name.
    m_files = Backups::List(Folder());
    {
        QSignalBlocker block(cbBackup);
        cbBackup->clear();
        if (m_files.isEmpty()) {
            cbBackup->addItem(QStringLiteral("Не са намерени архиви!"));
            cbBackup->setEnabled(false);
        } else {
            for (const QString& n : m_files) cbBackup->addItem(Backups::DisplayText(n));
            cbBackup->setEnabled(true);
            cbBackup->setCurrentIndex(0);
        }
    }
    // Runs after the block has ended and both lists agree, so the details match the new first
    // backup or are cleared.
    backupChanged();
}

void TfrmSelectBackupToRestore::backupChanged()
{
    const QString file = SelectedFile();
    lblFile->setText(file.isEmpty() ? QString() : QFileInfo(file).fileName());
    if (file.isEmpty()) {
        mNote->clear();
    } else {
        const QString note = Backups::ReadNote(file);
        // Testing for the note file separates a backup without a note, which gets the fixed text,
        // from one whose note is empty.
        mNote->setPlainText(QFile::exists(Backups::NotePath(file)) ? note : QStringLiteral("Няма записани бележки."));
    }
    updateButtons();
}

void TfrmSelectBackupToRestore::updateButtons()
{
    const bool any = !SelectedFile().isEmpty();
    btnOK->setEnabled(any);
    btnDelete->setEnabled(any);
}

void TfrmSelectBackupToRestore::deleteBackup()
{
    const QString file = SelectedFile();
    if (file.isEmpty()) return;
    // The question includes the note as displayed, so the user can recognise the backup. Anything
    // but Yes leaves the file alone.
    if (ShowMessageBox(QStringLiteral("Потвърдете изтриване?\n\r\n\r") + mNote->toPlainText(), mtWarning, mbYes | mbCancel) != mrYes)
        return;
    if (!QFile::remove(file))
        ShowMessageBox(QStringLiteral("Архивът не може да бъде изтрит: \"%1\".").arg(QDir::toNativeSeparators(file)), mtError, mbOK);
    // The folder is read again after a failed removal too, so the list follows what is on disk.
    ListFolder();
}
