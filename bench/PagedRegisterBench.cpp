// The contracts register read a page at a time, on a demo shop of N
// contracts: the first screen of a tab under an order (the window's refresh
// with the count, the first page and its dues, and the texts of the rows
// shown; the count and the shop's sums come after the paint and are timed apart) against a bare FbStatement fetch of the same first rows of the same
// statement, and against the bare fetch of every row it no longer reads.
// Then every row is read once (a scroll to the end), and the peak memory said.
//
//   bench_paged_register [contracts] [runs]      (defaults 100000, 5)

#include "data/DM.h"
#include "BenchSupport.h"
#include "demo/DemoShop.h"

#include "AppGlobals.h"
#include "SecretBox.h"
#include "XMLSettings.h"
#include "contracts/ContractsForm.h"
#include "db/DataSet.h"
#include "db/FbStatement.h"
#include "db/PagedSql.h"
#include "grid/BaseGridForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>

#include <cstdio>


int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyProgramFormats();
    int contracts = 100000, runs = 5;
    if (!ReadBenchArgs(argc, argv, "bench_paged_register", contracts, runs)) return 2;
    MessagesToStderr();

    QTemporaryDir tmp;
    if (!tmp.isValid()) return 1;
    SecretBox::setKeyFolder(tmp.filePath(QStringLiteral("keys")));
    const AppPaths paths = AppPaths::resolve(tmp.filePath(QStringLiteral("shop")), QString());
    try {
        TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
        SetAppSettings(&settings);
        Tdm dm(paths, &settings);
        if (!dm.StartUp()) return 1;
        TfrmBaseGridForm::SetDefaultDM(&dm);
        DemoShopOptions opt;
        opt.contracts = contracts;
        opt.lastDay = QDate::currentDate();
        QElapsedTimer made;
        made.start();
        MakeDemoShop(dm, opt);
        dm.IBTransaction.commit();
        dm.IBTransaction.start();
        std::printf("Demo shop of %d contracts made in %.1f s\n\n", contracts, double(made.elapsed()) / 1000);

        TfrmContracts w(&dm);
        w.resize(1366, 700);
        w.show();
        QCoreApplication::processEvents();
        w.SetPeriod(QDate(2000, 1, 1), QDate::currentDate().addDays(1), false);
        TDataSet* q = w.qContracts;
        const int screen = 40;
        std::printf("Contracts register, first screen (%d rows) vs. the bare fetch of the same first page and of all rows:\n",
                    screen);
        struct Order { const char* name; const char* field; Qt::SortOrder order; };
        const Order orders[] = {{"by number desc", "CONTRACT_NO", Qt::DescendingOrder},
                                {"by date", "CONTRACT_DATE", Qt::AscendingOrder},
                                {"by client", "CLIENT_NAME", Qt::AscendingOrder}};
        for (int tab : {0, 2}) {
            w.tcStatus->setCurrentIndex(tab);
            for (const Order& o : orders) {
                w.SetSortMarkers({{QLatin1String(o.field), o.order}});
                auto program = [&] {
                    w.Refresh();
                    // the rows known after the refresh: the count follows the first paint
                    for (int r = 0; r < std::min(screen, q->knownCount()); ++r)
                        for (int c = 0; c < w.Model->columnCount(); ++c) (void)w.Model->CellText(r, c);
                };
                program();
                const QString sql = q->selectSQL();
                const auto bare = [&](const QString& text, int& rows) {
                    FbStatement st(dm.IBTransaction);
                    st.prepare(text);
                    for (const QString& n : st.paramNames()) st.setParam(n, q->param(n));
                    st.execute();
                    std::vector<QVariantList> kept;
                    while (st.fetch()) kept.push_back(st.row());
                    rows = int(kept.size());
                };
                int pageRows = 0, allRows = 0;
                // the first page by the very statement the dataset reads it with
                const QString page = PagedSql::PageSql(PagedSql::Split(sql), QStringLiteral("c.ID"))
                                         .replace(QStringLiteral(":PAGED_FIRST"), QStringLiteral("1"))
                                         .replace(QStringLiteral(":PAGED_LAST"), QString::number(q->pageSize()));
                // the count as the dataset asks it (without the joins to one row no filter reads)
                const QString countSql = PagedSql::CountSql(PagedSql::Split(sql), {QStringLiteral("cl"), QStringLiteral("cs"),
                                                                                   QStringLiteral("b")});
                int counted = 0;
                const double countMs = Median({TimeMs([&] { bare(countSql, counted); }),
                                               TimeMs([&] { bare(countSql, counted); }),
                                               TimeMs([&] { bare(countSql, counted); })});
                const Pair first = MeasurePair(runs, program, [&] { bare(page, pageRows); }, WarmUp::Yes);
                const Pair whole = MeasurePair(std::min(runs, 3), program, [&] { bare(sql, allRows); });
                std::printf("  %-14s %-15s %8d rows  program %8.2f ms  first page bare %8.2f ms  ratio %.2f  "
                            "(its count %7.2f ms; all rows bare %9.2f ms)\n",
                            qPrintable(w.tcStatus->tabText(tab)), o.name, q->recordCount(), first.program, first.baseline,
                            first.ratio(), countMs, whole.baseline);
                std::fflush(stdout);
            }
        }
        // the shop's sums under the grid, read after the first screen has painted
        const double sumsMs = Median({TimeMs([&] { w.UpdateSums(); }), TimeMs([&] { w.UpdateSums(); }),
                                      TimeMs([&] { w.UpdateSums(); })});
        std::printf("\nThe sums under the grid (read after the first paint, not part of the first screen): %.2f ms\n", sumsMs);
        w.Refresh();
        const long before = RssNowMb();
        const double scroll = TimeMs([&] {
            const int c = w.Model->ColumnOf(QStringLiteral("INTEREST_ALL"));
            for (int r = 0; r < q->recordCount(); ++r) (void)w.Model->CellText(r, c);
        });
        std::printf("\nEvery row of the last tab read once (a scroll to the end): %.0f ms, %d pages held; the process "
                    "held %ld MB before and %ld MB after it (peak %ld MB, with the bare fetches of every row)\n",
                    scroll, q->pagesHeld(), before, RssNowMb(), PeakRssMb());
        w.close();
        SetAppSettings(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
