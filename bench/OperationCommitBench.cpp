// The commit of each operation of a signed contract (partial payment,
// additional loan, redemption, default, prolongation) on a demo shop of N
// contracts against an empty shop: the same write functions the entry window
// calls, on the window's own contract dataset, timed from the call to the
// end of its commit. The contract of each run is signed beforehand, outside
// the timing; the two shops are measured in turns, so both see the same load.
//
//   bench_operation_commits [contracts] [runs]      (defaults 100000, 15)

#include "data/DM.h"
#include "BenchSupport.h"
#include "demo/DemoShop.h"

#include "AppGlobals.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "XMLSettings.h"
#include "money/ContractDues.h"
#include "contracts/EditContractForm.h"
#include "contracts/operations/ContractOperations.h"
#include "db/DataSet.h"
#include "db/FbError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One shop: its data module and a client for the contracts signed here.
struct Shop {
    // The members are built in the order they are declared, not in the order written here.
    // settings must stay declared before dm, which is given its address; on destruction dm then
    // goes first.
    Shop(const AppPaths& paths) : settings(paths.file(QStringLiteral(".xdb"))), dm(paths, &settings) {}
    TXMLSettings settings;
    Tdm dm;
    // Set by main once the shop has started; the contracts signed here need a client that exists
    // in the same shop.
    int clientId = 0;
    // The next contract number, counted for each shop on its own and raised by one with every
    // contract signed.
    int nextNo = 900000;
};

// A contract signed `daysAgo` days ago: 1000.00, 10 % for the 30-day term, a
// storage fee of 0.1 % a day and a management fee of 0.05 % a day.
int SignedContract(Shop& s, int daysAgo)
{
    // Takes the key from the shop's own counter, which MakeDemoShop has raised past the keys it
    // wrote, so the new contract can't collide with a demo one. Returns that key for the dataset
    // to open.
    Tdm& dm = s.dm;
    const int id = dm.NextCounterValue(ContractOps::kContractCounter);
    const QDate d = QDate::currentDate().addDays(-daysAgo);
    // LOAN and ACTIVE_AMOUNT are both 1000 and the contract, cash-out and active amount dates are
    // all the same day, so the contract starts with nothing paid off. The parameter D is named
    // three times in the statement and set once.
    dm.ExecSQL(QStringLiteral(
                   "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                   "CONTRACT_CASHOUT_DATE, CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, ACTIVE_AMOUNT_DATE, INTEREST, "
                   "INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, INTEREST3, INTEREST3_TYPE, INTEREST4_TYPE, MIN_INTEREST, "
                   "MIN_INTEREST2, MIN_INTEREST3, OVERDUE_INTEREST, OVERPAID_INTEREST, PAID_BEFORE_TERM, "
                   "PAY_BEFORE_TERM_INTEREST, IS_ANNEX, CURRENCY, DOC_TYPE, ITEM_TYPE, ITEM_DESCRIPTION, ITEM_STATUS, RO_NUMBER) "
                   "values (:ID, :NO, :CL, 1, 2, :T, :D, :D, 30, 30, 1000, 1000, :D, 10, 0, 0.1, 2, 0.05, 2, -1, 0, 0, 0, 0, "
                   "0, 0, 0, 0, 1, 1, 3, 'Часовник Omega', 'запазен', :RO)"),
               {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), s.nextNo++}, {QStringLiteral("CL"), s.clientId},
                {QStringLiteral("T"), QDateTime(d, QTime(10, 0))}, {QStringLiteral("D"), d},
                {QStringLiteral("RO"), dm.NextDocumentNumber(QStringLiteral("RO_NUMBER"))}});
    return id;
}

using Operation = std::function<void(Tdm&, TDataSet&, int id, const TContract&)>;

// Opens the contract as the entry window does and times the operation alone.
double TimeOperation(Shop& s, int daysAgo, const Operation& op)
{
    // Signing the contract, opening the dataset and reading the record all come before the timer.
    // The time does include what the operation works out before it writes, such as the figures of
    // a partial payment.
    const int id = SignedContract(s, daysAgo);
    // The dataset is freed after the return value has been worked out, so its destruction isn't
    // timed.
    std::unique_ptr<TDataSet> ds(TfrmEditContract::NewContractDataSet(&s.dm, nullptr));
    ds->setParam(QStringLiteral("ID"), id);
    ds->open();
    // The write functions get a dataset that is already open on the contract and in edit mode, so
    // the order is parameter, open, edit.
    ds->edit();
    const TContract c = TfrmEditContract::ContractFromRecord(*ds);
    QElapsedTimer t;
    t.start();
    op(s.dm, *ds, id, c);
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ApplyProgramFormats();
    int contracts = 100000, runs = 15;
    if (!ReadBenchArgs(argc, argv, "bench_operation_commits", contracts, runs)) return 2;
    MessagesToStderr();

    QTemporaryDir tmp;
    if (!tmp.isValid()) return 1;
    SecretBox::setKeyFolder(tmp.filePath(QStringLiteral("keys")));
    const AppPaths demoPaths = AppPaths::resolve(tmp.filePath(QStringLiteral("shop")), QString());
    const AppPaths emptyPaths = AppPaths::resolve(tmp.filePath(QStringLiteral("empty")), QString());
    const QDate today = QDate::currentDate();

    try {
        Shop demo(demoPaths), empty(emptyPaths);
        if (!demo.dm.StartUp() || !empty.dm.StartUp()) return 1;
        QElapsedTimer made;
        made.start();
        DemoShopOptions opt;
        opt.contracts = contracts;
        opt.lastDay = today;
        MakeDemoShop(demo.dm, opt);
        demo.dm.IBTransaction.commit();
        demo.dm.IBTransaction.start();
        std::printf("Demo shop of %d contracts made in %.1f s\n", contracts, double(made.elapsed()) / 1000);
        demo.clientId = demo.dm.SelectValue(QStringLiteral("select min(ID) from CLIENTS")).toInt();
        empty.clientId = 1;
        empty.dm.ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
                                        "values (:ID, 'Иван', 'Петров', 'Иванов', '8001010000', 'София', 'ул. Шипка 1', '123456789', 'София')"),
                         {{QStringLiteral("ID"), empty.clientId}});
        std::printf("  contracts: %lld on the demo shop, %lld on the empty one\n\n",
                    demo.dm.SelectValue(QStringLiteral("select count(*) from CONTRACTS")).toLongLong(),
                    empty.dm.SelectValue(QStringLiteral("select count(*) from CONTRACTS")).toLongLong());

        const std::vector<std::tuple<const char*, int, Operation>> operations = {
            {"partial payment (100.00 of 1000.00)", 20,
             [today](Tdm& dm, TDataSet& ds, int id, const TContract& c) {
                 TPartialPaymentInput in = PartialPaymentInputFrom(c);
                 in.today = today;
                 in.amountPaid = 100;
                 TPartialPaymentResult r;
                 PartialPayment(in, r);
                 ContractOps::TRecordRow row(ds);
                 ContractOps::WritePartialPayment(dm, id, r, today, &row);
             }},
            {"additional loan (200.00)", 10,
             [today](Tdm& dm, TDataSet& ds, int id, const TContract& c) {
                 TAdditionalLoanInput in = AdditionalLoanInputFrom(c);
                 in.today = today;
                 in.amount = 200;
                 TAdditionalLoanResult r;
                 AdditionalLoan(in, r);
                 ContractOps::TRecordRow row(ds);
                 ContractOps::WriteAdditionalLoan(dm, id, r, &row);
             }},
            {"redemption", 20,
             [today](Tdm& dm, TDataSet& ds, int id, const TContract&) {
                 ContractOps::TRecordRow row(ds);
                 ContractOps::WriteRedemption(dm, id, today, today, &row);
             }},
            {"default, pledge to goods", 60,
             [today](Tdm& dm, TDataSet& ds, int id, const TContract&) {
                 ContractOps::TRecordRow row(ds);
                 ContractOps::WriteDefault(dm, id, today, today, true, 1500, &row);
             }},
            {"prolongation (10 days, change carried)", 20,
             [today](Tdm& dm, TDataSet& ds, int id, const TContract& c) {
                 const TProlongationInput in = ProlongationInputFrom(c);
                 TProlongationFigures f;
                 ProlongationFigures(in, in.ACTIVE_AMOUNT_DATE.addDays(10), 0, f);
                 ProlongationFigures(in, f.endDate, f.netDue + 3.33, f);
                 ContractOps::TRecordRow row(ds);
                 ContractOps::WriteProlongation(dm, id, f, today, today, &row);
             }},
        };

        std::printf("Commit of each operation, median of %d runs (2 warm-up runs each), demo shop vs. empty shop:\n", runs);
        bool met = true;
        for (const auto& [name, daysAgo, op] : operations) {
            std::vector<double> d, e;
            for (int i = 0; i < runs + 2; ++i) {
                // alternate which shop goes first
                double td = 0, te = 0;
                if (i % 2 == 0) {
                    td = TimeOperation(demo, daysAgo, op);
                    te = TimeOperation(empty, daysAgo, op);
                } else {
                    te = TimeOperation(empty, daysAgo, op);
                    td = TimeOperation(demo, daysAgo, op);
                }
                if (i < 2) continue;
                d.push_back(td);
                e.push_back(te);
            }
            const double md = Median(d), me = Median(e), ratio = me > 0 ? md / me : 0;
            met = met && ratio <= 1.2;
            std::printf("  %-40s demo %7.2f ms  empty %7.2f ms  ratio %.2f  (target <= 1.2: %s)\n", name, md, me, ratio,
                        ratio <= 1.2 ? "met" : "MISSED");
            std::fflush(stdout);
        }
        return met ? 0 : 3;
    } catch (const FbError& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
