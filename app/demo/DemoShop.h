#pragma once

// A demo pawn shop: years of plausible history written into a freshly created
// shop database, for demonstrations, manual testing and the benchmarks.

#include <QDate>
#include <QtGlobal>

#include <functional>

class TBaseDM;

struct DemoShopOptions {
    int contracts = 100000;
    quint32 seed = 20261216;
    int years = 5;
    QDate lastDay = QDate::currentDate();
    // the CURRENCY of its contracts (1 leva, 2 euro): a demo shop is made in
    // the currency the shop keeps its accounts in
    int currency = 1;
};

// The first day of the demo shop's history.
QDate DemoShopFirstDay(const DemoShopOptions& opt);

// Fills a connected, freshly created shop database: clients with contacts,
// contracts of every status and way of charging with their partial payments,
// additional loans, prolongation chains, redemptions and defaults, the goods
// of the defaults (some sold, some scrapped), operators, shift changes,
// manual cash operations and the start cash of every day up to lastDay.
// The same options always give the same rows. Keys are written from 1 up and
// the counters are raised past them at the end. Throws FbError on a database
// error (nothing is committed then).
void MakeDemoShop(TBaseDM& dm, const DemoShopOptions& opt,
                  const std::function<void(int done, int total)>& progress = {});
