#include "data/DM.h"
#include "TestDb.h"
#include "db/FbError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

namespace {

// Starts a shop and opens an editable dataset on BRANDS. The dataset and dm->ExecSQL() work in the
// same transaction, so a rollback takes back the changes of both.
class UnitOfWorkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dm->StartUp());
        brands = dm->NewDataSet(QStringLiteral("select ID, NAME from BRANDS order by ID"));
        brands->setInsertSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (:ID, :NAME)"));
        brands->setModifySQL(QStringLiteral("update BRANDS set NAME = :NAME where ID = :OLD_ID"));
        brands->setDeleteSQL(QStringLiteral("delete from BRANDS where ID = :OLD_ID"));
        brands->open();
    }
    // What another workstation sees: only committed work.
    int committedCount(const QString& sql)
    {
        // A separate attachment with its own transaction is needed here: a query through dm would
        // also count its own uncommitted rows. The query must return one row with the number in
        // its first column.
        FbConnection other;
        other.attach(TestDb::Embedded(paths.file(QStringLiteral(".bvd000"))));
        FbTransaction tra(other);
        FbStatement st(tra);
        st.prepare(sql);
        st.execute();
        st.fetch();
        const int n = st.value(0).toInt();
        st.close();
        tra.commit();
        return n;
    }
    // Posts but does not commit. With cached updates on, the record does not even reach the
    // database until applyUpdates().
    void addBrand(int id, const QString& name)
    {
        brands->append();
        brands->setField(QStringLiteral("ID"), id);
        brands->setField(QStringLiteral("NAME"), name);
        brands->post();
    }
    // isAnnex 1 makes a continuation, which may share the number of its contract. Without a branch
    // BRANCH_ID is null, and such contracts count as one group for unique numbers.
    void addContract(int id, int no, int isAnnex, QVariant branch = QVariant())
    {
        dm->ExecSQL(QStringLiteral(
                        "insert into CONTRACTS (ID, CONTRACT_NO, BRANCH_ID, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, "
                        "CONTRACT_DATE, CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, INTEREST, OVERPAID_INTEREST, IS_ANNEX, "
                        "ITEM_DESCRIPTION) values (:ID, :NO, :B, 1, 1, 2, :T, :D, 30, 30, 100, 10, 0, :A, 'Пръстен')"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), no}, {QStringLiteral("B"), branch},
                     {QStringLiteral("T"), QDateTime(QDate(2026, 1, 5), QTime(10, 0))},
                     {QStringLiteral("D"), QDate(2026, 1, 5)}, {QStringLiteral("A"), isAnnex}});
    }
    // Comes first because the references below bind to its members during initialization.
    TestDb::ShopSession shop;
    QTemporaryDir& dir = shop.dir;
    AppPaths& paths = shop.paths;
    std::unique_ptr<TXMLSettings>& settings = shop.settings;
    std::unique_ptr<Tdm>& dm = shop.dm;
    TDataSet* brands = nullptr;
};

// A failure at the last step of a unit leaves the database as before, even
// when the program went idle in between, and the dataset as before the unit.
TEST_F(UnitOfWorkTest, AFailingLastStepUndoesEverything)
{
    addBrand(1, QStringLiteral("Стара"));
    dm->IBTransaction.commitRetaining();   // as the idle commit would
    const int before = committedCount(QStringLiteral("select count(*) from BRANDS"));
    ASSERT_EQ(before, 1);
    try {
        // Declared inside the try block so that the exception destroys it, and so rolls back,
        // before the checks after the catch run.
        TUnitOfWork unit(dm->IBTransaction);
        dm->ExecSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (2, 'Първа')"));
        brands->append();
        brands->setField(QStringLiteral("ID"), 3);
        brands->setField(QStringLiteral("NAME"), QStringLiteral("Втора"));
        brands->post();
        // Edits the record just inserted, so the dataset has two steps to undo on top of the plain
        // insert.
        brands->edit();
        brands->setField(QStringLiteral("NAME"), QStringLiteral("Трета"));
        brands->post();
        // the idle commit must not make half of the unit durable
        for (int i = 0; i < 50; ++i) {
            QThread::msleep(2);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(committedCount(QStringLiteral("select count(*) from BRANDS")), before);
        // ID 1 was committed above, so this throws and the commit after it is not reached.
        dm->ExecSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (1, 'Дубликат')"));   // key taken
        unit.commit();
        FAIL() << "the duplicate key was accepted";
    } catch (const FbError&) {
    }
    // Asked over both connections: the module must not still see the rolled back rows in its own
    // transaction either.
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from BRANDS")).toInt(), before);
    EXPECT_EQ(committedCount(QStringLiteral("select count(*) from BRANDS")), before);
    // the dataset is as before the unit: the record begun inside it is gone
    EXPECT_EQ(brands->recordCount(), 1);
    EXPECT_EQ(brands->state(), TDataSet::State::Browse);
    EXPECT_EQ(brands->field(QStringLiteral("NAME")).toString(), QStringLiteral("Стара"));

    // work after a failed unit is committed as usual
    addBrand(4, QStringLiteral("Четвърта"));
    // No unit is open now, so the timer must commit the new brand by itself: one row before, two
    // after.
    for (int i = 0; i < 50; ++i) {   // the idle commit's timer
        QThread::msleep(2);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(committedCount(QStringLiteral("select count(*) from BRANDS")), before + 1);
}

TEST_F(UnitOfWorkTest, AFailedPostLeavesTheRecordBeingEdited)
{
    addBrand(1, QStringLiteral("Стара"));
    // The record is begun before the unit. That is why it survives the rollback, while in the test
    // above the record begun inside the unit disappears.
    brands->append();
    brands->setField(QStringLiteral("ID"), 1);   // taken
    brands->setField(QStringLiteral("NAME"), QStringLiteral("Нова"));
    {
        TUnitOfWork unit(dm->IBTransaction);
        dm->ExecSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (7, 'Преди')"));
        // The exception is caught here, so the unit ends by leaving its scope without a commit,
        // which also takes back row 7.
        EXPECT_THROW(brands->post(), FbError);
    }
    // The operator's input is still there and can be corrected and posted again.
    EXPECT_EQ(brands->state(), TDataSet::State::Insert);
    EXPECT_EQ(brands->field(QStringLiteral("NAME")).toString(), QStringLiteral("Нова"));
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from BRANDS where ID = 7")).toInt(), 0);
}

TEST_F(UnitOfWorkTest, NestedUnitsCommitOnceAndAnUncommittedInnerFailsTheWhole)
{
    {
        TUnitOfWork outer(dm->IBTransaction);
        {
            TUnitOfWork inner(dm->IBTransaction);
            dm->ExecSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (10, 'А')"));
            // An inner commit only marks the inner part as done. Another connection sees nothing
            // until the outer unit commits, hence 0 here and 1 after it.
            inner.commit();
        }
        EXPECT_EQ(committedCount(QStringLiteral("select count(*) from BRANDS where ID = 10")), 0);
        outer.commit();
    }
    EXPECT_EQ(committedCount(QStringLiteral("select count(*) from BRANDS where ID = 10")), 1);

    TUnitOfWork outer(dm->IBTransaction);
    dm->ExecSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (11, 'Б')"));
    {
        TUnitOfWork inner(dm->IBTransaction);
        dm->ExecSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (12, 'В')"));
        // left without commit: a step that went wrong and was swallowed
    }
    // The outer unit refuses to commit because the inner one was abandoned, although its own row
    // 11 went in without error.
    EXPECT_THROW(outer.commit(), FbError);
    // Asked while outer is still in scope, so the rollback must already have happened and cannot
    // wait for its destructor.
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from BRANDS where ID in (11, 12)")).toInt(), 0);
}

TEST_F(UnitOfWorkTest, CachedLinesAreWrittenOnlyWithTheirUnit)
{
    brands->setCachedUpdates(true);
    addBrand(20, QStringLiteral("Кеш"));
    brands->first();
    brands->edit();
    brands->setField(QStringLiteral("NAME"), QStringLiteral("Кеш 2"));
    brands->post();
    EXPECT_TRUE(brands->hasPendingUpdates());
    // Even the module's own connection finds no row: the insert and the edit are both held in the
    // dataset.
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from BRANDS")).toInt(), 0);
    {
        TUnitOfWork unit(dm->IBTransaction);
        brands->applyUpdates();
        // This insert can fail only because applyUpdates() has really written row 20, so the
        // rollback that follows has something to undo.
        EXPECT_THROW(dm->ExecSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (20, 'Дубликат')")), FbError);
    }
    // rolled back: nothing written, the lines still waiting
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from BRANDS")).toInt(), 0);
    EXPECT_TRUE(brands->hasPendingUpdates());
    {
        TUnitOfWork unit(dm->IBTransaction);
        // The same lines are applied a second time. They stop being pending only once the unit has
        // committed, and the name found below shows that the later edit was written too.
        brands->applyUpdates();
        unit.commit();
    }
    EXPECT_FALSE(brands->hasPendingUpdates());
    EXPECT_EQ(committedCount(QStringLiteral("select count(*) from BRANDS where ID = 20 and NAME = 'Кеш 2'")), 1);
}

// Numbers of documents and contracts drawn by two workstations at once.
TEST_F(UnitOfWorkTest, TwoWorkstationsNeverDrawTheSameNumber)
{
    // The second workstation has its own settings file but works on the same database.
    TXMLSettings settings2(paths.file(QStringLiteral(".2.xdb")));
    Tdm dm2(paths, &settings2);
    dm2.SchemaVersion = Tdm::kSchemaVersion;
    dm2.ReadConnectionSettings();
    dm2.ApplyConnectionParams();
    ASSERT_TRUE(dm2.Connect());

    // Each thread fills its own lists and its own error text, so no lock is needed; they are read
    // only after both joins.
    QList<int> ro1, ro2, no1, no2;
    QString err1, err2;
    auto draw = [](Tdm* m, QList<int>* ro, QList<int>* no, QString* err) {
        // An exception leaving a thread function would end the whole program, so it is kept as
        // text and checked after the join.
        try {
            for (int i = 0; i < 500; ++i) {
                ro->append(m->NextDocumentNumber(QStringLiteral("RO_NUMBER")));
                if (i < 200) no->append(m->NextContractNumber());
            }
        } catch (const FbError& e) {
            *err = e.message();
        }
    };
    std::thread a(draw, dm.get(), &ro1, &no1, &err1);
    std::thread b(draw, &dm2, &ro2, &no2, &err2);
    a.join();
    b.join();
    EXPECT_TRUE(err1.isEmpty()) << err1.toStdString();
    EXPECT_TRUE(err2.isEmpty()) << err2.toStdString();
    // A set drops repeated numbers, so a number drawn twice would make the union smaller than 2 ×
    // 500 = 1000 or 2 × 200 = 400.
    QSet<int> ro(ro1.begin(), ro1.end()), no(no1.begin(), no1.end());
    ro.unite(QSet<int>(ro2.begin(), ro2.end()));
    no.unite(QSet<int>(no2.begin(), no2.end()));
    EXPECT_EQ(ro.size(), 1000);
    EXPECT_EQ(no.size(), 400);
    // With 1000 different numbers between 1 and 1000 there can be no gap either.
    EXPECT_EQ(*std::min_element(ro.begin(), ro.end()), 1);
    EXPECT_EQ(*std::max_element(ro.begin(), ro.end()), 1000);
    // The stored counter is the next number to give, not the last one given.
    EXPECT_EQ(dm->ReadConfig(QStringLiteral("RO_NUMBER"), QString()), QStringLiteral("1001"));
    dm2.Disconnect();
}

TEST_F(UnitOfWorkTest, ContractNumbersFollowTheLargestInUse)
{
    addContract(1, 41, 0);
    // The largest number in use is 41, so 42 follows. The next draw goes on from the counter, and
    // contract 100 then lifts it to 101: the larger of the two decides.
    EXPECT_EQ(dm->NextContractNumber(), 42);
    EXPECT_EQ(dm->NextContractNumber(), 43);   // 42 stays drawn though not saved
    addContract(2, 100, 0);
    EXPECT_EQ(dm->NextContractNumber(), 101);
}

TEST_F(UnitOfWorkTest, TheDatabaseRefusesASecondContractOfOneNumber)
{
    addContract(1, 5, 0);
    addContract(2, 5, 1);                     // a continuation shares the number
    addContract(3, 5, 1);
    addContract(4, 5, 0, 7);                  // another branch has its own numbers
    EXPECT_THROW(addContract(5, 5, 0), FbError);
    EXPECT_THROW(addContract(6, 5, 0, 7), FbError);
    // renumbering keeps chains together and passes through the unique numbers
    addContract(7, 6, 0);
    addContract(8, 3, 0);
    // Contracts without a branch hold the numbers 3, 5 and 6, which become 1, 2 and 3 in that
    // order. Continuation 2 moves from 5 to 2 together with contract 1.
    dm->RenumberContracts(1);
    const auto rows = dm->SelectRows(QStringLiteral("select ID, CONTRACT_NO from CONTRACTS order by ID"));
    QMap<int, int> byId;
    for (const auto& r : rows) byId[r[0].toInt()] = r[1].toInt();
    EXPECT_EQ(byId[8], 1);
    EXPECT_EQ(byId[1], 2);
    EXPECT_EQ(byId[2], 2);
    EXPECT_EQ(byId[7], 3);
}

TEST_F(UnitOfWorkTest, WorkstationsStartingTogetherResynchroniseTheirCounters)
{
    // Declared before mods so that it is destroyed after them: each module holds a bare pointer to
    // its settings. The unique_ptr keeps those addresses fixed while the vectors grow.
    std::vector<std::unique_ptr<TXMLSettings>> s;
    std::vector<std::unique_ptr<Tdm>> mods;
    for (int i = 0; i < 3; ++i) {
        s.push_back(std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".%1.xdb").arg(i + 10))));
        mods.push_back(std::make_unique<Tdm>(paths, s.back().get()));
        mods.back()->ReadConnectionSettings();
        mods.back()->ApplyConnectionParams();
        // Attached directly, without StartUp(), so the only counter work done by these modules is
        // the calls made in the threads.
        mods.back()->IBDatabase.attach(mods.back()->ConnectParams());
    }
    std::vector<std::thread> threads;
    // Atomic because all three threads may add to it.
    std::atomic<int> failures{0};
    for (auto& m : mods)
        threads.emplace_back([&failures, mp = m.get()] {
            try {
                // Twenty rounds in each thread make it likely that the calls really overlap.
                for (int k = 0; k < 20; ++k) mp->ResyncCounters();
            } catch (const FbError&) {
                ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    for (auto& m : mods) {
        // The connections are closed by hand here, so any transaction still open is finished
        // before its connection goes.
        m->IBTransaction.commit();
        m->IBDatabase.detach();
    }
}

} // namespace

namespace {

TEST_F(UnitOfWorkTest, AnOlderDatabaseGetsTheNumberProtectionWhenItsNumbersAllow)
{
    // Without the index the database looks like one made before the protection existed.
    dm->ExecSQL(QStringLiteral("DROP INDEX CONTRACTS_NO_UNQ"));
    addContract(1, 5, 0);
    addContract(2, 5, 1);
    // A contract and its continuation with the same number do not stand in the way of the index.
    EXPECT_TRUE(dm->EnsureContractNumberIndex());
    EXPECT_THROW(addContract(3, 5, 0), FbError);

    dm->ExecSQL(QStringLiteral("DROP INDEX CONTRACTS_NO_UNQ"));
    addContract(4, 5, 0);   // two contracts of one number: left as it is
    EXPECT_FALSE(dm->EnsureContractNumberIndex());
    // Looks into Firebird's own list of indices, to be sure that the refused attempt left no index
    // behind.
    EXPECT_FALSE(dm->RowExists(QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME = 'CONTRACTS_NO_UNQ'")));
}

} // namespace
