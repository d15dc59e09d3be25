#include "EditCreditIncompleteForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmEditCreditIncomplete::TfrmEditCreditIncomplete(const QDate& creditDate, const QList<TCreditLoanRow>& loans,
                                                   const QList<Item>& items, const QDate& today, QWidget* parent)
    : TfrmCreditDialog("frmEditCreditIncomplete", QStringLiteral("Приключване на неиздължен заем"), parent),
      m_creditDate(creditDate), m_loans(loans)
{
    auto* v = new QVBoxLayout(Content());
    auto* question = new QLabel(QStringLiteral("Приключване на неиздължен заем ?"));
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    v->addWidget(question);

    m_fig = CreditDefaultRange(creditDate, loans, today);
    auto* g = new QGridLayout;
    dtDate = DateBox("dtDate");
    if (m_fig.minDate.isValid()) dtDate->setDateRange(m_fig.minDate, m_fig.maxDate);
    dtDate->setDate(m_fig.startDate);
    int r = 0;
    AddRow(g, r, QStringLiteral("Дата на прекр."), dtDate);
    lblRequested = AddFigureRows(g, r, QStringLiteral("Дължими лихви"), QStringLiteral("Търсена сума:"), "lblRequested");
    g->setColumnStretch(2, 1);
    v->addLayout(g);

    gridItems = new QTableWidget(int(items.size()), 2);
    gridItems->setObjectName(QStringLiteral("gridItems"));
    gridItems->setHorizontalHeaderLabels({QStringLiteral("Описание"), QStringLiteral("Оценка")});
    gridItems->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gridItems->verticalHeader()->hide();
    gridItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    double sum = 0;
    for (int i = 0; i < items.size(); ++i) {
        gridItems->setItem(i, 0, new QTableWidgetItem(items[i].description));
        auto* p = new QTableWidgetItem(QString::asprintf("%.2f", items[i].price));
        p->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gridItems->setItem(i, 1, p);
        sum += items[i].price;
    }
    v->addWidget(gridItems, 1);
    auto* sumRow = new QHBoxLayout;
    sumRow->addStretch(1);
    sumRow->addWidget(new QLabel(QStringLiteral("Общо оценка:")));
    lblItemsSum = Figure("lblItemsSum");
    lblItemsSum->setText(CreditMoneyText(sum));
    sumRow->addWidget(lblItemsSum);
    v->addLayout(sumRow);

    chkToGoods = new QCheckBox(QStringLiteral("Завеждане на залога в \"придобити стоки\""));
    chkToGoods->setObjectName(QStringLiteral("chkToGoods"));
    chkToGoods->setChecked(true);
    v->addWidget(chkToGoods);
    connect(dtDate, &QDateEdit::dateChanged, this, [this] { Recompute(); });
    Recompute();
    resize(520, 420);
}

// Both answers are read from the live widgets, so the dialog object must still exist when the
// caller asks.
QDate TfrmEditCreditIncomplete::Date() const { return dtDate->date(); }
bool TfrmEditCreditIncomplete::ToGoods() const { return chkToGoods->isChecked(); }

void TfrmEditCreditIncomplete::Recompute()
{
    CreditDefaultFigures(m_fig, m_creditDate, m_loans, dtDate->date());
    ShowFigures(m_fig.days, m_fig.owed, m_fig.interest, m_fig.requested);
}
