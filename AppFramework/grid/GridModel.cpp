#include "GridModel.h"
#include "db/FbError.h"

#include <QBrush>
#include <QFont>

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TGridModel::SetDataSet(TDataSet* ds)
{
    beginResetModel();
    for (const auto& c : m_conns) disconnect(c);
    m_conns.clear();
    m_ds = ds;
    // The new dataset may already be inserting, so the extra row is derived from its state and not
    // left to a later signal.
    m_phantom = ds && ds->state() == TDataSet::State::Insert;
    resolve();
    if (ds) connectDataSet();
    endResetModel();
    emit footerChanged();
}

void TGridModel::connectDataSet()
{
    m_conns << connect(m_ds, &TDataSet::reset, this, [this] {
        beginResetModel();
        m_phantom = m_ds->state() == TDataSet::State::Insert;
        resolve();
        endResetModel();
        emit footerChanged();
    });
    m_conns << connect(m_ds, &TDataSet::rowChanged, this, [this](int r) {
        if (columnCount() > 0) emit dataChanged(index(r, 0), index(r, columnCount() - 1));
        emit footerChanged();
    });
    m_conns << connect(m_ds, &TDataSet::rowInserted, this, [this](int r) {
        if (m_phantom) {
            // the record being added became a real row
            m_phantom = false;
            if (r == m_ds->knownCount() - 1) {
                if (columnCount() > 0) emit dataChanged(index(r, 0), index(r, columnCount() - 1));
            } else {
                beginResetModel();
                endResetModel();
            }
        } else {
            beginInsertRows({}, r, r);
            endInsertRows();
        }
        emit footerChanged();
    });
    // rows counted after the first page: they follow the ones shown (and the
    // record being added, when there is one, stays the last row)
    m_conns << connect(m_ds, &TDataSet::counted, this, [this](int before) {
        if (m_phantom) {
            beginResetModel();
            endResetModel();
        } else {
            beginInsertRows({}, before, m_ds->knownCount() - 1);
            endInsertRows();
        }
        emit footerChanged();
    });
    m_conns << connect(m_ds, &TDataSet::rowRemoved, this, [this](int r) {
        beginRemoveRows({}, r, r);
        endRemoveRows();
        emit footerChanged();
    });
    m_conns << connect(m_ds, &TDataSet::stateChanged, this, [this] {
        const bool inserting = m_ds->state() == TDataSet::State::Insert;
        if (inserting && !m_phantom) {
            const int n = m_ds->knownCount();
            beginInsertRows({}, n, n);
            m_phantom = true;
            endInsertRows();
        } else if (!inserting && m_phantom) {
            const int n = m_ds->knownCount();
            beginRemoveRows({}, n, n);
            m_phantom = false;
            endRemoveRows();
        }
        // an edit that was cancelled shows the stored values again
        if (m_ds->currentIndex() >= 0 && columnCount() > 0 && m_ds->currentIndex() < m_ds->knownCount())
            emit dataChanged(index(m_ds->currentIndex(), 0), index(m_ds->currentIndex(), columnCount() - 1));
    });
}

void TGridModel::SetColumns(const QList<TGridColumn>& cols)
{
    beginResetModel();
    m_columns = cols;
    resolve();
    endResetModel();
    emit footerChanged();
}

void TGridModel::resolve()
{
    // A field the dataset lacks, or having no dataset at all, is stored as -1; rawValue and
    // ColumnSum test for that before they read m_ds.
    m_fieldIndex.clear();
    for (int i = 0; i < m_columns.size(); ++i)
        m_fieldIndex.insert(i, m_ds ? m_ds->fieldIndex(m_columns[i].field) : -1);
}

int TGridModel::ColumnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TGridModel::SetSortMarkers(const QList<std::pair<QString, Qt::SortOrder>>& markers)
{
    m_markers.clear();
    // Keys are upper-cased because headerData looks them up that way, and ordinals start at 1. A
    // field listed twice keeps its later entry.
    for (int i = 0; i < markers.size(); ++i) m_markers.insert(markers[i].first.toUpper(), {i + 1, markers[i].second});
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TGridModel::SetSortableTitles(const QSet<QString>& upperFieldNames, bool mark)
{
    // These names are stored as given, so they must arrive in upper case to match the key in
    // headerData.
    m_sortable = upperFieldNames;
    m_markSortable = mark;
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_ds) return 0;
    return m_ds->knownCount() + (m_phantom ? 1 : 0);
}

int TGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TGridModel::rawValue(int row, int column) const
{
    const int fi = m_fieldIndex.value(column, -1);
    if (fi < 0) return {};
    // The record being added is not among the stored rows, so its value is read by field name from
    // the current record.
    if (phantomRow(row)) return m_ds->field(m_columns[column].field);
    return m_ds->value(row, fi);
}

QString TGridModel::CellText(int row, int column) const
{
    if (column < 0 || column >= m_columns.size()) return {};
    const TGridColumn& c = m_columns[column];
    // The function also receives null and missing values here, unlike in the CSV and XML exports,
    // so it must cope with an invalid QVariant.
    if (c.text) return c.text(rawValue(row, column));
    return TDataSetModel::formatValue(rawValue(row, column), c.format);
}

double TGridModel::ColumnSum(int column) const
{
    const int fi = m_fieldIndex.value(column, -1);
    if (fi < 0 || !m_ds) return 0;
    // a register read a page at a time asks the database for its sum
    if (m_ds->isPaged())
        if (const auto sums = m_ds->serverSums({m_columns[column].field})) return sums->value(0).toDouble();
    double s = 0;
    for (int r = 0, n = m_ds->recordCount(); r < n; ++r) s += m_ds->value(r, fi).toDouble();
    return s;
}

QString TGridModel::FooterText(int column) const
{
    if (column < 0 || column >= m_columns.size()) return {};
    const TGridColumn& c = m_columns[column];
    switch (c.footer) {
    case TGridColumn::Footer::Sum: {
        // An Auto column shows its total as Money; a column with its own format keeps it.
        const auto f = c.format == TDataSetModel::Format::Auto ? TDataSetModel::Format::Money : c.format;
        return TDataSetModel::formatValue(ColumnSum(column), f);
    }
    case TGridColumn::Footer::Count: return QString::number(m_ds ? m_ds->recordCount() : 0);
    case TGridColumn::Footer::Text: return c.footerText;
    case TGridColumn::Footer::None: break;
    }
    return {};
}

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_ds || index.column() >= m_columns.size()) return {};
    const int row = index.row();
    const TGridColumn& c = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole: return CellText(row, index.column());
    case Qt::EditRole: return rawValue(row, index.column());
    case Qt::TextAlignmentRole: {
        if (c.alignment) return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
        const QVariant v = rawValue(row, index.column());
        const int t = v.typeId();
        const bool numeric = c.format == TDataSetModel::Format::Money || c.format == TDataSetModel::Format::Integer
                             || t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong;
        return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    case Qt::BackgroundRole:
        // The colour callbacks take the index of a stored row, and this row's index equals
        // recordCount, one past the last.
        if (phantomRow(row)) return {};
        // A valid cell colour wins over the row colour; an invalid one falls through to it.
        if (CellColor) {
            const QColor col = CellColor(*m_ds, row, c.field);
            if (col.isValid()) return col;
        }
        if (RowColor) {
            const QColor col = RowColor(*m_ds, row);
            if (col.isValid()) return col;
        }
        return {};
    case Qt::ForegroundRole:
        if (RowFontColor && !phantomRow(row)) {
            const QColor col = RowFontColor(*m_ds, row);
            if (col.isValid()) return col;
        }
        return {};
    default: return {};
    }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (InPlaceEditing && index.isValid() && index.column() < m_columns.size() && !m_columns[index.column()].readOnly
        && m_fieldIndex.value(index.column(), -1) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_ds || !(flags(index) & Qt::ItemIsEditable)) return false;
    const int row = index.row();
    // setField names no row and writes to the current record, so the edited row must become
    // current first.
    if (!phantomRow(row) && row != m_ds->currentIndex()) m_ds->setCurrentIndex(row);
    QVariant v = value;
    // Clearing a cell stores null, not an empty string. A value equal to the present one then
    // returns true without calling setField.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) v = QVariant();
    if (rawValue(row, index.column()) == v) return true;
    m_ds->setField(m_columns[index.column()].field, v);
    emit dataChanged(index, index);
    return true;
}

QVariant TGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical) {
        if (role == Qt::DisplayRole) return phantomRow(section) ? QStringLiteral("*") : QVariant();
        return {};
    }
    if (section < 0 || section >= m_columns.size()) return {};
    const TGridColumn& c = m_columns[section];
    const QString key = c.field.toUpper();
    switch (role) {
    case Qt::DisplayRole: {
        QString t = StackedTitle(c.title);
        auto it = m_markers.constFind(key);
        if (it != m_markers.constEnd()) {
            t += it->second == Qt::AscendingOrder ? QStringLiteral(" \u25B2") : QStringLiteral(" \u25BC");
            // The ordinal appears when several columns sort: two markers give ▲1 and ▼2, a single
            // one just ▲.
            if (m_markers.size() > 1) t += QString::number(it->first);
        }
        return t;
    }
    case Qt::ForegroundRole:
        if (m_markSortable && m_sortable.contains(key)) return QColor(Qt::blue);
        return {};
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignCenter);
    default: return {};
    }
}
