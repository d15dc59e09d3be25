#pragma once
#include <QDate>
#include <QString>
#include <QVariant>

class QObject;
class TDataSet;
class Tdm;

// The cash book of the shop: the manual movements of CASH (deposits,
// withdrawals, expenses), the start balances of START_CASH and the rules by
// which a change to a past day rebuilds the start balances after it.
// No widgets here: the windows of app/cash only call these.
namespace CashBook {

// CASH.OPCODE
constexpr int kDeposit = 1;      // money put into the desk
constexpr int kWithdrawal = 2;   // money taken out (an expense too)

// "Внасяне", "Изнасяне" or "Разход" (an OPCODE 2 row with IS_EXPENSE = 1).
QString OperationText(const QVariant& opcode, const QVariant& isExpense);
// The caption of the entry dialog: "Внасяне в касата" / "Изнасяне от касата".
QString EntryCaption(int opcode);

// Start balances before this day are never rebuilt.
QDate OldestRebuiltDay();   // 1 January 2007

// The day after which the stored start balances must be rebuilt when a
// movement of `day` changes (for an edit, `previousDay` is the day it had
// before: a row moved between two days changes both, so the earlier one
// counts). Days before OldestRebuiltDay() give that day, except for a
// deletion, whose own day is used. An invalid date when nothing needs a
// rebuild (only today or later was touched).
QDate RebuildAfter(const QDate& day, const QDate& previousDay, const QDate& today, bool deletion = false);

// The question asked before a hand-counted start balance is replaced.
QString OverwriteQuestion(const QDate& userDay);

// The earliest start balance counted by hand (BY_USER = 1) later than
// `after`; invalid when there is none.
QDate LaterUserStartCash(Tdm& dm, const QDate& after);
// The latest start balance counted by hand before `before`; invalid when none.
QDate EarlierUserStartCash(Tdm& dm, const QDate& before);

// Deletes every start balance later than `after` and fills START_CASH again
// up to today. Runs inside the caller's unit of work, so the change and the
// rebuild are written together or not at all.
void RebuildStartCash(Tdm& dm, const QDate& after);

// The start cash a day takes over from the end of the day before, in the
// day's own currency: the first day in euro takes the last leva day's end
// converted as a whole (as the change to euro did), not row by row.
double CarriedStartCash(Tdm& dm, const QDate& day);

// A day of the cash book as the shop shows it: start cash, the day's
// movements and its end, in the shop's currency. A leva day of a shop that
// went over to euro is worked out in leva and its start and end converted
// each as a whole, so the end shown is exactly the next day's start (which
// the change to euro converted the same way); the movements are their
// difference.
struct TDayBalance {
    double start = 0;
    double movements = 0;
    double end = 0;
    bool inLeva = false;   // stored in leva, shown converted
};
TDayBalance DayBalance(Tdm& dm, const QDate& day);

// "в лева" of the cash book: while on, a leva day's movements and balances are
// shown as they were kept, in leva, not converted.
void SetLevaDaysAsKept(bool on);
bool LevaDaysAsKept();

// The shared cash dataset of one day (parameter THE_DAY) with the computed
// columns OPERATION ("Операция"), TIME_TEXT ("Време", "h:nn") and
// WORKER_NAME ("Оператор"), and AMOUNT_SHOWN, the amount in the shop's
// currency (a leva day's amount converted; AMOUNT itself, which is written
// back, stays as stored).
TDataSet* NewCashDataSet(Tdm& dm, QObject* owner);

// Parses an amount typed by the operator ("12.50", "12,5"); false for
// anything that is not a positive (or, when allowed, zero) number with at
// most two decimals.
bool ParseAmount(const QString& text, double* out, bool allowZero = false);

} // namespace CashBook

using CashBook::NewCashDataSet;
