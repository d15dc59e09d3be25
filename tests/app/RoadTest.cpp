#include "CallParams.h"
#include "data/DM.h"
#include "MainForm.h"
#include "TestDb.h"
#include "money/ContractDues.h"
#include "contracts/ContractsForm.h"
#include "contracts/EditContractForm.h"
#include "grid/BaseGridForm.h"
#include "ui/BaseForm.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The road of one pawn contract, from the main window to the register's
// active tab, through the real windows on a real database.
class Road : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        SetAppSettings(settings.get());
        dm = std::make_unique<Tdm>(paths, settings.get());
        ASSERT_TRUE(dm->StartUp());
        TfrmBaseGridForm::SetDefaultDM(dm.get());
        // Questions are answered with yes and their texts kept, so no modal box can stop the test
        // and a failed save can print what was said.
        oldHook = SetMessageBoxHook([this](const TMessageRequest& r) { messages << r.text; return int(mrYes); });
        savedEntry = TfrmContracts::OpenEntry;
        ClearCallParams();
    }
    // The hook and the entry function are shared by the whole process and refer to objects of this
    // test, so they must not outlive it.
    void TearDown() override
    {
        TfrmContracts::OpenEntry = savedEntry;
        SetMessageBoxHook(oldHook);
        SetAppSettings(nullptr);
    }
    // Enters a value as an operator would: the old text is selected so that the keys replace it,
    // and Tab leaves the field. Leaving matters, because that is what makes the form propose a
    // rate after the loan is typed.
    static void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
    }
    // The order of these members counts, as they are destroyed from the last to the first: the
    // data module goes before the settings it points to, and the folder is removed after both.
    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    TMessageBoxHook oldHook;
    std::function<bool(Tdm*, int, QWidget*)> savedEntry;
    QStringList messages;
};

TEST_F(Road, NewLoanFromTheMainWindowToTheActiveTab)
{
    // tariffs so that leaving "Сума" proposes the rates
    dm->ExecSQL(QStringLiteral("insert into TAXES (ID, TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE) values (1, 1, 0, 0, 10, 1)"));
    dm->ExecSQL(QStringLiteral("insert into TAXES (ID, TAX_TYPE, ITEM_TYPE, FROM_RANGE, TAX_VALUE, TAX_PERIOD_TYPE) values (2, 1, 0, 1000, 8, 1)"));
    // the client the operator picks in the clients register
    dm->ExecSQL(QStringLiteral("insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
                               "values (41, 'Мария', 'Иванова', 'Петрова', '8502023344', 'Пловдив', 'ул. Марица 3', '645123987', 'Пловдив')"));
    dm->ResyncCounters();
    const int counterBefore = dm->SelectValue(QStringLiteral("select VAL from COUNTERS where ID = 3")).toInt();

    int newId = 0;
    // the entry window as the register opens it, driven by the operator's keys
    TfrmContracts::OpenEntry = [&](Tdm* d, int id, QWidget*) {
        EXPECT_EQ(id, 0);
        std::unique_ptr<TDataSet> ds(TfrmEditContract::NewContractDataSet(d, nullptr));
        ds->setParam(QStringLiteral("ID"), 0);
        ds->open();
        ds->append();
        TfrmEditContract form(d);
        form.PickClient = [] { return 41; };
        form.OpenContract(ds.get());
        form.show();
        QApplication::setActiveWindow(&form);
        form.ChooseClient();
        type(form.eTerm, QStringLiteral("30"));
        type(form.eOwnAfter, QStringLiteral("30"));
        ds->setField(QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Златна гривна 14к, 8 гр."));
        type(form.eLoan, QStringLiteral("600"));   // leaving "Сума" proposes 10 % monthly
        EXPECT_EQ(form.eRate[0]->text().toDouble(), 10.0);
        EXPECT_TRUE(form.SaveContract()) << messages.join(u'|').toStdString();
        EXPECT_TRUE(form.SignContract()) << messages.join(u'|').toStdString();
        newId = form.CurrentId();
        form.close();
        return true;
    };

    TMainForm main(dm.get());
    main.ConfirmClose = nullptr;
    main.show();
    main.Action(QStringLiteral("actnNewContract"))->trigger();
    for (int i = 0; i < 10 && newId == 0; ++i) QCoreApplication::processEvents();
    ASSERT_GT(newId, 0);

    // the rows written
    const QVariantList c = dm->SelectValues(QStringLiteral(
        "select STATUS, CLIENT_ID, LOAN, ACTIVE_AMOUNT, INTEREST, INTEREST_TYPE, CONTRACT_TERM, CONTRACT_NO, RO_NUMBER "
        "from CONTRACTS where ID = :ID"), {{QStringLiteral("ID"), newId}});
    ASSERT_FALSE(c.isEmpty());
    EXPECT_EQ(c[0].toInt(), 2);
    EXPECT_EQ(c[1].toInt(), 41);
    EXPECT_DOUBLE_EQ(c[2].toDouble(), 600.0);
    EXPECT_DOUBLE_EQ(c[3].toDouble(), 600.0);
    EXPECT_DOUBLE_EQ(c[4].toDouble(), 10.0);
    EXPECT_EQ(c[5].toInt(), 1);
    EXPECT_EQ(c[6].toInt(), 30);
    EXPECT_EQ(c[7].toInt(), 1);   // the first number of a new shop
    EXPECT_GE(c[8].toInt(), 1);
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select VAL from COUNTERS where ID = 3")).toInt(), counterBefore + 1);
    EXPECT_EQ(newId, counterBefore + 1);

    // "Нов Заем" opened the contract only; "Сделки" shows the register the main window
    // kept, with the contract on its active tab and today's dues
    auto* reg = qobject_cast<TfrmContracts*>(main.Kept(QStringLiteral("contracts")));
    ASSERT_NE(reg, nullptr);
    EXPECT_FALSE(reg->isVisible());
    main.Action(QStringLiteral("actnContracts"))->trigger();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(reg->isVisible());
    reg->tcStatus->setCurrentIndex(2);
    reg->Refresh();
    ASSERT_TRUE(reg->qContracts->locate(QStringLiteral("ID"), newId));
    const TContract rec = TfrmEditContract::ContractFromRecord(*reg->qContracts);
    TContractDues d;
    ContractDues(rec, QDate::currentDate(), reg->DuesSettings(), d);
    // signed today: one day of 10 % a month on 600 leva, and the sum to pay back
    EXPECT_DOUBLE_EQ(reg->qContracts->field(QStringLiteral("INTEREST_SUM")).toDouble(), d.INTEREST_SUM);
    EXPECT_DOUBLE_EQ(reg->qContracts->field(QStringLiteral("SUM_ALL")).toDouble(), d.SUM_ALL);
    EXPECT_GT(d.SUM_ALL, 600.0);
    main.close();
}

} // namespace
