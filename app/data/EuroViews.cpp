#include "data/EuroViews.h"

#include "AppGlobals.h"
#include "BaseDM.h"
#include "BusinessUtils.h"
#include "money/ChargeRules.h"
#include "money/ContractDues.h"
#include "db/DataSet.h"

#include <array>

namespace EuroViews {

namespace {
int g_levaView = 0;
}

bool Active()
{
    return g_levaView == 0 && ShopCurrency() == CURRENCY_EURO && EuroSince().isValid();
}

TLevaView::TLevaView(bool on) : m_on(on && Active())
{
    if (!m_on) return;
    m_currency.emplace(EuroSince().addDays(-1));   // a leva day's symbol and words
    ++g_levaView;
}

TLevaView::~TLevaView()
{
    if (m_on) --g_levaView;
}

bool ContractValuesInLeva(const QVariant& currency)
{
    return Active() && (currency.isNull() ? 1 : currency.toInt()) != CURRENCY_EURO;
}

namespace {
int branchOf(const QVariant& branch) { return branch.isNull() ? 0 : branch.toInt(); }
}

bool ContractLoanInLeva(const QVariant& currency, const QVariant& status, const QDate& cashout, const QVariant& branch)
{
    if (!Active()) return false;
    if (ContractValuesInLeva(currency)) return true;
    return status.toInt() != CONTRACT_STATUS_DRAFT && cashout.isValid() && cashout < EuroSinceOf(branchOf(branch));
}

bool GoodsPricesInLeva(const QVariant& soldPrice, const QDate& soldDate, const QVariant& isScrapped,
                       const QDate& scrapDate, const QVariant& branch)
{
    if (!Active()) return false;
    const QDate e = EuroSinceOf(branchOf(branch));
    return (!soldPrice.isNull() && soldDate.isValid() && soldDate < e)
           || (isScrapped.toInt() == 1 && scrapDate.isValid() && scrapDate < e);
}

bool DayInLeva(const QDate& day, const QVariant& branch)
{
    return IsLevaDayOfEuroShop(day, branchOf(branch));
}

QVariant Shown(const QVariant& amount, bool inLeva)
{
    if (!inLeva || amount.isNull()) return amount;
    return LevaToEuro(amount.toDouble());
}

QString ContractValuesInLevaSql(const QString& c)
{
    return QStringLiteral("case when coalesce(%1.CURRENCY, 1) <> 2 then 1 else 0 end").arg(c);
}

QString ContractLoanInLevaSql(const QString& c)
{
    return QStringLiteral("case when coalesce(%1.CURRENCY, 1) <> 2 or (%1.STATUS <> 1 and "
                          "coalesce(%1.CONTRACT_CASHOUT_DATE, %1.CONTRACT_DATE) < cast(:EURO_SINCE_ as date)) "
                          "then 1 else 0 end")
        .arg(c);
}

QString GoodsPricesInLevaSql(const QString& g)
{
    return QStringLiteral("case when (%1.SOLD_PRICE is not null and %1.SOLD_DATE < cast(:EURO_SINCE_ as date)) or "
                          "(%1.IS_SCRAPPED = 1 and %1.SCRAP_DATE < cast(:EURO_SINCE_ as date)) then 1 else 0 end")
        .arg(g);
}

QString DayInLevaSql(const QString& dayColumn)
{
    return QStringLiteral("case when %1 < cast(:EURO_SINCE_ as date) then 1 else 0 end").arg(dayColumn);
}

QString InEuroSql(const QString& leva)
{
    static_assert(kLevaPerEuro == 1.95583, "the divisor of the statements");
    return QStringLiteral("ROUNDX(2, (%1) / 1.95583e0)").arg(leva);
}

std::pair<QString, QVariant> SinceArg()
{
    return {QStringLiteral("EURO_SINCE_"), Active() ? QVariant(EuroSince()) : QVariant()};
}

double SumShown(TBaseDM& dm, const QString& rows, QList<std::pair<QString, QVariant>> args)
{
    bool bound = false;
    for (const auto& a : args) bound = bound || a.first == QLatin1String("EURO_SINCE_");
    if (!bound && rows.contains(QLatin1String(":EURO_SINCE_"))) args.append(SinceArg());
    const bool euro = Active();
    // a shop that never changed has nothing to convert: the engine adds it up
    if (!euro)
        return roundx(2, dm.SelectValue(QStringLiteral("select sum(X_) from (%1) T_ (X_, L_)").arg(rows), args).toDouble());
    double sum = 0;
    for (const QVariantList& r :
         dm.SelectRows(QStringLiteral("select X_, L_, count(*) from (%1) T_ (X_, L_) group by X_, L_").arg(rows), args)) {
        if (r.value(0).isNull()) continue;
        const double x = r.value(0).toDouble();
        sum += (euro && r.value(1).toInt() == 1 ? LevaToEuro(x) : x) * r.value(2).toDouble();
    }
    return roundx(2, sum);
}

void ShowContractRowsInEuro(TDataSet* ds)
{
    ds->setRowTransform([](const TDataSet& d, QVariantList& row) {
        if (!Active()) return;
        const auto at = [&](const char* name) { return d.fieldIndex(QLatin1String(name)); };
        const auto convert = [&](int i) {
            if (i >= 0 && i < row.size() && !row[i].isNull()) row[i] = LevaToEuro(row[i].toDouble());
        };
        const QVariant currency = row.value(at("CURRENCY"));
        const QVariant status = row.value(at("STATUS"));
        QDate cashout = row.value(at("CONTRACT_CASHOUT_DATE")).toDate();
        if (!cashout.isValid()) cashout = row.value(at("CONTRACT_DATE")).toDate();   // paid out the day it was made
        if (ContractLoanInLeva(currency, status, cashout, row.value(at("BRANCH_ID")))) convert(at("LOAN"));
        if (!ContractValuesInLeva(currency)) return;
        for (const char* f : {"ACTIVE_AMOUNT", "MIN_INTEREST", "MIN_INTEREST2", "MIN_INTEREST3", "MIN_INTEREST4",
                              "OVERDUE_INTEREST", "OVERPAID_INTEREST", "PAID_BEFORE_TERM", "PAY_BEFORE_TERM_INTEREST"})
            convert(at(f));
        // a rate in money (per day or once) is an amount; a percentage is not
        static const std::array<std::pair<const char*, const char*>, 4> rates = {
            {{"INTEREST", "INTEREST_TYPE"}, {"INTEREST2", "INTEREST2_TYPE"}, {"INTEREST3", "INTEREST3_TYPE"},
             {"INTEREST4", "INTEREST4_TYPE"}}};
        for (const auto& [rate, way] : rates) {
            const int w = row.value(at(way)).toInt();
            if (w == CHARGE_LEVA_PER_DAY || w == CHARGE_FIXED) convert(at(rate));
        }
    });
}

void ShowDayRowsInEuro(TDataSet* ds, const QString& dateField, const QStringList& money)
{
    ds->setRowTransform([dateField, money](const TDataSet& d, QVariantList& row) {
        if (!Active()) return;
        const QVariant when = row.value(d.fieldIndex(dateField));
        const QDate day = when.typeId() == QMetaType::QDateTime ? when.toDateTime().date() : when.toDate();
        if (!DayInLeva(day, row.value(d.fieldIndex(QStringLiteral("BRANCH_ID"))))) return;
        for (const QString& f : money) {
            const int i = d.fieldIndex(f);
            if (i >= 0 && i < row.size() && !row[i].isNull()) row[i] = LevaToEuro(row[i].toDouble());
        }
    });
}

QString CreditGoodsOnStockSql()
{
    return QStringLiteral("select (select sum(L.LOAN_ACTIVE_AMOUNT) from CREDIT_LOANS L where L.CREDIT_ID = cr.ID), %1 "
                          "from CREDITS cr where exists (select 1 from OBTAINED_GOODS og where og.CONTRACT_ID = cr.ID "
                          "and og.SOLD_PRICE is null and og.IS_SCRAPPED = 0 and og.ITEM_VALUE is null) "
                          "and not exists (select 1 from CONTRACTS c where c.ID = cr.ID)")
        .arg(DayInLevaSql(QStringLiteral("cr.CONTRACT_END")));
}

double CreditGoodsOnStock(TBaseDM& dm)
{
    const QString rows = CreditGoodsOnStockSql();
    double sum = SumShown(dm, rows + QStringLiteral(" and cr.BRANCH_ID is null"));
    const QVariantList branches = [&] {
        QVariantList b;
        for (const QVariantList& r : dm.SelectRows(QStringLiteral(
                 "select distinct BRANCH_ID from CREDITS where BRANCH_ID is not null")))
            b << r.value(0);
        return b;
    }();
    for (const QVariant& code : branches) {
        const QDate since = EuroSinceOf(code.toInt());
        sum += SumShown(dm, rows + QStringLiteral(" and cr.BRANCH_ID = :BRANCH_"),
                        {{QStringLiteral("BRANCH_"), code},
                         {QStringLiteral("EURO_SINCE_"), Active() && since.isValid() ? QVariant(since) : QVariant()}});
    }
    return roundx(2, sum);
}

} // namespace EuroViews
