#include "GridPrint.h"
#include "GridModel.h"
#include "ui/MessageForm.h"

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include "ui/PreviewToolbar.h"
#include <QPrintPreviewWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace GridPrint {

namespace {

const double kBodyPt = 8.0;
const double kMinBodyPt = 5.0;   // below this a cell is elided rather than shrunk further
const int kSampleRows = 2000;

QList<int> printedColumns(const QTableView* grid)
{
    const QHeaderView* head = grid->horizontalHeader();
    QList<int> cols;
    for (int v = 0; v < head->count(); ++v) {
        const int c = head->logicalIndex(v);
        if (!head->isSectionHidden(c)) cols << c;
    }
    return cols;
}

QFont bodyFont(double pt)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pt);
    return f;
}

// The width each column needs at the body size: its widest title line and
// cell text (every row of a usual register, an even sample of a huge one).
QList<double> neededWidths(QPaintDevice* device, const TGridModel* model, const QList<int>& cols)
{
    const QFont body = bodyFont(kBodyPt);
    QFont bold = body;
    bold.setBold(true);
    const QFontMetricsF fb(body, device), fh(bold, device);
    const double pad = fb.height() / 2;
    const int rows = model->rowCount();
    const int step = std::max(1, rows / kSampleRows);
    QList<double> need;
    for (int c : cols) {
        double w = 0;
        for (const QString& line : TGridModel::StackedTitle(model->Columns()[c].title).split(u'\n'))
            w = std::max(w, fh.horizontalAdvance(line.trimmed()));
        for (int r = 0; r < rows; r += step) w = std::max(w, fb.horizontalAdvance(model->CellText(r, c)));
        need << w + 2 * pad;
    }
    return need;
}

double sum(const QList<double>& v)
{
    double s = 0;
    for (double x : v) s += x;
    return s;
}

QRect printArea(const QRect& page, double dpi)
{
    const int margin = int(dpi * 10 / 25.4);   // 10 mm
    return page.adjusted(margin, margin, -margin, -margin);
}

} // namespace

bool NeedsLandscape(QPagedPaintDevice* device, const QTableView* grid, const TGridModel* model)
{
    const QPageLayout layout = device->pageLayout();
    const QRectF portrait = layout.pageSize().rectPoints();
    const double dpi = device->logicalDpiX();
    const double portraitWidth = (std::min(portrait.width(), portrait.height()) / 72.0) * dpi - 2 * dpi * 10 / 25.4;
    return sum(neededWidths(device, model, printedColumns(grid))) > portraitWidth;
}

int RenderPages(QPagedPaintDevice* device, const QTableView* grid, const TGridModel* model, const QString& title,
                const Extras* extras)
{
    const QList<int> cols = printedColumns(grid);
    const QList<double> need = neededWidths(device, model, cols);
    QPainter p(device);
    if (!p.isActive()) return 0;
    const QRect area = printArea(p.viewport(), device->logicalDpiY());

    // the columns share the page width by what their texts need; when they
    // need more than the page the font gets smaller before any text is cut
    const double total = std::max(1.0, sum(need));
    const double scale = std::min(1.0, area.width() / total);
    const double pt = std::max(kMinBodyPt, kBodyPt * scale * 0.97);
    QList<int> widths;
    for (double n : need) widths << int(n * area.width() / total);

    const QFont body = bodyFont(pt);
    QFont bold = body;
    bold.setBold(true);
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(7);
    QFont titleFont = bodyFont(12);
    titleFont.setBold(true);

    p.setFont(body);
    const int rowH = QFontMetrics(body, device).height() * 3 / 2;
    int headLines = 1;
    for (int c : cols) headLines = std::max<int>(headLines, int(TGridModel::StackedTitle(model->Columns()[c].title).count(u'\n')) + 1);
    const int headH = QFontMetrics(bold, device).height() * headLines + rowH / 2;
    const int titleH = QFontMetrics(titleFont, device).height() * 2;
    const int footH = QFontMetrics(small, device).height() * 2;
    const int dataRows = model->rowCount();
    const int sumRows = extras ? int(extras->footerRows.size()) : 0;
    const int rows = dataRows + sumRows;
    const int perPage = std::max(1, (area.height() - titleH - headH - footH) / rowH);
    const int rowPages = std::max(1, (rows + perPage - 1) / perPage);
    const int extraPages = extras && extras->appendix ? extras->appendixPages : 0;
    const int pages = rowPages + extraPages;
    const int pad = std::max(1, QFontMetrics(body, device).height() / 2);

    for (int pg = 0; pg < pages; ++pg) {
        if (pg > 0) device->newPage();
        if (pg >= rowPages) {
            // a report's own pages after its rows, under the same caption
            p.setFont(titleFont);
            p.setPen(Qt::black);
            p.drawText(QRect(area.left(), area.top(), area.width(), titleH), Qt::AlignHCenter | Qt::AlignTop, title);
            p.save();
            extras->appendix(p, area.adjusted(0, titleH, 0, -footH), pg - rowPages);
            p.restore();
            p.setFont(small);
            p.setPen(Qt::black);
            p.drawText(QRect(area.left(), area.bottom() - footH, area.width(), footH), Qt::AlignRight | Qt::AlignBottom,
                       QStringLiteral("Стр. %1 от %2").arg(pg + 1).arg(pages));
            if (extras->progress && !extras->progress(pg + 1, pages)) return -1;
            continue;
        }
        int y = area.top();
        p.setFont(titleFont);
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), y, area.width(), titleH), Qt::AlignHCenter | Qt::AlignTop, title);
        y += titleH;
        // the column titles on every page
        p.setFont(bold);
        int x = area.left();
        for (int k = 0; k < cols.size(); ++k) {
            const QRect cell(x, y, widths[k], headH);
            p.fillRect(cell, QColor(0xE0, 0xE0, 0xE0));
            p.drawRect(cell);
            p.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignCenter | Qt::TextWordWrap,
                       TGridModel::StackedTitle(model->Columns()[cols[k]].title));
            x += widths[k];
        }
        y += headH;
        p.setFont(body);
        for (int r = pg * perPage; r < std::min(rows, (pg + 1) * perPage); ++r) {
            x = area.left();
            if (r >= dataRows) {
                // the sum rows of a report, bold on the footer colour
                const QStringList& texts = extras->footerRows[r - dataRows];
                p.setFont(bold);
                for (int k = 0; k < cols.size(); ++k) {
                    const QRect cell(x, y, widths[k], rowH);
                    p.fillRect(cell, extras->footerColor);
                    p.setPen(QColor(0x80, 0x80, 0x80));
                    p.drawRect(cell);
                    p.setPen(Qt::black);
                    const QString text = texts.value(cols[k]);
                    const QRect inner = cell.adjusted(pad / 2, 0, -pad / 2, 0);
                    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter,
                               p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
                    x += widths[k];
                }
                p.setFont(body);
                y += rowH;
                continue;
            }
            for (int k = 0; k < cols.size(); ++k) {
                const QModelIndex idx = model->index(r, cols[k]);
                const QRect cell(x, y, widths[k], rowH);
                const QVariant bg = model->data(idx, Qt::BackgroundRole);
                if (bg.canConvert<QColor>() && bg.value<QColor>().isValid()) p.fillRect(cell, bg.value<QColor>());
                p.setPen(QColor(0x80, 0x80, 0x80));
                p.drawRect(cell);
                const QVariant fg = model->data(idx, Qt::ForegroundRole);
                p.setPen(fg.canConvert<QColor>() && fg.value<QColor>().isValid() ? fg.value<QColor>() : QColor(Qt::black));
                const auto align = Qt::Alignment(model->data(idx, Qt::TextAlignmentRole).toInt());
                const QRect inner = cell.adjusted(pad / 2, 0, -pad / 2, 0);
                const QString text = model->CellText(r, cols[k]);
                // cut only what does not fit even at the smallest size
                p.drawText(inner, align, p.fontMetrics().horizontalAdvance(text) <= inner.width()
                                             ? text : p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
                x += widths[k];
            }
            y += rowH;
        }
        p.setFont(small);
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), area.bottom() - footH, area.width(), footH), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("Стр. %1 от %2").arg(pg + 1).arg(pages));
        if (extras && extras->progress && !extras->progress(pg + 1, pages)) return -1;
    }
    return pages;
}

bool SaveAsPdf(const QString& fileName, const QTableView* grid, const TGridModel* model, const QString& title,
               bool landscape, const Extras* extras)
{
    QPdfWriter pdf(fileName);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Корвина"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setPageOrientation(landscape || NeedsLandscape(&pdf, grid, model) ? QPageLayout::Landscape : QPageLayout::Portrait);
    return RenderPages(&pdf, grid, model, title, extras) > 0;
}

void Preview(QWidget* parent, const QTableView* grid, const TGridModel* model, const QString& title, bool landscape,
             const Extras* extras)
{
    // Without an installed printer the preview still shows and saves PDF files.
    const bool hasPrinter = HasInstalledPrinter();
    QPrinter printer(QPrinter::HighResolution);
    if (!hasPrinter) printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setDocName(title);
    printer.setPageOrientation(landscape || NeedsLandscape(&printer, grid, model) ? QPageLayout::Landscape
                                                                                  : QPageLayout::Portrait);

    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(title);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&](QPrinter* pr) { RenderPages(pr, grid, model, title, extras); });
    if (QToolBar* bar = dlg.findChild<QToolBar*>()) {
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        LocalizePreviewToolbar(dlg, hasPrinter);
        bar->addSeparator();
        QAction* pdf = bar->addAction(QIcon::fromTheme(QStringLiteral("document-save")), QStringLiteral("PDF"));
        pdf->setToolTip(QStringLiteral("Запис на справката като PDF файл"));
        QObject::connect(pdf, &QAction::triggered, &dlg, [&] {
            const QString fn = QFileDialog::getSaveFileName(&dlg, QStringLiteral("Път и име на файла за запис"),
                                                            title + QStringLiteral(".pdf"),
                                                            QStringLiteral("PDF файл (*.pdf);;Всички файлове (*)"));
            if (!fn.isEmpty() && !SaveAsPdf(fn, grid, model, title, landscape, extras))
                ShowMessageBox(QStringLiteral("Файлът с данни не бе успешно създаден!"), mtWarning, mbOK);
        });
        QAction* close = bar->addAction(QIcon::fromTheme(QStringLiteral("window-close")), QStringLiteral("Изход"));
        close->setToolTip(QStringLiteral("Затваря прозореца с изгледа на справката"));
        QObject::connect(close, &QAction::triggered, &dlg, &QDialog::reject);
        for (QToolButton* b : bar->findChildren<QToolButton*>()) b->setMinimumSize(39, 38);
    }
    // readable at once: the page as wide as the window
    if (auto* view = dlg.findChild<QPrintPreviewWidget*>()) view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    if (QToolBar* bar = dlg.findChild<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->text() == QStringLiteral("По ширина")) a->setChecked(true);
    if (const QScreen* scr = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dlg.resize(scr->availableGeometry().size() * 0.9);
    else
        dlg.resize(900, 700);
    dlg.exec();
}

} // namespace GridPrint
