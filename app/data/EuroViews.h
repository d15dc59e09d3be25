#pragma once

// What a window of a shop that went over from leva to euro shows: every
// amount in euro. Nothing in a row says which of its amounts are still leva;
// it follows from the row's currency and dates (see docs/currency.md). The
// registers call these when they show or sum a row; nothing written back
// goes through them.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "AppGlobals.h"

#include <optional>

class TBaseDM;
class TDataSet;

namespace EuroViews {

// The shop went over from leva to euro: some stored amounts are leva.
bool Active();

// "в лева": for its life a window shows days before the change as they were
// kept, in leva (nothing converted, the leva symbol and words), as a shop that
// never changed; scopes nest.
class TLevaView {
public:
    explicit TLevaView(bool on);
    ~TLevaView();
    TLevaView(const TLevaView&) = delete;
    TLevaView& operator=(const TLevaView&) = delete;

private:
    bool m_on;
    std::optional<TDocumentCurrency> m_currency;
};

// The contract's own values (ACTIVE_AMOUNT, the minimum and carried charges,
// the rates in money) are leva: it did not go over with the shop.
bool ContractValuesInLeva(const QVariant& currency);
// Its LOAN is leva: a contract in leva, or one paid out in leva before the
// change (a draft has paid nothing out: it went over whole). `cashout` is
// CONTRACT_CASHOUT_DATE, else CONTRACT_DATE.
// `branch`: the row's BRANCH_ID at a head office (a branch's rows follow the
// branch's own day of the change), null for the shop's own.
bool ContractLoanInLeva(const QVariant& currency, const QVariant& status, const QDate& cashout,
                        const QVariant& branch = {});
// A good's ITEM_VALUE and MIN_SALE_PRICE are leva: it left the stock (sold
// or scrapped) before the change.
bool GoodsPricesInLeva(const QVariant& soldPrice, const QDate& soldDate, const QVariant& isScrapped,
                       const QDate& scrapDate, const QVariant& branch = {});
// A movement of a day before the change.
bool DayInLeva(const QDate& day, const QVariant& branch = {});

// A stored amount as the shop shows it: a leva amount converted at the fixed
// rate (LevaToEuro), anything else as it is; null stays null.
QVariant Shown(const QVariant& amount, bool inLeva);

// The same rules as SQL, for sums: 1 when leva, 0 when not. `c` and `g` are
// the aliases of CONTRACTS and OBTAINED_GOODS; the parameter :EURO_SINCE_
// must be bound (SinceArg()).
QString ContractValuesInLevaSql(const QString& c);
QString ContractLoanInLevaSql(const QString& c);
QString GoodsPricesInLevaSql(const QString& g);
QString DayInLevaSql(const QString& dayColumn);
// A leva amount expression in euro to the cent, in SQL: the engine's ROUNDX
// is the program's roundx step for step on the same quotient, so it gives
// what LevaToEuro gives.
QString InEuroSql(const QString& leva);
std::pair<QString, QVariant> SinceArg();

// The sum of amounts some of which are leva, in the shop's currency, each
// leva amount converted on its own as a window shows it, so the sum is the
// sum of the rows shown. `rows` selects two columns, the amount and its leva
// flag (the *Sql helpers above); it is grouped here by both, so a big table
// sends back one row per distinct amount.
double SumShown(TBaseDM& dm, const QString& rows, QList<std::pair<QString, QVariant>> args = {});

// Contract rows of a register shown in euro: LOAN, the contract's own values
// and its rates in money, each by its rule, before the calculated columns
// (which then work in euro). Only for a dataset never written back.
void ShowContractRowsInEuro(TDataSet* ds);

// Movement rows shown in euro: each of `money` converted when the row's
// `dateField` is a day before the change. Only for a dataset never written back.
void ShowDayRowsInEuro(TDataSet* ds, const QString& dateField, const QStringList& money);

// The rows (amount, leva flag) for SumShown of what the goods of defaulted
// consumer credits still on stock stand for: the money still lent on each
// credit, once for the credit however many goods it left (goods given a value
// of their own count by it instead). The goods register and the credits
// register sum the same rows.
QString CreditGoodsOnStockSql();
// Their sum at a shop or a head office: the shop's own credits by its day of
// the change, each branch's by the branch's own.
double CreditGoodsOnStock(TBaseDM& dm);

} // namespace EuroViews
