// The branch export and import on a demo shop, each beside its bare work:
//   export - the program's WriteExportFile (XML streamed into the ZIP,
//            signed and deflated on a second thread) against fetching the
//            same rows with the same queries and nothing else;
//   import - the program's import of that file (one unit: the cleanup of
//            the branch's earlier rows, every row inserted under new keys,
//            commit) against inserting the same rows with prepared
//            statements in one transaction: into an empty head office of its
//            own for the first import, replacing the rows of the last run
//            for the re-import. The bare rows are spooled once to a binary
//            file and read back a row at a time, so neither side holds the
//            branch in memory.
// Each step's memory is the growth of the resident size over its start (the
// peak counted again for the step).
//
//   bench_branch_exchange [contracts] [runs]            (defaults 100000, 3)
//   bench_branch_exchange [contracts] 1 [branches]      a head office made of
//       `branches` files of that many contracts (the demo shop exported under
//       a code of each), each import beside the bare insert of its rows into
//       the bare head office, which grows the same way.
// The demo shop's journal is sealed first (timed on its own): a shop seals as
// it goes, its export does not meet a backlog of years.
// BENCH_EXPORT_ONLY=1 stops after the export, BENCH_FIRST_ONLY=1 after the
// first import.

#include "data/DM.h"
#include "BenchSupport.h"
#include "demo/DemoShop.h"

#include "AppGlobals.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "XMLSettings.h"
#include "data/MoneyJournal.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "exchange/BranchExchange.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One office with its own settings and database. settings must stay declared before dm: members
// are built in that order and dm is given the address of settings, and on destruction dm goes
// first.
struct Shop {
    explicit Shop(const AppPaths& paths) : settings(paths.file(QStringLiteral(".xdb"))), dm(paths, &settings) {}
    TXMLSettings settings;
    Tdm dm;
};

// The export's queries, every row fetched and every value read, and its read
// of the sealed journal.
qint64 BareFetch(Tdm& dm)
{
    static const char* queries[] = {
        "select * from WORKERS where ID > 0 order by ID",
        "select * from CLIENTS order by ID",
        "select C.*, B.NAME as THE_BRAND from CONTRACTS C left join BRANDS B on B.ID = C.ITEM_BRAND order by C.CLIENT_ID, C.ID",
        "select P.*, C.CLIENT_ID as ORD_CLIENT from CONTRACT_PAYMENTS P join CONTRACTS C on C.ID = P.CONTRACT_ID "
        "order by C.CLIENT_ID, P.CONTRACT_ID, P.ID",
        "select A.*, C.CLIENT_ID as ORD_CLIENT from CONTRACT_ADDONS A join CONTRACTS C on C.ID = A.CONTRACT_ID "
        "order by C.CLIENT_ID, A.CONTRACT_ID, A.ID",
        "select * from CONTACTINFO order by CONTACT_ID, ID",
        "select G.*, B.NAME as THE_BRAND from OBTAINED_GOODS G left join BRANDS B on B.ID = G.BRAND_ID order by G.ID",
        "select * from CASH order by ID",
        "select * from START_CASH order by THE_DAY",
        "select * from WORK_SHIFTS order by ID",
    };
    qint64 values = 0;
    // the sealed journal as the file carries it: each seal with its entry's text
    MoneyJournal::ReadSealedChain(dm.IBTransaction, [&](qint64, const QString& hash, const QString& entry) {
        values += 2 + (hash.isEmpty() ? 0 : 1) + (entry.isEmpty() ? 0 : 1);
    });
    for (const char* q : queries) {
        FbStatement st(dm.IBTransaction);
        st.prepare(QString::fromLatin1(q));
        st.execute();
        while (st.fetch())
            for (const QVariant& v : st.row()) values += v.isNull() ? 0 : 1;
        st.close();
    }
    return values;
}

// The peak resident size of one step: counted again from its start.
struct StepPeak {
    StepPeak()
    {
        ResetPeakRss();
        before = StatusKb("VmRSS:");
    }
    long peakMb() const { return StatusKb("VmHWM:") / 1024; }
    long growthMb() const { return (StatusKb("VmHWM:") - before) / 1024; }
    long before = 0;
};

const char* const kBareTables[] = {"WORKERS", "CLIENTS", "CONTRACTS", "CONTRACT_PAYMENTS", "CONTRACT_ADDONS", "CONTACTINFO",
                                   "OBTAINED_GOODS", "CASH", "WORK_SHIFTS"};

// The rows the import writes, as the bare insert binds them, spooled once
// to a binary file so that the bare insert reads them as cheaply as can be
// and holds one row at a time whatever the branch's size.
void SpoolRows(Tdm& branch, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw FbError(QStringLiteral("cannot write %1").arg(path));
    QDataStream out(&f);
    auto table = [&](const QString& name, const QString& sql) {
        FbStatement st(branch.IBTransaction);
        st.prepare(sql);
        st.execute();
        out << true << name << st.columnNames();
        while (st.fetch()) out << true << st.row();
        out << false;
        st.close();
    };
    for (const char* t : kBareTables)
        table(QString::fromLatin1(t), QStringLiteral("select * from %1 %2")
                                          .arg(QString::fromLatin1(t), qstrcmp(t, "WORKERS") == 0 ? QStringLiteral("where ID > 0")
                                                                                                   : QString()));
    table(QStringLiteral("START_CASH2"), QStringLiteral("select 0 as BRANCH_ID, THE_DAY, CASH from START_CASH"));
    out << false;
}

// Inserts the spooled rows with prepared statements in one transaction:
// keys moved by `offset`, BRANCH_ID set to `branch`; with `replace` the rows
// of that branch (and keys) are deleted first.
void BareInsert(Tdm& head, const QString& path, int offset, int branch, bool replace)
{
    FbTransaction& tra = head.IBTransaction;
    TUnitOfWork unit(tra);
    if (replace) {
        for (const char* del : {"delete from CONTRACT_PAYMENTS where ID >= :LO and ID < :HI",
                                "delete from CONTRACT_ADDONS where ID >= :LO and ID < :HI",
                                "delete from CONTACTINFO where ID >= :LO and ID < :HI", "delete from CONTRACTS where BRANCH_ID = :B",
                                "delete from CLIENTS where BRANCH_ID = :B", "delete from OBTAINED_GOODS where BRANCH_ID = :B",
                                "delete from CASH where BRANCH_ID = :B", "delete from WORK_SHIFTS where BRANCH_ID = :B",
                                "delete from WORKERS where BRANCH_ID = :B", "delete from START_CASH2 where BRANCH_ID = :B"}) {
            FbStatement st(tra);
            st.prepare(QString::fromLatin1(del));
            if (st.hasParam(QStringLiteral("LO"))) {
                st.setParam(QStringLiteral("LO"), offset);
                st.setParam(QStringLiteral("HI"), offset + 10000000);
            } else {
                st.setParam(QStringLiteral("B"), branch);
            }
            st.execute();
            st.close();
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw FbError(QStringLiteral("cannot read %1").arg(path));
    QDataStream in(&f);
    bool more = false;
    for (in >> more; more; in >> more) {
        QString table;
        QStringList cols;
        in >> table >> cols;
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        FbStatement st(tra);
        st.prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(u','), marks.join(u',')));
        const int id = int(cols.indexOf(QStringLiteral("ID")));
        const int br = int(cols.indexOf(QStringLiteral("BRANCH_ID")));
        QVariantList row;
        bool rowMore = false;
        for (in >> rowMore; rowMore; in >> rowMore) {
            in >> row;
            for (int i = 0; i < row.size(); ++i) {
                if (i == id) st.setParam(i, row[i].toLongLong() + offset);
                else if (i == br) st.setParam(i, branch);
                else st.setParam(i, row[i]);
            }
            st.execute();
            st.close();
        }
    }
    unit.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ApplyProgramFormats();
    int contracts = 100000, runs = 3;
    const int branches = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 1;
    if (!ReadBenchArgs(std::min(argc, 3), argv, "bench_branch_exchange", contracts, runs) || branches < 1 || branches > 200)
        return 2;
    MessagesToStderr();

    QTemporaryDir tmp;
    if (!tmp.isValid()) return 1;
    SecretBox::setKeyFolder(tmp.filePath(QStringLiteral("keys")));
    const QString key = QStringLiteral("ключ-за-измерване");
    try {
        Shop branch(AppPaths::resolve(tmp.filePath(QStringLiteral("branch")), QString()));
        Shop head(AppPaths::resolve(tmp.filePath(QStringLiteral("head")), QString()));
        // the bare inserts go into a head office of their own, which grows as the program's does
        Shop bare(AppPaths::resolve(tmp.filePath(QStringLiteral("bare")), QString()));
        if (!branch.dm.StartUp() || !head.dm.StartUp() || !bare.dm.StartUp()) return 1;
        QElapsedTimer made;
        made.start();
        DemoShopOptions opt;
        opt.contracts = contracts;
        MakeDemoShop(branch.dm, opt);
        branch.dm.IBTransaction.commitRetaining();
        branch.settings.WriteString(QStringLiteral("BRANCH_KEY"), key);
        std::printf("Demo shop of %d contracts made in %.1f s; peak memory %ld MB\n", contracts, double(made.elapsed()) / 1000,
                    PeakRssMb());
        // a new demo shop's whole journal waits for its seals; a shop seals as it
        // goes, so the backlog is sealed here and not counted in the first export
        int sealed = 0;
        const double sealMs = TimeMs([&] { sealed = MoneyJournal::Seal(branch.dm); });
        std::printf("  the journal's %d entries sealed in %.0f ms\n", sealed, sealMs);
        std::fflush(stdout);
        const QString spool = tmp.filePath(QStringLiteral("rows.bin"));
        SpoolRows(branch.dm, spool);
        const QString file = tmp.filePath(QStringLiteral("branch.texp"));
        auto addBranch = [&](int id) {
            const QString code = QString::number(6 + id);
            head.dm.ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (:I, :C, :N, :T)"),
                            {{QStringLiteral("I"), id}, {QStringLiteral("C"), code}, {QStringLiteral("N"), 6 + id},
                             {QStringLiteral("T"), QStringLiteral("Обект %1").arg(code)}});
            Exchange::SetBranchKey(head.dm, id, key);
            branch.dm.WriteConfig(QStringLiteral("OBEKT_ID"), code);
            branch.dm.IBTransaction.commitRetaining();
        };
        auto importOnce = [&] {
            QString message;
            if (!Exchange::ImportBranchFile(head.dm, file, &message)) throw FbError(message);
        };

        if (branches > 1) {
            // A head office made of branch files: the same shop exported under
            // `branches` codes, each file imported beside the bare insert of its
            // rows into the bare head office.
            std::vector<double> ratios;
            for (int b = 1; b <= branches; ++b) {
                addBranch(b);
                StepPeak exportPeak;
                const double ex = TimeMs([&] { Exchange::WriteExportFile(branch.dm, file); });
                const long exMb = exportPeak.growthMb();
                StepPeak importPeak;
                const double im = TimeMs(importOnce);
                const long imMb = importPeak.growthMb();
                const double bi = TimeMs([&] { BareInsert(bare.dm, spool, b * 10000000, b, false); });
                ratios.push_back(im / bi);
                std::printf("  branch %2d: export %7.0f ms (+%ld MB)  import %8.0f ms (+%ld MB, peak %ld MB)  bare insert %8.0f ms"
                            "  ratio %.2f  (target <= 2.0)\n",
                            b, ex, exMb, im, imMb, importPeak.peakMb(), bi, im / bi);
                std::fflush(stdout);
            }
            std::printf("  head office of %d contracts: import/bare median %.2f, worst %.2f; database %.0f MB (bare %.0f MB)\n",
                        contracts * branches, Median(ratios), *std::max_element(ratios.begin(), ratios.end()),
                        double(QFileInfo(head.dm.ConnectParams().database).size()) / 1048576.0,
                        double(QFileInfo(bare.dm.ConnectParams().database).size()) / 1048576.0);
            return 0;
        }

        addBranch(1);
        if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
            QBuffer f;
            double tx = 0;
            for (int i = 0; i < 3; ++i) {
                f.close();
                f.setData(QByteArray());
                f.open(QIODevice::WriteOnly);
                tx = TimeMs([&] { Exchange::WriteExportXml(branch.dm, &f); });
            }
            std::printf("  (data.xml alone, into memory: %.0f ms, %.1f MB)\n", tx, double(f.size()) / 1048576.0);
            if (qEnvironmentVariable("BENCH_PARTS") == QLatin1String("only")) return 0;
        }
        std::vector<double> ep, eb;
        long exportMb = 0;
        for (int i = 0; i < runs; ++i) {
            StepPeak peak;
            if (i % 2) ep.push_back(TimeMs([&] { Exchange::WriteExportFile(branch.dm, file); }));
            eb.push_back(TimeMs([&] { BareFetch(branch.dm); }));
            if (i % 2 == 0) ep.push_back(TimeMs([&] { Exchange::WriteExportFile(branch.dm, file); }));
            exportMb = std::max(exportMb, peak.growthMb());
        }
        std::printf("  export      program %9.0f ms  bare fetch  %9.0f ms  ratio %.2f  (target <= 2.0)  file %.1f MB;"
                    " memory +%ld MB over the %ld MB before\n",
                    Median(ep), Median(eb), Median(ep) / Median(eb), double(QFileInfo(file).size()) / 1048576.0, exportMb,
                    StatusKb("VmRSS:") / 1024);
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet("BENCH_EXPORT_ONLY")) return 0;

        {
            StepPeak peak;
            const double first = TimeMs(importOnce);   // into the empty head office
            const long mb = peak.growthMb();
            const double bareFirst = TimeMs([&] { BareInsert(bare.dm, spool, 10000000, 1, false); });
            std::printf("  first import program %8.0f ms  bare insert %9.0f ms  ratio %.2f  (target <= 2.0);"
                        " memory +%ld MB (peak %ld MB)\n",
                        first, bareFirst, first / bareFirst, mb, peak.peakMb());
            std::fflush(stdout);
        }
        if (qEnvironmentVariableIsSet("BENCH_FIRST_ONLY")) return 0;
        std::vector<double> ip, ib;
        long importMb = 0;
        BareInsert(head.dm, spool, 50000000, 99, false);   // the bare rows are there as the program's are: both replace
        for (int i = 0; i < runs; ++i) {
            StepPeak peak;
            if (i % 2) ip.push_back(TimeMs(importOnce));
            ib.push_back(TimeMs([&] { BareInsert(head.dm, spool, 50000000, 99, true); }));
            if (i % 2 == 0) ip.push_back(TimeMs(importOnce));
            importMb = std::max(importMb, peak.growthMb());
        }
        std::printf("  re-import   program %9.0f ms  bare insert %9.0f ms  ratio %.2f  (target <= 2.0); memory +%ld MB\n",
                    Median(ip), Median(ib), Median(ip) / Median(ib), importMb);
    } catch (const FbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
