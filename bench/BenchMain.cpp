// Timing harness on a demo shop: each figure is the median of several runs,
// and each program/baseline pair is measured in the same run, alternating
// which goes first, so both see the same caches.
//
//   korvina_bench [contracts]      (default 100000)

#include "data/DM.h"
#include "BenchSupport.h"
#include "demo/DemoShop.h"

#include "AppGlobals.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "money/ContractDues.h"
#include "db/DataSet.h"
#include "db/FbError.h"
#include "db/FbStatement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Passing 0 as target prints the figures without a verdict. A lower ratio is better: with a target
// of 1.5, a program time of 12 ms against 10 ms gives 1.20 and is met.
void PrintPair(const char* what, const Pair& m, double target)
{
    std::printf("  %-52s program %9.2f ms  baseline %9.2f ms  ratio %.2f", what, m.program, m.baseline, m.ratio());
    if (target > 0) std::printf("  (target <= %.1f: %s)", target, m.ratio() <= target ? "met" : "MISSED");
    std::printf("\n");
    // Flushed after each pair, so results appear during a long run even when the output goes to a
    // pipe or a file.
    std::fflush(stdout);
}

// ---------------------------------------------------------------- contract rows

std::optional<int> OptInt(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional<int>(v.toInt()); }
std::optional<double> OptDbl(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble()); }

// Column positions of the CONTRACTS fields the money rules read.
struct ContractColumns {
    // Each member has exactly the name of its database column, because From() derives the column
    // name from the member name.
    int ID, CONTRACT_NO, BRANCH_ID, USER_ID, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE,
        CONTRACT_TERM, CONTRACT_END, CONTRACT_PAY_DATE, CONTRACT_CASHOUT_DATE, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT,
        ACTIVE_AMOUNT_DATE, INTEREST, INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, INTEREST3, INTEREST3_TYPE,
        INTEREST4, INTEREST4_TYPE, MIN_INTEREST, MIN_INTEREST2, MIN_INTEREST3, MIN_INTEREST4, OVERDUE_INTEREST,
        OVERPAID_INTEREST, PAID_BEFORE_TERM, PAY_BEFORE_TERM_INTEREST, PAID_BEFORE_TERM_DATE, PASSED_TO_ID,
        PASSED_FROM_ID, IS_ANNEX, PO_NUMBER, RO_NUMBER, CURRENCY, DOC_TYPE, ITEM_TYPE;

    // Takes any callable that maps a name to a position, so the same list serves a dataset
    // (fieldIndex) and a bare statement (columnIndex).
    template <typename IndexOf>
    static ContractColumns From(IndexOf indexOf)
    {
        // The members start uninitialised. A column added to the struct must also be added to the
        // list below, or ReadContract would index the row with an indeterminate number.
        ContractColumns c;
// COL(LOAN) expands to c.LOAN = indexOf(QStringLiteral("LOAN")), so a name is typed once and the
// member and the column cannot drift apart.
#define COL(n) c.n = indexOf(QStringLiteral(#n))
        COL(ID); COL(CONTRACT_NO); COL(BRANCH_ID); COL(USER_ID); COL(CLIENT_ID); COL(IS_OWNER); COL(STATUS);
        COL(CONTRACT_TIME); COL(CONTRACT_DATE); COL(CONTRACT_TERM); COL(CONTRACT_END); COL(CONTRACT_PAY_DATE);
        COL(CONTRACT_CASHOUT_DATE); COL(OWN_AFTER_DAYS); COL(LOAN); COL(ACTIVE_AMOUNT); COL(ACTIVE_AMOUNT_DATE);
        COL(INTEREST); COL(INTEREST_TYPE); COL(INTEREST2); COL(INTEREST2_TYPE); COL(INTEREST3); COL(INTEREST3_TYPE);
        COL(INTEREST4); COL(INTEREST4_TYPE); COL(MIN_INTEREST); COL(MIN_INTEREST2); COL(MIN_INTEREST3);
        COL(MIN_INTEREST4); COL(OVERDUE_INTEREST); COL(OVERPAID_INTEREST); COL(PAID_BEFORE_TERM);
        COL(PAY_BEFORE_TERM_INTEREST); COL(PAID_BEFORE_TERM_DATE); COL(PASSED_TO_ID); COL(PASSED_FROM_ID);
        COL(IS_ANNEX); COL(PO_NUMBER); COL(RO_NUMBER); COL(CURRENCY); COL(DOC_TYPE); COL(ITEM_TYPE);
#undef COL
        return c;
    }
};

// The row and the positions must come from the same select, as the values are fetched by index
// without a range check. Resolving names once and indexing afterwards keeps name look-ups out of
// the per-row cost.
void ReadContract(const QVariantList& r, const ContractColumns& k, TContract& c)
{
    c.ID = OptInt(r[k.ID]);
    c.CONTRACT_NO = OptInt(r[k.CONTRACT_NO]);
    c.BRANCH_ID = OptInt(r[k.BRANCH_ID]);
    c.USER_ID = OptInt(r[k.USER_ID]);
    c.CLIENT_ID = OptInt(r[k.CLIENT_ID]);
    c.IS_OWNER = OptInt(r[k.IS_OWNER]);
    c.STATUS = OptInt(r[k.STATUS]);
    // The date fields have no optional wrapper: a null column turns into an invalid date or time,
    // and that is how absence is expressed for them.
    c.CONTRACT_TIME = r[k.CONTRACT_TIME].toDateTime();
    c.CONTRACT_DATE = r[k.CONTRACT_DATE].toDate();
    c.CONTRACT_TERM = OptInt(r[k.CONTRACT_TERM]);
    c.CONTRACT_END = r[k.CONTRACT_END].toDate();
    c.CONTRACT_PAY_DATE = r[k.CONTRACT_PAY_DATE].toDate();
    c.CONTRACT_CASHOUT_DATE = r[k.CONTRACT_CASHOUT_DATE].toDate();
    c.OWN_AFTER_DAYS = OptInt(r[k.OWN_AFTER_DAYS]);
    c.LOAN = OptDbl(r[k.LOAN]);
    c.ACTIVE_AMOUNT = OptDbl(r[k.ACTIVE_AMOUNT]);
    c.ACTIVE_AMOUNT_DATE = r[k.ACTIVE_AMOUNT_DATE].toDate();
    c.INTEREST = OptDbl(r[k.INTEREST]);
    c.INTEREST_TYPE = OptInt(r[k.INTEREST_TYPE]);
    c.INTEREST2 = OptDbl(r[k.INTEREST2]);
    c.INTEREST2_TYPE = OptInt(r[k.INTEREST2_TYPE]);
    c.INTEREST3 = OptDbl(r[k.INTEREST3]);
    c.INTEREST3_TYPE = OptInt(r[k.INTEREST3_TYPE]);
    c.INTEREST4 = OptDbl(r[k.INTEREST4]);
    c.INTEREST4_TYPE = OptInt(r[k.INTEREST4_TYPE]);
    c.MIN_INTEREST = OptDbl(r[k.MIN_INTEREST]);
    c.MIN_INTEREST2 = OptDbl(r[k.MIN_INTEREST2]);
    c.MIN_INTEREST3 = OptDbl(r[k.MIN_INTEREST3]);
    c.MIN_INTEREST4 = OptDbl(r[k.MIN_INTEREST4]);
    c.OVERDUE_INTEREST = OptDbl(r[k.OVERDUE_INTEREST]);
    c.OVERPAID_INTEREST = OptDbl(r[k.OVERPAID_INTEREST]);
    c.PAID_BEFORE_TERM = OptDbl(r[k.PAID_BEFORE_TERM]);
    c.PAY_BEFORE_TERM_INTEREST = OptDbl(r[k.PAY_BEFORE_TERM_INTEREST]);
    c.PAID_BEFORE_TERM_DATE = r[k.PAID_BEFORE_TERM_DATE].toDate();
    c.PASSED_TO_ID = OptInt(r[k.PASSED_TO_ID]);
    c.PASSED_FROM_ID = OptInt(r[k.PASSED_FROM_ID]);
    c.IS_ANNEX = OptInt(r[k.IS_ANNEX]);
    c.PO_NUMBER = OptInt(r[k.PO_NUMBER]);
    c.RO_NUMBER = OptInt(r[k.RO_NUMBER]);
    c.CURRENCY = OptInt(r[k.CURRENCY]);
    c.DOC_TYPE = OptInt(r[k.DOC_TYPE]);
    c.ITEM_TYPE = OptInt(r[k.ITEM_TYPE]);
}

// The calculated fields of the register, as numbers (the texts are made
// only for the rows on screen).
const QStringList kDuesFields = {
    QStringLiteral("INTEREST_DAYS"), QStringLiteral("PERIODS"), QStringLiteral("PENALTY_DAYS"),
    QStringLiteral("INTEREST_SUM"), QStringLiteral("INTEREST2_SUM"), QStringLiteral("INTEREST3_SUM"),
    QStringLiteral("INTEREST4_SUM"), QStringLiteral("INTEREST_ALL"), QStringLiteral("OWN_SALE_PRICE"),
    QStringLiteral("SUM_ALL"), QStringLiteral("CONTRACT_END_DISPLAY"), QStringLiteral("ACTUAL_TERM"),
    QStringLiteral("CREATION_TYPE")};

// Returns the per-row calculation for a dataset opened with kDuesFields. The calc indexes 0 to 12
// follow the order of that list, so the two must change together. One returned function serves one
// select only, since it remembers the column positions of the first row it sees.
TDataSet::CalcFn DuesCalc(const QDate& today)
{
    // Held through a shared pointer because the lambda's own members are const when it runs, and
    // so that copies of the function share one set of positions.
    auto cols = std::make_shared<std::optional<ContractColumns>>();
    return [cols, today](const TDataSet& ds, const QVariantList& row, QVariantList& calc) {
        // The positions are resolved on the first row, when the dataset can be asked for its
        // columns, and reused for the rest.
        if (!*cols) *cols = ContractColumns::From([&](const QString& n) { return ds.fieldIndex(n); });
        TContract c;
        ReadContract(row, **cols, c);
        TContractDues d;
        ContractDues(c, today, TDuesSettings{}, d);
        calc[0] = d.INTEREST_DAYS;
        calc[1] = d.PERIODS;
        // A missing count is passed on as null instead of 0; ACTUAL_TERM below is treated the same
        // way.
        calc[2] = d.PENALTY_DAYS ? QVariant(*d.PENALTY_DAYS) : QVariant();
        calc[3] = d.INTEREST_SUM;
        calc[4] = d.INTEREST2_SUM;
        calc[5] = d.INTEREST3_SUM;
        calc[6] = d.INTEREST4_SUM;
        calc[7] = d.INTEREST_ALL;
        calc[8] = d.OWN_SALE_PRICE;
        calc[9] = d.SUM_ALL;
        calc[10] = d.CONTRACT_END_DISPLAY;
        calc[11] = d.ACTUAL_TERM ? QVariant(*d.ACTUAL_TERM) : QVariant();
        calc[12] = d.CREATION_TYPE;
    };
}

// Embedded mode opens the database file within this process, so the timings include no network
// traffic to a server.
FbConnectParams Params(const QString& path)
{
    FbConnectParams p;
    p.database = path;
    p.embedded = true;
    return p;
}

// Copies the rows of `select` (parameter :D = day) into the same table of another database.
int CopyRows(FbTransaction& from, FbTransaction& to, const QString& table, const QString& select, const QDate& day)
{
    // The insert is built from the column names of the source result, so the target table needs
    // columns of the same names. Committing is left to the caller, who owns both transactions.
    FbStatement src(from);
    src.prepare(select);
    src.setParam(QStringLiteral("D"), day);
    src.execute();
    const QStringList cols = src.columnNames();
    QStringList names;
    for (const auto& c : cols) names << u':' + c;
    FbStatement dst(to);
    // For a result with the columns THE_DAY and CASH this gives (THE_DAY, CASH) values (:THE_DAY,
    // :CASH).
    dst.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(table, cols.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))));
    int n = 0;
    while (src.fetch()) {
        // Parameters are set by position. That works because the placeholders were joined in the
        // order of the source columns.
        for (int i = 0; i < cols.size(); ++i) dst.setParam(i, src.value(i));
        dst.execute();
        ++n;
    }
    return n;
}

// Expects a statement already prepared with the parameter D, so repeated calls measure execution
// and fetching but not preparation. Closing it at the end leaves it ready for the next call.
double EndOfDayCash(FbStatement& st, const QDate& day)
{
    st.setParam(QStringLiteral("D"), day);
    st.execute();
    st.fetch();
    const double v = st.value(0).toDouble();
    st.close();
    return v;
}

}  // namespace

// Builds the demo shop first, since the later sections read it, then measures the register, the
// dues, the day balance, the start cash and the start-up in turn. Returns 2 for a bad argument and
// 1 for a failed set-up or a database error. A missed target is only printed and does not change
// the exit code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ApplyProgramFormats();
    int contracts = 100000;
    if (argc > 1) {
        bool ok = false;
        contracts = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        // Text that is not a number clears ok. Zero and negative counts are refused too, so the
        // later sections have at least one contract to work on.
        if (!ok || contracts < 1) {
            std::fprintf(stderr, "usage: korvina_bench [contracts]\n");
            return 2;
        }
    }
    MessagesToStderr();

    // Declared outside the try block, so it is destroyed after the connections and data modules
    // inside it. Only then is the folder with its databases removed.
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 1;
    // The key folder is redirected before the first settings object is created, so the run keeps
    // its keys within the temporary folder.
    SecretBox::setKeyFolder(tmp.filePath(QStringLiteral("keys")));
    const AppPaths shop = AppPaths::resolve(tmp.filePath(QStringLiteral("shop")), QString());
    const AppPaths empty = AppPaths::resolve(tmp.filePath(QStringLiteral("empty")), QString());
    // Read once, so a run that passes midnight keeps using the same day for the data and for the
    // queries.
    const QDate lastDay = QDate::currentDate();
    const QString shopDb = shop.file(QStringLiteral(".bvd000"));

    try {
        // ------------------------------------------------------------ the demo shop
        {
            // The settings are declared before the data module that holds a pointer to them, and
            // therefore outlive it. The block ends before the shop file is attached directly
            // below, so the module is gone by then.
            TXMLSettings settings(shop.file(QStringLiteral(".xdb")));
            Tdm dm(shop, &settings);
            if (!dm.StartUp()) return 1;
            DemoShopOptions opt;
            opt.contracts = contracts;
            opt.lastDay = lastDay;
            const double ms = TimeMs([&] { MakeDemoShop(dm, opt); });
            // Committed so that the separate connection opened later can see the generated rows.
            dm.IBTransaction.commit();
            std::printf("Demo shop: %d contracts over %d years in %.1f s (%.0f contracts/s)\n", contracts, opt.years,
                        ms / 1000, contracts / (ms / 1000));
            for (const char* t : {"CLIENTS", "CONTACTINFO", "CONTRACT_PAYMENTS", "CONTRACT_ADDONS", "OBTAINED_GOODS",
                                  "CASH", "WORK_SHIFTS", "START_CASH", "BUYERS"})
                std::printf("  %-18s %8lld rows\n", t,
                            dm.SelectValue(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))).toLongLong());
            for (const auto& row : dm.SelectRows(QStringLiteral("select STATUS, count(*) from CONTRACTS group by STATUS")))
                std::printf("  status %d           %8lld contracts\n", row[0].toInt(), row[1].toLongLong());
            std::printf("  prolonged (PASSED_TO_ID set) %lld, defaulted goods sold %lld, scrapped %lld\n",
                        dm.SelectValue(QStringLiteral("select count(*) from CONTRACTS where PASSED_TO_ID is not null")).toLongLong(),
                        dm.SelectValue(QStringLiteral("select count(*) from OBTAINED_GOODS where SOLD_DATE is not null")).toLongLong(),
                        dm.SelectValue(QStringLiteral("select count(*) from OBTAINED_GOODS where IS_SCRAPPED = 1")).toLongLong());
            std::printf("  end-of-day cash of %s: %.2f\n", qPrintable(lastDay.toString(Qt::ISODate)), dm.EndOfDayCash(lastDay));
            settings.Save();
        }
        std::printf("  database file %.1f MB\n\n", QFileInfo(shopDb).size() / 1048576.0);
        std::fflush(stdout);

        FbConnection conn;
        conn.attach(Params(shopDb));
        // This transaction serves the register, the dues and the start cash sections, and is the
        // source of the one-day copy. It is committed once all of them are done.
        FbTransaction tra(conn);
        tra.start();

        // ------------------------------------------------------------ contracts register
        std::printf("Contracts register with today's dues (TDataSet + calculated fields vs. bare FbStatement fetch):\n");
        const QString activeSql = QStringLiteral(
            "select C.*, CL.FIRST_NAME, CL.MIDDLE_NAME, CL.LAST_NAME, CL.EGN from CONTRACTS C "
            "join CLIENTS CL on CL.ID = C.CLIENT_ID where C.STATUS = 2");
        const QString allSql = QStringLiteral(
            "select C.*, CL.FIRST_NAME, CL.MIDDLE_NAME, CL.LAST_NAME, CL.EGN from CONTRACTS C "
            "join CLIENTS CL on CL.ID = C.CLIENT_ID");
        // The larger query gets fewer runs because each one takes longer. Both selects join the
        // clients, so the two cases differ only in how many contracts they return.
        for (const auto& [what, sql, runs] : {std::tuple{"active contracts", activeSql, 5},
                                              std::tuple{"all contracts", allSql, 3}}) {
            int rows = 0;
            // The query text is copied into each lambda by name because not every compiler lets
            // [&] capture a structured binding.
            auto baseline = [&, sql = sql] {
                FbStatement st(tra);
                st.prepare(sql);
                st.execute();
                // The rows are kept rather than dropped, so the baseline also pays for holding the
                // whole result in memory, as the dataset side does.
                std::vector<QVariantList> kept;
                while (st.fetch()) kept.push_back(st.row());
                rows = int(kept.size());
            };
            // The dataset and its calculation function are built anew for each run, so
            // construction, preparation and the one-time column look-up are part of the measured
            // time.
            auto program = [&, sql = sql] {
                TDataSet ds(tra);
                ds.setSelectSQL(sql);
                ds.setCalcFields(kDuesFields, DuesCalc(lastDay));
                ds.open();
                rows = ds.recordCount();
            };
            // The same dataset without calculated fields. Comparing its ratio with the one above
            // shows how much of the cost comes from the dues and how much from the dataset itself.
            auto datasetOnly = [&, sql = sql] {
                TDataSet ds(tra);
                ds.setSelectSQL(sql);
                ds.open();
            };
            const Pair m = MeasurePair(runs, program, baseline);
            // The baseline is measured again for this pair instead of reusing the figure from the
            // first, so both sides of a ratio come from the same stretch of time.
            const Pair d = MeasurePair(runs, datasetOnly, baseline);
            PrintPair(qPrintable(QStringLiteral("%1 (%2 rows), with dues").arg(QLatin1String(what)).arg(rows)), m, 1.5);
            PrintPair(qPrintable(QStringLiteral("%1, dataset without dues").arg(QLatin1String(what))), d, 0);
        }

        // ------------------------------------------------------------ ContractDues per second
        {
            // The contracts are loaded into memory before the clock starts, so the rate below
            // covers the calculation alone and no database access.
            std::vector<TContract> all;
            FbStatement st(tra);
            st.prepare(QStringLiteral("select * from CONTRACTS"));
            st.execute();
            // The statement has been executed at this point, so its columns are known and the
            // positions can be resolved before the first fetch.
            const ContractColumns cols = ContractColumns::From([&](const QString& n) { return st.columnIndex(n); });
            while (st.fetch()) {
                all.emplace_back();
                ReadContract(st.row(), cols, all.back());
            }
            std::vector<double> rates;
            double sink = 0;
            for (int run = 0; run < 5; ++run) {
                long n = 0;
                QElapsedTimer t;
                t.start();
                TContractDues d;
                // The time is checked between full passes only, so a run lasts at least 300 ms and
                // each contract is evaluated equally often.
                while (t.elapsed() < 300) {
                    for (const auto& c : all) {
                        ContractDues(c, lastDay, TDuesSettings{}, d);
                        // The sums are added up and printed so that the compiler cannot drop the
                        // calls as unused. The total grows with the number of passes, so it
                        // differs from run to run and cannot be compared.
                        sink += d.SUM_ALL;
                    }
                    n += long(all.size());
                }
                // Divides by the time that actually passed, not by the nominal 300 ms: 1,600,000
                // evaluations in 0.32 s give 5 million a second.
                rates.push_back(double(n) / (double(t.nsecsElapsed()) / 1e9));
            }
            std::printf("\nContractDues over the %zu contracts of the shop: %.2f million evaluations/s (checksum %.0f)\n",
                        all.size(), Median(rates) / 1e6, sink);
        }

        // ------------------------------------------------------------ end-of-day balance
        {
            // A second database receives only the rows that touch the last day. Running the same
            // procedure on both shows whether its cost grows with the history.
            const QString dayDb = tmp.filePath(QStringLiteral("oneday.fdb"));
            CreateShopDatabase(Params(dayDb));
            FbConnection dayConn;
            dayConn.attach(Params(dayDb));
            FbTransaction dayTra(dayConn);
            dayTra.start();
            {
                FbStatement del(dayTra);
                // Emptied first, so the table ends up with no start cash except what is copied for
                // the day.
                del.prepare(QStringLiteral("delete from START_CASH"));
                del.execute();
            }
            int copied = 0;
            // Contracts are selected by their own dates and also through payments and add-ons of
            // the day. They are copied first, so the payment and add-on rows that follow find the
            // contract they name.
            copied += CopyRows(tra, dayTra, QStringLiteral("CONTRACTS"),
                               QStringLiteral("select C.* from CONTRACTS C where C.CONTRACT_CASHOUT_DATE = :D "
                                              "or C.CONTRACT_PAY_DATE = :D "
                                              "or exists (select 1 from CONTRACT_PAYMENTS P where P.CONTRACT_ID = C.ID and P.PAYMENT_DATE = :D) "
                                              "or exists (select 1 from CONTRACT_ADDONS A where A.CONTRACT_ID = C.ID and A.PAYMENT_DATE = :D)"),
                               lastDay);
            copied += CopyRows(tra, dayTra, QStringLiteral("CONTRACT_PAYMENTS"),
                               QStringLiteral("select * from CONTRACT_PAYMENTS where PAYMENT_DATE = :D"), lastDay);
            copied += CopyRows(tra, dayTra, QStringLiteral("CONTRACT_ADDONS"),
                               QStringLiteral("select * from CONTRACT_ADDONS where PAYMENT_DATE = :D"), lastDay);
            copied += CopyRows(tra, dayTra, QStringLiteral("OBTAINED_GOODS"),
                               QStringLiteral("select * from OBTAINED_GOODS where SOLD_DATE = :D"), lastDay);
            copied += CopyRows(tra, dayTra, QStringLiteral("CASH"), QStringLiteral("select * from CASH where THE_DAY = :D"), lastDay);
            copied += CopyRows(tra, dayTra, QStringLiteral("START_CASH"),
                               QStringLiteral("select * from START_CASH where THE_DAY = :D"), lastDay);
            // The copied rows are committed and a new transaction is started, so the measured
            // calls do not run in the one that did the inserts.
            dayTra.commit();
            dayTra.start();

            const QString sql = QStringLiteral("select THE_CASH from GET_END_OF_THE_DAY_CASH(:D)");
            FbStatement big(tra), small(dayTra);
            big.prepare(sql);
            small.prepare(sql);
            // One call on each side before the timing gives the two results to compare: equal
            // values show that the rows left out have no effect on the day's balance.
            const double vBig = EndOfDayCash(big, lastDay), vSmall = EndOfDayCash(small, lastDay);
            // A single call is too short to time well, so each timing covers 200 of them. The
            // per-call line divides by the same number.
            const int calls = 200;
            const Pair m = MeasurePair(
                5, [&] { for (int i = 0; i < calls; ++i) EndOfDayCash(big, lastDay); },
                [&] { for (int i = 0; i < calls; ++i) EndOfDayCash(small, lastDay); });
            std::printf("\nGET_END_OF_THE_DAY_CASH of the last day, %d calls (one-day database: %d rows copied):\n", calls, copied);
            std::printf("  result %.2f on the %d-year shop, %.2f on the one-day database (%s)\n", vBig, 5, vSmall,
                        vBig == vSmall ? "equal" : "DIFFERENT");
            PrintPair("5 years of history vs. that day's rows only", m, 1.5);
            std::printf("  per call: %.3f ms vs. %.3f ms\n", m.program / calls, m.baseline / calls);
            dayTra.commit();
        }

        // ------------------------------------------------------------ start cash rebuild
        {
            FbStatement del(tra), upd(tra), last(tra);
            // The three statements are prepared once and reused in each run, so preparing them is
            // not part of the measured time.
            del.prepare(QStringLiteral("delete from START_CASH where THE_DAY > :D"));
            upd.prepare(QStringLiteral("EXECUTE PROCEDURE UPADATE_START_CASH(:TODATE)"));
            last.prepare(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"));
            // Reads the start cash of the last day. It is called before and after the rebuilds, to
            // check that deleting and refilling the days arrives at the same amount.
            auto lastCash = [&] {
                last.setParam(QStringLiteral("D"), lastDay);
                last.execute();
                last.fetch();
                const double v = last.value(0).toDouble();
                last.close();
                return v;
            };
            const double before = lastCash();
            std::vector<double> t;
            for (int run = 0; run < 3; ++run) {
                // The day 365 days back is kept, as the comparison is strictly later, and the 365
                // days after it up to the last day are removed. The kept day gives the rebuild its
                // starting point.
                del.setParam(QStringLiteral("D"), lastDay.addDays(-365));
                del.execute();
                // Makes the deletion permanent without giving up the transaction, so the prepared
                // statements stay usable. It is outside the timed call, as is the commit after it.
                tra.commitRetaining();
                t.push_back(TimeMs([&] {
                    upd.setParam(QStringLiteral("TODATE"), lastDay);
                    upd.execute();
                }));
                tra.commitRetaining();
            }
            const double after = lastCash();
            std::printf("\nRebuilding 365 days of start cash (UPADATE_START_CASH after deleting them): %.1f ms, %.3f ms a day "
                        "(last day's start cash %s)\n",
                        Median(t), Median(t) / 365, before == after ? "unchanged" : "CHANGED");

            // the same year rebuilt on an empty shop: what the history adds
            const QString emptyDb = tmp.filePath(QStringLiteral("empty.fdb"));
            CreateShopDatabase(Params(emptyDb));
            FbConnection emptyConn;
            emptyConn.attach(Params(emptyDb));
            FbTransaction emptyTra(emptyConn);
            emptyTra.start();
            FbStatement eDel(emptyTra), eIns(emptyTra), eUpd(emptyTra);
            // Removes all rows once, so that the seed row below is the only one. The same
            // statement object is prepared again further down with a day limit for the runs.
            eDel.prepare(QStringLiteral("delete from START_CASH"));
            eDel.execute();
            // Seeds the day just before the rebuilt range, matching the day that is kept in the
            // demo shop. The rebuild then covers the same 365 days in both databases.
            eIns.prepare(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, 30000, 1)"));
            eIns.setParam(QStringLiteral("D"), lastDay.addDays(-365));
            eIns.execute();
            emptyTra.commitRetaining();
            eDel.prepare(QStringLiteral("delete from START_CASH where THE_DAY > :D"));
            eUpd.prepare(QStringLiteral("EXECUTE PROCEDURE UPADATE_START_CASH(:TODATE)"));
            std::vector<double> te;
            for (int run = 0; run < 3; ++run) {
                eDel.setParam(QStringLiteral("D"), lastDay.addDays(-365));
                eDel.execute();
                emptyTra.commitRetaining();
                // Timed in the same way as on the demo shop, with the deletion and both commits
                // outside the clock, so the two medians can be divided.
                te.push_back(TimeMs([&] {
                    eUpd.setParam(QStringLiteral("TODATE"), lastDay);
                    eUpd.execute();
                }));
                emptyTra.commitRetaining();
            }
            emptyTra.commit();
            emptyConn.detach();
            // The divisor is held at 0.001 ms or more, so a time too short to measure cannot cause
            // a division by zero.
            std::printf("  the same 365 days on an empty shop: %.1f ms; ratio %.2f (target: under a second)\n", Median(te),
                        Median(t) / std::max(Median(te), 0.001));
        }
        // The direct connection is closed before the start-ups below open the same database file.
        tra.commit();
        conn.detach();

        // ------------------------------------------------------------ start-up
        {
            {
                // Done once without timing, because creating the database is far more work than
                // opening it. The timed starts then find an existing file in both folders.
                TXMLSettings settings(empty.file(QStringLiteral(".xdb")));
                Tdm dm(empty, &settings);
                if (!dm.StartUp()) return 1;   // first start: creates the empty database
                settings.Save();
            }
            // Only the construction and StartUp() are timed; loading the settings before and
            // saving them after are left out. The module is destroyed before the settings it
            // points to are saved, so the next start begins with the database closed.
            auto start = [](const AppPaths& paths) {
                TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
                std::unique_ptr<Tdm> dm;
                bool ok = false;
                const double ms = TimeMs([&] {
                    dm = std::make_unique<Tdm>(paths, &settings);
                    ok = dm->StartUp();
                });
                dm.reset();
                settings.Save();
                // Thrown after the clean-up and handled by the catch block at the end of main, so
                // a failed start ends the run and its time never enters the median.
                if (!ok) throw FbError(QStringLiteral("start-up failed"));
                return ms;
            };
            std::vector<double> p, b;
            for (int run = 0; run < 5; ++run) {
                // The order alternates by run, so neither side always profits from caches warmed
                // by the other. Over five runs the empty shop goes first three times.
                if (run % 2 == 0) {
                    b.push_back(start(empty));
                    p.push_back(start(shop));
                } else {
                    p.push_back(start(shop));
                    b.push_back(start(empty));
                }
            }
            std::printf("\nStart-up: Tdm construction + StartUp() (settings, snapshot copy, attach, counters, lookups, start cash):\n");
            PrintPair("demo shop vs. empty database", Pair{Median(p), Median(b)}, 1.5);
            // where the time of a start on the demo shop goes
            TXMLSettings settings(shop.file(QStringLiteral(".xdb")));
            // One more start, not timed, to have an open module on which single steps can be
            // measured. The timed starts above give only the total.
            Tdm dm(shop, &settings);
            if (!dm.StartUp()) return 1;
            const QString copy = tmp.filePath(QStringLiteral("copy.tmp"));
            // The copy is made by the benchmark itself to estimate the snapshot step, and it is
            // deleted right away to free the space.
            const double copyMs = TimeMs([&] { QFile::copy(shopDb, copy); });
            QFile::remove(copy);
            const double resyncMs = TimeMs([&] { dm.ResyncCounters(); });
            std::printf("  of which on the demo shop: snapshot copy of the database file %.1f ms, ResyncCounters %.1f ms\n",
                        copyMs, resyncMs);
            for (const auto& [name, ds] : {std::pair{"qClients", dm.qClients}, std::pair{"qClientsLookup", dm.qClientsLookup},
                                           std::pair{"qCities", dm.qCities}, std::pair{"qWorkerShifts", dm.qWorkerShifts},
                                           std::pair{"qCash", dm.qCash}}) {
                // Closed first so that the timed open() fetches the rows again instead of meeting
                // a dataset that is already open.
                ds->close();
                const double ms = TimeMs([&] { ds->open(); });
                std::printf("  opening lookup %-16s %8.1f ms (%d rows)\n", name, ms, ds->recordCount());
            }
            // StartUp() has already run on this module, so this shows what the call costs when the
            // days are filled in.
            const double ucMs = TimeMs([&] { dm.UpdateStartCash(); });
            std::printf("  UpdateStartCash (nothing to fill) %.1f ms\n", ucMs);
        }
    } catch (const FbError& e) {
        // Only database errors are handled here; an exception of another type would leave main and
        // end the program.
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
