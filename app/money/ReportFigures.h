#pragma once

// The figures of the financial reports: what each cash movement brought into
// the till, the period's summary and its check against the stored start cash
// of the next day. Pure code: the report windows only read rows and call it.
//
// Charges go through Charge / PenaltyCharge of ChargeRules, in the order the
// end-of-day balance of the database adds them, so the report and the
// database agree to the stotinka.

#include <QDate>
#include <QString>
#include <array>

namespace RepFigures {

// Kinds of cash movement (OPCODE of CASH_VIEW).
inline constexpr int OP_REDEEMED = 1;       // a contract redeemed: principal and charges
inline constexpr int OP_LOAN = 2;           // a loan paid out
inline constexpr int OP_SALE = 3;           // an obtained good sold
inline constexpr int OP_PART_PAYMENT = 4;   // a partial payment (INTEREST paid, INTEREST2 prepaid)
inline constexpr int OP_ADDON = 5;          // an additional loan paid out
inline constexpr int OP_PROLONGED = 6;      // a prolongation: only the charges reach the till
inline constexpr int OP_CREDIT_LOAN = 7;    // a consumer credit's loan paid out
inline constexpr int OP_CREDIT_RETURN = 8;  // a consumer credit's repayment (LOAN principal, INTEREST interest)

// Text of a movement in the day report ("Операция|Действие").
QString OperationText(int opcode);
// Text of a movement in the documents and day cash-flow reports.
QString FlowOperationText(int opcode);
// Text of a way of charging in the reports: "Сложна (30дни)" and the like; empty for an unknown way.
QString ReportTypeText(int way, int term);

// One row of the cash view as the day report reads it.
struct TCashRow {
    int opcode = 0;
    int sign = 1;
    double loan = 0;                 // LOAN: the amount moved (the active amount for kinds 1 and 6)
    std::array<double, 4> rate{};    // INTEREST .. INTEREST4 (kind 4: paid interest and prepaid)
    std::array<int, 4> way{{-1, -1, -1, -1}};
    std::array<double, 3> minimum{}; // MIN_INTEREST .. MIN_INTEREST3
    QDate activeDate;                // CONTRACT_DATE of the view: the date the amount began to run
    QDate contractDate;              // the contract's own date (CONTRACT_DATE_D)
    QDate contractEnd;
    int term = 0;
    int ownAfterDays = 0;
    double overdue = 0;              // OVERDUE_INTEREST
    double overpaid = 0;             // OVERPAID_INTEREST
};

struct TCashRowFigures {
    int actualTerm = 0;              // 0: not computed (shown empty)
    std::array<double, 4> actual{};  // ACTUAL_INTEREST .. ACTUAL_INTEREST4
    double cash = 0;                 // the effect on the till
};

// The calculated fields of a day report row.
TCashRowFigures DayCashRow(const TCashRow& r);

// The period figures read from the database (step 1 of the summary).
struct TDbFigures {
    double StartCash = 0, CashIn = 0, CashOut = 0, Expenses = 0;
    double StartActives = 0, EndActives = 0, StartStock = 0, EndStock = 0;
    double SalesSum = 0, SalesGain = 0, Scrapped = 0, Kredit = 0, DebitOld = 0, Cycle = 0, NotObtained = 0;
    double Obtained = 0, SoldNew = 0, ObtainedNew = 0, SoldOld = 0, ObtainedOld = 0;
};

// Sums over the report rows (step 2).
struct TRowSums {
    double Returned = 0, PaidOut = 0;
    // PaidOut by kind: loans, additional loans, consumer credits' loans
    double Loans = 0, AddOns = 0, CreditLoans = 0;
    double Interest = 0, Interest2 = 0, Interest3 = 0, Interest4 = 0;
    double Overpaid = 0;             // prepaid charges set off at redemptions and prolongations
    void Add(const TCashRow& r, const TCashRowFigures& f);
    // Adds another period's sums, each multiplied by k (leva days shown in euro).
    void AddScaled(const TRowSums& o, double k);
};

struct TDaySummary {
    TDbFigures db;
    TRowSums rows;
    double EndCash = 0;
    double TotalGain = 0;
};

// EndCash and TotalGain from the two parts. The prepaid charges taken at
// partial payments were counted as income then; a redemption or a
// prolongation sets them off, so they leave the end cash and the interest.
TDaySummary Summarize(const TDbFigures& db, const TRowSums& rows);

// The "DB calc:" check: what the label shows, comparing the computed end cash
// with the stored start cash of the day after the period in whole stotinki.
enum class CheckState { Match, Mismatch, Missing };
struct TCashCheck {
    CheckState state = CheckState::Missing;
    QString text;    // "-" for a match, the stored value ("0.00" too), "няма" without a row
    QString hint;
};
TCashCheck CheckEndCash(double endCash, bool storedExists, double stored);

// Whole stotinki of an amount (rounded half away from zero).
long long Stotinki(double amount);

// --- cash flow reports ---

// Documents report: ACTUAL_INTEREST and CASH of a row (no minimums, slots 1 and 2 only).
TCashRowFigures CashFlowRow(const TCashRow& r);
// Day and shift reports: the till column and the income/expense split of a row.
struct TDayFlowFigures {
    TCashRowFigures row;
    double interestIncome = 0, loanIncome = 0, outcome = 0;
};
TDayFlowFigures DayFlowRow(const TCashRow& r);

// Goods reports: the charges a good's contract had run up by the day it was obtained.
double GoodsInterest(int days, int term, double loan, double overdue, double rate1, int way1, double min1,
                     double rate2, int way2, double min2);

} // namespace RepFigures
