#include "BaseGridReport.h"
#include "ui/DateBox.h"
#include "AppGlobals.h"
#include "BaseDM.h"
#include "GridExport.h"
#include "GridModel.h"
#include "IBGridForm.h"
#include "db/DataSet.h"
#include "ui/ImageUtils.h"
#include "ui/MessageForm.h"
#include "ui/BaseForm.h"
#include "XMLSettings.h"

#include <QApplication>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Gets the page and the page count, and returns false to cancel. It is static, so one hook serves
// all reports; while it is set, PrintReport does not use its own progress dialog.
std::function<bool(int, int)> TfrmBaseGridReport::PrintProgressHook;

TfrmBaseGridReport::TfrmBaseGridReport(QWidget* parent) : TfrmBaseGridForm(parent)
{
    // read-only: no adding, editing, deleting, filter dialog or lists
    CanEdit = CanInsert = CanDelete = false;
    CanFilter = false;
    CanFind = false;
    ShowListsButton = false;
    ShowPrintButton = true;
    InPlaceEditing = false;
    KeepGridLayout = false;   // a report's columns are its own; a report that keeps them says so
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);

    actnColumns->setText(QStringLiteral("Колони"));
    actnColumns->setToolTip(QStringLiteral("Избор на колони"));
    actnColumns->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    actnRefresh->setShortcuts({});
    actnCSVExport = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                QStringLiteral("Експорт към Excel (.csv)"), this);
    actnCSVExport->setObjectName(QStringLiteral("actnCSVExport"));
    addAction(actnCSVExport);
    // The toolbar button and the action both end here, so an export started from either asks for a
    // file name in the same way.
    connect(actnCSVExport, &QAction::triggered, this, [this] { exportReportCsv(); });
    // the report prints its footers and extras too
    disconnect(actnPrint, &QAction::triggered, nullptr, nullptr);
    // The old handlers have to be cut first, otherwise one click would run them as well as
    // PrintReport.
    connect(actnPrint, &QAction::triggered, this, [this] { PrintReport(); });

    btnRefresh = NewToolButton(actnRefresh, QStringLiteral("btnRefresh"));
    btnColumns = NewToolButton(actnColumns, QStringLiteral("btnColumns"));
    // the button shows the short caption; the action keeps the long one for menus
    btnExport = new QToolButton(ToolbarPanel);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setText(QStringLiteral("Експорт"));
    btnExport->setIcon(actnCSVExport->icon());
    btnExport->setAutoRaise(true);
    btnExport->setFixedHeight(25);
    btnExport->move(0, 1);
    connect(btnExport, &QToolButton::clicked, actnCSVExport, &QAction::trigger);
    // The button has its own caption and is not bound to the action as its default action, so the
    // enabled state has to be copied by hand each time the action changes.
    connect(actnCSVExport, &QAction::changed, btnExport, [this] { btnExport->setEnabled(actnCSVExport->isEnabled()); });

    // the sum rows under the grid, above the comments
    if (auto* box = qobject_cast<QVBoxLayout*>(Grid->parentWidget()->layout())) {
        // Created only when the grid's parent has a vertical box layout. ReportFooter can
        // therefore be null, which is why the footer methods below test it.
        ReportFooter = new TReportFooter(Grid, Model, Grid->parentWidget());
        box->addWidget(ReportFooter);
    }

    auto* main = qobject_cast<QVBoxLayout*>(layout());
    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomLayout = new QVBoxLayout(BottomPanel);
    BottomLayout->setContentsMargins(0, 0, 0, 0);
    BottomPanel->hide();
    main->addWidget(BottomPanel);
    StatusBar = new QWidget(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusLayout = new QHBoxLayout(StatusBar);
    StatusLayout->setContentsMargins(2, 1, 2, 1);
    StatusLine = new QLabel(StatusBar);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLayout->addWidget(StatusLine, 1);
    main->addWidget(StatusBar);

    FilterPanel->show();
    // AddPeriodBar appends its labels, pickers and buttons to this layout.
    FilterLayout = new QHBoxLayout(FilterPanel);
    FilterLayout->setContentsMargins(6, 2, 6, 2);

    // AddCommentMemo reaches this layout through CommentsPanel->layout(), so it must be installed
    // before the first memo is added.
    auto* notes = new QHBoxLayout(CommentsPanel);
    notes->setContentsMargins(0, 0, 0, 0);
}

// ---- period bar ---------------------------------------------------------------

std::pair<QDate, QDate> TfrmBaseGridReport::QuickPeriod(int which, const QDate& today)
{
    switch (which) {
    case QuickYesterday: return {today.addDays(-1), today.addDays(-1)};
    case QuickWeek: {
        // w counts from Sunday = 1 to Saturday = 7: Monday to Sunday of the week begun by the last Sunday
        const int w = today.dayOfWeek() % 7 + 1;
        // On Wednesday the 15th w is 4, giving the 13th (2 - 4 = -2 days) to the 19th (8 - 4 = +4
        // days). On a Sunday w is 1, so the period runs from the next day to the Sunday after.
        return {today.addDays(2 - w), today.addDays(8 - w)};
    }
    case QuickMonth: {
        const QDate first(today.year(), today.month(), 1);
        // Stepping to the first of the next month and back one day gives the right last day for
        // months of any length, leap years and December included.
        return {first, first.addMonths(1).addDays(-1)};
    }
    // A code not handled above also means today.
    default: return {today, today};
    }
}

void TfrmBaseGridReport::AddPeriodBar(bool singleDate, const QString& fromLabel, const QString& toLabel,
                                      bool quickButtons)
{
    m_singleDate = singleDate;
    auto picker = [this](const QString& name) {
        auto* d = new QDateEdit(QDate::currentDate(), FilterPanel);
        d->setObjectName(name);
        SetupDateBox(d);
        return d;
    };
    FilterLayout->addWidget(new QLabel(fromLabel, FilterPanel));
    dtFrom = picker(QStringLiteral("dtFrom"));
    FilterLayout->addWidget(dtFrom);
    if (!singleDate) {
        FilterLayout->addWidget(new QLabel(toLabel, FilterPanel));
        dtTo = picker(QStringLiteral("dtTo"));
        FilterLayout->addWidget(dtTo);
    }
    if (quickButtons) {
        static const char* const kCaptions[] = {"За днес", "За вчера", "За текущата седмица", "За текущия месец"};
        static const char* const kNames[] = {"btnToday", "btnYesterday", "btnWeek", "btnMonth"};
        QPushButton** made[] = {&btnToday, &btnYesterday, &btnWeek, &btnMonth};
        const int count = singleDate ? 2 : 4;
        for (int i = 0; i < count; ++i) {
            auto* b = new QPushButton(QString::fromUtf8(kCaptions[i]), FilterPanel);
            b->setObjectName(QLatin1String(kNames[i]));
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, [this, i] { PressQuick(i); });
            FilterLayout->addWidget(b);
            *made[i] = b;
        }
    }
    btnBarRefresh = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Обнови"), FilterPanel);
    btnBarRefresh->setObjectName(QStringLiteral("btnBarRefresh"));
    btnBarRefresh->setAutoDefault(false);
    connect(btnBarRefresh, &QPushButton::clicked, this, [this] { actnRefresh->trigger(); });
    FilterLayout->addWidget(btnBarRefresh);
    FilterLayout->addStretch();
}

// Only moves the pickers and does not run the report; callers do that themselves. Without a period
// bar it has no effect.
void TfrmBaseGridReport::SetPeriod(const QDate& from, const QDate& to)
{
    if (dtFrom) dtFrom->setDate(from);
    if (dtTo) dtTo->setDate(to);
}

void TfrmBaseGridReport::PressQuick(int which)
{
    // The dates are worked out at the moment of the click, so a form left open past midnight still
    // gets the right day.
    const auto [from, to] = QuickPeriod(which, QDate::currentDate());
    SetPeriod(from, to);
    actnRefresh->trigger();
}

// Gives an invalid QDate when the report has no period bar.
QDate TfrmBaseGridReport::DateFrom() const { return dtFrom ? dtFrom->date() : QDate(); }
QDate TfrmBaseGridReport::DateTo() const { return dtTo ? dtTo->date() : DateFrom(); }

// ---- hooks ----------------------------------------------------------------------

void TfrmBaseGridReport::SetReportParams()
{
    TDataSet* ds = DataSet();
    if (!ds) return;
    const QStringList names = TIBGridForm::QueryParamNames(ds->selectSQL());
    // Sets a parameter only if the query text names it, in any letter case, so queries that use
    // just some of these names share one routine. EURO_SINCE_ gets an empty value unless the shop
    // currency is euro and the changeover day is valid.
    auto set = [&](const char* name, const QVariant& v) {
        if (names.contains(QLatin1String(name), Qt::CaseInsensitive)) ds->setParam(QLatin1String(name), v);
    };
    set("D1", D1());
    set("D2", D2());
    // every report covers all branches; the condition stays in the queries
    set("NO_BRANCH", 1);
    set("THE_BRANCH", 0);
    // the day a shop went over to euro, for queries that show its leva rows in euro
    set("EURO_SINCE_", ShopCurrency() == CURRENCY_EURO && EuroSince().isValid() ? QVariant(EuroSince()) : QVariant());
}

void TfrmBaseGridReport::OpenReport()
{
    if (DataSet() && DataSet() != m_watched) {
        // Remembering the data set keeps repeated refreshes from connecting the same signal again,
        // which would run the handlers several times for one row change.
        m_watched = DataSet();
        connect(m_watched, &TDataSet::currentChanged, this, [this] {
            showComments();
            UpdateStatusLine();
        });
    }
    // The call has to name the base class: this class's own RefreshData calls OpenReport, so an
    // unqualified call would recurse without end.
    TfrmBaseGridForm::RefreshData();
    // Cleared before the check for an open data set, so a query that did not open leaves no sums
    // from the previous run.
    ClearFooters();
    TDataSet* ds = DataSet();
    if (ds && ds->isOpen()) {
        // one pass over the rows; the position comes back by key
        RememberPosition();
        // CalcFooters may move through the rows; with updates off the grid does not repaint at
        // each step.
        Grid->setUpdatesEnabled(false);
        CalcFooters();
        Grid->setUpdatesEnabled(true);
        RestorePosition();
    }
    if (ReportFooter) ReportFooter->update();
    // Called directly as well as from the signal, so the memos and the status line are right even
    // if opening the data reported no row change.
    showComments();
    UpdateStatusLine();
    fitTitles();
}

void TfrmBaseGridReport::fitTitles()
{
    if (m_titlesFitted == Model->columnCount()) return;   // once for the columns the report declared
    // The column count serves as the mark of work done: a later refresh leaves widths set by the
    // user alone, and a changed number of columns causes a new fit.
    m_titlesFitted = Model->columnCount();
    // a column is never narrower than its title, even before the first rows fit the widths
    QFont bold = Grid->horizontalHeader()->font();
    const QFontMetrics fm(bold);
    for (int c = 0; c < Model->columnCount(); ++c) {
        // Ends as the widest line of the stacked title plus 16 pixels: lines of 40 and 55 pixels
        // need 71.
        int w = 0;
        for (const QString& line : TGridModel::StackedTitle(Model->Columns()[c].title).split(u'\n'))
            w = std::max(w, fm.horizontalAdvance(line.trimmed()) + 16);
        // Columns are only widened here; one already wide enough keeps its width.
        if (Grid->columnWidth(c) < w) Grid->setColumnWidth(c, w);
    }
}

void TfrmBaseGridReport::PrepareQuery() { SetReportParams(); }
void TfrmBaseGridReport::RefreshData() { OpenReport(); }

void TfrmBaseGridReport::RunReport()
{
    // The parameters must be in place before RefreshData opens the query that uses them.
    PrepareQuery();
    RefreshData();
}

void TfrmBaseGridReport::ShowFilterCaption(const QString& description)
{
    // The title is remembered at the first call, so a new description replaces the last one
    // instead of piling up: "Sales [May]" becomes "Sales [June]", and an empty description brings
    // back "Sales". A title set elsewhere after that first call is overwritten by the next one.
    if (BaseCaption.isEmpty()) BaseCaption = windowTitle();
    setWindowTitle(description.isEmpty() ? BaseCaption : BaseCaption + QStringLiteral(" [") + description + u']');
}

void TfrmBaseGridReport::showEvent(QShowEvent* e)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and must not run the query again.
    if (!e->spontaneous()) {
        // every showing runs the report again, most on today
        if (QuickOnShow >= 0 && dtFrom) {
            const auto [from, to] = QuickPeriod(QuickOnShow, QDate::currentDate());
            SetPeriod(from, to);
        }
        Guarded([this] { RunReport(); });
    }
    TfrmBaseGridForm::showEvent(e);
}

void TfrmBaseGridReport::BuildToolbar()
{
    TfrmBaseGridForm::BuildToolbar();
    btnPrint->hide();
    // The base class has already laid out its own toolbar; emptying the layout lets the report's
    // buttons be placed in the order listed below.
    ToolbarLayout.Clear();
    ToolbarLayout.SetGap(0, 2);
    for (QToolButton* b : {btnRefresh, btnPrint, btnColumns, btnExport}) {
        ToolbarLayout.Add(b, 0);
        b->show();
    }
    // AddCommentMemo sets this flag, so memos have to be added before the toolbar is built for the
    // button to get its place.
    if (ShowCommentsButton) {
        btnCommentPanel->setToolTip(QStringLiteral("Коментари (Показване/Скриване)"));
        ToolbarLayout.Add(btnCommentPanel, 4);
        btnCommentPanel->show();
    }
    for (QToolButton* b : {btnRefresh, btnPrint, btnColumns, btnExport}) b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TfrmBaseGridReport::UpdateActions()
{
    TfrmBaseGridForm::UpdateActions();
    const bool open = DataSet() && DataSet()->isOpen();
    // The toolbar's export button follows through the action's changed signal connected in the
    // constructor.
    if (actnCSVExport) actnCSVExport->setEnabled(open);
}

// ---- footers -----------------------------------------------------------------------

void TfrmBaseGridReport::SetFooterRowCount(int rows)
{
    if (ReportFooter) ReportFooter->SetRowCount(rows);
}
int TfrmBaseGridReport::FooterRowCount() const { return ReportFooter ? ReportFooter->RowCount() : 0; }
void TfrmBaseGridReport::ClearFooters()
{
    if (ReportFooter) ReportFooter->Clear();
}

// Cells are addressed by field name and stored under the model column, so callers need not know
// column numbers. A field without a column is silently ignored.
void TfrmBaseGridReport::SetFooterText(int row, const QString& field, const QString& text)
{
    const int c = Model->ColumnOf(field);
    if (c >= 0 && ReportFooter) ReportFooter->SetText(row, c, text);
}

QString TfrmBaseGridReport::FooterText(int row, const QString& field) const
{
    const int c = Model->ColumnOf(field);
    return c >= 0 && ReportFooter ? ReportFooter->Text(row, c) : QString();
}

void TfrmBaseGridReport::SetFooterNegative(int row, const QString& field, bool negative)
{
    const int c = Model->ColumnOf(field);
    if (c >= 0 && ReportFooter) ReportFooter->SetNegative(row, c, negative);
}

QString TfrmBaseGridReport::SumText(double v, bool positiveOnly)
{
    // Zero shows as a dash, and with positiveOnly so does a negative sum: -3 gives "-3.00"
    // normally but "-" with the flag. The test looks at the unrounded value, so 0.001 shows as
    // "0.00".
    const bool show = positiveOnly ? v > 0 : v != 0;
    return show ? QString::asprintf("%.2f", v) : QStringLiteral("-");
}

// ---- status line and comments ---------------------------------------------------------

void TfrmBaseGridReport::UpdateStatusLine()
{
    StatusBar->setVisible(ShowStatusLine);
    TDataSet* ds = DataSet();
    if (!ds || !ds->isOpen() || ds->isEmpty()) {
        StatusLine->setText(QStringLiteral(" Няма намерени записи."));
        return;
    }
    // currentIndex counts from zero, so the first of 12 rows reads as 1 of 12.
    StatusLine->setText(QStringLiteral(" Запис № %1 от общо %2").arg(ds->currentIndex() + 1).arg(ds->recordCount()));
}

QPlainTextEdit* TfrmBaseGridReport::AddCommentMemo(const QString& title, const QString& field)
{
    ShowCommentsButton = true;
    auto* box = new QWidget(CommentsPanel);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(2, 0, 2, 0);
    v->setSpacing(0);
    v->addWidget(new QLabel(title, box));
    auto* memo = new QPlainTextEdit(box);
    memo->setObjectName(QStringLiteral("m") + field);
    memo->setReadOnly(true);
    v->addWidget(memo, 1);
    CommentsPanel->layout()->addWidget(box);
    // showComments goes through this list to fill the memos. The widgets belong to their Qt
    // parents; the list only points to them.
    m_memos << std::make_pair(memo, field);
    return memo;
}

void TfrmBaseGridReport::showComments()
{
    TDataSet* ds = DataSet();
    // With no current row the memos are blanked, so the text of an earlier record does not stay on
    // screen.
    const bool has = ds && ds->isOpen() && !ds->isEmpty() && ds->currentIndex() >= 0;
    for (const auto& [memo, field] : m_memos)
        memo->setPlainText(has && ds->hasField(field) ? ds->field(field).toString() : QString());
}

// ---- printing and exports ---------------------------------------------------------------

QString TfrmBaseGridReport::PrintTitle() const
{
    // every page says whose report it is and of which days
    QStringList parts{windowTitle()};
    TXMLSettings* settings = AppSettings();
    const QString key = QStringLiteral("clientinfo\\company");
    if (settings && settings->KeyExists(key)) {
        const QString shop = settings->ReadString(key, QString()).trimmed();
        if (!shop.isEmpty()) parts << shop;
    }
    const QDate from = DateFrom(), to = DateTo();
    if (!dtFrom) parts << QStringLiteral("към ") + FormatDocumentDate(QDate::currentDate());
    else if (from.isValid() && (!to.isValid() || to == from)) parts << QStringLiteral("за ") + FormatDocumentDate(from);
    else if (from.isValid()) parts << QStringLiteral("от ") + FormatDocumentDate(from) + QStringLiteral(" до ") + FormatDocumentDate(to);
    return parts.join(QStringLiteral(" — "));
}

GridPrint::Extras TfrmBaseGridReport::MakeExtras()
{
    GridPrint::Extras x;
    if (ReportFooter) {
        x.footerRows = ReportFooter->Rows();
        x.footerColor = ReportFooter->Background();
    }
    // Runs after the footer rows and colour are filled in, so a report's additions work on top of
    // them.
    AddPrintExtras(x);
    if (PrintProgressHook) x.progress = PrintProgressHook;
    return x;
}

void TfrmBaseGridReport::PrintReport()
{
    GridPrint::Extras x = MakeExtras();
    QProgressDialog progress(QStringLiteral("Подготовка за печат..."), QStringLiteral("Отказ"), 0, 1, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    bool cancelled = false;
    x.progress = [&](int page, int pages) {
        if (PrintProgressHook) return !(cancelled = !PrintProgressHook(page, pages));
        progress.setMaximum(pages);
        progress.setValue(page);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (progress.wasCanceled()) cancelled = true;
        if (cancelled) {
            // the preview that asked for the pages closes too: nothing half-made is printed
            if (auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget()))
                QTimer::singleShot(0, dlg, &QDialog::reject);
        }
        return !cancelled;
    };
    GridPrint::Preview(this, Grid, Model, PrintTitle(), false, &x);
}

bool TfrmBaseGridReport::SaveReportPdf(const QString& fileName)
{
    const GridPrint::Extras x = MakeExtras();
    return GridPrint::SaveAsPdf(fileName, Grid, Model, PrintTitle(), false, &x);
}

QString TfrmBaseGridReport::ReportCsvText() const
{
    QString col = QStringLiteral(";"), row = QStringLiteral("\r\n");
    if (DM && DM->Connected()) {
        // A failed read of the settings must not stop the export: a delimiter not yet read keeps
        // its default.
        try {
            col = DM->ReadConfig(QStringLiteral("CSV_COLUMN_DELIMITER"), col);
            row = DM->ReadConfig(QStringLiteral("CSV_ROW_DELIMITER"), row);
        } catch (const std::exception&) {
        }
    }
    // A setting stored as empty would run the cells or rows together, so it counts as not set.
    if (col.isEmpty()) col = QStringLiteral(";");
    if (row.isEmpty()) row = QStringLiteral("\r\n");
    const QList<int> cols = VisibleColumns();
    QStringList cells;
    for (int c : cols) {
        QString t = GridExport::HeaderText(Model->Columns()[c].title);
        // Quotes inside a title are doubled, as CSV requires: Size "A" is written as "Size ""A""".
        cells << u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
    }
    QString text = cells.join(col);
    // amounts go out as numbers (a spreadsheet sums them), the other cells as the grid shows them
    const TDataSet* ds = Model->DataSet();
    for (int r = 0, n = ds ? ds->recordCount() : 0; r < n; ++r) {
        cells.clear();
        for (int c : cols) {
            const TGridColumn& column = Model->Columns()[c];
            const int fi = Model->FieldIndex(c);
            // A column with no field behind it exports as a null value.
            const QVariant v = fi < 0 ? QVariant() : ds->value(r, fi);
            // A money value of 1234.5 goes out unquoted as 1234.50. A null amount takes the other
            // branch, so it does not turn into 0.00.
            if (!v.isNull() && column.format == TDataSetModel::Format::Money)
                cells << QString::asprintf("%.2f", v.toDouble());
            else
                cells << GridExport::CsvCell(column.text && !v.isNull() ? QVariant(column.text(v)) : v);
        }
        // The row delimiter goes before each row, so the text does not end with one, and a report
        // without rows still gives the header line.
        text += row + cells.join(col);
    }
    if (ReportFooter)
        for (const QStringList& r : ReportFooter->Rows()) {
            cells.clear();
            for (int c : cols) {
                const QString t = r.value(c);
                bool number = false;
                // Sums such as "12.50" parse as numbers and go out bare; the dash from SumText and
                // empty cells do not parse and are written as ordinary cells.
                t.toDouble(&number);
                cells << (number ? t : GridExport::CsvCell(t));
            }
            text += row + cells.join(col);
        }
    return text;
}

bool TfrmBaseGridReport::SaveReportCsv(const QString& fileName)
{
    const QByteArray bytes = GridExport::CsvFileBytes(ReportCsvText());
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

void TfrmBaseGridReport::exportReportCsv()
{
    const QString proposed = QDir(CsvFolder()).filePath(CsvDefaultFileName());
    const QString title = QStringLiteral("Път и име на файла за запис");
    const QString filter = QStringLiteral("Excel файл (CSV) (*.csv);;Всички файлове (*)");
    // A set hook stands in for the file dialog and gets the same title, proposed path and filter.
    const QString fn = SaveDialogHook ? SaveDialogHook(title, proposed, filter)
                                      : QFileDialog::getSaveFileName(this, title, proposed, filter);
    if (fn.isEmpty()) return;
    // Only a name without a suffix gets one: "report" becomes "report.CSV", while "sales.may"
    // stays as typed because "may" already counts as a suffix.
    const QString path = QFileInfo(fn).suffix().isEmpty() ? fn + QStringLiteral(".CSV") : fn;
    if (!SaveReportCsv(path)) {
        ShowMessageBox(QStringLiteral("Файлът с данни не бе успешно създаден!"), mtWarning, mbOK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("Справката е експортирана. Желаете ли да отворите файла в excel?"), mtInformation,
                       mbYes | mbNo) == mrYes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---- the footer widget --------------------------------------------------------------------

TReportFooter::TReportFooter(QTableView* grid, TGridModel* model, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_model(model)
{
    setObjectName(QStringLiteral("ReportFooter"));
    hide();
    // The cells are placed from the header at paint time, so a resized or moved column and a
    // horizontal scroll need only a repaint to keep the sums under their columns.
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

// Starts over with empty rows, so texts set earlier are lost. Both lists get the same number of
// rows, which paintEvent relies on when it indexes them together.
void TReportFooter::SetRowCount(int rows)
{
    m_rows.clear();
    m_negative.clear();
    for (int r = 0; r < rows; ++r) {
        m_rows << QStringList();
        m_negative << QList<bool>();
    }
    // Must use the same row height as paintEvent, or the last row would be cut off or leave a gap.
    setFixedHeight(rows * (fontMetrics().height() + 6));
    setVisible(rows > 0);
}

void TReportFooter::Clear()
{
    // Empties the cells but keeps the rows, so the footer's height and visibility do not change
    // between refreshes.
    for (QStringList& r : m_rows) r.clear();
    for (QList<bool>& r : m_negative) r.clear();
    update();
}

void TReportFooter::SetText(int row, int column, const QString& text)
{
    if (row < 0 || row >= m_rows.size()) return;
    // Rows grow as cells are set: writing column 3 of an empty row first adds blanks for 0 to 2.
    // The column must not be negative, which SetFooterText checks beforehand.
    QStringList& r = m_rows[row];
    while (r.size() <= column) r << QString();
    r[column] = text;
    update();
}

// A row or column that was not filled reads as an empty string.
QString TReportFooter::Text(int row, int column) const { return m_rows.value(row).value(column); }

void TReportFooter::SetNegative(int row, int column, bool negative)
{
    if (row < 0 || row >= m_negative.size()) return;
    QList<bool>& r = m_negative[row];
    while (r.size() <= column) r << false;
    r[column] = negative;
    update();
}

QList<QStringList> TReportFooter::Rows() const
{
    QList<QStringList> out;
    // Each row is copied and padded to the full column count, so users of the result can index it
    // by model column while the stored rows stay short.
    for (QStringList r : m_rows) {
        while (r.size() < m_model->columnCount()) r << QString();
        out << r;
    }
    return out;
}

QColor TReportFooter::Background() const
{
    // bold on the normal background mixed with dark grey
    return BlendColor(palette().color(QPalette::Base), QColor(80, 80, 80), 0.1);
}

void TReportFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QHeaderView* head = m_grid->horizontalHeader();
    // The distance from the footer's left edge to the grid's cell area, measured through their
    // common window: a viewport at x = 42 and a footer at x = 10 give 32.
    const int offset = m_grid->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    const int rowH = fontMetrics().height() + 6;
    const QColor bg = Background();
    const QColor text = palette().color(QPalette::Text);
    const QColor red = BlendColor(text, QColor(Qt::red), 0.6);
    for (int r = 0; r < m_rows.size(); ++r) {
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (head->isSectionHidden(c)) continue;
            // c is the model column; the header turns it into the place on screen, so moved
            // columns and the scroll position are already accounted for.
            const QRect cell(offset + head->sectionViewportPosition(c), r * rowH, head->sectionSize(c), rowH);
            p.fillRect(cell, bg);
            p.setPen(palette().color(QPalette::Mid));
            // A one-pixel outline falls one pixel outside the rectangle's right and bottom, so the
            // rectangle is shrunk to keep the frame inside its cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            const QString t = m_rows[r].value(c);
            // Skipped only after the background and frame are drawn, so empty cells still show as
            // part of the row.
            if (t.isEmpty()) continue;
            p.setPen(m_negative[r].value(c) ? red : text);
            p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, t);
        }
    }
}
