#include "DataSetModel.h"
#include "AppGlobals.h"

TDataSetModel::TDataSetModel(TDataSet* ds, QObject* parent) : QAbstractTableModel(parent), m_ds(ds)
{
    connect(ds, &TDataSet::reset, this, [this] {
        beginResetModel();
        resolve();
        endResetModel();
    });
    connect(ds, &TDataSet::rowChanged, this, [this](int r) {
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    });
    connect(ds, &TDataSet::rowInserted, this, [this](int r) {
        beginInsertRows({}, r, r);
        endInsertRows();
    });
    connect(ds, &TDataSet::rowRemoved, this, [this](int r) {
        beginRemoveRows({}, r, r);
        endRemoveRows();
    });
    // rows counted after the first page: they follow the ones shown
    connect(ds, &TDataSet::counted, this, [this](int before) {
        beginInsertRows({}, before, m_ds->knownCount() - 1);
        endInsertRows();
    });
}

void TDataSetModel::setColumns(const QList<Column>& cols)
{
    beginResetModel();
    m_columns = cols;
    resolve();
    endResetModel();
}

void TDataSetModel::resolve()
{
    // A name the dataset does not know gives -1, and data() then leaves the cells of that column
    // empty. Columns can thus be set before the dataset is opened.
    for (auto& c : m_columns) c.fieldIndex = m_ds->fieldIndex(c.field);
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_ds->knownCount();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString TDataSetModel::formatValue(const QVariant& v, Format f)
{
    // Without this a null would be converted and shown as a value, for example 0 in an Integer
    // column.
    if (v.isNull()) return QString();
    switch (f) {
    case Format::Money: return FormatMoney(v.toDouble());
    case Format::Integer: return QString::number(v.toLongLong());
    case Format::Date: return FormatDate(v.toDate());
    case Format::DateTime: return FormatDateTime(v.toDateTime());
    case Format::Text: return v.toString();
    // Auto leaves the switch and is formatted by the type of the value itself below.
    case Format::Auto: break;
    }
    switch (v.typeId()) {
    case QMetaType::Double: return FormatNumber(v.toDouble());
    case QMetaType::QDate: return FormatDate(v.toDate());
    case QMetaType::QDateTime: return FormatDateTime(v.toDateTime());
    default: return v.toString();
    }
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size()) return {};
    const Column& c = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return c.fieldIndex < 0 ? QVariant() : formatValue(m_ds->value(index.row(), c.fieldIndex), c.format);
    case Qt::EditRole:
        return c.fieldIndex < 0 ? QVariant() : m_ds->value(index.row(), c.fieldIndex);
    case Qt::TextAlignmentRole: {
        if (c.fieldIndex < 0) return {};
        const QVariant v = m_ds->value(index.row(), c.fieldIndex);
        // The type of the value counts as well as the format, so an Auto column holding doubles is
        // aligned right, and so is a Text column holding integers.
        const bool numeric = c.format == Format::Money || c.format == Format::Integer ||
                             v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                             v.typeId() == QMetaType::LongLong;
        return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    case Qt::BackgroundRole:
        if (rowBackground) {
            const QColor col = rowBackground(*m_ds, index.row());
            // An invalid colour falls through to an empty QVariant, which makes the view use its
            // own default.
            if (col.isValid()) return col;
        }
        return {};
    case Qt::ForegroundRole:
        if (rowForeground) {
            const QColor col = rowForeground(*m_ds, index.row());
            if (col.isValid()) return col;
        }
        return {};
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < m_columns.size())
        return m_columns[section].title;
    // Rows are numbered from 1 for the user, so row 0 shows 1.
    if (o == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
    return {};
}
