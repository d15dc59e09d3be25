#include "AppGlobals.h"
#include "ReportQueries.h"
#include "BaseDM.h"
#include "BusinessUtils.h"
#include "db/DataSet.h"
#include "db/FbStatement.h"
#include "data/EuroViews.h"

#include <QHash>

#include <algorithm>

namespace RepQueries {

QVariant EuroFromParam() { return EuroViews::SinceArg().second; }
// the rules of which amounts are still leva are the windows' (EuroViews); a
// shop that never changed binds no day, and nothing is converted
QString LevaDayIf(const QString& dateExpr) { return QStringLiteral("(%1) = 1").arg(EuroViews::DayInLevaSql(dateExpr)); }
// Without a day of change the parameter is null, the condition is false, and InShopMoney falls to
// its else branch with the stored amount. The cast gives the parameter a type, which a null test
// alone does not state. The argument is the alias CONTRACTS has in the query.
QString LevaContractIf(const QString& a)
{
    return QStringLiteral("((%1) = 1 and cast(:EURO_SINCE_ as date) is not null)").arg(EuroViews::ContractValuesInLevaSql(a));
}
// LOAN has a condition of its own; the other contract amounts in these queries, such as
// ACTIVE_AMOUNT, go by LevaContractIf.
QString LevaLoanIf(const QString& a)
{
    return QStringLiteral("((%1) = 1 and cast(:EURO_SINCE_ as date) is not null)").arg(EuroViews::ContractLoanInLevaSql(a));
}
QString LevaGoodIf(const QString& a) { return QStringLiteral("(%1) = 1").arg(EuroViews::GoodsPricesInLevaSql(a)); }
// Wraps an SQL amount in a case that converts it when levaIf holds. toCent uses the EuroViews
// conversion; without it the amount is divided by the rate and left unrounded, which suits sums
// that must still meet another total. The expression is written into the text twice, so a
// subselect passed here would stand in the query twice.
QString InShopMoney(const QString& expr, const QString& levaIf, bool toCent)
{
    const QString converted = toCent ? EuroViews::InEuroSql(expr)
                                     : QStringLiteral("(%1) / %2").arg(expr, QString::number(kLevaPerEuro, 'g', 10));
    return QStringLiteral("(case when %1 then %2 else (%3) end)").arg(levaIf, converted, expr);
}

QString CreditGoodsValue(const QString& cr, bool toCent)
{
    return InShopMoney(QStringLiteral("(select sum(L.LOAN_ACTIVE_AMOUNT) from CREDIT_LOANS L where L.CREDIT_ID = %1.ID)").arg(cr),
                       LevaDayIf(cr + QStringLiteral(".CONTRACT_END")), toCent);
}

RepFigures::TRowSums StoredRowSums(TBaseDM& dm, const QDate& d1, const QDate& d2, int rows)
{
    RepFigures::TRowSums sums;
    std::unique_ptr<TDataSet> ds(dm.NewDataSet(CashViewSelect(), nullptr));
    ds->setParam(QStringLiteral("D1"), d1);
    ds->setParam(QStringLiteral("D2"), d2);
    ds->setParam(QStringLiteral("NO_BRANCH"), rows < 0 ? 1 : 0);
    ds->setParam(QStringLiteral("THE_BRANCH"), std::max(rows, 0));
    ds->open();
    TCashRowReader reader;
    reader.Resolve(*ds);
    for (int i = 0; i < ds->recordCount(); ++i) {
        const RepFigures::TCashRow r = reader.Read(ds->rowAt(i));
        sums.Add(r, RepFigures::DayCashRow(r));
    }
    return sums;
}

QString CashViewSelect(const QString& extraCondition)
{
    return QStringLiteral(
               "select cast(v.ORDER_DATE as date) as ORDER_DATE, v.OPCODE, v.ID, v.CONTRACT_NO, v.CLIENT_ID, v.CONTRACT_DATE, v.CONTRACT_END,"
               " v.CONTRACT_TERM, v.CURRENCY, v.INTEREST, v.INTEREST_TYPE, v.INTEREST2, v.INTEREST2_TYPE,"
               " v.INTEREST3, v.INTEREST3_TYPE, v.INTEREST4, v.INTEREST4_TYPE, v.ITEM_DESCRIPTION, v.LOAN,"
               " v.ORIG_AMOUNT, v.STATUS, v.REMARKS, v.\"SIGN\", v.BRANCH as BRANCH_ID, v.OVERDUE_INTEREST,"
               " v.OVERPAID_INTEREST,"
               " c.CONTRACT_DATE as CONTRACT_DATE_D, c.CONTRACT_CASHOUT_DATE as CASHOUT_DATE_D, c.MIN_INTEREST, c.MIN_INTEREST2, c.MIN_INTEREST3,"
               " c.OWN_AFTER_DAYS, c.USER_ID, c.INTEREST as TARIFF_RATE, c.INTEREST_TYPE as TARIFF_WAY,"
               " cs.NAME as STATUS_DISPLAY,"
               " coalesce(cl.FIRST_NAME, '') || ' ' || coalesce(cl.MIDDLE_NAME, '') || ' ' || coalesce(cl.LAST_NAME, '')"
               " as CLIENT_DISPLAY, cl.EGN as CLIENT_EGN"
               " from CASH_VIEW v"
               " left join CONTRACTS c on c.ID = v.ID"
               " left join CONTRACT_STATUSES cs on cs.ID = v.STATUS"
               " left join CLIENTS cl on cl.ID = v.CLIENT_ID"
               " where v.ORDER_DATE >= :D1 and v.ORDER_DATE < :D2 and (:NO_BRANCH = 1 or coalesce(v.BRANCH, 0) = :THE_BRANCH)")
           + extraCondition + QStringLiteral(" order by v.ORDER_DATE, v.CONTRACT_NO");
}

// Turns column names into positions for Read, so that no name is searched per row. The positions
// belong to the data set given here; a query with another column order needs a new call.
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
    // The order in these lists is the slot order of rate, way and minimum in TCashRow: slot 0 is
    // INTEREST, slot 3 INTEREST4. There are three minimums, as the fourth charge has none.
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
    // A negative position reads as a null value, so a column that is not there gives 0 or an
    // invalid date instead of a wrong cell.
    auto v = [&row](int i) { return i >= 0 ? row.value(i) : QVariant(); };
    RepFigures::TCashRow r;
    r.opcode = v(iOpcode).toInt();
    // A null would turn into 0, and the cash flow reports, which multiply the amount by the sign,
    // would show no money for the row. It counts as incoming instead.
    r.sign = v(iSign).isNull() ? 1 : v(iSign).toInt();
    r.loan = v(iLoan).toDouble();
    // activeDate takes the view's date, from which the charges run, and contractDate the
    // contract's own, from which DayCashRow counts the overdue fee. Swapping them would change
    // both terms.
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

// Conditions are written so that the server walks only the date range of the
// period: "+ 0" keeps the indexes of branch, status and the other dates out of
// the plans, where they would mean reading the whole table. A principal of a
// contract counts once, however many goods rows its pledge left behind.

namespace {
// A branch's figures at a head office: its rows by its code, its start cash
// as its file brought it (START_CASH2); the statements are the shop's own.
QString inScope(QString sql, int branch)
{
    if (branch <= 0) return sql;
    sql.replace(QStringLiteral("BRANCH_ID + 0 is null"), QStringLiteral("BRANCH_ID + 0 = :BRANCH_"));
    sql.replace(QStringLiteral("from START_CASH s where"), QStringLiteral("from START_CASH2 s where s.BRANCH_ID = :BRANCH_ and"));
    return sql;
}
// the day of the change the rows are read by: a branch's own (docs/currency.md)
QVariant sinceOf(int branch) { return EuroViews::Active() ? QVariant(EuroSinceOf(std::max(branch, 0))) : QVariant(); }

QString periodSql(bool euro)
{
    // the figures of a euro shop are in euro also over days before its change;
    // exactly, not to the cent, so that the end cash still meets the stored
    // start cash of the next day. A shop that never changed reads the plain sums.
    const auto conv = [euro](const QString& e, const QString& leva) { return euro ? InShopMoney(e, leva, false) : e; };
    const auto day = [&conv](const QString& e, const QString& d) { return conv(e, LevaDayIf(d)); };
    const auto own = [&conv](const QString& e) { return conv(e, LevaContractIf(QStringLiteral("c"))); };
    const QString loan = conv(QStringLiteral("c.LOAN"), LevaLoanIf(QStringLiteral("c")));
    const QString active = own(QStringLiteral("c.ACTIVE_AMOUNT"));
    const QString cash = day(QStringLiteral("x.AMOUNT"), QStringLiteral("x.THE_DAY"));
    const QString sold = day(QStringLiteral("g.SOLD_PRICE"), QStringLiteral("g.SOLD_DATE"));
    const QString value = conv(QStringLiteral("g.ITEM_VALUE"), LevaGoodIf(QStringLiteral("g")));
    return QStringLiteral(
        "select"
        " (select %1 from START_CASH s where s.THE_DAY = :D1),"
        " (select sum(%2) from CASH x where x.THE_DAY >= :D1 and x.THE_DAY <= :D2"
        "   and x.BRANCH_ID + 0 is null and x.OPCODE + 0 = 1),"
        " (select sum(%2) from CASH x where x.THE_DAY >= :D1 and x.THE_DAY <= :D2"
        "   and x.BRANCH_ID + 0 is null and x.OPCODE + 0 = 2 and coalesce(x.IS_EXPENSE, 0) = 0),"
        " (select sum(%2) from CASH x where x.THE_DAY >= :D1 and x.THE_DAY <= :D2"
        "   and x.BRANCH_ID + 0 is null and x.OPCODE + 0 = 2 and x.IS_EXPENSE = 1),"
        // SalesSum, SalesGain
        " (select sum(%3) from OBTAINED_GOODS g where g.SOLD_DATE >= :D1 and g.SOLD_DATE < :D2N"
        "   and g.BRANCH_ID + 0 is null and g.SOLD_PRICE + 0 is not null),"
        " (select sum(%3 - coalesce(%4, %5, %8, 0)) from OBTAINED_GOODS g"
        "   left join CONTRACTS c on c.ID = g.CONTRACT_ID"
        "   left join CREDITS cr on c.ID is null and cr.ID = g.CONTRACT_ID"
        "   where g.SOLD_DATE >= :D1 and g.SOLD_DATE < :D2N and g.BRANCH_ID + 0 is null and g.SOLD_PRICE + 0 is not null),"
        // Kredit
        " (select sum(%6) from CONTRACTS c where c.CONTRACT_CASHOUT_DATE >= :D1 and c.CONTRACT_CASHOUT_DATE <= :D2"
        "   and c.BRANCH_ID + 0 is null and c.STATUS + 0 > 1 and c.PASSED_FROM_ID is null),"
        // DebitOld: the principal paid back in the period (PAID_BEFORE_TERM adds up every
        // payment since the contract was signed), then the redemptions
        " (select sum(%7) from CONTRACT_PAYMENTS p join CONTRACTS c on c.ID = p.CONTRACT_ID"
        "   where p.PAYMENT_DATE >= :D1 and p.PAYMENT_DATE <= :D2 and c.BRANCH_ID + 0 is null and c.STATUS + 0 > 1"
        "   and c.CONTRACT_DATE + 0 < :D1),"
        " (select sum(%5) from CONTRACTS c where c.CONTRACT_PAY_DATE >= :D1 and c.CONTRACT_PAY_DATE <= :D2"
        "   and c.BRANCH_ID + 0 is null and c.STATUS + 0 = 3 and c.CONTRACT_DATE + 0 < :D1 and c.PASSED_TO_ID is null),"
        // Cycle
        " (select sum(%6) from CONTRACTS c where c.CONTRACT_PAY_DATE >= :D1 and c.CONTRACT_PAY_DATE <= :D2"
        "   and c.BRANCH_ID + 0 is null and c.STATUS + 0 = 3 and c.CONTRACT_DATE + 0 >= :D1"
        "   and c.PASSED_FROM_ID is null and c.PASSED_TO_ID is null),"
        // NotObtained
        " (select sum(%5) from CONTRACTS c where c.CONTRACT_END >= :D1 and c.CONTRACT_END <= :D2"
        "   and c.BRANCH_ID + 0 is null and c.STATUS + 0 = 4"
        "   and not exists (select 1 from OBTAINED_GOODS g where g.CONTRACT_ID = c.ID)),"
        // Obtained: the contracts whose goods were taken over in the period
        " (select sum(%5) from (select distinct g.CONTRACT_ID from OBTAINED_GOODS g"
        "   where g.OWN_DATE >= :D1 and g.OWN_DATE <= :D2) x"
        "   join CONTRACTS c on c.ID = x.CONTRACT_ID where c.BRANCH_ID + 0 is null),"
        // SoldNew, ObtainedNew, SoldOld, ObtainedOld
        " (select sum(%3) from OBTAINED_GOODS g where g.SOLD_DATE >= :D1 and g.SOLD_DATE <= :D2"
        "   and g.BRANCH_ID + 0 is null and g.SOLD_PRICE + 0 is not null and g.OWN_DATE + 0 >= :D1),"
        " (select sum(%5) from (select distinct g.CONTRACT_ID from OBTAINED_GOODS g"
        "   where g.SOLD_DATE >= :D1 and g.SOLD_DATE <= :D2 and g.BRANCH_ID + 0 is null"
        "   and g.SOLD_PRICE + 0 is not null and g.OWN_DATE + 0 >= :D1) x"
        "   join CONTRACTS c on c.ID = x.CONTRACT_ID where c.BRANCH_ID + 0 is null),"
        " (select sum(%3) from OBTAINED_GOODS g where g.SOLD_DATE >= :D1 and g.SOLD_DATE <= :D2"
        "   and g.BRANCH_ID + 0 is null and g.SOLD_PRICE + 0 is not null and g.OWN_DATE + 0 < :D1),"
        " (select sum(%5) from (select distinct g.CONTRACT_ID from OBTAINED_GOODS g"
        "   where g.SOLD_DATE >= :D1 and g.SOLD_DATE <= :D2 and g.BRANCH_ID + 0 is null"
        "   and g.SOLD_PRICE + 0 is not null and g.OWN_DATE + 0 < :D1) x"
        "   join CONTRACTS c on c.ID = x.CONTRACT_ID where c.BRANCH_ID + 0 is null),"
        // the start cash of the day after the period: the check of the end cash
        " (select %1 from START_CASH s where s.THE_DAY = :D2N),"
        " (select count(*) from START_CASH s where s.THE_DAY = :D2N)"
        " from RDB$DATABASE")
        .arg(day(QStringLiteral("s.CASH"), QStringLiteral("s.THE_DAY")), cash, sold, value, active, loan,
             day(QStringLiteral("p.PAYMENT_LOAN"), QStringLiteral("p.PAYMENT_DATE")),
             euro ? CreditGoodsValue(QStringLiteral("cr"), false)
                  : QStringLiteral("(select sum(L.LOAN_ACTIVE_AMOUNT) from CREDIT_LOANS L where L.CREDIT_ID = cr.ID)"));
}
} // namespace

// Nothing is prepared yet; the first Read does that, when the shop's currency state is known.
TPeriodFiguresReader::TPeriodFiguresReader(TBaseDM& dm) : m_dm(dm) {}
TPeriodFiguresReader::~TPeriodFiguresReader() = default;

RepFigures::TDbFigures TPeriodFiguresReader::Read(const QDate& d1, const QDate& d2, std::optional<double>* nextDayCash,
                                                 int branch)
{
    // prepared once: a report refreshed again and again pays only for the execution
    const bool euro = EuroViews::Active();
    const bool ofBranch = branch > 0;
    if (!m_st || m_euro != euro || m_branch != ofBranch) {
        auto st = std::make_unique<FbStatement>(m_dm.IBTransaction);
        st->prepare(inScope(periodSql(euro), branch));
        m_st = std::move(st);
        m_euro = euro;
        m_branch = ofBranch;
    }
    QVariantList v;
    try {
        m_st->setParam(QStringLiteral("D1"), d1);
        m_st->setParam(QStringLiteral("D2"), d2);
        m_st->setParam(QStringLiteral("D2N"), d2.addDays(1));
        if (euro) m_st->setParam(QStringLiteral("EURO_SINCE_"), sinceOf(branch));
        if (ofBranch) m_st->setParam(QStringLiteral("BRANCH_"), branch);
        m_st->execute();
        if (m_st->fetch()) v = m_st->row();
        m_st->close();
    } catch (...) {
        m_st.reset();   // prepared again next time, on whatever attachment there is then
        throw;
    }
    auto n = [&v](int i) { return v.value(i).toDouble(); };
    if (nextDayCash) *nextDayCash = v.value(17).toInt() > 0 ? std::optional<double>(n(16)) : std::nullopt;
    RepFigures::TDbFigures f;
    f.StartCash = n(0);
    f.CashIn = n(1);
    f.CashOut = n(2);
    f.Expenses = n(3);
    f.SalesSum = n(4);
    f.SalesGain = n(5);
    f.Kredit = n(6);
    f.DebitOld = n(7) + n(8);
    f.Cycle = n(9);
    f.NotObtained = n(10);
    f.Obtained = n(11);
    f.SoldNew = n(12);
    f.ObtainedNew = n(13);
    f.SoldOld = n(14);
    f.ObtainedOld = n(15);
    return f;
}

RepFigures::TDbFigures ReadPeriodFigures(TBaseDM& dm, const QDate& d1, const QDate& d2, int branch)
{
    TPeriodFiguresReader reader(dm);
    return reader.Read(d1, d2, nullptr, branch);
}

namespace {
// The goods in stock at a cut-off day, as three parts that never overlap, each
// read through an index of its own instead of every good the shop ever had:
// unsold and not scrapped (the price's index, its empty values), sold after
// the day (the sale day's index), scrapped unsold after the day (the
// scrapping day's index). `own` compares the day taken into stock with :D,
// `after` the sale and scrapping days; `cols` is what each part selects.
QString stockParts(const QString& cols, const QString& extra, const QString& own, const QString& after,
                   const QString& day, bool distinctRows)
{
    const QString common = QStringLiteral(" and g.BRANCH_ID + 0 is null and g.OWN_DATE + 0 %1 %2").arg(own, day) + extra;
    const QString glue = distinctRows ? QStringLiteral(" union ") : QStringLiteral(" union all ");
    return QStringLiteral("select %1 from OBTAINED_GOODS g where g.SOLD_PRICE is null and g.IS_SCRAPPED + 0 = 0")
               .arg(cols) + common
         + glue
         + QStringLiteral("select %1 from OBTAINED_GOODS g where g.SOLD_DATE %2 %3 and g.SOLD_PRICE + 0 is not null"
                          " and (g.IS_SCRAPPED + 0 = 0 or (g.IS_SCRAPPED + 0 = 1 and g.SCRAP_DATE + 0 %2 %3))")
               .arg(cols, after, day) + common
         + glue
         + QStringLiteral("select %1 from OBTAINED_GOODS g where g.SCRAP_DATE %2 %3 and g.IS_SCRAPPED + 0 = 1"
                          " and g.SOLD_PRICE + 0 is null")
               .arg(cols, after, day) + common;
}

// The stock's value at a cut-off: goods with a value by their value, the
// others by their contract's amount once, the goods of a defaulted credit by
// the money still lent on that credit, once.
QString stockSums(const QString& value, const QString& active, const QString& credit, const QString& own,
                  const QString& after, const QString& day)
{
    const QString withoutValue =
        stockParts(QStringLiteral("g.CONTRACT_ID"), QStringLiteral(" and g.ITEM_VALUE is null"), own, after, day, true);
    return QStringLiteral(" (select sum(x.V) from (")
         + stockParts(value + QStringLiteral(" as V"), QStringLiteral(" and g.ITEM_VALUE is not null"), own, after, day, false)
         + QStringLiteral(") x),")
         + QStringLiteral(" (select sum(%1) from (").arg(active) + withoutValue
         + QStringLiteral(") x join CONTRACTS c on c.ID = x.CONTRACT_ID),")
         + QStringLiteral(" (select sum(%1) from (").arg(credit) + withoutValue
         + QStringLiteral(") x join CREDITS cr on cr.ID = x.CONTRACT_ID"
                          " where not exists (select 1 from CONTRACTS c2 where c2.ID = cr.ID))");
}
} // namespace

void ReadAssetFigures(TBaseDM& dm, const QDate& d1, const QDate& d2, RepFigures::TDbFigures& f, int branch)
{
    // in the shop's currency, each amount to the cent as the change to euro
    // converted what was open then
    const QString active = InShopMoney(QStringLiteral("c.ACTIVE_AMOUNT"), LevaContractIf(QStringLiteral("c")));
    const QString loan = InShopMoney(QStringLiteral("c.LOAN"), LevaLoanIf(QStringLiteral("c")));
    const QString addon = InShopMoney(QStringLiteral("a.PAYMENT_LOAN"), LevaDayIf(QStringLiteral("a.PAYMENT_DATE")));
    const QString value = InShopMoney(QStringLiteral("g.ITEM_VALUE"), LevaGoodIf(QStringLiteral("g")));
    const QString credit = CreditGoodsValue(QStringLiteral("cr"));
    // Every part goes through an index: the contracts open at the start or
    // at the end are read once (status, paid-out day) for all three contract
    // figures, their additional loans by contract; the goods as in
    // stockParts; the scrapped goods by their scrapping day.
    static const QString kOwnSql = QStringLiteral(
        "select"
        // StartActives: open at the start (still active, or closed on D1 or later)
        " sum(case when (c.CONTRACT_PAY_DATE >= :D1 or c.STATUS = 2) and c.CONTRACT_DATE < :D1 then %1 end),"
        // EndActives: the loan with the additional loans paid by D2, or the active amount after a payment
        " sum(case when (c.CONTRACT_PAY_DATE > :D2 or c.STATUS = 2) and c.CONTRACT_DATE <= :D2 then"
        "   case when c.PAID_BEFORE_TERM_DATE is null or c.PAID_BEFORE_TERM_DATE > :D2 then %2 else %1 end end),"
        " sum(case when (c.CONTRACT_PAY_DATE > :D2 or c.STATUS = 2) and c.CONTRACT_DATE <= :D2"
        "   and (c.PAID_BEFORE_TERM_DATE is null or c.PAID_BEFORE_TERM_DATE > :D2) then"
        "   (select sum(%3) from CONTRACT_ADDONS a where a.CONTRACT_ID = c.ID and a.PAYMENT_DATE + 0 <= :D2) end),"
        // StartStock, EndStock
        "%4,%5,"
        // Scrapped
        " (select sum(%1) from (select distinct g.CONTRACT_ID from OBTAINED_GOODS g"
        "   where g.SCRAP_DATE >= :D1 and g.SCRAP_DATE <= :D2 and g.IS_SCRAPPED + 0 = 1 and g.BRANCH_ID + 0 is null) x"
        "   join CONTRACTS c on c.ID = x.CONTRACT_ID),"
        // StartActives goes on: the active amount is today's; what was paid back from D1 on
        // was still owed at the start, what was added from D1 on was not yet
        " (select sum(%6) from CONTRACT_PAYMENTS p join CONTRACTS c on c.ID = p.CONTRACT_ID"
        "   where p.PAYMENT_DATE >= :D1 and (c.CONTRACT_PAY_DATE >= :D1 or c.STATUS = 2)"
        "   and c.CONTRACT_DATE + 0 < :D1 and c.BRANCH_ID + 0 is null),"
        " (select sum(%3) from CONTRACT_ADDONS a join CONTRACTS c on c.ID = a.CONTRACT_ID"
        "   where a.PAYMENT_DATE >= :D1 and (c.CONTRACT_PAY_DATE >= :D1 or c.STATUS = 2)"
        "   and c.CONTRACT_DATE + 0 < :D1 and c.BRANCH_ID + 0 is null)"
        // the contracts any of the three contract figures takes
        " from CONTRACTS c where (c.CONTRACT_PAY_DATE >= :DLOW or c.STATUS = 2) and c.CONTRACT_DATE + 0 <= :DHIGH"
        " and c.BRANCH_ID + 0 is null")
        .arg(active, loan, addon,
             stockSums(value, active, credit, QStringLiteral("<"), QStringLiteral(">="), QStringLiteral(":D1")),
             stockSums(value, active, credit, QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(":D2")),
             InShopMoney(QStringLiteral("p.PAYMENT_LOAN"), LevaDayIf(QStringLiteral("p.PAYMENT_DATE"))));
    static const QString kBranchSql = inScope(kOwnSql, 1);
    QList<std::pair<QString, QVariant>> args = {
        {QStringLiteral("D1"), d1}, {QStringLiteral("D2"), d2}, {QStringLiteral("DLOW"), std::min(d1, d2.addDays(1))},
        {QStringLiteral("DHIGH"), std::max(d1.addDays(-1), d2)}, {QStringLiteral("EURO_SINCE_"), sinceOf(branch)}};
    if (branch > 0) args.append({QStringLiteral("BRANCH_"), branch});
    const QVariantList v = dm.SelectValues(branch > 0 ? kBranchSql : kOwnSql, args);
    auto n = [&v](int i) { return v.value(i).toDouble(); };
    f.StartActives = roundx(2, n(0) + n(10) - n(11));
    f.EndActives = n(1) + n(2);
    f.StartStock = n(3) + n(4) + n(5);
    f.EndStock = n(6) + n(7) + n(8);
    f.Scrapped = n(9);
}

RepFigures::TDbFigures ReadDayFigures(TBaseDM& dm, const QDate& d1, const QDate& d2, int branch)
{
    RepFigures::TDbFigures f = ReadPeriodFigures(dm, d1, d2, branch);
    ReadAssetFigures(dm, d1, d2, f, branch);
    return f;
}

// nullopt means that the day has no row, which CheckEndCash shows as missing, while a stored 0
// comes back as 0. The amount is returned as stored, without conversion.
std::optional<double> StoredStartCash(TBaseDM& dm, const QDate& day)
{
    const QVariantList v = dm.SelectValues(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"),
                                           {{QStringLiteral("D"), day}});
    if (v.isEmpty()) return std::nullopt;
    return v.value(0).toDouble();
}

// Gives one point per day from the first day to the last or today, whichever is earlier, also for
// days without movements. An invalid, reversed or wholly future range gives an empty list.
QList<TDayFlowPoint> DailyFlow(TBaseDM& dm, const QDate& from, const QDate& to)
{
    QList<TDayFlowPoint> out;
    if (!from.isValid() || !to.isValid() || to < from) return out;
    // days still to come have no money yet: the chart ends today
    const QDate last = std::min(to, QDate::currentDate());
    if (last < from) return out;
    // One day past the range. The start cash query includes it, since the start of that day is the
    // end of the last one; the money-out query stops before it.
    const QDate end = to.addDays(1);
    // Keyed by Julian day number, so that jd + 1 is the next day across the end of a month or year
    // too.
    QHash<qint64, double> start, paidOut;
    for (const QVariantList& r : dm.SelectRows(QStringLiteral("select THE_DAY, CASH from START_CASH"
                                                              " where THE_DAY >= :D1 and THE_DAY <= :D2"),
                                               {{QStringLiteral("D1"), from}, {QStringLiteral("D2"), end}}))
        // the days before a shop's change to euro are shown in euro too
        start.insert(r.value(0).toDate().toJulianDay(), AmountInShopCurrency(r.value(1).toDouble(), r.value(0).toDate()));
    // money out: loans and additional loans paid out, credits paid out, withdrawals and expenses,
    // each from its own table by its indexed date, as the end-of-day balance reads them
    for (const QVariantList& r : dm.SelectRows(
             QStringLiteral(
                 "select x.D, sum(x.A) from ("
                 " select c.CONTRACT_CASHOUT_DATE as D, c.LOAN as A from CONTRACTS c"
                 "  where c.CONTRACT_CASHOUT_DATE >= :D1 and c.CONTRACT_CASHOUT_DATE < :D2"
                 "  and c.STATUS + 0 > 1 and c.PASSED_FROM_ID is null and c.BRANCH_ID + 0 is null"
                 " union all select ad.PAYMENT_DATE, ad.PAYMENT_LOAN from CONTRACT_ADDONS ad"
                 "  join CONTRACTS c on c.ID = ad.CONTRACT_ID"
                 "  where ad.PAYMENT_DATE >= :D1 and ad.PAYMENT_DATE < :D2 and c.STATUS + 0 > 1 and c.BRANCH_ID + 0 is null"
                 " union all select cast(l.LOAN_DATE as date), l.LOAN_AMOUNT from CREDIT_LOANS l"
                 "  join CREDITS cr on cr.ID = l.CREDIT_ID"
                 "  where l.LOAN_DATE >= :D1 and l.LOAN_DATE < :D2 and cr.STATUS + 0 > 1 and cr.BRANCH_ID + 0 is null"
                 " union all select cs.THE_DAY, cs.AMOUNT from CASH cs"
                 "  where cs.THE_DAY >= :D1 and cs.THE_DAY < :D2 and cs.OPCODE + 0 = 2 and cs.BRANCH_ID + 0 is null"
                 ") x group by x.D"),
             {{QStringLiteral("D1"), from}, {QStringLiteral("D2"), end}}))
        paidOut[r.value(0).toDate().toJulianDay()] += AmountInShopCurrency(r.value(1).toDouble(), r.value(0).toDate());
    // A day's end cash is the stored start of the next day; where there is none, the server
    // procedure is called for that day, one query per gap. Money in is then derived: a start of
    // 500, an end of 650 and 200 paid out give 650 - 500 + 200 = 350.
    for (QDate d = from; d <= last; d = d.addDays(1)) {
        TDayFlowPoint p;
        p.day = d;
        const qint64 jd = d.toJulianDay();
        // the next day's start cash is this day's end; where it is not written yet the server computes it
        p.endCash = start.contains(jd + 1)
                        ? start.value(jd + 1)
                        : AmountInShopCurrency(dm.SelectValue(QStringLiteral("select THE_CASH from GET_END_OF_THE_DAY_CASH(:D)"),
                                                              {{QStringLiteral("D"), d}})
                                                   .toDouble(),
                                               d);
        // A day without payments is not in the hash and reads as 0.
        p.out = paidOut.value(jd);
        // what came in is what the till grew by, plus what left it
        p.in = p.endCash - start.value(jd) + p.out;
        out << p;
    }
    return out;
}

} // namespace RepQueries
