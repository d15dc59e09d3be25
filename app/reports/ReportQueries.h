#pragma once
#include "money/ReportFigures.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

class FbStatement;
class TBaseDM;
class TDataSet;

// The database side of the financial reports: their selects and the
// period figures, kept apart from the windows so that tests, benchmarks and
// the unattended report runs use the very same statements.
namespace RepQueries {

// Money of a shop that changed from leva to euro, in the shop's currency.
// A query that uses these binds :EURO_SINCE_ to EuroFromParam(): the day of
// the change, empty for a shop that never changed (nothing is converted).
// Which rows are still in leva (the schema marks no movement's currency):
// a movement by its date; a contract's own values while its CURRENCY is not
// euro; a contract's loan also when it was paid out before the change (it
// is kept as signed); a good's prices when it left the stock before.
QVariant EuroFromParam();
QString LevaDayIf(const QString& dateExpr);
QString LevaContractIf(const QString& alias);
QString LevaLoanIf(const QString& alias);
QString LevaGoodIf(const QString& alias);
// `expr` converted at the fixed rate where `levaIf` holds: to the cent for
// what a row shows; exactly (linear) for sums that are checked to the cent
// against stored figures.
QString InShopMoney(const QString& expr, const QString& levaIf, bool toCent = true);
// What the goods of a defaulted consumer credit `cr` stand for: the money
// still lent on it (as the goods register counts it), in the shop's money.
QString CreditGoodsValue(const QString& cr, bool toCent = true);

// The cash movements of [D1, D2) with the four values of their contract, the
// status name and the client's display name (day cash report, day flow reports).
QString CashViewSelect(const QString& extraCondition = QString());

// The sums of the cash-view rows of [d1, d2) as stored, no conversion; `rows`
// as the report's branch condition: -1 every row, 0 the shop's own, else a
// branch's code (THE_BRANCH 0 takes the shop's own rows).
RepFigures::TRowSums StoredRowSums(TBaseDM& dm, const QDate& d1, const QDate& d2, int rows = -1);

// Reads a cash-view row into the figures' input; the indexes are resolved once per dataset.
class TCashRowReader {
public:
    void Resolve(const TDataSet& ds);
    bool Resolved() const { return m_resolved; }
    RepFigures::TCashRow Read(const QVariantList& row) const;

private:
    bool m_resolved = false;
    int iOpcode = -1, iSign = -1, iLoan = -1, iActive = -1, iOwn = -1, iEnd = -1, iTerm = -1, iOwnAfter = -1,
        iOverdue = -1, iOverpaid = -1;
    int iRate[4]{-1, -1, -1, -1}, iWay[4]{-1, -1, -1, -1}, iMin[3]{-1, -1, -1};
};

// Step 1 of the day report's summary: the figures of the shop's own records
// for the days D1 to D2 (both included). ReadPeriodFigures reads what the
// period's dates select through their indexes; ReadAssetFigures the assets at
// its start and end (open contracts, goods in stock) and the scrapped goods,
// which read every open contract and every good; ReadDayFigures both.
// `branch`: 0 for the shop's own records, else at a head office a branch's
// code: its rows, its start cash as imported, its leva days by its own day of
// the change (EuroSinceOf), so the figures are the branch's own report's.
RepFigures::TDbFigures ReadPeriodFigures(TBaseDM& dm, const QDate& d1, const QDate& d2, int branch = 0);
// The same with its statement kept prepared, and the stored start cash of the
// day after the period (empty when that day has no row) read with it.
class TPeriodFiguresReader {
public:
    explicit TPeriodFiguresReader(TBaseDM& dm);
    ~TPeriodFiguresReader();
    RepFigures::TDbFigures Read(const QDate& d1, const QDate& d2, std::optional<double>* nextDayCash = nullptr,
                                int branch = 0);

private:
    TBaseDM& m_dm;
    std::unique_ptr<FbStatement> m_st;
    bool m_euro = false;     // which of the statements m_st is
    bool m_branch = false;
};
void ReadAssetFigures(TBaseDM& dm, const QDate& d1, const QDate& d2, RepFigures::TDbFigures& f, int branch = 0);
RepFigures::TDbFigures ReadDayFigures(TBaseDM& dm, const QDate& d1, const QDate& d2, int branch = 0);

// The stored start cash of a day; empty when the day has no row.
std::optional<double> StoredStartCash(TBaseDM& dm, const QDate& day);

// Per day of [from, to], up to today: the money in, the money out and the cash at the end of the day.
struct TDayFlowPoint {
    QDate day;
    double in = 0, out = 0, endCash = 0;
};
// In and out from the cash movements and the manual cash operations; the end
// cash from the stored start cash of the next day, or the end-of-day balance
// where the next day has no row yet.
QList<TDayFlowPoint> DailyFlow(TBaseDM& dm, const QDate& from, const QDate& to);

} // namespace RepQueries
