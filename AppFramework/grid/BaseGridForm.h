#pragma once
#include <QFontMetrics>
#include "FilterBuilder.h"
#include "GridExport.h"
#include "GridModel.h"
#include "ToolbarLayout.h"
#include "ui/BaseForm.h"

#include <QAction>
#include <QBoxLayout>
#include <QPushButton>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>

class QMenu;
class QSplitter;
class QTableView;
class QToolButton;
class TBaseDM;
class TGridFooter;

// The base of every register window: a dataset in a grid with a toolbar above
// it. Adding, editing, deleting, search, filter caption, server-side sorting,
// column chooser and remembered layout, comments panel, printing, CSV and XML
// export and the picking mode come without code in the derived window; the
// derived window declares its dataset, columns, options and sortable fields in
// its constructor and overrides the hooks it needs.
class TfrmBaseGridForm : public TfrmBaseForm {
    Q_OBJECT
public:
    explicit TfrmBaseGridForm(QWidget* parent = nullptr);
    ~TfrmBaseGridForm() override;

    // The data module the registers read configuration values from; set once at start.
    static void SetDefaultDM(TBaseDM* dm);
    static TBaseDM* DefaultDM();
    TBaseDM* DM = nullptr;

    // ---- options (set in the derived constructor) ----
    bool CanEdit = true;
    bool CanInsert = true;
    bool CanDelete = true;
    bool CanFind = false;
    bool CanFilter = true;
    bool ShowListsButton = true;
    bool ShowPrintButton = false;
    bool KeepGridLayout = true;
    bool ShowCommentsButton = false;
    bool ShowPickButton = false;
    bool ServerSideSort = false;
    bool MarkSortableTitles = false;
    bool InPlaceEditing = true;      // registers with an edit dialog switch it off
    QString KeyFieldName = QStringLiteral("ID");
    QString SettingsPrefix = QStringLiteral("BASEGRID");
    QString BaseCaption;
    int GridLayoutVersion = 0;       // raise it when the columns change: older saved layouts are dropped
    QStringList ExportBase64Fields;  // text blobs the XML export writes as Base64
    // Sortable columns: the grid field and the fixed SQL expression ordered by.
    void SetSortableFields(const QStringList& fields, const QStringList& expressions);
    const QStringList& SortableFields() const { return m_sortableFields; }
    const QStringList& SortExpressions() const { return m_sortExpressions; }

    // ---- declarations ----
    void SetDataSet(TDataSet* ds);
    TDataSet* DataSet() const { return m_ds; }
    void SetColumns(const QList<TGridColumn>& columns);
    TGridColumn& AddColumn(const QString& field, const QString& title,
                           TDataSetModel::Format format = TDataSetModel::Format::Auto, int width = 0,
                           bool visible = true);
    // Row colours from the register; an invalid colour keeps the default.
    void SetRowColor(std::function<QColor(const TDataSet&, int row)> fn);
    void SetRowFontColor(std::function<QColor(const TDataSet&, int row)> fn);

    // ---- state ----
    const QString& WhereClause() const { return m_whereClause; }
    bool Filtered() const { return m_filtered; }
    bool FindMatched() const { return m_findMatched; }
    const QString& SearchText() const { return m_searchText; }
    const QStringList& SearchFields() const { return m_searchFields; }
    const QStringList& SortFields() const { return m_sortFields; }
    const QStringList& SortDirections() const { return m_sortDirections; }
    bool SelectionMode() const { return m_selectionMode; }
    bool Picked() const { return m_picked; }
    bool HasPostedKey() const { return m_posted; }
    QVariant PostedKey() const { return m_postedKey; }

    // ---- widgets ----
    QWidget* ToolbarPanel = nullptr;    // 27 pixels
    QWidget* FilterPanel = nullptr;     // hidden unless the register shows it
    QTableView* Grid = nullptr;         // objectName "Grid"
    TGridModel* Model = nullptr;
    TGridFooter* Footer = nullptr;      // shown when a column has a footer
    QSplitter* Splitter = nullptr;
    QWidget* CommentsPanel = nullptr;   // hidden; a register puts its notes memo here
    QMenu* GridMenu = nullptr;
    QToolButton *btnAdd = nullptr, *btnEdit = nullptr, *btnDel = nullptr, *btnCommentPanel = nullptr,
                *btnLists = nullptr, *btnFind = nullptr, *btnFindNext = nullptr, *btnFilter = nullptr,
                *btnFilter_Remove = nullptr, *btnPrint = nullptr, *btnPick = nullptr, *btnExit = nullptr;
    QAction *actnInsert = nullptr, *actnEdit = nullptr, *actnDelete = nullptr, *actnList = nullptr,
            *actnFilter = nullptr, *actnRemoveFilter = nullptr, *actnFind = nullptr, *actnFindNext = nullptr,
            *actnPrint = nullptr, *actnExit = nullptr, *actnColumns = nullptr, *actnRefresh = nullptr,
            *actnSelectionPick = nullptr, *actnExportCSV = nullptr, *actnExportXML = nullptr,
            *actnExportXMLUpload = nullptr;
    TToolbarLayout ToolbarLayout;
    // A toolbar button for an action of the register (caption beside its icon).
    QToolButton* NewToolButton(QAction* action, const QString& name, bool textBeside = true);

    // ---- operations ----
    void ShowAndProcess();                          // show (not modal), then ProcessCallParams
    bool SetFilter(const QString& condition, const QString& description);
    // SetFilter with the builder's condition and description, then SetParam of every parameter;
    // an empty builder removes the filter.
    bool ApplyFilter(const TFilterBuilder& filter);
    // The search run: from the first record, or from the one after the current.
    bool SearchRun(bool fromNext);
    // What OK of the search dialog does: history, fields, then the search from the first record.
    bool Find(const QString& text, const QStringList& fields);
    QStringList SearchHistory() const;
    void SetSearchFieldsSaved(const QStringList& fields);
    bool ExportCSV(const QString& fileName);        // steps after the save dialog
    // The sums the register shows under its grid, each with the caption that
    // says what it sums; the CSV export writes them after the rows.
    struct TSumLine {
        QString caption;
        double value = 0;
    };
    virtual QList<TSumLine> SumsUnderGrid() { return {}; }
    QString CsvDefaultFileName() const;
    QString CsvFolder() const;
    bool UploadXml(bool allowPlainHttp = false);   // "Експорт и качване" without the wait dialog in tests
    void PrintGrid(const QString& title, bool landscape = false);
    void ChooseColumns();
    void ToggleComments(bool show);
    QList<int> VisibleColumns() const;              // model columns in on-screen order
    // Marks a column for sorting as a title click does and refreshes: a click
    // sorts by that column (again: the other way), `addKey` (Ctrl+click) adds
    // it after the keys already there (again: that key the other way).
    void ClickTitle(int column, bool addKey = false);
    using SortKeys = QList<std::pair<QString, Qt::SortOrder>>;
    static SortKeys ClickedSortKeys(const SortKeys& keys, const QString& field, bool addKey);
    void SetSortMarkers(const QList<std::pair<QString, Qt::SortOrder>>& markers);   // then refreshes

    // Saving of the grid's columns (order, width, visibility) as text.
    QString GridLayoutText() const;
    bool RestoreGridLayout(const QString& text);
    // First widths from the data, once, unless a saved layout was put back:
    // each visible column as wide as its widest title line and the texts of
    // the first rows, the texts capped so that one long value cannot take the row.
    void FitColumnsToData(int sampleRows = 200);
    static int DataWidth(const QFontMetrics& titleMetrics, const QFontMetrics& cellMetrics, const QString& title,
                         const QStringList& texts, int cap);
    int DataWidthCap = 320;
    // The width of an amount column: the widest amount a shop writes ("-0000000.00") and the cell's margins.
    static int AmountWidth(const QFontMetrics& cellMetrics);

    // The edit rules of the actions; a register adds its own after the base.
    virtual void UpdateActions();

    // Hooks a test or an unattended run answers instead of the file dialogs.
    static std::function<QString(const QString& title, const QString& fileName, const QString& filter)> SaveDialogHook;

    // Pure helpers of the search history and the ORDER BY.
    static QStringList PushHistory(QStringList history, const QString& text, int max = 10);
    static QString OrderByList(const QStringList& sortable, const QStringList& expressions,
                               const QStringList& sortFields, const QStringList& directions);
    static QString WithOrderBy(const QString& sql, const QString& list);

    // ---- hooks ----
    virtual bool RefuseDelete() { return false; }
    virtual void BeforeDelete() {}
    virtual bool ApplyWhere(const QString& where);
    virtual void RemoveFilter();
    virtual void BuildToolbar();
    virtual void ArrangeToolbar();
    virtual void DeferredAction() {}
    virtual void PostDeferredAction();
    virtual void RememberPosition();
    virtual void RestorePosition();
    virtual void SetParam(const QString& name, const QVariant& value);
    virtual bool LocateRecord(TDataSet* ds, const QString& fieldNames, const QVariantList& values);
    virtual void PrepareQuery();
    virtual void RefreshData();
    virtual void SetParamAndOpen(TDataSet* ds, const QString& name, const QVariant& value);
    virtual void SetParamsAndOpen(TDataSet* ds, const QString& names, const QVariantList& values);
    virtual void ProcessCallParams();
    virtual void ShowFilterCaption(const QString& description);
    virtual QString ExportFileName(TDataSet* ds);
    virtual bool CanExport(TDataSet* ds);
    virtual bool ExportInfo(TDataSet* ds, GridExport::NameValues& info);
    virtual bool ExportFields(TDataSet* ds, QStringList& fields);
    virtual bool ExportXml(TDataSet* ds, const QString& fileName);
    virtual void RelayoutToolbar();

    // What the actions do; registers replace them (an edit dialog, a filter dialog ...).
    virtual void InsertRecord();
    virtual void EditRecord();
    virtual void DeleteRecord();
    virtual void FilterExecute() {}
    virtual void ListsExecute() {}
    void Pick();
    void Refresh();   // actnRefresh: PrepareQuery, then RefreshData

    // First size: the given shares of the monitor's free area, centred on it.
    void UseScreenSize(double widthShare = 0.94, double heightShare = 0.9);
    void LoadSettings() override;
    void SaveSettings() override;

protected:
    void AfterCreate() override;
    void AfterShow() override;
    void ConfigurePopup(TNotifyPopup* popup, int kind) override;
    void done(int result) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool EnterActsAsTab(const QWidget* focused) const override;

    // Runs fn and shows a database error instead of letting it escape an event handler.
    bool Guarded(const std::function<void()>& fn);
    // The quick-period buttons of a register's filter bar: "Днес", "Вчера",
    // "Тази седмица", "Този месец" (btnToday … btnMonth), each calling
    // onQuick with 0 … 3 under Guarded.
    struct TQuickPeriodButtons { QPushButton *today, *yesterday, *week, *month; };
    TQuickPeriodButtons AddQuickPeriodButtons(QWidget* parent, QBoxLayout* layout, const std::function<void(int)>& onQuick);
    void SetSearchState(const QString& text, const QStringList& fields) { m_searchText = text; m_searchFields = fields; }
    void SetWhereClause(const QString& where) { m_whereClause = where; }

private:
    void buildUi();
    void makeActions();
    void syncGridToDataSet();
    void gridRowChanged(int row);
    void titleClicked(int column, bool addKey);
    void applySortMarkersToModel();
    void exportCsvAction();
    void exportXmlAction();
    void exportUploadAction();
    void doInsert();
    void doEdit();
    void endSelectionHook();
    bool postPending(bool cancelOnFail);
    QString readConfig(const QString& name, const QString& def) const;
    void writeConfig(const QString& name, const QString& value);
    QString askSaveFile(const QString& title, const QString& fileName, const QString& filter);
    void applyEditing();

    TDataSet* m_ds = nullptr;
    QList<QMetaObject::Connection> m_dsConns;
    QString m_whereClause = QStringLiteral("where (1=1)");
    bool m_filtered = false;
    bool m_findMatched = false;
    QString m_searchText;
    QStringList m_searchFields;
    QStringList m_sortableFields, m_sortExpressions;
    QStringList m_sortFields, m_sortDirections;
    bool m_selectionMode = false, m_picked = false, m_posted = false, m_pickPosted = false;
    QVariant m_postedKey;
    bool m_hookAttached = false;
    std::function<void(TDataSet&)> m_prevAfterPost;
    QVariant m_rememberedKey;
    int m_deferred = 0;
    bool m_syncing = false;
    bool m_layoutRestored = false;
    bool m_widthsFitted = false;
};
