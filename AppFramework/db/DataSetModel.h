#pragma once
#include "DataSet.h"

#include <QAbstractTableModel>
#include <QColor>
#include <functional>

// A grid's view of a dataset. Columns are declared by field name with a title;
// money columns show two decimals, dates the program-wide short format.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Format { Auto, Money, Integer, Date, DateTime, Text };
    struct Column {
        QString field;
        QString title;
        Format format = Format::Auto;
        int width = 0;
        bool visible = true;
        int fieldIndex = -1;   // resolved against the dataset
    };

    explicit TDataSetModel(TDataSet* ds, QObject* parent = nullptr);

    void setColumns(const QList<Column>& cols);
    const QList<Column>& columns() const { return m_columns; }
    TDataSet* dataSet() const { return m_ds; }

    // Row colours: return an invalid QColor for the default.
    std::function<QColor(const TDataSet&, int row)> rowBackground;
    std::function<QColor(const TDataSet&, int row)> rowForeground;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    static QString formatValue(const QVariant& v, Format f);

private:
    void resolve();
    TDataSet* m_ds;
    QList<Column> m_columns;
};
