// The obtained-goods register on a demo shop of N contracts: the window's own
// refresh of each state tab (its query with the joins and calculated columns,
// the totals below the grid) against a bare FbStatement fetch of the same rows
// with the same statement. Measured in turns, the median of `runs`.
//
//   bench_goods_register [contracts] [runs]      (defaults 100000, 7)

#include "data/DM.h"
#include "BenchSupport.h"
#include "demo/DemoShop.h"

#include "AppGlobals.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "XMLSettings.h"
#include "db/DataSet.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "goods/ObtainedGoodsForm.h"
#include "grid/BaseGridForm.h"
#include "ui/BaseForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>


int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyProgramFormats();
    int contracts = 100000, runs = 7;
    if (!ReadBenchArgs(argc, argv, "bench_goods_register", contracts, runs)) return 2;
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
        std::printf("Demo shop of %d contracts made in %.1f s; %lld goods rows\n\n", contracts,
                    double(made.elapsed()) / 1000,
                    dm.SelectValue(QStringLiteral("select count(*) from OBTAINED_GOODS")).toLongLong());

        TfrmObtainedGoods w(&dm);
        w.resize(1366, 700);
        w.show();
        QCoreApplication::processEvents();
        std::printf("Goods register, window refresh (query, joins, calculated columns, grid) vs. bare fetch:\n");
        for (int tab = 0; tab < w.tcState->count(); ++tab) {
            w.tcState->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            int rows = 0;
            // the rows as the window shows them; the totals, which read the
            // whole table and follow a moment later, are timed on their own
            auto program = [&] {
                w.RefreshData();
                rows = w.qObtainedGoods->recordCount();
            };
            program();   // the statement as the window prepares it for this tab
            const QString sql = w.qObtainedGoods->selectSQL();
            int bareRows = 0;
            auto baseline = [&] {
                FbStatement st(dm.IBTransaction);
                st.prepare(sql);
                for (const QString& n : w.qObtainedGoods->paramNames()) st.setParam(n, w.qObtainedGoods->param(n));
                st.execute();
                std::vector<QVariantList> kept;
                while (st.fetch()) kept.push_back(st.row());
                bareRows = int(kept.size());
            };
            std::vector<double> p, b;
            for (int i = 0; i < runs; ++i) {
                if (i % 2) {
                    p.push_back(TimeMs(program));
                    b.push_back(TimeMs(baseline));
                } else {
                    b.push_back(TimeMs(baseline));
                    p.push_back(TimeMs(program));
                }
            }
            const double mp = Median(p), mb = Median(b), ratio = mb > 0 ? mp / mb : 0;
            // where the window's time goes
            std::vector<double> ds, sums;
            for (int i = 0; i < runs; ++i) {
                ds.push_back(TimeMs([&] { w.qObtainedGoods->reopen(); }));
                sums.push_back(TimeMs([&] { w.UpdateSums(); }));
            }
            std::printf("  %-12s dataset alone %8.2f ms; the totals after the rows %8.2f ms\n", "", Median(ds), Median(sums));
            if (bareRows != rows) std::printf("  (the bare fetch found %d rows, the window %d)\n", bareRows, rows);
            std::printf("  %-12s %6d rows  program %8.2f ms  baseline %8.2f ms  ratio %.2f  (target <= 1.5: %s)\n",
                        qPrintable(w.tcState->tabText(tab)), rows, mp, mb, ratio, ratio <= 1.5 ? "met" : "MISSED");
            std::fflush(stdout);
        }
        w.close();
        SetAppSettings(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
