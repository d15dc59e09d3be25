#include "money/ChargeRules.h"
#include "AppGlobals.h"

#include "BusinessUtils.h"

#include <cmath>

double ChargeForDays(int days, int term, double amount, double rate, int way, double minimum)
{
    const double A = amount;
    const double R = rate;
    const int D = days;
    if (A == 0 || R == 0 || way < 0 || D == 0)
        return 0;
    // Ways 0..3 divide by the term; a term below 1 never passes the entry
    // window's validation, and way 3 would loop forever on it.
    if (term <= 0 && way <= CHARGE_COMPOUND)
        return 0;
    const double T = term;

    double charge = 0;
    switch (way) {
    case CHARGE_PER_TERM:
        charge = ((A / T) * D) * R / 100;
        break;
    case CHARGE_MONTHLY:
        charge = ((A / T) * D) * ((T / 30) * R) / 100;
        break;
    case CHARGE_DAILY:
        charge = ((A / T) * D) * (T * R) / 100;
        break;
    case CHARGE_COMPOUND: {
        double m = 0;
        int rest = D;
        while (rest > 0) {
            if (term < rest) {
                m = m + ((A + m) / T) * (T * R) / 100;
                rest = rest - term;
            } else {
                m = m + ((A + m) / T) * (rest * R) / 100;
                rest = 0;
            }
        }
        charge = m;
        break;
    }
    case CHARGE_LEVA_PER_DAY:
        charge = D * R;
        break;
    case CHARGE_FIXED:
        charge = R;
        break;
    default:
        // Ways above 5 are never stored; charge nothing rather than a minimum.
        return 0;
    }
    return charge < minimum ? minimum : charge;
}

double Charge(int days, int term, double amount, double rate, int way, double minimum)
{
    return roundx(2, ChargeForDays(days == 0 ? 1 : days, term, amount, rate, way, minimum));
}

double PenaltyCharge(int overdueDays, int term, double amount, double rate, int way)
{
    if (overdueDays <= 0)
        return 0;
    return roundx(2, Charge(overdueDays, term, amount, rate, way, 0));
}

int InterestDaysJd(qint64 activeDay, qint64 dueDay, qint64 toDay)
{
    const qint64 until = toDay > dueDay ? toDay : dueDay;
    const qint64 n = until - activeDay;
    return n < 1 ? 1 : static_cast<int>(n);
}

int PenaltyDaysJd(int ownAfterDays, qint64 dueDay, qint64 toDay)
{
    const qint64 n = toDay - dueDay;
    // n >= 0 as well: a missing own-after value (read as 0) must not turn
    // days before the due date into negative overdue days.
    return (n >= ownAfterDays && n > 0) ? static_cast<int>(n) : 0;
}

int InterestDays(const QDate& activeDate, const QDate& dueDate, const QDate& toDate)
{
    return InterestDaysJd(activeDate.toJulianDay(), dueDate.toJulianDay(), toDate.toJulianDay());
}

int PenaltyDays(int ownAfterDays, const QDate& dueDate, const QDate& toDate)
{
    return PenaltyDaysJd(ownAfterDays, dueDate.toJulianDay(), toDate.toJulianDay());
}

int Periods(int interestDays, int term)
{
    if (term <= 0)
        return 1;
    double p = static_cast<double>(interestDays) / term;
    const double whole = std::trunc(p);
    if (whole + 0.001 < p)
        p = whole + 1;
    if (p < 1)
        p = 1;
    return static_cast<int>(std::trunc(p));
}

double MinimumCharge(int kind, double value, double loan)
{
    if (loan <= 0 || value <= 0)
        return 0;
    if (kind == MINIMUM_AMOUNT)
        return value;
    if (kind == MINIMUM_PERCENT)
        return roundx(2, (value / 100) * loan);
    return 0;
}

QString ChargeTypeText(int way, const QString& termText)
{
    switch (way) {
    case CHARGE_PER_TERM:
        return QStringLiteral("за срок на дог.");
    case CHARGE_MONTHLY:
        return QStringLiteral("месечна");
    case CHARGE_DAILY:
        return QStringLiteral("дневна");
    case CHARGE_COMPOUND:
        return QStringLiteral("сложна (") +
               (termText.isEmpty() ? QStringLiteral("период=срока") : termText + QStringLiteral("дни")) +
               QStringLiteral(")");
    case CHARGE_LEVA_PER_DAY:
        return CurrencySymbol() + QStringLiteral("/ден");
    case CHARGE_FIXED:
        return QStringLiteral("Фикс.");
    default:
        return QString();
    }
}

namespace {
QString symbolOf(int currency) { return currency ? CurrencySymbolOf(currency) : CurrencySymbol(); }
}

QString ChargeUnitText(int way, int currency)
{
    return (way == CHARGE_LEVA_PER_DAY || way == CHARGE_FIXED) ? symbolOf(currency)
                                                                : QStringLiteral("%");
}

QString ChargeTypeBoxText(int way, int currency)
{
    switch (way) {
    case CHARGE_NONE:
        return QStringLiteral("<<без начисляване>>");
    case CHARGE_PER_TERM:
        return QStringLiteral("За срока на договора");
    case CHARGE_MONTHLY:
        return QStringLiteral("Месечна (30дни)");
    case CHARGE_DAILY:
        return QStringLiteral("Дневна");
    case CHARGE_COMPOUND:
        return QStringLiteral("Сложна (обл. период=срока)");
    case CHARGE_LEVA_PER_DAY:
        return symbolOf(currency) + QStringLiteral("/ден");
    case CHARGE_FIXED:
        return QStringLiteral("Фиксирана ") + symbolOf(currency);
    default:
        return QString();
    }
}
