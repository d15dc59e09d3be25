#include "EditCreditIncompleteForm.h"
#include "ui/DateBox.h"

#include "AppGlobals.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QLabel* figure(const char* name)
{
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(110);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
} // namespace

TfrmEditCreditIncomplete::TfrmEditCreditIncomplete(const QDate& creditDate, const QList<TCreditLoanRow>& loans,
                                                   const QList<Item>& items, const QDate& today, QWidget* parent)
    : TfrmYesNo(parent), m_creditDate(creditDate), m_loans(loans)
{
    setObjectName(QStringLiteral("frmEditCreditIncomplete"));
    setWindowTitle(QStringLiteral("Приключване на неиздължен заем"));
    auto* v = new QVBoxLayout(Content());
    auto* question = new QLabel(QStringLiteral("Приключване на неиздължен заем ?"));
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    v->addWidget(question);

    m_fig = CreditDefaultRange(creditDate, loans, today);
    auto* g = new QGridLayout;
    dtDate = new QDateEdit;
    dtDate->setObjectName(QStringLiteral("dtDate"));
    SetupDateBox(dtDate);
    if (m_fig.minDate.isValid()) dtDate->setDateRange(m_fig.minDate, m_fig.maxDate);
    dtDate->setDate(m_fig.startDate);
    lblDays = figure("lblDays");
    lblOwed = figure("lblOwed");
    lblInterest = figure("lblInterest");
    lblRequested = figure("lblRequested");
    int r = 0;
    g->addWidget(new QLabel(QStringLiteral("Дата на прекр.")), r, 0);
    g->addWidget(dtDate, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Продължителност")), r, 0);
    g->addWidget(lblDays, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Дължима сума")), r, 0);
    g->addWidget(lblOwed, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Дължими лихви")), r, 0);
    g->addWidget(lblInterest, r++, 1);
    g->addWidget(new QLabel(QStringLiteral("Търсена сума:")), r, 0);
    g->addWidget(lblRequested, r++, 1);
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
    lblItemsSum = figure("lblItemsSum");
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

QDate TfrmEditCreditIncomplete::Date() const { return dtDate->date(); }
bool TfrmEditCreditIncomplete::ToGoods() const { return chkToGoods->isChecked(); }

void TfrmEditCreditIncomplete::Recompute()
{
    CreditDefaultFigures(m_fig, m_creditDate, m_loans, dtDate->date());
    lblDays->setText(DaysText(m_fig.days));
    lblOwed->setText(CreditMoneyText(m_fig.owed));
    lblInterest->setText(CreditMoneyText(m_fig.interest));
    lblRequested->setText(CreditMoneyText(m_fig.requested));
}
