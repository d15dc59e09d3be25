#include "documents/RepRender.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFile>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

namespace {

// Documents are laid out at 96 units per inch whatever the device, so a
// page looks the same in the preview, on paper and in a PDF file.
constexpr double kLayoutDpi = 96.0;
constexpr double kHalvesGapMm = 14.0;
constexpr double kSideNoteMm = 5.0;
constexpr double kFooterMm = 6.0;

double mmToLayout(double mm) { return mm * kLayoutDpi / 25.4; }

QPaintDevice* layoutDevice()
{
    static QImage ref = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(kLayoutDpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &ref;
}

struct Laid {
    QTextDocument* doc;
    double slotWidth, pageHeight, fullWidth;
};

}   // namespace

QPageLayout SheetPageLayout(const TRepSheet& sheet)
{
    switch (sheet.paper) {
    case TRepPaper::A4:
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 12, 12), QPageLayout::Millimeter);
    case TRepPaper::A5:
        return QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(10, 10, 8, 10), QPageLayout::Millimeter);
    case TRepPaper::A4Landscape:
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(9, 9, 9, 9), QPageLayout::Millimeter);
    case TRepPaper::A5Landscape:
        return QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(8, 8, 8, 8), QPageLayout::Millimeter);
    }
    return {};
}

QString ProgramCreditLine()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = QStringLiteral("1.0");
    return QStringLiteral("Korvina %1 — програма за заложни къщи").arg(version);
}

int RenderDocument(QPagedPaintDevice* device, const TRepDocument& doc)
{
    if (doc.sheets.isEmpty()) return 0;
    device->setPageLayout(SheetPageLayout(doc.sheets.first()));
    QPainter p;
    if (!p.begin(device)) return 0;
    int drawn = 0;
    for (const TRepSheet& sheet : doc.sheets) {
        const QPageLayout layout = SheetPageLayout(sheet);
        if (drawn > 0 && !device->pageLayout().isEquivalentTo(layout)) device->setPageLayout(layout);

        const QRectF area = layout.paintRect(QPageLayout::Millimeter);
        double width = mmToLayout(area.width());
        double height = mmToLayout(area.height());
        if (!sheet.sideNote.isEmpty()) width -= mmToLayout(kSideNoteMm);
        if (sheet.pageNumbers) height -= mmToLayout(kFooterMm);
        const double gap = sheet.twoHalves ? mmToLayout(kHalvesGapMm) : 0;
        const double slotWidth = sheet.twoHalves ? (width - gap) / 2 : width;

        QTextDocument td;
        td.documentLayout()->setPaintDevice(layoutDevice());
        td.setDocumentMargin(0);
        QFont base(QStringLiteral("DejaVu Serif"));
        base.setPointSizeF(sheet.basePointSize);
        td.setDefaultFont(base);
        // Paragraph spacing of a printed form, tighter than the screen default.
        td.setDefaultStyleSheet(QStringLiteral("p { margin-top: 3px; margin-bottom: 3px; } "
                                               "td { vertical-align: top; } hr { margin-top: 4px; margin-bottom: 4px; }"));
        for (auto it = doc.images.constBegin(); it != doc.images.constEnd(); ++it)
            td.addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
        td.setHtml(sheet.html);
        td.setPageSize(QSizeF(slotWidth, height));
        const int pages = td.pageCount();

        const double sx = device->logicalDpiX() / kLayoutDpi;
        const double sy = device->logicalDpiY() / kLayoutDpi;
        for (int i = 0; i < pages; ++i) {
            if (drawn > 0) device->newPage();
            ++drawn;
            p.save();
            p.scale(sx, sy);
            const int slotCount = sheet.twoHalves ? 2 : 1;
            for (int s = 0; s < slotCount; ++s) {
                p.save();
                p.translate(s * (slotWidth + gap), -i * height);
                const QRectF clip(0, i * height, slotWidth, height);
                td.drawContents(&p, clip);
                p.restore();
            }
            if (sheet.twoHalves) {   // where to cut the sheet
                p.setPen(QPen(Qt::gray, 0.8, Qt::DashLine));
                p.drawLine(QPointF(width / 2, 0), QPointF(width / 2, height));
            }
            // pixel sizes: the painter already works in layout units
            QFont small(QStringLiteral("DejaVu Sans"));
            small.setPixelSize(8);
            p.setFont(small);
            p.setPen(Qt::darkGray);
            if (!sheet.sideNote.isEmpty()) {
                p.save();
                p.translate(width + mmToLayout(kSideNoteMm) - 2, height);
                p.rotate(-90);
                p.drawText(QRectF(0, -mmToLayout(kSideNoteMm) + 2, height, mmToLayout(kSideNoteMm) - 2),
                           Qt::AlignLeft | Qt::AlignVCenter, sheet.sideNote);
                p.restore();
            }
            if (sheet.pageNumbers && pages > 1) {
                small.setPixelSize(11);
                p.setFont(small);
                p.setPen(Qt::black);
                p.drawText(QRectF(0, height, width, mmToLayout(kFooterMm)), Qt::AlignCenter,
                           QStringLiteral("Страница %1 от %2").arg(i + 1).arg(pages));
            }
            p.restore();
        }
    }
    p.end();
    return drawn;
}

bool RenderDocumentToPdf(const TRepDocument& doc, const QString& fileName, QString* error)
{
    if (doc.sheets.isEmpty()) {
        if (error) *error = QStringLiteral("Документът няма страници.");
        return false;
    }
    {
        QFile probe(fileName);
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error) *error = QStringLiteral("Файлът \"%1\" не може да бъде записан: %2").arg(fileName, probe.errorString());
            return false;
        }
    }
    QPdfWriter writer(fileName);
    writer.setResolution(300);
    writer.setCreator(ProgramCreditLine());
    writer.setTitle(doc.title);
    if (RenderDocument(&writer, doc) == 0) {
        if (error) *error = QStringLiteral("Документът не може да бъде изрисуван.");
        return false;
    }
    return true;
}
