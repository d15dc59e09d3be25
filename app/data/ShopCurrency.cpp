#include "data/ShopCurrency.h"
#include "data/EuroViews.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/DM.h"
#include "money/ChargeRules.h"
#include "db/FbConnection.h"
#include "db/FbError.h"
#include "db/FbStatement.h"

namespace {

const QString kCurrencyKey = QString::fromLatin1(kShopCurrencyKey);
const QString kDateKey = QString::fromLatin1(kEuroConversionDateKey);

// Each amount column of a table converted on rows picked by `where`, in one
// statement: the engine's ROUNDX is the program's roundx step for step (half
// away from zero, the same tiny addend) on the same double quotient, so every
// amount comes out to the cent as LevaToEuro gives it; a null stays null.
// One statement instead of a read and an update by key for each row: on the
// 100 000-contract demo shop the conversion took 3-9 s that way.
struct TAmountColumns {
    QString table;
    QStringList columns;
    QString where;
};

// An amount expression in leva, in euro to the cent.
QString inEuro(const QString& leva) { return EuroViews::InEuroSql(leva); }

int convertRows(FbTransaction& tra, const TAmountColumns& t)
{
    QStringList sets;
    for (const QString& c : t.columns) sets << QStringLiteral("%1 = %2").arg(c, inEuro(c));
    FbStatement write(tra);
    write.prepare(QStringLiteral("update %1 set %2 where %3").arg(t.table, sets.join(QStringLiteral(", ")), t.where));
    write.execute();
    const int n = int(write.rowsAffected());
    write.close();
    return n;
}

// Amount columns whose meaning depends on the way of charging beside them:
// a rate in leva (per day or once) is money, a percentage is not.
int convertAmountRates(FbTransaction& tra, const QString& table, const QString& rate,
                       const QString& way, const QString& where)
{
    const QString amountWays = QStringLiteral("%1 in (%2, %3)").arg(way).arg(CHARGE_LEVA_PER_DAY).arg(CHARGE_FIXED);
    return convertRows(tra, {table, {rate}, QStringLiteral("(%1) and %2").arg(where, amountWays)});
}

double sumOf(Tdm& dm, const QString& sql)
{
    return dm.SelectValue(sql).toDouble();
}

const QString kOpenContracts = QStringLiteral("STATUS in (1, 2) and coalesce(CURRENCY, 1) = 1");
const QString kOpenCredits = QStringLiteral("STATUS in (1, 2)");

// The contracts picked by `where` and their items go over to euro.
struct TContractsConverted {
    int items = 0, contracts = 0;
};
TContractsConverted convertContracts(FbTransaction& tra, const QString& where)
{
    TContractsConverted r;
    // items first (they are picked through the contract's state)
    r.items = convertRows(tra, {QStringLiteral("CONTRACT_ITEMS"),
                                {QStringLiteral("ITEM_VALUE")},
                                QStringLiteral("CONTRACT_ID in (select ID from CONTRACTS where %1)").arg(where)});
    // The contract's own values in one pass over the table: the rates in money
    // (a percentage is not converted), a draft's loan (nothing paid out yet;
    // an active contract keeps its loan as signed, the leva paid out that day,
    // and owes its principal in euro, taken from the loan when it has none),
    // the principal and the charges; the statement's right-hand sides all see
    // the row as it was.
    QStringList sets;
    for (const char* slot : {"", "2", "3", "4"})
        sets << QStringLiteral("INTEREST%1 = case when INTEREST%1_TYPE in (%2, %3) then %4 else INTEREST%1 end")
                    .arg(QLatin1String(slot))
                    .arg(CHARGE_LEVA_PER_DAY)
                    .arg(CHARGE_FIXED)
                    .arg(inEuro(QStringLiteral("INTEREST%1").arg(QLatin1String(slot))));
    sets << QStringLiteral("LOAN = case when STATUS = 1 then %1 else LOAN end").arg(inEuro(QStringLiteral("LOAN")));
    sets << QStringLiteral("ACTIVE_AMOUNT = %1")
                .arg(inEuro(QStringLiteral("case when STATUS = 2 and ACTIVE_AMOUNT is null then LOAN else ACTIVE_AMOUNT end")));
    for (const char* c : {"MIN_INTEREST", "MIN_INTEREST2", "MIN_INTEREST3", "MIN_INTEREST4", "OVERDUE_INTEREST",
                          "OVERPAID_INTEREST", "PAID_BEFORE_TERM", "PAY_BEFORE_TERM_INTEREST"})
        sets << QStringLiteral("%1 = %2").arg(QLatin1String(c), inEuro(QLatin1String(c)));
    sets << QStringLiteral("CURRENCY = 2");
    {
        FbStatement write(tra);
        write.prepare(QStringLiteral("update CONTRACTS set %1 where %2").arg(sets.join(QStringLiteral(", ")), where));
        write.execute();
        r.contracts = int(write.rowsAffected());
        write.close();
    }
    return r;
}

} // namespace

namespace {
std::function<bool(QWidget*)> g_conversionBackup;
}

void SetConversionBackup(std::function<bool(QWidget*)> backup) { g_conversionBackup = std::move(backup); }
std::function<bool(QWidget*)> ConversionBackup() { return g_conversionBackup; }

// the data module keeps both at log-in and after every change of them
QDate EuroConversionDate(Tdm&)
{
    return EuroSince();
}

int CurrencyOnDay(Tdm&, const QDate& day) { return CurrencyOfDay(day); }

QString EuroConversionRefusal(Tdm& dm, const QDate& day)
{
    if (dm.ReadConfig(kCurrencyKey, QStringLiteral("1")).trimmed() == QLatin1String("2"))
        return QStringLiteral("Обектът вече води сметките си в евро.");
    const SqlArgs args{{QStringLiteral("D1"), QDateTime(day, QTime(0, 0))}};
    // anything from the day on: the date of a movement must tell its currency
    const bool moved =
        dm.RowExists(QStringLiteral("select 1 from CASH_VIEW where ORDER_DATE >= :D1"), args)
        || dm.RowExists(QStringLiteral("select 1 from CASH where THE_DAY >= :D1"), args);
    if (moved)
        return QStringLiteral("Преминаването към евро се прави в началото на деня, преди първата операция с "
                              "касата. За %1 вече има движения в касата.")
            .arg(FormatDocumentDate(day));
    return {};
}

void ConvertReopenedContractToEuro(Tdm& dm, int contractId)
{
    if (ShopCurrency() != CURRENCY_EURO || !EuroSince().isValid()) return;
    // a contract closed in leva before the change and open again: its amounts
    // go over as the change took every open contract's
    convertContracts(dm.IBTransaction,
                     QStringLiteral("ID = %1 and STATUS = 2 and coalesce(CURRENCY, 1) = 1").arg(contractId));
}

bool ConvertOpenLevaContractToEuro(Tdm& dm, int contractId)
{
    if (!EuroViews::Active()) return false;
    return convertContracts(dm.IBTransaction,
                            QStringLiteral("ID = %1 and STATUS in (1, 2) and coalesce(CURRENCY, 1) <> 2 and "
                                           "BRANCH_ID is null")
                                .arg(contractId))
               .contracts
           > 0;
}

bool ShopHasOwnMoney(Tdm& dm)
{
    return dm.RowExists(QStringLiteral("select 1 from CONTRACTS where STATUS >= 2"))
           || dm.RowExists(QStringLiteral("select 1 from CREDITS where STATUS >= 2"))
           || dm.RowExists(QStringLiteral("select 1 from CASH"))
           || dm.RowExists(QStringLiteral("select 1 from START_CASH where CASH <> 0"));
}

int PrepareDemoShopCurrency(Tdm& dm, const QDate& firstDay, const QDate& lastDay)
{
    const QString chosen = dm.ReadConfig(kCurrencyKey, QString()).trimmed();
    const int code = chosen.isEmpty() ? (lastDay.year() >= 2026 ? CURRENCY_EURO : CURRENCY_LEVA)
                     : chosen == QLatin1String("2") ? CURRENCY_EURO
                                                     : CURRENCY_LEVA;
    dm.WriteConfig(kCurrencyKey, QString::number(code));
    dm.WriteConfig(kDateKey, code == CURRENCY_EURO ? FormatDate(firstDay) : QString());
    dm.ReloadBusinessSettings();
    return code;
}

TEuroConversion ConvertShopToEuro(Tdm& dm, const QDate& day)
{
    const QString refusal = EuroConversionRefusal(dm, day);
    if (!refusal.isEmpty()) throw FbError(refusal);

    // the day's start cash exists before it is converted
    dm.UpdateStartCash();

    TEuroConversion r;
    r.activePrincipalLeva = sumOf(dm, QStringLiteral("select coalesce(sum(coalesce(ACTIVE_AMOUNT, LOAN)), 0) "
                                                     "from CONTRACTS where ") + kOpenContracts);
    r.startCashLeva = dm.SelectValue(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"),
                                     {{QStringLiteral("D"), day}}).toDouble();

    FbTransaction& tra = dm.IBTransaction;
    TUnitOfWork unit(tra);

    const TContractsConverted cc = convertContracts(tra, kOpenContracts);
    r.contractItems = cc.items;
    r.contracts = cc.contracts;

    // goods on stock: their prices
    r.goods = convertRows(tra, {QStringLiteral("OBTAINED_GOODS"),
                                {QStringLiteral("MIN_SALE_PRICE"), QStringLiteral("ITEM_VALUE")},
                                QStringLiteral("SOLD_DATE is null and SOLD_PRICE is null and coalesce(IS_SCRAPPED, 0) = 0")});

    // consumer credits: what the open loans still owe, the rates in money,
    // the items of credits not closed
    const QString openLoans = QStringLiteral("LOAN_STATUS = 0 and CREDIT_ID in (select ID from CREDITS where %1)")
                                  .arg(kOpenCredits);
    dm.ExecSQL(QStringLiteral("update CREDIT_LOANS set LOAN_ACTIVE_AMOUNT = LOAN_AMOUNT where LOAN_ACTIVE_AMOUNT is null and ")
               + openLoans);
    convertAmountRates(tra, QStringLiteral("CREDIT_LOANS"), QStringLiteral("INTEREST"),
                       QStringLiteral("INTEREST_TYPE"), openLoans);
    r.creditLoans = convertRows(tra, {QStringLiteral("CREDIT_LOANS"),
                                      {QStringLiteral("LOAN_ACTIVE_AMOUNT"), QStringLiteral("TOTAL_INTEREST")},
                                      openLoans});
    // a draft credit's loans are not paid out yet
    convertRows(tra, {QStringLiteral("CREDIT_LOANS"), {QStringLiteral("LOAN_AMOUNT")},
                      QStringLiteral("CREDIT_ID in (select ID from CREDITS where STATUS = 1)")});
    r.creditItems = convertRows(tra, {QStringLiteral("CREDIT_ITEMS"),
                                      {QStringLiteral("ITEM_PRICE")},
                                      QStringLiteral("CREDIT_ID in (select ID from CREDITS where %1)").arg(kOpenCredits)});

    // tariffs: the loan ranges are money; the values of the ways in leva
    // (per day, fixed, the minimum amounts) too
    r.tariffs = convertRows(tra, {QStringLiteral("TAXES"), {QStringLiteral("FROM_RANGE")},
                                  QStringLiteral("1 = 1")});
    convertAmountRates(tra, QStringLiteral("TAXES"), QStringLiteral("TAX_VALUE"),
                       QStringLiteral("TAX_PERIOD_TYPE"), QStringLiteral("1 = 1"));

    // the minimum charges of the settings
    for (const char* key : {"MIN_INTRS_CONTRACT", "MIN_INTRS2_CONTRACT", "MIN_INTRS3_CONTRACT"}) {
        const QString name = QString::fromLatin1(key);
        const QString text = dm.ReadConfig(name, QString()).trimmed();
        double v = 0;
        if (!text.isEmpty() && ParseNumber(text, &v))
            dm.WriteConfig(name, FormatNumber(LevaToEuro(v)));
    }

    // the day's start cash
    r.startCashEuro = LevaToEuro(r.startCashLeva);
    dm.ExecSQL(QStringLiteral("update START_CASH set CASH = :C where THE_DAY = :D"),
               {{QStringLiteral("C"), r.startCashEuro}, {QStringLiteral("D"), day}});

    dm.WriteConfig(kDateKey, FormatDate(day));
    dm.WriteConfig(kCurrencyKey, QStringLiteral("2"));
    r.activePrincipalEuro = sumOf(dm, QStringLiteral("select coalesce(sum(ACTIVE_AMOUNT), 0) from CONTRACTS "
                                                     "where STATUS in (1, 2) and CURRENCY = 2"));
    unit.commit();

    dm.ReloadBusinessSettings();
    return r;
}
