// The report windows against the bare fetch of their own rows, on a demo shop:
// the day cash report of a busy day (rows, calculated fields, the summary's
// figures and the check), a month of money by documents (rows, footers and
// the chart's days) and the daily register of the busiest day (rows with
// their dues). Each pair is measured in turns, the median of the runs.
//
//   bench_reports [contracts]      (default 100000)

#include "AppGlobals.h"
#include "data/DM.h"
#include "BenchSupport.h"
#include "demo/DemoShop.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "XMLSettings.h"
#include "ui/BaseForm.h"
#include "db/DataSet.h"
#include "db/FbStatement.h"
#include "grid/BaseGridForm.h"
#include "reports/windows/RepCashFlow.h"
#include "reports/windows/RepDailyContracts.h"
#include "reports/windows/RepDayCash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Prints one line and hands back whether the target was met, so main can gather the results into
// its exit code. A ratio equal to the target still counts as met.
bool Print(const QString& what, const Pair& m, double target)
{
    const bool met = m.ratio() <= target;
    std::printf("  %-58s program %8.2f ms  bare fetch %8.2f ms  ratio %.2f  (target <= %.1f: %s)\n", qPrintable(what),
                m.program, m.baseline, m.ratio(), target, met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

// The rows of a select, fetched and kept, nothing computed.
int BareFetch(FbTransaction& tra, const QString& sql, const QList<std::pair<QString, QVariant>>& params)
{
    // Runs the window's own SQL on the transaction it is given, so both sides of a pair read the
    // same rows. Returns their number, which some callers print.
    FbStatement st(tra);
    st.prepare(sql);
    for (const auto& [n, v] : params) st.setParam(n, v);
    st.execute();
    // The rows are kept until the end, so the bare fetch also pays for holding them in memory, as
    // a window has to.
    std::vector<QVariantList> kept;
    while (st.fetch()) kept.push_back(st.row());
    return int(kept.size());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyProgramFormats();
    int contracts = 100000;
    // Text that isn't a number converts to 0 and is raised to 1, so "abc" or "-5" makes a shop of
    // one contract.
    if (argc > 1) contracts = std::max(1, QString::fromLocal8Bit(argv[1]).toInt());
    MessagesToStderr();

    QTemporaryDir tmp;
    SecretBox::setKeyFolder(tmp.filePath(QStringLiteral("keys")));
    const AppPaths shop = AppPaths::resolve(tmp.filePath(QStringLiteral("shop")), QString());
    TXMLSettings settings(shop.file(QStringLiteral(".xdb")));
    SetAppSettings(&settings);
    // Stays alive after the shop is made, because its lastDay, today by default, also sets the
    // periods measured below.
    DemoShopOptions opt;
    opt.contracts = contracts;
    {
        // made and committed by one start of the program, measured after the next one
        Tdm maker(shop, &settings);
        if (!maker.StartUp()) return 1;
        // TimeMs gives milliseconds, hence the division by 1000 for the printed seconds. The
        // commit comes after it and isn't in that time.
        const double made = TimeMs([&] { MakeDemoShop(maker, opt); });
        maker.IBTransaction.commit();
        std::printf("Demo shop of %d contracts made in %.1f s\n", contracts, made / 1000);
    }
    Tdm dm(shop, &settings);
    if (!dm.StartUp()) return 1;
    // Must be set before the first report window is created below.
    TfrmBaseGridForm::SetDefaultDM(&dm);

    // the busiest day of the last month, by its cash movements
    const QDate last = opt.lastDay;
    // If no day in the range has a movement, the last day itself is used, with 0 rows.
    QDate busy = last;
    int busyRows = 0;
    // Looks at the 30 days before the last day and leaves that day out.
    for (QDate d = last.addDays(-30); d < last; d = d.addDays(1)) {
        // The upper bound is the next day and is excluded, so movements at any time of day d are
        // counted once.
        const int n = dm.SelectValue(QStringLiteral("select count(*) from CASH_VIEW where ORDER_DATE >= :D1 and ORDER_DATE < :D2"),
                                     {{QStringLiteral("D1"), d}, {QStringLiteral("D2"), d.addDays(1)}})
                          .toInt();
        // Strictly greater, so of two equally busy days the earlier one stays.
        if (n > busyRows) busyRows = n, busy = d;
    }
    // Searches the whole history by contract date, unlike the busy day above, which comes from the
    // last 30 days.
    const QDate busyContracts = dm.SelectValue(QStringLiteral("select first 1 CONTRACT_DATE from CONTRACTS"
                                                              " group by CONTRACT_DATE order by count(*) desc"))
                                    .toDate();
    const int runs = 9;
    bool allMet = true;
    FbTransaction& tra = dm.IBTransaction;

    {
        TfrmRepDayCash w(&dm);
        w.SetPeriod(busy, busy);
        // Taken after SetPeriod, so the bare fetch runs the statement as the window holds it for
        // this period.
        const QString sql = w.qReport->selectSQL();
        // The bare fetch sets these by name, so the list has to follow the parameters of the
        // window's statement. D2 is the day after the period, as in the count above.
        const QList<std::pair<QString, QVariant>> p = {{QStringLiteral("D1"), busy}, {QStringLiteral("D2"), busy.addDays(1)},
                                                       {QStringLiteral("NO_BRANCH"), 1}, {QStringLiteral("THE_BRANCH"), 0}};
        const Pair m = MeasurePair(runs, [&] { w.RunReport(); }, [&] { BareFetch(tra, sql, p); }, WarmUp::Yes);
        // The row count shown here is the one found while looking for the busy day, not one
        // returned by the bare fetch.
        allMet &= Print(QStringLiteral("day cash report, %1 (%2 rows), rows and day figures").arg(FormatDate(busy)).arg(busyRows), m, 1.5);
        // Measures the report again with the assets added, against the same bare fetch. It has no
        // target and doesn't touch allMet.
        const Pair a = MeasurePair(runs, [&] { w.RunReport(); w.EnsureAssets(); }, [&] { BareFetch(tra, sql, p); }, WarmUp::Yes);
        std::printf("  %-58s program %8.2f ms  bare fetch %8.2f ms  ratio %.2f  (shown a moment later)\n",
                    "  ... and the assets at start and end", a.program, a.baseline, a.ratio());
    }
    {
        TfrmRepCashFlow w(&dm);
        // The whole calendar month of the last day. For 10 February 2024 the period runs from the
        // 1st to the 29th, D2 becomes 1 March and the line prints 28 + 1 = 29 days.
        const QDate from(last.year(), last.month(), 1), to = from.addMonths(1).addDays(-1);
        w.SetPeriod(from, to);
        const QString sql = w.qReport->selectSQL();
        const QList<std::pair<QString, QVariant>> p = {{QStringLiteral("D1"), from}, {QStringLiteral("D2"), to.addDays(1)},
                                                       {QStringLiteral("NO_BRANCH"), 1}, {QStringLiteral("THE_BRANCH"), 0},
                                                       {QStringLiteral("STATE"), 0}};
        int rows = 0;
        // rows is filled in by the bare fetch, so it holds the count only once MeasurePair has
        // returned.
        const Pair m = MeasurePair(runs, [&] { w.RunReport(); }, [&] { rows = BareFetch(tra, sql, p); }, WarmUp::Yes);
        allMet &= Print(QStringLiteral("money by documents, %1 days (%2 rows), footers and chart").arg(from.daysTo(to) + 1).arg(rows),
                        m, 1.5);
    }
    {
        TfrmRepDailyContracts w(&dm);
        w.SetPeriod(busyContracts, busyContracts);
        const QString sql = w.qReport->selectSQL();
        // The daily register covers one day, so D1 is the only value passed.
        const QList<std::pair<QString, QVariant>> p = {{QStringLiteral("D1"), busyContracts}};
        int rows = 0;
        const Pair m = MeasurePair(runs, [&] { w.RunReport(); }, [&] { rows = BareFetch(tra, sql, p); }, WarmUp::Yes);
        allMet &= Print(QStringLiteral("daily register, %1 (%2 contracts), with dues").arg(FormatDate(busyContracts)).arg(rows), m, 1.5);
    }
    SetAppSettings(nullptr);
    // 3 tells a missed target apart from a failed start, which ends with 1.
    return allMet ? 0 : 3;
}
