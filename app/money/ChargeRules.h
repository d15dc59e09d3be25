#pragma once

// Charge rules of a pawn contract: the charge of one slot for a number of
// days, the day counts, the number of periods, the minimum charge and the
// texts of the ways of charging. Every window, report and the end-of-day
// balance compute charges only through these functions.
//
// Money is double and is rounded with roundx(2, .) exactly where the rules
// round; the arithmetic keeps the order written in ChargeForDays, so build
// with -ffp-contract=off and without -ffast-math.

#include <QDate>
#include <QString>

// Ways of charging (INTEREST_TYPE .. INTEREST4_TYPE, LOAN_INTEREST_TYPE).
inline constexpr int CHARGE_NONE = -1;        // "<<без начисляване>>"
inline constexpr int CHARGE_PER_TERM = 0;     // rate % per term, pro rata
inline constexpr int CHARGE_MONTHLY = 1;      // rate % per 30 days, pro rata
inline constexpr int CHARGE_DAILY = 2;        // rate % per day
inline constexpr int CHARGE_COMPOUND = 3;     // rate % per term, compounded per full term
inline constexpr int CHARGE_LEVA_PER_DAY = 4; // rate leva per day
inline constexpr int CHARGE_FIXED = 5;        // rate leva once

// Kinds of MinimumCharge.
inline constexpr int MINIMUM_AMOUNT = 1;
inline constexpr int MINIMUM_PERCENT = 2;

double ChargeForDays(int days, int term, double amount, double rate, int way, double minimum);
double Charge(int days, int term, double amount, double rate, int way, double minimum);
double PenaltyCharge(int overdueDays, int term, double amount, double rate, int way);
int InterestDays(const QDate& activeDate, const QDate& dueDate, const QDate& toDate);
int PenaltyDays(int ownAfterDays, const QDate& dueDate, const QDate& toDate);
int Periods(int interestDays, int term);
double MinimumCharge(int kind, double value, double loan);
QString ChargeTypeText(int way, const QString& termText);
// `currency`: of the rate (a contract still in leva in a euro shop); 0: the shop's.
QString ChargeUnitText(int way, int currency = 0);

// The same day counts on plain day numbers (QDate::toJulianDay()), for the
// hot path and for callers that already hold day numbers.
int InterestDaysJd(qint64 activeDay, qint64 dueDay, qint64 toDay);
int PenaltyDaysJd(int ownAfterDays, qint64 dueDay, qint64 toDay);

// Text of the entry window's way box ("<<без начисляване>>" .. "Фиксирана лв");
// empty for a way outside -1..5.
QString ChargeTypeBoxText(int way, int currency = 0);
