#include "documents/ContractDocuments.h"

#include "AmountInWords.h"
#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "money/ChargeRules.h"

namespace {

QString money(double v) { return MoneyText(v); }
QString words(double v) { return MoneyInWords(v); }

void put(TBoard& b, const QString& prefix, const QString& name, const QVariant& v) { b.append({prefix + name, v}); }

void putHead(TBoard& b, const QString& P, const TReceiptHead& h)
{
    put(b, P, QStringLiteral("CLIENT_NAME"), h.clientName);
    put(b, P, QStringLiteral("CONTRACT_NO"), QString::number(h.contractNo));
    put(b, P, QStringLiteral("CONTRACT_DATE"), OrderDateText(h.contractDate));
    put(b, P, QStringLiteral("NOW_DATE"), OrderDateText(h.now.date()));
    put(b, P, QStringLiteral("NOW_TIME"), h.now.time().toString(QStringLiteral("hh:mm:ss")));
    // read back by a scanner at the counter
    put(b, P, QStringLiteral("BARCODE"), QString::number(h.contractNo));
    if (!h.currencyNote.isEmpty()) put(b, P, QStringLiteral("CURRENCY_NOTE"), h.currencyNote);
}

} // namespace

QString PadNumber(qint64 n)
{
    QString s = QString::number(n);
    if (s.size() > 10) s = s.right(10);
    return s.rightJustified(10, u'0');
}

QString OrderDateText(const QDate& d) { return d.isValid() ? FormatDate(d) : QString(); }

QString ChargeInfoText(int way, std::optional<int> term, double rate)
{
    if (rate == 0) return QString();
    QString period;
    switch (way) {
    case 0: period = QStringLiteral("с период срока на договора"); break;
    case 1: period = QStringLiteral("на месец"); break;
    case 2: case 4: period = QStringLiteral("на ден"); break;
    case 3:
        period = QStringLiteral("сложна лихва с период ") +
                 (term ? QString::number(*term) + QStringLiteral("дни") : QStringLiteral("период=срока"));
        break;
    default: break;
    }
    // an amount a day or a fixed amount is money, written as every amount with its symbol
    const bool money = way == CHARGE_LEVA_PER_DAY || way == CHARGE_FIXED;
    return (money ? MoneyWithSymbol(rate) : QString::asprintf("%.2f", rate) + ChargeUnitText(way)) + u' ' + period;
}

TBoard ChargeBlock(const TContract& c, double A, double K, int d, const QString& P, const QString& sub)
{
    TBoard b;
    const int term = c.CONTRACT_TERM.value_or(0);
    const int w1 = c.INTEREST_TYPE.value_or(0), w2 = c.INTEREST2_TYPE.value_or(0), w3 = c.INTEREST3_TYPE.value_or(0),
              w4 = c.INTEREST4_TYPE.value_or(0);
    const double r1 = c.INTEREST.value_or(0), r2 = c.INTEREST2.value_or(0), r3 = c.INTEREST3.value_or(0),
                 r4 = c.INTEREST4.value_or(0);
    const double c1 = Charge(d, term, A, r1, w1, c.MIN_INTEREST.value_or(0));
    const double c2 = Charge(d, term, A, r2, w2, c.MIN_INTEREST2.value_or(0));
    const double c3 = Charge(d, term, A, r3, w3, c.MIN_INTEREST3.value_or(0));
    const QString S = P + sub;
    if (w1 == CHARGE_LEVA_PER_DAY) {
        put(b, S, QStringLiteral("INTEREST_SUM"), MoneyWithSymbol(r1) + QStringLiteral("/ден"));
        put(b, S, QStringLiteral("INTERESTSUM_SPELL"), words(r1));
    } else {
        put(b, S, QStringLiteral("INTEREST_SUM"), MoneyWithSymbol(roundx(2, c1)));
        put(b, S, QStringLiteral("INTERESTSUM_SPELL"), words(c1));
    }
    put(b, P, QStringLiteral("INTEREST_INFO"), ChargeInfoText(w1, c.CONTRACT_TERM, r1));
    put(b, P, QStringLiteral("INTEREST2_INFO"), ChargeInfoText(w2, c.CONTRACT_TERM, r2));
    put(b, P, QStringLiteral("INTEREST3_INFO"), ChargeInfoText(w3, c.CONTRACT_TERM, r3));
    put(b, P, QStringLiteral("CONTRACT_NO"), c.CONTRACT_NO.value_or(0));
    put(b, P, QStringLiteral("OWN_DAYS"), c.OWN_AFTER_DAYS.value_or(0));
    put(b, P, QStringLiteral("CONTRACT_DATE"), c.CONTRACT_DATE);
    put(b, S, QStringLiteral("TAXRATE"), money(c2));
    put(b, S, QStringLiteral("TAXRATE2"), money(c3));
    put(b, S, QStringLiteral("PENALTY"), money(r4));
    put(b, S, QStringLiteral("PENALTY_TYPE"), QString::number(w4));
    put(b, S, QStringLiteral("PENALTY_INFO"), ChargeInfoText(w4, c.CONTRACT_TERM, r4));
    double total = roundx(2, A + K);
    if (w1 != CHARGE_LEVA_PER_DAY) total = roundx(2, total + c1);
    total = roundx(2, total + c2);
    total = roundx(2, total + c3);
    put(b, S, QStringLiteral("TOTAL"), money(total));
    put(b, S, QStringLiteral("TOTAL_SPELL"), words(total));
    return b;
}

TBoard RedemptionReceiptBoard(const TReceiptHead& h, const TRedemptionFigures& f, const TRedemptionInput& in,
                              const QDate& endDate, int poNumber)
{
    const QString P = QStringLiteral("PORDER::");
    TBoard b;
    putHead(b, P, h);
    put(b, P, QStringLiteral("DAYS"), QString::number(f.days));
    const char* const names[4] = {"INTEREST", "INTEREST2", "INTEREST3", "INTEREST4"};
    for (int k = 0; k < 4; ++k) put(b, P, QLatin1String(names[k]), money(f.charges[size_t(k)]));
    put(b, P, QStringLiteral("INTEREST_ALL"), money(f.totalCharges));
    put(b, P, QStringLiteral("LOANPRINCIPAL"), in.ACTIVE_AMOUNT);
    // what the client hands over: "Общо дължимо:" of the dialog, prepaid charges taken off
    put(b, P, QStringLiteral("SUMMARYPAID"), money(f.totalDue));
    put(b, P, QStringLiteral("SUMMARYPAIDSPELL"), words(f.totalDue));
    put(b, P, QStringLiteral("PMT_DATE"), OrderDateText(endDate));
    put(b, P, QStringLiteral("PONUMBER"), PadNumber(poNumber));
    put(b, P, QStringLiteral("COMPLETE"), QStringLiteral("Договорът е изплатен и приключен."));
    return b;
}

TBoard ProlongationReceiptBoard(const TReceiptHead& h, const TProlongationFigures& f, double overdueInterest,
                                int poNumber)
{
    const QString P = QStringLiteral("PORDER::");
    TBoard b;
    putHead(b, P, h);
    put(b, P, QStringLiteral("DAYS"), QString::number(f.days));
    const char* const names[3] = {"INTEREST", "INTEREST2", "INTEREST3"};
    for (int k = 0; k < 3; ++k) put(b, P, QLatin1String(names[k]), money(f.charges[size_t(k)]));
    put(b, P, QStringLiteral("INTEREST4"), money(0));
    put(b, P, QStringLiteral("INTEREST_ALL"), money(roundx(2, f.due + overdueInterest)));
    put(b, P, QStringLiteral("LOANPRINCIPAL"), 0);
    // the charges net of the prepaid ones; the change has its own advance receipt
    const double paid = roundx(2, f.netDue + overdueInterest);
    put(b, P, QStringLiteral("SUMMARYPAID"), money(paid));
    put(b, P, QStringLiteral("SUMMARYPAIDSPELL"), words(paid));
    put(b, P, QStringLiteral("PMT_DATE"), OrderDateText(f.endDate));
    put(b, P, QStringLiteral("PONUMBER"), PadNumber(poNumber));
    put(b, P, QStringLiteral("COMPLETE"), QStringLiteral("Договорът е удължен."));
    return b;
}

TBoard PaymentReceiptBoard(const TReceiptHead& h, const TPaymentRow& row, const QDate& previousDate)
{
    const QString P = QStringLiteral("PORDER::");
    TBoard b;
    putHead(b, P, h);
    // the days the payment dialog charged, by the same rule (0 on the active date itself)
    const int days = previousDate.isValid() ? OperationChargeDays(previousDate, row.PAYMENT_DATE) : 0;
    put(b, P, QStringLiteral("DAYS"), QString::number(days));
    put(b, P, QStringLiteral("INTEREST"), money(row.PAYMENT_INTEREST));
    put(b, P, QStringLiteral("LOANPRINCIPAL"), row.PAYMENT_LOAN);
    const double paid = roundx(2, row.PAYMENT_INTEREST + row.PAYMENT_LOAN);
    put(b, P, QStringLiteral("SUMMARYPAID"), money(paid));
    put(b, P, QStringLiteral("SUMMARYPAIDSPELL"), words(paid));
    put(b, P, QStringLiteral("PMT_DATE"), OrderDateText(row.PAYMENT_DATE));
    put(b, P, QStringLiteral("PONUMBER"), PadNumber(row.PO_NUMBER));
    put(b, P, QStringLiteral("COMPLETE"),
        row.PAYMENT_LOAN > 0 ? QStringLiteral("Договорът е частично изплатен.") : QString());
    return b;
}

TBoard AdvanceReceiptBoard(const TReceiptHead& h, const TPaymentRow& row)
{
    const QString P = QStringLiteral("ADVANCE::");
    TBoard b;
    put(b, P, QStringLiteral("CONTRACT_NO"), QString::number(h.contractNo));
    put(b, P, QStringLiteral("CONTRACT_DATE"), OrderDateText(h.contractDate));
    put(b, P, QStringLiteral("PMT_AMT"), money(row.PAYMENT_PREPAY));
    put(b, P, QStringLiteral("PMT_AMT_LITERAL"), words(row.PAYMENT_PREPAY));
    put(b, P, QStringLiteral("BARCODE"), QString::number(h.contractNo));
    return b;
}

TBoard AnnexBoard(const TContract& c, const TAddonRow& row)
{
    const QString P = QStringLiteral("CONTRACT::");
    TBoard b;
    put(b, P, QStringLiteral("ADDON_DATE"), OrderDateText(row.PAYMENT_DATE));
    put(b, P, QStringLiteral("ADDON_AMT"), roundx(2, row.PAYMENT_LOAN));
    put(b, P, QStringLiteral("ADDON_AMT_LITERAL"), words(row.PAYMENT_LOAN));
    const int term = c.CONTRACT_TERM.value_or(0);
    const QDate signed_ = c.CONTRACT_TIME.date();
    const qint64 elapsed = signed_.isValid() ? signed_.daysTo(row.PAYMENT_DATE) : 0;
    qint64 m = elapsed < 0 ? term : term - elapsed;
    if (m < 1) m = term;
    const double principal = roundx(2, row.LOAN_AMOUNT + row.PAYMENT_LOAN);
    put(b, P, QStringLiteral("CONTR_END"), OrderDateText(row.PAYMENT_DATE.addDays(m)));
    put(b, P, QStringLiteral("ANNEX_TERM"), QString::number(m));
    put(b, P, QStringLiteral("ANNEX_AMT"), money(principal));
    put(b, P, QStringLiteral("ANNEX_AMT_SPELL"), words(principal));
    put(b, P, QStringLiteral("ANNEX_OVERDUE"), money(row.LOAN_INTEREST));
    put(b, P, QStringLiteral("ANNEX_OVERDUE_LITERAL"), words(row.LOAN_INTEREST));
    put(b, P, QStringLiteral("CLIENT_NOT_OWNER"), c.IS_OWNER.value_or(1) == 1 ? QStringLiteral("0") : QStringLiteral("1"));
    b += ChargeBlock(c, principal, row.LOAN_INTEREST, int(m), P, QStringLiteral("ANNEX_"));
    return b;
}
