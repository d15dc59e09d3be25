#include "BaseMainForm.h"
#include "CallParams.h"
#include "data/DM.h"
#include "TestDb.h"
#include "clients/ClientsForm.h"
#include "clients/ClientsLogic.h"
#include "clients/EditClient.h"
#include "ui/MessageForm.h"
#include "ui/NotifyPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// %1 takes the label of the missing field. The balloon text is compared whole, so any change of
// wording in the dialog has to be repeated here.
const QString kRequired = QStringLiteral("Полето \"%1\" трябва да бъдe попълнено!");

// QTest::keyClicks takes ASCII only; Bulgarian text is typed key by key with its text.
void typeText(QWidget* w, const QString& text)
{
    // One event per UTF-16 unit. Cyrillic letters take one unit each, so one letter is one key
    // press.
    for (const QChar ch : text) {
        // ASCII goes out with its true key code, so code that looks at the key (digits, blank)
        // behaves as with a keyboard. Other letters carry their text alone, under Key_unknown.
        if (ch.unicode() < 128) QTest::keyClick(w, ch.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Replaces the text the way a user would. Unlike setText(), the key presses make QLineEdit emit
// textEdited, which the dialog may depend on to notice a change.
void retype(QLineEdit* e, const QString& text)
{
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    typeText(e, text);
}

// Texts of the balloons on screen; they are closed once read.
QStringList takeBalloons()
{
    QStringList out;
    // The list holds hidden windows as well, so visibility is tested. With several balloons up,
    // their order in the result is whatever Qt returns; the tests here expect one at a time.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<TBalloonTip*>(w); t && t->isVisible()) {
            out << t->Text();
            t->close();
            // Deletion is put off because the loop still walks a list of raw widget pointers, and
            // deleting one widget at once could leave others in it dangling.
            t->deleteLater();
        }
    // Deferred deletes normally wait for an event loop, which these tests mostly do not run. The
    // null receiver means that all objects waiting for deletion go now, not just the balloons.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return out;
}

// Gives each test its own database, settings and data module. The member order matters: members
// are destroyed in reverse, so dm goes before the settings object it was given by raw pointer, and
// the temporary directory is removed last, after the users of its files are gone.
class ClientsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        // The database file has to exist before StartUp() below, and the settings share its
        // directory, so no state passes from one test to the next through files.
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        dm = std::make_unique<Tdm>(paths, settings.get());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use dm without
        // checking it again.
        ASSERT_TRUE(dm->StartUp());
        Clients::SetupClientDataSets(*dm);
        // The isOpen() test leaves alone a data set that the steps above have already opened.
        for (TDataSet* ds : {dm->qClients, dm->qClientsLookup, dm->qCities, dm->qContactInfoTypes})
            if (!ds->isOpen()) ds->open();
        // The hook captures this, so it must not outlive the fixture; TearDown puts the former one
        // back. A queued answer goes to the next box whichever it is, and an empty queue answers
        // mrOk, which suits plain notices. A test that expects a Yes/No question has to queue its
        // reply.
        previousHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r;
            return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
        });
        // The call parameters are shared by the whole process, not held by the fixture, so they
        // are emptied on both sides of a test.
        ClearCallParams();
    }
    void TearDown() override
    {
        // Balloons are top-level windows found through QApplication, so one left open would be
        // read by the next test as its own.
        takeBalloons();
        SetMessageBoxHook(previousHook);
        ClearCallParams();
    }
    QVariant value(const QString& sql, const SqlArgs& args = {}) { return dm->SelectValue(sql, args); }
    // A null or invalid value turns into 0 through toInt(), so an expected 0 cannot tell "no rows"
    // from a select that gave nothing.
    int count(const QString& sql, const SqlArgs& args = {}) { return value(sql, args).toInt(); }
    // Inserts straight through SQL, past the data sets and their handlers: the caller picks the
    // key and the counters stay as they are. MIDDLE_NAME is NULL unless given, and PASS_ISSUER and
    // CLIENT_COLOR are NULL, which the tests of display names and default values build on.
    int addClient(int id, const QString& egn, const QVariant& middle = QVariant())
    {
        dm->ExecSQL(QStringLiteral(
                        "insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY, "
                        "PASS_ISSUER, CLIENT_COLOR) values (:ID, 'Мария', :M, 'Стоянова', :EGN, 'Перник', 'ул. Струма 3', "
                        "'600111222', 'Перник', NULL, NULL)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("M"), middle}, {QStringLiteral("EGN"), egn}});
        return id;
    }
    // CONTACT_ID is the column that holds the owning client's ID; the line's own key is ID.
    void addContact(int id, int clientId, int type, const QString& text)
    {
        dm->ExecSQL(QStringLiteral("insert into CONTACTINFO (ID, CONTACT_ID, CONTACTINFO_TYPE_ID, TEXT) values (:ID, :C, :T, :X)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("C"), clientId}, {QStringLiteral("T"), type}, {QStringLiteral("X"), text}});
    }
    // The id serves as contract number too, so two contracts with different ids also differ in
    // number.
    void addContract(int id, int clientId)
    {
        dm->ExecSQL(QStringLiteral(
                        "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, STATUS, CONTRACT_TIME, CONTRACT_DATE, CONTRACT_TERM, "
                        "OWN_AFTER_DAYS, LOAN, INTEREST, ITEM_DESCRIPTION) values (:ID, :ID, :C, 2, current_timestamp, "
                        "current_date, 30, 30, 100, 5, 'пръстен')"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("C"), clientId}});
    }
    // A contact line typed into the grid and left.
    void typeContact(TfrmEditClient& dlg, int type, const QString& text)
    {
        dlg.AddContact();
        TContactsModel* m = dlg.ContactsModel();
        // The new line is taken to be the last row. Column 0 holds the contact type as a number
        // and column 1 the text. A failed ASSERT returns from this helper alone, and the calling
        // test runs on.
        const int row = m->rowCount() - 1;
        ASSERT_TRUE(m->setData(m->index(row, 0), type));
        ASSERT_TRUE(m->setData(m->index(row, 1), text));
        // Stands for the focus leaving the grid. This is the moment a complete line is posted to
        // the dialog's contact data set, though not yet to the database.
        dlg.ContactsLeft();
    }
    void typeTown(QComboBox* box, const QString& text)
    {
        // setEditText() does not emit editingFinished, so the signal that Enter or leaving the box
        // would give is sent by hand below.
        box->setEditText(text);
        emit box->lineEdit()->editingFinished();
    }

    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    TMessageBoxHook previousHook;
    // Requests in the order they were shown. Tests check its size to prove that a step asked
    // nothing further.
    QList<TMessageRequest> seen;
    // Used up from the front, one for each box shown.
    QList<int> answers;
};

// --- rules without windows ---------------------------------------------------

TEST(ClientsRules, NameDisplayJoinsTheNamesWithSingleBlanks)
{
    struct Case { QVariant first, middle, last; const char* expected; };
    // A null middle name drops out together with its separator. A middle name of one blank is
    // kept: separator, blank, separator make three blanks between the names. That is how the
    // dialog stores an unfilled middle name, so the register shows such clients this way.
    const Case cases[] = {
        {QStringLiteral("Иван"), QVariant(), QStringLiteral("Петров"), "Иван Петров"},
        {QStringLiteral("Иван"), QStringLiteral(" "), QStringLiteral("Петров"), "Иван   Петров"},
        {QStringLiteral("Иван"), QStringLiteral("Георгиев"), QStringLiteral("Петров"), "Иван Георгиев Петров"},
        {QStringLiteral("Иван"), QString(""), QStringLiteral("Петров"), "Иван  Петров"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Clients::NameDisplay(c.first, c.middle, c.last), QString::fromUtf8(c.expected));
}

TEST(ClientsRules, DefaultingPayerIsTheWindowColourThirtyPercentTowardRed)
{
    // Seven tenths of the window colour plus three tenths of pure red, rounded. For 255, green and
    // blue become 178.5, so 179, and red stays 255. For 240, red is 168 + 76.5 = 244.5, so 245,
    // and the others are 168.
    EXPECT_EQ(Clients::DefaultingPayerColor(QColor(255, 255, 255)), QColor(255, 179, 179));
    EXPECT_EQ(Clients::DefaultingPayerColor(QColor(240, 240, 240)), QColor(245, 168, 168));
    const QColor window(250, 250, 250);
    EXPECT_EQ(Clients::RowColor(1, window), Clients::DefaultingPayerColor(window));
    // An invalid QColor means "no colour of its own". Both 0 and NULL in CLIENT_COLOR give it, so
    // clients without a stored value count as good payers.
    EXPECT_FALSE(Clients::RowColor(0, window).isValid());
    EXPECT_FALSE(Clients::RowColor(QVariant(), window).isValid());
}

TEST(ClientsRules, ClientActionsOnlyOnAClientRowOutsidePicking)
{
    // The first argument tells whether the register is open for picking, the second is the ID of
    // the current row. A null ID stands for no row.
    EXPECT_TRUE(Clients::ClientActionsEnabled(false, 5));
    EXPECT_FALSE(Clients::ClientActionsEnabled(true, 5));
    EXPECT_FALSE(Clients::ClientActionsEnabled(false, QVariant()));
    EXPECT_EQ(Clients::NotFoundText(false), QStringLiteral("Такъв запис не е намерен!"));
    EXPECT_EQ(Clients::NotFoundText(true), QStringLiteral("Друг такъв запис не е намерен!"));
}

TEST(ClientsRules, PickingProtocolOnTheBoard)
{
    ClearCallParams();
    // the caller asks for a pick; the register takes the request once
    Clients::RequestSelection();
    // Reads the parameter by its raw name to pin down what is put on the board. Reading also
    // removes it, hence the second request on the next line.
    EXPECT_EQ(TakeCallParam(QStringLiteral("CLIENTS::RETURN_SELECTION")).toString(), QStringLiteral("1"));
    Clients::RequestSelection();
    EXPECT_TRUE(Clients::TakeSelectionRequest());
    EXPECT_FALSE(Clients::TakeSelectionRequest());
    // nothing picked: -1
    EXPECT_EQ(Clients::TakeSelection(), -1);
    // the register leaves the id, the caller takes it once
    Clients::PutSelection(42);
    EXPECT_EQ(Clients::TakeSelection(), 42);
    EXPECT_EQ(Clients::TakeSelection(), -1);
    // The id may also lie on the board as text: "17" has to come back as the number 17.
    PutCallParam(QStringLiteral("CLIENTS::SELECTION"), QStringLiteral("17"));
    EXPECT_EQ(Clients::TakeSelection(), 17);
}

// --- with the database ---------------------------------------------------------

TEST_F(ClientsFixture, ClientDataSetsShowTheDisplayNameAndTakeKeysFromCounterTwo)
{
    addClient(700, QStringLiteral("6001011111"));
    addClient(701, QStringLiteral("6001012222"), QStringLiteral("Петрова"));
    // Both data sets were open before the inserts and have to be read again to see the new rows.
    dm->qClients->reopen();
    dm->qClientsLookup->reopen();
    ASSERT_TRUE(dm->qClients->locate(QStringLiteral("ID"), 700));
    EXPECT_EQ(dm->qClients->field(QStringLiteral("NAME_DISPLAY")).toString(), QStringLiteral("Мария Стоянова"));
    ASSERT_TRUE(dm->qClientsLookup->locate(QStringLiteral("ID"), 701));
    EXPECT_EQ(dm->qClientsLookup->field(QStringLiteral("NAME_DISPLAY")).toString(), QStringLiteral("Мария Петрова Стоянова"));

    // No ID is set, so the key has to come from the data set's own handling. The single blanks
    // fill required columns the way the dialog does for boxes left empty.
    dm->qClients->append();
    for (const auto& [f, v] : QList<std::pair<QString, QString>>{{"FIRST_NAME", "Асен"}, {"LAST_NAME", "Асенов"}, {"EGN", "1"},
                                                                  {"CITY", " "}, {"ADDRESS", " "}, {"PASS_NUMBER", " "},
                                                                  {"PASS_CITY", " "}})
        dm->qClients->setField(f, v);
    dm->qClients->post();
    const int id = dm->qClients->field(QStringLiteral("ID")).toInt();
    // VAL holds the last number handed out, so right after one post it equals the new key.
    EXPECT_EQ(id, value(QStringLiteral("select VAL from COUNTERS where ID = 2")).toInt());
    // the look-up is re-read and stands on the new client
    EXPECT_EQ(dm->qClientsLookup->field(QStringLiteral("ID")).toInt(), id);
}

TEST_F(ClientsFixture, QuickSearchIgnoresCaseAndNextModeStopsAfterTheLastMatch)
{
    addClient(700, QStringLiteral("6001011111"));
    dm->ExecSQL(QStringLiteral("update CLIENTS set FIRST_NAME = 'ГЕОРГИ' where ID = 700"));
    addClient(701, QStringLiteral("6001012222"));
    dm->qClients->reopen();
    const TDataSet& ds = *dm->qClients;
    // Row 700 holds the name in capitals and the search text is in small letters, so this covers
    // Cyrillic case folding, not just ASCII.
    const int first = Clients::FindClientRow(ds, QStringLiteral("георги"), 0);
    ASSERT_GE(first, 0);
    EXPECT_EQ(ds.value(first, ds.fieldIndex(QStringLiteral("ID"))).toInt(), 700);
    // Searching from the row after the match gives -1: the search does not wrap round to the top,
    // where it would find 700 again.
    EXPECT_EQ(Clients::FindClientRow(ds, QStringLiteral("георги"), first + 1), -1);
    // the personal number and the town are searched too
    EXPECT_GE(Clients::FindClientRow(ds, QStringLiteral("012222"), 0), 0);
    EXPECT_GE(Clients::FindClientRow(ds, QStringLiteral("перник"), 0), 0);
    EXPECT_EQ(Clients::FindClientRow(ds, QString(), 0), -1);
}

TEST_F(ClientsFixture, ClientWithAContractOrACreditCannotBeDeleted)
{
    addClient(700, QStringLiteral("6001011111"));
    addClient(701, QStringLiteral("6001012222"));
    addClient(702, QStringLiteral("6001013333"));
    addContract(1, 700);
    // Client 702 has a credit but no contract, which shows that either kind of record is enough
    // for a refusal.
    dm->ExecSQL(QStringLiteral("insert into CREDITS (ID, CREDIT_NO, CLIENT_ID, CREDIT_DATE, CREDIT_TIME, STATUS) "
                               "values (2, 1, 702, current_date, current_timestamp, 1)"));
    // True means the delete is refused, and the function has shown the warning itself. The caller
    // just has to stop.
    EXPECT_TRUE(Clients::RefuseClientDelete(*dm, 700));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, QStringLiteral("Записът не може да бъде изтрит, тъй като се използва от 1 свързани записа!"));
    EXPECT_EQ(seen[0].kind, mtWarning);
    // A second contract for the same client raises the number in the message from 1 to 2, so it is
    // a true count of linked records.
    addContract(3, 700);
    EXPECT_TRUE(Clients::RefuseClientDelete(*dm, 700));
    EXPECT_EQ(seen.last().text, QStringLiteral("Записът не може да бъде изтрит, тъй като се използва от 2 свързани записа!"));
    EXPECT_TRUE(Clients::RefuseClientDelete(*dm, 702));
    // Emptied so that the last check proves silence: a client without links passes with no box at
    // all.
    seen.clear();
    EXPECT_FALSE(Clients::RefuseClientDelete(*dm, 701));
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(ClientsFixture, NewContractFromAClientLeavesItsIdAndRunsTheMainWindowAction)
{
    TBaseMainForm main(dm.get());
    QVariant taken;
    // The action is found by its name in the main window. Its handler takes the parameter while it
    // runs, so taken becomes 700 only if the id was put on the board before the trigger; with none
    // there it would be -1.
    main.MakeAction(QStringLiteral("actnNewContract"), QStringLiteral("Нов Заем"), QString(), 0, false,
                    [&] { taken = TakeCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), -1); });
    EXPECT_TRUE(Clients::StartContractFor(700));
    EXPECT_EQ(taken.toInt(), 700);
    // Without a client nothing is started. The HasCallParam check below also shows that no id
    // stays behind for a later contract window to pick up by mistake.
    EXPECT_FALSE(Clients::StartContractFor(QVariant()));
    EXPECT_FALSE(Clients::StartBlankFor(700));   // this main window has no blank form
    EXPECT_FALSE(HasCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID")));
    EXPECT_FALSE(Clients::BlankFormOffered(*dm));
    dm->WriteConfig(QStringLiteral("BLANK_ON"), QStringLiteral("1"));
    EXPECT_TRUE(Clients::BlankFormOffered(*dm));
}

TEST_F(ClientsFixture, NewClientTypedIntoTheDialogIsSavedInOrder)
{
    // Has to be stored before the dialog is built, since both town boxes start with this value on
    // a new client.
    dm->WriteConfig(QStringLiteral("COMPANY_CITY"), QStringLiteral("София"));
    QStringList order;
    dm->qCities->afterPost = [&](TDataSet& ds) { order << QStringLiteral("CITIES ") + ds.field(QStringLiteral("NAME")).toString(); };
    // afterPost holds a single handler, so assigning a new one replaces the old. The old one is
    // kept and called from the wrapper, or the work it does after a post would be lost.
    auto clientsAfterPost = dm->qClients->afterPost;
    dm->qClients->afterPost = [&](TDataSet& ds) {
        order << QStringLiteral("CLIENTS");
        clientsAfterPost(ds);
    };

    dm->qClients->append();
    TfrmEditClient dlg(dm.get(), dm->qClients);
    // The contact data set belongs to the dialog, so its handler can be set only after
    // construction.
    dlg.qContactInfo->afterPost = [&](TDataSet&) { order << QStringLiteral("CONTACTINFO"); };
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Данни за нов клиент"));
    // The key is drawn when the dialog opens, not at the save, because contact lines need their
    // owner's ID while the client is still unsaved.
    const int workingId = dlg.WorkingId().toInt();
    EXPECT_EQ(workingId, value(QStringLiteral("select VAL from COUNTERS where ID = 2")).toInt());
    // defaults
    EXPECT_EQ(dlg.ePassIssuer->text(), QStringLiteral("МВР"));
    EXPECT_EQ(dlg.cbCity->currentText(), QStringLiteral("София"));
    EXPECT_EQ(dlg.cbPassCity->currentText(), QStringLiteral("София"));
    EXPECT_EQ(dlg.cbClientColor->currentText(), QStringLiteral("Коректен платец"));

    typeText(dlg.eFirstName, QStringLiteral("Иван"));
    typeText(dlg.eLastName, QStringLiteral("Петров"));
    typeText(dlg.eEGN, QStringLiteral("80a01-011234"));   // only digits get in
    EXPECT_EQ(dlg.eEGN->text(), QStringLiteral("8001011234"));
    typeTown(dlg.cbCity, QStringLiteral("Нови Искър"));
    typeTown(dlg.cbPassCity, QStringLiteral("Своге"));
    typeText(dlg.eAddress, QStringLiteral("ул. Искър 5"));
    typeText(dlg.ePassNumber, QStringLiteral("645123987"));
    dlg.dePassDate->setDate(QDate(2019, 5, 14));
    typeContact(dlg, 2, QStringLiteral("0888123456"));
    typeContact(dlg, 3, QStringLiteral("ivan@example.bg"));
    dlg.cbClientColor->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated, which Qt sends for a user's choice alone, so it
    // is sent by hand.
    emit dlg.cbClientColor->activated(1);

    dlg.btnSave->click();
    // If a box did appear, its text is printed. value(0) gives a default request on an empty list,
    // where seen[0] would be out of range.
    EXPECT_TRUE(seen.isEmpty()) << seen.value(0).text.toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    // the contact lines are kept as they are left and written with the
    // client; the towns are written at the save, before the client
    EXPECT_EQ(order, (QStringList{QStringLiteral("CONTACTINFO"), QStringLiteral("CONTACTINFO"), QStringLiteral("CITIES Нови Искър"),
                                  QStringLiteral("CITIES Своге"), QStringLiteral("CLIENTS")}));

    // Read back by a select of its own, so these checks see what was stored and not what the data
    // set has in memory. The row[] indexes follow the column order of the select.
    const QVariantList row = dm->SelectValues(QStringLiteral(
        "select FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_DATE, PASS_ISSUER, PASS_CITY, CLIENT_COLOR "
        "from CLIENTS where ID = :ID"), {{QStringLiteral("ID"), workingId}});
    ASSERT_EQ(row.size(), 11);
    EXPECT_EQ(row[0].toString(), QStringLiteral("Иван"));
    // The middle name box was never filled and is stored as one blank, not NULL.
    EXPECT_EQ(row[1].toString(), QStringLiteral(" "));
    EXPECT_EQ(row[2].toString(), QStringLiteral("Петров"));
    EXPECT_EQ(row[3].toString(), QStringLiteral("8001011234"));
    EXPECT_EQ(row[4].toString(), QStringLiteral("Нови Искър"));
    EXPECT_EQ(row[5].toString(), QStringLiteral("ул. Искър 5"));
    EXPECT_EQ(row[6].toString(), QStringLiteral("645123987"));
    EXPECT_EQ(row[7].toDate(), QDate(2019, 5, 14));
    EXPECT_EQ(row[8].toString(), QStringLiteral("МВР"));
    EXPECT_EQ(row[9].toString(), QStringLiteral("Своге"));
    // The second entry of the colour box is stored as 1, the value for which RowColor marks a
    // defaulting payer.
    EXPECT_EQ(row[10].toInt(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CITIES where NAME in ('Нови Искър', 'Своге')")), 2);
    const auto contacts = dm->SelectRows(QStringLiteral(
        "select CONTACTINFO_TYPE_ID, TEXT from CONTACTINFO where CONTACT_ID = :ID order by ID"), {{QStringLiteral("ID"), workingId}});
    ASSERT_EQ(contacts.size(), 2);
    EXPECT_EQ(contacts[0][0].toInt(), 2);
    EXPECT_EQ(contacts[0][1].toString(), QStringLiteral("0888123456"));
    EXPECT_EQ(contacts[1][0].toInt(), 3);
    // Contact lines take their keys from counter 5, apart from the clients' counter 2, and the
    // highest line ID is the last number drawn.
    EXPECT_EQ(value(QStringLiteral("select max(ID) from CONTACTINFO")).toInt(),
              value(QStringLiteral("select VAL from COUNTERS where ID = 5")).toInt());
    // the register's row: three blanks between first and last name
    EXPECT_EQ(dm->qClients->field(QStringLiteral("ID")).toInt(), workingId);
    EXPECT_EQ(dm->qClients->field(QStringLiteral("NAME_DISPLAY")).toString(), QStringLiteral("Иван   Петров"));
}

TEST_F(ClientsFixture, RequiredFieldsAreCheckedInOrder)
{
    dm->qClients->append();
    TfrmEditClient dlg(dm.get(), dm->qClients);
    dlg.show();
    // The box that must get the focus, the label expected in the balloon, and a text that
    // satisfies the check.
    struct Step { QLineEdit* box; const char* label; const char* typed; };
    const Step steps[] = {
        {dlg.eFirstName, "Име", "Иван"},
        {dlg.eLastName, "Фамилия", "Петров"},
        {dlg.eEGN, "ЕГН/ЛНЧ", "8001011234"},
    };
    // Sent as a signal because a blank typed into a name box moves the focus on instead of
    // entering the text.
    emit dlg.eFirstName->textEdited(QStringLiteral("   "));   // blanks only count as missing
    // Each pass saves with one field fewer missing and expects a single balloon, for the first gap
    // alone. Pass 1 complains about the first name, which is then typed; pass 2 about the last
    // name; pass 3 about the personal number. The row order of steps is therefore the order of the
    // checks.
    for (const Step& s : steps) {
        dlg.btnSave->click();
        EXPECT_EQ(takeBalloons(), QStringList{kRequired.arg(QString::fromUtf8(s.label))});
        // QWidget::focusWidget() remembers the child chosen for focus even when the window is not
        // active, so the check does not depend on the desktop.
        EXPECT_EQ(dlg.focusWidget(), s.box);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS")), 0);
        retype(s.box, QString::fromUtf8(s.typed));
    }
    dlg.btnSave->click();
    EXPECT_TRUE(takeBalloons().isEmpty());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS")), 1);
    // the other required columns are stored as one blank
    EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS where CITY = ' ' and ADDRESS = ' ' and PASS_NUMBER = ' ' "
                                   "and PASS_CITY = ' ' and MIDDLE_NAME = ' '")), 1);
}

TEST_F(ClientsFixture, DuplicatePersonalNumberNoKeepsTheDialogYesOpensTheExistingClient)
{
    addClient(500, QStringLiteral("7501011234"));
    addContact(900, 500, 1, QStringLiteral("02 987 65 43"));
    dm->qClients->reopen();

    dm->qClients->append();
    TfrmEditClient dlg(dm.get(), dm->qClients);
    dlg.show();
    // Kept now because the dialog later changes over to client 500, while the line typed below
    // belongs to this first key.
    const QVariant workingId = dlg.WorkingId();
    typeText(dlg.eFirstName, QStringLiteral("Мария"));
    typeText(dlg.eLastName, QStringLiteral("Стоянова"));
    typeText(dlg.eEGN, QStringLiteral("7501011234"));
    typeContact(dlg, 2, QStringLiteral("0899000111"));
    const QString question = QStringLiteral("Клиент с ЕГН 7501011234 вече съществува! Желаете ли да отворя съответния запис?");

    // Queued before the click, since the box is asked and answered inside click().
    answers << mrNo;
    dlg.btnSave->click();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, question);
    EXPECT_EQ(seen[0].kind, mtError);
    EXPECT_TRUE(dlg.isVisible());
    // Still inserting and with a null ID: the duplicate was found before the post, and the drawn
    // key lives in the dialog until the record is really written.
    EXPECT_EQ(dm->qClients->state(), TDataSet::State::Insert);
    EXPECT_TRUE(dm->qClients->field(QStringLiteral("ID")).isNull());
    EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS")), 1);
    EXPECT_EQ(dlg.focusWidget(), dlg.eEGN);

    answers << mrYes;
    dlg.btnSave->click();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].text, question);
    EXPECT_TRUE(dlg.isVisible());
    // the dialog now stands on the existing client with its own contact lines
    EXPECT_EQ(dm->qClients->state(), TDataSet::State::Edit);
    EXPECT_EQ(dlg.WorkingId().toInt(), 500);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Данни за клиент [редакция]"));
    EXPECT_FALSE(dlg.eEGN->isEnabled());
    ASSERT_EQ(dlg.ContactsModel()->rowCount(), 1);
    EXPECT_EQ(dlg.ContactsModel()->index(0, 1).data().toString(), QStringLiteral("02 987 65 43"));
    // Changing over to the existing client drops the line typed for the abandoned key; it is
    // neither stored nor moved to client 500.
    EXPECT_EQ(count(QStringLiteral("select count(*) from CONTACTINFO where CONTACT_ID = :ID"), {{QStringLiteral("ID"), workingId}}), 0);

    retype(dlg.eAddress, QStringLiteral("ул. Нова 1"));
    dlg.btnSave->click();
    // No third question: the client's own row does not count as a duplicate of its personal
    // number.
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS where EGN = '7501011234'")), 1);
    EXPECT_EQ(value(QStringLiteral("select ADDRESS from CLIENTS where ID = 500")).toString(), QStringLiteral("ул. Нова 1"));
}

TEST_F(ClientsFixture, EditingAnExistingClient)
{
    // CL_EGN_FXD decides whether the personal number of a stored client may be changed: "0" leaves
    // the box enabled, "1" locks it.
    for (const bool fixedEgn : {false, true}) {
        SCOPED_TRACE(fixedEgn);
        // Both passes use ids 500 and 900, so the rows of the first pass have to go before they
        // can be inserted again.
        dm->ExecSQL(QStringLiteral("delete from CONTACTINFO"));
        dm->ExecSQL(QStringLiteral("delete from CLIENTS"));
        dm->WriteConfig(QStringLiteral("CL_EGN_FXD"), fixedEgn ? QStringLiteral("1") : QStringLiteral("0"));
        addClient(500, QStringLiteral("7501011234"));
        addContact(900, 500, 1, QStringLiteral("02 987 65 43"));
        dm->qClients->reopen();
        ASSERT_TRUE(dm->qClients->locate(QStringLiteral("ID"), 500));
        dm->qClients->edit();

        // Built anew in each pass, after the setting is written, so it opens with the value under
        // test.
        TfrmEditClient dlg(dm.get(), dm->qClients);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Данни за клиент [редакция]"));
        EXPECT_EQ(dlg.WorkingId().toInt(), 500);
        EXPECT_EQ(dlg.eEGN->isEnabled(), !fixedEgn);
        EXPECT_EQ(dlg.eFirstName->text(), QStringLiteral("Мария"));
        EXPECT_EQ(dlg.cbCity->currentText(), QStringLiteral("Перник"));
        EXPECT_EQ(dlg.ePassIssuer->text(), QStringLiteral("МВР"));   // default on an empty field
        ASSERT_EQ(dlg.ContactsModel()->rowCount(), 1);
        // Column 0 takes the type as a number but shows its name: type 1 reads as "Телефон".
        EXPECT_EQ(dlg.ContactsModel()->index(0, 0).data().toString(), QStringLiteral("Телефон"));

        typeText(dlg.eMiddleName, QStringLiteral("Иванова"));
        TContactsModel* m = dlg.ContactsModel();
        ASSERT_TRUE(m->setData(m->index(0, 1), QStringLiteral("02 111 22 33")));
        typeContact(dlg, 3, QStringLiteral("maria@example.bg"));
        dlg.btnSave->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS")), 1);
        EXPECT_EQ(value(QStringLiteral("select MIDDLE_NAME from CLIENTS where ID = 500")).toString(), QStringLiteral("Иванова"));
        EXPECT_EQ(value(QStringLiteral("select TEXT from CONTACTINFO where ID = 900")).toString(), QStringLiteral("02 111 22 33"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from CONTACTINFO where CONTACT_ID = 500")), 2);
        EXPECT_EQ(dm->qClients->field(QStringLiteral("NAME_DISPLAY")).toString(), QStringLiteral("Мария Иванова Стоянова"));
    }
}

TEST_F(ClientsFixture, CancellingANewClientLeavesNoContactLines)
{
    dm->qClients->append();
    auto dlg = std::make_unique<TfrmEditClient>(dm.get(), dm->qClients);
    dlg->show();
    const QVariant workingId = dlg->WorkingId();
    typeText(dlg->eFirstName, QStringLiteral("Иван"));
    typeContact(*dlg, 2, QStringLiteral("0888123456"));
    // an incomplete line is not written when the grid is left
    dlg->AddContact();
    // Row 1 is the second line. It gets a text but no type, so it stays incomplete.
    ASSERT_TRUE(dlg->ContactsModel()->setData(dlg->ContactsModel()->index(1, 1), QStringLiteral("без тип")));
    dlg->ContactsLeft();
    EXPECT_EQ(dlg->qContactInfo->recordCount(), 1);
    // kept in the dialog until the client is saved
    EXPECT_EQ(count(QStringLiteral("select count(*) from CONTACTINFO where CONTACT_ID = :ID"), {{QStringLiteral("ID"), workingId}}), 0);

    answers << mrNo;   // "discard the changes?" No: stays open
    dlg->btnCancel->click();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(seen.last().text, QStringLiteral("Отказвате ли се от направените промени?"));
    answers << mrYes;
    dlg->btnCancel->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(count(QStringLiteral("select count(*) from CONTACTINFO where CONTACT_ID = :ID"), {{QStringLiteral("ID"), workingId}}), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS")), 0);
    // the drawn number stays used
    EXPECT_EQ(value(QStringLiteral("select VAL from COUNTERS where ID = 2")).toInt(), workingId.toInt());
}

TEST_F(ClientsFixture, BlankInANameBoxMovesToTheNextBox)
{
    dm->qClients->append();
    TfrmEditClient dlg(dm.get(), dm->qClients);
    dlg.show();
    dlg.eFirstName->setFocus();
    typeText(dlg.eFirstName, QStringLiteral("Иван"));
    QTest::keyClick(dlg.eFirstName, Qt::Key_Space);
    EXPECT_EQ(dlg.eFirstName->text(), QStringLiteral("Иван"));   // the blank is not typed
    EXPECT_EQ(dlg.focusWidget(), dlg.eMiddleName);
    QTest::keyClick(dlg.eMiddleName, Qt::Key_Space);
    EXPECT_EQ(dlg.focusWidget(), dlg.eLastName);
    dlg.reject();
}

// --- the register -------------------------------------------------------------

TEST_F(ClientsFixture, RegisterPicksAClientForItsCaller)
{
    addClient(700, QStringLiteral("6001011111"));
    addClient(701, QStringLiteral("6001012222"));
    dm->qClients->reopen();

    // The request has to be on the board before the register reads its parameters, or the window
    // opens in its plain mode.
    Clients::RequestSelection();
    TfrmClients reg(dm.get());
    reg.show();
    // Called by hand because show() runs no event loop here; the picker test below lets the window
    // do it itself under exec().
    reg.ProcessCallParams();
    EXPECT_TRUE(reg.SelectionMode());
    EXPECT_EQ(reg.windowTitle(), QStringLiteral("Клиенти [избор]"));
    EXPECT_TRUE(reg.btnNewContract->isHidden());
    EXPECT_FALSE(reg.actnNewContract->isEnabled());
    // Pick() returns the current record of the shared data set, so moving that record is the same
    // as choosing a row.
    ASSERT_TRUE(dm->qClients->locate(QStringLiteral("ID"), 701));
    reg.Pick();
    EXPECT_FALSE(reg.isVisible());
    EXPECT_EQ(Clients::TakeSelection(), 701);

    // opened on its own: "Нов Заем" for the current client, no pick
    TfrmClients plain(dm.get());
    // The first window used up the request, so this one finds none and opens for normal work, on
    // the same dm->qClients.
    plain.show();
    plain.ProcessCallParams();
    EXPECT_FALSE(plain.SelectionMode());
    EXPECT_FALSE(plain.btnNewContract->isHidden());
    EXPECT_TRUE(plain.btnNewBlank->isHidden());   // BLANK_ON is not "1"
    EXPECT_TRUE(plain.actnNewContract->isEnabled());
    plain.close();
    EXPECT_EQ(Clients::TakeSelection(), -1);
}

// The road of "Нов Заем": the picker opens modally, the operator adds a client and
// then presses "Избери" on whichever row is selected at that moment.
TEST_F(ClientsFixture, PickerReturnsTheRowSelectedWhenPickIsPressed)
{
    struct Case { const char* name; int selectAfterAdding; };   // 0: stay on the new client
    const Case cases[] = {{"another client chosen after adding", 700}, {"the new client kept", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second pass inserts 700 and 701 again, so the table is emptied first.
        dm->ExecSQL(QStringLiteral("delete from CONTACTINFO"));
        dm->ExecSQL(QStringLiteral("delete from CLIENTS"));
        addClient(700, QStringLiteral("6001011111"));
        addClient(701, QStringLiteral("6001012222"));
        dm->qClients->reopen();

        Clients::RequestSelection();
        TfrmClients reg(dm.get());
        reg.ShowPickButton = true;
        int newId = 0;
        // Takes the place of the modal run of the dialog: it fills and saves the dialog at once
        // and hands back its result, as exec() would. Without it the insert action would wait for
        // a user.
        reg.ExecDialog = [&](TfrmEditClient& dlg) {
            dlg.show();
            newId = dlg.WorkingId().toInt();
            typeText(dlg.eFirstName, QStringLiteral("Нов"));
            typeText(dlg.eLastName, QStringLiteral("Клиент"));
            typeText(dlg.eEGN, QStringLiteral("8001011234"));
            typeTown(dlg.cbCity, QStringLiteral("София"));
            typeTown(dlg.cbPassCity, QStringLiteral("София"));
            typeText(dlg.eAddress, QStringLiteral("ул. Нова 1"));
            typeText(dlg.ePassNumber, QStringLiteral("645123987"));
            dlg.btnSave->click();
            return dlg.result();
        };
        bool added = false;
        // Has to be set up before exec(), which does not return until the window closes; the timer
        // then fires inside its event loop. With reg as context, the call is dropped should the
        // window be gone.
        QTimer::singleShot(100, &reg, [&] {   // after the window has taken its call parameters
            reg.actnInsert->trigger();
            // The insert action has run ExecDialog to its end by now, so newId is set. The result
            // is stored and tested after exec(), once the window has closed.
            added = newId > 0 && count(QStringLiteral("select count(*) from CLIENTS where ID = :ID"),
                                       {{QStringLiteral("ID"), newId}}) == 1;
            if (c.selectAfterAdding) {
                const TDataSet& ds = *dm->qClients;
                int row = -1;
                // The row is looked up by ID because the new client may have changed the positions
                // of the others.
                for (int r = 0; r < ds.recordCount(); ++r)
                    if (ds.value(r, ds.fieldIndex(QStringLiteral("ID"))).toInt() == c.selectAfterAdding) row = r;
                // A visible column is needed: a hidden one has no rectangle in the grid to click
                // on.
                const QModelIndex idx = reg.Model->index(row, reg.VisibleColumns().value(0));
                // The click goes to screen coordinates, so the cell must first be brought into
                // view.
                reg.Grid->scrollTo(idx);
                // Item views receive the mouse through their viewport, and visualRect() is
                // measured in its coordinates.
                QTest::mouseClick(reg.Grid->viewport(), Qt::LeftButton, {}, reg.Grid->visualRect(idx).center());
            }
            QTest::mouseClick(reg.btnPick, Qt::LeftButton);
        });
        EXPECT_EQ(reg.exec(), QDialog::Accepted);
        EXPECT_TRUE(added);
        // 700 in the first case, although the newly added client was current just before; the
        // drawn key in the second. The selection at the moment of the press decides, not the last
        // insert.
        EXPECT_EQ(Clients::TakeSelection(), c.selectAfterAdding ? c.selectAfterAdding : newId);
    }
}

TEST_F(ClientsFixture, RegisterRefusesToDeleteAClientWithAContract)
{
    addClient(700, QStringLiteral("6001011111"));
    addClient(701, QStringLiteral("6001012222"));
    addContract(1, 700);
    addContact(900, 701, 1, QStringLiteral("02 111"));
    dm->qClients->reopen();
    TfrmClients reg(dm.get());
    reg.show();
    ASSERT_TRUE(dm->qClients->locate(QStringLiteral("ID"), 700));
    reg.DeleteRecord();
    // One box in all: the refusal comes instead of the confirmation, not after it.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, QStringLiteral("Записът не може да бъде изтрит, тъй като се използва от 1 свързани записа!"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS where ID = 700")), 1);

    ASSERT_TRUE(dm->qClients->locate(QStringLiteral("ID"), 701));
    // Client 701 has a contact line but no contract. Contact lines do not block the delete; they
    // are removed along with their owner.
    answers << mrYes;
    reg.DeleteRecord();
    EXPECT_EQ(seen.last().text, QStringLiteral("Моля, потвърдете изтриване!"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS where ID = 701")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CONTACTINFO where CONTACT_ID = 701")), 0);
}

TEST_F(ClientsFixture, RegisterColoursDefaultingPayersAndSearchesQuickly)
{
    addClient(700, QStringLiteral("6001011111"));
    addClient(701, QStringLiteral("6001012222"));
    addClient(702, QStringLiteral("6001013333"));
    dm->ExecSQL(QStringLiteral("update CLIENTS set CLIENT_COLOR = 1 where ID = 701"));
    dm->ExecSQL(QStringLiteral("update CLIENTS set FIRST_NAME = 'ПЕТЪР' where ID = 702"));
    dm->qClients->reopen();
    TfrmClients reg(dm.get());
    reg.show();
    const TDataSet& ds = *dm->qClients;
    const int idCol = ds.fieldIndex(QStringLiteral("ID"));
    // Walks all rows, so it proves both sides: 701 has a colour and the others have none.
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QColor c = reg.Model->RowColor(ds, r);
        EXPECT_EQ(c.isValid(), ds.value(r, idCol).toInt() == 701) << r;
    }

    reg.eSearch->setText(QStringLiteral("мария"));
    // setText() does not emit textEdited, which is what arms the search timer, so it is sent by
    // hand here and further down.
    emit reg.eSearch->textEdited(reg.eSearch->text());
    EXPECT_TRUE(reg.SearchTimer.isActive());
    EXPECT_TRUE(reg.actnSearchNext->isEnabled());
    // Called directly so the test need not wait for the timer; the run also stops it, or the same
    // search would start a second time.
    reg.RunQuickSearch();
    EXPECT_FALSE(reg.SearchTimer.isActive());
    const int first = ds.currentIndex();
    EXPECT_EQ(ds.value(first, ds.fieldIndex(QStringLiteral("FIRST_NAME"))).toString(), QStringLiteral("Мария"));
    // The action only arms next-mode. The search itself happens in RunQuickSearch(), which goes on
    // after the current row and disarms the mode once it finds a match.
    reg.actnSearchNext->trigger();
    EXPECT_TRUE(reg.NextMode());
    reg.RunQuickSearch();
    EXPECT_FALSE(reg.NextMode());
    const int second = ds.currentIndex();
    EXPECT_GT(second, first);
    reg.actnSearchNext->trigger();
    reg.RunQuickSearch();   // no third Мария: the row stays, next-mode stays armed
    EXPECT_EQ(ds.currentIndex(), second);
    EXPECT_TRUE(reg.NextMode());
    reg.eSearch->setText(QStringLiteral("петър"));
    emit reg.eSearch->textEdited(reg.eSearch->text());
    // Back to an ordinary search while next-mode is still armed from the failed one. The
    // small-letter text has to find 'ПЕТЪР' of client 702.
    reg.actnSearch->trigger();
    reg.RunQuickSearch();
    EXPECT_EQ(ds.value(ds.currentIndex(), idCol).toInt(), 702);
}

} // namespace

// The client, its contact lines and its new towns are written together: when
// the client itself cannot be written (another workstation holds its key),
// nothing of it stays and the dialog keeps what was typed.
TEST_F(ClientsFixture, AClientThatCannotBeWrittenLeavesNoLinesNorTowns)
{
    dm->qClients->append();
    TfrmEditClient dlg(dm.get(), dm->qClients);
    dlg.show();
    // Known before the save, which is what lets the second connection take exactly the key this
    // client is going to use.
    const int workingId = dlg.WorkingId().toInt();
    typeText(dlg.eFirstName, QStringLiteral("Иван"));
    typeText(dlg.eLastName, QStringLiteral("Петров"));
    typeText(dlg.eEGN, QStringLiteral("8001011234"));
    typeTown(dlg.cbCity, QStringLiteral("Бели Искър"));
    typeContact(dlg, 2, QStringLiteral("0888123456"));

    // a second workstation has a row with this key in an open transaction
    FbConnection other;
    // A connection of its own to the same database file, apart from dm, so its insert counts as
    // another user's.
    other.attach(TestDb::Embedded(paths.file(QStringLiteral(".bvd000"))));
    FbTransaction otherTra(other);
    {
        // The inner block destroys the statement before the transaction it works in is rolled back
        // further down.
        FbStatement st(otherTra);
        st.prepare(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, "
                                  "PASS_CITY) values (:ID, 'А', ' ', 'Б', '1', ' ', ' ', ' ', ' ')"));
        st.setParam(QStringLiteral("ID"), workingId);
        st.execute();
    }
    dlg.btnSave->click();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_FALSE(seen.isEmpty());
    // The towns are written before the client within a save, so a count of 0 proves that they were
    // taken back when the client's row failed.
    EXPECT_EQ(count(QStringLiteral("select count(*) from CITIES where NAME = 'Бели Искър'")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CONTACTINFO where CONTACT_ID = :ID"), {{QStringLiteral("ID"), workingId}}), 0);
    // The record is still being inserted and the contact line is still in the dialog, so a second
    // save has all it needs without any retyping.
    EXPECT_EQ(dm->qClients->state(), TDataSet::State::Insert);
    EXPECT_EQ(dlg.qContactInfo->recordCount(), 1);
    EXPECT_EQ(dlg.eFirstName->text(), QStringLiteral("Иван"));

    // once the other workstation lets go, the same save goes through whole
    otherTra.rollback();
    // The uncommitted row is already rolled back at this point, so the key is free and the
    // connection can close with no open transaction.
    other.detach();
    seen.clear();
    dlg.btnSave->click();
    // On failure this prints the last box, any balloons and the data set state, which together
    // show where the second save stopped.
    EXPECT_FALSE(dlg.isVisible()) << (seen.isEmpty() ? std::string() : seen.last().text.toStdString())
                                  << takeBalloons().join(u'|').toStdString() << int(dm->qClients->state());
    // Exactly one town, one line and one client: the failed first try left nothing that the second
    // would double.
    EXPECT_EQ(count(QStringLiteral("select count(*) from CITIES where NAME = 'Бели Искър'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CONTACTINFO where CONTACT_ID = :ID"), {{QStringLiteral("ID"), workingId}}), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CLIENTS where ID = :ID"), {{QStringLiteral("ID"), workingId}}), 1);
}
