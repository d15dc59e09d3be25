#include "IncompleteContractForm.h"

#include "AppGlobals.h"
#include "BaseDM.h"
#include "ui/ImageUtils.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmIncompleteContract::TfrmIncompleteContract(TBaseDM* dm, const TDefaultInput& in, const QDate& today, QWidget* parent)
    : TfrmOperationDialog(dm, QStringLiteral("Прекратяване на договор"), parent), m_in(in)
{
    setObjectName(QStringLiteral("frmIncompleteContract"));
    auto* q = new QLabel(QStringLiteral("Желаете ли да прекратите договора?"));
    q->setStyleSheet(QStringLiteral("font-weight: bold"));
    m_form->addRow(q);
    eDate = addDate(QStringLiteral("Дата на прекр."), true);
    eDate->setObjectName(QStringLiteral("eDate"));
    eDate->setMinimumDate(m_in.ACTIVE_AMOUNT_DATE);
    // Opens at the later of the two dates, so the start value respects the minimum set above: an
    // active date of 10 March with today at 5 March gives 10 March.
    eDate->setDate(m_in.ACTIVE_AMOUNT_DATE > today ? m_in.ACTIVE_AMOUNT_DATE : today);
    eDays = addValue(QStringLiteral("Продължителност"));
    eDueAmount = addValue(QStringLiteral("Дължима сума"));
    eCharge[0] = addValue(QStringLiteral("Лихви"));
    eCharge[1] = addValue(QStringLiteral("Такса"));
    eCharge[2] = addValue(QStringLiteral("Такса управл."), &m_rows[0]);
    eCharge[3] = addValue(QStringLiteral("Такса просрочие"), &m_rows[1]);
    ShowOpRow(m_rows[1], false);   // a default charges no overdue fee
    eTotalCharges = addValue(QStringLiteral("Общо лихви и такси"));
    eAsked = new QLineEdit;
    eAsked->setObjectName(QStringLiteral("eAsked"));
    eAsked->setAlignment(Qt::AlignRight);
    eAsked->setMaximumWidth(140);
    eAsked->installEventFilter(this);
    addWidgetRow(QStringLiteral("Търсена сума:"), eAsked);
    chkGoods = new QCheckBox(QStringLiteral("Завеждане на залога в \"придобити стоки\""));
    chkGoods->setObjectName(QStringLiteral("chkGoods"));
    chkGoods->setChecked(true);
    // With this setting at "1" the box is locked in the ticked state set just before, so ToGoods()
    // stays true. Without a data module the operator may choose.
    chkGoods->setEnabled(!(dm && dm->ReadConfig(QStringLiteral("OG_CHK_FXD"), QString()) == u"1"));
    addBottom(chkGoods);
    addTip(QStringLiteral("Прекратяване на договор"),
           QStringLiteral("Клиентът не е изплатил заема. Договорът получава статус \"НЕ изпълнен\", а заложената "
                          "вещ може да стане придобита стока, предлагана на търсената сума."));
    eDueAmount->setText(MoneyWithSymbol(m_in.ACTIVE_AMOUNT));
    connect(eDate, &QDateEdit::dateChanged, this, [this] { recompute(); });
    connect(eAsked, &QLineEdit::textChanged, this, [this] { askedChanged(); });
    // Runs last because it writes to the boxes and rows created above. It also fills the asked
    // price for the first time, which triggers askedChanged().
    recompute();
}

bool TfrmIncompleteContract::eventFilter(QObject* o, QEvent* e)
{
    // Control keys carry an empty or non-printable text and pass, so Backspace and the paste
    // shortcut work. A comma, a minus or a letter is swallowed. Pasted text does not come through
    // here, which is why askedChanged() checks the content again.
    if (o == eAsked && e->type() == QEvent::KeyPress) {
        const QString t = static_cast<QKeyEvent*>(e)->text();
        // typed digits only (the decimal point of the proposed price included)
        if (!t.isEmpty() && t.at(0).isPrint() && !t.at(0).isDigit() && t != u"." ) return true;
    }
    return TfrmOperationDialog::eventFilter(o, e);
}

QDate TfrmIncompleteContract::DefaultDate() const { return eDate->date(); }
bool TfrmIncompleteContract::ToGoods() const { return chkGoods->isChecked(); }

double TfrmIncompleteContract::AskedPrice() const
{
    double x = 0;
    ParseNumber(eAsked->text().trimmed(), &x);
    return x;
}

void TfrmIncompleteContract::recompute()
{
    DefaultFigures(m_in, eDate->date(), m_f);
    eDays->setText(DaysText(m_f.days));
    for (int k = 0; k < 3; ++k) eCharge[k]->setText(MoneyWithSymbol(m_f.charges[size_t(k)]));
    eCharge[3]->setText(MoneyWithSymbol(0));
    ShowOpRow(m_rows[0], m_f.charges[2] > 0);
    eTotalCharges->setText(MoneyWithSymbol(m_f.totalCharges));
    eAsked->setText(QString::asprintf("%.2f", m_f.askedPrice));
}

void TfrmIncompleteContract::askedChanged()
{
    double x = 0;
    // Zero is a valid price. Text that is no number, or a negative one, tints the box and disables
    // OK until it is corrected.
    const bool ok = ParseNumber(eAsked->text().trimmed(), &x) && x >= 0;
    QPalette p = eAsked->palette();
    const QColor window = palette().color(QPalette::Window);
    p.setColor(QPalette::Base, ok ? palette().color(QPalette::Base) : BlendColor(window, Qt::red, 0.2));
    eAsked->setPalette(p);
    btnOk->setEnabled(ok);
}
