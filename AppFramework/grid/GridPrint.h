#pragma once
#include <QString>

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

// True when the columns' texts need more than a portrait page's width.
bool NeedsLandscape(QPagedPaintDevice* device, const QTableView* grid, const TGridModel* model);
// Paints every page on the device; returns the number of pages.
int RenderPages(QPagedPaintDevice* device, const QTableView* grid, const TGridModel* model, const QString& title);
// Writes the same pages as a PDF file.
bool SaveAsPdf(const QString& fileName, const QTableView* grid, const TGridModel* model, const QString& title,
               bool landscape = false);
// The preview window with Bulgarian buttons; "PDF" saves the pages as a file.
void Preview(QWidget* parent, const QTableView* grid, const TGridModel* model, const QString& title,
             bool landscape = false);

} // namespace GridPrint
