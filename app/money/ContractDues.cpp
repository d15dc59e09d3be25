#include "money/ContractDues.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "money/ChargeRules.h"

#include <cmath>

namespace {

// Julian day of 30.12.1899, the zero date of the older data.
constexpr qint64 kZeroDateJd = 2415019;

inline double r2(double x) { return roundx(2, x); }

inline double orZero(const std::optional<double>& v) { return v ? *v : 0.0; }

inline int wayOrZero(const std::optional<int>& v) { return v ? *v : 0; }

inline double principalOf(const TContract& c)
{
    return c.ACTIVE_AMOUNT ? *c.ACTIVE_AMOUNT : orZero(c.LOAN);
}

std::array<TChargeSlot, 3> chargeSlotsOf(const TContract& c)
{
    return {TChargeSlot{orZero(c.INTEREST), wayOrZero(c.INTEREST_TYPE), orZero(c.MIN_INTEREST)},
            TChargeSlot{orZero(c.INTEREST2), wayOrZero(c.INTEREST2_TYPE), orZero(c.MIN_INTEREST2)},
            TChargeSlot{orZero(c.INTEREST3), wayOrZero(c.INTEREST3_TYPE), orZero(c.MIN_INTEREST3)}};
}

}  // namespace

bool IsEmptyDate(const QDate& d)
{
    return !d.isValid() || d.toJulianDay() == kZeroDateJd;
}

QDate ContractDueDate(const TContract& c)
{
    if (!c.CONTRACT_TERM)
        return QDate();
    const QDate start = IsEmptyDate(c.CONTRACT_DATE) ? c.CONTRACT_TIME.date() : c.CONTRACT_DATE;
    return start.isValid() ? start.addDays(*c.CONTRACT_TERM) : QDate();
}

QDate ContractActiveDate(const TContract& c)
{
    return IsEmptyDate(c.ACTIVE_AMOUNT_DATE) ? c.CONTRACT_TIME.date() : c.ACTIVE_AMOUNT_DATE;
}

// ---------------------------------------------------------------------------
// Current dues

void ContractDues(const TContract& c, const QDate& today, const TDuesSettings& settings,
                  TContractDues& out)
{
    out = TContractDues{};
    const int status = c.STATUS ? *c.STATUS : 0;
    const bool hasEnd = !IsEmptyDate(c.CONTRACT_END);

    // 1. Active date.
    const QDate activeDate = ContractActiveDate(c);
    const qint64 activeDay = activeDate.toJulianDay();

    // 2. End display and actual term.
    if (!hasEnd && !IsEmptyDate(c.CONTRACT_DATE) && c.CONTRACT_TERM) {
        out.CONTRACT_END_DISPLAY = c.CONTRACT_DATE.addDays(*c.CONTRACT_TERM);
    } else if (hasEnd) {
        out.CONTRACT_END_DISPLAY = c.CONTRACT_END;
        if (!IsEmptyDate(c.CONTRACT_DATE)) {
            const qint64 n = c.CONTRACT_END.toJulianDay() - c.CONTRACT_DATE.toJulianDay();
            out.ACTUAL_TERM = n < 1 ? 1 : static_cast<int>(n);
        }
    }

    out.SLOT_WAY = {wayOrZero(c.INTEREST_TYPE), wayOrZero(c.INTEREST2_TYPE),
                    wayOrZero(c.INTEREST3_TYPE), wayOrZero(c.INTEREST4_TYPE)};

    // 3. Charges only with a loan, a rate of slot 1 and a term.
    double c1 = 0, c2 = 0;
    const QDate dueDate = ContractDueDate(c);
    if (c.LOAN && c.INTEREST && c.CONTRACT_TERM && dueDate.isValid() && activeDate.isValid()) {
        out.chargesSet = true;
        const int term = *c.CONTRACT_TERM;
        const qint64 dueDay = dueDate.toJulianDay();

        // 4. To-date: a defaulted contract may be frozen at its default date.
        qint64 toDay = today.toJulianDay();
        if (settings.FIX_INCOMP_DATE_CALC && status == CONTRACT_STATUS_DEFAULTED && hasEnd)
            toDay = c.CONTRACT_END.toJulianDay();

        // 5. Interest days and periods.
        int D = InterestDaysJd(activeDay, dueDay, toDay);
        out.PERIODS = Periods(D, term);
        out.INTEREST_DAYS = D;

        // 6. Overdue days, to the end date when the contract has ended.
        int P = PenaltyDaysJd(c.OWN_AFTER_DAYS ? *c.OWN_AFTER_DAYS : 0, dueDay,
                                    hasEnd ? c.CONTRACT_END.toJulianDay() : today.toJulianDay());

        // 7. A closed contract is charged to its end date (0 becomes 1 in Charge).
        if (hasEnd && status == CONTRACT_STATUS_CLOSED)
            D = static_cast<int>(c.CONTRACT_END.toJulianDay() - activeDay);

        // 8. Principal; a draft shows the charges of its full term.
        const double A = principalOf(c);
        if (status < CONTRACT_STATUS_ACTIVE) {
            D = term;
            out.CREATION_TYPE = CREATION_DRAFT;
            // Nothing has been paid out on a draft, so nothing can be overdue:
            // it shows its full-term charges whatever today's date is.
            P = 0;
        }
        out.chargeDays = D;
        out.principal = A;

        // 9. The four charges.
        c1 = Charge(D, term, A, *c.INTEREST, wayOrZero(c.INTEREST_TYPE), orZero(c.MIN_INTEREST));
        c2 = Charge(D, term, A, orZero(c.INTEREST2), wayOrZero(c.INTEREST2_TYPE),
                    orZero(c.MIN_INTEREST2));
        const double c3 = Charge(D, term, A, orZero(c.INTEREST3), wayOrZero(c.INTEREST3_TYPE),
                                 orZero(c.MIN_INTEREST3));
        const double c4 = PenaltyCharge(P, term, A, orZero(c.INTEREST4), wayOrZero(c.INTEREST4_TYPE));
        out.INTEREST_SUM = c1;
        out.INTEREST2_SUM = c2;
        out.INTEREST3_SUM = c3;
        out.INTEREST4_SUM = c4;

        // 10. Totals, rounded to stotinki: the asked price is compared with
        // sale prices and the totals are what the client pays.
        out.INTEREST_ALL = r2(c1 + c2 + c3 + c4);
        out.OWN_SALE_PRICE = r2(orZero(c.OVERDUE_INTEREST) + A + c1 + c2 + c3);
        out.SUM_ALL = r2(out.OWN_SALE_PRICE + c4);

        // 11.
        if (c4 > 0)
            out.PENALTY_DAYS = P;
    }

    // 13. Accumulated payments.
    if (status == CONTRACT_STATUS_CLOSED) {
        if (!IsEmptyDate(c.CONTRACT_PAY_DATE))
            out.LAST_PAID_DATE_D = c.CONTRACT_PAY_DATE;
        if (c.PASSED_TO_ID)
            out.LAST_PAID_LOAN_D = 0.0;
        else if (c.LOAN || c.ACTIVE_AMOUNT)
            out.LAST_PAID_LOAN_D = r2(orZero(c.PAID_BEFORE_TERM) + principalOf(c));
        if (out.chargesSet)
            out.LAST_PAID_INTEREST_D = r2(c1 + c2);
    } else {
        if (!IsEmptyDate(c.PAID_BEFORE_TERM_DATE))
            out.LAST_PAID_DATE_D = c.PAID_BEFORE_TERM_DATE;
        out.LAST_PAID_LOAN_D = c.PAID_BEFORE_TERM;
        out.LAST_PAID_INTEREST_D = c.PAY_BEFORE_TERM_INTEREST;
    }

    // 14. Creation icon.
    if (c.PASSED_TO_ID)
        out.CREATION_TYPE = CREATION_PROLONGED;
    else if (c.IS_ANNEX && *c.IS_ANNEX == 1)
        out.CREATION_TYPE = CREATION_CONTINUATION;
}

QString MoneyText(double x)
{
    return QString::asprintf("%.2f", x);
}

QString ShortDateText(const QDate& d)
{
    return IsEmptyDate(d) ? QString() : FormatDate(d);
}

TContractDuesTexts ContractDuesTexts(const TContract& c, const TContractDues& dues)
{
    TContractDuesTexts t;
    if (dues.chargesSet) {
        t.INTEREST_SUM = MoneyText(dues.INTEREST_SUM);
        t.INTEREST2_SUM = MoneyText(dues.INTEREST2_SUM);
        t.INTEREST3_SUM = MoneyText(dues.INTEREST3_SUM);
        t.INTEREST4_SUM = MoneyText(dues.INTEREST4_SUM);
    }
    // 12. The way texts are set in any case.
    const QString termText = c.CONTRACT_TERM ? QString::number(*c.CONTRACT_TERM) : QString();
    t.INTEREST_TYPE_D = ChargeTypeText(dues.SLOT_WAY[0], termText);
    t.INTEREST2_TYPE_D = ChargeTypeText(dues.SLOT_WAY[1], termText);
    t.INTEREST3_TYPE_D = ChargeTypeText(dues.SLOT_WAY[2], termText);
    t.INTEREST4_TYPE_D = ChargeTypeText(dues.SLOT_WAY[3], termText);
    t.CONTRACT_END_DISPLAY = ShortDateText(dues.CONTRACT_END_DISPLAY);
    t.LAST_PAID_DATE_D = ShortDateText(dues.LAST_PAID_DATE_D);
    return t;
}

// ---------------------------------------------------------------------------
// Statuses and transitions

bool ContractActionEnabled(const TContract& c, TContractAction action, bool subjectPageEnabled)
{
    const bool saved = c.ID.has_value();
    const int status = c.STATUS ? *c.STATUS : 0;
    switch (action) {
    case TContractAction::Sign:
        return (saved && status == CONTRACT_STATUS_DRAFT) ||
               (subjectPageEnabled && status > CONTRACT_STATUS_ACTIVE);
    case TContractAction::Redeem:
        return saved && (status == CONTRACT_STATUS_ACTIVE || status == CONTRACT_STATUS_DEFAULTED);
    case TContractAction::Default:
    case TContractAction::PartialPayment:
    case TContractAction::AdditionalLoan:
        return saved && status == CONTRACT_STATUS_ACTIVE;
    case TContractAction::Prolong:
        return saved && status == CONTRACT_STATUS_ACTIVE && orZero(c.OVERDUE_INTEREST) == 0;
    case TContractAction::Continue:
        return saved && status > CONTRACT_STATUS_DRAFT;
    }
    return false;
}

int StatusAfter(TContractAction action, int status)
{
    switch (action) {
    case TContractAction::Sign:
        return CONTRACT_STATUS_ACTIVE;  // signing, or the return to active
    case TContractAction::Redeem:
    case TContractAction::Prolong:
    case TContractAction::Continue:
        return CONTRACT_STATUS_CLOSED;
    case TContractAction::Default:
        return CONTRACT_STATUS_DEFAULTED;
    case TContractAction::PartialPayment:
    case TContractAction::AdditionalLoan:
        return status;
    }
    return status;
}

QString ContractStatusLabel(const TContract& c)
{
    switch (c.STATUS ? *c.STATUS : 0) {
    case CONTRACT_STATUS_DRAFT:
        return QStringLiteral("Предварителен");
    case CONTRACT_STATUS_ACTIVE:
        return c.PASSED_FROM_ID ? QStringLiteral("Активен-продължение") : QStringLiteral("Активен");
    case CONTRACT_STATUS_CLOSED:
        return c.PASSED_TO_ID ? QStringLiteral("Продължен") : QStringLiteral("Приключен");
    case CONTRACT_STATUS_DEFAULTED:
        return QStringLiteral("НЕ изпълнен");
    default:
        return QString();
    }
}

void ApplySaveDefaults(TContract& c, int currentId, int currentWorker)
{
    if (!c.ID)
        c.ID = currentId;
    if (!c.STATUS)
        c.STATUS = CONTRACT_STATUS_DRAFT;
    if (!c.IS_OWNER)
        c.IS_OWNER = 1;
    if (!c.CURRENCY)
        c.CURRENCY = ShopCurrency();
    c.CONTRACT_DATE = c.CONTRACT_TIME.date();
    if (IsEmptyDate(c.CONTRACT_CASHOUT_DATE))
        c.CONTRACT_CASHOUT_DATE = c.CONTRACT_DATE;
    if (IsEmptyDate(c.ACTIVE_AMOUNT_DATE))
        c.ACTIVE_AMOUNT_DATE = c.CONTRACT_TIME.date();
    if (!c.USER_ID)
        c.USER_ID = currentWorker;
    if (!c.ACTIVE_AMOUNT)
        c.ACTIVE_AMOUNT = c.LOAN;
    for (auto* v : {&c.PAID_BEFORE_TERM, &c.OVERDUE_INTEREST, &c.OVERPAID_INTEREST,
                    &c.PAY_BEFORE_TERM_INTEREST})
        if (!*v)
            *v = 0.0;
    for (auto* w : {&c.INTEREST_TYPE, &c.INTEREST2_TYPE, &c.INTEREST3_TYPE, &c.INTEREST4_TYPE})
        if (!*w)
            *w = CHARGE_NONE;
}

void SignContract(TContract& c, int roNumber)
{
    c.STATUS = CONTRACT_STATUS_ACTIVE;
    c.RO_NUMBER = roNumber;
    c.ACTIVE_AMOUNT = c.LOAN;
    c.PAID_BEFORE_TERM = 0.0;
    c.PAY_BEFORE_TERM_INTEREST = 0.0;
}

void ReturnContractToActive(TContract& c)
{
    c.CONTRACT_END = QDate();
    c.CONTRACT_PAY_DATE = QDate();
    c.PO_NUMBER.reset();
    c.STATUS = CONTRACT_STATUS_ACTIVE;
}

void ApplyRedemption(TContract& c, const QDate& endDate, const QDate& cashDate, int poNumber)
{
    c.CONTRACT_END = endDate;
    c.CONTRACT_PAY_DATE = cashDate;
    c.PO_NUMBER = poNumber;
    c.STATUS = CONTRACT_STATUS_CLOSED;
}

void ApplyDefault(TContract& c, const QDate& defaultDate, const QDate& today)
{
    c.CONTRACT_END = defaultDate;
    c.CONTRACT_PAY_DATE = today;
    c.STATUS = CONTRACT_STATUS_DEFAULTED;
}

void ApplyProlongationClose(TContract& c, const QDate& endDate, const QDate& cashDate, int poNumber,
                            int newId)
{
    ApplyRedemption(c, endDate, cashDate, poNumber);
    c.PASSED_TO_ID = newId;
}

// ---------------------------------------------------------------------------
// Numbering

int ProposeContractNumber(std::optional<int> largestContractNo)
{
    return largestContractNo ? *largestContractNo + 1 : 1;
}

bool IsDuplicateContractNumber(const TContract& c, std::span<const TContractNumberRow> rows)
{
    if ((c.IS_ANNEX ? *c.IS_ANNEX : 0) != 0 || !c.CONTRACT_NO)
        return false;
    for (const auto& row : rows)
        if (row.CONTRACT_NO == *c.CONTRACT_NO && (!c.ID || row.ID != *c.ID))
            return true;
    return false;
}

bool HasOpenContinuation(int contractNo, int id, std::span<const TContractNumberRow> rows)
{
    for (const auto& row : rows)
        if (row.CONTRACT_NO == contractNo && row.ID != id && row.STATUS != CONTRACT_STATUS_CLOSED &&
            row.IS_ANNEX == 1)
            return true;
    return false;
}

QString DuplicateValueMessage(const QString& label)
{
    return QStringLiteral("Полето \"") + label + QStringLiteral("\" съдържа повтаряща се стойност!");
}

QString OpenContinuationMessage()
{
    return QStringLiteral("Съществуват последващи продължения на този договор!\r\nМоля, сменете "
                          "номера преди да продължите, или приключете последния продължен договор!");
}

// ---------------------------------------------------------------------------
// Operation figures

QDate OperationDate(const QDate& activeDate, const QDate& today)
{
    return activeDate > today ? activeDate : today;
}

int OperationChargeDays(const QDate& activeDate, const QDate& operationDate)
{
    if (activeDate == operationDate)
        return 0;
    return InterestDays(activeDate, operationDate, operationDate);
}

namespace {

// Unrounded charges of chargeSlots 1-3 without minimums (partial payment, additional loan).
std::array<double, 3> rawCharges(int days, int term, double amount,
                                 const std::array<TChargeSlot, 3>& chargeSlots)
{
    std::array<double, 3> c{};
    for (int k = 0; k < 3; ++k)
        c[k] = ChargeForDays(days, term, amount, chargeSlots[k].rate, chargeSlots[k].way, 0);
    return c;
}

}  // namespace

void PartialPayment(const TPartialPaymentInput& in, TPartialPaymentResult& out)
{
    out = TPartialPaymentResult{};
    // The operation date never lies before the active date, so the active
    // date this payment sets cannot move backwards.
    out.operationDate = OperationDate(in.ACTIVE_AMOUNT_DATE, in.today);
    out.days = OperationChargeDays(in.ACTIVE_AMOUNT_DATE, out.operationDate);

    // 1. Charges, unrounded, then each rounded.
    const std::array<double, 3> c = rawCharges(out.days, in.CONTRACT_TERM, in.ACTIVE_AMOUNT, in.chargeSlots);
    for (int k = 0; k < 3; ++k)
        out.charges[k] = r2(c[k]);
    out.accrued = r2(r2(c[0]) + r2(c[1]) + r2(c[2]));
    out.due = r2(r2(in.OVERDUE_INTEREST) + r2(out.accrued));

    // 2. The carried charges are compared and paid as stotinki.
    const double overdue = r2(in.OVERDUE_INTEREST);
    out.paid = r2(in.amountPaid);
    double available = r2(r2(in.OVERPAID_INTEREST) + out.paid);
    out.newActiveDate = in.ACTIVE_AMOUNT_DATE;
    out.newOverdueInterest = overdue;

    // in whole stotinki: 0.10 + 0.20 pays 0.30 of carried charges exactly
    if (std::llround(available * 100) > std::llround(overdue * 100)) {
        // 3. Old charges first, then the accrued ones, then the surplus.
        out.oldChargesPaid = overdue;
        available = r2(available - overdue);
        const double rest = r2(out.due - overdue);
        out.newActiveDate = out.operationDate;
        if (available >= rest) {
            out.accruedChargesPaid = rest;
            const double F = r2(available - rest);
            out.surplus = F;
            // A payment always leaves more than 5.00 of principal (only a
            // redemption settles the whole contract), also when prepaid
            // charges add to the surplus; what is left over stays prepaid.
            const double cap = r2(in.ACTIVE_AMOUNT - 5);
            const double principalCap = cap > 0 ? cap : 0.0;
            if (in.requestedPrincipal > 0) {
                double b = in.requestedPrincipal < F ? r2(in.requestedPrincipal) : F;
                if (b > principalCap)
                    b = principalCap;
                out.principalPaid = b;
                out.newOverpaidInterest = r2(F - b);
            } else {
                double a = in.requestedPrepaid;
                if (a == 0 || a > F)
                    a = F;
                a = r2(a);
                double b = r2(F - a);
                if (b > principalCap) {
                    b = principalCap;
                    a = r2(F - b);
                }
                out.newOverpaidInterest = a;
                out.principalPaid = b;
            }
            out.newOverdueInterest = 0;
        } else {
            out.accruedChargesPaid = available;
            out.newOverdueInterest = r2(rest - available);
            out.newOverpaidInterest = 0;
        }
    } else {
        // 4. Only old charges are paid; the active date stays.
        out.oldChargesPaid = available;
        out.newOverdueInterest = r2(overdue - available);
        out.newOverpaidInterest = 0;
    }

    out.newActiveAmount = out.principalPaid > 0 ? r2(in.ACTIVE_AMOUNT - out.principalPaid)
                                                : in.ACTIVE_AMOUNT;

    // The overdue fee is worked out on the principal over all the days past
    // the due date: paying principal back would shrink what it accrued on the
    // days before. That part stays owed as a charge of an earlier period, so
    // the fee of a redemption is the one accrued on each principal for its days.
    if (in.dueDate.isValid()) {
        const int P = PenaltyDays(in.OWN_AFTER_DAYS, in.dueDate, out.operationDate);
        out.penaltyBefore = PenaltyCharge(P, in.CONTRACT_TERM, in.ACTIVE_AMOUNT, in.penaltySlot.rate, in.penaltySlot.way);
        out.penaltyAfter =
            PenaltyCharge(P, in.CONTRACT_TERM, out.newActiveAmount, in.penaltySlot.rate, in.penaltySlot.way);
        const double carried = r2(out.penaltyBefore - out.penaltyAfter);
        if (carried > 0) {
            out.penaltyCarried = carried;
            out.newOverdueInterest = r2(out.newOverdueInterest + carried);
        }
    }

    // 6. Limits of "Общо платено".
    out.maxPaid = r2(out.due + in.ACTIVE_AMOUNT - 5);
    out.belowOverdue = out.paid < overdue;
    out.okEnabled = out.paid > 0 && out.paid < out.maxPaid &&
                    (out.paid >= out.due || in.partReturnSmall);

    // The CONTRACT_PAYMENTS row.
    out.LOAN_AMOUNT = r2(in.ACTIVE_AMOUNT);
    out.LOAN_DATE = in.ACTIVE_AMOUNT_DATE;
    out.LOAN_INTEREST = r2(in.chargeSlots[0].rate);
    out.PAYMENT_LOAN = out.principalPaid;
    out.PAYMENT_INTEREST = r2(r2(out.oldChargesPaid) + r2(out.accruedChargesPaid));
    const double prepay = r2(out.newOverpaidInterest - in.OVERPAID_INTEREST);
    out.PAYMENT_PREPAY = prepay > 0 ? prepay : 0;
}

void ApplyPartialPayment(TContract& c, const TPartialPaymentResult& r)
{
    if (r.principalPaid > 0)
        c.ACTIVE_AMOUNT = r.newActiveAmount;
    c.ACTIVE_AMOUNT_DATE = r.newActiveDate;
    c.OVERDUE_INTEREST = r.newOverdueInterest;
    c.OVERPAID_INTEREST = r.newOverpaidInterest;
    c.PAY_BEFORE_TERM_INTEREST =
        r2(orZero(c.PAY_BEFORE_TERM_INTEREST) + r.accruedChargesPaid + r.oldChargesPaid);
    c.PAID_BEFORE_TERM = r2(orZero(c.PAID_BEFORE_TERM) + r.principalPaid);
    c.PAID_BEFORE_TERM_DATE = r.newActiveDate;
}

void AdditionalLoan(const TAdditionalLoanInput& in, TAdditionalLoanResult& out)
{
    out = TAdditionalLoanResult{};
    // Only while the term runs: the due date must be later than today.
    out.allowed = in.CONTRACT_DATE.isValid() &&
                  in.CONTRACT_DATE.addDays(in.CONTRACT_TERM) > in.today;
    out.operationDate = OperationDate(in.ACTIVE_AMOUNT_DATE, in.today);
    out.days = OperationChargeDays(in.ACTIVE_AMOUNT_DATE, out.operationDate);
    const std::array<double, 3> c = rawCharges(out.days, in.CONTRACT_TERM, in.ACTIVE_AMOUNT, in.chargeSlots);
    for (int k = 0; k < 3; ++k)
        out.charges[k] = r2(c[k]);
    out.amount = r2(in.amount);
    out.accrued = r2(r2(c[0]) + r2(in.OVERDUE_INTEREST) + r2(c[1]) + r2(c[2]) + 0);
    out.newActiveAmount = r2(r2(out.amount) + in.ACTIVE_AMOUNT);
    out.newActiveDate = out.operationDate;
    out.okEnabled = out.allowed && out.amount > 0;

    out.LOAN_AMOUNT = in.ACTIVE_AMOUNT;
    out.LOAN_DATE = in.ACTIVE_AMOUNT_DATE;
    out.LOAN_INTEREST = out.accrued;
    out.PAYMENT_LOAN = out.amount;
}

void ApplyAdditionalLoan(TContract& c, const TAdditionalLoanResult& r)
{
    c.ACTIVE_AMOUNT = r.newActiveAmount;
    c.ACTIVE_AMOUNT_DATE = r.newActiveDate;
    c.OVERDUE_INTEREST = r.accrued;
}

TProlongRefusal ProlongationRefusal(const TContractDues& dues, double overpaidInterest)
{
    if (dues.INTEREST4_SUM > 0)
        return TProlongRefusal::OverdueFee;
    if (dues.INTEREST_ALL < r2(overpaidInterest))
        return TProlongRefusal::PrepaidExceedsCharges;
    return TProlongRefusal::None;
}

QString ProlongationRefusalMessage(TProlongRefusal refusal)
{
    switch (refusal) {
    case TProlongRefusal::OverdueFee:
        return QStringLiteral(
            "По договора има начислена такса просрочие!\r\nФункцията удължаване е несъвместима!");
    case TProlongRefusal::PrepaidExceedsCharges:
        return QStringLiteral("Предплатата по договора надхвърля дължимите лихви и такси!\r\n"
                              "Предплата не може да се прехвърля!");
    case TProlongRefusal::None:
        break;
    }
    return QString();
}

namespace {

double prolongSlotsCharge(const TProlongationInput& in, int days, std::array<double, 3>* each)
{
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
        const double ck = Charge(days, in.CONTRACT_TERM, in.ACTIVE_AMOUNT, in.chargeSlots[k].rate,
                                 in.chargeSlots[k].way, in.chargeSlots[k].minimum);
        if (each)
            (*each)[k] = ck;
        sum = sum + ck;
    }
    return sum;
}

}  // namespace

TProlongDayTable::TProlongDayTable(const TProlongationInput& in) : in_(in) {}

double TProlongDayTable::Total(int n)
{
    if (n < 1)
        n = 1;
    if (n > MaxDays)
        n = MaxDays;
    while (filled_ < n) {
        ++filled_;
        t_[filled_] = r2(prolongSlotsCharge(in_, filled_, nullptr) - in_.OVERPAID_INTEREST);
    }
    return t_[n];
}

int TProlongDayTable::DaysPaid(double x)
{
    int N = 0;
    double p = 0;
    int u = 0;
    while (N < MaxDays) {
        const double v = Total(N + 1);
        if ((v > x && v != p) || u >= 30)
            break;
        u = (v == p) ? u + 1 : 0;
        p = v;
        ++N;
    }
    return N;
}

void ProlongationFigures(const TProlongationInput& in, const QDate& endDate, double amountPaid,
                         TProlongationFigures& out)
{
    out = TProlongationFigures{};
    // The end date never lies before the active date.
    out.endDate = endDate < in.ACTIVE_AMOUNT_DATE ? in.ACTIVE_AMOUNT_DATE : endDate;
    out.days = InterestDays(in.ACTIVE_AMOUNT_DATE, out.endDate, out.endDate);
    const double sum = prolongSlotsCharge(in, out.days, &out.charges);
    out.due = r2(sum + 0);
    out.netDue = r2(out.due - in.OVERPAID_INTEREST);
    out.paid = r2(amountPaid);
    const double change = r2(out.paid - out.netDue);
    out.change = change > 0 ? change : 0;
    out.okEnabled = out.paid > 0 && out.paid >= out.due;
}

double ProlongationMinimumPaid(const TProlongationInput& in)
{
    return r2(prolongSlotsCharge(in, 1, nullptr));
}

void RedemptionFigures(const TRedemptionInput& in, const QDate& endDate, TRedemptionFigures& out)
{
    out = TRedemptionFigures{};
    const QDate end = endDate < in.ACTIVE_AMOUNT_DATE ? in.ACTIVE_AMOUNT_DATE : endDate;
    out.days = InterestDays(in.ACTIVE_AMOUNT_DATE, end, end);
    out.overdueDays = PenaltyDays(in.OWN_AFTER_DAYS, in.dueDate, end);
    for (int k = 0; k < 3; ++k)
        out.charges[k] = Charge(out.days, in.CONTRACT_TERM, in.ACTIVE_AMOUNT, in.chargeSlots[k].rate,
                                in.chargeSlots[k].way, in.chargeSlots[k].minimum);
    out.charges[3] = PenaltyCharge(out.overdueDays, in.CONTRACT_TERM, in.ACTIVE_AMOUNT,
                                   in.chargeSlots[3].rate, in.chargeSlots[3].way);
    out.charges_total = r2(out.charges[0] + out.charges[1] + out.charges[2] + out.charges[3]);
    out.totalCharges = r2(out.charges_total + in.OVERDUE_INTEREST);
    out.totalDue =
        r2(in.ACTIVE_AMOUNT + out.charges_total + in.OVERDUE_INTEREST - in.OVERPAID_INTEREST);
}

void DefaultFigures(const TDefaultInput& in, const QDate& defaultDate, TDefaultFigures& out)
{
    out = TDefaultFigures{};
    const QDate end = defaultDate < in.ACTIVE_AMOUNT_DATE ? in.ACTIVE_AMOUNT_DATE : defaultDate;
    const qint64 n = end.toJulianDay() - in.ACTIVE_AMOUNT_DATE.toJulianDay();
    out.days = n < 1 ? 1 : static_cast<int>(n);
    for (int k = 0; k < 3; ++k)
        out.charges[k] = Charge(out.days, in.CONTRACT_TERM, in.ACTIVE_AMOUNT, in.chargeSlots[k].rate,
                                in.chargeSlots[k].way, 0);
    out.charges_total = r2(out.charges[0] + out.charges[1] + out.charges[2]);
    out.totalCharges = r2(out.charges_total + in.OVERDUE_INTEREST);
    out.askedPrice =
        r2(in.ACTIVE_AMOUNT + out.charges_total + in.OVERDUE_INTEREST - in.OVERPAID_INTEREST);
}

double GoodsAskingPrice(double itemValue, double askedPrice, double loan)
{
    if (loan == 0)
        return 0;
    return r2(itemValue * askedPrice / loan);
}

TPartialPaymentInput PartialPaymentInputFrom(const TContract& c)
{
    TPartialPaymentInput in;
    in.ACTIVE_AMOUNT_DATE = ContractActiveDate(c);
    in.ACTIVE_AMOUNT = principalOf(c);
    in.CONTRACT_TERM = c.CONTRACT_TERM ? *c.CONTRACT_TERM : 0;
    in.chargeSlots = chargeSlotsOf(c);
    in.OVERDUE_INTEREST = orZero(c.OVERDUE_INTEREST);
    in.OVERPAID_INTEREST = orZero(c.OVERPAID_INTEREST);
    in.penaltySlot = TChargeSlot{orZero(c.INTEREST4), wayOrZero(c.INTEREST4_TYPE), 0};
    in.dueDate = ContractDueDate(c);
    in.OWN_AFTER_DAYS = c.OWN_AFTER_DAYS ? *c.OWN_AFTER_DAYS : 0;
    return in;
}

TAdditionalLoanInput AdditionalLoanInputFrom(const TContract& c)
{
    TAdditionalLoanInput in;
    in.ACTIVE_AMOUNT_DATE = ContractActiveDate(c);
    in.ACTIVE_AMOUNT = principalOf(c);
    in.CONTRACT_TERM = c.CONTRACT_TERM ? *c.CONTRACT_TERM : 0;
    in.CONTRACT_DATE = IsEmptyDate(c.CONTRACT_DATE) ? c.CONTRACT_TIME.date() : c.CONTRACT_DATE;
    in.chargeSlots = chargeSlotsOf(c);
    in.OVERDUE_INTEREST = orZero(c.OVERDUE_INTEREST);
    return in;
}

TProlongationInput ProlongationInputFrom(const TContract& c)
{
    TProlongationInput in;
    in.ACTIVE_AMOUNT_DATE = ContractActiveDate(c);
    in.ACTIVE_AMOUNT = principalOf(c);
    in.CONTRACT_TERM = c.CONTRACT_TERM ? *c.CONTRACT_TERM : 0;
    in.chargeSlots = chargeSlotsOf(c);
    in.OVERPAID_INTEREST = orZero(c.OVERPAID_INTEREST);
    return in;
}

TRedemptionInput RedemptionInputFrom(const TContract& c)
{
    TRedemptionInput in;
    in.ACTIVE_AMOUNT_DATE = ContractActiveDate(c);
    in.ACTIVE_AMOUNT = principalOf(c);
    in.CONTRACT_TERM = c.CONTRACT_TERM ? *c.CONTRACT_TERM : 0;
    in.dueDate = ContractDueDate(c);
    in.OWN_AFTER_DAYS = c.OWN_AFTER_DAYS ? *c.OWN_AFTER_DAYS : 0;
    const auto s = chargeSlotsOf(c);
    in.chargeSlots = {s[0], s[1], s[2],
                TChargeSlot{orZero(c.INTEREST4), wayOrZero(c.INTEREST4_TYPE), 0}};
    in.OVERDUE_INTEREST = orZero(c.OVERDUE_INTEREST);
    in.OVERPAID_INTEREST = orZero(c.OVERPAID_INTEREST);
    return in;
}

TDefaultInput DefaultInputFrom(const TContract& c)
{
    TDefaultInput in;
    in.ACTIVE_AMOUNT_DATE = ContractActiveDate(c);
    in.ACTIVE_AMOUNT = principalOf(c);
    in.CONTRACT_TERM = c.CONTRACT_TERM ? *c.CONTRACT_TERM : 0;
    in.chargeSlots = chargeSlotsOf(c);
    in.OVERDUE_INTEREST = orZero(c.OVERDUE_INTEREST);
    in.OVERPAID_INTEREST = orZero(c.OVERPAID_INTEREST);
    return in;
}
