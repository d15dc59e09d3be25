#pragma once
#include "ui/YesNoDialog.h"

#include <QDateTime>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The restore window: the folders of backups (most recent first), the backups
// of the chosen folder by their date, the chosen backup's file and note, and
// when the last backup was made.
class TfrmSelectBackupToRestore : public TfrmYesNo {
    Q_OBJECT
public:
    static constexpr int kMaxFolders = 16;

    TfrmSelectBackupToRestore(const QStringList& folders, const QString& selectFolder, const QDateTime& lastBackup,
                              QWidget* parent = nullptr);

    QStringList Folders() const { return m_folders; }
    QString Folder() const;
    // The chosen backup's full path; empty when none.
    QString SelectedFile() const;

    // Adds a folder at the top (cut to 16) and lists it.
    void AddFolder(const QString& folder);
    void ListFolder();

    // The folder picker of the browse button; tests answer it.
    std::function<QString(const QString& start)> PickFolder;

    QComboBox* cbPath;
    QComboBox* cbBackup;
    QPushButton* btnBrowse;
    QPushButton* btnDelete;
    QLabel* lblFile;
    QLabel* lblLastBackup;
    QPlainTextEdit* mNote;

private:
    void backupChanged();
    void deleteBackup();
    void updateButtons();

    QStringList m_folders;
    QStringList m_files;   // names in the order of cbBackup
};
