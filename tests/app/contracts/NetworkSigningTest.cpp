// Two workstations on one database of a real Firebird server sign contracts
// through the contract window at the same time: no number is given twice, no
// signed contract is lost, and a conflict is retried or told in Bulgarian.
#include "CallParams.h"
#include "data/DM.h"
#include "MessageSink.h"
#include "SecretBox.h"
#include "TestDb.h"
#include "contracts/EditContractForm.h"
#include "ui/MessageForm.h"
#include "data/UpdatesDM.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Both the user's password and the administrator's are set to the same value, which suits SYSDBA;
// a caller that logs in as someone else overwrites the user and adminpass entries afterwards.
void configure(TXMLSettings& s, const QString& host, const QString& db, const QString& password)
{
    s.WriteString(QStringLiteral("db_server\\network"), QStringLiteral("1"));
    s.WriteString(QStringLiteral("db_server\\host"), host);
    s.WriteString(QStringLiteral("db_server\\database"), db);
    s.WriteString(QStringLiteral("db_server\\user"), QStringLiteral("SYSDBA"));
    s.WriteString(QStringLiteral("db_server\\pass"), password);
    s.WriteString(QStringLiteral("db_server\\adminpass"), password);
}

// Sends real key presses instead of calling setText, because QLineEdit emits textEdited only for
// input by the user. Selecting everything first makes the typed text replace what the field
// already holds.
void type(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

// One workstation: new contract, save, sign, again and again until the time is up.
TEST(NetworkSigning, DISABLED_Workstation)
{
    // The DISABLED_ prefix keeps this test out of a normal run. The next test starts it in child
    // processes and hands over the folder, database and duration through the environment.
    const QString folder = qEnvironmentVariable("KORVINA_WS_FOLDER");
    const int seconds = qEnvironmentVariableIntValue("KORVINA_WS_SECONDS");
    ASSERT_FALSE(folder.isEmpty());
    // Keys and settings live under this workstation's own folder, so the two processes share the
    // database but not their local files.
    SecretBox::setKeyFolder(folder + QStringLiteral("/keys"));
    const AppPaths paths = AppPaths::resolve(folder, folder);
    TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
    configure(settings, qEnvironmentVariable("KORVINA_TEST_FB_HOST"), qEnvironmentVariable("KORVINA_WS_DB"),
              qEnvironmentVariable("KORVINA_TEST_FB_PASSWORD"));
    Tdm dm(paths, &settings);
    ASSERT_TRUE(dm.StartUp());
    dm.UserIsAdmin = true;
    QStringList messages;
    // Answers each message box with OK, so that no dialog waits for a user, and keeps the text for
    // the REFUSED line.
    SetMessageBoxHook([&](const TMessageRequest& r) {
        messages << r.text;
        return int(mrOk);
    });
    QElapsedTimer clock;
    clock.start();
    // The time is checked only between contracts, so the last round may end after the limit; the
    // parent's wait leaves 60 extra seconds for this and for the start.
    while (clock.elapsed() < seconds * 1000) {
        // Each round has a fresh data set and form. The data set is declared first and therefore
        // destroyed last, since the form works on its raw pointer.
        std::unique_ptr<TDataSet> ds(TfrmEditContract::NewContractDataSet(&dm, nullptr));
        ds->setParam(QStringLiteral("ID"), 0);
        ds->open();
        ds->append();
        TfrmEditContract form(&dm);
        // The client picker is replaced by a stub returning 0. Client 7, the row the parent test
        // inserted, is passed as a call parameter, which has to be put before OpenContract.
        form.PickClient = [] { return 0; };
        PutCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), 7);
        form.OpenContract(ds.get());
        form.show();
        // Qt gives keyboard focus only inside an active window, so the form is activated and the
        // pending events are handled before any typing.
        QApplication::setActiveWindow(&form);
        QCoreApplication::processEvents();
        type(form.eTerm, QStringLiteral("30"));
        type(form.eOwnAfter, QStringLiteral("30"));
        ds->setField(QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Часовник"));
        type(form.eLoan, QStringLiteral("100"));
        type(form.eRate[0], QStringLiteral("10"));
        // The entry is looked up by its stored value 0, not by its position in the list.
        form.cbWay[0]->setCurrentIndex(form.cbWay[0]->findData(0));
        ds->setField(QStringLiteral("INTEREST_TYPE"), 0);
        // Some values were written straight to the data set, past the widgets, so this call comes
        // after them and before the save.
        form.ShowFields();
        // Cleared here so that a REFUSED line carries only the messages of this save and signing.
        messages.clear();
        const bool saved = form.SaveContract();
        // Signing is tried only after a successful save; a failure of either step counts as a
        // refusal.
        const bool signedOk = saved && form.SignContract();
        // One line per contract is what the parent parses. Line breaks inside messages become
        // spaces, otherwise the rest of a message would be split off and ignored.
        if (signedOk)
            std::printf("SIGNED %d\n", form.CurrentId());
        else
            std::printf("REFUSED %s\n", messages.join(u' ').toUtf8().replace('\n', ' ').replace('\r', ' ').constData());
        // Output to a pipe is buffered in blocks, so without the flush, results already reached
        // would be lost if the process crashed.
        std::fflush(stdout);
        form.hide();
        ds->cancel();
    }
}

TEST(NetworkSigning, TwoWorkstationsSigningAtOnceShareNoNumber)
{
    const QString host = qEnvironmentVariable("KORVINA_TEST_FB_HOST");
    if (host.isEmpty()) GTEST_SKIP() << "no Firebird server for the tests (run through scripts/test.sh)";
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("shop.fdb"));
    TestDb::MakeShopDatabase(db);
    {
        FbConnection c;
        c.attach(TestDb::Embedded(db));
        FbTransaction t(c);
        FbStatement st(t);
        st.prepare(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, "
                                  "PASS_CITY) values (7, 'Иван', 'Петров', 'Иванов', '8001010000', 'София', 'ул. Шипка 1', "
                                  "'123456789', 'София')"));
        st.execute();
        // the till holds the money the workstations pay out (a payout beyond it is asked about)
        FbStatement till(t);
        till.prepare(QStringLiteral("insert into START_CASH (THE_DAY, CASH, BY_USER) values (CURRENT_DATE, 100000000, 1)"));
        till.execute();
        t.commit();
        c.detach();
    }
    const int seconds = qEnvironmentVariableIsSet("KORVINA_WS_SECONDS") ? qEnvironmentVariableIntValue("KORVINA_WS_SECONDS") : 60;
    std::vector<std::unique_ptr<QProcess>> ws;
    for (int i = 0; i < 2; ++i) {
        const QString folder = dir.filePath(QStringLiteral("ws%1").arg(i));
        QDir().mkpath(folder);
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVINA_WS_FOLDER"), folder);
        env.insert(QStringLiteral("KORVINA_WS_DB"), db);
        env.insert(QStringLiteral("KORVINA_WS_SECONDS"), QString::number(seconds));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                            QStringLiteral("--gtest_filter=NetworkSigning.DISABLED_Workstation")});
        ASSERT_TRUE(p->waitForStarted(10000));
        ws.push_back(std::move(p));
    }
    QSet<int> signedIds;
    QStringList refusals;
    for (auto& p : ws) {
        ASSERT_TRUE(p->waitForFinished((seconds + 60) * 1000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_EQ(p->exitCode(), 0) << out.left(3000).toStdString() << "\n...\n" << out.right(1500).toStdString() << p->readAllStandardError().right(2000).toStdString();
        for (const QString& line : out.split(u'\n')) {
            if (line.startsWith(QStringLiteral("SIGNED "))) signedIds.insert(line.mid(7).toInt());
            if (line.startsWith(QStringLiteral("REFUSED "))) refusals << line.mid(8);
        }
    }
    std::printf("signed %lld contracts, %lld refused\n", qlonglong(signedIds.size()), qlonglong(refusals.size()));
    EXPECT_GT(signedIds.size(), 20);
    // a refusal is told, in Bulgarian
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-я]"));
    for (const QString& r : refusals) EXPECT_TRUE(r.contains(cyrillic)) << r.toStdString();

    // read back through the server, which holds the database now
    FbConnectParams server;
    server.database = host + u':' + db;
    server.embedded = false;
    server.password = qEnvironmentVariable("KORVINA_TEST_FB_PASSWORD");
    FbConnection c;
    c.attach(server);
    FbTransaction t(c);
    auto rows = [&](const QString& sql) {
        FbStatement st(t);
        st.prepare(sql);
        st.execute();
        QList<QVariantList> out;
        while (st.fetch()) out << st.row();
        return out;
    };
    QSet<int> inDb, numbers, orders;
    for (const QVariantList& r : rows(QStringLiteral("select ID, CONTRACT_NO, RO_NUMBER, STATUS from CONTRACTS"))) {
        inDb.insert(r[0].toInt());
        EXPECT_FALSE(numbers.contains(r[1].toInt())) << "contract number " << r[1].toInt() << " given twice";
        numbers.insert(r[1].toInt());
        if (r[3].toInt() == 2) {
            EXPECT_FALSE(orders.contains(r[2].toInt())) << "expense order " << r[2].toInt() << " given twice";
            orders.insert(r[2].toInt());
        }
    }
    for (int id : std::as_const(signedIds)) {
        EXPECT_TRUE(inDb.contains(id)) << "signed contract " << id << " lost";
    }
    EXPECT_EQ(orders.size(), signedIds.size());
    t.commit();
    c.detach();
}


// A workstation that works as an ordinary user of the server: the user holds
// the shop's role, which the program's first start by the administrator
// gave the rights on every table, view and procedure.
TEST(NetworkSigning, AnOrdinaryUserWithTheShopRoleLogsInAndSignsAContract)
{
    const QString host = qEnvironmentVariable("KORVINA_TEST_FB_HOST");
    const QString adminPass = qEnvironmentVariable("KORVINA_TEST_FB_PASSWORD");
    if (host.isEmpty()) GTEST_SKIP() << "no Firebird server for the tests (run through scripts/test.sh)";
    QTemporaryDir dir;
    SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
    const QString db = dir.filePath(QStringLiteral("shop.fdb"));
    TestDb::MakeShopDatabase(db);
    {
        FbConnection c;
        c.attach(TestDb::Embedded(db));
        FbTransaction t(c);
        FbStatement st(t);
        st.prepare(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, "
                                  "PASS_CITY) values (7, 'Иван', 'Петров', 'Иванов', '8001010000', 'София', 'ул. Шипка 1', "
                                  "'123456789', 'София')"));
        st.execute();
        t.commit();
        c.detach();
    }
    // the administrator's start gives the role its rights
    {
        const AppPaths paths = AppPaths::resolve(dir.filePath(QStringLiteral("admin")), QString());
        TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
        configure(settings, host, db, adminPass);
        Tdm dm(paths, &settings);
        ASSERT_TRUE(dm.StartUp());
        TestDb::FillTill(dm);
    }
    // the user, made as the docs say
    const QString user = QStringLiteral("CLERK_%1").arg(QCoreApplication::applicationPid());
    const QString userPass = QStringLiteral("clerk-%1").arg(QCoreApplication::applicationPid());
    FbConnectParams server;
    server.database = host + u':' + db;
    server.embedded = false;
    server.password = adminPass;
    auto asAdmin = [&](const QStringList& statements) {
        FbConnection c;
        c.attach(server);
        FbTransaction t(c);
        for (const QString& sql : statements) {
            FbStatement st(t);
            st.prepare(sql);
            st.execute();
        }
        t.commit();
        c.detach();
    };
    asAdmin({QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(user, userPass),
             QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(kShopRole), user)});
    struct DropUser {
        std::function<void()> drop;
        ~DropUser() { try { drop(); } catch (...) {} }
    } dropUser{[&] { asAdmin({QStringLiteral("DROP USER %1").arg(user)}); }};

    const AppPaths paths = AppPaths::resolve(dir.filePath(QStringLiteral("ws")), QString());
    TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
    configure(settings, host, db, userPass);
    settings.WriteString(QStringLiteral("db_server\\user"), user);
    settings.WriteString(QStringLiteral("db_server\\adminpass"), QString());   // the workstation does not know it
    Tdm dm(paths, &settings);
    QStringList messages;
    const MessageSink saved = Messages();
    Messages().systemError = [&](const QString& c, const QString& t) { messages << c + u'|' + t; };
    Messages().message = [&](MsgKind, const QString& t) { messages << t; };
    ASSERT_TRUE(dm.StartUp()) << messages.join(u'\n').toStdString();
    Messages() = saved;
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select trim(current_user) from RDB$DATABASE")).toString(), user);
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select trim(current_role) from RDB$DATABASE")).toString(), QLatin1String(kShopRole));
    dm.UserIsAdmin = true;
    SetMessageBoxHook([&](const TMessageRequest& r) {
        messages << r.text;
        return int(mrOk);
    });
    std::unique_ptr<TDataSet> ds(TfrmEditContract::NewContractDataSet(&dm, nullptr));
    ds->setParam(QStringLiteral("ID"), 0);
    ds->open();
    ds->append();
    TfrmEditContract form(&dm);
    form.PickClient = [] { return 0; };
    PutCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), 7);
    form.OpenContract(ds.get());
    form.show();
    QApplication::setActiveWindow(&form);
    QCoreApplication::processEvents();
    type(form.eTerm, QStringLiteral("30"));
    type(form.eOwnAfter, QStringLiteral("30"));
    ds->setField(QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Часовник"));
    type(form.eLoan, QStringLiteral("100"));
    type(form.eRate[0], QStringLiteral("10"));
    form.cbWay[0]->setCurrentIndex(form.cbWay[0]->findData(0));
    ds->setField(QStringLiteral("INTEREST_TYPE"), 0);
    form.ShowFields();
    ASSERT_TRUE(form.SaveContract()) << messages.join(u'|').toStdString();
    ASSERT_TRUE(form.SignContract()) << messages.join(u'|').toStdString();
    const int id = form.CurrentId();
    form.hide();
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select STATUS from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 2);
    EXPECT_EQ(dm.SelectValue(QStringLiteral("select count(*) from CASH_VIEW where ID = :ID and OPCODE = 2"), {{QStringLiteral("ID"), id}}).toInt(), 1);
}

} // namespace
