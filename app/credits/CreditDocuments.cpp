#include "CreditDocuments.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"

#include <algorithm>

namespace {
void put(TBoard& b, const QString& prefix, const char* name, const QVariant& v) { b.append({prefix + QLatin1String(name), v}); }
} // namespace

TBoard CreditLoanOrderBoard(const TCreditPaperHead& h, const TCreditLoanRow& loan, int roNumber)
{
    const QString P = QStringLiteral("RORDER::");
    TBoard b;
    put(b, P, "CLIENT_NAME", h.clientName);
    put(b, P, "CLIENT_ADDRESS", QStringLiteral("гр.") + h.clientCity + QStringLiteral(", ") + h.clientAddress);
    put(b, P, "CONTRACT_NO", h.creditNo);
    put(b, P, "CONTRACT_DATE", OrderDateText(h.creditDate));
    put(b, P, "LOAN", MoneyText(loan.amount));
    put(b, P, "LOAN_SPELL", MoneyInWords(loan.amount));
    put(b, P, "CLIENT_LKNO", h.passNo);
    put(b, P, "CLIENT_MVR_CITY", h.passCity);
    put(b, P, "CLIENT_LK_DATE", FormatDate(h.passDate));
    put(b, P, "RONUMBER", PadNumber(roNumber));
    // the cash book pays the loan out on its own date
    put(b, P, "NOW_DATE", OrderDateText(loan.date));
    put(b, P, "NOW_TIME", h.now.toString(QStringLiteral("hh:mm:ss")));
    put(b, P, "TITLE", QStringLiteral("Заем по кредит №"));
    return b;
}

TBoard CreditReturnReceiptBoard(const TCreditPaperHead& h, const QList<TCreditReturnRow>& rows,
                                const QList<TCreditLoanRow>& loans, bool closes, int poNumber)
{
    const QString P = QStringLiteral("PORDER::");
    double principal = 0, interest = 0;
    int days = 0;
    QDate date;
    for (const TCreditReturnRow& r : rows) {
        principal = roundx(2, principal + r.principal);
        interest = roundx(2, interest + r.interest);
        date = r.date;
        for (const TCreditLoanRow& l : loans)
            if (l.id == r.loanId)
                days = std::max(days, CreditLoanDays(l, r.chargedTo.isValid() ? r.chargedTo : r.date));
    }
    const double paid = roundx(2, principal + interest);
    TBoard b;
    put(b, P, "TITLE", QStringLiteral("Плащане по кредит № "));
    put(b, P, "CLIENT_NAME", h.clientName);
    put(b, P, "CONTRACT_NO", QString::number(h.creditNo));
    put(b, P, "CONTRACT_DATE", OrderDateText(h.creditDate));
    put(b, P, "NOW_DATE", OrderDateText(date));
    put(b, P, "NOW_TIME", h.now.toString(QStringLiteral("hh:mm:ss")));
    put(b, P, "DAYS", QString::number(days));
    put(b, P, "INTEREST", MoneyText(interest));
    put(b, P, "LOANPRINCIPAL", principal);
    put(b, P, "SUMMARYPAID", MoneyText(paid));
    put(b, P, "SUMMARYPAIDSPELL", MoneyInWords(paid));
    put(b, P, "PMT_DATE", OrderDateText(date));
    put(b, P, "PONUMBER", PadNumber(poNumber));
    put(b, P, "COMPLETE", closes ? QStringLiteral("Кредитът е изплатен и приключен.") : QStringLiteral("Кредитът е частично изплатен."));
    return b;
}
