// The printed contracts register: the preview of a register of N rows (the
// whole register of a demo shop, every column the window shows) from the
// click to the pages on screen, and the same pages written as a PDF file.
// Measured in turns, the median of `runs`.
//
//   bench_register_print [contracts] [runs]      (defaults 1000, 3)

#include "data/DM.h"
#include "BenchSupport.h"
#include "demo/DemoShop.h"

#include "AppGlobals.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "XMLSettings.h"
#include "contracts/ContractsForm.h"
#include "grid/BaseGridForm.h"
#include "grid/GridPrint.h"

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QDateEdit>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyProgramFormats();
    int contracts = 1000, runs = 3;
    if (!ReadBenchArgs(argc, argv, "bench_register_print", contracts, runs)) return 2;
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
        MakeDemoShop(dm, opt);
        dm.IBTransaction.commit();
        dm.IBTransaction.start();

        TfrmContracts w(&dm);
        w.resize(1366, 700);
        w.show();
        QCoreApplication::processEvents();
        // every contract of the shop, the tab with the most rows
        w.dtFrom->setDate(QDate(2000, 1, 1));
        w.dtTo->setDate(QDate::currentDate().addYears(1));
        int best = 0, bestRows = -1;
        for (int tab = 0; tab < w.tcStatus->count(); ++tab) {
            w.tcStatus->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            w.RefreshData();
            if (w.qContracts->recordCount() > bestRows) {
                bestRows = w.qContracts->recordCount();
                best = tab;
            }
        }
        w.tcStatus->setCurrentIndex(best);
        QCoreApplication::processEvents();
        w.RefreshData();
        const int rows = w.qContracts->recordCount();
        int columns = 0;
        for (int c = 0; c < w.Model->columnCount(); ++c) columns += w.Grid->isColumnHidden(c) ? 0 : 1;

        int pages = 0;
        std::vector<double> preview, pdf;
        for (int i = 0; i < runs; ++i) {
            preview.push_back(TimeMs([&] {
                // what the preview window does: a high-resolution printer, the pages recorded and laid out
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setPageOrientation(GridPrint::NeedsLandscape(&printer, w.Grid, w.Model) ? QPageLayout::Landscape
                                                                                                : QPageLayout::Portrait);
                QPrintPreviewWidget view(&printer);
                QObject::connect(&view, &QPrintPreviewWidget::paintRequested, &view,
                                 [&](QPrinter* p) { pages = GridPrint::RenderPages(p, w.Grid, w.Model, w.windowTitle()); });
                view.resize(1200, 700);
                view.show();
                view.updatePreview();
                QCoreApplication::processEvents();
            }));
            pdf.push_back(TimeMs([&] {
                GridPrint::SaveAsPdf(tmp.filePath(QStringLiteral("register.pdf")), w.Grid, w.Model, w.windowTitle());
            }));
        }
        const double mp = Median(preview);
        std::printf("Contracts register \"%s\": %d rows, %d columns, %d pages\n", qPrintable(w.tcStatus->tabText(best)),
                    rows, columns, pages);
        std::printf("  preview %8.0f ms (target a few seconds for 1 000 rows: %s)\n", mp, mp <= 5000 ? "met" : "MISSED");
        std::printf("  PDF     %8.0f ms\n", Median(pdf));
        w.close();
        SetAppSettings(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
