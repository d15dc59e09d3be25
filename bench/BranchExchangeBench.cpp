// The branch export and import on a demo shop, each beside its bare work:
//   export - the program's WriteExportFile (XML streamed into the ZIP,
//            signed and deflated on a second thread) against fetching the
//            same rows with the same queries and nothing else;
//   import - the program's import of that file (one unit: the cleanup of
//            the branch's earlier rows, every row inserted under new keys,
//            commit) against deleting and inserting the same rows with
//            prepared statements in one transaction.
// Peak memory (maximum resident set) is printed after each program step: it
// must not grow with the shop, the document is never held whole.
//
//   bench_branch_exchange [contracts] [runs]      (defaults 100000, 3)

#include "data/DM.h"
#include "BenchSupport.h"
#include "demo/DemoShop.h"

#include "AppGlobals.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "XMLSettings.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "exchange/BranchExchange.h"

#include <QBuffer>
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

struct Shop {
    explicit Shop(const AppPaths& paths) : settings(paths.file(QStringLiteral(".xdb"))), dm(paths, &settings) {}
    TXMLSettings settings;
    Tdm dm;
};

// The export's queries, every row fetched and every value read.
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

// The rows the import writes, as the bare insert binds them.
struct TableRows {
    QString table;
    QStringList cols;
    QList<QVariantList> rows;
};

std::vector<TableRows> LoadRows(Tdm& branch)
{
    std::vector<TableRows> out;
    for (const char* t : {"WORKERS", "CLIENTS", "CONTRACTS", "CONTRACT_PAYMENTS", "CONTRACT_ADDONS", "CONTACTINFO",
                          "OBTAINED_GOODS", "CASH", "WORK_SHIFTS"}) {
        TableRows r;
        r.table = QString::fromLatin1(t);
        FbStatement st(branch.IBTransaction);
        st.prepare(QStringLiteral("select * from %1 %2").arg(r.table, r.table == QLatin1String("WORKERS") ? QStringLiteral("where ID > 0")
                                                                                                           : QString()));
        st.execute();
        r.cols = st.columnNames();
        while (st.fetch()) r.rows << st.row();
        st.close();
        out.push_back(std::move(r));
    }
    TableRows days;
    days.table = QStringLiteral("START_CASH2");
    days.cols = {QStringLiteral("BRANCH_ID"), QStringLiteral("THE_DAY"), QStringLiteral("CASH")};
    for (const QVariantList& row : branch.SelectRows(QStringLiteral("select 99, THE_DAY, CASH from START_CASH"))) days.rows << row;
    out.push_back(std::move(days));
    return out;
}

// Deletes the bare rows of the last run and inserts them again, keys moved
// out of the program's way, in one transaction.
void BareReplace(Tdm& head, const std::vector<TableRows>& data)
{
    FbTransaction& tra = head.IBTransaction;
    TUnitOfWork unit(tra);
    for (const char* del : {"delete from CONTRACT_PAYMENTS where ID >= 50000000", "delete from CONTRACT_ADDONS where ID >= 50000000",
                            "delete from CONTACTINFO where ID >= 50000000", "delete from CONTRACTS where BRANCH_ID = 99",
                            "delete from CLIENTS where BRANCH_ID = 99", "delete from OBTAINED_GOODS where BRANCH_ID = 99",
                            "delete from CASH where BRANCH_ID = 99", "delete from WORK_SHIFTS where BRANCH_ID = 99",
                            "delete from WORKERS where BRANCH_ID = 99", "delete from START_CASH2 where BRANCH_ID = 99"}) {
        FbStatement st(tra);
        st.prepare(QString::fromLatin1(del));
        st.execute();
        st.close();
    }
    for (const TableRows& t : data) {
        QStringList marks;
        for (int i = 0; i < t.cols.size(); ++i) marks << QStringLiteral("?");
        FbStatement st(tra);
        st.prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(t.table, t.cols.join(u','), marks.join(u',')));
        const int id = int(t.cols.indexOf(QStringLiteral("ID")));
        const int branch = int(t.cols.indexOf(QStringLiteral("BRANCH_ID")));
        for (const QVariantList& row : t.rows) {
            for (int i = 0; i < row.size(); ++i) {
                if (i == id) st.setParam(i, row[i].toLongLong() + 50000000);
                else if (i == branch) st.setParam(i, 99);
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
    if (!ReadBenchArgs(argc, argv, "bench_branch_exchange", contracts, runs)) return 2;
    MessagesToStderr();

    QTemporaryDir tmp;
    if (!tmp.isValid()) return 1;
    SecretBox::setKeyFolder(tmp.filePath(QStringLiteral("keys")));
    const QString key = QStringLiteral("ключ-за-измерване");
    try {
        Shop branch(AppPaths::resolve(tmp.filePath(QStringLiteral("branch")), QString()));
        Shop head(AppPaths::resolve(tmp.filePath(QStringLiteral("head")), QString()));
        if (!branch.dm.StartUp() || !head.dm.StartUp()) return 1;
        QElapsedTimer made;
        made.start();
        DemoShopOptions opt;
        opt.contracts = contracts;
        MakeDemoShop(branch.dm, opt);
        branch.dm.IBTransaction.commitRetaining();
        branch.dm.WriteConfig(QStringLiteral("OBEKT_ID"), QStringLiteral("7"));
        branch.settings.WriteString(QStringLiteral("BRANCH_KEY"), key);
        head.dm.ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, '7', 7, 'Обект')"));
        Exchange::SetBranchKey(head.dm, 1, key);
        std::printf("Demo shop of %d contracts made in %.1f s; peak memory %ld MB\n", contracts, double(made.elapsed()) / 1000,
                    PeakRssMb());

        const QString file = tmp.filePath(QStringLiteral("branch.texp"));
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
        for (int i = 0; i < runs; ++i) {
            if (i % 2) ep.push_back(TimeMs([&] { Exchange::WriteExportFile(branch.dm, file); }));
            eb.push_back(TimeMs([&] { BareFetch(branch.dm); }));
            if (i % 2 == 0) ep.push_back(TimeMs([&] { Exchange::WriteExportFile(branch.dm, file); }));
        }
        std::printf("  export      program %9.0f ms  bare fetch  %9.0f ms  ratio %.2f  (target <= 2.0)  file %.1f MB; peak memory %ld MB\n",
                    Median(ep), Median(eb), Median(ep) / Median(eb), double(QFileInfo(file).size()) / 1048576.0, PeakRssMb());
        std::fflush(stdout);

        auto importOnce = [&] {
            QString message;
            if (!Exchange::ImportBranchFile(head.dm, file, &message)) throw FbError(message);
        };
        std::vector<double> ip, ib;
        ip.push_back(TimeMs(importOnce));   // into the empty head office
        std::printf("  first import %9.0f ms; peak memory %ld MB\n", ip.back(), PeakRssMb());
        std::fflush(stdout);
        ip.clear();
        const std::vector<TableRows> data = LoadRows(branch.dm);
        BareReplace(head.dm, data);   // the bare rows are there as the program's are: both replace
        for (int i = 0; i < runs; ++i) {
            if (i % 2) ip.push_back(TimeMs(importOnce));
            ib.push_back(TimeMs([&] { BareReplace(head.dm, data); }));
            if (i % 2 == 0) ip.push_back(TimeMs(importOnce));
        }
        std::printf("  re-import   program %9.0f ms  bare insert %9.0f ms  ratio %.2f  (target <= 2.0)\n", Median(ip), Median(ib),
                    Median(ip) / Median(ib));
    } catch (const FbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
