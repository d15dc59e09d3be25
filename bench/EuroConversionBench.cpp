// The change of a demo shop of N contracts from leva to euro: the backup made
// first and the conversion itself (ConvertShopToEuro: one unit of work over
// every open amount), each on a fresh copy of the same leva shop, median of
// `runs`; the peak memory the conversion adds; and a digest of every amount
// column it writes, so a faster conversion can be checked to write the same.
//
//   bench_euro_conversion [contracts] [runs]      (defaults 100000, 3)

#include "data/DM.h"
#include "BenchSupport.h"
#include "demo/DemoShop.h"

#include "AppGlobals.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "XMLSettings.h"
#include "db/FbError.h"
#include "maintenance/Backups.h"
#include "data/ShopCurrency.h"
#include "ui/BaseForm.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Hashes the rows of a fixed list of selects into one value. Each select is ordered by its key,
// because the hash depends on the order of the rows and the database promises none by itself. A
// column the conversion starts to write has to be added here, or a change in it goes unnoticed.
QByteArray Digest(Tdm& dm)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const char* sql :
         {"select ID, LOAN, ACTIVE_AMOUNT, CURRENCY, INTEREST, INTEREST2, INTEREST3, INTEREST4, MIN_INTEREST, "
          "MIN_INTEREST2, MIN_INTEREST3, MIN_INTEREST4, OVERDUE_INTEREST, OVERPAID_INTEREST, PAID_BEFORE_TERM, "
          "PAY_BEFORE_TERM_INTEREST from CONTRACTS order by ID",
          "select ID, ITEM_VALUE from CONTRACT_ITEMS order by ID",
          "select ID, ITEM_VALUE, MIN_SALE_PRICE from OBTAINED_GOODS order by ID",
          "select ID, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, INTEREST, TOTAL_INTEREST from CREDIT_LOANS order by ID",
          "select ID, ITEM_PRICE from CREDIT_ITEMS order by ID", "select ID, FROM_RANGE, TAX_VALUE from TAXES order by ID",
          "select THE_DAY, CASH from START_CASH order by THE_DAY", "select KEY_ID, KEY_VALUE from APP_CONFIG order by KEY_ID"})
        for (const QVariantList& r : dm.SelectRows(QLatin1String(sql))) {
            // Null becomes "~" and any other value ends with "|", so null, zero and empty text
            // hash differently. The row (7, null, 0) goes in as "7|~0|" and a line end.
            for (const QVariant& v : r) h.addData(v.isNull() ? QByteArray("~") : v.toString().toUtf8() + '|');
            h.addData("\n");
        }
    // Keeps 16 of the 40 hex digits, short enough to compare by eye between two builds.
    return h.result().toHex().left(16);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyProgramFormats();
    int contracts = 100000, runs = 3;
    if (!ReadBenchArgs(argc, argv, "bench_euro_conversion", contracts, runs)) return 2;
    MessagesToStderr();

    QTemporaryDir tmp;
    if (!tmp.isValid()) return 1;
    SecretBox::setKeyFolder(tmp.filePath(QStringLiteral("keys")));
    const QDate today = QDate::currentDate();
    const AppPaths paths = AppPaths::resolve(tmp.filePath(QStringLiteral("shop")), QString());
    const QString db = paths.file(QStringLiteral(".bvd000"));
    const QString leva = tmp.filePath(QStringLiteral("leva.fdb"));
    try {
        TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
        SetAppSettings(&settings);
        {
            // the shop's history ends yesterday: today is the day of the change
            Tdm dm(paths, &settings);
            if (!dm.StartUp()) return 1;
            DemoShopOptions opt;
            opt.contracts = contracts;
            opt.lastDay = today.addDays(-1);
            QElapsedTimer made;
            made.start();
            MakeDemoShop(dm, opt);
            dm.IBTransaction.commit();
            dm.IBTransaction.start();
            std::printf("Demo shop of %d contracts made in %.1f s: %lld open contracts, %lld goods on stock, "
                        "%lld open credit loans\n",
                        contracts, double(made.elapsed()) / 1000,
                        dm.SelectValue(QStringLiteral("select count(*) from CONTRACTS where STATUS in (1, 2)")).toLongLong(),
                        dm.SelectValue(QStringLiteral("select count(*) from OBTAINED_GOODS where SOLD_DATE is null and "
                                                      "SOLD_PRICE is null and coalesce(IS_SCRAPPED, 0) = 0")).toLongLong(),
                        dm.SelectValue(QStringLiteral("select count(*) from CREDIT_LOANS where LOAN_STATUS = 0")).toLongLong());
        }
        if (!QFile::copy(db, leva)) return 1;

        std::vector<double> backups, conversions;
        long peakKb = 0, peakAbsKb = 0, rssKb = 0;
        QByteArray digest;
        TEuroConversion figures;
        for (int i = 0; i < runs; ++i) {
            QFile::remove(db);
            if (!QFile::copy(leva, db)) return 1;
            SetShopCurrency(CURRENCY_LEVA);
            SetEuroSince(QDate());
            Tdm dm(paths, &settings);
            if (!dm.StartUp()) return 1;
            const QString backup = tmp.filePath(QStringLiteral("before-euro.DBbackup"));
            QFile::remove(backup);
            QElapsedTimer t;
            t.start();
            Backups::BackupTo(dm, backup);
            backups.push_back(double(t.nsecsElapsed()) / 1e6);
            const long rssBefore = StatusKb("VmRSS:");
            ResetPeakRss();
            t.restart();
            figures = ConvertShopToEuro(dm, today);
            conversions.push_back(double(t.nsecsElapsed()) / 1e6);
            const long hwm = StatusKb("VmHWM:");
            peakKb = std::max(peakKb, hwm - rssBefore);
            peakAbsKb = std::max(peakAbsKb, hwm);
            rssKb = rssBefore;
            const QByteArray d = Digest(dm);
            if (!digest.isEmpty() && d != digest) std::printf("  (run %d wrote other amounts: %s)\n", i + 1, d.constData());
            digest = d;
            std::printf("  run %d: backup %.0f ms, conversion %.0f ms\n", i + 1, backups.back(), conversions.back());
            std::fflush(stdout);
        }
        std::printf("Converted: %d contracts, %d contract items, %d goods, %d credit loans, %d credit items, %d tariffs\n",
                    figures.contracts, figures.contractItems, figures.goods, figures.creditLoans, figures.creditItems,
                    figures.tariffs);
        std::printf("Backup first: %.0f ms; conversion: %.0f ms (median of %d); peak resident size during the "
                    "conversion %ld kB (%ld kB before it, +%ld kB); digest %s\n",
                    Median(backups), Median(conversions), runs, peakAbsKb, rssKb, peakKb, digest.constData());
        SetAppSettings(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
