#include "money/ReportFigures.h"
#include "BusinessUtils.h"
#include "money/ChargeRules.h"

#include <cmath>

namespace RepFigures {

QString OperationText(int opcode)
{
    switch (opcode) {
    case OP_REDEEMED: return QStringLiteral("Върнат заем");
    case OP_LOAN: return QStringLiteral("Даден заем");
    case OP_SALE: return QStringLiteral("Продадени вещи");
    case OP_PART_PAYMENT: return QStringLiteral("Част. Връщане");
    case OP_ADDON: return QStringLiteral("Додаване");
    case OP_PROLONGED: return QStringLiteral("Удължаване");
    case OP_CREDIT_LOAN: return QStringLiteral("Даден кредит");
    case OP_CREDIT_RETURN: return QStringLiteral("Вноска по кредит");
    default: return QString();
    }
}

QString FlowOperationText(int opcode)
{
    switch (opcode) {
    case OP_REDEEMED: return QStringLiteral("Върнат заем");
    case OP_LOAN: return QStringLiteral("Взет заем");
    case OP_SALE: return QStringLiteral("Продадени вещи");
    case OP_PART_PAYMENT: return QStringLiteral("Част. Връщане");
    case OP_CREDIT_LOAN: return QStringLiteral("Даден кредит");
    case OP_CREDIT_RETURN: return QStringLiteral("Вноска по кредит");
    default: return QString();
    }
}

QString ReportTypeText(int way, int term)
{
    switch (way) {
    case CHARGE_PER_TERM: return QStringLiteral("За срок на дог.");
    case CHARGE_MONTHLY: return QStringLiteral("Месечна");
    case CHARGE_DAILY: return QStringLiteral("Дневна");
    case CHARGE_COMPOUND: return QStringLiteral("Сложна (%1дни)").arg(term);
    case CHARGE_LEVA_PER_DAY: return QStringLiteral("Фиксирана на ден");
    case CHARGE_NONE: return QStringLiteral("Сума");
    default: return QString();
    }
}

namespace {

// Whole days the amount ran, at least 1 (a closing on the day it began counts one day).
int actualTerm(const TCashRow& r)
{
    const QDate from = r.activeDate.isValid() ? r.activeDate : r.contractDate;
    if (!from.isValid() || !r.contractEnd.isValid()) return 1;
    const qint64 d = from.daysTo(r.contractEnd);
    return d == 0 ? 1 : int(d);
}

bool paysLikePart(int opcode) { return opcode == OP_PART_PAYMENT || opcode == OP_CREDIT_RETURN; }

} // namespace

TCashRowFigures DayCashRow(const TCashRow& r)
{
    TCashRowFigures f;
    f.cash = r.loan * r.sign;
    if (r.sign < 0) {
        f.cash = -r.loan;
        return f;
    }
    if (paysLikePart(r.opcode)) {
        f.actual[0] = r.rate[0];
        f.actual[1] = r.rate[1];
        f.cash = f.actual[0] + r.loan + f.actual[1];
        return f;
    }
    f.actualTerm = actualTerm(r);
    const double c1 = Charge(f.actualTerm, r.term, r.loan, r.rate[0], r.way[0], r.minimum[0]);
    const double c2 = Charge(f.actualTerm, r.term, r.loan, r.rate[1], r.way[1], r.minimum[1]);
    const double c3 = Charge(f.actualTerm, r.term, r.loan, r.rate[2], r.way[2], r.minimum[2]);
    // the overdue fee runs from the contract's own due date (its date + term) to its closing,
    // as the end-of-day balance counts it; the active-amount date moves with payments
    const QDate own = r.contractDate.isValid() ? r.contractDate : r.activeDate;
    int p = 0;
    if (own.isValid() && r.contractEnd.isValid()) p = PenaltyDays(r.ownAfterDays, own.addDays(r.term), r.contractEnd);
    const double c4 = PenaltyCharge(p, r.term, r.loan, r.rate[3], r.way[3]);
    f.actual = {r.overdue + c1, c2, c3, c4};
    f.cash = f.actual[0] + f.actual[1] + f.actual[2] + f.actual[3] - r.overpaid;
    if (r.opcode != OP_PROLONGED) f.cash += r.loan;
    return f;
}

void TRowSums::Add(const TCashRow& r, const TCashRowFigures& f)
{
    if (r.sign < 0) {
        PaidOut += r.loan;
        if (r.opcode == OP_ADDON) AddOns += r.loan;
        else if (r.opcode == OP_CREDIT_LOAN) CreditLoans += r.loan;
        else Loans += r.loan;
        return;
    }
    if (r.opcode == OP_REDEEMED || r.opcode == OP_PROLONGED) {
        if (r.opcode == OP_REDEEMED) Returned += r.loan;
        Interest += f.actual[0];
        Interest2 += f.actual[1];
        Interest3 += f.actual[2];
        Interest4 += f.actual[3];
        Overpaid += r.overpaid;
        return;
    }
    if (paysLikePart(r.opcode)) {
        if (r.loan >= 0) {
            Returned += r.loan;
            Interest += f.actual[0];
        } else {
            Interest += f.actual[0] + r.loan;
        }
        Interest2 += f.actual[1];
        Interest3 += f.actual[2];
        Interest4 += f.actual[3];
    }
    // sales come from the goods sums, not from the rows
}

void TRowSums::AddScaled(const TRowSums& o, double k)
{
    Returned += o.Returned * k;
    PaidOut += o.PaidOut * k;
    Loans += o.Loans * k;
    AddOns += o.AddOns * k;
    CreditLoans += o.CreditLoans * k;
    Interest += o.Interest * k;
    Interest2 += o.Interest2 * k;
    Interest3 += o.Interest3 * k;
    Interest4 += o.Interest4 * k;
    Overpaid += o.Overpaid * k;
}

TDaySummary Summarize(const TDbFigures& db, const TRowSums& rows)
{
    TDaySummary s;
    s.db = db;
    s.rows = rows;
    s.rows.Interest = rows.Interest - rows.Overpaid;
    s.EndCash = db.StartCash - rows.PaidOut + rows.Returned + s.rows.Interest + rows.Interest2 + rows.Interest3
                + rows.Interest4 - db.CashOut - db.Expenses + db.CashIn + db.SalesSum;
    s.TotalGain = db.SalesGain + s.rows.Interest + rows.Interest2 + rows.Interest3 + rows.Interest4;
    return s;
}

long long Stotinki(double amount) { return std::llround(roundx(2, amount) * 100); }

TCashCheck CheckEndCash(double endCash, bool storedExists, double stored)
{
    TCashCheck c;
    if (!storedExists) {
        c.state = CheckState::Missing;
        c.text = QStringLiteral("няма");
        c.hint = QStringLiteral("Няма записана начална каса за деня след периода");
        return c;
    }
    if (Stotinki(endCash) == Stotinki(stored)) {
        c.state = CheckState::Match;
        c.text = QStringLiteral("-");
        c.hint = QStringLiteral("Касова наличност според касова сметка!");
        return c;
    }
    c.state = CheckState::Mismatch;
    c.text = QString::asprintf("%.2f", stored);
    c.hint = QStringLiteral("Записаната начална каса на следващия ден се различава от изчислената");
    return c;
}

TCashRowFigures CashFlowRow(const TCashRow& r)
{
    TCashRowFigures f;
    f.cash = r.loan * r.sign;
    if (r.sign < 0) {
        f.cash = -r.loan;
        return f;
    }
    if (r.opcode == OP_REDEEMED) {
        f.actualTerm = actualTerm(r);
        f.actual[0] = r.overdue + Charge(f.actualTerm, r.term, r.loan, r.rate[0], r.way[0], 0)
                      + Charge(f.actualTerm, r.term, r.loan, r.rate[1], r.way[1], 0);
        f.cash = f.actual[0] + r.loan;
    } else if (paysLikePart(r.opcode)) {
        f.actual[0] = r.rate[0];
        f.cash = f.actual[0] + r.loan;
    }
    return f;
}

TDayFlowFigures DayFlowRow(const TCashRow& r)
{
    TDayFlowFigures d;
    TCashRowFigures& f = d.row;
    f.cash = r.loan * r.sign;
    if (r.sign < 0) {
        f.cash = -r.loan;
    } else if (r.opcode == OP_REDEEMED) {
        f.actualTerm = actualTerm(r);
        f.actual[0] = r.overdue + Charge(f.actualTerm, r.term, r.loan, r.rate[0], r.way[0], r.minimum[0])
                      + Charge(f.actualTerm, r.term, r.loan, r.rate[1], r.way[1], r.minimum[1]);
        f.cash = f.actual[0] + r.loan;
    } else if (paysLikePart(r.opcode)) {
        f.actual[0] = r.rate[0];
        f.cash = f.actual[0] + r.loan;
    }
    switch (r.opcode) {
    case OP_REDEEMED: {
        const int e = actualTerm(r);
        const double v = Charge(e, r.term, r.loan, r.rate[0], r.way[0], r.minimum[0])
                         + Charge(e, r.term, r.loan, r.rate[1], r.way[1], r.minimum[1]);
        if (v > 0) d.interestIncome = v;
        if (r.loan > 0) d.loanIncome = r.loan;
        break;
    }
    case OP_LOAN:
    case OP_ADDON:          // an additional loan leaves the till like a loan
    case OP_CREDIT_LOAN:
        if (r.loan > 0) d.outcome = r.loan;
        break;
    case OP_SALE:
        if (r.loan > 0) d.interestIncome = r.loan;
        break;
    case OP_PART_PAYMENT:
    case OP_CREDIT_RETURN:
        if (r.loan > 0) d.loanIncome = r.loan;
        if (r.rate[0] > 0) d.interestIncome = r.rate[0];
        break;
    case OP_PROLONGED: {
        // the charges of a prolongation reach the till; the principal passes to the new contract
        const TCashRowFigures p = DayCashRow(r);
        f = p;
        if (p.cash > 0) d.interestIncome = p.cash;
        break;
    }
    default: break;
    }
    return d;
}

double GoodsInterest(int days, int term, double loan, double overdue, double rate1, int way1, double min1,
                     double rate2, int way2, double min2)
{
    const double c1 = Charge(days, term, loan, rate1, way1, min1);
    const double c2 = Charge(days, term, loan, rate2, way2, min2);
    return overdue + c1 + c2;
}

} // namespace RepFigures
