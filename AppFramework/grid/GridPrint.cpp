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
// The smallest size a register prints in: columns that do not fit the page
// at this size go on pages of their own rather than being cut or shrunk further.
const double kMinBodyPt = 6.5;
const double kSafety = 0.97;   // text widths do not scale exactly with the font size
// Aim for the number of rows measured per column, not a hard limit: the step is a whole number, so
// up to 3999 rows are all read and larger models give between 2000 and 3999 samples.
const int kSampleRows = 2000;

// Walks the header by visual position and returns logical indexes, so columns the user has moved
// print in their screen order. The results are model column numbers and index Columns() and
// CellText directly.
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

// The lines of a stacked title ("Лихви и Такси|Лихва| %"): the groups, then the column's own name.
QStringList titleParts(const QString& title)
{
    QStringList parts;
    for (const QString& p : title.split(u'|')) parts << p.trimmed();
    while (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
    return parts;
}

double longestWord(const QFontMetricsF& fm, const QString& text)
{
    double w = 0;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) w = std::max(w, fm.horizontalAdvance(word));
    return w;
}

// The width each column needs at the body size: its widest cell text (every
// row of a usual register, an even sample of a huge one) and the longest word
// of its own name; the name wraps, a group's name spans its columns.
QList<double> neededWidths(QPaintDevice* device, const TGridModel* model, const QList<int>& cols)
{
    const QFont body = bodyFont(kBodyPt);
    QFont bold = body;
    bold.setBold(true);
    const QFontMetricsF fb(body, device), fh(bold, device);
    const double pad = fb.height() / 2;
    if (model->DataSet()) (void)model->DataSet()->recordCount();   // every row is printed: counted first
    const int rows = model->rowCount();
    const int step = std::max(1, rows / kSampleRows);
    QList<double> need;
    for (int c : cols) {
        double w = longestWord(fh, titleParts(model->Columns()[c].title).last());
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

// Takes the margin off all four sides in device pixels; at 300 dpi it is int(118.1) = 118.
QRect printArea(const QRect& page, double dpi)
{
    const int margin = int(dpi * 10 / 25.4);   // 10 mm
    return page.adjusted(margin, margin, -margin, -margin);
}

// The columns printed side by side on one page, with their widths and the
// layout of their titles.
struct Band {
    QList<int> cols;       // model columns
    QList<int> widths;
    QList<int> levelH;     // height of each title line
    int headH = 0;
};

// Whether the title cell of column k at level `level` joins column j's (same groups up to there).
bool sameGroup(const QStringList& a, const QStringList& b, int level)
{
    if (level >= a.size() - 1 || level >= b.size() - 1) return false;   // a column's own name stands alone
    for (int i = 0; i <= level; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// How many columns from k on share the title cell at `level`.
int runLength(const QList<QStringList>& parts, int k, int level)
{
    int j = k + 1;
    while (j < parts.size() && sameGroup(parts[k], parts[j], level)) ++j;
    return j - k;
}

void layoutTitles(Band& band, const TGridModel* model, const QFontMetrics& fm, int pad)
{
    QList<QStringList> parts;
    int depth = 1;
    for (int c : band.cols) {
        parts << titleParts(model->Columns()[c].title);
        depth = std::max<int>(depth, int(parts.last().size()));
    }
    const int lineH = fm.height();
    band.levelH = QList<int>(depth, lineH + pad);
    QList<int> x{0};
    for (int w : band.widths) x << x.last() + w;
    auto linesFor = [&](const QString& text, int width) {
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, width - 2 * pad), 100000), Qt::AlignCenter | Qt::TextWordWrap, text);
        return std::max(1, (r.height() + lineH - 1) / lineH);
    };
    // a group's cell is one level high; a column's own name takes the levels left below it
    for (int level = 0; level < depth; ++level)
        for (int k = 0; k < parts.size();) {
            if (level >= parts[k].size()) { ++k; continue; }
            const int n = runLength(parts, k, level);
            const bool leaf = level == parts[k].size() - 1;
            if (!leaf || level == depth - 1)
                band.levelH[level] = std::max(band.levelH[level], linesFor(parts[k][level], x[k + n] - x[k]) * lineH + pad);
            k += n;
        }
    for (int k = 0; k < parts.size(); ++k) {   // a name that spans several levels and still needs more
        const int level = int(parts[k].size()) - 1;
        int room = 0;
        for (int l = level; l < depth; ++l) room += band.levelH[l];
        const int want = linesFor(parts[k].last(), band.widths[k]) * lineH + pad;
        if (want > room) band.levelH[depth - 1] += want - room;
    }
    band.headH = 0;
    for (int h : band.levelH) band.headH += h;
}

void drawTitles(QPainter& p, const Band& band, const TGridModel* model, int left, int top, int pad)
{
    QList<QStringList> parts;
    for (int c : band.cols) parts << titleParts(model->Columns()[c].title);
    QList<int> x{left};
    for (int w : band.widths) x << x.last() + w;
    int y = top;
    const int depth = int(band.levelH.size());
    for (int level = 0; level < depth; ++level) {
        for (int k = 0; k < parts.size();) {
            if (level >= parts[k].size()) { ++k; continue; }
            const int n = runLength(parts, k, level);
            const bool leaf = level == parts[k].size() - 1;
            int h = band.levelH[level];
            if (leaf)
                for (int l = level + 1; l < depth; ++l) h += band.levelH[l];
            const QRect cell(x[k], y, x[k + n] - x[k], h);
            p.fillRect(cell, QColor(0xE0, 0xE0, 0xE0));
            p.drawRect(cell);
            p.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignCenter | Qt::TextWordWrap, parts[k][level]);
            k += n;
        }
        y += band.levelH[level];
    }
}

// The columns shared out over bands that each fit the page width at the body
// size `pt`; the first column (the register's number) starts every further
// band, and the columns under one title ("Лихви и Такси|Лихва|…") stay together
// when they fit on one page.
QList<Band> makeBands(const TGridModel* model, const QList<int>& cols, const QList<double>& need, double pt, int width)
{
    const double s = pt / kBodyPt / kSafety;
    // runs of neighbouring columns with the same titles above their own
    QList<QList<int>> units;
    QString lastParent;
    for (int i = 0; i < cols.size(); ++i) {
        QStringList parts = titleParts(model->Columns()[cols[i]].title);
        parts.removeLast();
        const QString parent = parts.join(u'|');
        if (units.isEmpty() || parent.isEmpty() || parent != lastParent) units.append(QList<int>());
        units.last() << i;
        lastParent = parent;
    }
    QList<QList<int>> groups{QList<int>()};   // indices into cols
    double used = 0;
    const double key = need.isEmpty() ? 0 : need[0] * s;
    const bool repeatKey = key <= width / 4.0;
    auto newBand = [&] {
        groups.append(QList<int>());
        used = 0;
        if (repeatKey) {
            groups.last() << 0;
            used = key;
        }
    };
    for (const QList<int>& unit : units) {
        double unitW = 0;
        for (int i : unit) unitW += need[i] * s;
        if (!groups.last().isEmpty() && used + unitW > width && (repeatKey ? key : 0) + unitW <= width) newBand();
        for (int i : unit) {
            const double w = need[i] * s;
            if (!groups.last().isEmpty() && used + w > width) newBand();
            groups.last() << i;
            used += w;
        }
    }
    QList<Band> bands;
    for (const QList<int>& g : groups) {
        Band b;
        double total = 0;
        for (int i : g) total += need[i] * s;
        // the band's columns share the whole width by what they need
        const double grow = total > 0 ? std::max(1.0, width / total) : 1.0;
        for (int i : g) {
            b.cols << cols[i];
            b.widths << std::min(width, int(need[i] * s * grow));
        }
        bands << b;
    }
    return bands;
}

} // namespace

bool NeedsLandscape(QPagedPaintDevice* device, const QTableView* grid, const TGridModel* model)
{
    const QPageLayout layout = device->pageLayout();
    const QRectF portrait = layout.pageSize().rectPoints();
    const double dpi = device->logicalDpiX();
    // The smaller paper side is taken, so the orientation already set on the device does not
    // change the answer. For A4 at 300 dpi: 595 / 72 * 300 = 2479, less two margins of 118, leaves
    // about 2243 pixels for the columns.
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
    // need more the font gets smaller down to a readable size, then the
    // columns that do not fit go on pages of their own: no value is cut
    const double total = std::max(1.0, sum(need));
    const double scale = std::min(1.0, area.width() / total);
    const double pt = std::max(kMinBodyPt, kBodyPt * scale * kSafety);
    QList<Band> bands = makeBands(model, cols, need, pt, area.width());

    const QFont body = bodyFont(pt);
    QFont bold = body;
    bold.setBold(true);
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(7);
    QFont titleFont = bodyFont(12);
    titleFont.setBold(true);

    p.setFont(body);
    const QFontMetrics bodyFm(body, device);
    const int rowH = bodyFm.height() * 3 / 2;
    const int pad = std::max(1, bodyFm.height() / 2);
    const QFontMetrics boldFm(bold, device);
    int headH = 0;
    for (Band& b : bands) {
        layoutTitles(b, model, boldFm, pad);
        headH = std::max(headH, b.headH);
    }
    const int titleH = QFontMetrics(titleFont, device).height() * 2;
    const int footH = QFontMetrics(small, device).height() * 2;
    if (model->DataSet()) (void)model->DataSet()->recordCount();   // every row is printed: counted first
    const int dataRows = model->rowCount();
    const int sumRows = extras ? int(extras->footerRows.size()) : 0;
    const int rows = dataRows + sumRows;
    const int perPage = std::max(1, (area.height() - titleH - headH - footH) / rowH);
    const int rowPages = std::max(1, (rows + perPage - 1) / perPage);
    const int bandCount = int(bands.size());
    const int tablePages = rowPages * bandCount;
    const int extraPages = extras && extras->appendix ? extras->appendixPages : 0;
    const int pages = tablePages + extraPages;
    // a row's colours once per row unless some cell has its own
    const bool cellColours = bool(model->CellColor);

    auto pageNumber = [&](int pg) {
        p.setFont(small);
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), area.bottom() - footH, area.width(), footH), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("Стр. %1 от %2").arg(pg + 1).arg(pages));
    };

    for (int pg = 0; pg < pages; ++pg) {
        if (pg > 0) device->newPage();
        if (pg >= tablePages) {
            // a report's own pages after its rows, under the same caption
            p.setFont(titleFont);
            p.setPen(Qt::black);
            p.drawText(QRect(area.left(), area.top(), area.width(), titleH), Qt::AlignHCenter | Qt::AlignTop, title);
            p.save();
            extras->appendix(p, area.adjusted(0, titleH, 0, -footH), pg - tablePages);
            p.restore();
            pageNumber(pg);
            if (extras->progress && !extras->progress(pg + 1, pages)) return -1;
            continue;
        }
        const Band& band = bands[pg % bandCount];
        const int rowPage = pg / bandCount;
        int y = area.top();
        p.setFont(titleFont);
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), y, area.width(), titleH), Qt::AlignHCenter | Qt::AlignTop, title);
        y += titleH;
        // the column titles on every page
        p.setFont(bold);
        drawTitles(p, band, model, area.left(), y, pad);
        y += band.headH;
        p.setFont(body);
        const QFontMetrics fm = p.fontMetrics();
        for (int r = rowPage * perPage; r < std::min(rows, (rowPage + 1) * perPage); ++r) {
            int x = area.left();
            if (r >= dataRows) {
                // the sum rows of a report, bold on the footer colour
                const QStringList& texts = extras->footerRows[r - dataRows];
                p.setFont(bold);
                for (int k = 0; k < band.cols.size(); ++k) {
                    const QRect cell(x, y, band.widths[k], rowH);
                    p.fillRect(cell, extras->footerColor);
                    p.setPen(QColor(0x80, 0x80, 0x80));
                    p.drawRect(cell);
                    p.setPen(Qt::black);
                    const QString text = texts.value(band.cols[k]);
                    const QRect inner = cell.adjusted(pad / 2, 0, -pad / 2, 0);
                    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter,
                               p.fontMetrics().horizontalAdvance(text) <= inner.width()
                                   ? text : p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
                    x += band.widths[k];
                }
                p.setFont(body);
                y += rowH;
                continue;
            }
            QColor rowBg, rowFg;
            if (!band.cols.isEmpty()) {
                const QModelIndex first = model->index(r, band.cols[0]);
                const QVariant bg = model->data(first, Qt::BackgroundRole);
                if (bg.canConvert<QColor>()) rowBg = bg.value<QColor>();
                const QVariant fg = model->data(first, Qt::ForegroundRole);
                if (fg.canConvert<QColor>()) rowFg = fg.value<QColor>();
            }
            if (!rowFg.isValid()) rowFg = Qt::black;
            for (int k = 0; k < band.cols.size(); ++k) {
                const QModelIndex idx = model->index(r, band.cols[k]);
                const QRect cell(x, y, band.widths[k], rowH);
                QColor bg = rowBg;
                if (cellColours) {
                    const QVariant v = model->data(idx, Qt::BackgroundRole);
                    bg = v.canConvert<QColor>() ? v.value<QColor>() : QColor();
                }
                if (bg.isValid()) p.fillRect(cell, bg);
                p.setPen(QColor(0x80, 0x80, 0x80));
                p.drawRect(cell);
                p.setPen(rowFg);
                const auto align = Qt::Alignment(model->data(idx, Qt::TextAlignmentRole).toInt());
                const QRect inner = cell.adjusted(pad / 2, 0, -pad / 2, 0);
                const QString text = model->CellText(r, band.cols[k]);
                // cut only a text wider than the whole page
                p.drawText(inner, align, fm.horizontalAdvance(text) <= inner.width()
                                             ? text : fm.elidedText(text, Qt::ElideRight, inner.width()));
                x += band.widths[k];
            }
            y += rowH;
        }
        pageNumber(pg);
        if (extras && extras->progress && !extras->progress(pg + 1, pages)) return -1;
    }
    return pages;
}

// Returns false both when the file could not be started and when the progress callback stopped the
// job, because RenderPages gives 0 or -1 in those cases.
bool SaveAsPdf(const QString& fileName, const QTableView* grid, const TGridModel* model, const QString& title,
               bool landscape, const Extras* extras)
{
    QPdfWriter pdf(fileName);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Корвина"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    // The page size and resolution are set first because NeedsLandscape reads both from the
    // writer. A true landscape argument forces that orientation; false leaves the choice to the
    // measured widths.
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
    // The dialog emits this signal whenever it needs the pages again, such as after a change of
    // page setup, so the layout is computed afresh for the printer's current settings. The lambda
    // captures by reference, which holds because exec() below does not return before the dialog
    // closes.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&](QPrinter* pr) { RenderPages(pr, grid, model, title, extras); });
    // The toolbar belongs to Qt's dialog and is looked up by type; if none is found, the preview
    // opens without the extra buttons.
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
            // An empty name means the file dialog was cancelled, which is not reported as a
            // failure. The pages are rendered anew for the PDF writer, not copied from the
            // preview.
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
