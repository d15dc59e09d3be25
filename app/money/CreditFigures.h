#pragma once

// The money rules of a consumer credit: the figures of its loans (the
// calculated columns), of a full and a partial repayment, of a default, and
// the state rules of the credit record. Pure code: the windows read rows,
// call these functions and write what they return.
//
// Every loan is charged with Charge (ChargeRules.h) for its own days (from
// its own LOAN_DATE, at least one day), its own term, rate and way of
// charging, with no minimum. An interest that is paid is rounded to stotinki.

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

#include <optional>

// STATUS of CREDITS (names from CONTRACT_STATUSES).
inline constexpr int CREDIT_STATUS_DRAFT = 1;      // "Предварителен"
inline constexpr int CREDIT_STATUS_ACTIVE = 2;     // "Активен"
inline constexpr int CREDIT_STATUS_CLOSED = 3;     // "Приключен"
inline constexpr int CREDIT_STATUS_DEFAULTED = 4;  // "НЕ изпълнен"

// LOAN_STATUS of CREDIT_LOANS.
inline constexpr int LOAN_OPEN = 0;
inline constexpr int LOAN_REPAID = 1;

// The currency of every amount the credit windows show: "125.50 лв".
QString CreditMoneyText(double amount);

// One CREDIT_LOANS row as the rules read it.
struct TCreditLoanRow {
    int id = 0;
    QDate date;                       // LOAN_DATE
    double amount = 0;                // LOAN_AMOUNT
    std::optional<double> active;     // LOAN_ACTIVE_AMOUNT (null: the amount)
    int term = 0;                     // LOAN_TERM, days
    double rate = 0;                  // INTEREST
    int way = 0;                      // INTEREST_TYPE, passed unchanged to Charge
    QDate endDate;                    // LOAN_END_DATE
    int status = LOAN_OPEN;           // LOAN_STATUS

    double remaining() const { return active.value_or(amount); }
    bool isOpen() const { return status == LOAN_OPEN; }
};

// A loan as a row of CREDIT_LOANS holds it; `field` gives a column's value by its name.
TCreditLoanRow CreditLoanRowOf(const std::function<QVariant(const char*)>& field);

// Text of a loan's way of charging: 0 "За срока на договора" .. 4 "Фиксирана сума"; empty otherwise.
QString CreditInterestTypeText(int way);
// The way of charging of Charge for a credit loan's way: a credit's 4 is
// "Фиксирана сума", charged once (CHARGE_FIXED), not an amount per day.
int CreditChargeWay(int way);

// The calculated columns of a loan row for a day.
struct TCreditLoanColumns {
    QDate endDisplay;                 // LOAN_END_DISPLAY "Срок до дата"
    std::optional<int> actualTerm;    // LOAN_ACTUAL_TERM "Изминали"
    QString typeText;                 // INTEREST_TYPE_D
    int days = 0;
    double principal = 0;
    double interest = 0;              // INTEREST_SUM "Лихва бруто"
    double ownSalePrice = 0;          // OWN_SALE_PRICE "Търсена сума"
};
TCreditLoanColumns CreditLoanColumns(const TCreditLoanRow& loan, const QDate& today);

// Days a loan is charged for up to a day: from its own LOAN_DATE, at least 1.
int CreditLoanDays(const TCreditLoanRow& loan, const QDate& to);
// The interest of a principal of the loan up to a day, rounded to stotinki.
double CreditLoanInterest(const TCreditLoanRow& loan, const QDate& to, double principal);

// The earliest LOAN_DATE of the open loans (invalid when none is open): no
// repayment may be dated before it.
QDate CreditEarliestDate(const QList<TCreditLoanRow>& loans);
// "Край на договора": the earliest date + the term of the last open loan +
// the days between the first and the last open loan (in ID order).
QDate CreditContractEnd(const QList<TCreditLoanRow>& loans);
// The latest LOAN_DATE + LOAN_TERM of the open loans (invalid when none):
// the end the credit contract prints.
QDate CreditLatestDue(const QList<TCreditLoanRow>& loans);

// Full repayment of every open loan on a day.
struct TCreditReturnLine {
    int loanId = 0;
    int days = 0;
    double principal = 0;   // the loan's remaining amount
    double interest = 0;    // rounded to stotinki
};
struct TCreditFullRepayment {
    int days = 0;           // "Продължителност": from the earliest date, at least 1
    double owed = 0;        // "Дължима сума"
    double interest = 0;    // "Лихви": the sum of the rounded interests of the lines
    double total = 0;       // "Общо"
    QList<TCreditReturnLine> lines;
};
TCreditFullRepayment CreditFullRepayment(const QList<TCreditLoanRow>& loans, const QDate& endDate);

// Partial repayment of one loan.
struct TCreditPartial {
    int days = 0;
    double principal = 0;
    double interest = 0;    // rounded to stotinki
    double total = 0;       // principal + interest
};
TCreditPartial CreditPartialFigures(const TCreditLoanRow& loan, const QDate& date, double principal);
// The principal a typed amount stands for: whole leva (a half to the even
// number), except the loan's remaining amount itself, which may hold stotinki.
double CreditSettledPrincipal(const TCreditLoanRow& loan, double typed);
// "Сметни погасено": the principal whose total comes nearest the typed total,
// found by halving; never more than the remaining amount.
double CreditPrincipalForTotal(const TCreditLoanRow& loan, const QDate& date, double total);
// Whether "OK" of a partial repayment is enabled for the typed principal and
// total against the figures last computed.
bool CreditPartialAcceptable(const TCreditLoanRow& loan, const QDate& date, double typedPrincipal, double typedTotal,
                             const TCreditPartial& computed);

// A loan after a repayment of its principal, and after that repayment is deleted.
struct TCreditLoanState {
    double active = 0;
    int status = LOAN_OPEN;
};
TCreditLoanState CreditAfterReturn(double remaining, double principal);
TCreditLoanState CreditAfterReturnDeleted(double remaining, double principal);
// True when the credit has loans and none of them is open: it is closed.
bool CreditAllRepaid(const QList<TCreditLoanRow>& loans);

// What a credit owes on a day: the open loans' remaining principal and their
// interest, each loan by CreditLoanInterest. The one rule of the window, the
// register, the repayment and default dialogs and the printout.
struct TCreditDue {
    double owed = 0;
    double interest = 0;
    double total = 0;
};
TCreditDue CreditDueOn(const QList<TCreditLoanRow>& loans, const QDate& day);

// The default dialog ("Приключване на неиздължен заем").
struct TCreditDefault {
    QDate minDate, maxDate;   // range of "Дата на прекр."
    QDate startDate;          // today, kept inside the range
    int days = 0;             // "Продължителност": date − CREDIT_DATE, at least 1
    double owed = 0;          // "Дължима сума"
    double interest = 0;      // "Дължими лихви"
    double requested = 0;     // "Търсена сума:"
};
TCreditDefault CreditDefaultRange(const QDate& creditDate, const QList<TCreditLoanRow>& loans, const QDate& today);
void CreditDefaultFigures(TCreditDefault& d, const QDate& creditDate, const QList<TCreditLoanRow>& loans,
                          const QDate& date);

// The tab "За приключване": an active credit with an open loan past its LOAN_DATE + LOAN_TERM.
bool CreditDueForClosing(int status, const QList<TCreditLoanRow>& loans, const QDate& today);

// Actions of the credit record and when they are enabled.
enum class TCreditAction { Sign, Default, Complete, PartialReturn, AddReturn };
bool CreditActionEnabled(TCreditAction action, bool stored, int status, int loanCount);
// Why a credit cannot be signed (empty: it can): it needs a client, a loan and an item.
QString CreditSignRefusal(bool hasClient, int loanCount, int itemCount);
// Whether a return may be taken: only for an active credit.
QString CreditReturnRefusal(int status);
