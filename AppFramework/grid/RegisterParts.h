#pragma once
#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QAction;
class QLabel;
class QTabBar;
class QToolButton;
class QWidget;
class TFilterBuilder;
class TfrmBaseGridForm;

// The parts a register declares as data and the framework builds: its tabs,
// the legend of its row colours, the sums under its grid and the export menu.
namespace RegisterParts {

// The periods a register's quick buttons choose: Monday to Sunday of the week
// of day (a Sunday closes its week), and the calendar month of day.
std::pair<QDate, QDate> WeekOf(const QDate& day);
std::pair<QDate, QDate> MonthOf(const QDate& day);

// A tab of rows of one state within a period: the tab's caption, its own
// condition (fixed text, empty: every row), the parameter prefix of the
// period ("CONTR_DATE" gives :CONTR_DATE_FROM and :CONTR_DATE_TO) and the
// beginning of the caption's description ("... от 01.01.24 до 31.12.24").
struct TPeriodTab {
    const char* caption;
    const char* condition;
    const char* param;
    const char* description;
};

// Adds the tab's condition and its period on dateExpr ("c.CONTRACT_DATE");
// periodText ends the description ("01.01.24 до 31.12.24").
void AddPeriodTab(TFilterBuilder& f, const TPeriodTab& tab, const QString& dateExpr, const QDate& from, const QDate& to,
                  const QString& periodText);

// A tab bar of the captions, named, above the grid or below it.
QTabBar* MakeTabs(QWidget* parent, const QString& name, const QStringList& captions, bool below, bool expanding = false);
template <size_t N>
QStringList Captions(const TPeriodTab (&tabs)[N])
{
    QStringList r;
    for (const TPeriodTab& t : tabs) r << QString::fromUtf8(t.caption);
    return r;
}

struct TLegendEntry {
    const char* text;
    QColor color;
};
struct TLegend {
    QString title;           // "Легенда:" before the squares; empty: none
    int square = 14;         // pixels
    bool texts = true;       // the text beside each square; else as its tool tip
    QList<TLegendEntry> entries;
};
// A panel "pnlLegend" of coloured squares with their texts.
QWidget* MakeLegend(QWidget* parent, const TLegend& legend);

// The sums under the grid: each caption says what it sums; the values are
// bold and right-aligned, named for the tests and the exports.
struct TSumLine {
    QString caption;
    QString valueName;       // "lblActiveSum"
    QString captionName;     // set when the caption changes later
};
struct TSumsPanel {
    QWidget* panel = nullptr;
    QList<QLabel*> captions, values;
};
TSumsPanel MakeSums(QWidget* parent, const QString& name, const QList<TSumLine>& lines, int leftMargin = 0);

// The "Експорт" button with its menu (.csv, .xml, upload); each action asks
// its right when it is used, then runs the register's own export.
struct TExportMenu {
    QToolButton* button = nullptr;
    QAction *csv = nullptr, *xml = nullptr, *upload = nullptr;
};
TExportMenu MakeExportMenu(TfrmBaseGridForm* form, const QString& actionPrefix, int exportRight, int uploadRight);

}   // namespace RegisterParts
