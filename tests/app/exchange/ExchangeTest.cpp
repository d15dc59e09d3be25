#include "AppGlobals.h"
#include "data/DM.h"
#include "demo/DemoShop.h"
#include "SecretBox.h"
#include "TestDb.h"
#include "db/FbError.h"
#include "db/FbStatement.h"
#include "exchange/BranchExchange.h"
#include "grid/GridExport.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QThread>
#include <limits>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

using namespace Exchange;

namespace {

// The same 7 stands as a literal in the handwritten XML, in some queries and in an expected
// refusal text, so a change here has to be made there too.
const int kCode = 7;
const QString kKey = QStringLiteral("ключ-на-обект-7");

// A table in memory, its cells addressed by position. col() gives -1 for an unknown name, so a
// caller that indexes with it directly must have selected that column.
struct Rows {
    QStringList cols;
    QList<QVariantList> rows;
    int col(const QString& n) const { return int(cols.indexOf(n)); }
};

// Reads inside the module's own transaction, so it sees what that connection has written even
// before a commit. Parameters are set after prepare, as they belong to the prepared statement.
Rows fetch(TBaseDM& dm, const QString& sql, const SqlArgs& args = {})
{
    Rows r;
    FbStatement st(dm.IBTransaction);
    st.prepare(sql);
    for (const auto& [name, v] : args) st.setParam(name, v);
    st.execute();
    r.cols = st.columnNames();
    while (st.fetch()) r.rows << st.row();
    st.close();
    return r;
}

// Everything the import may touch, as text: equal texts, equal databases.
QString snapshot(TBaseDM& dm)
{
    QString out;
    for (const char* t : {"WORKERS", "CLIENTS", "CONTRACTS", "CONTRACT_PAYMENTS", "CONTRACT_ADDONS", "CONTACTINFO",
                          "OBTAINED_GOODS", "CASH", "START_CASH2", "WORK_SHIFTS", "BRANCH_DATA", "BRANDS", "BUYERS",
                          "BRANCHES", "CREDITS", "CREDIT_ITEMS", "CREDIT_LOANS", "CREDIT_RETURNS"}) {
        const QString table = QString::fromLatin1(t);
        const Rows r = fetch(dm, QStringLiteral("select * from %1 order by 1, 2").arg(table));
        out += table + QStringLiteral(":%1\n").arg(r.rows.size());
        for (const QVariantList& row : r.rows) {
            QStringList cells;
            for (const QVariant& v : row) cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out += cells.join(u'|') + u'\n';
        }
    }
    return out;
}

// The "TABLE:rows" lines of a snapshot.
QStringList tableSizes(const QString& snap)
{
    QStringList out;
    // Cells are joined with '|' and a table sorted by columns 1 and 2 has at least two, so for
    // texts without line breaks a line with a colon and no '|' is a header, such as CASH:12.
    for (const QString& line : snap.split(u'\n'))
        if (!line.contains(u'|') && line.contains(u':')) out << line;
    return out;
}

class ExchangeFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(keys.isValid());
        SecretBox::setKeyFolder(keys.filePath(QStringLiteral("keys")));
        ASSERT_TRUE(branch.connect());
        ASSERT_TRUE(head.connect());
        previousHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r.text;
            return int(mrYes);
        });
        head.dm->ExecSQL(QStringLiteral("insert into BRANCHES (ID, CODE, CODE_INT, NAME) values (1, :C, :I, :N)"),
                         {{QStringLiteral("C"), QString::number(kCode)},
                          {QStringLiteral("I"), kCode},
                          {QStringLiteral("N"), QStringLiteral("Обект Център")}});
        SetBranchKey(*head.dm, 1, kKey);
        branch.dm->WriteConfig(QStringLiteral("OBEKT_ID"), QString::number(kCode));
        WriteBranchKey(*branch.dm, kKey);
    }
    void TearDown() override
    {
        SetMessageBoxHook(previousHook);
        MaxDataBytes = kDefaultMaxDataBytes;
        MinFreeTempBytes = kDefaultMinFreeTempBytes;
    }

    // Fills the branch database with one year of trade and commits it. The head office keeps just
    // its BRANCHES row until an import.
    void makeDemo(int contracts)
    {
        DemoShopOptions opt;
        opt.contracts = contracts;
        opt.years = 1;
        MakeDemoShop(*branch.dm, opt);
        branch.dm->IBTransaction.commitRetaining();
    }

    QString file(const QString& name) const { return keys.filePath(name); }

    // data.xml of the branch, and a file of it signed with a given key
    QString exportXml()
    {
        const QString xml = file(QStringLiteral("data.xml"));
        QFile f(xml);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
        // function that returns a QString.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        WriteExportXml(*branch.dm, &f);
        f.close();
        return xml;
    }
    // The HMAC is taken over the bytes of the XML file as they are on disk, with the key as UTF-8.
    // Any content can thus be given a valid signature, and a refusal then comes from the content
    // itself.
    QString signedFile(const QString& xml, const QString& key, const QString& name = QStringLiteral("signed.texp"))
    {
        const QString path = file(name);
        WriteZip(xml, path, HmacOfFile(xml, key.toUtf8()));
        return path;
    }
    QString textFile(const QByteArray& bytes, const QString& name)
    {
        // The file is closed, and its data flushed, when f goes out of scope on return, before the
        // caller uses the path.
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    bool import(const QString& path, QString* message = nullptr)
    {
        QString m;
        const bool ok = ImportBranchFile(*head.dm, path, &m);
        if (message) *message = m;
        return ok;
    }

    // Declared first and so destroyed last: the folder with the keys and the test files is still
    // there while the two sessions close.
    QTemporaryDir keys;
    TestDb::ShopSession branch, head;
    TMessageBoxHook previousHook;
    QStringList seen;
};

// Rows of the branch and of the head office side by side: the head office's
// rows come in the order they were written, which is the file's order, but
// for the contracts (with their lines): those go in the branch's key order.
void expectSameRows(const Rows& b, const Rows& h, const QString& what,
                    const std::function<bool(const QString& col, const QVariant& bv, const QVariant& hv)>& keyed)
{
    // An ASSERT leaves this function alone and the caller goes on with its next table. Unequal
    // counts end the comparison here, since rows are paired by index.
    ASSERT_EQ(b.rows.size(), h.rows.size()) << what.toStdString();
    for (int i = 0; i < b.rows.size(); ++i)
        for (int c = 0; c < b.cols.size(); ++c) {
            const QString& col = b.cols[c];
            // Columns are matched by name, so their order may differ between the databases. The
            // loop walks the branch's columns; one that just the head office has is not compared.
            const int hc = h.col(col);
            ASSERT_GE(hc, 0) << col.toStdString();
            const QVariant bv = b.rows[i][c], hv = h.rows[i][hc];
            // True from keyed means the callback has checked the column or excused it; false
            // leaves it to the plain comparison below.
            if (keyed(col, bv, hv)) continue;
            EXPECT_EQ(bv, hv) << what.toStdString() << " row " << i << " column " << col.toStdString() << ": "
                              << bv.toString().toStdString() << " / " << hv.toString().toStdString();
        }
}

// Pairs the i-th rows of both sides: branch keys 3 and 8 against head office keys 101 and 102 give
// 3 -> 101 and 8 -> 102. This holds only if both lists are in the order of import. The min keeps
// the index in range when the counts differ; expectSameRows reports the difference.
QHash<qint64, qint64> mapByOrder(const Rows& b, const Rows& h)
{
    QHash<qint64, qint64> m;
    for (int i = 0; i < std::min(b.rows.size(), h.rows.size()); ++i)
        m.insert(b.rows[i][b.col(QStringLiteral("ID"))].toLongLong(), h.rows[i][h.col(QStringLiteral("ID"))].toLongLong());
    return m;
}

void compareBranchWithHead(TBaseDM& branchDm, TBaseDM& headDm)
{
    const SqlArgs code{{QStringLiteral("B"), kCode}};
    const Rows bw = fetch(branchDm, QStringLiteral("select * from WORKERS where ID > 0 order by ID"));
    const Rows hw = fetch(headDm, QStringLiteral("select * from WORKERS where BRANCH_ID = :B order by ID"), code);
    const Rows bc = fetch(branchDm, QStringLiteral("select * from CLIENTS order by ID"));
    const Rows hc = fetch(headDm, QStringLiteral("select * from CLIENTS where BRANCH_ID = :B order by ID"), code);
    const Rows bk = fetch(branchDm, QStringLiteral("select C.*, B.NAME as THE_BRAND from CONTRACTS C left join BRANDS B on "
                                                   "B.ID = C.ITEM_BRAND order by C.ID"));
    const Rows hk = fetch(headDm, QStringLiteral("select C.*, B.NAME as THE_BRAND from CONTRACTS C left join BRANDS B on "
                                                 "B.ID = C.ITEM_BRAND where C.BRANCH_ID = :B order by C.ID"),
                          code);
    const auto workers = mapByOrder(bw, hw), clients = mapByOrder(bc, hc), contracts = mapByOrder(bk, hk);
    ASSERT_GT(bk.rows.size(), 0);
    auto through = [](const QHash<qint64, qint64>& map, const QVariant& bv, const QVariant& hv) {
        if (bv.isNull()) EXPECT_TRUE(hv.isNull() || hv.toLongLong() == 0);
        else EXPECT_EQ(map.value(bv.toLongLong(), 0), hv.toLongLong());
        return true;
    };
    auto common = [](const QString& col, const QVariant&, const QVariant& hv) {
        if (col == QLatin1String("ID")) return true;
        if (col == QLatin1String("BRANCH_ID")) {
            EXPECT_EQ(hv.toInt(), kCode);
            return true;
        }
        return false;
    };
    expectSameRows(bw, hw, QStringLiteral("workers"), [&](const QString& col, const QVariant& bv, const QVariant& hv) {
        return common(col, bv, hv) || col == QLatin1String("PASS");   // passwords stay at the branch
    });
    expectSameRows(bc, hc, QStringLiteral("clients"), common);
    expectSameRows(bk, hk, QStringLiteral("contracts"), [&](const QString& col, const QVariant& bv, const QVariant& hv) {
        if (common(col, bv, hv) || col == QLatin1String("ITEM_BRAND")) return true;   // compared by THE_BRAND
        if (col == QLatin1String("CLIENT_ID")) return through(clients, bv, hv);
        if (col == QLatin1String("USER_ID")) return through(workers, bv, hv);
        if (col == QLatin1String("PASSED_TO_ID") || col == QLatin1String("PASSED_FROM_ID")) return through(contracts, bv, hv);
        return false;
    });
    for (const char* lines : {"CONTRACT_PAYMENTS", "CONTRACT_ADDONS"}) {
        const QString t = QString::fromLatin1(lines);
        const Rows b = fetch(branchDm, QStringLiteral("select P.* from %1 P join CONTRACTS C on C.ID = P.CONTRACT_ID "
                                                      "order by P.CONTRACT_ID, P.ID").arg(t));
        const Rows h = fetch(headDm, QStringLiteral("select P.* from %1 P join CONTRACTS C on C.ID = P.CONTRACT_ID "
                                                    "where C.BRANCH_ID = :B order by P.ID").arg(t), code);
        expectSameRows(b, h, t, [&](const QString& col, const QVariant& bv, const QVariant& hv) {
            if (col == QLatin1String("ID")) return true;
            if (col == QLatin1String("CONTRACT_ID")) return through(contracts, bv, hv);
            return false;
        });
    }
    {
        const Rows b = fetch(branchDm, QStringLiteral("select * from CONTACTINFO order by CONTACT_ID, ID"));
        const Rows h = fetch(headDm, QStringLiteral("select I.* from CONTACTINFO I join CLIENTS C on C.ID = I.CONTACT_ID "
                                                    "where C.BRANCH_ID = :B order by I.ID"), code);
        expectSameRows(b, h, QStringLiteral("contacts"), [&](const QString& col, const QVariant& bv, const QVariant& hv) {
            if (col == QLatin1String("ID")) return true;
            if (col == QLatin1String("CONTACT_ID")) return through(clients, bv, hv);
            return false;
        });
    }
    // consumer credits with their items, loans and returns
    const Rows bcr = fetch(branchDm, QStringLiteral("select * from CREDITS order by ID"));
    const Rows hcr = fetch(headDm, QStringLiteral("select * from CREDITS where BRANCH_ID = :B order by ID"), code);
    const auto credits = mapByOrder(bcr, hcr);
    expectSameRows(bcr, hcr, QStringLiteral("credits"), [&](const QString& col, const QVariant& bv, const QVariant& hv) {
        if (common(col, bv, hv)) return true;
        if (col == QLatin1String("CLIENT_ID")) return through(clients, bv, hv);
        if (col == QLatin1String("USER_ID")) return through(workers, bv, hv);
        return false;
    });
    const QString ofCredits = QStringLiteral("select P.* from %1 P join CREDITS C on C.ID = P.CREDIT_ID %2 order by P.CREDIT_ID, P.ID");
    const Rows bl = fetch(branchDm, ofCredits.arg(QStringLiteral("CREDIT_LOANS"), QString()));
    const Rows hl = fetch(headDm, ofCredits.arg(QStringLiteral("CREDIT_LOANS"), QStringLiteral("where C.BRANCH_ID = :B")), code);
    const auto loans = mapByOrder(bl, hl);
    for (const char* lines : {"CREDIT_ITEMS", "CREDIT_LOANS", "CREDIT_RETURNS"}) {
        const QString t = QString::fromLatin1(lines);
        const Rows b = fetch(branchDm, ofCredits.arg(t, QString()));
        const Rows h = fetch(headDm, ofCredits.arg(t, QStringLiteral("where C.BRANCH_ID = :B")), code);
        expectSameRows(b, h, t, [&](const QString& col, const QVariant& bv, const QVariant& hv) {
            if (col == QLatin1String("ID") || col == QLatin1String("BRAND_ID")) return true;
            if (col == QLatin1String("CREDIT_ID")) return through(credits, bv, hv);
            if (col == QLatin1String("CREDIT_LOAN_ID")) return through(loans, bv, hv);
            return false;
        });
    }
    // a good names a contract or a defaulted credit
    QHash<qint64, qint64> goodsOf = contracts;
    goodsOf.insert(credits);
    {
        const QString sql = QStringLiteral("select G.*, B.NAME as THE_BRAND from OBTAINED_GOODS G left join BRANDS B on "
                                           "B.ID = G.BRAND_ID %1 order by G.ID");
        const Rows b = fetch(branchDm, sql.arg(QString()));
        const Rows h = fetch(headDm, sql.arg(QStringLiteral("where G.BRANCH_ID = :B")), code);
        ASSERT_GT(b.rows.size(), 0);
        expectSameRows(b, h, QStringLiteral("goods"), [&](const QString& col, const QVariant& bv, const QVariant& hv) {
            if (common(col, bv, hv) || col == QLatin1String("BRAND_ID")) return true;
            if (col == QLatin1String("CONTRACT_ID")) return through(goodsOf, bv, hv);
            if (col == QLatin1String("FROM_CLIENT_ID")) return through(clients, bv, hv);
            // keys of rows the file does not carry
            return col == QLatin1String("ITEM_ID") || col == QLatin1String("INVOICE_ID") || col == QLatin1String("CATEGORY_ID")
                   || col == QLatin1String("BUYER_ID");
        });
    }
    {
        const Rows b = fetch(branchDm, QStringLiteral("select * from CASH order by ID"));
        const Rows h = fetch(headDm, QStringLiteral("select * from CASH where BRANCH_ID = :B order by ID"), code);
        expectSameRows(b, h, QStringLiteral("cash"), [&](const QString& col, const QVariant& bv, const QVariant& hv) {
            if (common(col, bv, hv)) return true;
            if (col == QLatin1String("USER_ID")) return through(workers, bv, hv);
            return false;
        });
    }
    {
        const Rows b = fetch(branchDm, QStringLiteral("select THE_DAY, CASH from START_CASH order by THE_DAY"));
        const Rows h = fetch(headDm, QStringLiteral("select THE_DAY, CASH from START_CASH2 where BRANCH_ID = :B order by THE_DAY"),
                             code);
        ASSERT_GT(b.rows.size(), 0);
        expectSameRows(b, h, QStringLiteral("start cash"), [](const QString&, const QVariant&, const QVariant&) { return false; });
    }
    {
        const Rows b = fetch(branchDm, QStringLiteral("select * from WORK_SHIFTS order by ID"));
        const Rows h = fetch(headDm, QStringLiteral("select * from WORK_SHIFTS where BRANCH_ID = :B order by ID"), code);
        expectSameRows(b, h, QStringLiteral("shifts"), [&](const QString& col, const QVariant& bv, const QVariant& hv) {
            if (common(col, bv, hv)) return true;
            if (col == QLatin1String("WORKER_ENDING") || col == QLatin1String("WORKER_BEGINING")) return through(workers, bv, hv);
            return false;
        });
    }
}

TEST_F(ExchangeFixture, DemoShopArrivesWholeAndASecondImportChangesNothing)
{
    makeDemo(400);
    const QString path = file(BranchFileName(QString::number(kCode)));
    WriteExportFile(*branch.dm, path);

    QString message;
    ASSERT_TRUE(import(path, &message)) << message.toStdString();
    compareBranchWithHead(*branch.dm, *head.dm);

    // the head office computes the branch's figures as the branch does
    const TBranchFigures f = BranchFigures(*head.dm, kCode);
    // In this order: contracts in total, those with STATUS 2, and the sum of ACTIVE_AMOUNT over
    // the latter. The indexes 0 to 2 below rely on it.
    const QVariantList own = branch.dm->SelectValues(QStringLiteral(
        "select count(*), sum(iif(STATUS = 2, 1, 0)), sum(iif(STATUS = 2, ACTIVE_AMOUNT, 0)) from CONTRACTS"));
    EXPECT_EQ(f.contracts, own.value(0).toInt());
    EXPECT_EQ(f.activeContracts, own.value(1).toInt());
    EXPECT_DOUBLE_EQ(f.activePrincipal, own.value(2).toDouble());
    const QDate last = branch.dm->SelectValue(QStringLiteral("select max(THE_DAY) from START_CASH")).toDate();
    ASSERT_EQ(f.lastDay, last);
    EXPECT_DOUBLE_EQ(f.endOfLastDay, branch.dm->EndOfDayCash(last));
    int checked = 0;
    for (const QVariantList& row : branch.dm->SelectRows(QStringLiteral("select THE_DAY from START_CASH order by THE_DAY"))) {
        const QDate day = row.value(0).toDate();
        // ASSERT stops at the first wrong day. A balance builds on earlier days, so one error
        // could otherwise repeat for the rest of the year.
        ASSERT_DOUBLE_EQ(BranchEndOfDayCash(*head.dm, day, kCode), branch.dm->EndOfDayCash(day)) << FormatDate(day).toStdString();
        ++checked;
    }
    // every day of the year: the branch's end-of-day balance is the head office's
    EXPECT_GT(checked, 300);

    // Taken after the first import, to show that the second one replaces the branch's rows instead
    // of adding to them.
    const QString once = snapshot(*head.dm);
    ASSERT_TRUE(import(path, &message)) << message.toStdString();
    compareBranchWithHead(*branch.dm, *head.dm);
    // the same rows again, under new keys: the texts without keys are equal
    const TBranchFigures again = BranchFigures(*head.dm, kCode);
    EXPECT_EQ(again.contracts, f.contracts);
    EXPECT_DOUBLE_EQ(again.endOfLastDay, f.endOfLastDay);
    // Just the row counts are compared, because the new keys make the full texts differ.
    EXPECT_EQ(tableSizes(snapshot(*head.dm)), tableSizes(once));
    EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select count(*) from BRANCH_DATA")).toInt(), 1);
}

// Another workstation takes money while the file is being written: the file
// is the shop as it was when the export began, its cash and its contracts
// together, never half of the other's work.
TEST_F(ExchangeFixture, AWriteAtAnotherWorkstationDuringTheExportStaysOutOfTheFile)
{
    makeDemo(3000);   // more than the writer's first megabyte before the cash is read
    // the demo shop describes itself like any shop
    EXPECT_FALSE(branch.dm->ReadConfig(QStringLiteral("SHOP_COMPANY"), QString()).isEmpty());
    EXPECT_FALSE(branch.dm->ReadConfig(QStringLiteral("SHOP_ADDRESS"), QString()).isEmpty());
    const int cashBefore = branch.dm->SelectValue(QStringLiteral("select count(*) from CASH")).toInt();
    const int maxId = branch.dm->SelectValue(QStringLiteral("select max(ID) from CASH")).toInt();
    // the device of the file: at its first megabyte the other workstation commits a cash row
    class Device : public QBuffer {
    public:
        std::function<void()> atFirstWrite;
    protected:
        qint64 writeData(const char* data, qint64 len) override
        {
            if (atFirstWrite) std::exchange(atFirstWrite, nullptr)();
            return QBuffer::writeData(data, len);
        }
    } out;
    bool wrote = false;
    out.atFirstWrite = [&] {
        FbConnection other;
        other.attach(TestDb::Embedded(branch.database()));
        FbTransaction t(other);
        FbStatement st(t);
        st.prepare(QStringLiteral("insert into CASH (ID, USER_ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) "
                                  "values (:ID, 0, current_date, current_timestamp, 1, 98765.43, 0)"));
        st.setParam(QStringLiteral("ID"), maxId + 1000);
        st.execute();
        st.close();
        t.commit();
        other.detach();
        wrote = true;
    };
    out.open(QIODevice::WriteOnly);
    WriteExportXml(*branch.dm, &out);
    ASSERT_TRUE(wrote);
    const QByteArray xml = out.data();
    EXPECT_EQ(int(xml.count("<cash_rec>")), cashBefore);
    EXPECT_FALSE(xml.contains("98765.43"));
    // the row is there for the next export
    EXPECT_EQ(branch.dm->SelectValue(QStringLiteral("select count(*) from CASH")).toInt(), cashBefore + 1);
}

TEST(Snapshot, AReadOnlySnapshotSeesTheDatabaseAsItBeganAndWritesNothing)
{
    TestDb::ShopSession shop;
    ASSERT_TRUE(shop.connect());
    FbTransaction snap(shop.dm->IBTransaction.connection(), FbTransaction::Mode::ReadOnlySnapshot);
    auto count = [&](FbTransaction& t) {
        FbStatement st(t);
        st.prepare(QStringLiteral("select count(*) from CITIES"));
        st.execute();
        st.fetch();
        const int n = st.value(0).toInt();
        st.close();
        return n;
    };
    const int before = count(snap);
    shop.dm->ExecSQL(QStringLiteral("insert into CITIES (NAME) values ('Сопот')"));
    shop.dm->IBTransaction.commitRetaining();
    EXPECT_EQ(count(snap), before);
    EXPECT_EQ(count(shop.dm->IBTransaction), before + 1);
    FbStatement write(snap);
    write.prepare(QStringLiteral("insert into CITIES (NAME) values ('Карлово')"));
    EXPECT_THROW(write.execute(), FbError);
}

// The question before an import tells what it does: a first import replaces
// nothing, a later one replaces the earlier import, the same export again
// says it was imported already.
TEST_F(ExchangeFixture, TheImportsQuestionTellsWhatItReplaces)
{
    makeDemo(30);
    const QString path = file(BranchFileName(QString::number(kCode)));
    WriteExportFile(*branch.dm, path);
    auto question = [&](const QString& p) {
        TBranchImport imp(*head.dm);
        EXPECT_TRUE(imp.Open(p) && imp.CheckImportSource()) << imp.Message().toStdString();
        return imp.ConfirmText();
    };
    const QString first = question(path);
    EXPECT_TRUE(first.contains(QStringLiteral("първият импорт"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("заменени"))) << first.toStdString();
    QString message;
    ASSERT_TRUE(import(path, &message)) << message.toStdString();
    const QString same = question(path);
    EXPECT_TRUE(same.contains(QStringLiteral("Този експорт вече е внесен"))) << same.toStdString();
    QThread::msleep(1100);   // a newer export is a second later at least
    const QString newer = file(QStringLiteral("newer.texp"));
    WriteExportFile(*branch.dm, newer);
    const QString later = question(newer);
    EXPECT_TRUE(later.contains(QStringLiteral("ще бъдат заменени"))) << later.toStdString();
}

// The summary of an import states the branch's cash at the end of its last
// day as the branch's books make it: a credit repaid that morning is in it,
// in the file's figure and in the head office's own reckoning alike.
TEST_F(ExchangeFixture, TheImportSummaryStatesTheBranchsOwnEndOfDayCash)
{
    makeDemo(30);
    const QDate today = QDate::currentDate();
    const QDate last = branch.dm->SelectValue(QStringLiteral("select max(THE_DAY) from START_CASH")).toDate();
    ASSERT_EQ(last, today);
    branch.dm->ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) values (900001, 'Петър', 'Иванов', 'Петров', '7501010001', 'София', 'ул. 1', '1', 'София')"));
    branch.dm->ExecSQL(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) "
                                      "values (1, 1, 900001, :D, :T, 2)"),
                       {{QStringLiteral("D"), today.addDays(-10)}, {QStringLiteral("T"), QDateTime(today.addDays(-10), QTime(9, 0))}});
    branch.dm->ExecSQL(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, "
                                      "LOAN_TERM, LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) "
                                      "values (1, 1, :D, 1000, 700, 30, 0, 3, 0, 0)"),
                       {{QStringLiteral("D"), today.addDays(-10)}});
    branch.dm->ExecSQL(QStringLiteral("insert into CREDIT_RETURNS (ID, CREDIT_ID, CREDIT_LOAN_ID, RETURN_DATE, RETURN_AMOUNT, "
                                      "RETURN_INTEREST, IS_COMPLETE) values (1, 1, 1, :D, 300, 10.5, 0)"),
                       {{QStringLiteral("D"), today}});
    branch.dm->IBTransaction.commitRetaining();
    const double own = branch.dm->EndOfDayCash(today);
    const QString path = file(BranchFileName(QString::number(kCode)));
    WriteExportFile(*branch.dm, path);
    QString message;
    TBranchFigures f;
    ASSERT_TRUE(ImportBranchFile(*head.dm, path, &message, &f)) << message.toStdString();
    EXPECT_EQ(f.lastDay, today);
    EXPECT_DOUBLE_EQ(f.endOfLastDay, own);
    // the credits travel too: the head office's own reckoning has the credit's 310.50
    EXPECT_NEAR(BranchEndOfDayCash(*head.dm, today, kCode), own, 0.005);
    EXPECT_TRUE(FiguresText(f).contains(MoneyWithSymbol(own))) << FiguresText(f).toStdString();
}

TEST_F(ExchangeFixture, TextsArriveAsTypedWhateverTheyHold)
{
    makeDemo(5);
    // Holds the characters XML gives a meaning, the "]]>" that would end a CDATA section, both
    // kinds of quotes, a tab and a CR LF. An XML reader turns a bare CR LF into LF, so the CR
    // arrives only if the writer escapes it.
    const QString remark = QStringLiteral("Пръстен & верижка <злато> \"18\" 'к' ]]> край\r\nвтори ред\tтаб");
    // The 0x01 is added to the stored text and not to remark, which stays the expected value.
    branch.dm->ExecSQL(QStringLiteral("update CONTRACTS set REMARKS = :R where ID = (select min(ID) from CONTRACTS)"),
                       {{QStringLiteral("R"), remark + QChar(0x01)}});
    branch.dm->ExecSQL(QStringLiteral("update CLIENTS set ADDRESS = :A where ID = (select min(ID) from CLIENTS)"),
                       {{QStringLiteral("A"), QStringLiteral("ул. \"Шипка\" & <7>")}});
    const QString path = file(QStringLiteral("texts.texp"));
    WriteExportFile(*branch.dm, path);
    QString message;
    ASSERT_TRUE(import(path, &message)) << message.toStdString();
    // the control character XML cannot carry is dropped, everything else arrives
    EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select first 1 REMARKS from CONTRACTS where BRANCH_ID = :B order by ID"),
                                   {{QStringLiteral("B"), kCode}})
                  .toString(),
              remark);
    // The lowest client key at the head office stands for the lowest at the branch, because
    // clients are written in the file's order.
    EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select first 1 ADDRESS from CLIENTS where BRANCH_ID = :B order by ID"),
                                   {{QStringLiteral("B"), kCode}})
                  .toString(),
              QStringLiteral("ул. \"Шипка\" & <7>"));
}

// A file written the older way: Windows-1251 bytes under an ISO-8859-1
// declaration, texts with "<" in CDATA sections, no escaping of "&".
TEST_F(ExchangeFixture, OlderFilesWithCdataAreStillRead)
{
    // MIDDLE_NAME, CITY and ACTIVE_AMOUNT are left out, so the import has to fill them in, and
    // several sections are present but empty. Months come with and without a leading zero:
    // 05.3.2024 and 01.02.2020.
    const QString xml = QStringLiteral(
        "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<dataroot>\r\n  <info>\r\n    <date>05.3.2024 09:07:00</date>\r\n"
        "    <OBEKT_ID>7</OBEKT_ID>\r\n    <INTEREST>2.5</INTEREST>\r\n  </info>\r\n  <workers>\r\n  </workers>\r\n"
        "  <clients>\r\n    <client>\r\n      <ID>3</ID>\r\n      <FIRST_NAME>Иван</FIRST_NAME>\r\n"
        "      <LAST_NAME>Петров</LAST_NAME>\r\n      <EGN>8001011234</EGN>\r\n      <PASS_DATE>01.02.2020</PASS_DATE>\r\n"
        "      <contracts>\r\n        <contract>\r\n          <ID>11</ID>\r\n          <CONTRACT_NO>5</CONTRACT_NO>\r\n"
        "          <IS_ANNEX>0</IS_ANNEX>\r\n          <CONTRACT_DATE>05.3.2024</CONTRACT_DATE>\r\n"
        "          <CONTRACT_TIME>05.3.2024 09:07:00</CONTRACT_TIME>\r\n          <STATUS>2</STATUS>\r\n"
        "          <LOAN>100</LOAN>\r\n          <REMARKS><![CDATA[злато <18к> & сребро]]></REMARKS>\r\n"
        "          <THE_BRAND>Омега</THE_BRAND>\r\n          <contract_payments>\r\n          </contract_payments>\r\n"
        "        </contract>\r\n      </contracts>\r\n      <contacts>\r\n        <contact>\r\n"
        "          <TEXT>0888 123 456</TEXT>\r\n        </contact>\r\n      </contacts>\r\n    </client>\r\n  </clients>\r\n"
        "  <obtained_goods>\r\n  </obtained_goods>\r\n  <cash>\r\n  </cash>\r\n  <start_cash>\r\n    <day_cash>\r\n"
        "      <THE_DAY>05.3.2024</THE_DAY>\r\n      <CASH>1500.5</CASH>\r\n    </day_cash>\r\n  </start_cash>\r\n"
        "  <worker_shifts>\r\n  </worker_shifts>\r\n</dataroot>\r\n");
    // the old writer put "&" as it stands; a strict reader takes it only inside CDATA, as here
    const QString path = signedFile(textFile(GridExport::ToWin1251(xml), QStringLiteral("old.xml")), kKey);
    QString message;
    ASSERT_TRUE(import(path, &message)) << message.toStdString();
    const QVariantList c = head.dm->SelectValues(
        QStringLiteral("select C.REMARKS, C.LOAN, C.ACTIVE_AMOUNT, B.NAME, K.FIRST_NAME, K.MIDDLE_NAME, K.PASS_DATE, K.CITY "
                       "from CONTRACTS C join CLIENTS K on K.ID = C.CLIENT_ID left join BRANDS B on B.ID = C.ITEM_BRAND "
                       "where C.BRANCH_ID = 7"));
    // Stops here if no contract arrived, since c[0] to c[7] would then be out of range.
    ASSERT_FALSE(c.isEmpty());
    EXPECT_EQ(c[0].toString(), QStringLiteral("злато <18к> & сребро"));
    EXPECT_EQ(c[1].toDouble(), 100);
    EXPECT_EQ(c[2].toDouble(), 100);   // no ACTIVE_AMOUNT: the loan
    EXPECT_EQ(c[3].toString(), QStringLiteral("Омега"));
    EXPECT_EQ(c[4].toString(), QStringLiteral("Иван"));
    EXPECT_EQ(c[5].toString(), QStringLiteral("-БЕЗ ПРЕЗИМЕ-"));
    EXPECT_EQ(c[6].toDate(), QDate(2020, 2, 1));
    EXPECT_EQ(c[7].toString(), QStringLiteral("-БЕЗ ГРАД-"));
    // BRANCH_DATA refers to the branch by its key in BRANCHES, 1, while START_CASH2 in the next
    // check holds the code, 7. The 2.5 comes from INTEREST in the file.
    EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select MIN_CONTR_INTRS from BRANCH_DATA where BRANCH_ID = 1")).toDouble(), 2.5);
    EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select CASH from START_CASH2 where BRANCH_ID = 7")).toDouble(), 1500.5);
}

// One refusal case: its name becomes part of the test's name, and make builds the file inside the
// running test, where both databases are already filled.
struct BadFile {
    const char* name;
    std::function<QString(ExchangeFixture&)> make;
    const char* message;   // a part of the refusal
};

// The parameter is an index into badFiles(), so a case added to that list becomes a test of its
// own.
class RefusedFiles : public ExchangeFixture, public ::testing::WithParamInterface<int> {};

// Note the order: %1 is the date and %2 the code, though code is the first parameter. The three
// texts go in with one arg call, so a percent sign in body is not taken for a placeholder.
QByteArray minimalXml(const QString& code, const QString& date, const QString& body)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot><info><date>%1</date><OBEKT_ID>%2</OBEKT_ID>"
                           "</info>%3</dataroot>\n")
                .arg(date, code, body))
        .toUtf8();
}

// One client with one contract whose own elements are given; the client's first name too.
QString clientWithContract(const QByteArray& contract, const QByteArray& firstName = "Иван")
{
    return QString::fromUtf8("<clients><client><ID>1</ID><FIRST_NAME>" + firstName
                             + "</FIRST_NAME><contracts><contract><ID>5</ID>" + contract
                             + "</contract></contracts></client></clients>");
}

// One minute ahead, because the text has no milliseconds and the good file was exported just
// before. A file dated by the current second could count as older than that import and be refused
// for the wrong reason.
QString nowText() { return QDateTime::currentDateTime().addSecs(60).toString(QStringLiteral("dd.M.yyyy hh:mm:ss")); }

const QList<BadFile>& badFiles()
{
    static const QList<BadFile> cases{
        {"wrong key", [](ExchangeFixture& f) { return f.signedFile(f.exportXml(), QStringLiteral("друг-ключ-123")); },
         "не е подписан с ключа на обект 7"},
        {"changed after signing",
         [](ExchangeFixture& f) {
             const QString xml = f.exportXml();
             const QString path = f.signedFile(xml, kKey);
             QFile x(xml);
             x.open(QIODevice::ReadWrite);
             QByteArray b = x.readAll();
             b.replace("<LOAN>", "<LOAN>9");
             x.seek(0);
             x.write(b);
             x.close();
             // the old signature on the changed content
             int err = 0;
             zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
             zip_source_t* s = zip_source_file(z, QFile::encodeName(xml).constData(), 0, -1);
             zip_file_replace(z, 0, s, 0);
             zip_close(z);
             return path;
         },
         "не е подписан"},
        {"unsigned", [](ExchangeFixture& f) {
             const QString path = f.signedFile(f.exportXml(), kKey);
             int err = 0;
             zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
             zip_set_archive_comment(z, nullptr, 0);
             zip_close(z);
             return path;
         }, "не е подписан"},
        {"second entry",
         [](ExchangeFixture& f) {
             const QString path = f.signedFile(f.exportXml(), kKey);
             int err = 0;
             zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
             static const char extra[] = "x";
             zip_file_add(z, "extra.txt", zip_source_buffer(z, extra, 1, 0), 0);
             zip_close(z);
             return path;
         },
         "само \"data.xml\""},
        {"other entry name",
         [](ExchangeFixture& f) {
             const QString path = f.signedFile(f.exportXml(), kKey);
             int err = 0;
             zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
             zip_file_rename(z, 0, "../data.xml", 0);
             zip_close(z);
             return path;
         },
         "само \"data.xml\""},
        {"huge entry",
         [](ExchangeFixture& f) {
             MaxDataBytes = 1 << 20;
             QByteArray body(3 << 20, ' ');
             return f.signedFile(f.textFile(minimalXml(QStringLiteral("7"), nowText(), QString::fromLatin1(body)),
                                            QStringLiteral("big.xml")),
                                 kKey);
         },
         "по-големи от допустимите"},
        {"no room for the unpacked copy",
         [](ExchangeFixture& f) {
             MinFreeTempBytes = std::numeric_limits<qint64>::max();   // no disk has that much free
             return f.signedFile(f.exportXml(), kKey);
         },
         "Няма достатъчно място на диска"},
        {"other currency",
         [](ExchangeFixture& f) {
             // a branch that went over to euro, a head office still in leva
             QByteArray xml = minimalXml(QStringLiteral("7"), nowText(), QString());
             xml.replace("</info>", "<currency>2</currency></info>");
             return f.signedFile(f.textFile(xml, QStringLiteral("euro.xml")), kKey);
         },
         "води сметките си в евро, а централата - в лева"},
        {"not a zip", [](ExchangeFixture& f) { return f.textFile("not a zip at all", QStringLiteral("plain.texp")); },
         "Грешка при четене от файла!"},
        {"bad xml",
         [](ExchangeFixture& f) {
             return f.signedFile(f.textFile(minimalXml(QStringLiteral("7"), nowText(),
                                                       QStringLiteral("<clients><client><FIRST_NAME>А</FIRST_NAME><contracts>"
                                                                      "<contract><LOAN>5</LOAN></oops>")),
                                            QStringLiteral("bad.xml")),
                                 kKey);
         },
         "Грешка при четене на данните!"},
        {"entities",
         [](ExchangeFixture& f) {
             const QByteArray x = "<?xml version=\"1.0\"?>\n<!DOCTYPE dataroot [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n"
                                  "<dataroot><info><date>" + nowText().toUtf8() + "</date><OBEKT_ID>7</OBEKT_ID></info>"
                                  "<cash><cash_rec><NOTES>&e;</NOTES></cash_rec></cash></dataroot>";
             return f.signedFile(f.textFile(x, QStringLiteral("ent.xml")), kKey);
         },
         "Грешка при четене на данните!"},
        {"unknown branch",
         [](ExchangeFixture& f) {
             return f.signedFile(f.textFile(minimalXml(QStringLiteral("99"), nowText(), QString()), QStringLiteral("b99.xml")), kKey);
         },
         "Обект с код 99 не е регистриран в централата!\r\nДобавете обекта с код 99 в списъка \"Обекти\""},
        {"code not a number",
         [](ExchangeFixture& f) {
             return f.signedFile(f.textFile(minimalXml(QStringLiteral("седем"), nowText(), QString()), QStringLiteral("bx.xml")), kKey);
         },
         "Грешен код на Обект!"},
        {"older than the last import",
         [](ExchangeFixture& f) {
             return f.signedFile(f.textFile(minimalXml(QStringLiteral("7"), QStringLiteral("01.1.2020 10:00:00"), QString()),
                                            QStringLiteral("old.xml")),
                                 kKey);
         },
         "вече е внесен по-нов експорт"},
        {"number that is not finite",
         [](ExchangeFixture& f) {
             return f.signedFile(f.textFile(minimalXml(QStringLiteral("7"), nowText(),
                                                       QStringLiteral("<cash><cash_rec><AMOUNT>1e999</AMOUNT></cash_rec></cash>")),
                                            QStringLiteral("inf.xml")),
                                 kKey);
         },
         "Невалидно число"},
        // a money field that is no number would go in as 0: the head office's loan total would drop
        {"money field not a number",
         [](ExchangeFixture& f) {
             return f.signedFile(f.textFile(minimalXml(QStringLiteral("7"), nowText(), clientWithContract("<LOAN>abc</LOAN>")),
                                            QStringLiteral("loan.xml")),
                                 kKey);
         },
         "Невалидно число \"abc\" в поле LOAN на файла!\r\nЗапис: таблица CONTRACTS, запис с ID 5"},
        {"name longer than its column",
         [](ExchangeFixture& f) {
             return f.signedFile(
                 f.textFile(minimalXml(QStringLiteral("7"), nowText(),
                                       clientWithContract("<LOAN>10</LOAN>", QString(400, QChar(0x042F)).toUtf8())),
                            QStringLiteral("long.xml")),
                 kKey);
         },
         "Запис от файла не може да бъде внесен (таблица CLIENTS, запис с ID 1). Текст във файла е по-дълъг"},
        {"text that is not UTF8",
         [](ExchangeFixture& f) {
             QByteArray x = minimalXml(QStringLiteral("7"), nowText(), clientWithContract("<LOAN>10</LOAN>", "@@"));
             x.replace("@@", "\xC3\x28\xFF");   // bytes no UTF-8 text has
             return f.signedFile(f.textFile(x, QStringLiteral("utf.xml")), kKey);
         },
         "Запис от файла не може да бъде внесен (таблица CLIENTS, запис с ID 1). Текст във файла съдържа невалидни знаци"},
        // a signature that only looks like one: refused before anything is unpacked for the import
        {"forged signature",
         [](ExchangeFixture& f) {
             const QString path = f.signedFile(f.exportXml(), kKey);
             int err = 0;
             zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
             const QByteArray forged = QByteArray(kHmacTag) + QByteArray(64, 'a');
             zip_set_archive_comment(z, forged.constData(), zip_uint16_t(forged.size()));
             zip_close(z);
             return path;
         },
         "не е подписан с ключа на обект 7"},
        // the branch's money journal changed in the file (and the file signed again, as only the branch could):
        // the amount of its second sealed entry, or its second seal taken out
        {"journal entry changed",
         [](ExchangeFixture& f) {
             const QString xml = f.exportXml();
             QFile x(xml);
             x.open(QIODevice::ReadOnly);
             QString t = QString::fromUtf8(x.readAll());
             x.close();
             const QRegularExpression entry(QStringLiteral("<ENTRY>([^<]*)</ENTRY>"));
             auto it = entry.globalMatch(t);
             it.next();
             const QRegularExpressionMatch second = it.next();
             QStringList columns = second.captured(1).split(u'|');
             EXPECT_EQ(columns.size(), 24);
             columns[20] = QStringLiteral("=1");   // AMOUNT
             t.replace(second.capturedStart(1), second.capturedLength(1), columns.join(u'|'));
             return f.signedFile(f.textFile(t.toUtf8(), QStringLiteral("journal.xml")), kKey);
         },
         "(печат № 2) е променян след запечатването.\r\nФайлът не е внесен."},
        {"journal seal taken out",
         [](ExchangeFixture& f) {
             const QString xml = f.exportXml();
             QFile x(xml);
             x.open(QIODevice::ReadOnly);
             QByteArray b = x.readAll();
             x.close();
             const qsizetype from = b.indexOf("<seal>", b.indexOf("<seal>") + 1);
             b.remove(from, b.indexOf("</seal>", from) + qsizetype(qstrlen("</seal>")) - from);
             return f.signedFile(f.textFile(b, QStringLiteral("journal.xml")), kKey);
         },
         "Журналът на паричните операции във файла на обект 7 \"Обект Център\" не е цял: печатите не вървят поред "
         "(след печат № 1 идва 3).\r\nФайлът не е внесен."},
    };
    return cases;
}

TEST_P(RefusedFiles, RefusedWithItsMessageAndNothingChanges)
{
    const BadFile& c = badFiles()[GetParam()];
    SCOPED_TRACE(c.name);
    // A good import goes first: it gives the head office rows that could be damaged and a last
    // import date for the age check.
    makeDemo(30);
    const QString good = file(QStringLiteral("good.texp"));
    WriteExportFile(*branch.dm, good);
    ASSERT_TRUE(import(good));
    const QString before = snapshot(*head.dm);

    const QString bad = c.make(*this);
    QString message;
    EXPECT_FALSE(import(bad, &message));
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
    // The full text is compared, keys included, so even rows deleted and written again with equal
    // values would show.
    EXPECT_EQ(snapshot(*head.dm), before);
}

// Range leaves out its end, so the last index is size - 1. A test name may hold letters, digits
// and underscores, hence "wrong key" becomes wrong_key; names in the list must therefore stay
// unique.
INSTANTIATE_TEST_SUITE_P(Exchange, RefusedFiles, ::testing::Range(0, int(badFiles().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             QString n = QString::fromLatin1(badFiles()[i.param].name);
                             n.replace(u' ', u'_');
                             return n.toStdString();
                         });

// The file carries the branch's sealed money journal; the head office checks
// its chain before it asks, and a file of an older branch, without a
// journal, is still taken.
TEST_F(ExchangeFixture, TheFileCarriesTheBranchsJournalWholeAndAnOlderFileNone)
{
    makeDemo(30);
    // an entry whose operator's name holds a character XML cannot carry travels whole too
    const auto setUser = [&](const QVariant& name) {
        branch.dm->SelectValue(QStringLiteral("select rdb$set_context('USER_SESSION', 'KORVINA_USER', cast(:U as varchar(80))) "
                                              "from rdb$database"),
                               {{QStringLiteral("U"), name}});
    };
    const QVariant user = branch.dm->SelectValue(QStringLiteral("select rdb$get_context('USER_SESSION', 'KORVINA_USER') from rdb$database"));
    setUser(QStringLiteral("Иван\x01Петров"));
    branch.dm->ExecSQL(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT, IS_EXPENSE) values (900001, :D, :T, 1, 10, 0)"),
                       {{QStringLiteral("D"), QDate::currentDate()}, {QStringLiteral("T"), QDateTime::currentDateTime()}});
    branch.dm->IBTransaction.commitRetaining();
    setUser(user);
    const qint64 entries = branch.dm->SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL")).toLongLong();
    ASSERT_GT(entries, 30);
    const QString path = file(BranchFileName(QString::number(kCode)));
    WriteExportFile(*branch.dm, path);
    // the export sealed what waited: every entry is in the file, the one with the odd name in hex
    EXPECT_EQ(branch.dm->SelectValue(QStringLiteral("select count(*) from MONEY_JOURNAL_PENDING")).toLongLong(), 0);
    ASSERT_FALSE(exportXml().isEmpty());
    {
        QFile x(file(QStringLiteral("data.xml")));
        ASSERT_TRUE(x.open(QIODevice::ReadOnly));
        const QByteArray b = x.readAll();
        EXPECT_EQ(b.count("<seal>"), entries);
        EXPECT_EQ(b.count("<ENTRY_HEX>"), 1);
    }
    {
        TBranchImport imp(*head.dm);
        ASSERT_TRUE(imp.Open(path) && imp.CheckImportSource()) << imp.Message().toStdString();
        EXPECT_EQ(imp.JournalSeals(), entries);
        EXPECT_TRUE(imp.ConfirmText().contains(QStringLiteral("Журналът на паричните операции на обекта е цял: %1 запечатани записа.")
                                                   .arg(entries)))
            << imp.ConfirmText().toStdString();
        ASSERT_TRUE(imp.Run()) << imp.Message().toStdString();
    }
    // no journal in the file: imported as before, and the question says so
    const QString older = signedFile(
        textFile(minimalXml(QString::number(kCode), nowText(), clientWithContract("<LOAN>10</LOAN>")), QStringLiteral("older.xml")),
        kKey, QStringLiteral("older.texp"));
    TBranchImport imp(*head.dm);
    ASSERT_TRUE(imp.Open(older) && imp.CheckImportSource()) << imp.Message().toStdString();
    EXPECT_EQ(imp.JournalSeals(), -1);
    EXPECT_TRUE(imp.ConfirmText().contains(QStringLiteral("Файлът не носи журнал на паричните операции"))) << imp.ConfirmText().toStdString();
    ASSERT_TRUE(imp.Run()) << imp.Message().toStdString();
    EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select count(*) from CONTRACTS where BRANCH_ID = :B"), {{QStringLiteral("B"), kCode}})
                  .toInt(),
              1);
}

TEST_F(ExchangeFixture, AFailureInTheMiddleLeavesTheHeadOfficeAsItWas)
{
    makeDemo(60);
    // a credit too: the failed import has already taken out the earlier one
    const QDate day = QDate::currentDate().addDays(-3);
    branch.dm->ExecSQL(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) "
                                      "values (900001, 1, (select min(ID) from CLIENTS), :D, :T, 2)"),
                       {{QStringLiteral("D"), day}, {QStringLiteral("T"), QDateTime(day, QTime(9, 0))}});
    branch.dm->ExecSQL(QStringLiteral("insert into CREDIT_ITEMS (ID, CREDIT_ID, ITEM_DESCRIPTION, ITEM_PRICE) "
                                      "values (900001, 900001, 'Лаптоп', 800)"));
    branch.dm->ExecSQL(QStringLiteral("insert into CREDIT_LOANS (ID, CREDIT_ID, LOAN_DATE, LOAN_AMOUNT, LOAN_ACTIVE_AMOUNT, "
                                      "LOAN_TERM, LOAN_STATUS, INTEREST, INTEREST_TYPE, TOTAL_INTEREST) "
                                      "values (900001, 900001, :D, 600, 600, 30, 0, 3, 0, 0)"),
                       {{QStringLiteral("D"), day}});
    branch.dm->IBTransaction.commitRetaining();
    const QString path = file(QStringLiteral("f.texp"));
    WriteExportFile(*branch.dm, path);
    ASSERT_TRUE(import(path));
    // another branch's rows and the head office's own stay too
    const QString before = snapshot(*head.dm);

    TBranchImport imp(*head.dm);
    ASSERT_TRUE(imp.Open(path));
    ASSERT_TRUE(imp.CheckImportSource());
    imp.OnRow = [](qint64 rows) {
        if (rows == 150) throw FbError(QStringLiteral("прекъсване в средата"));
    };
    EXPECT_THROW(imp.Run(), FbError);
    EXPECT_EQ(snapshot(*head.dm), before);
    EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select count(*) from CREDIT_LOANS L join CREDITS C on C.ID = L.CREDIT_ID "
                                                  "where C.BRANCH_ID = 7 and L.LOAN_AMOUNT = 600")).toInt(),
              1);
    // and the connection works on: the same file goes in afterwards
    TBranchImport again(*head.dm);
    ASSERT_TRUE(again.Open(path) && again.CheckImportSource() && again.Run()) << again.Message().toStdString();
    compareBranchWithHead(*branch.dm, *head.dm);
}

TEST_F(ExchangeFixture, ExportNeedsTheBranchCodeAndKey)
{
    branch.dm->WriteConfig(QStringLiteral("OBEKT_ID"), QString());
    try {
        WriteExportFile(*branch.dm, file(QStringLiteral("x.texp")));
        // Reached only if the export did not throw.
        FAIL();
    } catch (const TExchangeError& e) {
        EXPECT_EQ(e.message, QStringLiteral("Моля, попълнете код на обект в \"Настройки\"!"));
    }
    // The code is put back so that the missing key is the one reason left for the next refusal.
    branch.dm->WriteConfig(QStringLiteral("OBEKT_ID"), QStringLiteral("7"));
    WriteBranchKey(*branch.dm, QString());
    EXPECT_THROW(WriteExportFile(*branch.dm, file(QStringLiteral("x.texp"))), TExchangeError);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("x.texp"))));
    // the key in the settings file is sealed, never plain
    WriteBranchKey(*branch.dm, kKey);
    QFile xdb(branch.settings->FileName());
    ASSERT_TRUE(xdb.open(QIODevice::ReadOnly));
    const QByteArray text = xdb.readAll();
    // The key's UTF-8 bytes must not occur in the file, and the "sb1:" prefix shows that a sealed
    // value was written in their place.
    EXPECT_FALSE(text.contains(kKey.toUtf8()));
    EXPECT_TRUE(text.contains("sb1:"));
    // and at the head office
    EXPECT_FALSE(head.dm->SelectValue(QStringLiteral("select EXCH_KEY from BRANCHES where ID = 1")).toString().contains(kKey));
    // The day has two digits, the month no leading zero: 05.3.2024, as in the dates inside the
    // file.
    EXPECT_EQ(BranchFileName(QStringLiteral("7"), QDate(2024, 3, 5)), QStringLiteral("tamrix_7_05.3.2024.texp"));
}

// Contracts go into the head office in the order of the branch's keys (a
// file whose keys are not numbers: in the file's order), every reference to
// a contract finds its new key, later contracts included.
TEST_F(ExchangeFixture, ContractsGoInByTheBranchsKeysWithTheirLinks)
{
    struct Case {
        const char* what;
        QString first, second;   // the sender's keys, in the file's order
        bool byKey;              // the second written first
    };
    // As numbers 5 comes before 20, as texts "20" comes before "5", so the first case also shows
    // that keys are sorted by value. With k20 and k5 the file's order stays.
    const QList<Case> cases{{"whole numbers", QStringLiteral("20"), QStringLiteral("5"), true},
                            {"not numbers", QStringLiteral("k20"), QStringLiteral("k5"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The number no serves as contract number, loan and payment alike, so a row's figures tell
        // which contract it came from, whatever its new key.
        auto contract = [](const QString& id, int no, const QString& link) {
            return QStringLiteral("<contract><ID>%1</ID><CONTRACT_NO>%2</CONTRACT_NO><IS_ANNEX>0</IS_ANNEX><STATUS>2</STATUS>"
                                  "<LOAN>%2</LOAN>%3<contract_payments><contract_payment><LOAN_AMOUNT>%2</LOAN_AMOUNT>"
                                  "</contract_payment></contract_payments></contract>")
                .arg(id)
                .arg(no)
                .arg(link);
        };
        // The two contracts belong to different clients and point at each other. Whichever is
        // written first therefore refers to a contract that has no new key yet: 5 is passed to 20
        // in the first case, k20 is passed from k5 in the second.
        const QString body =
            QStringLiteral("<clients><client><ID>1</ID><FIRST_NAME>Първи</FIRST_NAME><contracts>%1</contracts><contacts/></client>"
                           "<client><ID>2</ID><FIRST_NAME>Втори</FIRST_NAME><contracts>%2</contracts><contacts/></client></clients>"
                           "<obtained_goods><obtained_good><CONTRACT_ID>%3</CONTRACT_ID><FROM_CLIENT_ID>2</FROM_CLIENT_ID>"
                           "</obtained_good></obtained_goods>")
                .arg(contract(c.first, 20, QStringLiteral("<PASSED_FROM_ID>%1</PASSED_FROM_ID>").arg(c.second)),
                     contract(c.second, 5, QStringLiteral("<PASSED_TO_ID>%1</PASSED_TO_ID>").arg(c.first)), c.first);
        const QString path = signedFile(textFile(minimalXml(QString::number(kCode), nowText(), body), QStringLiteral("order.xml")), kKey);
        QString message;
        ASSERT_TRUE(import(path, &message)) << message.toStdString();
        const Rows k = fetch(*head.dm, QStringLiteral("select C.ID, C.CONTRACT_NO, C.PASSED_TO_ID, C.PASSED_FROM_ID, K.FIRST_NAME, "
                                                      "(select sum(P.LOAN_AMOUNT) from CONTRACT_PAYMENTS P where P.CONTRACT_ID = C.ID) "
                                                      "from CONTRACTS C join CLIENTS K on K.ID = C.CLIENT_ID where C.BRANCH_ID = :B "
                                                      "order by C.ID"),
                             {{QStringLiteral("B"), kCode}});
        // Both cases import for the same branch, so the second replaces the rows of the first;
        // four rows here would mean they were added.
        ASSERT_EQ(k.rows.size(), 2);
        // With byKey the contract 5 was written first and has the lower new key, so contract 20 is
        // in row 1; otherwise it is in row 0.
        const QVariantList& a = k.rows[c.byKey ? 1 : 0];   // contract 20
        const QVariantList& b = k.rows[c.byKey ? 0 : 1];   // contract 5
        EXPECT_EQ(a[1].toInt(), 20);
        EXPECT_EQ(b[1].toInt(), 5);
        EXPECT_EQ(a[4].toString(), QStringLiteral("Първи"));
        EXPECT_EQ(b[4].toString(), QStringLiteral("Втори"));
        EXPECT_EQ(a[5].toDouble(), 20);
        EXPECT_EQ(b[5].toDouble(), 5);
        // The links must hold the new keys, not the 20 and 5 of the file. The link that a contract
        // does not carry stays null, as checked below.
        EXPECT_EQ(b[2], a[0]);
        EXPECT_EQ(a[3], b[0]);
        EXPECT_TRUE(a[2].isNull());
        EXPECT_TRUE(b[3].isNull());
        EXPECT_EQ(head.dm->SelectValue(QStringLiteral("select CONTRACT_ID from OBTAINED_GOODS where BRANCH_ID = :B"),
                                       {{QStringLiteral("B"), kCode}}),
                  a[0]);
    }
}

// The text forms of the file, as the format has them.
TEST_F(ExchangeFixture, DatesMomentsAndFiguresAsTheFileWritesThem)
{
    makeDemo(5);
    // The contracts with the lowest and the highest key are changed, so the two forms of
    // CONTRACT_TIME come from different rows of the same export.
    branch.dm->ExecSQL(QStringLiteral("update CONTRACTS set CONTRACT_DATE = :D, CONTRACT_TIME = :T, LOAN = 1234.5 "
                                      "where ID = (select min(ID) from CONTRACTS)"),
                       {{QStringLiteral("D"), QDate(2024, 3, 5)}, {QStringLiteral("T"), QDateTime(QDate(2024, 3, 5), QTime(9, 7))}});
    // The 250 ms must appear as .250, while the moment above, without a fraction, ends with its
    // seconds: 09:07:00.
    branch.dm->ExecSQL(QStringLiteral("update CONTRACTS set CONTRACT_TIME = :T where ID = (select max(ID) from CONTRACTS)"),
                       {{QStringLiteral("T"), QDateTime(QDate(2024, 11, 25), QTime(17, 5, 9, 250))}});
    branch.dm->ExecSQL(QStringLiteral("update CLIENTS set PASS_DATE = :D where ID = (select min(ID) from CLIENTS)"),
                       {{QStringLiteral("D"), QDate(2020, 2, 1)}});
    QFile f(exportXml());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    // PASS_DATE has a two-digit month, 01.02.2020, where CONTRACT_DATE has 05.3.2024, so the two
    // columns need different formats. The loan has a decimal point and no grouping.
    for (const char* line : {"<CONTRACT_DATE>05.3.2024</CONTRACT_DATE>", "<CONTRACT_TIME>05.3.2024 09:07:00</CONTRACT_TIME>",
                             "<CONTRACT_TIME>25.11.2024 17:05:09.250</CONTRACT_TIME>", "<LOAN>1234.5</LOAN>",
                             "<PASS_DATE>01.02.2020</PASS_DATE>", "<OBEKT_ID>7</OBEKT_ID>"})
        EXPECT_TRUE(xml.contains(line)) << line;
    // startsWith also fixes that no byte order mark comes before the declaration and that the date
    // is the first element of info.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot>\n  <info>\n    <date>"));
}

} // namespace
