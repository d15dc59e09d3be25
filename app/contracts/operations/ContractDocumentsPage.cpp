#include "ContractDocumentsPage.h"

#include "AppGlobals.h"
#include "data/DM.h"
#include "EditContractOps.h"
#include "documents/ContractDocuments.h"
#include "contracts/EditContractForm.h"
#include "db/DataSet.h"
#include "ui/ImageUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TContractDocumentsPage::TContractDocumentsPage(TfrmEditContract& w) : w(w)
{
    setObjectName(QStringLiteral("tsDocuments"));
    // Lets the list follow the width of the scroll area.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

QWidget* TContractDocumentsPage::addLine(const QString& name, const QColor& colour, const QString& title,
                                         QList<QPair<QString, std::function<void()>>> buttons)
{
    auto* line = new QFrame;
    line->setObjectName(name);
    line->setFrameShape(QFrame::StyledPanel);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, colour);
    line->setPalette(p);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(6, 3, 6, 3);
    auto* l = new QLabel(title);
    l->setTextFormat(Qt::PlainText);
    h->addWidget(l, 1);
    for (auto& [caption, run] : buttons) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name + QStringLiteral("_") + QString::number(h->count()));
        b->setToolTip(QStringLiteral("Преглед и печат на документ: ") + caption);
        QObject::connect(b, &QPushButton::clicked, line, run);
        h->addWidget(b);
    }
    m_lines->addWidget(line);
    return line;
}

void TContractDocumentsPage::Rebuild()
{
    delete m_body;
    m_body = new QWidget;
    m_lines = new QVBoxLayout(m_body);
    m_lines->setContentsMargins(4, 4, 4, 4);
    m_lines->setSpacing(3);
    const QColor window = palette().color(QPalette::Window);
    TfrmEditContract* f = &w;
    addLine(QStringLiteral("prnBilet"), window, QStringLiteral("Заложен Билет"),
            {{QStringLiteral("Зал. Билет"), [f] { f->PrintContract(); }},
             {QStringLiteral("Разх. Ордер"), [f] { f->PrintExpenseOrder(); }}});
    Tdm* dm = w.m_dm;
    const int id = w.CurrentId();
    for (const QVariantList& r : dm->SelectRows(
             QStringLiteral("select ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, PAYMENT_PREPAY from CONTRACT_PAYMENTS "
                            "where CONTRACT_ID = :C order by ID"),
             {{QStringLiteral("C"), id}})) {
        const int pid = r.value(0).toInt();
        const double loan = r.value(2).toDouble(), interest = r.value(3).toDouble(), prepay = r.value(4).toDouble();
        QList<QPair<QString, std::function<void()>>> buttons;
        auto receipt = [f, pid] { TEditContractOps(*f).PrintPaymentReceipt(pid); };
        auto advance = [f, pid] { TEditContractOps(*f).PrintAdvanceReceipt(pid); };
        // each button names the paper it prints: a payment with a prepayment has two
        if (loan > 0 || interest > 0) {
            buttons.append({QStringLiteral("Прих. Ордер"), receipt});
            if (prepay > 0) buttons.append({QStringLiteral("Предплащане"), advance});
        } else {
            buttons.append({QStringLiteral("Предплащане"), advance});
        }
        addLine(QStringLiteral("prnPayments%1").arg(pid), BlendColor(window, QColor(0x80, 0xc0, 0xff), 0.3),
                QStringLiteral("Плащане от: ") + FormatDate(r.value(1).toDate()) +
                    QStringLiteral(" - ") +
                    MoneyWithSymbolOf(CurrencyOfDay(r.value(1).toDate()), loan + interest + prepay),
                buttons);
    }
    for (const QVariantList& r : dm->SelectRows(
             QStringLiteral("select ID, PAYMENT_DATE, PAYMENT_LOAN from CONTRACT_ADDONS where CONTRACT_ID = :C order by ID"),
             {{QStringLiteral("C"), id}})) {
        const int aid = r.value(0).toInt();
        addLine(QStringLiteral("prnAddon%1").arg(aid), BlendColor(window, Qt::yellow, 0.3),
                QStringLiteral("Додаване от: ") + FormatDate(r.value(1).toDate()) +
                    QStringLiteral(" - ") +
                    MoneyWithSymbolOf(CurrencyOfDay(r.value(1).toDate()), r.value(2).toDouble()),
                {{QStringLiteral("Анекс"), [f, aid] { TEditContractOps(*f).PrintAnnex(aid); }}});
    }
    const TContract c = TfrmEditContract::ContractFromRecord(*w.DataSet());
    if (c.STATUS.value_or(0) == CONTRACT_STATUS_CLOSED) {
        if (!c.PASSED_TO_ID)
            addLine(QStringLiteral("prnBiletEnd"), BlendColor(window, QColor(0x60, 0xa0, 0x60), 0.3),
                    QStringLiteral("Приключване на договор"),
                    {{QStringLiteral("Прих. Ордер"), [f] { TEditContractOps(*f).PrintRedemptionReceipt(); }}});
        else
            addLine(QStringLiteral("prnBiletProlong"), BlendColor(window, Qt::green, 0.4), QStringLiteral("Удължен договор"),
                    {{QStringLiteral("Прих. Ордер"), [f] { TEditContractOps(*f).PrintProlongationReceipt(); }}});
    }
    m_lines->addStretch();
    setWidget(m_body);
}
