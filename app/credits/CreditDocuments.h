#pragma once

// The cash orders of a consumer credit, as board entries: the expense order
// of a loan paid out ("RORDER::…") and the receipt order of a repayment
// ("PORDER::…"). Pure code: each paper is made from the rows the database
// holds, so a reprint shows what was paid.

#include "money/CreditFigures.h"
#include "documents/ContractDocuments.h"

#include <QDate>
#include <QTime>

// What heads every order of a credit.
struct TCreditPaperHead {
    QString clientName;
    QString clientCity, clientAddress;
    QString passNo, passCity;
    QDate passDate;
    int creditNo = 0;
    QDate creditDate;
    QTime now;
};

// One repayment row of CREDIT_RETURNS.
struct TCreditReturnRow {
    int loanId = 0;
    QDate date;               // RETURN_DATE
    double principal = 0;     // RETURN_AMOUNT
    double interest = 0;      // RETURN_INTEREST
    QDate chargedTo;          // the day its interest ran to, when not `date`
};

// The expense order of a loan paid out: its amount on its LOAN_DATE.
TBoard CreditLoanOrderBoard(const TCreditPaperHead& h, const TCreditLoanRow& loan, int roNumber);

// The receipt order of one repayment (every row that shares its number):
// the principal and the interest paid, dated on the rows' date; `closes`
// when the repayment ended the credit. `loans` give the days charged, to
// each row's `chargedTo` (a full repayment may charge to another day than
// the one the money came in).
TBoard CreditReturnReceiptBoard(const TCreditPaperHead& h, const QList<TCreditReturnRow>& rows,
                                const QList<TCreditLoanRow>& loans, bool closes, int poNumber);
