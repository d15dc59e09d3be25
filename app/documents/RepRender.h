#pragma once
#include <QHash>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

// A laid-out document, ready to be drawn on a printer, a PDF file or the
// preview. Kept apart from the windows so documents render without any.

enum class TRepPaper { A4, A5, A4Landscape, A5Landscape };

// One kind of sheet: its HTML is laid out on pages of the paper's printable
// area (or of each half of it); a long text runs over several pages.
struct TRepSheet {
    TRepPaper paper = TRepPaper::A4;
    bool twoHalves = false;     // the same content twice, side by side (A4 landscape holding two A5)
    QString html;
    double basePointSize = 10;
    QString sideNote;           // a small line running up along the right edge
    bool pageNumbers = false;   // "Страница i от n" when the sheet takes more than one page
};

struct TRepDocument {
    QString key;
    QString title;              // window title of the preview, default PDF file name
    QList<TRepSheet> sheets;
    int copies = 1;
    QHash<QString, QImage> images;   // pictures the HTML names by <img src="name">
};

QPageLayout SheetPageLayout(const TRepSheet& sheet);

// Draws every page of the document (copies are the printer's business);
// returns the number of pages drawn. The device's first page layout is set
// here, so the caller passes a device that has not started painting.
int RenderDocument(QPagedPaintDevice* device, const TRepDocument& doc);

// Writes the document to a PDF file; false and the reason when it cannot.
bool RenderDocumentToPdf(const TRepDocument& doc, const QString& fileName, QString* error = nullptr);

// The line naming the program on orders, sale notes and invoices.
QString ProgramCreditLine();
