#pragma once
#include <QWidget>

class QTableView;
class TGridModel;

// The footer row under a register grid: the sums (or counts, or texts) of the
// columns that declare one, each under its column.
class TGridFooter : public QWidget {
    Q_OBJECT
public:
    TGridFooter(QTableView* grid, TGridModel* model, QWidget* parent = nullptr);
    // Recomputes the texts (after the data changed).
    void Recalc();
    QString Text(int column) const { return m_texts.value(column); }
    bool HasFooters() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTableView* m_grid;
    TGridModel* m_model;
    QStringList m_texts;
    bool m_pending = false;
};
