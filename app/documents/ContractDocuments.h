#pragma once

// The values of the papers of a contract, as board entries ("PORDER::DAYS",
// value): the charge block of the ticket and the annex, the receipt orders of
// a redemption, a prolongation and a payment, the advance receipt, the annex.
// Pure code: each document is made from the operation's own figures, so the
// paper shows what the dialog showed.

#include "money/ContractDues.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

using TBoard = QList<QPair<QString, QVariant>>;

// The number's digits padded on the left with "0" to 10 characters; a longer
// number keeps its last 10.
QString PadNumber(qint64 n);
// Dates of the orders: day, month and year with the program's date separator.
QString OrderDateText(const QDate& d);

// "%.2f<unit> <period>" of a charge slot, empty for a zero rate.
QString ChargeInfoText(int way, std::optional<int> term, double rate);

// The charge block for a principal A, carried charges K and d days, names
// under `prefix` ("CONTRACT::"); sub is the sub-prefix of the (S) names ("" or "ANNEX_").
TBoard ChargeBlock(const TContract& c, double A, double K, int d, const QString& prefix, const QString& sub);

// What heads every receipt of a contract.
struct TReceiptHead {
    QString clientName;
    int contractNo = 0;
    QDate contractDate;
    QDateTime now;
    QString currencyNote;   // signed in leva, paid in euro: the loan as signed
};

TBoard RedemptionReceiptBoard(const TReceiptHead& h, const TRedemptionFigures& f, const TRedemptionInput& in,
                              const QDate& endDate, int poNumber);
TBoard ProlongationReceiptBoard(const TReceiptHead& h, const TProlongationFigures& f, double overdueInterest,
                                int poNumber);

struct TPaymentRow {
    int ID = 0;
    QDate PAYMENT_DATE;
    double PAYMENT_LOAN = 0;
    double PAYMENT_INTEREST = 0;
    double PAYMENT_PREPAY = 0;
    int PO_NUMBER = 0;
};
// previousDate: the active date the payment charged from (its LOAN_DATE).
TBoard PaymentReceiptBoard(const TReceiptHead& h, const TPaymentRow& row, const QDate& previousDate);
TBoard AdvanceReceiptBoard(const TReceiptHead& h, const TPaymentRow& row);

struct TAddonRow {
    int ID = 0;
    QDate PAYMENT_DATE;
    double LOAN_AMOUNT = 0;
    double PAYMENT_LOAN = 0;
    double LOAN_INTEREST = 0;
};
// The annex's own values (the client block is added by the caller).
TBoard AnnexBoard(const TContract& c, const TAddonRow& row);
