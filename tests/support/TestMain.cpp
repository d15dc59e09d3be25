// gtest entry for tests that need a Qt application (timers, windows offscreen).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "AppGlobals.h"

// A test binary that needs a monitor of a given size defines this ("1366x768").
extern "C" const char* korvina_test_screen() __attribute__((weak));

int main(int argc, char** argv)
{
    // The embedded engine's lock files of this test process lie in a folder
    // of its own (removed at the end), never in the machine's shared one: a
    // Firebird process stuck or killed elsewhere cannot make a test wait.
    QTemporaryDir engineLocks(QDir::temp().filePath(QStringLiteral("korvina-test-fblock-XXXXXX")));
    if (engineLocks.isValid()) qputenv("FIREBIRD_LOCK", QFile::encodeName(engineLocks.path()));
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // KORVINA_TEST_SCREEN=WxH: an offscreen monitor of that size (the operator's smallest screen)
    QTemporaryDir screenDir;
    QByteArray screen = qgetenv("KORVINA_TEST_SCREEN");
    if (screen.isEmpty() && korvina_test_screen) screen = korvina_test_screen();
    if (!screen.isEmpty() && qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QList<QByteArray> wh = screen.split('x');
        QFile f(screenDir.filePath(QStringLiteral("screen.json")));
        if (wh.size() == 2 && f.open(QIODevice::WriteOnly)) {
            f.write("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " + wh[0] + ", \"height\": " + wh[1]
                    + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
            f.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + f.fileName().toLocal8Bit());
        }
    }
    QApplication app(argc, argv);
    ApplyProgramFormats();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
