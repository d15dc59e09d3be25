#include "DataSet.h"

#include <QPointer>
#include <QTimer>
#include <limits>
#include <memory>
#include "FbError.h"

#include <QDateTime>

#include <algorithm>

TDataSet::TDataSet(FbTransaction& tra, QObject* parent) : QObject(parent), m_tra(tra) {}

TDataSet::~TDataSet() = default;

void TDataSet::setSelectSQL(const QString& sql)
{
    m_selectSql = sql;
}

// Names are kept in upper case because the hash lookup is case sensitive. The select sees a new
// value only at the next open() or reopen(), while execWithRow() and refreshRecord() use it at
// once.
void TDataSet::setParam(const QString& name, const QVariant& value)
{
    m_params.insert(name.toUpper(), value);
}

QStringList TDataSet::paramNames() const
{
    return m_params.keys();
}

// Call it before open(): only fetchAll() adds these names to m_fields and widens the rows to
// match.
void TDataSet::setCalcFields(const QStringList& names, CalcFn fn)
{
    m_calcNames.clear();
    for (const auto& n : names) m_calcNames << n.toUpper();
    m_calc = std::move(fn);
}

// The row passed in must hold the database columns only, because the calculated values are
// appended: 5 columns and 2 calculated names give 7 values, the calculated ones at 5 and 6. Names
// without a function leave those values null.
QVariantList TDataSet::computeRow(QVariantList row) const
{
    // the fetched row is moved in and grows in place: no copy of its values
    if (m_rowFn) m_rowFn(*this, row);
    if (!m_calcNames.isEmpty()) {
        QVariantList calc(m_calcNames.size());
        if (m_calc) m_calc(*this, row, calc);
        row.append(std::move(calc));
    }
    return row;
}

void TDataSet::bindSelectParams(FbStatement& st) const
{
    for (const auto& name : st.paramNames())
        if (!name.isEmpty() && !name.startsWith(QLatin1String("PAGED_"))) st.setParam(name, m_params.value(name));
}

void TDataSet::fetchAll()
{
    FbStatement st(m_tra);
    st.prepare(m_selectSql);
    bindSelectParams(st);
    st.execute();
    m_fields = st.columnNames();
    m_dbFieldCount = int(m_fields.size());
    m_fields += m_calcNames;
    m_fieldIndex.clear();
    for (int i = int(m_fields.size()) - 1; i >= 0; --i) m_fieldIndex.insert(m_fields[i], i);
    m_rows.clear();
    while (st.fetch()) m_rows.push_back(computeRow(st.row()));
}

void TDataSet::setPaged(const QString& keyExpr, int pageSize, int pagesKept, const QStringList& toOneJoins)
{
    m_pagedKey = keyExpr;
    m_toOneJoins = toOneJoins;
    m_pageSize = std::max(1, pageSize);
    m_pagesKept = std::max(2, pagesKept);
}

void TDataSet::countNow() const
{
    if (!m_countDue) return;
    m_countDue = false;
    const int before = m_count;
    FbStatement c(m_tra);
    c.prepare(PagedSql::CountSql(m_parts, m_toOneJoins));
    bindSelectParams(c);
    c.execute();
    // never fewer than the rows already shown (some deleted meanwhile show empty)
    m_count = std::max(before, c.fetch() ? c.value(0).toInt() : 0);
    c.close();
    if (m_count != before) emit const_cast<TDataSet*>(this)->counted(before);
}

void TDataSet::openPaged()
{
    m_countDue = false;
    if (m_countLater) {
        m_pageSql = PagedSql::PageSql(m_parts, m_pagedKey);
        m_paging = true;
        m_rows.clear();
        dropPages();
        try {
            // the first page says the count when it is not full
            m_count = m_pageSize;
            m_countDue = true;
            openStream(0);
            loadPageCounting();
        } catch (...) {
            m_paging = false;
            m_countDue = false;
            dropPages();
            throw;
        }
        if (m_countDue) {
            QPointer<const TDataSet> self(this);
            QTimer::singleShot(0, const_cast<TDataSet*>(this), [self] {
                if (!self) return;
                try {
                    self->countNow();
                } catch (const std::exception& e) {
                    self->m_pageError = QString::fromUtf8(e.what());
                    qWarning("count: %s", e.what());
                }
            });
        }
        return;
    }
    {
        FbStatement c(m_tra);
        c.prepare(PagedSql::CountSql(m_parts, m_toOneJoins));
        bindSelectParams(c);
        c.execute();
        m_count = c.fetch() ? c.value(0).toInt() : 0;
        c.close();
    }
    m_pageSql = PagedSql::PageSql(m_parts, m_pagedKey);
    m_paging = true;
    m_rows.clear();
    dropPages();
    try {
        openStream(0);
        // "select * from T": the columns are the table's, named as fetched
        if (m_parts.exprs == QStringList{QStringLiteral("*")} && !m_parts.body.contains(QLatin1String(" join "), Qt::CaseInsensitive)
            && !m_parts.body.section(QLatin1String(" where "), 0, 0, QString::SectionCaseInsensitiveSeps).contains(u',')) {
            m_parts.exprs = m_fields.mid(0, m_dbFieldCount);
            m_parts.names = m_parts.exprs;
        }
        if (m_count > 0) loadPage(0);
    } catch (...) {
        m_paging = false;
        dropPages();
        throw;
    }
}

void TDataSet::loadPageCounting()
{
    Page pg;
    while (int(pg.rows.size()) < m_pageSize && m_stream->fetch()) {
        pg.rows.push_back(computeRow(m_stream->row()));
        ++m_streamNext;
    }
    if (int(pg.rows.size()) < m_pageSize) {
        m_count = int(pg.rows.size());
        m_countDue = false;
        m_stream.reset();
    }
    pg.used = ++m_useTick;
    if (m_count > 0) m_pages[0] = std::move(pg);
}

void TDataSet::dropPages()
{
    m_pages.clear();
    m_stream.reset();
    m_streamNext = 0;
}

void TDataSet::openStream(int first) const
{
    m_stream.reset();
    auto st = std::make_unique<FbStatement>(m_tra);
    st->prepare(m_pageSql);
    bindSelectParams(*st);
    st->setParam(QStringLiteral("PAGED_FIRST"), first + 1);
    // not yet counted: the window runs to the end and is read as far as needed
    st->setParam(QStringLiteral("PAGED_LAST"), m_countDue ? std::numeric_limits<int>::max() : std::max(m_count, first + 1));
    st->execute();
    if (m_fields.isEmpty()) {
        auto* self = const_cast<TDataSet*>(this);
        self->m_fields = st->columnNames();
        self->m_dbFieldCount = int(m_fields.size());
        self->m_fields += m_calcNames;
        self->m_fieldIndex.clear();
        for (int i = int(m_fields.size()) - 1; i >= 0; --i) self->m_fieldIndex.insert(m_fields[i], i);
    }
    m_stream = std::move(st);
    m_streamNext = first;
}

void TDataSet::loadPage(int page) const
{
    const int first = page * m_pageSize;
    const int n = std::min(m_pageSize, m_count - first);
    Page pg;
    pg.rows.reserve(size_t(std::max(0, n)));
    for (int attempt = 0; attempt < 2 && int(pg.rows.size()) < n; ++attempt) {
        pg.rows.clear();
        try {
            // the rows right after the last ones read (scrolling down, an
            // export, a search) come from the open window; a jump opens a new one
            if (!m_stream || m_streamNext > first || first - m_streamNext > 4 * m_pageSize || attempt > 0) openStream(first);
            while (m_streamNext < first && m_stream->fetch()) ++m_streamNext;
            while (int(pg.rows.size()) < n && m_streamNext == first + int(pg.rows.size()) && m_stream->fetch()) {
                pg.rows.push_back(computeRow(m_stream->row()));
                ++m_streamNext;
            }
            if (int(pg.rows.size()) < n) m_stream.reset();   // fewer rows than counted: deleted meanwhile
            break;
        } catch (const std::exception& e) {
            // a window closed under the cursor (the transaction ended) is opened again once
            m_stream.reset();
            m_pageError = QString::fromUtf8(e.what());
            if (attempt > 0) qWarning("page read: %s", e.what());
        }
    }
    while (int(pg.rows.size()) < n) pg.rows.emplace_back(QVariantList(m_fields.size()));
    pg.used = ++m_useTick;
    if (int(m_pages.size()) >= m_pagesKept) {
        auto oldest = m_pages.begin();
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        m_pages.erase(oldest);
    }
    m_pages[page] = std::move(pg);
}

QVariantList& TDataSet::rowRef(int row) const
{
    if (!m_paging) return const_cast<QVariantList&>(m_rows[size_t(row)]);
    if (m_countDue && row >= m_count) countNow();
    const int page = row / m_pageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        loadPage(page);
        it = m_pages.find(page);
    }
    it->second.used = ++m_useTick;
    return it->second.rows[size_t(row - page * m_pageSize)];
}

std::optional<QVariantList> TDataSet::serverSums(const QStringList& fields) const
{
    if (!m_paging || m_rowFn) return std::nullopt;
    const QString sql = PagedSql::SumSql(m_parts, fields);
    if (sql.isEmpty()) return std::nullopt;
    FbStatement st(m_tra);
    st.prepare(sql);
    bindSelectParams(st);
    st.execute();
    QVariantList r = st.fetch() ? st.row() : QVariantList(fields.size());
    st.close();
    return r;
}

void TDataSet::open()
{
    if (isOpen()) return;
    m_paging = false;
    if (!m_pagedKey.isEmpty()) m_parts = PagedSql::Split(m_selectSql);
    if (!m_pagedKey.isEmpty() && m_parts.simple) {
        m_fields.clear();
        openPaged();
    } else {
        fetchAll();
    }
    m_state = State::Browse;
    m_current = knownCount() == 0 ? -1 : 0;
    m_eof = knownCount() == 0;
    emit reset();
    emit stateChanged();
    if (!m_disabled && afterScroll) afterScroll(*this);
    emit currentChanged(m_current);
}

void TDataSet::close()
{
    if (!isOpen()) return;
    m_rows.clear();
    dropPages();
    m_paging = false;
    m_count = 0;
    m_countDue = false;
    m_buffer.clear();
    m_pending.clear();
    m_current = -1;
    m_state = State::Inactive;
    emit reset();
    emit stateChanged();
}

void TDataSet::reopen()
{
    close();
    open();
}

void TDataSet::reopen(const QString& keyField)
{
    // The key has to be read before close() empties the rows. If there is no current row, or the
    // key is no longer found afterwards, the dataset stays on the first row.
    const QVariant key = (isOpen() && m_current >= 0 && hasField(keyField)) ? field(keyField) : QVariant();
    close();
    open();
    if (!key.isNull()) locate(keyField, key);
}

void TDataSet::setCurrentIndex(int row)
{
    if (m_state == State::Insert || m_state == State::Edit) post();
    if (knownCount() == 0) { m_current = -1; m_eof = true; return; }
    if (m_countDue && row >= knownCount()) countNow();
    row = std::clamp(row, 0, knownCount() - 1);
    m_eof = false;
    if (row == m_current) return;
    if (!m_disabled && beforeScroll) beforeScroll(*this);
    m_current = row;
    if (!m_disabled && afterScroll) afterScroll(*this);
    emit currentChanged(m_current);
}

void TDataSet::enableControls()
{
    // Calls nest, so only the one that brings the counter to 0 runs the hook, once for the whole
    // scan. A surplus call is ignored.
    if (m_disabled > 0 && --m_disabled == 0) {
        if (afterScroll) afterScroll(*this);
        emit currentChanged(m_current);
    }
}

QVariant TDataSet::field(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0) throw FbError(QStringLiteral("Няма поле \"%1\".").arg(name));
    if (m_state == State::Insert || m_state == State::Edit) return m_buffer.value(i);
    if (m_current < 0) return QVariant();
    return rowRef(m_current).value(i);
}

QVariant TDataSet::oldField(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0) throw FbError(QStringLiteral("Няма поле \"%1\".").arg(name));
    if (m_state == State::Insert || m_current < 0) return QVariant();
    return rowRef(m_current).value(i);
}

void TDataSet::setField(const QString& name, const QVariant& value)
{
    const int i = fieldIndex(name);
    if (i < 0) throw FbError(QStringLiteral("Няма поле \"%1\".").arg(name));
    if (m_state == State::Browse) edit();
    if (m_state != State::Insert && m_state != State::Edit)
        throw FbError(QStringLiteral("Записът не е в режим на редакция."));
    // Writing back the value a field already has (a window showing a stored
    // contract computes its figures again) is no change the operator made.
    // An empty text where the field held nothing (an edit box bound to an
    // empty field writes "" back) is no change either.
    const QVariant& old = m_buffer[i];
    const auto blank = [](const QVariant& v) {
        return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    };
    const bool same = (blank(old) && blank(value)) || (old.isNull() == value.isNull() && (old.isNull() || old == value));
    m_buffer[i] = value;
    if (!same) m_modified = true;
}

QVariant TDataSet::value(int row, int column) const
{
    if (row < 0) return QVariant();
    if (row >= knownCount() && m_countDue) countNow();   // a row beyond the first page: counted first
    if (row >= knownCount()) return QVariant();
    if (m_state == State::Edit && row == m_editRow) return m_buffer.value(column);
    return rowRef(row).value(column);
}

void TDataSet::insert()
{
    if (!isOpen()) throw FbError(QStringLiteral("Наборът от данни не е отворен."));
    keepForUndo();   // a record begun inside a unit of work goes with it
    if (m_state == State::Insert || m_state == State::Edit) post();
    // The new record lives only in the buffer, all null, until post() puts it into m_rows;
    // recordCount() does not change yet.
    m_buffer = QVariantList(m_fields.size());
    m_editRow = m_current < 0 ? 0 : m_current;
    m_state = State::Insert;
    m_modified = false;
    if (onNewRecord) onNewRecord(*this);
    emit stateChanged();
}

void TDataSet::append()
{
    insert();
    // Set after insert(), which writes its own m_editRow and may post an earlier record, making
    // the set one row longer.
    m_editRow = recordCount();
}

void TDataSet::edit()
{
    if (m_state == State::Edit || m_state == State::Insert) return;
    if (!isOpen() || m_current < 0) throw FbError(QStringLiteral("Няма текущ запис за редакция."));
    keepForUndo();
    m_buffer = rowRef(m_current);
    m_editRow = m_current;
    m_state = State::Edit;
    m_modified = false;
    emit stateChanged();
}

TRowGoneError::TRowGoneError()
    : FbError(QStringLiteral("Записът е изтрит от друго работно място, докато е бил отворен тук. Затворете "
                             "прозореца, обновете данните и въведете промените отново, ако са нужни."))
{
}

// Fills each parameter by name: OLD_ names from the old row, others from the new values, then from
// the select parameters. A name found nowhere throws before anything is executed.
qint64 TDataSet::execWithRow(const QString& sql, const QVariantList& values, const QVariantList& old)
{
    FbStatement st(m_tra);
    st.prepare(sql);
    for (const auto& name : st.paramNames()) {
        if (name.isEmpty()) continue;
        // OLD_ID becomes ID and reads the old row. If no such field exists, the full name is tried
        // below, so a field or parameter really called OLD_ID still works.
        if (name.startsWith(QLatin1String("OLD_"))) {
            const int i = fieldIndex(name.mid(4));
            if (i >= 0) { st.setParam(name, old.value(i)); continue; }
        }
        const int i = fieldIndex(name);
        if (i >= 0) st.setParam(name, values.value(i));
        else if (m_params.contains(name)) st.setParam(name, m_params.value(name));
        else throw FbError(QStringLiteral("Няма поле \"%1\" за параметъра на заявката.").arg(name));
    }
    st.execute();
    if (st.kind() == FbStatement::Kind::Select || st.kind() == FbStatement::Kind::Procedure) st.close();
    return st.rowsAffected();
}

void TDataSet::keepForUndo()
{
    countNow();   // a change counts the rows first: the count is then kept with them
    if (!m_tra.inUnit()) return;
    struct Saved {
        std::vector<QVariantList> rows;
        int current, editRow;
        bool eof, modified;
        State state;
        QVariantList buffer;
        std::vector<PendingOp> pending;
        int count = 0;
        bool paging = false;
        std::unordered_map<int, Page> pages;
    };
    auto saved = std::make_shared<Saved>(Saved{m_rows, m_current, m_editRow, m_eof, m_modified, m_state, m_buffer, m_pending, 0, false, {}});
    saved->count = m_count;
    saved->paging = m_paging;
    for (const auto& [k, pg] : m_pages) saved->pages.emplace(k, pg);
    QPointer<TDataSet> self(this);
    m_tra.addUndo(this, [self, saved] {
        if (!self) return;
        self->m_rows = saved->rows;
        self->m_current = saved->current;
        self->m_editRow = saved->editRow;
        self->m_eof = saved->eof;
        self->m_modified = saved->modified;
        self->m_state = saved->state;
        self->m_buffer = saved->buffer;
        self->m_pending = saved->pending;
        self->m_stream.reset();
        self->m_count = saved->count;
        self->m_paging = saved->paging;
        self->m_pages = saved->pages;
        emit self->reset();
        emit self->stateChanged();
        emit self->currentChanged(self->m_current);
    });
}

void TDataSet::post()
{
    if (m_state != State::Insert && m_state != State::Edit) return;
    if (beforePost) beforePost(*this);   // may throw to refuse the post
    keepForUndo();
    const bool inserting = m_state == State::Insert;
    const QString& sql = inserting ? m_insertSql : m_modifySql;
    if (sql.isEmpty()) throw FbError(QStringLiteral("Наборът от данни не може да бъде променян."));
    const QVariantList old = inserting ? QVariantList(m_fields.size()) : rowRef(m_editRow);
    if (m_cached) {
        m_pending.push_back({inserting ? PendingOp::Insert : PendingOp::Modify, m_buffer.mid(0, m_dbFieldCount),
                             old.mid(0, m_dbFieldCount)});
    } else {
        const qint64 changed = execWithRow(sql, m_buffer, old);
        // a plain update that found no row: someone deleted it meanwhile (a
        // procedure's count says nothing, so only an UPDATE is judged)
        if (!inserting && changed == 0 && sql.trimmed().startsWith(QLatin1String("update"), Qt::CaseInsensitive))
            throw TRowGoneError();
    }
    QVariantList row = m_buffer;
    if (!m_calcNames.isEmpty()) row = computeRow(row.mid(0, m_dbFieldCount));
    if (inserting) {
        const int pos = std::clamp(m_editRow, 0, recordCount());
        m_state = State::Browse;
        m_current = pos;
        m_eof = false;
        if (m_paging) {
            // its place in the order is known only to the database: the pages
            // are read again and the new record is found by its key
            dropPages();
            ++m_count;
            const QString key = m_pagedKey.section(u'.', -1).toUpper();
            if (!m_cached && hasField(key) && !row.value(fieldIndex(key)).isNull()) {
                const int place = placeOf({key}, {row.value(fieldIndex(key))});
                if (place > 0) m_current = std::min(place, m_count) - 1;
            }
            emit reset();
        } else {
            m_rows.insert(m_rows.begin() + pos, row);
            emit rowInserted(pos);
        }
    } else {
        rowRef(m_editRow) = row;
        m_state = State::Browse;
        emit rowChanged(m_editRow);
    }
    m_buffer.clear();
    m_modified = false;
    if (!m_refreshSql.isEmpty() && !m_cached) refreshRecord();
    emit stateChanged();
    if (afterPost) afterPost(*this);
    emit currentChanged(m_current);
}

// Runs the operations in the order they were made, so a record inserted and then changed is
// inserted first.
void TDataSet::applyUpdates()
{
    if (m_pending.empty()) return;
    keepForUndo();
    for (const PendingOp& op : m_pending) {
        const QString& sql = op.kind == PendingOp::Insert ? m_insertSql : op.kind == PendingOp::Modify ? m_modifySql : m_deleteSql;
        if (sql.isEmpty()) throw FbError(QStringLiteral("Наборът от данни не може да бъде променян."));
        execWithRow(sql, op.values, op.old);
    }
    // Emptied only when every statement has run. If a later step of the same unit fails, the undo
    // brings the list back.
    m_pending.clear();
}

// The rows in memory already carry the cached changes, so forgetting the list is not enough and
// they are fetched again.
void TDataSet::cancelUpdates()
{
    m_pending.clear();
    if (m_state == State::Insert || m_state == State::Edit) cancel();
    if (isOpen()) reopen();
}

void TDataSet::cancel()
{
    if (m_state != State::Insert && m_state != State::Edit) return;
    const bool wasEdit = m_state == State::Edit;
    m_state = State::Browse;
    m_buffer.clear();
    m_modified = false;
    // Views must redraw the row with its stored values. A cancelled insert never had a row, so it
    // sends no such signal.
    if (wasEdit) emit rowChanged(m_editRow);
    emit stateChanged();
}

void TDataSet::remove()
{
    if (m_state == State::Insert) { cancel(); return; }
    if (m_state == State::Edit) cancel();
    if (m_current < 0) return;
    if (m_deleteSql.isEmpty()) throw FbError(QStringLiteral("Наборът от данни не може да бъде променян."));
    if (beforeDelete) beforeDelete(*this);
    keepForUndo();
    const QVariantList row = rowRef(m_current);
    if (m_cached)
        m_pending.push_back({PendingOp::Delete, row.mid(0, m_dbFieldCount), row.mid(0, m_dbFieldCount)});
    else
        execWithRow(m_deleteSql, row, row);
    const int gone = m_current;
    if (m_paging) {
        dropPages();
        --m_count;
    } else {
        m_rows.erase(m_rows.begin() + gone);
    }
    emit rowRemoved(gone);
    m_current = recordCount() == 0 ? -1 : std::min(gone, recordCount() - 1);
    m_eof = recordCount() == 0;
    if (!m_disabled && afterScroll) afterScroll(*this);
    emit currentChanged(m_current);
}

void TDataSet::refreshRecord()
{
    if (m_current < 0 || m_refreshSql.isEmpty()) return;
    FbStatement st(m_tra);
    st.prepare(m_refreshSql);
    const QVariantList cur = rowRef(m_current);
    for (const auto& name : st.paramNames()) {
        if (name.isEmpty()) continue;
        const QString f = name.startsWith(QLatin1String("OLD_")) && fieldIndex(name.mid(4)) >= 0 ? name.mid(4) : name;
        const int i = fieldIndex(f);
        st.setParam(name, i >= 0 ? cur.value(i) : m_params.value(name));
    }
    st.execute();
    if (!st.fetch()) return;
    QVariantList fresh = cur.mid(0, m_dbFieldCount);
    for (int c = 0; c < st.columnCount(); ++c) {
        const int i = fieldIndex(st.columnNames()[c]);
        if (i >= 0 && i < m_dbFieldCount) fresh[i] = st.value(c);
    }
    st.close();
    rowRef(m_current) = computeRow(fresh);
    emit rowChanged(m_current);
}

static bool variantsEqual(const QVariant& a, const QVariant& b)
{
    // Two nulls match, so locate() can search for an empty field; null never matches 0 or an empty
    // non-null value.
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent || a == b;
}

bool TDataSet::locate(const QStringList& fields, const QVariantList& values)
{
    if (!isOpen() || fields.isEmpty() || fields.size() != values.size()) return false;
    QList<int> cols;
    for (const auto& f : fields) {
        const int i = fieldIndex(f);
        if (i < 0) throw FbError(QStringLiteral("Няма поле \"%1\".").arg(f));
        cols << i;
    }
    if (m_paging) return locatePaged(fields, cols, values);
    for (int r = 0; r < recordCount(); ++r) {
        const QVariantList& row = m_rows[size_t(r)];
        bool all = true;
        for (int k = 0; k < cols.size() && all; ++k) all = variantsEqual(row.value(cols[k]), values[k]);
        if (all) {
            setCurrentIndex(r);
            return true;
        }
    }
    return false;
}

bool TDataSet::locatePaged(const QStringList& fields, const QList<int>& cols, const QVariantList& values)
{
    const auto matches = [&](const QVariantList& row) {
        for (int k = 0; k < cols.size(); ++k)
            if (!variantsEqual(row.value(cols[k]), values[k])) return false;
        return true;
    };
    // the pages in memory first: a key is in one row only; any other value
    // only on the first page, before which no row can match
    const bool byKey = fields.size() == 1 && fields.first().compare(m_pagedKey.section(u'.', -1), Qt::CaseInsensitive) == 0;
    std::vector<int> held;
    for (const auto& [k, pg] : m_pages)
        if (byKey || k == 0) held.push_back(k);
    std::sort(held.begin(), held.end());
    for (int k : held) {
        const Page& pg = m_pages.at(k);
        for (size_t i = 0; i < pg.rows.size(); ++i)
            if (matches(pg.rows[i])) {
                setCurrentIndex(k * m_pageSize + int(i));
                return true;
            }
    }
    // the row's place in the order, from the database
    bool plain = !m_rowFn;
    for (int c : cols) plain = plain && c < m_dbFieldCount;
    const int place = plain ? placeOf(fields, values) : -1;
    if (place >= 0) {
        if (place < 1) return false;
        if (place > knownCount()) countNow();   // beyond the rows known: they are counted first
        if (place > knownCount()) return false;
        setCurrentIndex(place - 1);
        return true;
    }
    // a calculated field: every row in turn, through the open window
    for (int r = 0; r < recordCount(); ++r)
        if (matches(rowRef(r))) {
            setCurrentIndex(r);
            return true;
        }
    return false;
}

int TDataSet::placeOf(const QStringList& fields, const QVariantList& values) const
{
    const QString sql = PagedSql::RowNumberSql(m_parts, m_pagedKey, fields);
    if (sql.isEmpty()) return -1;
    try {
        FbStatement st(m_tra);
        st.prepare(sql);
        bindSelectParams(st);
        for (int k = 0; k < values.size(); ++k) st.setParam(QStringLiteral("PAGED_K%1").arg(k), values[k]);
        st.execute();
        const int place = st.fetch() ? st.value(0).toInt() : 0;
        st.close();
        return place;
    } catch (const FbError&) {
        return -1;   // a column the window cannot name: the caller reads the rows instead
    }
}
