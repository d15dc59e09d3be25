#include "BaseGridForm.h"
#include <QGuiApplication>
#include <QScreen>
#include "BaseDM.h"
#include "CallParams.h"
#include "GridFooter.h"
#include "GridPrint.h"
#include "HttpUpload.h"
#include "SearchDialog.h"
#include "XMLSettings.h"
#include "db/FbError.h"
#include "ui/ListChooseDialog.h"
#include "ui/MessageForm.h"
#include "ui/NotifyPopup.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>

namespace {
// Copied into DM when a form is constructed, so a later SetDefaultDM changes only the forms made
// after it. It is null until the first call, which is why the users of DM below test it.
TBaseDM* g_defaultDM = nullptr;
// delimiters last used by a CSV export of this run
QString g_lastColDelim = QStringLiteral(";");
QString g_lastRowDelim = QStringLiteral("\r\n");

// These strings are the names under which the values are stored; after a change here the values
// already saved under the old name are no longer found.
const QString kShowComments = QStringLiteral("ShowCommentPanel");
const QString kCommentsHeight = QStringLiteral("CommentsPanelHeight");
const QString kLayoutVersion = QStringLiteral("grid_layout_version");

QString layoutKey(const QTableView* grid)
{
    // The object name is part of the key: a grid named Grid is stored under
    // "grid_layout_v2(Grid)", so renaming the object drops its saved layout.
    return QStringLiteral("grid_layout_v2(") + grid->objectName() + u')';
}

// Qt keeps override cursors on a stack, so every set needs its own restore. Tying the restore to
// the destructor covers early returns and exceptions too.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Brings a seek value to the type of the dataset's key column, using the first row as the sample.
// With no rows, a null sample or the same type, the value comes back as it was. A failed
// conversion gives a null value, not an error.
QVariant convertLike(const QVariant& v, const TDataSet* ds, int fi)
{
    if (v.isNull() || !ds || ds->isEmpty()) return v;
    const QVariant sample = ds->value(0, fi);
    if (sample.isNull() || sample.typeId() == v.typeId()) return v;
    QVariant c = v;
    // A text must also survive the way back: "7" becomes 7 and is kept, while "007" becomes 7,
    // whose text "7" differs, so the result is null.
    if (!c.convert(sample.metaType())) return QVariant();
    // "-EMPTY-" converted to 0 is no key at all
    if (v.typeId() == QMetaType::QString && c.toString() != v.toString().trimmed()) return QVariant();
    return c;
}
} // namespace

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

std::function<QString(const QString&, const QString&, const QString&)> TfrmBaseGridForm::SaveDialogHook;

void TfrmBaseGridForm::SetDefaultDM(TBaseDM* dm) { g_defaultDM = dm; }

void TfrmBaseGridForm::UseScreenSize(double widthShare, double heightShare)
{
    // The first size of a register is a share of the monitor it opens on;
    // a size and place the operator left behind are loaded later and win.
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!scr) {
        resize(1000, 600);
        return;
    }
    const QRect avail = scr->availableGeometry();
    const QSize sz(int(avail.width() * widthShare), int(avail.height() * heightShare));
    resize(sz);   // centred at its first show (TfrmBaseForm::PlaceCentred), also when a window makes itself smaller
}
TBaseDM* TfrmBaseGridForm::DefaultDM() { return g_defaultDM; }

// The order matters: the view and the footer in buildUi need Model, and the buttons in makeActions
// need ToolbarPanel. Some handlers connected in buildUi use actnEdit and GridMenu, which exist
// only after makeActions; they run on later user input, never during construction.
TfrmBaseGridForm::TfrmBaseGridForm(QWidget* parent) : TfrmBaseForm(parent), DM(g_defaultDM)
{
    UseScreenSize();
    Model = new TGridModel(this);
    buildUi();
    makeActions();
}

// The hook on the dataset and the signal handlers capture this. They are taken off here, before
// the members they use are destroyed, because the dataset may outlive the window.
TfrmBaseGridForm::~TfrmBaseGridForm()
{
    endSelectionHook();
    for (const auto& c : m_dsConns) disconnect(c);
}

void TfrmBaseGridForm::buildUi()
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    ToolbarPanel = new QWidget(this);
    ToolbarPanel->setObjectName(QStringLiteral("ToolbarPanel"));
    ToolbarPanel->setFixedHeight(27);
    lay->addWidget(ToolbarPanel);

    FilterPanel = new QWidget(this);
    FilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    FilterPanel->setMinimumHeight(27);
    FilterPanel->hide();
    lay->addWidget(FilterPanel);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setChildrenCollapsible(false);
    auto* gridBox = new QWidget(Splitter);
    auto* gl = new QVBoxLayout(gridBox);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    Grid = new QTableView(gridBox);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(Model);
    Grid->setAlternatingRowColors(true);
    QPalette pal = Grid->palette();
    pal.setColor(QPalette::AlternateBase, QColor(0xF2, 0xF2, 0xF2));   // every other row a light grey
    Grid->setPalette(pal);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->setTabKeyNavigation(true);
    Grid->setWordWrap(false);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // fixed row heights: a grid of 100 000 rows never measures its rows
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    Grid->verticalHeader()->setFixedWidth(14);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->horizontalHeader()->setSectionsMovable(true);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->horizontalHeader()->setSectionsClickable(true);
    Grid->horizontalHeader()->setHighlightSections(false);
    gl->addWidget(Grid, 1);
    Footer = new TGridFooter(Grid, Model, gridBox);
    Footer->hide();
    gl->addWidget(Footer);
    CommentsPanel = new QWidget(Splitter);
    CommentsPanel->setObjectName(QStringLiteral("CommentsPanel"));
    CommentsPanel->resize(CommentsPanel->width(), 63);
    CommentsPanel->hide();
    Splitter->addWidget(gridBox);
    Splitter->addWidget(CommentsPanel);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    lay->addWidget(Splitter, 1);

    // A title click sorts; it must not select the column and so move to another record.
    QObject::disconnect(Grid->horizontalHeader(), SIGNAL(sectionPressed(int)), Grid, SLOT(selectColumn(int)));
    QObject::disconnect(Grid->horizontalHeader(), SIGNAL(sectionEntered(int)), Grid, SLOT(_q_selectColumn(int)));
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        titleClicked(c, QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) { gridRowChanged(cur.row()); });
    connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        if (!m_ds || !m_ds->isOpen() || m_ds->isEmpty()) return;
        if (m_selectionMode) Pick();
        else if (!InPlaceEditing && actnEdit->isEnabled()) actnEdit->trigger();
    });
    connect(Grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // Enter in a cell stores the record, as leaving the row does
                if (hint == QAbstractItemDelegate::SubmitModelCache && m_ds
                    && (m_ds->state() == TDataSet::State::Edit || m_ds->state() == TDataSet::State::Insert))
                    Guarded([this] { m_ds->post(); });
            });
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { GridMenu->popup(Grid->viewport()->mapToGlobal(p)); });
}

// The button takes text, icon and enabled state from its action, so UpdateActions has to change
// only the action. An action without an icon gets its text whatever textBeside says. The position
// is provisional: BuildToolbar and ArrangeToolbar place the button.
QToolButton* TfrmBaseGridForm::NewToolButton(QAction* action, const QString& name, bool textBeside)
{
    auto* b = new QToolButton(ToolbarPanel);
    b->setObjectName(name);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setToolButtonStyle(textBeside && !action->icon().isNull() ? Qt::ToolButtonTextBesideIcon
                                                                  : (action->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                                             : Qt::ToolButtonIconOnly));
    b->setIconSize(QSize(16, 16));
    b->setFixedHeight(25);
    b->move(0, 1);
    return b;
}

void TfrmBaseGridForm::makeActions()
{
    QStyle* st = style();
    auto act = [this](const QString& name, const QString& text, const QString& hint, const QList<QKeySequence>& keys,
                      const QIcon& icon = QIcon()) {
        auto* a = new QAction(icon, text, this);
        a->setObjectName(name);
        if (!hint.isEmpty()) {
            a->setToolTip(hint);
            a->setStatusTip(hint);
        } else {
            a->setToolTip(QString());
        }
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    actnInsert = act(QStringLiteral("actnInsert"), QStringLiteral("Нов"), QStringLiteral("Нов"),
                     {QKeySequence(Qt::CTRL | Qt::Key_N)}, st->standardIcon(QStyle::SP_FileIcon));
    actnEdit = act(QStringLiteral("actnEdit"), QStringLiteral("Редакция"), QStringLiteral("Редакция"),
                   {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
                   st->standardIcon(QStyle::SP_FileDialogDetailedView));
    actnDelete = act(QStringLiteral("actnDelete"), QStringLiteral("Изтриване"), QStringLiteral("Изтриване"),
                     {QKeySequence(Qt::CTRL | Qt::Key_Delete)}, st->standardIcon(QStyle::SP_TrashIcon));
    actnList = act(QStringLiteral("actnList"), QStringLiteral("actnList"), QString(), {},
                   st->standardIcon(QStyle::SP_FileDialogListView));
    actnFilter = act(QStringLiteral("actnFilter"), QStringLiteral("Филтър"), QStringLiteral("Филтър"), {},
                     st->standardIcon(QStyle::SP_FileDialogContentsView));
    actnRemoveFilter = act(QStringLiteral("actnRemoveFilter"), QStringLiteral("без Филтър"),
                           QStringLiteral("без Филтър"), {}, st->standardIcon(QStyle::SP_DialogResetButton));
    actnFind = act(QStringLiteral("actnFind"), QStringLiteral("Търсене"), QStringLiteral("Търсене"),
                   {QKeySequence(Qt::CTRL | Qt::Key_F)}, st->standardIcon(QStyle::SP_FileDialogContentsView));
    actnFindNext = act(QStringLiteral("actnFindNext"), QStringLiteral("Търси следващ"), QStringLiteral("Търси следващ"),
                       {QKeySequence(Qt::Key_F3)}, st->standardIcon(QStyle::SP_ArrowDown));
    actnPrint = act(QStringLiteral("actnPrint"), QStringLiteral("Печат"), QStringLiteral("Печат"),
                    {QKeySequence(Qt::CTRL | Qt::Key_P)}, st->standardIcon(QStyle::SP_DesktopIcon));
    actnExit = act(QStringLiteral("actnExit"), QStringLiteral("Затвори"), QStringLiteral("Затвори"),
                   {QKeySequence(Qt::ALT | Qt::Key_F4)}, st->standardIcon(QStyle::SP_DialogCloseButton));
    actnColumns = act(QStringLiteral("actnColumns"), QStringLiteral("Избор на колони"), QString(), {});
    actnRefresh = act(QStringLiteral("actnRefresh"), QStringLiteral("Обнови"), QStringLiteral("Обнови списъка"),
                      {QKeySequence(Qt::Key_F5)}, st->standardIcon(QStyle::SP_BrowserReload));
    actnSelectionPick = act(QStringLiteral("actnSelectionPick"), QStringLiteral("Избери"), QString(), {},
                            st->standardIcon(QStyle::SP_DialogApplyButton));
    actnExportCSV = act(QStringLiteral("actnExportCSV"), QStringLiteral("Експорт (.csv)"),
                        QStringLiteral("Експорт на данни в текстов файл за Excel."), {});
    actnExportXML = act(QStringLiteral("actnExportXML"), QStringLiteral("Експорт (.xml)"),
                        QStringLiteral("Експорт на структурирани данни в XML файл."), {});
    actnExportXMLUpload = act(QStringLiteral("actnExportXMLUpload"), QStringLiteral("Експорт и качване"),
                              QStringLiteral("Данните се експортират и качват на сървър."), {});

    connect(actnInsert, &QAction::triggered, this, [this] { doInsert(); });
    connect(actnEdit, &QAction::triggered, this, [this] { doEdit(); });
    connect(actnDelete, &QAction::triggered, this, [this] { Guarded([this] { DeleteRecord(); }); });
    connect(actnList, &QAction::triggered, this, [this] { ListsExecute(); });
    connect(actnFilter, &QAction::triggered, this, [this] { Guarded([this] { FilterExecute(); }); });
    connect(actnRemoveFilter, &QAction::triggered, this, [this] { Guarded([this] { RemoveFilter(); }); });
    connect(actnFind, &QAction::triggered, this, [this] {
        TfrmSearchAct dlg(this);
        dlg.SetHistory(SearchHistory());
        QList<std::pair<QString, QString>> fields;
        QStringList names;
        for (int c : VisibleColumns()) {
            const TGridColumn& col = Model->Columns()[c];
            fields.append({col.field, QString(col.title).replace(u'|', u' ').trimmed()});
            names << col.field;
        }
        QStringList saved;
        if (TXMLSettings* root = AppSettings())
            saved = root->ReadString(SettingsPrefix + QStringLiteral("_SearchFields"), QString())
                        .split(u'\n', Qt::SkipEmptyParts);
        dlg.SetFields(fields, saved.isEmpty() ? names : saved);
        if (dlg.exec() != QDialog::Accepted) return;
        Find(dlg.SearchText(), dlg.CheckedFields());
    });
    connect(actnFindNext, &QAction::triggered, this, [this] { SearchRun(true); });
    connect(actnPrint, &QAction::triggered, this, [this] { PrintGrid(windowTitle(), false); });
    connect(actnExit, &QAction::triggered, this, [this] {
        postPending(true);
        close();
    });
    connect(actnColumns, &QAction::triggered, this, [this] { ChooseColumns(); });
    connect(actnRefresh, &QAction::triggered, this, [this] { Guarded([this] { Refresh(); }); });
    connect(actnSelectionPick, &QAction::triggered, this, [this] { Pick(); });
    connect(actnExportCSV, &QAction::triggered, this, [this] { exportCsvAction(); });
    connect(actnExportXML, &QAction::triggered, this, [this] { exportXmlAction(); });
    connect(actnExportXMLUpload, &QAction::triggered, this, [this] { exportUploadAction(); });

    btnAdd = NewToolButton(actnInsert, QStringLiteral("btnAdd"));
    btnEdit = NewToolButton(actnEdit, QStringLiteral("btnEdit"));
    btnDel = NewToolButton(actnDelete, QStringLiteral("btnDel"));
    btnCommentPanel = new QToolButton(ToolbarPanel);
    btnCommentPanel->setObjectName(QStringLiteral("btnCommentPanel"));
    btnCommentPanel->setText(QStringLiteral("Коментари"));
    btnCommentPanel->setToolTip(QStringLiteral("Коментари (Показване / Скриване)"));
    btnCommentPanel->setCheckable(true);
    btnCommentPanel->setAutoRaise(true);
    btnCommentPanel->setFixedHeight(25);
    btnCommentPanel->move(0, 1);
    connect(btnCommentPanel, &QToolButton::toggled, this, [this](bool on) { ToggleComments(on); });
    btnLists = NewToolButton(actnList, QStringLiteral("btnLists"), false);
    btnFind = NewToolButton(actnFind, QStringLiteral("btnFind"));
    btnFindNext = NewToolButton(actnFindNext, QStringLiteral("btnFindNext"));
    btnFilter = NewToolButton(actnFilter, QStringLiteral("btnFilter"));
    btnFilter_Remove = NewToolButton(actnRemoveFilter, QStringLiteral("btnFilter_Remove"));
    btnPrint = NewToolButton(actnPrint, QStringLiteral("btnPrint"));
    btnPick = NewToolButton(actnSelectionPick, QStringLiteral("btnPick"));
    btnExit = NewToolButton(actnExit, QStringLiteral("btnExit"));

    GridMenu = new QMenu(this);
    GridMenu->setObjectName(QStringLiteral("GridMenu"));
    GridMenu->addAction(actnInsert);
    GridMenu->addAction(actnEdit);
    GridMenu->addAction(actnDelete);
    GridMenu->addSeparator();
    GridMenu->addAction(actnColumns);
}

// ---- declarations ----------------------------------------------------------

void TfrmBaseGridForm::SetSortableFields(const QStringList& fields, const QStringList& expressions)
{
    // Field i is ordered by expression i, so both lists need the same length. The assertion acts
    // in debug builds; elsewhere the longer list is cut, and 3 fields with 2 expressions keep 2
    // pairs.
    Q_ASSERT(fields.size() == expressions.size());
    const int n = int(std::min(fields.size(), expressions.size()));
    m_sortableFields = fields.mid(0, n);
    m_sortExpressions = expressions.mid(0, n);
    applySortMarkersToModel();
}

void TfrmBaseGridForm::SetDataSet(TDataSet* ds)
{
    for (const auto& c : m_dsConns) disconnect(c);
    m_dsConns.clear();
    m_ds = ds;
    Model->SetDataSet(ds);
    if (ds) {
        auto upd = [this] { UpdateActions(); };
        m_dsConns << connect(ds, &TDataSet::stateChanged, this, upd);
        m_dsConns << connect(ds, &TDataSet::reset, this, [this] {
            UpdateActions();
            syncGridToDataSet();
            if (!m_layoutRestored && !m_widthsFitted && m_ds && m_ds->knownCount() > 0) FitColumnsToData();
        });
        m_dsConns << connect(ds, &TDataSet::rowInserted, this, upd);
        m_dsConns << connect(ds, &TDataSet::counted, this, upd);
        m_dsConns << connect(ds, &TDataSet::rowRemoved, this, upd);
        m_dsConns << connect(ds, &TDataSet::currentChanged, this, [this] {
            syncGridToDataSet();
            UpdateActions();
        });
    }
    UpdateActions();
}

// Replaces the whole column list. A width of 0 or less leaves the header's present width. Widths
// and hidden flags go to the view again on each call, so a call after RestoreGridLayout overrides
// what was restored.
void TfrmBaseGridForm::SetColumns(const QList<TGridColumn>& columns)
{
    Model->SetColumns(columns);
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].width > 0) Grid->setColumnWidth(i, columns[i].width);
        Grid->setColumnHidden(i, !columns[i].visible);
    }
    applySortMarkersToModel();
}

TGridColumn& TfrmBaseGridForm::AddColumn(const QString& field, const QString& title, TDataSetModel::Format format,
                                         int width, bool visible)
{
    QList<TGridColumn> cols = Model->Columns();
    TGridColumn c;
    c.field = field;
    c.title = title;
    c.format = format;
    // an amount is never cut to "100.…": its column holds the widest amount a shop writes
    c.width = format == TDataSetModel::Format::Money && width > 0 ? std::max(width, AmountWidth(Grid->fontMetrics())) : width;
    c.visible = visible;
    cols << c;
    SetColumns(cols);
    return Model->Column(int(cols.size()) - 1);
}

void TfrmBaseGridForm::SetRowColor(std::function<QColor(const TDataSet&, int)> fn) { Model->RowColor = std::move(fn); }
void TfrmBaseGridForm::SetRowFontColor(std::function<QColor(const TDataSet&, int)> fn) { Model->RowFontColor = std::move(fn); }

// ---- creation, showing, closing -------------------------------------------

void TfrmBaseGridForm::AfterCreate()
{
    TfrmBaseForm::AfterCreate();
    // Keeps the title without filter text, unless the form has set its own. Filter captions are
    // built from it, so it must be taken before a filter or the selection mark changes the title.
    if (BaseCaption.isEmpty()) BaseCaption = windowTitle();
    applyEditing();
    applySortMarkersToModel();
    Footer->Recalc();
    // The toolbar is built from flags such as CanEdit and ShowPrintButton as they stand now. A
    // flag changed later shows in the toolbar after RelayoutToolbar.
    BuildToolbar();
}

// Model and view have to agree: the model's flag and the view's triggers are set together. Without
// in-place editing whole rows are selected. Switching it on again does not bring back the
// selection of single cells, so a caller who wants that must set it.
void TfrmBaseGridForm::applyEditing()
{
    Model->InPlaceEditing = InPlaceEditing;
    Grid->setEditTriggers(InPlaceEditing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                               | QAbstractItemView::AnyKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
    if (!InPlaceEditing) Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
}

bool TfrmBaseGridForm::EnterActsAsTab(const QWidget* focused) const
{
    // Enter in a cell editor stores the cell (and the record), it does not leave the grid
    if (focused && (focused == Grid || Grid->isAncestorOf(focused))) return false;
    return TfrmBaseForm::EnterActsAsTab(focused);
}

// The toolbar is arranged here because the panel's width is settled when the window shows. A
// dataset still closed is opened now; a failing query ends in a message and leaves the window
// usable with its data actions disabled.
void TfrmBaseGridForm::showEvent(QShowEvent* e)
{
    TfrmBaseForm::showEvent(e);
    ArrangeToolbar();
    if (m_ds && !m_ds->isOpen()) Guarded([this] { Refresh(); });
    UpdateActions();
}

void TfrmBaseGridForm::resizeEvent(QResizeEvent* e)
{
    TfrmBaseForm::resizeEvent(e);
    // Resizes can arrive while the window is hidden or the buttons are not made yet. Those are
    // passed over, as showEvent arranges the toolbar anyway.
    if (btnExit && isVisible()) ArrangeToolbar();
}

// A modal window takes its call parameters here, since its caller is held inside exec(). For one
// that is not modal, ShowAndProcess does it.
void TfrmBaseGridForm::AfterShow()
{
    TfrmBaseForm::AfterShow();
    if (isModal()) ProcessCallParams();
}

void TfrmBaseGridForm::ShowAndProcess()
{
    show();
    raise();
    activateWindow();
    ProcessCallParams();
}

// Hands over the picked key after the base class has really closed the window. If the window is
// still visible the close was refused, and the selection state stays for the next try. The key is
// null when the dataset is closed or lacks KeyFieldName. The flags are cleared so that a second
// close does not answer again.
void TfrmBaseGridForm::done(int result)
{
    const bool wasVisible = isVisible();
    TfrmBaseForm::done(result);
    if (wasVisible && isVisible()) return;   // the close was refused
    if (m_selectionMode && m_picked) {
        // The record the operator has selected when pressing "Избери" is the answer, even when
        // another one was added meanwhile; the posted key only answers the caller's own
        // "NEW"/"EDIT" request, which picks without the operator choosing a row.
        const QVariant key = (m_pickPosted && m_posted)
                                 ? m_postedKey
                                 : (m_ds && m_ds->isOpen() && m_ds->hasField(KeyFieldName) ? m_ds->field(KeyFieldName)
                                                                                           : QVariant());
        PutCallParam(SettingsPrefix + QStringLiteral("::SELECTION"), key);
        m_picked = false;
        m_pickPosted = false;
    }
    endSelectionHook();
    postPending(true);
}

// Settles a record in edit or insert; true means that nothing is left pending. A failed post shows
// no message. With cancelOnFail the changes are given up, otherwise the record stays in its state
// and the caller can test the result.
bool TfrmBaseGridForm::postPending(bool cancelOnFail)
{
    if (!m_ds || (m_ds->state() != TDataSet::State::Edit && m_ds->state() != TDataSet::State::Insert)) return true;
    try {
        m_ds->post();
        return true;
    } catch (const std::exception&) {
        if (cancelOnFail) m_ds->cancel();
        return false;
    }
}

// Makes four buttons that call onQuick with 0 to 3, from btnToday to btnMonth. Captions, names and
// the returned members go by the same index, so a new entry has to be placed alike in each.
TfrmBaseGridForm::TQuickPeriodButtons TfrmBaseGridForm::AddQuickPeriodButtons(QWidget* parent, QBoxLayout* layout,
                                                                              const std::function<void(int)>& onQuick)
{
    static const char* const kCaptions[] = {"Днес", "Вчера", "Тази седмица", "Този месец"};
    static const char* const kNames[] = {"btnToday", "btnYesterday", "btnWeek", "btnMonth"};
    QPushButton* made[4];
    for (int which = 0; which < 4; ++which) {
        auto* b = new QPushButton(QString::fromUtf8(kCaptions[which]), parent);
        b->setObjectName(QLatin1String(kNames[which]));
        // In a dialog an auto-default button would react to Enter pressed elsewhere; this keeps
        // Enter away from the period buttons.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, which, onQuick] { Guarded([&] { onQuick(which); }); });
        layout->addWidget(b);
        made[which] = b;
    }
    return {made[0], made[1], made[2], made[3]};
}

// Wraps work started by clicks and other events, since an exception must not travel through Qt's
// event loop. Anything derived from std::exception becomes a message and false; other exceptions
// pass through. fn runs before the return, so capturing locals by reference is fine.
bool TfrmBaseGridForm::Guarded(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    return false;
}

// ---- toolbar ----------------------------------------------------------------

void TfrmBaseGridForm::BuildToolbar()
{
    // Starts from nothing: the layout is emptied and its buttons are hidden, then the wanted ones
    // are placed again. This makes it repeatable after a flag has changed. btnExit takes no part,
    // because ArrangeToolbar keeps it at the right edge.
    ToolbarLayout.Clear();
    for (QToolButton* b : {btnAdd, btnEdit, btnDel, btnCommentPanel, btnLists, btnFind, btnFindNext, btnFilter,
                           btnFilter_Remove, btnPrint, btnPick})
        b->hide();
    auto place = [this](QToolButton* b, int g) {
        ToolbarLayout.Add(b, g);
        b->show();
    };
    ToolbarLayout.SetGap(0, 2);   // group 0 exists even when it stays empty
    if (CanInsert) place(btnAdd, 0);
    if (CanEdit) place(btnEdit, 0);
    if (CanDelete) place(btnDel, 0);
    // A number is used up only when its group is shown, so no empty groups arise. With search,
    // filter and pick on but comments and lists off, the search pair is group 1, the filter pair 2
    // and the pick button 3, if printing is off.
    int g = 1;
    if (ShowCommentsButton) place(btnCommentPanel, g++);
    if (ShowListsButton) place(btnLists, g++);
    if (CanFind) {
        place(btnFind, g);
        place(btnFindNext, g++);
    }
    if (CanFilter) {
        place(btnFilter, g);
        place(btnFilter_Remove, g++);
    }
    if (ShowPrintButton) place(btnPrint, g++);
    if (ShowPickButton) place(btnPick, g++);
    if (!CanEdit) btnEdit->hide();
    UpdateActions();
}

// Tries the toolbar with captions first and falls back to images. With a panel 800 wide and an
// exit button 70 wide, that button stands at 728, so the others may reach 724; at 725 the captions
// go.
void TfrmBaseGridForm::ArrangeToolbar()
{
    for (QToolButton* b : ToolbarPanel->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        b->setFixedWidth(b->sizeHint().width());
        b->move(b->x(), 1);
    }
    btnExit->move(ToolbarPanel->width() - btnExit->width() - 2, 1);
    // When the captions do not fit before "Затвори", the buttons show only their images (the hints stay).
    QList<QToolButton*> placed;
    for (int g = 0; g < ToolbarLayout.GroupCount(); ++g)
        for (QWidget* c : ToolbarLayout.Controls(g))
            if (auto* b = qobject_cast<QToolButton*>(c); b && !b->icon().isNull()) placed << b;
    // Captions are switched on before measuring, even if the last run removed them. Otherwise they
    // would not return when the window grows.
    for (QToolButton* b : placed) b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QToolButton* b : placed) b->setFixedWidth(b->sizeHint().width());
    if (ToolbarLayout.Arrange() > btnExit->x() - 4) {
        for (QToolButton* b : placed) {
            if (b == btnPick) continue;   // "Избери" always shows its caption
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            // The fixed width was measured with the caption, so it has to be taken again after the
            // style changes; then the second Arrange closes the gaps.
            b->setFixedWidth(b->sizeHint().width());
        }
        ToolbarLayout.Arrange();
    }
}

void TfrmBaseGridForm::RelayoutToolbar()
{
    BuildToolbar();
    ArrangeToolbar();
}

// The one place that enables or disables the actions, from the flags and the dataset's state. It
// has to run after a change to anything it reads, such as m_filtered or m_findMatched.
void TfrmBaseGridForm::UpdateActions()
{
    const bool open = m_ds && m_ds->isOpen();
    const bool notEmpty = open && !m_ds->isEmpty();
    const bool browsing = open && m_ds->state() == TDataSet::State::Browse;
    // Inserting needs an open dataset but no rows, so the first record can be added to an empty
    // list. Both CanEdit and CanInsert must be on.
    actnInsert->setEnabled(CanEdit && CanInsert && open);
    actnEdit->setEnabled(CanEdit && notEmpty);
    actnDelete->setEnabled(CanEdit && CanDelete && notEmpty);
    actnList->setEnabled(ShowListsButton);
    // Filtering and printing wait for the Browse state, so they are off while a record is being
    // edited or added.
    actnFilter->setEnabled(CanFilter && browsing);
    actnRemoveFilter->setEnabled(m_filtered && CanFilter && browsing);
    actnFind->setEnabled(CanFind && notEmpty);
    actnFindNext->setEnabled(CanFind && m_findMatched && notEmpty);
    actnPrint->setEnabled(browsing);
    actnSelectionPick->setEnabled(notEmpty);
}

// ---- grid and dataset in step ---------------------------------------------

void TfrmBaseGridForm::syncGridToDataSet()
{
    // Moves the grid to the dataset's current record, keeping the column if it is still visible
    // and otherwise taking the first visible one. It does nothing when the grid is there already,
    // or while a move in the other direction is under way.
    if (!m_ds || m_syncing) return;
    int row = m_ds->currentIndex();
    // A record being added has no place among the stored ones; the model shows it as an extra last
    // row. With 10 records that is row 10, the eleventh.
    if (m_ds->state() == TDataSet::State::Insert) row = m_ds->recordCount();
    if (row < 0 || row >= Model->rowCount()) return;
    const QModelIndex cur = Grid->currentIndex();
    if (cur.isValid() && cur.row() == row) return;
    int col = cur.isValid() ? cur.column() : -1;
    if (col < 0 || Grid->isColumnHidden(col)) {
        const QList<int> vis = VisibleColumns();
        col = vis.isEmpty() ? 0 : vis.first();
    }
    // setCurrentIndex makes the view report a row change at once. The flag makes gridRowChanged
    // ignore it, so the dataset is not moved a second time.
    m_syncing = true;
    const QModelIndex idx = Model->index(row, col);
    Grid->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect
                                                     | (Grid->selectionBehavior() == QAbstractItemView::SelectRows
                                                            ? QItemSelectionModel::Rows
                                                            : QItemSelectionModel::NoUpdate));
    Grid->scrollTo(idx);
    m_syncing = false;
}

void TfrmBaseGridForm::gridRowChanged(int row)
{
    if (m_syncing || !m_ds || !m_ds->isOpen()) return;
    if (row < 0 || row >= m_ds->knownCount()) return;   // the record being added
    if (row == m_ds->currentIndex() && m_ds->state() == TDataSet::State::Browse) return;
    m_syncing = true;
    const bool ok = Guarded([&] { m_ds->setCurrentIndex(row); });
    m_syncing = false;
    if (!ok) QMetaObject::invokeMethod(this, [this] { syncGridToDataSet(); }, Qt::QueuedConnection);
}

// Returns model column numbers in the order seen on screen. With columns 0, 1, 2, where 2 was
// dragged to the front and 1 is hidden, the result is 2, 0. Search and exports use this order.
QList<int> TfrmBaseGridForm::VisibleColumns() const
{
    QList<int> r;
    const QHeaderView* h = Grid->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!h->isSectionHidden(c)) r << c;
    }
    return r;
}

// ---- positions, parameters, refresh ---------------------------------------

void TfrmBaseGridForm::RememberPosition()
{
    // Cleared first, so a closed dataset or a missing key field leaves null and not an older key.
    // RestorePosition then goes to the first record.
    m_rememberedKey = QVariant();
    if (m_ds && m_ds->isOpen() && m_ds->currentIndex() >= 0 && m_ds->hasField(KeyFieldName))
        m_rememberedKey = m_ds->field(KeyFieldName);
}

void TfrmBaseGridForm::RestorePosition()
{
    if (!m_ds || !m_ds->isOpen()) return;
    if (!LocateRecord(m_ds, KeyFieldName, {m_rememberedKey})) m_ds->first();
}

// Seeks by one or more fields split at ";", value i belonging to name i. A null first value finds
// nothing, while an unknown field name throws FbError. With "ID;CODE" and a single value, CODE is
// sought with a null value.
bool TfrmBaseGridForm::LocateRecord(TDataSet* ds, const QString& fieldNames, const QVariantList& values)
{
    if (!ds || values.isEmpty() || values.first().isNull()) return false;
    const QStringList names = fieldNames.split(u';', Qt::SkipEmptyParts);
    QVariantList vals;
    for (int i = 0; i < names.size(); ++i) {
        const int fi = ds->fieldIndex(names[i].trimmed());
        if (fi < 0) throw FbError(QStringLiteral("Bad seek field name! %1").arg(names[i]));
        vals << convertLike(values.value(i), ds, fi);
    }
    if (!ds->isOpen()) return false;
    QStringList trimmed;
    for (const QString& n : names) trimmed << n.trimmed();
    return ds->locate(trimmed, vals);
}

void TfrmBaseGridForm::SetParam(const QString&, const QVariant&) {}

void TfrmBaseGridForm::SetParamAndOpen(TDataSet* ds, const QString& name, const QVariant& value)
{
    SetParamsAndOpen(ds, name, {value});
}

// Names are split at ";" and paired with values by position; a missing value is passed as null.
// Parameters of the form's own dataset go through SetParam, those of another dataset straight to
// it. An open one is run again, and the form's own keeps its place by key.
void TfrmBaseGridForm::SetParamsAndOpen(TDataSet* ds, const QString& names, const QVariantList& values)
{
    if (!ds || names.trimmed().isEmpty()) return;
    const QStringList list = names.split(u';');
    for (int i = 0; i < list.size(); ++i) {
        if (ds == m_ds) SetParam(list[i].trimmed(), values.value(i));
        else ds->setParam(list[i].trimmed(), values.value(i));
    }
    if (ds->isOpen()) {
        if (ds == m_ds) RefreshData();
        else ds->reopen();
    } else {
        ds->open();
    }
}

void TfrmBaseGridForm::Refresh()
{
    // This order is needed: PrepareQuery may close the dataset with new text, and RefreshData
    // opens it just once.
    PrepareQuery();
    RefreshData();
}

// Runs the query again and returns to the record with the remembered key, or to the first one if
// that is gone. Errors are passed on, so callers in event handlers wrap it in Guarded.
void TfrmBaseGridForm::RefreshData()
{
    if (!m_ds) return;
    Grid->setUpdatesEnabled(false);
    if (m_ds->isOpen()) RememberPosition();   // else PrepareQuery closed it and remembered
    try {
        m_ds->close();
        m_ds->open();
        RestorePosition();
    } catch (...) {
        // Without this a failed query would leave the grid frozen, as painting was switched off
        // before.
        Grid->setUpdatesEnabled(true);
        throw;
    }
    Grid->setUpdatesEnabled(true);
    UpdateActions();
}

// ---- sorting -----------------------------------------------------------------

QString TfrmBaseGridForm::OrderByList(const QStringList& sortable, const QStringList& expressions,
                                      const QStringList& sortFields, const QStringList& directions)
{
    // the keys in the order they were clicked, each through its fixed expression
    QStringList terms;
    for (int j = 0; j < sortFields.size(); ++j)
        for (int i = 0; i < sortable.size() && i < expressions.size(); ++i)
            if (sortFields[j].compare(sortable[i], Qt::CaseInsensitive) == 0) {
                terms << expressions[i] + (directions.isEmpty() ? QString() : directions.value(j));
                break;
            }
    return terms.join(QStringLiteral(", "));
}

QString TfrmBaseGridForm::WithOrderBy(const QString& sql, const QString& list)
{
    if (list.isEmpty()) return sql;
    // the last ORDER BY is the statement's own (one inside a sub-select comes earlier)
    const int pos = sql.toUpper().lastIndexOf(QStringLiteral("ORDER BY"));
    // 9 is the length of "ORDER BY" plus the character after it. "select * from T Order by A" with
    // the list "B DESC" becomes "select * from T Order by B DESC". Whatever followed the old ORDER
    // BY is replaced.
    if (pos >= 0) return sql.left(pos + 9) + list;
    return sql + QStringLiteral(" Order by ") + list;
}

// Writes the chosen order into the statement, or leaves the dataset untouched when there is no
// sort field, no matching expression or no change in the text. On a change the record's key has to
// be noted before close(), since it cannot be read afterwards.
void TfrmBaseGridForm::PrepareQuery()
{
    if (!m_ds || m_sortFields.isEmpty()) return;
    const QString list = OrderByList(m_sortableFields, m_sortExpressions, m_sortFields, m_sortDirections);
    if (list.isEmpty()) return;
    const QString sql = WithOrderBy(m_ds->selectSQL(), list);
    if (sql == m_ds->selectSQL()) return;
    // The query is left closed with the new text: the refresh that follows
    // opens it once and finds the remembered record again.
    RememberPosition();
    m_ds->close();
    m_ds->setSelectSQL(sql);
    // The directions are kept, so a later refresh orders the same way.
    if (MarkSortableTitles) applySortMarkersToModel();
}

// Tells the model which titles can be sorted and which show a direction. The stored directions
// begin with a space for use in SQL, hence trimmed(). A missing one counts as ascending.
void TfrmBaseGridForm::applySortMarkersToModel()
{
    QSet<QString> up;
    for (const QString& f : m_sortableFields) up.insert(f.toUpper());
    Model->SetSortableTitles(up, MarkSortableTitles);
    QList<std::pair<QString, Qt::SortOrder>> markers;
    for (int j = 0; j < m_sortFields.size(); ++j)
        markers.append({m_sortFields[j], m_sortDirections.value(j).trimmed() == QLatin1String("DESC")
                                             ? Qt::DescendingOrder
                                             : Qt::AscendingOrder});
    Model->SetSortMarkers(markers);
}

// Replaces the whole sort order and runs the query again. Fields and directions are two lists
// matched by index, so they are always filled together.
void TfrmBaseGridForm::SetSortMarkers(const QList<std::pair<QString, Qt::SortOrder>>& markers)
{
    m_sortFields.clear();
    m_sortDirections.clear();
    for (const auto& [f, o] : markers) {
        m_sortFields << f;
        m_sortDirections << (o == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    applySortMarkersToModel();
    Guarded([this] { Refresh(); });
}

void TfrmBaseGridForm::ClickTitle(int column, bool addKey)
{
    titleClicked(column, addKey);
}

TfrmBaseGridForm::SortKeys TfrmBaseGridForm::ClickedSortKeys(const SortKeys& keys, const QString& field, bool addKey)
{
    auto other = [](Qt::SortOrder o) { return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder; };
    if (!addKey) {
        // the first key clicked again turns; any other column becomes the only key
        if (!keys.isEmpty() && keys.first().first.compare(field, Qt::CaseInsensitive) == 0)
            return {{keys.first().first, other(keys.first().second)}};
        return {{field, Qt::AscendingOrder}};
    }
    SortKeys out = keys;
    for (auto& k : out)
        if (k.first.compare(field, Qt::CaseInsensitive) == 0) {
            k.second = other(k.second);
            return out;
        }
    out.append({field, Qt::AscendingOrder});
    return out;
}

void TfrmBaseGridForm::titleClicked(int column, bool addKey)
{
    if (!ServerSideSort || column < 0 || column >= Model->columnCount()) return;
    const QString field = Model->Columns()[column].field;
    if (!m_sortableFields.contains(field, Qt::CaseInsensitive)) return;   // rows are ordered only by the fixed list
    SortKeys keys;
    for (int j = 0; j < m_sortFields.size(); ++j)
        keys.append({m_sortFields[j], m_sortDirections.value(j).trimmed() == QLatin1String("DESC") ? Qt::DescendingOrder
                                                                                                  : Qt::AscendingOrder});
    SetSortMarkers(ClickedSortKeys(keys, field, addKey));
}

// ---- filter ------------------------------------------------------------------

bool TfrmBaseGridForm::ApplyWhere(const QString&) { return true; }

// The filter state changes only after ApplyWhere has accepted the clause. If it returns false, the
// previous clause, caption and flag stay as they were.
bool TfrmBaseGridForm::SetFilter(const QString& condition, const QString& description)
{
    const QString where = QStringLiteral("where (") + condition + u')';
    if (!ApplyWhere(where)) return false;
    m_whereClause = where;
    ShowFilterCaption(description);
    m_filtered = true;
    UpdateActions();
    return true;
}

// An empty builder means no filter: a filter in force is removed, and the call counts as a
// success.
bool TfrmBaseGridForm::ApplyFilter(const TFilterBuilder& filter)
{
    if (filter.IsEmpty()) {
        if (m_filtered) RemoveFilter();
        return true;
    }
    // the values go in first so the query opens once with them; SetParam then
    // checks that the new text really uses every one
    if (m_ds)
        for (const auto& [name, value] : filter.Params()) m_ds->setParam(name, value);
    if (!SetFilter(filter.Condition(), filter.Description())) return false;
    for (const auto& [name, value] : filter.Params()) SetParam(name, value);
    return true;
}

// The caption is always rebuilt from BaseCaption, so filters replace each other: "Clients
// [active]" becomes "Clients [blocked]" and not a chain of both. An empty description leaves the
// title alone.
void TfrmBaseGridForm::ShowFilterCaption(const QString& description)
{
    if (BaseCaption.isEmpty()) BaseCaption = windowTitle();
    if (!description.isEmpty()) setWindowTitle(BaseCaption + QStringLiteral(" [") + description + u']');
}

// Resets the flag and the title, which also disables the action. It touches neither m_whereClause
// nor the query.
void TfrmBaseGridForm::RemoveFilter()
{
    if (BaseCaption.isEmpty()) BaseCaption = windowTitle();
    m_filtered = false;
    setWindowTitle(BaseCaption);
    UpdateActions();
}

// ---- add, edit, delete, pick -----------------------------------------------

void TfrmBaseGridForm::doInsert()
{
    if (!m_ds) return;
    // In selection mode the form must learn the key of a record stored during the visit. The
    // dataset's own afterPost is kept and called first. The flag stops a second insert from
    // wrapping the hook around itself.
    if (m_selectionMode && !m_hookAttached) {
        m_prevAfterPost = m_ds->afterPost;
        m_hookAttached = true;
        // The handler gets its own copy of the old hook, because endSelectionHook clears the
        // member.
        auto prev = m_prevAfterPost;
        m_ds->afterPost = [this, prev](TDataSet& d) {
            if (prev) prev(d);
            if (d.hasField(KeyFieldName)) m_postedKey = d.field(KeyFieldName);
            m_posted = true;
        };
    }
    Guarded([this] { InsertRecord(); });
}

void TfrmBaseGridForm::doEdit()
{
    Guarded([this] { EditRecord(); });
}

void TfrmBaseGridForm::InsertRecord()
{
    // A record still being edited is stored before the new one is started.
    postPending(false);
    m_ds->append();
    syncGridToDataSet();
    // For in-place editing, the editor opens on the first visible column that the model lets be
    // edited in the new row. If there is none, the row is just made current.
    if (InPlaceEditing) {
        const QList<int> vis = VisibleColumns();
        for (int c : vis)
            if (Model->flags(Model->index(m_ds->recordCount(), c)) & Qt::ItemIsEditable) {
                const QModelIndex idx = Model->index(m_ds->recordCount(), c);
                Grid->setCurrentIndex(idx);
                Grid->edit(idx);
                break;
            }
    }
}

// Expects an open dataset with a current record. actnEdit is enabled only then, and the calls from
// this class go by that action.
void TfrmBaseGridForm::EditRecord()
{
    m_ds->edit();
    if (InPlaceEditing && Grid->currentIndex().isValid()) Grid->edit(Grid->currentIndex());
}

// The form may refuse before the operator is asked at all. BeforeDelete runs inside the unit of
// work, so what it does on the dataset's transaction is committed together with the record. An
// exception leaves the function before commit().
void TfrmBaseGridForm::DeleteRecord()
{
    if (!m_ds || m_ds->isEmpty()) return;
    if (RefuseDelete()) return;
    if (ShowMessageBox(QStringLiteral("Моля, потвърдете изтриване!"), mtConfirmation, mbYes | mbNo) != mrYes) return;
    // the record goes with its child rows, or nothing goes
    TUnitOfWork unit(m_ds->transaction());
    BeforeDelete();
    m_ds->remove();
    unit.commit();
}

// Puts the dataset's own afterPost back. Pick, done and the destructor may each call it; the flag
// makes the later calls do nothing, so a hook set in the meantime is not overwritten.
void TfrmBaseGridForm::endSelectionHook()
{
    if (!m_hookAttached) return;
    if (m_ds) m_ds->afterPost = m_prevAfterPost;
    m_prevAfterPost = nullptr;
    m_hookAttached = false;
}

void TfrmBaseGridForm::Pick()
{
    if (!m_selectionMode || !m_ds || !m_ds->isOpen() || m_ds->isEmpty()) return;
    postPending(false);
    // Has to be set before done(), which reads it to decide whether to hand over a key. The hook
    // goes first as well, so a post during closing cannot change m_postedKey.
    m_picked = true;
    endSelectionHook();
    done(QDialog::Accepted);
}

// Merges a burst of calls into one action. Three calls in a row get the numbers 1, 2 and 3; when
// the queued handlers run, m_deferred is 3, so the first two do nothing and the last one acts.
void TfrmBaseGridForm::PostDeferredAction()
{
    const int n = ++m_deferred;
    QMetaObject::invokeMethod(this, [this, n] {
        if (n == m_deferred) DeferredAction();
    }, Qt::QueuedConnection);
}

void TfrmBaseGridForm::ProcessCallParams()
{
    // SettingsPrefix begins each parameter name, which keeps the requests to different registers
    // apart. Selection mode is settled before the command, because doInsert and the picking below
    // depend on it.
    const QString p = SettingsPrefix;
    if (TakeCallParam(p + QStringLiteral("::RETURN_SELECTION"), QString()).toString() == QLatin1String("1")) {
        m_selectionMode = true;
        setWindowTitle(windowTitle() + QStringLiteral(" [избор]"));
        if (!CanEdit) {
            InPlaceEditing = false;
            applyEditing();
            Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        }
        RelayoutToolbar();
    }
    const QString cmd = TakeCallParam(p + QStringLiteral("::SHOWCMD"), QString()).toString();
    // Goes to the key the caller asked for, or back to where the dataset stood. The present key
    // has to be remembered first, since RestorePosition uses it when the seek finds nothing or
    // throws.
    auto position = [this, &p] {
        const QVariant key = TakeCallParam(p + QStringLiteral("::KEY"), QStringLiteral("-EMPTY-"));
        RememberPosition();
        bool found = false;
        Guarded([&] { found = LocateRecord(m_ds, KeyFieldName, {key}); });
        if (!found) RestorePosition();
    };
    UpdateActions();
    if (cmd == QLatin1String("NEW")) {
        if (actnInsert->isEnabled()) doInsert();
        // If doInsert stored the record before it returned, the caller's request is answered and
        // the window closes with that key. Otherwise it stays open and the operator goes on.
        if (m_selectionMode && m_posted) {
            m_pickPosted = true;
            Pick();
        }
    } else if (cmd == QLatin1String("POS")) {
        position();
    } else if (cmd == QLatin1String("EDIT")) {
        position();
        // The seek may have changed the current record, so the actions are brought up to date
        // before actnEdit is asked.
        UpdateActions();
        if (actnEdit->isEnabled()) doEdit();
        if (m_selectionMode && m_posted) {
            m_pickPosted = true;
            Pick();
        }
    }
}

// ---- search ------------------------------------------------------------------

QStringList TfrmBaseGridForm::PushHistory(QStringList history, const QString& text, int max)
{
    // A text already in the list changes places with the first entry: a, b, c with c gives c, b,
    // a. A new text goes in front, and the end is cut: a, b, c with d and a limit of 3 gives d, a,
    // b.
    if (text.isEmpty()) return history;
    const int i = int(history.indexOf(text));
    if (i >= 0) history.swapItemsAt(0, i);
    else history.prepend(text);
    while (history.size() > max) history.removeLast();
    return history;
}

// Entries are stored in one string parted by line breaks. Without application settings the history
// is just empty.
QStringList TfrmBaseGridForm::SearchHistory() const
{
    TXMLSettings* root = AppSettings();
    if (!root) return {};
    return root->ReadString(SettingsPrefix + QStringLiteral("_SearchHistory"), QString()).split(u'\n', Qt::SkipEmptyParts);
}

void TfrmBaseGridForm::SetSearchFieldsSaved(const QStringList& fields)
{
    if (TXMLSettings* root = AppSettings()) root->WriteString(SettingsPrefix + QStringLiteral("_SearchFields"), fields.join(u'\n'));
}

// Remembers the text and fields for the later "next" search, stores both in the settings if there
// are any, and starts at the first row.
bool TfrmBaseGridForm::Find(const QString& text, const QStringList& fields)
{
    m_searchText = text;
    if (TXMLSettings* root = AppSettings())
        root->WriteString(SettingsPrefix + QStringLiteral("_SearchHistory"), PushHistory(SearchHistory(), text).join(u'\n'));
    m_searchFields = fields;
    SetSearchFieldsSaved(fields);
    return SearchRun(false);
}

bool TfrmBaseGridForm::SearchRun(bool fromNext)
{
    // Cleared before each search, so a failed one disables actnFindNext until a new search finds
    // something.
    m_findMatched = false;
    if (!m_ds || !m_ds->isOpen() || m_ds->isEmpty()) {
        UpdateActions();
        return false;
    }
    postPending(false);
    int found = -1;
    if (!m_searchText.isEmpty()) {
        WaitCursor wait;
        // Pairs each dataset field with its column's display format. Fields unknown to the dataset
        // are skipped; a field without a column is searched in the automatic format.
        struct F { int fi; TDataSetModel::Format fmt; };
        QList<F> fs;
        for (const QString& name : m_searchFields) {
            const int fi = m_ds->fieldIndex(name);
            if (fi < 0) continue;
            const int col = Model->ColumnOf(name);
            fs.append({fi, col >= 0 ? Model->Columns()[col].format : TDataSetModel::Format::Auto});
        }
        // A new search starts at row 0, the next one right after the current record. It does not
        // wrap: from row 9 of 10 nothing is left to look at, and the notice appears.
        const int start = fromNext ? m_ds->currentIndex() + 1 : 0;
        // Compares the formatted text, so the operator finds a date or number by the way it is
        // written in the grid. The first match in any field ends both loops, and letter case is
        // ignored.
        for (int r = std::max(0, start), n = m_ds->recordCount(); r < n && found < 0; ++r)
            for (const F& f : fs)
                if (TDataSetModel::formatValue(m_ds->value(r, f.fi), f.fmt).contains(m_searchText, Qt::CaseInsensitive)) {
                    found = r;
                    break;
                }
    }
    if (found >= 0) {
        m_ds->setCurrentIndex(found);
        m_findMatched = true;
    } else {
        ShowNotice(1, fromNext ? QStringLiteral("Друг такъв запис не е намерен!") : QStringLiteral("Такъв запис не е намерен!"));
    }
    UpdateActions();
    return found >= 0;
}

// Sets the colour and image by kind: 1 information, 2 warning, 3 question. Any other kind gets the
// display time and keeps the rest of the popup as it is.
void TfrmBaseGridForm::ConfigurePopup(TNotifyPopup* popup, int kind)
{
    popup->DisplayTime = 4000;
    switch (kind) {
    case 1:
        popup->Background = QColor(0xFF, 0xFF, 0xE0);
        popup->SetImage(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
        break;
    case 2:
        popup->Background = QColor(0xFF, 0xE0, 0xE0);
        popup->SetImage(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
        break;
    case 3:
        popup->Background = QColor(0xE0, 0xE0, 0xFF);
        popup->SetImage(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(16, 16));
        break;
    default: break;
    }
}

// ---- columns, layout, comments ----------------------------------------------

void TfrmBaseGridForm::ChooseColumns()
{
    TdlgListChoose dlg(this);
    dlg.setWindowTitle(QStringLiteral("Избор на колони за визуализация"));
    dlg.SetAllNoneVisible(true);
    dlg.SetDragReorder(false);
    dlg.SingleChoice = false;
    dlg.AllowEmpty = false;
    dlg.ForbidAll = false;
    // Each entry carries its model column number as data. Columns without a dataset field are left
    // out, so position and column can differ: if column 0 has no field, the first entry stands for
    // column 1.
    for (int c = 0; c < Model->columnCount(); ++c)
        if (Model->FieldIndex(c) >= 0)
            dlg.AddItem(QString(Model->Columns()[c].title).replace(u'|', u' ').trimmed(), c, !Grid->isColumnHidden(c));
    if (dlg.exec() != QDialog::Accepted) return;
    for (int i = 0; i < dlg.Count(); ++i) Grid->setColumnHidden(dlg.Data(i).toInt(), !dlg.Checked(i));
    Footer->update();
}

// Writes one line per column: field, place on screen, width and hidden flag, parted by tabs. NAME
// in third place, 120 wide and visible, gives NAME, 2, 120, 0. Base64 keeps the tabs and line
// breaks out of the settings text.
QString TfrmBaseGridForm::GridLayoutText() const
{
    QStringList lines;
    const QHeaderView* h = Grid->horizontalHeader();
    for (int c = 0; c < Model->columnCount(); ++c)
        lines << QStringLiteral("%1\t%2\t%3\t%4")
                     .arg(Model->Columns()[c].field)
                     .arg(h->visualIndex(c))
                     .arg(h->sectionSize(c))
                     .arg(h->isSectionHidden(c) ? 1 : 0);
    return GridExport::Base64NoPad(lines.join(u'\n').toUtf8());
}

bool TfrmBaseGridForm::RestoreGridLayout(const QString& text)
{
    const QString plain = QString::fromUtf8(GridExport::FromBase64Lenient(text));
    if (plain.isEmpty()) return false;
    QHeaderView* h = Grid->horizontalHeader();
    const bool stretch = h->stretchLastSection();
    h->setStretchLastSection(false);   // no fitting while the widths are put back
    QList<std::pair<int, int>> order;   // visual index, logical column
    for (const QString& line : plain.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        if (f.size() < 4) continue;
        const int c = Model->ColumnOf(f[0]);
        if (c < 0) continue;
        int w = f[2].toInt();
        if (w > 0 && Model->Columns()[c].format == TDataSetModel::Format::Money)
            w = std::max(w, AmountWidth(Grid->fontMetrics()));   // a layout kept from before still shows whole amounts
        if (w > 0) h->resizeSection(c, w);
        h->setSectionHidden(c, f[3] == QLatin1String("1"));
        order.append({f[1].toInt(), c});
    }
    std::sort(order.begin(), order.end());
    for (int i = 0; i < order.size(); ++i) {
        const int from = h->visualIndex(order[i].second);
        if (from != i && i < h->count()) h->moveSection(from, i);
    }
    h->setStretchLastSection(stretch);
    m_layoutRestored = true;
    return true;
}

// The cap limits the data but not the title. With a title of 80, data of 400, a cap of 300 and an
// average character of 7, the width is 300 + 14 = 314; a title of 350 gives 364. A stacked title
// counts by its widest line.
int TfrmBaseGridForm::DataWidth(const QFontMetrics& titleMetrics, const QFontMetrics& cellMetrics, const QString& title,
                                const QStringList& texts, int cap)
{
    int w = 0;
    for (const QString& line : TGridModel::StackedTitle(title).split(u'\n'))
        w = std::max(w, titleMetrics.horizontalAdvance(line.trimmed()));
    int data = 0;
    for (const QString& t : texts) data = std::max(data, cellMetrics.horizontalAdvance(t));
    const int pad = cellMetrics.averageCharWidth() * 2;
    return std::max(w, std::min(data, cap)) + pad;
}

int TfrmBaseGridForm::AmountWidth(const QFontMetrics& cellMetrics)
{
    return cellMetrics.horizontalAdvance(QStringLiteral("-0000000.00")) + cellMetrics.averageCharWidth() * 2;
}

void TfrmBaseGridForm::FitColumnsToData(int sampleRows)
{
    if (!m_ds || Model->columnCount() == 0) return;   // the columns are declared after the query
    m_widthsFitted = true;
    QHeaderView* h = Grid->horizontalHeader();
    const QFontMetrics titleFm(h->font());
    const QFontMetrics cellFm(Grid->font());
    const int rows = std::min(sampleRows, m_ds->knownCount());   // the rows read so far will do
    for (int c = 0; c < Model->columnCount(); ++c) {
        if (Grid->isColumnHidden(c) || Model->FieldIndex(c) < 0) continue;
        QStringList texts;
        texts.reserve(rows);
        for (int r = 0; r < rows; ++r) texts << Model->CellText(r, c);
        int w = DataWidth(titleFm, cellFm, Model->Columns()[c].title, texts, DataWidthCap);
        // the rows of another day or filter bring larger amounts: never cut one
        if (Model->Columns()[c].format == TDataSetModel::Format::Money) w = std::max(w, AmountWidth(cellFm));
        Grid->setColumnWidth(c, w);
    }
}

// The button, the panel and the splitter are brought into line from here, whether the operator
// clicked or the settings were loaded. A form without the comments button cannot show the panel.
void TfrmBaseGridForm::ToggleComments(bool show)
{
    if (show && !ShowCommentsButton) show = false;
    if (btnCommentPanel->isChecked() != show) {
        // The button's toggled signal calls this method, so it is blocked while the button is only
        // being matched to the panel.
        const QSignalBlocker block(btnCommentPanel);
        btnCommentPanel->setChecked(show);
    }
    CommentsPanel->setVisible(show);
    if (show) {
        const int h = std::max(30, CommentsPanel->height());
        const int total = Splitter->height();
        // With a splitter of 600 and a panel of 63 the grid gets 537. The lower limits of 50 and
        // 30 keep both parts visible in a very small window.
        Splitter->setSizes({std::max(50, total - h), h});
    }
}

void TfrmBaseGridForm::LoadSettings()
{
    TfrmBaseForm::LoadSettings();
    TXMLSettings* s = Settings();
    if (!s) return;
    if (ShowCommentsButton) {
        const int h = s->ReadInteger(kCommentsHeight, 63);
        // The stored height goes in before ToggleComments, which takes the panel's height as its
        // measure when it divides the splitter.
        CommentsPanel->resize(CommentsPanel->width(), h);
        Splitter->setSizes({std::max(50, Splitter->height() - h), h});
        ToggleComments(s->ReadBool(kShowComments, btnCommentPanel->isChecked()));
    }
    if (KeepGridLayout) {
        const QString text = s->ReadString(layoutKey(Grid), QString());
        // The saved number must equal the form's own, and a missing one reads as 0. A form that
        // raises GridLayoutVersion from 1 to 2 thus ignores the old layouts once and starts with
        // its declared columns.
        if (s->ReadInteger(kLayoutVersion, 0) == GridLayoutVersion && !text.isEmpty()) RestoreGridLayout(text);
    }
}

void TfrmBaseGridForm::SaveSettings()
{
    TfrmBaseForm::SaveSettings();
    TXMLSettings* s = Settings();
    if (!s) return;
    if (ShowCommentsButton) {
        s->WriteBool(kShowComments, CommentsPanel->isVisible());
        // The height is stored only while the panel is shown, so closing the window with it hidden
        // keeps the last height in use.
        if (CommentsPanel->isVisible()) s->WriteInteger(kCommentsHeight, CommentsPanel->height());
    }
    if (KeepGridLayout) {
        s->WriteString(layoutKey(Grid), GridLayoutText());
        if (GridLayoutVersion > 0) s->WriteInteger(kLayoutVersion, GridLayoutVersion);
    }
}

// ---- printing and exports -----------------------------------------------------

void TfrmBaseGridForm::PrintGrid(const QString& title, bool landscape)
{
    postPending(false);
    GridPrint::Preview(this, Grid, Model, title, landscape);
}

// Settings are optional: with no data module, no connection or a failed read the caller gets its
// default and no message. Writing differs, as writeConfig reports a failure to the operator.
QString TfrmBaseGridForm::readConfig(const QString& name, const QString& def) const
{
    if (!DM || !DM->Connected()) return def;
    try {
        return DM->ReadConfig(name, def);
    } catch (const std::exception&) {
        return def;
    }
}

void TfrmBaseGridForm::writeConfig(const QString& name, const QString& value)
{
    if (DM && DM->Connected()) Guarded([&] { DM->WriteConfig(name, value); });
}

// When SaveDialogHook is set it answers instead of the dialog, with the same three arguments. An
// empty result counts as cancelled for both callers.
QString TfrmBaseGridForm::askSaveFile(const QString& title, const QString& fileName, const QString& filter)
{
    if (SaveDialogHook) return SaveDialogHook(title, fileName, filter);
    return QFileDialog::getSaveFileName(this, title, fileName, filter);
}

QString TfrmBaseGridForm::CsvDefaultFileName() const
{
    return GridExport::CsvFileNameFromCaption(windowTitle());
}

// Creates the folder on first use. If that fails the data folder itself is returned, so the save
// dialog still opens at a real place.
QString TfrmBaseGridForm::CsvFolder() const
{
    const QString base = DM ? DM->Paths().dataFolder : QCoreApplication::applicationDirPath() + u'/';
    const QString folder = QDir(base).filePath(QStringLiteral("CSV_REPORTS"));
    if (QDir().mkpath(folder)) return folder;
    return QDir(base).absolutePath();
}

bool TfrmBaseGridForm::ExportCSV(const QString& fileName)
{
    QString col = readConfig(QStringLiteral("CSV_COLUMN_DELIMITER"), g_lastColDelim);
    QString row = readConfig(QStringLiteral("CSV_ROW_DELIMITER"), g_lastRowDelim);
    if (col.isEmpty()) col = QStringLiteral(";");
    if (row.isEmpty()) row = QStringLiteral("\r\n");
    g_lastColDelim = col;
    g_lastRowDelim = row;
    postPending(false);
    QByteArray bytes;
    {
        WaitCursor wait;
        Grid->setUpdatesEnabled(false);
        const QList<int> cols = VisibleColumns();
        QString text = GridExport::CsvText(*Model, cols, col, row);
        if (Footer && Footer->HasFooters()) {
            // the footer row under the columns, amounts as numbers
            Footer->Recalc();
            QStringList cells;
            for (int c : cols) {
                const QString t = Footer->Text(c);
                bool number = false;
                t.toDouble(&number);
                cells << (number || t.isEmpty() ? t : GridExport::CsvCell(t));
            }
            text += row + cells.join(col);
        }
        const QList<TSumLine> sums = SumsUnderGrid();
        if (!sums.isEmpty()) text += row;   // an empty line between the rows and the sums
        for (const TSumLine& s : sums) text += row + GridExport::CsvSumLine(s.caption, s.value, col);
        bytes = GridExport::CsvFileBytes(text);
        Grid->setUpdatesEnabled(true);
    }
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

void TfrmBaseGridForm::exportCsvAction()
{
    const QString fn = askSaveFile(QStringLiteral("Път и име на файла за запис"),
                                   QDir(CsvFolder()).filePath(CsvDefaultFileName()),
                                   QStringLiteral("Excel файл (CSV) (*.csv);;Всички файлове (*)"));
    if (fn.isEmpty()) return;
    // A name without an extension gets one: "report" becomes "report.CSV". With "report.v2" the
    // part after the dot counts as an extension, so the name stays.
    const QString path = QFileInfo(fn).suffix().isEmpty() ? fn + QStringLiteral(".CSV") : fn;
    if (!ExportCSV(path)) {
        ShowMessageBox(QStringLiteral("Файлът с данни не бе успешно създаден!"), mtWarning, mbOK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("Справката е експортирана. Желаете ли да отворите файла в excel?"), mtInformation,
                       mbYes | mbNo) == mrYes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString TfrmBaseGridForm::ExportFileName(TDataSet*) { return QStringLiteral("export.xml"); }
bool TfrmBaseGridForm::CanExport(TDataSet*) { return true; }
bool TfrmBaseGridForm::ExportInfo(TDataSet*, GridExport::NameValues&) { return false; }

// Takes the visible grid columns, in screen order, that the given dataset has as well. It can
// therefore serve a dataset other than the grid's, which may come out with few fields or none.
bool TfrmBaseGridForm::ExportFields(TDataSet* ds, QStringList& fields)
{
    fields.clear();
    if (!ds) return false;
    for (int c : VisibleColumns())
        if (ds->hasField(Model->Columns()[c].field)) fields << Model->Columns()[c].field;
    return true;
}

// Returns false without writing when the form forbids the export, there is no dataset or
// ExportFields says no. The document is built completely before the file is opened, so an error
// while building leaves an existing file alone.
bool TfrmBaseGridForm::ExportXml(TDataSet* ds, const QString& fileName)
{
    if (!CanExport(ds)) return false;
    WaitCursor wait;
    GridExport::NameValues info;
    const bool withInfo = ExportInfo(ds, info);
    QStringList fields;
    if (!ExportFields(ds, fields) || !ds) return false;
    GridExport::TextFns texts;
    for (const QString& f : fields) {
        // A column's own text function fits only the grid's dataset; for another one an empty
        // function is stored. Each field adds exactly one entry, which keeps texts and fields
        // matched by index.
        const int c = Model->DataSet() == ds ? Model->ColumnOf(f) : -1;
        texts << (c >= 0 ? Model->Columns()[c].text : GridExport::TextFn());
    }
    const QByteArray doc = GridExport::XmlDocument(*ds, fields, withInfo ? &info : nullptr, ExportBase64Fields, texts);
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(doc) == doc.size();
}

void TfrmBaseGridForm::exportXmlAction()
{
    postPending(false);
    QString folder = readConfig(QStringLiteral("LastSavePath"), QString());
    // The folder and file name are simply joined, so a separator is needed: "D:/out" becomes
    // "D:/out/". An empty setting stays empty, and the dialog then gets the bare file name.
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
    const QString fn = askSaveFile(QStringLiteral("Път и име на файла за запис"), folder + ExportFileName(m_ds),
                                   QStringLiteral("XML файл (*.xml);;Всички файлове (*)"));
    if (fn.isEmpty()) return;
    // Stored before the export runs, so the chosen folder is remembered even if writing the file
    // fails.
    writeConfig(QStringLiteral("LastSavePath"), QFileInfo(fn).absolutePath() + u'/');
    if (ExportXml(m_ds, fn))
        ShowMessageBox(QStringLiteral("Файлът с данни (%1) е успешно създаден!").arg(fn), mtInformation, mbOK);
    else
        ShowMessageBox(QStringLiteral("Файлът с данни не бе успешно създаден!"), mtWarning, mbOK);
}

void TfrmBaseGridForm::exportUploadAction()
{
    UploadXml(false);
}

// Exports to a temporary file, sends it from a worker thread and reports the outcome. True is
// returned only when the server accepted the data. The address and the file field must be
// configured, otherwise nothing is exported or sent.
bool TfrmBaseGridForm::UploadXml(bool allowPlainHttp)
{
    postPending(false);
    THttpUploadRequest req;
    req.url = readConfig(QStringLiteral("webrep_post_action"), QString()).trimmed();
    req.fileField = readConfig(QStringLiteral("webrep_post_field"), QString()).trimmed();
    req.keyName = readConfig(QStringLiteral("webrep_post_keyfield"), QString()).trimmed();
    // the key is a password of the site: sealed in this workstation's settings;
    // a plain value in the database is only what an older version left there
    if (TXMLSettings* root = AppSettings()) req.keyValue = root->ReadString(QStringLiteral("webrep_post_keyvalue"), QString());
    if (req.keyValue.isEmpty()) req.keyValue = readConfig(QStringLiteral("webrep_post_keyvalue"), QString());
    req.contextName = readConfig(QStringLiteral("webrep_post_context"), QString()).trimmed();
    // The register's prefix goes along only when a name for that field is configured.
    if (!req.contextName.isEmpty()) req.contextValue = SettingsPrefix;
    req.allowPlainHttp = allowPlainHttp;
    if (req.url.isEmpty() || req.fileField.isEmpty()) {
        ShowMessageBox(QStringLiteral("Не е настроен адрес за изпращане! Въведете такъв в настройки, за да ползвате функцията."),
                       mtWarning, mbOK);
        return false;
    }
    req.filePath = TBaseDM::TempFileName(QStringLiteral(".xml"));
    req.fileName = ExportFileName(m_ds);
    if (!ExportXml(m_ds, req.filePath)) {
        // The temporary file may exist in part after a failed export, so it is removed on this
        // path as well as after the transfer.
        QFile::remove(req.filePath);
        ShowMessageBox(QStringLiteral("Неуспешен експорт на данни!"), mtWarning, mbOK);
        return false;
    }

    // The transfer runs on its own thread; the window stays alive and "Отказ" stops it.
    std::atomic_bool cancel{false};
    THttpUploadResult res;
    // The worker uses req, res and cancel by reference, and they live on this function's stack.
    // The function must not return before the thread has ended.
    QThread* worker = QThread::create([&] { res = HttpUpload(req, &cancel); });
    QProgressDialog progress(QStringLiteral("Изпращане на данните..."), QStringLiteral("Отказ"), 0, 0, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    QEventLoop loop;
    // Connected before start(): a very short transfer could otherwise finish first, and the loop
    // would wait forever. The signal comes from the worker and is queued to this thread, so it
    // ends the loop even if it arrives early.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // Cancelling only raises the flag. The loop goes on until the transfer notices it and the
    // thread finishes.
    connect(&progress, &QProgressDialog::canceled, &loop, [&cancel] { cancel = true; });
    worker->start();
    loop.exec();
    // finished() is emitted while the thread is still winding down. wait() makes sure that it has
    // ended before it is deleted and res is read.
    worker->wait();
    delete worker;
    progress.reset();
    QFile::remove(req.filePath);

    // The outcomes are tested in this order: a cancelled transfer ends without a message, a failed
    // connection shows its own error text, and what remains is judged by the server's answer.
    if (res.cancelled) return false;
    if (!res.transportOk) {
        ShowMessageBox(res.error, mtError, mbOK);
        return false;
    }
    if (res.Success()) {
        ShowMessageBox(QStringLiteral("Данните бяха изпратени успешно."), mtInformation, mbOK);
        return true;
    }
    ShowMessageBox(QStringLiteral("Възникна проблем при изпращане на данните! Моля пробвайте отново след известно време."),
                   mtWarning, mbOK);
    return false;
}
