#pragma once
#include "data/DM.h"
#include "MainForm.h"
#include "TestDb.h"
#include "maintenance/MaintenanceActions.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

// A started shop on a fresh database, the administrator's session open, the
// message boxes answered from a list and recorded.
class MaintenanceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        ASSERT_TRUE(dm->StartUp());
        dm->OpenProtectedSession(true);
        previousHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r;
            // With no answer left a box gets mrOk, so {mrYes} means Yes to the first box and OK to
            // those after it.
            return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
        });
        savedPick = MaintenanceUi::PickFolder;
        savedAsk = MaintenanceUi::AskStartNumber;
        savedRun = MaintenanceUi::RunRestoreWindow;
        savedNote = MaintenanceUi::EditNote;
        MaintenanceUi::EditNote = [](const QString&, QString&) { return true; };
    }
    void TearDown() override
    {
        form.reset();
        SetMessageBoxHook(previousHook);
        MaintenanceUi::PickFolder = savedPick;
        MaintenanceUi::AskStartNumber = savedAsk;
        MaintenanceUi::RunRestoreWindow = savedRun;
        MaintenanceUi::EditNote = savedNote;
    }
    TMainForm& mainForm()
    {
        // A further call builds a new form and destroys the former one, so pointers found inside
        // the old form end with it.
        form = std::make_unique<TMainForm>(dm.get());
        form->ConfirmClose = [] { return true; };
        return *form;
    }
    void trigger(const char* action) { mainForm().Action(QString::fromLatin1(action))->trigger(); }
    int count(const QString& table, const QString& where = QStringLiteral("1 = 1"))
    {
        return dm->SelectValue(QStringLiteral("select count(*) from %1 where %2").arg(table, where)).toInt();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto& r : seen) out << r.text;
        return out;
    }
    QStringList backups() const
    {
        return QDir(dm->BackupFolder).entryList({QStringLiteral("*.DBbackup")}, QDir::Files, QDir::Name);
    }

    // Declared first and so destroyed last: the folder is removed after dm is gone, and dm
    // outlives the form that holds its pointer.
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TMainForm> form;
    QList<TMessageRequest> seen;
    QList<int> answers;
    TMessageBoxHook previousHook;
    std::function<QString(const QString&, const QString&)> savedPick;
    std::function<bool(int*)> savedAsk;
    std::function<bool(TfrmSelectBackupToRestore&)> savedRun;
    std::function<bool(const QString&, QString&)> savedNote;
};
