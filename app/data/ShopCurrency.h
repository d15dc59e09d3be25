#pragma once

// The shop's currency of account (leva or euro) and the one-time change of a
// shop's accounts from leva to euro.
//
// After the change every open amount is in euro; closed history keeps its
// leva amounts. The currency of a movement follows from its date: the change
// is made before the first movement of its day, so everything dated before
// the recorded conversion date is in leva and everything from it on in euro.
// A contract carries its currency in CURRENCY (1 leva, 2 euro); a contract
// signed in leva and converted keeps its LOAN as signed (the leva paid out
// that day) and owes its ACTIVE_AMOUNT in euro.

#include <QDate>
#include <QString>

#include <functional>

class Tdm;
class QWidget;

// Configuration keys.
inline constexpr const char* kShopCurrencyKey = "SHOP_CURRENCY";          // "1" leva, "2" euro
inline constexpr const char* kEuroConversionDateKey = "EURO_CONVERSION_DATE";   // FormatDate, read back by ParseDate

// The day the shop went over to euro; invalid when it never did.
QDate EuroConversionDate(Tdm& dm);
// The currency of a movement made on a day.
int CurrencyOnDay(Tdm& dm, const QDate& day);

struct TEuroConversion {
    int contracts = 0;
    int contractItems = 0;
    int goods = 0;
    int creditLoans = 0;
    int creditItems = 0;
    int tariffs = 0;
    double activePrincipalLeva = 0;    // open contracts before
    double activePrincipalEuro = 0;    // and after
    double startCashLeva = 0;          // the conversion day's start cash before
    double startCashEuro = 0;          // and after
};

// Why the shop cannot go over to euro on `day` now (empty: it can): it did
// already, or the day has movements already.
QString EuroConversionRefusal(Tdm& dm, const QDate& day);

// Converts every open amount at the fixed rate (each to the cent, halves up),
// marks the open contracts as euro, records the date and makes euro the
// shop's currency, all in one unit of work: on any error nothing changes and
// the error is thrown. Refuses (throws) what EuroConversionRefusal refuses.
TEuroConversion ConvertShopToEuro(Tdm& dm, const QDate& day);
// A contract closed in leva before the change and made active again after it:
// its open amounts go over to euro as the change took them (inside the
// caller's unit of work); nothing for a shop in leva or a euro contract.
void ConvertReopenedContractToEuro(Tdm& dm, int contractId);

// A contract of the shop's own still open in leva in a euro shop (one made
// before a currency was chosen, or one the change missed): its open amounts go
// over as the change took every open contract's, inside the caller's unit of
// work, so that no window, dialog or receipt works with its leva figures as
// euro. True when it was converted.
bool ConvertOpenLevaContractToEuro(Tdm& dm, int contractId);

// The shop has money of its own (a signed contract or credit, a movement, a
// start cash): its currency is no longer chosen, it is changed with
// "Преминаване към евро".
bool ShopHasOwnMoney(Tdm& dm);

// The currency a demo shop is made in: the shop's, when it chose one; else
// by the date (euro from 2026 on). A euro demo shop keeps its accounts in euro
// from its first day, which is written with the choice.
int PrepareDemoShopCurrency(Tdm& dm, const QDate& firstDay, const QDate& lastDay);

// The backup made before the conversion; set by the backup subsystem (a
// hook: the backup lives above the data).
void SetConversionBackup(std::function<bool(QWidget*)> backup);
std::function<bool(QWidget*)> ConversionBackup();
