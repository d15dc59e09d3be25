#include "money/CreditFigures.h"
#include "AppGlobals.h"

#include "BusinessUtils.h"
#include "money/ChargeRules.h"

#include <algorithm>
#include <cmath>

namespace {

// Amounts are compared to within half a stotinka.
constexpr double kHalfCent = 0.005;

bool sameMoney(double a, double b) { return std::fabs(a - b) < kHalfCent; }

// Whole leva, a half to the even number.
double wholeLeva(double x)
{
    const double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

} // namespace

QString CreditMoneyText(double amount)
{
    return MoneyWithSymbol(amount);
}

TCreditLoanRow CreditLoanRowOf(const std::function<QVariant(const char*)>& field)
{
    TCreditLoanRow l;
    l.date = field("LOAN_DATE").toDate();
    l.amount = field("LOAN_AMOUNT").toDouble();
    if (const QVariant a = field("LOAN_ACTIVE_AMOUNT"); !a.isNull()) l.active = a.toDouble();
    l.term = field("LOAN_TERM").toInt();
    l.rate = field("INTEREST").toDouble();
    l.way = field("INTEREST_TYPE").toInt();
    l.endDate = field("LOAN_END_DATE").toDate();
    l.status = field("LOAN_STATUS").toInt();
    return l;
}

QString CreditInterestTypeText(int way)
{
    switch (way) {
    case 0: return QStringLiteral("За срока на договора");
    case 1: return QStringLiteral("Месечна (30дни)");
    case 2: return QStringLiteral("Дневна");
    case 3: return QStringLiteral("Сложна (период=срока)");
    case 4: return QStringLiteral("Фиксирана сума");
    default: return {};
    }
}

int CreditChargeWay(int way) { return way == 4 ? CHARGE_FIXED : way; }

int CreditLoanDays(const TCreditLoanRow& loan, const QDate& to)
{
    if (!loan.date.isValid() || !to.isValid()) return 1;
    return std::max<qint64>(1, loan.date.daysTo(to));
}

double CreditLoanInterest(const TCreditLoanRow& loan, const QDate& to, double principal)
{
    return roundx(2, Charge(CreditLoanDays(loan, to), loan.term, principal, loan.rate, CreditChargeWay(loan.way), 0));
}

TCreditLoanColumns CreditLoanColumns(const TCreditLoanRow& loan, const QDate& today)
{
    TCreditLoanColumns c;
    c.typeText = CreditInterestTypeText(loan.way);
    if (!loan.date.isValid()) return c;
    const QDate due = loan.date.addDays(loan.term);
    c.endDisplay = loan.endDate.isValid() ? loan.endDate : due;
    if (loan.endDate.isValid()) c.actualTerm = int(loan.date.daysTo(loan.endDate)) + 1;
    // a repaid loan is charged up to its end; an open one up to today, as the
    // repayment and default dialogs charge it (the one rule: CreditLoanInterest)
    const QDate to = loan.status == LOAN_REPAID && loan.endDate.isValid() ? loan.endDate : today;
    c.days = CreditLoanDays(loan, to);
    c.principal = loan.remaining();
    c.interest = CreditLoanInterest(loan, to, c.principal);
    c.ownSalePrice = roundx(2, c.principal + c.interest);
    return c;
}

QDate CreditEarliestDate(const QList<TCreditLoanRow>& loans)
{
    QDate d;
    for (const TCreditLoanRow& l : loans)
        if (l.isOpen() && l.date.isValid() && (!d.isValid() || l.date < d)) d = l.date;
    return d;
}

QDate CreditContractEnd(const QList<TCreditLoanRow>& loans)
{
    const TCreditLoanRow* first = nullptr;
    const TCreditLoanRow* last = nullptr;
    for (const TCreditLoanRow& l : loans) {
        if (!l.isOpen() || !l.date.isValid()) continue;
        if (!first || l.id < first->id) first = &l;
        if (!last || l.id > last->id) last = &l;
    }
    if (!first) return {};
    return CreditEarliestDate(loans).addDays(last->term + first->date.daysTo(last->date));
}

QDate CreditLatestDue(const QList<TCreditLoanRow>& loans)
{
    QDate d;
    for (const TCreditLoanRow& l : loans) {
        if (!l.isOpen() || !l.date.isValid()) continue;
        const QDate due = l.date.addDays(l.term);
        if (!d.isValid() || due > d) d = due;
    }
    return d;
}

TCreditFullRepayment CreditFullRepayment(const QList<TCreditLoanRow>& loans, const QDate& endDate)
{
    TCreditFullRepayment r;
    const QDate earliest = CreditEarliestDate(loans);
    r.days = earliest.isValid() && endDate.isValid() ? std::max<qint64>(1, earliest.daysTo(endDate)) : 1;
    for (const TCreditLoanRow& l : loans) {
        if (!l.isOpen()) continue;   // a loan already closed is not repaid again
        TCreditReturnLine line;
        line.loanId = l.id;
        line.days = CreditLoanDays(l, endDate);
        line.principal = roundx(2, l.remaining());
        line.interest = CreditLoanInterest(l, endDate, line.principal);
        r.owed = roundx(2, r.owed + line.principal);
        r.interest = roundx(2, r.interest + line.interest);
        r.lines << line;
    }
    r.total = roundx(2, r.owed + r.interest);
    return r;
}

TCreditPartial CreditPartialFigures(const TCreditLoanRow& loan, const QDate& date, double principal)
{
    TCreditPartial p;
    p.days = CreditLoanDays(loan, date);
    p.principal = principal;
    p.interest = CreditLoanInterest(loan, date, principal);
    p.total = roundx(2, principal + p.interest);
    return p;
}

double CreditSettledPrincipal(const TCreditLoanRow& loan, double typed)
{
    const double remaining = roundx(2, loan.remaining());
    if (sameMoney(typed, remaining)) return remaining;   // settles the loan, stotinki and all
    return wholeLeva(typed);
}

double CreditPrincipalForTotal(const TCreditLoanRow& loan, const QDate& date, double total)
{
    const double target = roundx(2, total);
    double lo = 0, hi = target, mid = 0;
    for (int guard = 0; guard < 200; ++guard) {
        const double next = roundx(2, (lo + hi) / 2);
        const bool atEnd = guard > 0 && (next == lo || next == hi);
        mid = next;
        if (atEnd) break;   // the halving reaches no nearer
        const double t = mid + CreditLoanInterest(loan, date, mid);
        if (t > target + kHalfCent) hi = mid;
        else if (t < target - kHalfCent) lo = mid;
        else break;
    }
    const double remaining = roundx(2, loan.remaining());
    if (mid >= remaining - kHalfCent) return remaining;
    return std::min(CreditSettledPrincipal(loan, mid), remaining);
}

bool CreditPartialAcceptable(const TCreditLoanRow& loan, const QDate& date, double typedPrincipal, double typedTotal,
                             const TCreditPartial& computed)
{
    const double p = CreditSettledPrincipal(loan, typedPrincipal);
    const double t = roundx(2, p + CreditLoanInterest(loan, date, p));
    const double remaining = roundx(2, loan.remaining());
    return sameMoney(t, computed.total) && sameMoney(t, roundx(2, typedTotal)) && sameMoney(p, computed.principal)
           && p > 0 && p <= remaining + kHalfCent;
}

TCreditLoanState CreditAfterReturn(double remaining, double principal)
{
    TCreditLoanState s;
    s.active = roundx(2, remaining - principal);
    if (s.active < kHalfCent) {
        s.active = 0;
        s.status = LOAN_REPAID;
    }
    return s;
}

TCreditLoanState CreditAfterReturnDeleted(double remaining, double principal)
{
    return {roundx(2, remaining + principal), LOAN_OPEN};
}

bool CreditAllRepaid(const QList<TCreditLoanRow>& loans)
{
    if (loans.isEmpty()) return false;
    return std::none_of(loans.begin(), loans.end(), [](const TCreditLoanRow& l) { return l.isOpen(); });
}

TCreditDefault CreditDefaultRange(const QDate& creditDate, const QList<TCreditLoanRow>& loans, const QDate& today)
{
    TCreditDefault d;
    d.minDate = creditDate;
    QDate latest;
    for (const TCreditLoanRow& l : loans) {
        if (!l.isOpen() || l.remaining() <= 0 || !l.date.isValid()) continue;
        const QDate due = l.date.addDays(l.term);
        if (!latest.isValid() || due > latest) latest = due;
    }
    d.maxDate = latest.isValid() && latest > today ? latest : today;
    if (d.minDate.isValid() && d.maxDate < d.minDate) d.maxDate = d.minDate;
    d.startDate = today;
    if (d.minDate.isValid() && d.startDate < d.minDate) d.startDate = d.minDate;
    if (d.startDate > d.maxDate) d.startDate = d.maxDate;
    return d;
}

TCreditDue CreditDueOn(const QList<TCreditLoanRow>& loans, const QDate& day)
{
    TCreditDue d;
    for (const TCreditLoanRow& l : loans) {
        if (!l.isOpen() || l.remaining() <= 0) continue;
        d.owed = roundx(2, d.owed + roundx(2, l.remaining()));
        d.interest = roundx(2, d.interest + CreditLoanInterest(l, day, roundx(2, l.remaining())));
    }
    d.total = roundx(2, d.owed + d.interest);
    return d;
}

void CreditDefaultFigures(TCreditDefault& d, const QDate& creditDate, const QList<TCreditLoanRow>& loans, const QDate& date)
{
    d.days = creditDate.isValid() && date.isValid() ? std::max<qint64>(1, creditDate.daysTo(date)) : 1;
    const TCreditDue due = CreditDueOn(loans, date);
    d.owed = due.owed;
    d.interest = due.interest;
    d.requested = due.total;
}

bool CreditDueForClosing(int status, const QList<TCreditLoanRow>& loans, const QDate& today)
{
    if (status != CREDIT_STATUS_ACTIVE) return false;
    return std::any_of(loans.begin(), loans.end(), [&](const TCreditLoanRow& l) {
        return l.isOpen() && l.date.isValid() && today > l.date.addDays(l.term);
    });
}

bool CreditActionEnabled(TCreditAction action, bool stored, int status, int loanCount)
{
    if (!stored) return false;
    switch (action) {
    case TCreditAction::Sign: return status == CREDIT_STATUS_DRAFT || status == 0;
    case TCreditAction::Default: return status == CREDIT_STATUS_ACTIVE;
    case TCreditAction::Complete:
        return (status == CREDIT_STATUS_ACTIVE || status == CREDIT_STATUS_DEFAULTED) && loanCount > 0;
    case TCreditAction::PartialReturn: return status == CREDIT_STATUS_ACTIVE && loanCount > 0;
    case TCreditAction::AddReturn: return status == CREDIT_STATUS_ACTIVE && loanCount > 0;
    }
    return false;
}

QString CreditSignRefusal(bool hasClient, int loanCount, int itemCount)
{
    if (!hasClient) return QStringLiteral("Моля, изберете клиент!");
    if (loanCount <= 0) return QStringLiteral("Кредитът не може да бъде подписан без даден заем!");
    if (itemCount <= 0) return QStringLiteral("Кредитът не може да бъде подписан без стока по кредита!");
    return {};
}

QString CreditReturnRefusal(int status)
{
    if (status == CREDIT_STATUS_ACTIVE) return {};
    return QStringLiteral("Връщане по заем се приема само за активен заем!");
}
