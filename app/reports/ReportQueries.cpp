#include "ReportQueries.h"
#include "BaseDM.h"
#include "db/DataSet.h"

#include <QHash>

namespace RepQueries {

QString CashViewSelect(const QString& extraCondition)
{
    return QStringLiteral(
               "select cast(v.ORDER_DATE as date) as ORDER_DATE, v.OPCODE, v.ID, v.CONTRACT_NO, v.CLIENT_ID, v.CONTRACT_DATE, v.CONTRACT_END,"
               " v.CONTRACT_TERM, v.CURRENCY, v.INTEREST, v.INTEREST_TYPE, v.INTEREST2, v.INTEREST2_TYPE,"
               " v.INTEREST3, v.INTEREST3_TYPE, v.INTEREST4, v.INTEREST4_TYPE, v.ITEM_DESCRIPTION, v.LOAN,"
               " v.ORIG_AMOUNT, v.STATUS, v.REMARKS, v.\"SIGN\", v.BRANCH as BRANCH_ID, v.OVERDUE_INTEREST,"
               " v.OVERPAID_INTEREST,"
               " c.CONTRACT_DATE as CONTRACT_DATE_D, c.MIN_INTEREST, c.MIN_INTEREST2, c.MIN_INTEREST3,"
               " c.OWN_AFTER_DAYS, c.USER_ID,"
               " cs.NAME as STATUS_DISPLAY,"
               " coalesce(cl.FIRST_NAME, '') || ' ' || coalesce(cl.MIDDLE_NAME, '') || ' ' || coalesce(cl.LAST_NAME, '')"
               " as CLIENT_DISPLAY, cl.EGN as CLIENT_EGN"
               " from CASH_VIEW v"
               " left join CONTRACTS c on c.ID = v.ID"
               " left join CONTRACT_STATUSES cs on cs.ID = v.STATUS"
               " left join CLIENTS cl on cl.ID = v.CLIENT_ID"
               " where v.ORDER_DATE >= :D1 and v.ORDER_DATE < :D2 and (:NO_BRANCH = 1 or v.BRANCH = :THE_BRANCH)")
           + extraCondition + QStringLiteral(" order by v.ORDER_DATE, v.CONTRACT_NO");
}

void TCashRowReader::Resolve(const TDataSet& ds)
{
    auto ix = [&ds](const char* n) { return ds.fieldIndex(QLatin1String(n)); };
    iOpcode = ix("OPCODE");
    iSign = ix("SIGN");
    iLoan = ix("LOAN");
    iActive = ix("CONTRACT_DATE");
    iOwn = ix("CONTRACT_DATE_D");
    iEnd = ix("CONTRACT_END");
    iTerm = ix("CONTRACT_TERM");
    iOwnAfter = ix("OWN_AFTER_DAYS");
    iOverdue = ix("OVERDUE_INTEREST");
    iOverpaid = ix("OVERPAID_INTEREST");
    const char* rates[] = {"INTEREST", "INTEREST2", "INTEREST3", "INTEREST4"};
    const char* ways[] = {"INTEREST_TYPE", "INTEREST2_TYPE", "INTEREST3_TYPE", "INTEREST4_TYPE"};
    const char* mins[] = {"MIN_INTEREST", "MIN_INTEREST2", "MIN_INTEREST3"};
    for (int k = 0; k < 4; ++k) {
        iRate[k] = ix(rates[k]);
        iWay[k] = ix(ways[k]);
    }
    for (int k = 0; k < 3; ++k) iMin[k] = ix(mins[k]);
    m_resolved = true;
}

RepFigures::TCashRow TCashRowReader::Read(const QVariantList& row) const
{
    auto v = [&row](int i) { return i >= 0 ? row.value(i) : QVariant(); };
    RepFigures::TCashRow r;
    r.opcode = v(iOpcode).toInt();
    r.sign = v(iSign).isNull() ? 1 : v(iSign).toInt();
    r.loan = v(iLoan).toDouble();
    r.activeDate = v(iActive).toDate();
    r.contractDate = v(iOwn).toDate();
    r.contractEnd = v(iEnd).toDate();
    r.term = v(iTerm).toInt();
    r.ownAfterDays = v(iOwnAfter).toInt();
    r.overdue = v(iOverdue).toDouble();
    r.overpaid = v(iOverpaid).toDouble();
    for (int k = 0; k < 4; ++k) {
        r.rate[size_t(k)] = v(iRate[k]).toDouble();
        // an empty way charges nothing
        r.way[size_t(k)] = v(iWay[k]).isNull() ? -1 : v(iWay[k]).toInt();
    }
    for (int k = 0; k < 3; ++k) r.minimum[size_t(k)] = v(iMin[k]).toDouble();
    return r;
}

RepFigures::TDbFigures ReadDayFigures(TBaseDM& dm, const QDate& d1, const QDate& d2)
{
    // One statement: every figure is a sub-select over indexed date ranges.
    // A principal of a contract counts once, however many goods rows its
    // pledge left behind.
    static const QString kSql = QStringLiteral(
        "select"
        " (select s.CASH from START_CASH s where s.THE_DAY = :D1),"
        " (select sum(x.AMOUNT) from CASH x where x.BRANCH_ID is null and x.OPCODE = 1"
        "   and x.THE_DAY >= :D1 and x.THE_DAY <= :D2),"
        " (select sum(x.AMOUNT) from CASH x where x.BRANCH_ID is null and x.OPCODE = 2"
        "   and coalesce(x.IS_EXPENSE, 0) = 0 and x.THE_DAY >= :D1 and x.THE_DAY <= :D2),"
        " (select sum(x.AMOUNT) from CASH x where x.BRANCH_ID is null and x.OPCODE = 2"
        "   and x.IS_EXPENSE = 1 and x.THE_DAY >= :D1 and x.THE_DAY <= :D2),"
        // StartActives
        " (select sum(c.ACTIVE_AMOUNT) from CONTRACTS c where c.BRANCH_ID is null and c.CONTRACT_DATE < :D1"
        "   and (c.CONTRACT_PAY_DATE >= :D1 or c.STATUS = 2)),"
        // EndActives: the loan and the additional loans paid by D2, or the active amount after a payment
        " (select sum(case when c.PAID_BEFORE_TERM_DATE is null or c.PAID_BEFORE_TERM_DATE > :D2"
        "   then c.LOAN + coalesce((select sum(a.PAYMENT_LOAN) from CONTRACT_ADDONS a"
        "     where a.CONTRACT_ID = c.ID and a.PAYMENT_DATE <= :D2), 0)"
        "   else c.ACTIVE_AMOUNT end)"
        "   from CONTRACTS c where c.BRANCH_ID is null and c.CONTRACT_DATE <= :D2"
        "   and (c.CONTRACT_PAY_DATE > :D2 or c.STATUS = 2)),"
        // StartStock: goods with a value by their value, the others by their contract's amount once
        " (select sum(g.ITEM_VALUE) from OBTAINED_GOODS g where g.BRANCH_ID is null and g.ITEM_VALUE is not null"
        "   and g.OWN_DATE < :D1 and (g.SOLD_PRICE is null or g.SOLD_DATE >= :D1)"
        "   and (g.IS_SCRAPPED = 0 or (g.IS_SCRAPPED = 1 and g.SCRAP_DATE >= :D1))),"
        " (select sum(c.ACTIVE_AMOUNT) from CONTRACTS c where exists (select 1 from OBTAINED_GOODS g"
        "   where g.CONTRACT_ID = c.ID and g.BRANCH_ID is null and g.ITEM_VALUE is null"
        "   and g.OWN_DATE < :D1 and (g.SOLD_PRICE is null or g.SOLD_DATE >= :D1)"
        "   and (g.IS_SCRAPPED = 0 or (g.IS_SCRAPPED = 1 and g.SCRAP_DATE >= :D1)))),"
        // EndStock
        " (select sum(g.ITEM_VALUE) from OBTAINED_GOODS g where g.BRANCH_ID is null and g.ITEM_VALUE is not null"
        "   and g.OWN_DATE <= :D2 and (g.SOLD_PRICE is null or g.SOLD_DATE > :D2)"
        "   and (g.IS_SCRAPPED = 0 or (g.IS_SCRAPPED = 1 and g.SCRAP_DATE > :D2))),"
        " (select sum(c.ACTIVE_AMOUNT) from CONTRACTS c where exists (select 1 from OBTAINED_GOODS g"
        "   where g.CONTRACT_ID = c.ID and g.BRANCH_ID is null and g.ITEM_VALUE is null"
        "   and g.OWN_DATE <= :D2 and (g.SOLD_PRICE is null or g.SOLD_DATE > :D2)"
        "   and (g.IS_SCRAPPED = 0 or (g.IS_SCRAPPED = 1 and g.SCRAP_DATE > :D2)))),"
        // SalesSum, SalesGain
        " (select sum(g.SOLD_PRICE) from OBTAINED_GOODS g where g.BRANCH_ID is null and g.SOLD_PRICE is not null"
        "   and g.SOLD_DATE >= :D1 and g.SOLD_DATE < :D2N),"
        " (select sum(g.SOLD_PRICE - coalesce(g.ITEM_VALUE, c.ACTIVE_AMOUNT, 0)) from OBTAINED_GOODS g"
        "   left join CONTRACTS c on c.ID = g.CONTRACT_ID"
        "   where g.BRANCH_ID is null and g.SOLD_PRICE is not null and g.SOLD_DATE >= :D1 and g.SOLD_DATE < :D2N),"
        // Scrapped
        " (select sum(c.ACTIVE_AMOUNT) from CONTRACTS c where exists (select 1 from OBTAINED_GOODS g"
        "   where g.CONTRACT_ID = c.ID and g.BRANCH_ID is null and g.IS_SCRAPPED = 1"
        "   and g.SCRAP_DATE >= :D1 and g.SCRAP_DATE <= :D2)),"
        // Kredit
        " (select sum(c.LOAN) from CONTRACTS c where c.BRANCH_ID is null and c.STATUS > 1"
        "   and c.CONTRACT_CASHOUT_DATE >= :D1 and c.CONTRACT_CASHOUT_DATE <= :D2 and c.PASSED_FROM_ID is null),"
        // DebitOld
        " (select sum(c.PAID_BEFORE_TERM) from CONTRACTS c where c.BRANCH_ID is null and c.STATUS > 1"
        "   and c.PAID_BEFORE_TERM_DATE >= :D1 and c.PAID_BEFORE_TERM_DATE <= :D2 and c.CONTRACT_DATE < :D1),"
        " (select sum(c.ACTIVE_AMOUNT) from CONTRACTS c where c.BRANCH_ID is null and c.STATUS = 3"
        "   and c.CONTRACT_PAY_DATE >= :D1 and c.CONTRACT_PAY_DATE <= :D2 and c.CONTRACT_DATE < :D1"
        "   and c.PASSED_TO_ID is null),"
        // Cycle
        " (select sum(c.LOAN) from CONTRACTS c where c.BRANCH_ID is null and c.STATUS = 3"
        "   and c.CONTRACT_PAY_DATE >= :D1 and c.CONTRACT_PAY_DATE <= :D2 and c.CONTRACT_DATE >= :D1"
        "   and c.PASSED_FROM_ID is null and c.PASSED_TO_ID is null),"
        // NotObtained
        " (select sum(c.ACTIVE_AMOUNT) from CONTRACTS c where c.BRANCH_ID is null and c.STATUS = 4"
        "   and c.CONTRACT_END >= :D1 and c.CONTRACT_END <= :D2"
        "   and not exists (select 1 from OBTAINED_GOODS g where g.CONTRACT_ID = c.ID)),"
        // Obtained
        " (select sum(c.ACTIVE_AMOUNT) from CONTRACTS c where c.BRANCH_ID is null and exists"
        "   (select 1 from OBTAINED_GOODS g where g.CONTRACT_ID = c.ID and g.OWN_DATE >= :D1 and g.OWN_DATE <= :D2)),"
        // SoldNew, ObtainedNew, SoldOld, ObtainedOld
        " (select sum(g.SOLD_PRICE) from OBTAINED_GOODS g where g.BRANCH_ID is null and g.SOLD_PRICE is not null"
        "   and g.SOLD_DATE >= :D1 and g.SOLD_DATE <= :D2 and g.OWN_DATE >= :D1),"
        " (select sum(c.ACTIVE_AMOUNT) from CONTRACTS c where c.BRANCH_ID is null and exists"
        "   (select 1 from OBTAINED_GOODS g where g.CONTRACT_ID = c.ID and g.BRANCH_ID is null"
        "   and g.SOLD_PRICE is not null and g.SOLD_DATE >= :D1 and g.SOLD_DATE <= :D2 and g.OWN_DATE >= :D1)),"
        " (select sum(g.SOLD_PRICE) from OBTAINED_GOODS g where g.BRANCH_ID is null and g.SOLD_PRICE is not null"
        "   and g.SOLD_DATE >= :D1 and g.SOLD_DATE <= :D2 and g.OWN_DATE < :D1),"
        " (select sum(c.ACTIVE_AMOUNT) from CONTRACTS c where c.BRANCH_ID is null and exists"
        "   (select 1 from OBTAINED_GOODS g where g.CONTRACT_ID = c.ID and g.BRANCH_ID is null"
        "   and g.SOLD_PRICE is not null and g.SOLD_DATE >= :D1 and g.SOLD_DATE <= :D2 and g.OWN_DATE < :D1))"
        " from RDB$DATABASE");
    const QVariantList v = dm.SelectValues(kSql, {{QStringLiteral("D1"), d1},
                                                  {QStringLiteral("D2"), d2},
                                                  {QStringLiteral("D2N"), d2.addDays(1)}});
    auto n = [&v](int i) { return v.value(i).toDouble(); };
    RepFigures::TDbFigures f;
    f.StartCash = n(0);
    f.CashIn = n(1);
    f.CashOut = n(2);
    f.Expenses = n(3);
    f.StartActives = n(4);
    f.EndActives = n(5);
    f.StartStock = n(6) + n(7);
    f.EndStock = n(8) + n(9);
    f.SalesSum = n(10);
    f.SalesGain = n(11);
    f.Scrapped = n(12);
    f.Kredit = n(13);
    f.DebitOld = n(14) + n(15);
    f.Cycle = n(16);
    f.NotObtained = n(17);
    f.Obtained = n(18);
    f.SoldNew = n(19);
    f.ObtainedNew = n(20);
    f.SoldOld = n(21);
    f.ObtainedOld = n(22);
    return f;
}

std::optional<double> StoredStartCash(TBaseDM& dm, const QDate& day)
{
    const QVariantList v = dm.SelectValues(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"),
                                           {{QStringLiteral("D"), day}});
    if (v.isEmpty()) return std::nullopt;
    return v.value(0).toDouble();
}

QList<TDayFlowPoint> DailyFlow(TBaseDM& dm, const QDate& from, const QDate& to)
{
    QList<TDayFlowPoint> out;
    if (!from.isValid() || !to.isValid() || to < from) return out;
    const QDate end = to.addDays(1);
    QHash<qint64, double> start, paidOut;
    for (const QVariantList& r : dm.SelectRows(QStringLiteral("select THE_DAY, CASH from START_CASH"
                                                              " where THE_DAY >= :D1 and THE_DAY <= :D2"),
                                               {{QStringLiteral("D1"), from}, {QStringLiteral("D2"), end}}))
        start.insert(r.value(0).toDate().toJulianDay(), r.value(1).toDouble());
    // money out: loans and additional loans paid out, credits paid out, withdrawals and expenses
    for (const QVariantList& r :
         dm.SelectRows(QStringLiteral("select v.ORDER_DATE, v.LOAN from CASH_VIEW v where v.ORDER_DATE >= :D1"
                                      " and v.ORDER_DATE < :D2 and v.\"SIGN\" < 0 and v.BRANCH is null"),
                       {{QStringLiteral("D1"), from}, {QStringLiteral("D2"), end}}))
        paidOut[r.value(0).toDate().toJulianDay()] += r.value(1).toDouble();
    for (const QVariantList& r :
         dm.SelectRows(QStringLiteral("select THE_DAY, sum(AMOUNT) from CASH where BRANCH_ID is null and OPCODE = 2"
                                      " and THE_DAY >= :D1 and THE_DAY < :D2 group by THE_DAY"),
                       {{QStringLiteral("D1"), from}, {QStringLiteral("D2"), end}}))
        paidOut[r.value(0).toDate().toJulianDay()] += r.value(1).toDouble();
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        TDayFlowPoint p;
        p.day = d;
        const qint64 jd = d.toJulianDay();
        // the next day's start cash is this day's end; where it is not written yet the server computes it
        p.endCash = start.contains(jd + 1)
                        ? start.value(jd + 1)
                        : dm.SelectValue(QStringLiteral("select THE_CASH from GET_END_OF_THE_DAY_CASH(:D)"),
                                         {{QStringLiteral("D"), d}})
                              .toDouble();
        p.out = paidOut.value(jd);
        // what came in is what the till grew by, plus what left it
        p.in = p.endCash - start.value(jd) + p.out;
        out << p;
    }
    return out;
}

} // namespace RepQueries
