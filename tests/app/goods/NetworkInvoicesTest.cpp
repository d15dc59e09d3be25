// Two workstations on one database of a real Firebird server issue invoices
// through the invoice window at the same time: no number is given twice.
#include "CallParams.h"
#include "data/DM.h"
#include "SecretBox.h"
#include "TestDb.h"
#include "db/DataSet.h"
#include "goods/InvoiceForm.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Points a workstation's settings at the shared server instead of a database file of its own. One
// password serves both the user and the administrator entry.
void configure(TXMLSettings& s, const QString& host, const QString& db, const QString& password)
{
    s.WriteString(QStringLiteral("db_server\\network"), QStringLiteral("1"));
    s.WriteString(QStringLiteral("db_server\\host"), host);
    s.WriteString(QStringLiteral("db_server\\database"), db);
    s.WriteString(QStringLiteral("db_server\\user"), QStringLiteral("SYSDBA"));
    s.WriteString(QStringLiteral("db_server\\pass"), password);
    s.WriteString(QStringLiteral("db_server\\adminpass"), password);
}

// One workstation: new invoice, fill, save, again until the time is up.
TEST(NetworkInvoices, DISABLED_Workstation)
{
    // This test is marked disabled, so an ordinary run passes it by. The test below starts it in
    // processes of their own and hands over the folder, the database and the time through the
    // environment.
    const QString folder = qEnvironmentVariable("KORVINA_WS_FOLDER");
    const int seconds = qEnvironmentVariableIntValue("KORVINA_WS_SECONDS");
    ASSERT_FALSE(folder.isEmpty());
    // Each workstation keeps its keys in its own folder, as it would on a machine of its own; this
    // is set before the passwords are written to the settings.
    SecretBox::setKeyFolder(folder + QStringLiteral("/keys"));
    const AppPaths paths = AppPaths::resolve(folder, folder);
    TXMLSettings settings(paths.file(QStringLiteral(".xdb")));
    configure(settings, qEnvironmentVariable("KORVINA_TEST_FB_HOST"), qEnvironmentVariable("KORVINA_WS_DB"),
              qEnvironmentVariable("KORVINA_TEST_FB_PASSWORD"));
    Tdm dm(paths, &settings);
    ASSERT_TRUE(dm.StartUp());
    dm.UserIsAdmin = true;
    dm.WriteConfig(QStringLiteral("VAT"), QStringLiteral("20"));
    QStringList messages;
    // A message box would hold up the process for good. The texts are kept for the REFUSED line.
    SetMessageBoxHook([&](const TMessageRequest& r) {
        messages << r.text;
        return int(mrOk);
    });
    std::unique_ptr<TDataSet> ds(dm.NewDataSet(QStringLiteral("select * from INVOICES where ID = :ID")));
    ds->setInsertSQL(QStringLiteral("insert into INVOICES (ID, NUMBER, IDATE, SELL_DATE, PLACE, COMPANY, DANNUM, CITY, ADDRESS, RECIEVER, "
                                    "INVOICE_CREATOR, IS_WAITING, WITH_BANKS, NOTIFICATION, NONCHARGE_VAT, REQUESTED_VAT, NOVO_SREDSTVO, "
                                    "SECOND_VAT) values (:ID, :NUMBER, :IDATE, :SELL_DATE, :PLACE, :COMPANY, :DANNUM, :CITY, :ADDRESS, "
                                    ":RECIEVER, :INVOICE_CREATOR, :IS_WAITING, :WITH_BANKS, :NOTIFICATION, :NONCHARGE_VAT, "
                                    ":REQUESTED_VAT, :NOVO_SREDSTVO, :SECOND_VAT)"));
    // The data set is opened on ID 0 because it is wanted for appending, not for invoices already
    // there.
    ds->setParam(QStringLiteral("ID"), 0);
    ds->open();
    QElapsedTimer clock;
    clock.start();
    // The time is looked at between invoices, so the last one may end after it. The parent allows
    // for that with a longer wait.
    while (clock.elapsed() < seconds * 1000) {
        ds->append();
        TfrmInvoice f(&dm);
        if (!f.OpenInvoice(ds.get())) break;
        f.cbPlace->setCurrentText(QStringLiteral("София"));
        f.cbCompany->setCurrentText(QStringLiteral("Фирма ООД"));
        f.eDanNum->setText(QStringLiteral("123456789"));
        f.cbCity->setCurrentText(QStringLiteral("София"));
        f.cbAddress->setCurrentText(QStringLiteral("ул. Раковски 1"));
        f.cbReceiver->setCurrentText(QStringLiteral("Иван"));
        f.cbCreator->setCurrentText(QStringLiteral("Мария"));
        f.AddLine(QStringLiteral("Услуга"), QStringLiteral("бр."), 1, 10);
        messages.clear();
        // The parent reads these lines: ISSUED, the ID and the number. A refusal is not a failure
        // here, and its message is put on one line so that it cannot be taken for several results.
        if (f.SaveInvoice())
            std::printf("ISSUED %d %d\n", f.WorkingId(), f.eNumber->text().toInt());
        else
            std::printf("REFUSED %s\n", messages.join(u' ').toUtf8().replace('\n', ' ').replace('\r', ' ').constData());
        std::fflush(stdout);
        // After a refused save the appended row is still open; it is dropped so that the next turn
        // can append afresh.
        if (ds->state() != TDataSet::State::Browse) ds->cancel();
    }
}

TEST(NetworkInvoices, TwoWorkstationsIssuingAtOnceShareNoNumber)
{
    const QString host = qEnvironmentVariable("KORVINA_TEST_FB_HOST");
    if (host.isEmpty()) GTEST_SKIP() << "no Firebird server for the tests (run through scripts/test.sh)";
    QTemporaryDir dir;
    // The file is made here by path and then opened by the server under the same path, so the
    // server must see this folder.
    const QString db = dir.filePath(QStringLiteral("shop.fdb"));
    TestDb::MakeShopDatabase(db);
    const int seconds = qEnvironmentVariableIsSet("KORVINA_WS_SECONDS") ? qEnvironmentVariableIntValue("KORVINA_WS_SECONDS") : 30;
    std::vector<std::unique_ptr<QProcess>> ws;
    // Both processes are started before either is waited for, or they would not be issuing at the
    // same time.
    for (int i = 0; i < 2; ++i) {
        const QString folder = dir.filePath(QStringLiteral("ws%1").arg(i));
        QDir().mkpath(folder);
        auto p = std::make_unique<QProcess>();
        // The whole environment is passed on, since the server's host and password are read from
        // it by the child.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVINA_WS_FOLDER"), folder);
        env.insert(QStringLiteral("KORVINA_WS_DB"), db);
        env.insert(QStringLiteral("KORVINA_WS_SECONDS"), QString::number(seconds));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        // The program starts itself with a filter that picks out the one disabled test.
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                            QStringLiteral("--gtest_filter=NetworkInvoices.DISABLED_Workstation")});
        ASSERT_TRUE(p->waitForStarted(10000));
        ws.push_back(std::move(p));
    }
    QSet<int> numbers;
    int issued = 0;
    for (auto& p : ws) {
        // 60 seconds over the working time cover the start, the last invoice and the shutdown.
        ASSERT_TRUE(p->waitForFinished((seconds + 60) * 1000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_EQ(p->exitCode(), 0) << out.right(2000).toStdString() << p->readAllStandardError().right(2000).toStdString();
        for (const QString& line : out.split(u'\n')) {
            if (!line.startsWith(QStringLiteral("ISSUED "))) continue;
            // Fields count from 0, so "ISSUED 17 5" gives 5.
            const int no = line.section(u' ', 2, 2).toInt();
            EXPECT_FALSE(numbers.contains(no)) << "invoice number " << no << " given twice";
            numbers.insert(no);
            ++issued;
        }
    }
    std::printf("%d invoices issued\n", issued);
    // Without a fair number of invoices the absence of doubles would prove little.
    EXPECT_GT(issued, 10);
    FbConnectParams server;
    server.database = host + u':' + db;
    server.embedded = false;
    server.password = qEnvironmentVariable("KORVINA_TEST_FB_PASSWORD");
    FbConnection c;
    c.attach(server);
    FbTransaction t(c);
    FbStatement st(t);
    // The server is asked as well: if 40 were reported, both counts must be 40. A smaller first
    // count means a reported invoice was lost, a smaller second one means a number given twice.
    st.prepare(QStringLiteral("select count(*), count(distinct NUMBER) from INVOICES"));
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toInt(), issued);
    EXPECT_EQ(st.value(1).toInt(), issued);
    // The statement is closed before its transaction ends, and the transaction before the
    // connection.
    st.close();
    t.commit();
    c.detach();
}

} // namespace
