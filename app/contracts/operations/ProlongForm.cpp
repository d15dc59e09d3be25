#include "ProlongForm.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

TfrmProlong::TfrmProlong(TBaseDM* dm, const TProlongationInput& in, const QDate& today, QWidget* parent)
    : TfrmOperationDialog(dm, QStringLiteral("Удължаване на договор"), parent), m_in(in), m_today(today),
      m_table(std::make_unique<TProlongDayTable>(in))
{
    setObjectName(QStringLiteral("frmProlong"));
    // Read-only because the end date follows from the amount paid.
    eEnd = addDate(QStringLiteral("Дата на прикл."), false);
    eEnd->setMinimumDate(m_in.ACTIVE_AMOUNT_DATE);
    eCash = addDate(QStringLiteral("Касова операция дата"), false);
    eCash->setDate(today);
    ePaid = new QLineEdit;
    ePaid->setObjectName(QStringLiteral("ePaid"));
    ePaid->setAlignment(Qt::AlignRight);
    ePaid->setMaximumWidth(140);
    ePaid->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}([.,][0-9]{0,2})?")), ePaid));
    btnToday = new QPushButton(QStringLiteral("Дължимо до мемента"));
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(ePaid);
    h->addWidget(btnToday);
    addWidgetRow(QStringLiteral("Сума платено"), row);
    eDays = addValue(QStringLiteral("Продължителност"));
    eActive = addValue(QStringLiteral("Активна главница"));
    eCharge[0] = addValue(QStringLiteral("Лихви"));
    eCharge[1] = addValue(QStringLiteral("Такса"));
    eCharge[2] = addValue(QStringLiteral("Такса управл."), &m_mgmtRow);
    QWidget* penaltyRow = nullptr;
    ePenalty = addValue(QStringLiteral("Такса просрочие"), &penaltyRow);
    ShowOpRow(penaltyRow, false);   // a prolongation never charges the overdue fee
    eNetDue = addValue(QStringLiteral("Платени лихви и такси"));
    eChange = addValue(QStringLiteral("Предплатено нов билет"));
    addPrintBox(QStringLiteral("Приходен ордер"), QStringLiteral("UPROLONG/PRINT_DOC"));
    addTip(QStringLiteral("Удължаване на договор"),
           QStringLiteral("Платената сума покрива лихвите и таксите за определен брой дни. Договорът се приключва "
                          "към датата, до която стигат, и се продължава с нов договор със същия номер. Остатъкът "
                          "се прехвърля като предплата по новия договор."));
    eActive->setText(OpMoney(m_in.ACTIVE_AMOUNT));
    // The dialog opens with the smallest payment already filled in.
    const double minimum = ProlongationMinimumPaid(m_in);
    ePaid->setText(QString::asprintf("%.2f", minimum));
    connect(ePaid, &QLineEdit::textChanged, this, [this] { SearchDays(); });
    connect(btnToday, &QPushButton::clicked, this, [this] {
        // Today's figures must be calculated first, because the next line takes netDue from them.
        // If the text changes, textChanged then runs SearchDays(), and the end date becomes the
        // day that amount reaches.
        show(m_today);
        ePaid->setText(QString::asprintf("%.2f", m_f.netDue));
    });
    // The opening amount was set before the signal was connected, so the first search is started
    // by hand. By now all the boxes and m_mgmtRow exist, which show() relies on.
    SearchDays();
}

bool TfrmProlong::PrintReceipt() const { return chkPrint->isChecked(); }

double TfrmProlong::paidTyped() const
{
    QString t = ePaid->text().trimmed();
    t.replace(u',', u'.');
    double x = 0;
    if (!ParseNumber(t, &x)) x = 0;
    // Unreadable text counts as 0. Rounding to two decimals gives the search and the figures the
    // same sum.
    return roundx(2, x);
}

void TfrmProlong::SearchDays()
{
    const int n = m_table->DaysPaid(paidTyped());
    // Days are counted from the active date: with 1 March and 10 days paid, the end is 11 March.
    show(m_in.ACTIVE_AMOUNT_DATE.addDays(n));
}

void TfrmProlong::show(const QDate& end)
{
    ProlongationFigures(m_in, end, paidTyped(), m_f);
    eEnd->setDate(m_f.endDate);
    eDays->setText(DaysText(m_f.days));
    for (int k = 0; k < 3; ++k) eCharge[k]->setText(OpMoney(m_f.charges[size_t(k)]));
    ShowOpRow(m_mgmtRow, m_f.charges[2] > 0);
    ePenalty->setText(OpMoney(0));
    eNetDue->setText(OpMoney(m_f.netDue));
    eChange->setText(OpMoney(m_f.change));
    btnOk->setEnabled(m_f.okEnabled);
}
