/*
 * Filters a register by swapping the where clause inside the dataset's select text and reopening
 * it. The base form's WhereClause() must equal the clause currently in that text, because
 * replaceWhere finds the place by searching for it.
 */
#include "IBGridForm.h"
#include "db/FbError.h"
#include "db/SqlParams.h"

#include <QTableView>

TIBGridForm::TIBGridForm(QWidget* parent) : TfrmBaseGridForm(parent) {}

// Gives each named parameter once, in order of first use, and skips unnamed ones.
QStringList TIBGridForm::QueryParamNames(const QString& sql)
{
    QStringList r;
    for (const QString& n : parseSqlParams(sql).names)
        if (!n.isEmpty() && !r.contains(n)) r << n;
    return r;
}

void TIBGridForm::SetParam(const QString& name, const QVariant& value)
{
    TDataSet* q = DataSet();
    if (!q) return;
    // The name is looked up in upper case, so callers may write it in any case. Without a dataset
    // the call does nothing.
    if (!QueryParamNames(q->selectSQL()).contains(name.toUpper()))
        throw FbError(QStringLiteral("SetDSParam:Parameter does not exist \"%1\"").arg(name));
    q->setParam(name, value);
}

// Swaps the first match only: "select * from T where (1=1) order by ID" with "where NAME = :N"
// becomes "select * from T where NAME = :N order by ID". True also covers the cases with nothing
// to change. WhereClause() itself is not updated here.
bool TIBGridForm::replaceWhere(const QString& where)
{
    TDataSet* q = DataSet();
    if (!q) return true;
    const QString old = q->selectSQL();
    const int at = old.indexOf(WhereClause());
    if (at < 0 || WhereClause().isEmpty()) return true;
    const QString text = old.left(at) + where + old.mid(at + WhereClause().size());
    if (text == old) return true;
    const bool wasOpen = q->isOpen();
    Grid->setUpdatesEnabled(false);
    // The position is taken before the close, while the rows are still there, and restored after
    // the reopening.
    RememberPosition();
    bool ok = true;
    // the parameters stay with the dataset; those the new text no longer uses are not sent
    q->close();
    q->setSelectSQL(text);
    if (wasOpen) {
        try {
            q->open();
        } catch (const std::exception&) {
            // The new text failed to open, so the previous select comes back. If that fails too,
            // the dataset stays closed; the caller sees only false.
            q->close();
            q->setSelectSQL(old);
            try { q->open(); } catch (const std::exception&) {}
            ok = false;
        }
    }
    RestorePosition();
    Grid->setUpdatesEnabled(true);
    return ok;
}

bool TIBGridForm::ApplyWhere(const QString& where)
{
    return replaceWhere(where);
}

void TIBGridForm::RemoveFilter()
{
    const QString plain = QStringLiteral("where (1=1)");
    if (!WhereClause().isEmpty() && WhereClause() != plain) {
        // The old clause is still needed to find its place in the select, so it is replaced there
        // before SetWhereClause changes it.
        replaceWhere(plain);
        SetWhereClause(plain);
    }
    TfrmBaseGridForm::RemoveFilter();
}
