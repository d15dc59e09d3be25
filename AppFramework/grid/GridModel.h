#pragma once
#include "db/DataSetModel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <functional>

// A column of a register grid. The title may hold "|" to stack lines
// ("Залогодател|Име"); the footer shows a sum, a record count or a fixed text.
struct TGridColumn {
    enum class Footer { None, Sum, Count, Text };
    QString field;
    QString title;
    TDataSetModel::Format format = TDataSetModel::Format::Auto;
    int width = 0;            // pixels; 0: the grid decides
    bool visible = true;
    bool readOnly = false;
    Footer footer = Footer::None;
    QString footerText;
    Qt::Alignment alignment = {};   // 0: numbers right, everything else left
    // The cell's text from the stored value, when the row keeps a code and
    // the text is made only for the cells shown, printed or exported.
    std::function<QString(const QVariant&)> text;
};

// The grid's view of a register dataset. It only formats: every cell is one
// look-up in the rows already fetched, so a register of 100 000 rows scrolls
// as fast as one of ten. A record being added shows as an extra last row.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TGridModel(QObject* parent = nullptr);

    void SetDataSet(TDataSet* ds);
    TDataSet* DataSet() const { return m_ds; }
    void SetColumns(const QList<TGridColumn>& cols);
    const QList<TGridColumn>& Columns() const { return m_columns; }
    TGridColumn& Column(int i) { return m_columns[i]; }
    int ColumnOf(const QString& field) const;   // -1 when absent
    int FieldIndex(int column) const { return m_fieldIndex.value(column, -1); }

    // Row colours; an invalid colour keeps the default.
    std::function<QColor(const TDataSet&, int row)> RowColor;
    std::function<QColor(const TDataSet&, int row)> RowFontColor;
    // Per-cell colour, asked only when set.
    std::function<QColor(const TDataSet&, int row, const QString& field)> CellColor;

    bool InPlaceEditing = false;

    // Sort markers shown in the titles, and the titles drawn as sortable.
    void SetSortMarkers(const QList<std::pair<QString, Qt::SortOrder>>& markers);
    void SetSortableTitles(const QSet<QString>& upperFieldNames, bool mark);

    // The text of a cell as the grid shows it.
    QString CellText(int row, int column) const;
    // The sum of a column over all rows (footer).
    double ColumnSum(int column) const;
    QString FooterText(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    static QString StackedTitle(const QString& title) { QString t = title; return t.replace(u'|', u'\n'); }

signals:
    void footerChanged();

private:
    void resolve();
    QVariant rawValue(int row, int column) const;
    bool phantomRow(int row) const { return m_phantom && row == m_ds->recordCount(); }
    void connectDataSet();

    TDataSet* m_ds = nullptr;
    QList<TGridColumn> m_columns;
    QHash<int, int> m_fieldIndex;
    bool m_phantom = false;
    QHash<QString, std::pair<int, Qt::SortOrder>> m_markers;   // upper field -> (ordinal, order)
    QSet<QString> m_sortable;
    bool m_markSortable = false;
    QList<QMetaObject::Connection> m_conns;
};
