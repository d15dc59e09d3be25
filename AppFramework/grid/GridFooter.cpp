/*
 * Draws one line of column totals under a grid, aligned with the grid's columns. Recalc caches the
 * texts from the model and hides the widget when no column declares a footer. Painting combines
 * that cache with the header's current geometry, so scrolling, resizing or moving columns repaints
 * without summing again.
 */
#include "GridFooter.h"
#include "GridModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

TGridFooter::TGridFooter(QTableView* grid, TGridModel* model, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_model(model)
{
    setObjectName(QStringLiteral("GridFooter"));
    setFixedHeight(fontMetrics().height() + 8);
    // many row changes in a row make one recount
    connect(model, &TGridModel::footerChanged, this, [this] {
        if (m_pending) return;
        // Fifty footerChanged signals before control returns to the event loop queue one Recalc.
        // The flag drops before Recalc runs, so a change signalled during it queues another.
        m_pending = true;
        QTimer::singleShot(0, this, [this] { m_pending = false; Recalc(); });
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Recalc(); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

bool TGridFooter::HasFooters() const
{
    for (const auto& c : m_model->Columns())
        if (c.footer != TGridColumn::Footer::None) return true;
    return false;
}

void TGridFooter::Recalc()
{
    m_texts.clear();
    for (int c = 0; c < m_model->columnCount(); ++c) m_texts << m_model->FooterText(c);
    setVisible(HasFooters());
    update();
}

void TGridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QHeaderView* head = m_grid->horizontalHeader();
    // The grid's viewport starts right of its row header, so its x is measured against this widget
    // in window coordinates: 42 against 2 gives an offset of 40. Both widgets must share one
    // window.
    const int offset = m_grid->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    for (int c = 0; c < m_texts.size(); ++c) {
        if (head->isSectionHidden(c) || m_texts[c].isEmpty()) continue;
        const QRect cell(offset + head->sectionViewportPosition(c), 0, head->sectionSize(c), height());
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, m_texts[c]);
    }
}
