/*
 * Checks the program's captions on Qt's print preview toolbar, with and without Qt's Bulgarian
 * translation and with and without a printer, and that system messages reach the message box hook
 * with the right kind. The toolbar is renamed by LocalizePreviewToolbar and read back in order.
 * The message test changes the shared sink and hook and puts both back.
 */
#include "MessageSink.h"
#include "ui/MessageForm.h"
#include "ui/PreviewToolbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>

namespace {

// Separators and widgets that are not tool buttons are left out, so the indexes used by the test
// count buttons alone, 0 to 14 for the expected 15.
QStringList buttonTexts(QPrintPreviewDialog& dlg)
{
    QStringList out;
    QToolBar* bar = dlg.findChild<QToolBar*>();
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && qobject_cast<QToolButton*>(bar->widgetForAction(a))) out << a->text();
    return out;
}

// The captions are the program's whether Qt's texts are English or Qt's own
// Bulgarian translation; without a printer "Печат" cannot be pressed.
TEST(Preview, CaptionsByRoleAlsoUnderQtsTranslation)
{
    for (bool translated : {false, true}) {
        SCOPED_TRACE(translated);
        QTranslator qt;
        if (translated) {
            ASSERT_TRUE(qt.load(QStringLiteral("qtbase_bg"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
            QCoreApplication::installTranslator(&qt);
        }
        for (bool hasPrinter : {false, true}) {
            QPrinter printer;
            // The printer object writes PDF, so whether a printer exists is told to the code under
            // test by hasPrinter.
            printer.setOutputFormat(QPrinter::PdfFormat);
            QPrintPreviewDialog dlg(&printer);
            EXPECT_EQ(LocalizePreviewToolbar(dlg, hasPrinter), 15);
            const QStringList texts = buttonTexts(dlg);
            EXPECT_EQ(texts.value(0), QStringLiteral("По ширина"));
            EXPECT_EQ(texts.value(7), QStringLiteral("Пред.стр."));
            EXPECT_EQ(texts.value(13), QStringLiteral("Настройки"));
            ASSERT_EQ(texts.value(14), QStringLiteral("Печат"));
            QToolBar* bar = dlg.findChild<QToolBar*>();
            QAction* print = nullptr;
            for (QAction* a : bar->actions())
                if (a->text() == QStringLiteral("Печат")) print = a;
            ASSERT_TRUE(print);
            EXPECT_EQ(print->isEnabled(), hasPrinter);
        }
        // The translator is local to this round and must not go on translating texts for later
        // tests.
        if (translated) QCoreApplication::removeTranslator(&qt);
    }
}

// A success told by the system box shows the information icon, not the error one.
TEST(Preview, SystemSuccessMessageIsInformation)
{
    const MessageSink saved = Messages();
    InstallMessageSink();
    QList<TMessageRequest> seen;
    const TMessageBoxHook old = SetMessageBoxHook([&seen](const TMessageRequest& r) {
        seen << r;
        return int(mrOk);
    });
    Messages().systemInfo(QStringLiteral("Системно съобщение"), QStringLiteral("Паролата е успешно сменена."));
    Messages().systemError(QStringLiteral("Грешка: 001"), QStringLiteral("x"));
    // The hook writes into the local list seen, so the old one has to be back before the test
    // returns.
    SetMessageBoxHook(old);
    Messages() = saved;
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].kind, mtInformation);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Системно съобщение"));
    EXPECT_EQ(seen[1].kind, mtError);
}

}  // namespace
