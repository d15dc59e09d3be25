/*
 * Shows a small lookup table in a modal window set up entirely from a TListSpec. The window works
 * on a dataset it shares with others, so it keeps the select text it was given, refreshes the rows
 * when shown and puts the text back on closing. The two functions at the end build ready specs to
 * pass to TfrmList::Open.
 */
#include "ListForm.h"
#include "BaseDM.h"
#include "ui/MessageForm.h"

#include <QHeaderView>
#include <QTableView>

TfrmList::TfrmList(TDataSet* ds, const TListSpec& spec, QWidget* parent) : TIBGridForm(parent), m_spec(spec)
{
    setObjectName(QStringLiteral("frmList"));
    CanFind = true;
    CanFilter = false;
    ShowListsButton = false;
    ShowPrintButton = true;
    SettingsPrefix = QStringLiteral("LIST_FORM");
    KeyFieldName = spec.keyField;
    setWindowTitle(spec.caption);
    BaseCaption = spec.caption;
    if (!spec.sortFields.isEmpty()) {
        ServerSideSort = true;
        MarkSortableTitles = true;
        SetSortableFields(spec.sortFields, spec.sortExpressions);
    }
    // An empty statement in the spec leaves the one the dataset already has. Statements set here
    // stay on the dataset after the window closes; only the select is restored.
    if (!spec.modifySQL.isEmpty()) ds->setModifySQL(spec.modifySQL);
    if (!spec.deleteSQL.isEmpty()) ds->setDeleteSQL(spec.deleteSQL);
    // Taken before the form gets the dataset, so that later changes, such as a server-side sort
    // order, can be undone in done().
    m_originalSql = ds->selectSQL();
    SetQuery(ds);
    SetColumns(spec.columns);
    if (spec.width > 0 && spec.height > 0) resize(spec.width, spec.height);
    Grid->horizontalHeader()->setStretchLastSection(spec.autoFit);
}

TfrmList::~TfrmList() = default;

// The window is a local object and is gone when the call returns. The section is set before
// LoadSettings so that the settings are read for this list.
int TfrmList::Open(QWidget* parent, TDataSet* ds, const TListSpec& spec)
{
    TfrmList w(ds, spec, parent);
    w.SetSettingsSection(spec.section);
    w.LoadSettings();
    return w.exec();
}

void TfrmList::showEvent(QShowEvent* e)
{
    // a shared lookup may be older than what other workstations wrote since
    if (DataSet() && DataSet()->isOpen()) Guarded([this] { Refresh(); });
    TIBGridForm::showEvent(e);
    // the given fit: stretch the columns over the grid, but not below the minimum width
    if (m_spec.autoFit) Grid->horizontalHeader()->setMinimumWidth(std::min(m_spec.minFitWidth, Grid->width()));
}

// True blocks the deletion, after telling the user why. Without a check query, a data module or a
// current row there is nothing to test, and the deletion is not refused here.
bool TfrmList::RefuseDelete()
{
    TDataSet* ds = DataSet();
    if (m_spec.inUseSQL.isEmpty() || !DM || !ds || ds->isEmpty()) return false;
    SqlArgs args;
    for (const QString& name : QueryParamNames(m_spec.inUseSQL))
        if (ds->hasField(name)) args.append({name, ds->field(name)});
    if (!DM->RowExists(m_spec.inUseSQL, args)) return false;
    ShowMessageBox(m_spec.inUseMessage, mtWarning, mbOK);
    return true;
}

void TfrmList::done(int result)
{
    TIBGridForm::done(result);
    // The base class may have kept the window open; the list is then still in use and its select
    // must stay.
    if (isVisible()) return;
    // The dataset is shared by other windows: its own order comes back.
    TDataSet* ds = DataSet();
    if (ds && ds->selectSQL() != m_originalSql) {
        const bool wasOpen = ds->isOpen();
        Guarded([&] {
            // The text is replaced while the dataset is closed, and it is reopened only if it was
            // open, so other users find it in the same state.
            ds->close();
            ds->setSelectSQL(m_originalSql);
            if (wasOpen) ds->open();
        });
    }
}

TListSpec CitiesListSpec()
{
    TListSpec s;
    s.caption = QStringLiteral("Картотека \"Населени места\"");
    s.keyField = QStringLiteral("NAME");
    TGridColumn name;
    name.field = QStringLiteral("NAME");
    name.title = QStringLiteral("Населено място");
    name.width = 300;
    s.columns = {name};
    s.sortFields = {QStringLiteral("NAME")};
    s.sortExpressions = {QStringLiteral("NAME")};
    // The name is both the key and the edited value, so the row is found by its old value:
    // renaming A to B sends NAME = B and OLD_NAME = A.
    s.modifySQL = QStringLiteral("update CITIES set NAME = :NAME where NAME = :OLD_NAME");
    s.deleteSQL = QStringLiteral("delete from CITIES where NAME = :OLD_NAME");
    s.width = 420;
    s.height = 520;
    return s;
}

TListSpec BrandsListSpec()
{
    TListSpec s;
    s.caption = QStringLiteral("Картотека \"Марки\"");
    s.keyField = QStringLiteral("ID");
    TGridColumn id;
    id.field = QStringLiteral("ID");
    id.title = QStringLiteral("Код");
    id.width = 60;
    id.readOnly = true;
    // The key stays hidden but is needed in the row: the statements below find the brand by it.
    id.visible = false;
    TGridColumn name;
    name.field = QStringLiteral("NAME");
    name.title = QStringLiteral("Марка");
    name.width = 300;
    s.columns = {id, name};
    s.sortFields = {QStringLiteral("ID"), QStringLiteral("NAME")};
    s.sortExpressions = {QStringLiteral("ID"), QStringLiteral("NAME")};
    s.modifySQL = QStringLiteral("update BRANDS set NAME = :NAME where ID = :OLD_ID");
    s.deleteSQL = QStringLiteral("delete from BRANDS where ID = :OLD_ID");
    // RDB$DATABASE is Firebird's table with exactly one row, so the select returns one row if any
    // of the four tables uses the brand and none otherwise. QueryParamNames lists :ID once
    // although it appears four times.
    s.inUseSQL = QStringLiteral(
        "select 1 from RDB$DATABASE where exists (select 1 from CONTRACTS where ITEM_BRAND = :ID) "
        "or exists (select 1 from OBTAINED_GOODS where BRAND_ID = :ID) "
        "or exists (select 1 from CREDIT_ITEMS where BRAND_ID = :ID) "
        "or exists (select 1 from GOODS_TEMPLATES where BRAND_ID = :ID)");
    s.inUseMessage = QStringLiteral("Марката се използва и не може да бъде изтрита!");
    s.width = 420;
    s.height = 520;
    return s;
}
