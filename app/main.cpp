#include "AppGlobals.h"
#include "DM.h"
#include "MainForm.h"
#include "MessageSink.h"
#include "XMLSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvina"));
    QApplication::setApplicationDisplayName(QStringLiteral("ИС Корвина"));
    ApplyProgramFormats();

    QTranslator qtBg;
    if (qtBg.load(QLocale(QLocale::Bulgarian), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtBg);

    QCommandLineParser cmd;
    cmd.addHelpOption();
    QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Папка с данните на програмата."),
                               QStringLiteral("DIR"));
    cmd.addOption(dataDir);
    QCommandLineOption skip16(QStringLiteral("skip-1.6-check"));
    skip16.setFlags(QCommandLineOption::HiddenFromHelp);
    cmd.addOption(skip16);
    cmd.process(app);

    Messages().systemError = [](const QString& caption, const QString& text) {
        QMessageBox::critical(nullptr, caption, text);
    };
    Messages().confirm = [](const QString& text) {
        return QMessageBox::question(nullptr, QStringLiteral("Потвърждение"), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    Messages().message = [](MsgKind kind, const QString& text) {
        switch (kind) {
        case MsgKind::Error: QMessageBox::critical(nullptr, QStringLiteral("Грешка"), text); break;
        case MsgKind::Warning: QMessageBox::warning(nullptr, QStringLiteral("Внимание"), text); break;
        default: QMessageBox::information(nullptr, QStringLiteral("Съобщение"), text); break;
        }
    };

    const AppPaths paths = AppPaths::resolve(cmd.value(dataDir), QCoreApplication::applicationDirPath());
    TXMLSettings settings(paths.file(QStringLiteral(".xdb")));

    int rc = 0;
    {
        auto dm = std::make_unique<Tdm>(paths, &settings);
        if (!dm->StartUp()) {
            dm.reset();
            settings.Save();
            return 1;
        }
        settings.Save();   // a first start leaves its settings file behind at once
        {
            TMainForm main(dm.get());
            main.show();
            rc = app.exec();
        }
        dm.reset();
    }
    settings.Save();
    return rc;
}
