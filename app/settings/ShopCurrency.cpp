#include "ShopCurrency.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "DM.h"
#include "contracts/ChargeRules.h"
#include "db/FbConnection.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "ui/MessageForm.h"

#include <QGuiApplication>
#include <QCursor>

namespace {

const QString kCurrencyKey = QString::fromLatin1(kShopCurrencyKey);
const QString kDateKey = QString::fromLatin1(kEuroConversionDateKey);

// Each amount column of a table converted on rows picked by `where`; the
// rows are read, converted here (roundx to the cent, halves up) and written
// back by key, so the rounding is the program's own and not the engine's.
struct TAmountColumns {
    QString table;
    QString key;
    QStringList columns;
    QString where;
};

int convertRows(FbTransaction& tra, const TAmountColumns& t, const QString& extraSet = {})
{
    FbStatement read(tra);
    read.prepare(QStringLiteral("select %1, %2 from %3 where %4")
                     .arg(t.key, t.columns.join(QStringLiteral(", ")), t.table, t.where));
    read.execute();
    QList<QVariantList> rows;
    while (read.fetch()) {
        QVariantList r;
        for (int i = 0; i <= t.columns.size(); ++i) r << read.value(i);
        rows << r;
    }
    read.close();
    if (rows.isEmpty()) return 0;

    QStringList sets;
    for (const QString& c : t.columns) sets << QStringLiteral("%1 = :%1").arg(c);
    if (!extraSet.isEmpty()) sets << extraSet;
    FbStatement write(tra);
    write.prepare(QStringLiteral("update %1 set %2 where %3 = :KEY_")
                      .arg(t.table, sets.join(QStringLiteral(", ")), t.key));
    for (const QVariantList& r : rows) {
        write.setParam(QStringLiteral("KEY_"), r[0]);
        for (int i = 0; i < t.columns.size(); ++i) {
            const QVariant v = r[i + 1];
            write.setParam(t.columns[i], v.isNull() ? QVariant() : QVariant(LevaToEuro(v.toDouble())));
        }
        write.execute();
    }
    write.close();
    return int(rows.size());
}

// Amount columns whose meaning depends on the way of charging beside them:
// a rate in leva (per day or once) is money, a percentage is not.
int convertAmountRates(FbTransaction& tra, const QString& table, const QString& key, const QString& rate,
                       const QString& way, const QString& where)
{
    const QString amountWays = QStringLiteral("%1 in (%2, %3)").arg(way).arg(CHARGE_LEVA_PER_DAY).arg(CHARGE_FIXED);
    return convertRows(tra, {table, key, {rate}, QStringLiteral("(%1) and %2").arg(where, amountWays)});
}

double sumOf(Tdm& dm, const QString& sql)
{
    return dm.SelectValue(sql).toDouble();
}

const QString kOpenContracts = QStringLiteral("STATUS in (1, 2) and coalesce(CURRENCY, 1) = 1");
const QString kOpenCredits = QStringLiteral("STATUS in (1, 2)");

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

int CurrencyOnDay(Tdm&, const QDate& day)
{
    if (ShopCurrency() != CURRENCY_EURO) return CURRENCY_LEVA;
    return IsLevaDayOfEuroShop(day) ? CURRENCY_LEVA : CURRENCY_EURO;
}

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

    // contracts: items first (they are picked through the contract's state)
    r.contractItems = convertRows(tra, {QStringLiteral("CONTRACT_ITEMS"), QStringLiteral("ID"),
                                        {QStringLiteral("ITEM_VALUE")},
                                        QStringLiteral("CONTRACT_ID in (select ID from CONTRACTS where %1)")
                                            .arg(kOpenContracts)});
    for (const char* slot : {"", "2", "3", "4"})
        convertAmountRates(tra, QStringLiteral("CONTRACTS"), QStringLiteral("ID"),
                           QStringLiteral("INTEREST%1").arg(QLatin1String(slot)),
                           QStringLiteral("INTEREST%1_TYPE").arg(QLatin1String(slot)), kOpenContracts);
    // a draft has paid nothing out yet: its loan is converted too; an active
    // contract keeps its loan as signed (the leva paid out that day) and owes
    // its principal in euro
    convertRows(tra, {QStringLiteral("CONTRACTS"), QStringLiteral("ID"), {QStringLiteral("LOAN")},
                      QStringLiteral("STATUS = 1 and coalesce(CURRENCY, 1) = 1")});
    dm.ExecSQL(QStringLiteral("update CONTRACTS set ACTIVE_AMOUNT = LOAN "
                              "where STATUS = 2 and coalesce(CURRENCY, 1) = 1 and ACTIVE_AMOUNT is null"));
    r.contracts = convertRows(tra, {QStringLiteral("CONTRACTS"), QStringLiteral("ID"),
                                    {QStringLiteral("ACTIVE_AMOUNT"), QStringLiteral("MIN_INTEREST"),
                                     QStringLiteral("MIN_INTEREST2"), QStringLiteral("MIN_INTEREST3"),
                                     QStringLiteral("MIN_INTEREST4"), QStringLiteral("OVERDUE_INTEREST"),
                                     QStringLiteral("OVERPAID_INTEREST"), QStringLiteral("PAID_BEFORE_TERM"),
                                     QStringLiteral("PAY_BEFORE_TERM_INTEREST")},
                                    kOpenContracts},
                              QStringLiteral("CURRENCY = 2"));

    // goods on stock: their prices
    r.goods = convertRows(tra, {QStringLiteral("OBTAINED_GOODS"), QStringLiteral("ID"),
                                {QStringLiteral("MIN_SALE_PRICE"), QStringLiteral("ITEM_VALUE")},
                                QStringLiteral("SOLD_DATE is null and SOLD_PRICE is null and coalesce(IS_SCRAPPED, 0) = 0")});

    // consumer credits: what the open loans still owe, the rates in money,
    // the items of credits not closed
    const QString openLoans = QStringLiteral("LOAN_STATUS = 0 and CREDIT_ID in (select ID from CREDITS where %1)")
                                  .arg(kOpenCredits);
    dm.ExecSQL(QStringLiteral("update CREDIT_LOANS set LOAN_ACTIVE_AMOUNT = LOAN_AMOUNT where LOAN_ACTIVE_AMOUNT is null and ")
               + openLoans);
    convertAmountRates(tra, QStringLiteral("CREDIT_LOANS"), QStringLiteral("ID"), QStringLiteral("INTEREST"),
                       QStringLiteral("INTEREST_TYPE"), openLoans);
    r.creditLoans = convertRows(tra, {QStringLiteral("CREDIT_LOANS"), QStringLiteral("ID"),
                                      {QStringLiteral("LOAN_ACTIVE_AMOUNT"), QStringLiteral("TOTAL_INTEREST")},
                                      openLoans});
    // a draft credit's loans are not paid out yet
    convertRows(tra, {QStringLiteral("CREDIT_LOANS"), QStringLiteral("ID"), {QStringLiteral("LOAN_AMOUNT")},
                      QStringLiteral("CREDIT_ID in (select ID from CREDITS where STATUS = 1)")});
    r.creditItems = convertRows(tra, {QStringLiteral("CREDIT_ITEMS"), QStringLiteral("ID"),
                                      {QStringLiteral("ITEM_PRICE")},
                                      QStringLiteral("CREDIT_ID in (select ID from CREDITS where %1)").arg(kOpenCredits)});

    // tariffs: the loan ranges are money; the values of the ways in leva
    // (per day, fixed, the minimum amounts) too
    r.tariffs = convertRows(tra, {QStringLiteral("TAXES"), QStringLiteral("ID"), {QStringLiteral("FROM_RANGE")},
                                  QStringLiteral("1 = 1")});
    convertAmountRates(tra, QStringLiteral("TAXES"), QStringLiteral("ID"), QStringLiteral("TAX_VALUE"),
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

void RunEuroConversion(Tdm& dm, QWidget* parent, const std::function<bool(QWidget*)>& backup)
{
    const QDate day = QDate::currentDate();
    const QString refusal = EuroConversionRefusal(dm, day);
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, mtWarning, mbOK);
        return;
    }
    const QString question =
        QStringLiteral("Сметките на обекта ще преминат от лева в евро по фиксирания курс %1 за 1 евро.\n\n"
                       "Ще бъдат превалутирани всички отворени суми: главниците и таксите на активните "
                       "договори, стоките на склад, откритите кредити, тарифите в пари и минималните такси, "
                       "началната каса за днес. Приключените договори и движенията до днес остават в лева.\n\n"
                       "Преди това ще бъде направен архив на базата данни. Продължавате ли?")
            .arg(QStringLiteral("1.95583 ") + CurrencySymbolOf(CURRENCY_LEVA));
    if (ShowMessageBox(question, mtConfirmation, mbYesNo) != mrYes) return;
    if (!backup) {
        ShowMessageBox(QStringLiteral("Архивирането не е достъпно: преминаването към евро е отказано."), mtError, mbOK);
        return;
    }
    if (!backup(parent)) {
        ShowMessageBox(QStringLiteral("Архивът не беше направен: преминаването към евро е отказано."), mtError, mbOK);
        return;
    }
    TEuroConversion r;
    try {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        r = ConvertShopToEuro(dm, day);
        QGuiApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QGuiApplication::restoreOverrideCursor();
        ShowErrorMessage(e);
        return;
    }
    ShowMessageBox(QStringLiteral("Обектът води сметките си в евро от %1.\n\n"
                                  "Превалутирани договори: %2\nСтоки на склад: %3\nКредитни заеми: %4\n"
                                  "Активни главници: %5 = %6\nНачална каса: %7 = %8")
                       .arg(FormatDocumentDate(day))
                       .arg(r.contracts)
                       .arg(r.goods)
                       .arg(r.creditLoans)
                       .arg(MoneyWithSymbolOf(CURRENCY_LEVA, r.activePrincipalLeva),
                            MoneyWithSymbolOf(CURRENCY_EURO, r.activePrincipalEuro),
                            MoneyWithSymbolOf(CURRENCY_LEVA, r.startCashLeva),
                            MoneyWithSymbolOf(CURRENCY_EURO, r.startCashEuro)),
                   mtInformation, mbOK);
}

void ProposeShopCurrency(Tdm& dm, QWidget*)
{
    if (!dm.ReadConfig(kCurrencyKey, QString()).trimmed().isEmpty()) return;
    const int answer = ShowMessageBox(
        QStringLiteral("Новият обект ще води сметките си в евро (€)?\n\n"
                       "\"Да\" - в евро; \"Не\" - в лева. Изборът може да се промени в \"Настройки\", "
                       "докато в базата няма договори."),
        mtConfirmation, mbYesNo);
    const int code = answer == mrNo ? CURRENCY_LEVA : CURRENCY_EURO;
    dm.WriteConfig(kCurrencyKey, QString::number(code));
    if (code == CURRENCY_EURO) dm.WriteConfig(kDateKey, FormatDate(QDate::currentDate()));
    dm.ReloadBusinessSettings();
}
