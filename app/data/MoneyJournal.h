#pragma once

// The money journal (MONEY_JOURNAL): the database writes an entry for every
// movement of money in the transaction that moves it (triggers on the money
// tables, see database/create.sql); a change of a money row is a reversal
// of its last entry plus a new entry, and the journal refuses any update or
// delete. The program seals committed entries into a SHA-256 chain
// (MONEY_JOURNAL_SEALS) and verifies it. See docs/journal.md.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>

class FbTransaction;
class TBaseDM;
class Tdm;

namespace MoneyJournal {

// KIND of an entry.
enum Kind : int {
    kLoanPaidOut = 1,
    kAdditionalLoan = 2,
    kContractPayment = 3,
    kRedemption = 4,      // redemption or prolongation: what the closing took in
    kCreditLoan = 5,
    kCreditReturn = 6,
    kSale = 7,
    kDeposit = 8,
    kWithdrawal = 9,
    kExpense = 10,
    kEuroChange = 11,
    kDayClosed = 12,      // no money: the day report closed the day (see CloseDay)
};
inline constexpr int kFirstKind = kLoanPaidOut;
inline constexpr int kLastKind = kDayClosed;
// SRC of a day's close (SRC_ID: the day as yyyymmdd).
inline constexpr int kDayCloseSource = 10;

// ENTRY_TYPE of an entry.
enum EntryType : int { kEntry = 1, kReversal = 2 };

// The kind's name as the audit window shows it; empty for an unknown kind.
QString KindName(int kind);
// The name of the document an entry of the kind refers to ("ПКО", "РКО", ...).
QString DocumentName(int kind);

// Tells the database who works at this attachment (workstation, user,
// operator on duty); the journal's triggers read it from the session.
void SetSessionContext(Tdm& dm);

// Seals the committed entries that wait for a seal, in the order of their
// keys, each chained to the seal before it; one short transaction of its own
// per batch (retried when another workstation seals at the same moment);
// at most maxBatches batches (0: until nothing waits). Returns how many
// were sealed.
int Seal(TBaseDM& dm, int maxBatches = 0);

// Seals what waits while the program runs: a batch every two seconds, one
// after the other while a backlog remains.
void StartSealing(Tdm& dm);

struct TCheck {
    bool whole = true;
    qint64 entries = 0;       // entries in the journal
    qint64 sealed = 0;        // seals checked
    qint64 firstBadEntry = 0; // the first entry changed, removed or left out (0: none)
    QString message;          // what the operator is told
};

// "Проверка на журнала": seals what waits, then walks the chain from its
// start and names the first entry that was changed or removed outside the
// program (or an entry that lost its place in the chain).
TCheck Verify(TBaseDM& dm);

// `--verify-journal`: Verify, its message on the standard output (an
// error on the standard error); status 0 only when the chain is whole,
// 1 when it is not, 2 when the check could not run.
int RunVerifyCommand(TBaseDM& dm);

// A day closed with the day report ("Приключване на деня" of "Обща
// Справка"): one entry of kind kDayClosed, amount 0, on the day. Every entry
// of that day sealed after the close's entry is a correction after the
// close (the audit window marks it): the seal's order is the order of
// commits, so a unit of work still open at the close counts as after it.
struct TDayClose {
    qint64 entryId = 0;   // 0: the day is not closed
    QDateTime time;
    QString userName;
};
TDayClose DayClose(TBaseDM& dm, const QDate& day);
// Closes the day (once: a day closed already keeps its first close and this
// returns false). Seals what waits before and the close after, so that
// what was committed before the close is sealed before it.
bool CloseDay(TBaseDM& dm, const QDate& day);

// The sealed journal as the branch file carries it: in the order of the
// seals, each entry as the text the seal hashes. fn is called per seal.
void ReadSealedChain(FbTransaction& tra,
                     const std::function<void(qint64 sealNo, const QString& hash, const QString& entry)>& fn);
// The hash of a seal: the previous seal's hash, the seal number and the entry's text.
QString SealHash(const QString& previous, qint64 sealNo, const QString& entryText);

// The day totals of the journal for one branch (NULL branch: the shop's own)
// by kind: what the day's movements add up to (reversals included).
double DayTotal(TBaseDM& dm, const QDate& day, const QVariant& branchId);

} // namespace MoneyJournal
