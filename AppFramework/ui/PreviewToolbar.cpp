/*
 * Puts Bulgarian captions on the buttons of Qt's print preview. LocalizePreviewToolbar collects
 * the toolbar's buttons, compares them with a fixed table by position and known object names, and
 * changes texts only once the whole comparison has passed. It returns 0 and touches nothing when
 * the toolbar is missing or does not match.
 */
#include "PreviewToolbar.h"

#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QToolBar>
#include <QToolButton>

namespace {

struct Caption {
    const char* objectName;   // set by Qt on some buttons: checks that the order is the one expected
    QString text;
    QString hint;
};

// The buttons of Qt's preview toolbar in their order.
const QList<Caption>& captions()
{
    // Entries are matched by index, so their order must follow the toolbar, and the print entry
    // must stay last because its button is found that way. An empty name means that the position
    // is not checked.
    static const QList<Caption> c = {
        {"fitWidthAction", QStringLiteral("По ширина"), QString()},
        {"fitPageAction", QStringLiteral("Цялата страница"), QString()},
        {"", QStringLiteral("Увеличение"), QStringLiteral("Степен на увеличение на изгледа на справката")},
        {"", QStringLiteral("Намаление"), QString()},
        {"", QStringLiteral("Портрет"), QString()},
        {"", QStringLiteral("Пейзаж"), QString()},
        {"", QStringLiteral("Първа стр."), QString()},
        {"", QStringLiteral("Пред.стр."), QStringLiteral("Показва предишната страница на справката")},
        {"", QStringLiteral("Следв.стр."), QStringLiteral("Показва следващата страница на справката")},
        {"", QStringLiteral("Последна стр."), QString()},
        {"singleModeAction", QStringLiteral("Една страница"), QString()},
        {"facingModeAction", QStringLiteral("Две страници"), QString()},
        {"overviewModeAction", QStringLiteral("Всички страници"), QString()},
        {"", QStringLiteral("Настройки"), QStringLiteral("Избор и настройка на принтер за печат\nНастройки на справката")},
        {"", QStringLiteral("Печат"), QStringLiteral("Избор на принтер и печат на справката")},
    };
    return c;
}

}  // namespace

bool HasInstalledPrinter()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

int LocalizePreviewToolbar(QPrintPreviewDialog& dlg, bool hasPrinter)
{
    QToolBar* bar = dlg.findChild<QToolBar*>();
    if (!bar) return 0;
    QList<QAction*> buttons;
    // Separators and widgets other than tool buttons, such as a zoom box, are skipped so that the
    // indexes line up with the table.
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && qobject_cast<QToolButton*>(bar->widgetForAction(a))) buttons << a;
    const QList<Caption>& c = captions();
    // Extra buttons after the known ones are accepted and keep their own captions.
    if (buttons.size() < c.size()) return 0;
    // a Qt whose toolbar is laid out otherwise keeps its own captions rather than wrong ones
    for (int i = 0; i < c.size(); ++i)
        if (*c[i].objectName && buttons[i]->objectName() != QLatin1String(c[i].objectName)) return 0;
    for (int i = 0; i < c.size(); ++i) {
        buttons[i]->setText(c[i].text);
        // Without a hint of its own a button shows its caption as the tooltip, which replaces Qt's
        // text.
        buttons[i]->setToolTip(c[i].hint.isEmpty() ? c[i].text : c[i].hint);
    }
    QAction* print = buttons[c.size() - 1];
    if (!hasPrinter) print->setEnabled(false);
    return int(c.size());
}
