#include "MaintenanceFixture.h"
#include "maintenance/Maintenance.h"
#include "maintenance/MaintenanceForm.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QTableView>

namespace {

// Passed to the close-outs in place of the current day, so that the year boundary of the seeded
// rows stays at 1 January 2026.
const QDate kToday(2026, 12, 16);

// One contract with a row of each kind that belongs to it.
struct Seeded {
    // Serves as the contract number as well, and as the key of the contract's row in each
    // dependent table.
    int id;
    int status;
    QDate cashout;
    // Can fall later than cashout: contract 7 is cashed out on 31 December 2025 but paid on 1
    // January 2026, and the close-out up to the year has to keep it.
    QDate paidBeforeTerm;
    QDate payDate;
    bool goods;       // an obtained good of the contract
    QDate soldOn;     // the good's sale, null when unsold
};

class MaintenanceData : public MaintenanceFixture {
protected:
    void SetUp() override
    {
        MaintenanceFixture::SetUp();
        dm->ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
                                   "values (1, 'Иван', 'Петров', '7501011234', 'София', 'ул. 1', '123', 'София')"));
    }
    void seed(const QList<Seeded>& list)
    {
        for (const Seeded& s : list) {
            // A default QDate is invalid and goes in as an SQL null, so an empty {} in the seed
            // list means that the contract has no such date.
            const SqlArgs a{{QStringLiteral("ID"), s.id},
                            {QStringLiteral("ST"), s.status},
                            {QStringLiteral("CO"), s.cashout.isValid() ? QVariant(s.cashout) : QVariant()},
                            {QStringLiteral("PB"), s.paidBeforeTerm.isValid() ? QVariant(s.paidBeforeTerm) : QVariant()},
                            {QStringLiteral("PD"), s.payDate.isValid() ? QVariant(s.payDate) : QVariant()}};
            dm->ExecSQL(QStringLiteral(
                            "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, STATUS, CONTRACT_TIME, CONTRACT_DATE, CONTRACT_TERM, "
                            "OWN_AFTER_DAYS, LOAN, INTEREST, ITEM_DESCRIPTION, CONTRACT_CASHOUT_DATE, PAID_BEFORE_TERM_DATE, "
                            "CONTRACT_PAY_DATE, IS_ANNEX) values (:ID, :ID, 1, :ST, '2024-01-01 10:00', '2024-01-01', 30, 10, 100, 5, "
                            "'пръстен', :CO, :PB, :PD, 0)"),
                        a);
            const SqlArgs id{{QStringLiteral("ID"), s.id}};
            // Contract n gets exactly one payment, also numbered n. After a close-out the number
            // of payments must therefore equal the number of contracts kept.
            dm->ExecSQL(QStringLiteral("insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                                       "LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) "
                                       "values (:ID, :ID, '2024-01-10', 10, 1, 100, '2024-01-01', 1, 1)"),
                        id);
            dm->ExecSQL(QStringLiteral("insert into CONTRACT_ADDONS (ID, CONTRACT_ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, "
                                       "LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST, LOAN_INTEREST_TYPE) "
                                       "values (:ID, :ID, '2024-01-10', 10, 1, 100, '2024-01-01', 1, 1)"),
                        id);
            dm->ExecSQL(QStringLiteral("insert into CONTRACT_ITEMS (ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE) values (:ID, :ID, 'x', 1)"), id);
            dm->ExecSQL(QStringLiteral("insert into PHOTOS (ID, ACT_ID, PHOTO) values (:ID, :ID, :P)"),
                        {{QStringLiteral("ID"), s.id}, {QStringLiteral("P"), QByteArray("jpeg")}});
            // A sale date brings a price of 80 with it; without one both columns stay null, which
            // is how a good still in stock is seeded.
            if (s.goods)
                dm->ExecSQL(QStringLiteral("insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, FROM_CLIENT_ID, FROM_CLIENT, OWN_DATE, "
                                           "DESCRIPTION, MIN_SALE_PRICE, SOLD_PRICE, SOLD_DATE) values (:ID, :ID, :ID, 1, 'Иван', "
                                           "'2024-03-01', 'пръстен', 50, :SP, :SD)"),
                            {{QStringLiteral("ID"), s.id},
                             {QStringLiteral("SP"), s.soldOn.isValid() ? QVariant(80.0) : QVariant()},
                             {QStringLiteral("SD"), s.soldOn.isValid() ? QVariant(s.soldOn) : QVariant()}});
        }
        // Commits the rows but keeps the transaction usable for the statements that follow.
        dm->IBTransaction.commitRetaining();
    }
    // The contracts left, and a check that every row of each deleted contract went with it.
    QSet<int> contractsLeft()
    {
        QSet<int> out;
        for (const auto& r : dm->SelectRows(QStringLiteral("select ID from CONTRACTS"))) out << r[0].toInt();
        for (const char* t : {"CONTRACT_PAYMENTS", "CONTRACT_ADDONS", "CONTRACT_ITEMS", "OBTAINED_GOODS"}) {
            // When no contract is left the inner select is empty, and each row still in the table
            // counts as an orphan.
            const int orphans = count(QString::fromLatin1(t), QStringLiteral("CONTRACT_ID not in (select ID from CONTRACTS)"));
            // ASSERT_EQ can't stand here, as it returns without a value and this method returns a
            // set. A mismatch is reported and the remaining tables are still checked.
            EXPECT_EQ(orphans, 0) << t;
        }
        // Photos point at their contract through ACT_ID instead of CONTRACT_ID, so they need a
        // query of their own.
        EXPECT_EQ(count(QStringLiteral("PHOTOS"), QStringLiteral("ACT_ID not in (select ID from CONTRACTS)")), 0);
        return out;
    }
    // The dates lie on both sides of 1 January 2026. Contracts 5 and 6 differ only in the day the
    // good was sold, which separates the two close-outs: up to today both go, up to the year only
    // 5 does.
    const QList<Seeded> shop{
        {1, 2, {}, {}, {}, false, {}},                                    // active
        {2, 3, QDate(2025, 5, 1), {}, QDate(2025, 5, 1), false, {}},      // redeemed last year
        {3, 3, QDate(2026, 3, 1), {}, {}, false, {}},                     // redeemed this year
        {4, 4, QDate(2025, 1, 1), {}, {}, true, {}},                      // defaulted, goods in stock
        {5, 4, QDate(2025, 1, 1), {}, {}, true, QDate(2025, 6, 1)},       // defaulted, goods sold last year
        {6, 4, QDate(2025, 1, 1), {}, {}, true, QDate(2026, 6, 1)},       // defaulted, goods sold this year
        {7, 3, QDate(2025, 12, 31), QDate(2026, 1, 1), {}, false, {}},    // paid on 1 January
        {8, 1, {}, {}, {}, false, {}},                                    // draft
    };
};

TEST_F(MaintenanceData, CloseOutsDeleteTheirContractsWithEveryRowOfThem)
{
    struct Case {
        const char* name;
        bool toYear;
        QSet<int> kept;
        int goodsLeft;
    };
    // Up to today, 1 and 8 stay because they are open and 4 because its good is unsold, which
    // leaves one good. Up to the year only 2 and 5 go, so the goods of 4 and 6 remain, which makes
    // two.
    const Case cases[] = {
        // up to today: every closed contract whose goods are gone; sold goods go first
        {"up to today", false, {1, 4, 8}, 1},
        // up to 1 January: only what ended before it, nothing dated that day
        {"up to the year", true, {1, 3, 4, 6, 7, 8}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so each starts by emptying what the former one left.
        // CONTRACTS comes after the tables whose rows point at it; the client from SetUp stays, as
        // the seeded contracts refer to it.
        dm->ExecSQL(QStringLiteral("delete from PHOTOS"));
        for (const char* t : {"CONTRACT_PAYMENTS", "CONTRACT_ADDONS", "CONTRACT_ITEMS", "OBTAINED_GOODS", "CONTRACTS", "CASH"})
            dm->ExecSQL(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        seed(shop);
        // The key is the day of the year plus the year: 365 + 2025 = 2390, 1 + 2026 = 2027 and 350
        // + 2026 = 2376, so the three entries don't collide.
        for (const QDate d : {QDate(2025, 12, 31), QDate(2026, 1, 1), kToday})
            dm->ExecSQL(QStringLiteral("insert into CASH (ID, THE_DAY, THE_TIME, OPCODE, AMOUNT) values (:ID, :D, :T, 1, 10)"),
                        {{QStringLiteral("ID"), d.dayOfYear() + d.year()}, {QStringLiteral("D"), d}, {QStringLiteral("T"), QDateTime(d, QTime(9, 0))}});
        if (c.toYear) Maintenance::CloseOutToYear(*dm, kToday);
        else Maintenance::CloseOutToToday(*dm, kToday);
        EXPECT_EQ(contractsLeft(), c.kept);
        EXPECT_EQ(count(QStringLiteral("OBTAINED_GOODS")), c.goodsLeft);
        EXPECT_EQ(count(QStringLiteral("CONTRACT_PAYMENTS")), c.kept.size());
        // Only the number of entries is compared: of the three, two remain after the close-out up
        // to the year and one after that up to today.
        EXPECT_EQ(count(QStringLiteral("CASH")), c.toYear ? 2 : 1);
    }
}

TEST_F(MaintenanceData, EmptyDatabaseLeavesUsersAndStartsTheKeysAgain)
{
    seed(shop);
    const int users = count(QStringLiteral("USERS"));
    // the day the program itself works on: reconnecting fills the start cash
    // of every day from the one given up to the real today
    const QDate today = QDate::currentDate();
    Maintenance::EmptyDatabase(*dm, today);
    for (const char* t : {"CLIENTS", "CONTRACTS", "CONTRACT_PAYMENTS", "CONTRACT_ADDONS", "CONTRACT_ITEMS", "PHOTOS", "OBTAINED_GOODS",
                          "CREDITS", "CASH", "WORK_SHIFTS"})
        EXPECT_EQ(count(QString::fromLatin1(t)), 0) << t;
    EXPECT_EQ(count(QStringLiteral("USERS")), users);
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select CASH from START_CASH where THE_DAY = :D"), {{QStringLiteral("D"), today}}).toDouble(), 0.0);
    EXPECT_EQ(count(QStringLiteral("START_CASH")), 1);
    EXPECT_EQ(dm->NextCounterValue(2), 1);   // the next client
    EXPECT_TRUE(dm->Connected());
}

TEST_F(MaintenanceData, MaintenanceEntriesNeedTheAdministratorAConfirmationAndABackupFirst)
{
    seed(shop);
    // no administrator: nothing asked, nothing written
    dm->CloseProtectedSession();
    // Declining the password leaves the session closed, and each of the five actions has to stop
    // there.
    dm->ZonePasswordPrompt = [](QString*) { return false; };
    for (const char* a : {"actnEmptyDb", "actnCloseYear", "actnCloseToYear", "actnRenumber", "actnSqlPad"}) trigger(a);
    // The hook records a box before it answers it, so an empty list shows that none came up, not
    // even one answered by default.
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(count(QStringLiteral("CONTRACTS")), 8);
    EXPECT_TRUE(backups().isEmpty());

    dm->OpenProtectedSession(true);
    // the question answered Cancel: nothing written, no backup
    answers = {mrCancel};
    trigger("actnEmptyDb");
    EXPECT_EQ(count(QStringLiteral("CONTRACTS")), 8);
    EXPECT_TRUE(backups().isEmpty());
    // Yes: the backup is made, then the close-out
    seen.clear();
    // Yes is for the question, OK for the message at the end; the order of the list is the order
    // of the boxes.
    answers = {mrYes, mrOk};
    trigger("actnCloseYear");
    // The refused attempt above left no file, so this one belongs to the close-out. ASSERT stops
    // the test here, as the later checks mean little without it.
    ASSERT_EQ(backups().size(), 1);
    // The same contracts remain as in the "up to today" case of the direct call.
    EXPECT_EQ(contractsLeft(), (QSet<int>{1, 4, 8}));
    // value() gives an empty string for a missing index, so too few boxes make the comparison fail
    // instead of stopping the program.
    EXPECT_TRUE(texts().value(0).startsWith(QStringLiteral("Приключването ще изчисти базата данни")));
    EXPECT_EQ(texts().value(1), QStringLiteral("Приключването завърши."));
}

// The "Архиви" submenu of the system settings: its three entries in order,
// open with the local database, and each one reaching its function.
TEST_F(MaintenanceFixture, TheArchivesAreThereWithTheLocalDatabase)
{
    TMainForm& mf = mainForm();
    auto* archives = mf.findChild<QMenu*>(QStringLiteral("ArchivesMenu"));
    ASSERT_NE(archives, nullptr);
    EXPECT_EQ(archives->title(), QStringLiteral("Архиви"));
    ASSERT_NE(mf.SystemSettingsMenu(), nullptr);
    EXPECT_TRUE(mf.SystemSettingsMenu()->actions().contains(archives->menuAction()));
    EXPECT_TRUE(archives->menuAction()->isEnabled());
    EXPECT_TRUE(archives->menuAction()->toolTip().isEmpty() || archives->menuAction()->toolTip() == archives->title());
    QStringList entries;
    for (QAction* a : archives->actions()) {
        entries << a->objectName() + u'=' + a->text();
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    }
    EXPECT_EQ(entries, (QStringList{QStringLiteral("actnBackup=Архивиране"), QStringLiteral("actnBackupTo=Архивиране в ..."),
                                    QStringLiteral("actnRestore=Възстановяване")}));
    // the first entry makes a backup of this database
    archives->actions().first()->trigger();
    EXPECT_EQ(backups().size(), 1) << texts().join(u'\n').toStdString();
}

// A workstation that reaches the database through a server on another
// computer cannot make the server's backups: the submenu is closed and says why.
TEST_F(MaintenanceFixture, TheArchivesAreClosedAwayFromTheServer)
{
    dm->LocalMode = false;
    dm->EmbeddedServer = false;
    dm->ServerName = QStringLiteral("shop-server.invalid");
    dm->DatabasePath = QStringLiteral("/var/lib/korvina/shop.fdb");
    dm->ApplyConnectionParams();   // the session of network mode; the open attachment stays as it is
    auto* archives = mainForm().findChild<QMenu*>(QStringLiteral("ArchivesMenu"));
    ASSERT_NE(archives, nullptr);
    EXPECT_FALSE(archives->menuAction()->isEnabled());
    const QString why = QStringLiteral("Архивите се правят и възстановяват само на компютъра, на който работи сървърът на базата данни "
                                       "(\"shop-server.invalid\"), защото сървърът сам записва и чете файловете на архивите.\n"
                                       "Стартирайте архивирането на този компютър.");
    EXPECT_EQ(archives->menuAction()->toolTip(), why);
    // reached some other way, the function says the same and makes nothing
    form->Action(QStringLiteral("actnBackup"))->trigger();
    EXPECT_EQ(texts(), QStringList{why});
    EXPECT_TRUE(backups().isEmpty());
}

TEST_F(MaintenanceData, RenumberingKeepsTheOldNumberAndContinuesTheCounter)
{
    seed(shop);
    // Cancel in the number dialog changes nothing
    answers = {mrYes};
    // False stands for Cancel. The question before it was answered Yes, so the action gets as far
    // as the number and has to stop there.
    MaintenanceUi::AskStartNumber = [](int*) { return false; };
    trigger("actnRenumber");
    // The seed numbers the contracts by their ID, so 1 is still the lowest number if nothing was
    // changed.
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select min(CONTRACT_NO) from CONTRACTS")).toInt(), 1);
    // An abandoned renumbering must not leave a backup behind, so the number has to be asked for
    // before the backup is made.
    EXPECT_TRUE(backups().isEmpty());

    answers = {mrYes, mrOk};
    // The chosen number goes back through the pointer; true stands for OK.
    MaintenanceUi::AskStartNumber = [](int* n) { *n = 100; return true; };
    trigger("actnRenumber");
    EXPECT_EQ(backups().size(), 1);
    // Eight contracts starting at 100 take 100 to 107, and the next new one must get 108.
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select min(CONTRACT_NO) from CONTRACTS")).toInt(), 100);
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select max(CONTRACT_NO) from CONTRACTS")).toInt(), 107);
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select REMARKS from CONTRACTS where ID = 3")).toString(), QStringLiteral("Стар номер: 3"));
    EXPECT_EQ(dm->NextContractNumber(), 108);
}

TEST_F(MaintenanceData, SqlPadAsksBeforeAStatementThatWrites)
{
    seed(shop);
    trigger("actnSqlPad");
    // The pad is a child of the main form, so it lives until the form is replaced; no other action
    // may be triggered while this pointer is in use.
    auto* pad = form->findChild<TfrmMainternance*>();
    ASSERT_NE(pad, nullptr);
    struct Case {
        const char* sql;
        bool asks;
        int answer;
        int clientsAfter;
    };
    // The second statement begins with a comment and is in capitals, and still has to count as
    // reading. The third is refused and the fourth allowed, so both answers to the question are
    // covered.
    const Case cases[] = {
        {"select count(*) from CLIENTS", false, mrOk, 1},
        {"/* read */ SELECT 1 FROM RDB$DATABASE", false, mrOk, 1},
        {"update CLIENTS set CITY = 'Варна'", true, mrCancel, 1},
        {"delete from PHOTOS", true, mrYes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        seen.clear();
        // Set anew in each round, because a statement that only reads leaves its answer unused in
        // the list.
        answers = {c.answer};
        pad->Editor->setPlainText(QString::fromUtf8(c.sql));
        pad->actnExecute->trigger();
        EXPECT_EQ(!seen.isEmpty(), c.asks);
        EXPECT_EQ(count(QStringLiteral("CLIENTS")), c.clientsAfter);
    }
    // The number of clients can't tell whether the refused update ran, so the changed city is
    // looked for directly.
    EXPECT_EQ(count(QStringLiteral("CLIENTS"), QStringLiteral("CITY = 'Варна'")), 0);
    EXPECT_EQ(count(QStringLiteral("PHOTOS")), 0);

    pad->cbTables->setCurrentText(QStringLiteral("PHOTOS"));
    ASSERT_TRUE(pad->OpenTable());
    EXPECT_EQ(pad->StatusText(), QStringLiteral(" No records found!"));
    EXPECT_FALSE(pad->actnOpenTable->isEnabled());
    pad->CloseTable();
    // A second close in a row, when no table is open any more, has to do no harm.
    pad->CloseTable();
    pad->cbTables->setCurrentText(QStringLiteral("CONTRACTS"));
    ASSERT_TRUE(pad->OpenTable());
    EXPECT_EQ(pad->StatusText(), QStringLiteral(" Record: 1 / 8"));

    // a cell is written by the table's key at once; a value the column refuses changes nothing
    pad->CloseTable();
    pad->cbTables->setCurrentText(QStringLiteral("CLIENTS"));
    ASSERT_TRUE(pad->OpenTable());
    QAbstractItemModel* m = pad->Grid->model();
    int col = -1;
    // The column is found by its header, so the test doesn't depend on the order of the table's
    // columns.
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QLatin1String("FIRST_NAME")) col = c;
    // Without a match col stays -1, and the index built from it would be invalid.
    ASSERT_GE(col, 0);
    ASSERT_TRUE(m->flags(m->index(0, col)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->setData(m->index(0, col), QStringLiteral("Петър"), Qt::EditRole));
    // Read through dm and not through the grid's model, which shows that the value reached the
    // database.
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select FIRST_NAME from CLIENTS where ID = 1")).toString(), QStringLiteral("Петър"));
    seen.clear();
    // Forty letters are refused: setData returns false and one message appears. Both the table and
    // the grid must then still show the name written before.
    EXPECT_FALSE(m->setData(m->index(0, col), QString(40, u'я'), Qt::EditRole));
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select FIRST_NAME from CLIENTS where ID = 1")).toString(), QStringLiteral("Петър"));
    EXPECT_EQ(m->data(m->index(0, col), Qt::DisplayRole).toString(), QStringLiteral("Петър"));
}

} // namespace
