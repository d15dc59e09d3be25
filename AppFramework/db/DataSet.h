#pragma once
#include "FbError.h"
#include "FbStatement.h"
#include "PagedSql.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// A record changed in a window was deleted by another workstation in the
// meantime: its update found no row.
class TRowGoneError : public FbError {
public:
    TRowGoneError();
};

// An editable result set held in memory: the select runs with its parameters,
// every row is fetched, and one row is current. A paged dataset (setPaged)
// counts its rows instead and fetches them a page at a time as they are
// asked for, keeping only the pages used last: a register of any size holds
// a bounded number of rows. Changes go to the database
// through the dataset's own insert, modify and delete statements, whose
// parameters are the field names (":NAME") and, for the old values, ":OLD_NAME".
class TDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    explicit TDataSet(FbTransaction& tra, QObject* parent = nullptr);
    ~TDataSet() override;

    // statements
    void setSelectSQL(const QString& sql);
    const QString& selectSQL() const { return m_selectSql; }
    void setInsertSQL(const QString& sql) { m_insertSql = sql; }
    void setModifySQL(const QString& sql) { m_modifySql = sql; }
    void setDeleteSQL(const QString& sql) { m_deleteSql = sql; }
    void setRefreshSQL(const QString& sql) { m_refreshSql = sql; }

    // select parameters, kept across reopen
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const { return m_params.value(name.toUpper()); }
    QStringList paramNames() const;

    // Extra read-only columns computed once per fetched row.
    using CalcFn = std::function<void(const TDataSet&, const QVariantList& row, QVariantList& calc)>;
    void setCalcFields(const QStringList& names, CalcFn fn);
    // A change made to each fetched row before its calculated columns are
    // computed (amounts of another currency brought to the shop's, for instance).
    using RowFn = std::function<void(const TDataSet&, QVariantList& row)>;
    void setRowTransform(RowFn fn) { m_rowFn = std::move(fn); }

    // Reads the rows a page at a time, ordered by the select's own order and
    // then by keyExpr (an expression that is unique per row, "c.ID"). A select
    // that cannot be split (grouping, union, ...) is still read whole.
    // toOneJoins: aliases of left joins by a unique key, which the count
    // leaves out when the where clause does not use them.
    void setPaged(const QString& keyExpr, int pageSize = 200, int pagesKept = 40, const QStringList& toOneJoins = {});
    bool isPaged() const { return m_paging; }
    // A paged dataset that counts later opens on its first page alone; its
    // rows are counted once the events queued by the open (the first paint)
    // are done, or at once when recordCount() is asked first. Until then
    // knownCount() is the rows read so far and counted() follows the count.
    void setCountLater(bool on) { m_countLater = on; }
    bool countDue() const { return m_countDue; }
    void countNow() const;
    int pagesHeld() const { return int(m_pages.size()); }
    int pageSize() const { return m_pageSize; }
    // The sums of the given columns over every row of the select, from the
    // database; nothing when a column is calculated, changed per row or not
    // a column of a paged select (the caller then adds the rows up).
    std::optional<QVariantList> serverSums(const QStringList& fields) const;
    // The last error of a page read while painting (its rows show empty).
    const QString& pageError() const { return m_pageError; }

    void open();
    void close();
    void reopen();   // keeps the current key when keyField is given
    void reopen(const QString& keyField);
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // navigation
    int recordCount() const
    {
        if (m_countDue) countNow();
        return knownCount();
    }
    // The rows known without counting (a view's height, a clamp); no fewer
    // than one when recordCount() has any.
    int knownCount() const { return m_paging ? m_count : int(m_rows.size()); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int row);
    void first() { setCurrentIndex(0); }
    void last() { setCurrentIndex(recordCount() - 1); }
    void next() { if (m_current + 1 < recordCount()) setCurrentIndex(m_current + 1); else m_eof = true; }
    void prior() { if (m_current > 0) setCurrentIndex(m_current - 1); }
    bool eof() const { return knownCount() == 0 || m_eof; }
    bool isEmpty() const { return knownCount() == 0; }

    // fields
    const QStringList& fieldNames() const { return m_fields; }
    int fieldIndex(const QString& name) const { return m_fieldIndex.value(name.toUpper(), -1); }
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    QVariant field(const QString& name) const;            // current row or edit buffer
    QVariant oldField(const QString& name) const;         // value before the edit
    void setField(const QString& name, const QVariant& value);
    QVariant value(int row, int column) const;
    const QVariantList& rowAt(int row) const { return rowRef(row); }

    // editing
    void insert();        // new record after the current one
    void append();        // new record at the end
    void edit();
    void post();
    void cancel();
    void remove();
    void refreshRecord();
    bool isModified() const { return m_modified; }

    // Cached updates: posts and deletes change only the rows in memory and
    // are written by applyUpdates(), so a record dialog writes its lines
    // together with its record, in one unit of work.
    void setCachedUpdates(bool on) { m_cached = on; }
    bool cachedUpdates() const { return m_cached; }
    bool hasPendingUpdates() const { return !m_pending.empty(); }
    void applyUpdates();
    void cancelUpdates();   // forgets the pending changes and fetches the rows again

    // Finds the first record whose fields equal the values (compared as variants).
    bool locate(const QStringList& fields, const QVariantList& values);
    bool locate(const QString& field, const QVariant& value) { return locate(QStringList{field}, QVariantList{value}); }

    // Suspends the scroll hooks, e.g. during a scan.
    void disableControls() { ++m_disabled; }
    void enableControls();

    // hooks
    std::function<void(TDataSet&)> onNewRecord;
    std::function<void(TDataSet&)> beforePost;
    std::function<void(TDataSet&)> afterPost;
    std::function<void(TDataSet&)> beforeScroll;
    std::function<void(TDataSet&)> afterScroll;
    std::function<void(TDataSet&)> beforeDelete;

    FbTransaction& transaction() const { return m_tra; }

signals:
    void reset();                 // opened, closed or refetched
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentChanged(int row);
    void stateChanged();
    void counted(int before);     // the rows counted later; before: knownCount() until then

private:
    // Inside a unit of work: remembers the in-memory state once, so a
    // rolled-back unit leaves the dataset (and the window on it) as before.
    void keepForUndo();
    // Returns the rows the statement changed.
    qint64 execWithRow(const QString& sql, const QVariantList& values, const QVariantList& old);
    void fetchAll();
    void bindSelectParams(FbStatement& st) const;
    // paged reading
    void openPaged();
    void openStream(int first) const;
    void loadPage(int page) const;
    void loadPageCounting();
    void dropPages();
    QVariantList& rowRef(int row) const;
    // The 1-based place of the first row with these values, 0 when none, -1
    // when the database cannot tell (a column that is not the select's).
    int placeOf(const QStringList& fields, const QVariantList& values) const;
    bool locatePaged(const QStringList& fields, const QList<int>& cols, const QVariantList& values);
    QVariantList computeRow(QVariantList dbRow) const;

    FbTransaction& m_tra;
    QString m_selectSql, m_insertSql, m_modifySql, m_deleteSql, m_refreshSql;
    QHash<QString, QVariant> m_params;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex;
    int m_dbFieldCount = 0;
    QStringList m_calcNames;
    CalcFn m_calc;
    RowFn m_rowFn;
    std::vector<QVariantList> m_rows;
    struct Page {
        std::vector<QVariantList> rows;
        quint64 used = 0;
    };
    QString m_pagedKey;
    QStringList m_toOneJoins;
    int m_pageSize = 200, m_pagesKept = 40;
    bool m_paging = false;
    mutable int m_count = 0;
    bool m_countLater = false;
    mutable bool m_countDue = false;
    PagedSql::TParts m_parts;
    QString m_pageSql;
    mutable std::unordered_map<int, Page> m_pages;
    mutable quint64 m_useTick = 0;
    mutable std::unique_ptr<FbStatement> m_stream;   // open on the page window, at row m_streamNext
    mutable int m_streamNext = 0;
    mutable QString m_pageError;
    int m_current = -1;
    bool m_eof = false;
    State m_state = State::Inactive;
    QVariantList m_buffer;   // the record being edited or inserted
    int m_editRow = -1;      // row being edited, or insertion position
    bool m_modified = false;
    int m_disabled = 0;
    struct PendingOp {
        enum Kind { Insert, Modify, Delete } kind;
        QVariantList values, old;
    };
    bool m_cached = false;
    std::vector<PendingOp> m_pending;
};
