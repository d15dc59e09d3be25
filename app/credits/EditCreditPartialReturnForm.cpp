#include "EditCreditPartialReturnForm.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Empty or unreadable text counts as 0, so callers need no separate case for it.
double typed(const QLineEdit* e)
{
    QString s = e->text().trimmed();
    s.replace(u',', u'.');
    double x = 0;
    return ParseNumber(s, &x) ? x : 0;
}

} // namespace

TfrmEditCreditPartialReturn::TfrmEditCreditPartialReturn(const QList<TCreditLoanRow>& loans, const QDate& today, QWidget* parent)
    : TfrmCreditDialog("frmEditCreditPartialReturn", QStringLiteral("Изплащане на заем"), parent), m_all(loans), m_today(today)
{
    for (const TCreditLoanRow& l : loans)
        if (l.isOpen() && l.remaining() > 0) m_loans << l;
    m_earliest = CreditEarliestDate(loans);

    auto* v = new QVBoxLayout(Content());
    auto* modes = new QHBoxLayout;
    rbFull = new QRadioButton(QStringLiteral("Пълно изплащане"));
    rbFull->setObjectName(QStringLiteral("rbFull"));
    rbPartial = new QRadioButton(QStringLiteral("Частично изплащане"));
    rbPartial->setObjectName(QStringLiteral("rbPartial"));
    modes->addWidget(rbFull);
    modes->addWidget(rbPartial);
    modes->addStretch(1);
    v->addLayout(modes);

    // full repayment
    m_fullBox = new QGroupBox;
    auto* fg = new QGridLayout(m_fullBox);
    dtEnd = DateBox("dtEnd");
    int r = 0;
    AddRow(fg, r, QStringLiteral("Дата на прикл."), dtEnd);
    lblTotal = AddFigureRows(fg, r, QStringLiteral("Лихви"), QStringLiteral("Общо"), "lblTotal");
    fg->setColumnStretch(2, 1);
    v->addWidget(m_fullBox);

    // partial repayment of one loan
    m_partialBox = new QGroupBox;
    auto* pg = new QGridLayout(m_partialBox);
    cbLoan = new QComboBox;
    cbLoan->setObjectName(QStringLiteral("cbLoan"));
    // the amount as paid out: a loan of a day before the change to euro was paid in leva
    for (const TCreditLoanRow& l : m_loans)
        cbLoan->addItem(FormatDate(l.date) + QStringLiteral("г., ") + MoneyWithSymbolOf(CurrencyOfDay(l.date), l.amount)
                            + QStringLiteral(", ")
                            + QString::number(l.term) + QStringLiteral("дни, ") + FormatNumber(l.rate) + QStringLiteral("% "),
                        l.id);
    dtPartial = DateBox("dtPartial");
    lblPartialDays = Figure("lblPartialDays");
    ePrincipal = new QLineEdit;
    ePrincipal->setObjectName(QStringLiteral("ePrincipal"));
    eTotalPaid = new QLineEdit;
    eTotalPaid->setObjectName(QStringLiteral("eTotalPaid"));
    // amounts: digits with at most two decimals
    const QRegularExpression amount(QStringLiteral("^\\d{0,9}([.,]\\d{0,2})?$"));
    for (QLineEdit* e : {ePrincipal, eTotalPaid}) {
        e->setValidator(new QRegularExpressionValidator(amount, e));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(110);
    }
    lblPartialInterest = Figure("lblPartialInterest");
    lblContractSum = Figure("lblContractSum");
    btnCalcTotal = new QPushButton(QStringLiteral("Сметни общо"));
    btnCalcTotal->setObjectName(QStringLiteral("btnCalcTotal"));
    btnCalcPrincipal = new QPushButton(QStringLiteral("Сметни погасено"));
    btnCalcPrincipal->setObjectName(QStringLiteral("btnCalcPrincipal"));
    for (QPushButton* b : {btnCalcTotal, btnCalcPrincipal}) b->setAutoDefault(false);
    r = 0;
    pg->addWidget(new QLabel(QStringLiteral("Заем")), r, 0);
    pg->addWidget(cbLoan, r++, 1, 1, 2);
    AddRow(pg, r, QStringLiteral("Дата"), dtPartial);
    AddRow(pg, r, QStringLiteral("Продължителност"), lblPartialDays);
    AddRow(pg, r, QStringLiteral("Погасена сума"), ePrincipal, btnCalcTotal);
    AddRow(pg, r, QStringLiteral("Дължими лихви"), lblPartialInterest);
    AddRow(pg, r, QStringLiteral("Общо платено"), eTotalPaid, btnCalcPrincipal);
    AddRow(pg, r, QStringLiteral("Сума по договор"), lblContractSum);
    pg->setColumnStretch(3, 1);
    v->addWidget(m_partialBox);
    v->addStretch(1);

    for (QDateEdit* d : {dtEnd, dtPartial}) {
        StartOn(d, m_earliest, today);
        connect(d, &QDateEdit::dateChanged, this, [this, d] {
            if (d == dtPartial) showPartial();
            Recompute();
        });
    }
    connect(rbFull, &QRadioButton::toggled, this, [this](bool on) { SetFullMode(on); });
    connect(cbLoan, &QComboBox::activated, this, [this](int i) { ChooseLoan(i); });
    connect(btnCalcTotal, &QPushButton::clicked, this, [this] { CalcTotal(); });
    connect(btnCalcPrincipal, &QPushButton::clicked, this, [this] { CalcPrincipal(); });
    connect(ePrincipal, &QLineEdit::textEdited, this, [this] { updateOk(); });
    connect(eTotalPaid, &QLineEdit::textEdited, this, [this] { updateOk(); });

    rbFull->setChecked(true);
    SetFullMode(true);
    resize(460, 430);
}

bool TfrmEditCreditPartialReturn::FullMode() const { return rbFull->isChecked(); }
QDate TfrmEditCreditPartialReturn::EndDate() const { return dtEnd->date(); }
QDate TfrmEditCreditPartialReturn::PartialDate() const { return dtPartial->date(); }
// Gives 0 when no loan is selected, as the item data is then empty.
int TfrmEditCreditPartialReturn::LoanId() const { return cbLoan->currentData().toInt(); }

// The pointer leads into m_loans, which is filled only in the constructor, so it stays valid as
// long as the form does. Null means that there is no loan to choose, and callers must check for
// it.
const TCreditLoanRow* TfrmEditCreditPartialReturn::chosen() const
{
    const int i = cbLoan->currentIndex();
    return i >= 0 && i < m_loans.size() ? &m_loans[i] : nullptr;
}

// Can be called from code or by the radio button. If the button has to change, its toggled signal
// calls this method again with the same value; that inner call finds the button already right, so
// the recursion ends there.
void TfrmEditCreditPartialReturn::SetFullMode(bool full)
{
    if (rbFull->isChecked() != full) (full ? rbFull : rbPartial)->setChecked(true);
    m_fullBox->setVisible(full);
    m_partialBox->setVisible(!full);
    // With no loan to choose, the partial box stays without figures and updateOk() keeps OK
    // disabled.
    if (!full && cbLoan->count() > 0) {
        if (cbLoan->currentIndex() < 0) cbLoan->setCurrentIndex(0);
        showPartial();
    }
    Recompute();
}

void TfrmEditCreditPartialReturn::ChooseLoan(int index)
{
    // Does nothing when the user picked the entry, as the index is already current. For a call
    // from code it moves the combo, and setCurrentIndex() does not emit activated, so there is no
    // second round.
    if (index != cbLoan->currentIndex()) cbLoan->setCurrentIndex(index);
    showPartial();
    Recompute();
}

// Choosing a loan, entering partial mode or changing a date proposes the
// whole remaining amount of the loan.
void TfrmEditCreditPartialReturn::showPartial()
{
    const TCreditLoanRow* l = chosen();
    if (!l) return;
    m_partial = CreditPartialFigures(*l, dtPartial->date(), roundx(2, l->remaining()));
    // setText() does not emit textEdited, so OK is not checked here; the callers follow up with
    // Recompute().
    ePrincipal->setText(FormatNumber(m_partial.principal));
    eTotalPaid->setText(QString::asprintf("%.2f", m_partial.total));
}

void TfrmEditCreditPartialReturn::Recompute()
{
    m_full = CreditFullRepayment(m_all, dtEnd->date());
    ShowFigures(m_full.days, m_full.owed, m_full.interest, m_full.total);
    if (const TCreditLoanRow* l = chosen()) {
        m_partial = CreditPartialFigures(*l, dtPartial->date(), m_partial.principal);
        lblPartialDays->setText(DaysText(m_partial.days));
        lblPartialInterest->setText(QString::asprintf("%.2f", m_partial.interest));
        lblContractSum->setText(QString::asprintf("%.2f", l->amount));
    }
    updateOk();
}

// Goes from principal to total. The typed principal first passes through CreditSettledPrincipal(),
// and the box is rewritten with the principal actually used. m_partial must be set before
// Recompute(), which takes its principal from there.
void TfrmEditCreditPartialReturn::CalcTotal()
{
    const TCreditLoanRow* l = chosen();
    if (!l) return;
    m_partial = CreditPartialFigures(*l, dtPartial->date(), CreditSettledPrincipal(*l, typed(ePrincipal)));
    ePrincipal->setText(FormatNumber(m_partial.principal));
    eTotalPaid->setText(QString::asprintf("%.2f", m_partial.total));
    Recompute();
}

// The reverse way, from total to principal. The total is then worked out again from the principal
// found and written back, so both boxes show figures from one calculation, even where that total
// differs from the typed one.
void TfrmEditCreditPartialReturn::CalcPrincipal()
{
    const TCreditLoanRow* l = chosen();
    if (!l) return;
    const double p = CreditPrincipalForTotal(*l, dtPartial->date(), typed(eTotalPaid));
    m_partial = CreditPartialFigures(*l, dtPartial->date(), p);
    ePrincipal->setText(FormatNumber(m_partial.principal));
    eTotalPaid->setText(QString::asprintf("%.2f", m_partial.total));
    Recompute();
}

void TfrmEditCreditPartialReturn::updateOk()
{
    if (FullMode()) {
        // Full repayment needs at least one line to settle.
        btnOK->setEnabled(!m_full.lines.isEmpty());
        return;
    }
    const TCreditLoanRow* l = chosen();
    // The test of l comes first, so a missing loan disables OK without being dereferenced. The
    // typed texts are passed along with m_partial, which lets the check compare what the user sees
    // with what was calculated.
    btnOK->setEnabled(l && CreditPartialAcceptable(*l, dtPartial->date(), typed(ePrincipal), typed(eTotalPaid), m_partial));
}
