#include "PartReturnForm.h"

#include "AppGlobals.h"
#include "BaseDM.h"
#include "BusinessUtils.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Enter in "Общо платено" must not close the dialog with a half-typed amount.
class SwallowEnter : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the key press here, so it never reaches the edit or travels on to the
    // dialog, where Enter would press the default OK button. The keypad Enter has its own key code
    // and is tested too.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) return true;
        }
        return QObject::eventFilter(o, e);
    }
};

// Makes one line of the operations preview, with the caption at the left and a bold value at the
// right. The value label is handed back through the pointer so that recompute() can update it,
// while the returned widget is what gets shown or hidden.
QWidget* resultPanel(const QString& caption, const QString& hint, QLabel** value)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(caption));
    *value = new QLabel;
    (*value)->setTextFormat(Qt::PlainText);
    (*value)->setStyleSheet(QStringLiteral("font-weight: bold"));
    h->addStretch();
    h->addWidget(*value);
    w->setToolTip(hint);
    return w;
}

} // namespace

TfrmPartReturn::TfrmPartReturn(TBaseDM* dm, const TPartialPaymentInput& in, bool penaltyAccrued, QWidget* parent)
    : TfrmOperationDialog(dm, QStringLiteral("Частично плащане"), parent), m_in(in)
{
    setObjectName(QStringLiteral("frmPartReturn"));
    eDate = addDate(QStringLiteral("Дата на операцията"), false);
    eDays = addValue(QStringLiteral("Продължителност"));
    eActive = addValue(QStringLiteral("Активна главница"));
    eCharge[0] = addValue(QStringLiteral("Лихви"));
    eCharge[1] = addValue(QStringLiteral("Такси"));
    QWidget* mgmtRow = nullptr;
    eCharge[2] = addValue(QStringLiteral("Такса управл."), &mgmtRow);
    eOverdue = addValue(QStringLiteral("Л.и Т. от предх. период"));
    ePrepaidOld = addValue(QStringLiteral("Предплатено"));
    eDue = addValue(QStringLiteral("Сметка лихви и такси"));

    ePaid = new QLineEdit;
    ePaid->setObjectName(QStringLiteral("ePaid"));
    ePaid->setAlignment(Qt::AlignRight);
    ePaid->setMaximumWidth(140);
    ePaid->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}([.,][0-9]{0,2})?")), ePaid));
    ePaid->installEventFilter(new SwallowEnter(ePaid));
    btnDue = new QPushButton(QStringLiteral("Въведи лихви и такси"));
    auto* paidRow = new QWidget;
    auto* ph = new QHBoxLayout(paidRow);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(ePaid);
    ph->addWidget(btnDue);
    addWidgetRow(QStringLiteral("Общо платено"), paidRow);

    auto withButton = [this](const QString& caption, QLineEdit** e, QPushButton** b) {
        *e = new QLineEdit;
        (*e)->setReadOnly(true);
        (*e)->setAlignment(Qt::AlignRight);
        (*e)->setMaximumWidth(140);
        *b = new QPushButton(QStringLiteral("Въведи разликата"));
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(*e);
        h->addWidget(*b);
        addWidgetRow(caption, w);
    };
    withButton(QStringLiteral("Предплатено"), &ePrepaid, &btnPrepaid);
    withButton(QStringLiteral("Платено главница"), &ePrincipal, &btnPrincipal);

    lblPenalty = new QLabel(QStringLiteral("Внимание! Има натрупани наказателни лихви!"));
    lblPenalty->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    lblPenalty->setVisible(penaltyAccrued);
    addBottom(lblPenalty);

    auto* ops = new QGroupBox(QStringLiteral(" Операции "));
    auto* ov = new QVBoxLayout(ops);
    pnlOldCharges = resultPanel(QStringLiteral("Л. и Т. от предходен период"), QStringLiteral("Плащане на OVERDUE_INTEREST"), &lblOldCharges);
    pnlAccrued = resultPanel(QStringLiteral("Натрупани лихви и такси"), QStringLiteral("Плащане на натрупаните лихви и такси"), &lblAccrued);
    pnlNewDate = resultPanel(QStringLiteral("Нова активна дата"), QStringLiteral("Променя ACTIVE_AMOUNT_DATE"), &lblNewDate);
    pnlPrincipal = resultPanel(QStringLiteral("Нова активна главница"), QStringLiteral("Променя ACTIVE_AMOUNT и PAID_BEFORE_TERM"), &lblPrincipal);
    pnlNewOverdue = resultPanel(QStringLiteral("Ост. лихви и такси"), QStringLiteral("Променя OVERDUE_INTEREST"), &lblNewOverdue);
    pnlPrepaid = resultPanel(QStringLiteral("Предплатено"), QStringLiteral("Променя OVERPAID_INTEREST"), &lblPrepaid);
    for (QWidget* w : {pnlOldCharges, pnlAccrued, pnlNewDate, pnlPrincipal, pnlNewOverdue, pnlPrepaid}) ov->addWidget(w);
    addBottom(ops);
    addPrintBox(QStringLiteral("Приходен ордер / разписка"), QStringLiteral("UPARTRET/PRINT_DOC"));

    addTip(QStringLiteral("Плащане на лихви и такси"),
           QStringLiteral("Платената сума погасява първо лихвите и таксите от предходен период, след това натрупаните "
                          "до днес. Активната дата на договора става днешната."));
    addTip(QStringLiteral("Предплащане на лихви"),
           QStringLiteral("Сумата над дължимите лихви и такси остава като предплатени лихви и такси и се приспада "
                          "при следващото плащане."));
    addTip(QStringLiteral("Частично погасяване"),
           QStringLiteral("С бутона \"Въведи разликата\" до \"Платено главница\" сумата над дължимите лихви и такси "
                          "погасява част от главницата. Остават поне 5.00 главница."));

    // static values
    TPartialPaymentResult first;
    PartialPayment(m_in, first);
    eDate->setMinimumDate(m_in.ACTIVE_AMOUNT_DATE);
    eDate->setDate(first.operationDate);
    eDays->setText(DaysText(first.days));
    eActive->setText(OpMoney(m_in.ACTIVE_AMOUNT));
    for (int k = 0; k < 3; ++k) eCharge[k]->setText(OpMoney(first.charges[size_t(k)]));
    ShowOpRow(mgmtRow, first.charges[2] > 0);
    eOverdue->setText(OpMoney(m_in.OVERDUE_INTEREST));
    ePrepaidOld->setText(OpMoney(m_in.OVERPAID_INTEREST));
    eDue->setText(OpMoney(first.due));

    connect(ePaid, &QLineEdit::textChanged, this, [this] {
        m_in.requestedPrepaid = 0;
        m_in.requestedPrincipal = 0;
        recompute();
    });
    connect(btnDue, &QPushButton::clicked, this, [this] {
        ePaid->setText(QString::asprintf("%.2f", m_r.due));
        ePaid->selectAll();
        ePaid->setFocus();
    });
    connect(btnPrepaid, &QPushButton::clicked, this, [this] {
        m_in.requestedPrincipal = 0;
        m_in.requestedPrepaid = m_r.surplus;
        recompute();
    });
    connect(btnPrincipal, &QPushButton::clicked, this, [this] {
        m_in.requestedPrepaid = 0;
        m_in.requestedPrincipal = m_r.surplus;
        recompute();
    });
    recompute();
}

bool TfrmPartReturn::PrintReceipt() const { return chkPrint->isChecked(); }

void TfrmPartReturn::recompute()
{
    QString t = ePaid->text().trimmed();
    // Turns "12,5" into "12.5" before parsing, as the validator admits both separators.
    t.replace(u',', u'.');
    double x = 0;
    // Text that cannot be parsed counts as a payment of 0, so the preview never keeps figures of
    // an earlier amount.
    if (!ParseNumber(t, &x)) x = 0;
    m_in.amountPaid = x;
    PartialPayment(m_in, m_r);
    ePrepaid->setText(OpMoney(m_r.newOverpaidInterest));
    ePrincipal->setText(OpMoney(m_r.principalPaid));
    btnPrepaid->setEnabled(m_r.surplus > 0);
    btnPrincipal->setEnabled(m_r.surplus > 0);
    // Blue marks a payment that the calculation reports as below the earlier charges. The second
    // test keeps an empty or zero amount in the normal colour.
    ePaid->setStyleSheet(m_r.belowOverdue && m_r.paid > 0 ? QStringLiteral("color: blue") : QString());
    ePaid->setToolTip(QStringLiteral("Най-много %1").arg(OpMoney(m_r.maxPaid)));
    // The rule for an acceptable payment lives in PartialPayment(); the dialog only mirrors its
    // verdict.
    btnOk->setEnabled(m_r.okEnabled);

    lblOldCharges->setText(OpMoney(m_r.oldChargesPaid));
    // Each preview line appears only when the payment changes that item, so the visible lines
    // together tell what OK will do.
    pnlOldCharges->setVisible(m_r.oldChargesPaid > 0);
    lblAccrued->setText(OpMoney(m_r.accruedChargesPaid));
    pnlAccrued->setVisible(m_r.accruedChargesPaid > 0);
    lblNewDate->setText(FormatDate(m_r.newActiveDate));
    pnlNewDate->setVisible(m_r.newActiveDate != m_in.ACTIVE_AMOUNT_DATE);
    // Shows the principal being paid, followed by the active principal that remains after it.
    lblPrincipal->setText(OpMoney(m_r.principalPaid) + QStringLiteral("  →  ") + OpMoney(m_r.newActiveAmount));
    pnlPrincipal->setVisible(m_r.principalPaid > 0);
    lblNewOverdue->setText(OpMoney(m_r.newOverdueInterest));
    // The remainder is compared in whole units: going from 10.20 to 10.40 rounds to 10 both times
    // and stays hidden, while 10.20 to 12.00 is shown. A remainder of zero is hidden too.
    pnlNewOverdue->setVisible(m_r.newOverdueInterest > 0 &&
                              std::nearbyint(m_r.newOverdueInterest) != std::nearbyint(m_in.OVERDUE_INTEREST));
    lblPrepaid->setText(OpMoney(m_r.newOverpaidInterest));
    pnlPrepaid->setVisible(m_r.newOverpaidInterest > 0);
}
