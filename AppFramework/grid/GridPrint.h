#pragma once
#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

class QPrinter;
class QPagedPaintDevice;
class QTableView;
class QWidget;
class TGridModel;

// Printing a register grid: the visible columns in their on-screen order,
// scaled to the page width (a smaller font before any text is cut), landscape
// when portrait is too narrow, the caption and the column titles on every
// page, and the pages numbered.
namespace GridPrint {

// What a report prints besides its rows. All optional.
struct Extras {
    // Rows printed in bold after the data rows (sum rows of a report): per
    // row, a text per model column (an empty text leaves the cell blank).
    QList<QStringList> footerRows;
    QColor footerColor = QColor(0xE6, 0xE6, 0xE6);
    // Called after each page; false stops the printing (the operator cancelled).
    std::function<bool(int page, int pages)> progress;
    // Further pages after the rows (a report's summary, its chart): the
    // number of pages and a painter of one of them in the printable area.
    int appendixPages = 0;
    std::function<void(QPainter& painter, const QRect& area, int page)> appendix;
};

// True when the columns' texts need more than a portrait page's width.
bool NeedsLandscape(QPagedPaintDevice* device, const QTableView* grid, const TGridModel* model);
// Paints every page on the device; returns the number of pages.
// Returns 0 when nothing could be painted and -1 when the progress callback stopped it.
int RenderPages(QPagedPaintDevice* device, const QTableView* grid, const TGridModel* model, const QString& title,
                const Extras* extras = nullptr);
// Writes the same pages as a PDF file.
bool SaveAsPdf(const QString& fileName, const QTableView* grid, const TGridModel* model, const QString& title,
               bool landscape = false, const Extras* extras = nullptr);
// The preview window with Bulgarian buttons; "PDF" saves the pages as a file.
void Preview(QWidget* parent, const QTableView* grid, const TGridModel* model, const QString& title,
             bool landscape = false, const Extras* extras = nullptr);

} // namespace GridPrint
