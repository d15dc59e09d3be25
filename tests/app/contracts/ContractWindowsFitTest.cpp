// The contract window and the dialogs of its operations on a 1366×768 shop
// monitor: every state of the window lays out within the screen less the
// taskbar and the title bar, the buttons an operator uses are whole and the
// status is not cut. KORVINA_SHOTS=DIR saves what each looks like.
#include "CallParams.h"
#include "data/DM.h"
#include "TestDb.h"
#include "contracts/EditContractForm.h"
#include "contracts/operations/CompleteContractForm.h"
#include "contracts/operations/ContractAddonForm.h"
#include "contracts/operations/IncompleteContractForm.h"
#include "contracts/operations/PartReturnForm.h"
#include "contracts/operations/ProlongForm.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <memory>

namespace {

// 1366×768 less a 40-pixel taskbar and a 30-pixel title bar.
const QSize kClient(1366, 698);

// Does nothing unless KORVINA_SHOTS is set, so a plain run writes no files. The folder is created
// when needed, and grab() renders the widget itself, so other windows on the screen do not get
// into the picture.
void shoot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("KORVINA_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Whether w is shown whole inside top: not hidden, not clipped by an ancestor,
// at least as wide as its text needs.
::testing::AssertionResult wholeIn(QWidget* w, QWidget* top)
{
    // isVisibleTo asks whether w would show if top were shown, so a widget on a tab page that is
    // not current counts as hidden. The caller has to select the right page first.
    if (!w->isVisibleTo(top)) return ::testing::AssertionFailure() << w->objectName().toStdString() << " hidden";
    // Positions are relative to a widget's own parent, so w is mapped to the coordinates of top
    // before the rectangles are compared.
    const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    if (!top->rect().contains(r))
        return ::testing::AssertionFailure() << w->objectName().toStdString() << " outside the window";
    // Being inside top is not enough: a parent smaller than its content cuts it. For example, a
    // 30-pixel button at y = 80 in a 100-pixel panel ends at 110 and is clipped, although the
    // window may reach much further down. The walk stops before top, which has been tested above.
    for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        const QRect inP(w->mapTo(p, QPoint(0, 0)), w->size());
        if (!p->rect().contains(inP)) return ::testing::AssertionFailure() << w->objectName().toStdString() << " clipped";
    }
    // For a button or a label without word wrap the minimum hint follows from the text and font,
    // so a smaller width means cut text. The hint of a line edit does not depend on what it holds,
    // so the value boxes in the dialogs are measured against their text separately.
    if (w->width() < w->minimumSizeHint().width())
        return ::testing::AssertionFailure() << w->objectName().toStdString() << " narrower than its text";
    return ::testing::AssertionSuccess();
}

// Gives each test its own shop session with one client, number 7, that insertContract and open
// both rely on. Tests add contracts with insertContract and show them with open, which replaces
// the previous window and data set.
class ContractWindowsFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shop.connect());
        dm = shop.dm.get();
        dm->UserIsAdmin = true;
        // Message boxes are answered with mrOk at once; a modal one would wait for a click and
        // hang the test. The previous hook is kept for TearDown.
        oldHook = SetMessageBoxHook([](const TMessageRequest&) { return mrOk; });
        ClearCallParams();
        // The long names and address make the window lay out with wide client data.
        dm->ExecSQL(QStringLiteral(
            "insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_CITY) "
            "values (7, 'Александра', 'Константинова', 'Христозова-Василева', '8001010000', 'Велико Търново', "
            "'ж.к. Бъкстон, бл. 12, вх. Б, ет. 7, ап. 45', '123456789', 'Велико Търново')"));
        // Both settings are written before a form is built, so the windows are measured with them
        // on.
        dm->WriteConfig(QStringLiteral("USE_INTEREST3"), QStringLiteral("1"));
        dm->WriteConfig(QStringLiteral("USE_INTEREST4"), QStringLiteral("1"));
    }
    void TearDown() override
    {
        // The form was given a bare pointer to the data set, so it goes first, and both go while
        // the session is still connected.
        form.reset();
        ds.reset();
        SetMessageBoxHook(oldHook);
        // Call parameters outlive the fixture, so leftovers are dropped here and in SetUp;
        // otherwise one test could feed the window of the next.
        ClearCallParams();
    }

    // Adds a contract of client 7 that started daysAgo days before today and returns its ID. Dates
    // are relative to the current day, so a contract keeps the same age whenever the test runs:
    // with a term of 30 days, the default 15 is mid-term and 40 is ten days past it.
    int insertContract(int status, int kind, int daysAgo = 15)
    {
        const int id = dm->NextCounterValue(3);
        const QDate d = QDate::currentDate().addDays(-daysAgo);
        // The end date is today for status 3 and a typed null date for the others. The number is
        // 123400 plus the ID, so it differs from contract to contract.
        dm->ExecSQL(QStringLiteral(
                        "insert into CONTRACTS (ID, CONTRACT_NO, CLIENT_ID, IS_OWNER, STATUS, CONTRACT_TIME, CONTRACT_DATE, "
                        "CONTRACT_CASHOUT_DATE, CONTRACT_END, CONTRACT_TERM, OWN_AFTER_DAYS, LOAN, ACTIVE_AMOUNT, ACTIVE_AMOUNT_DATE, "
                        "INTEREST, INTEREST_TYPE, INTEREST2, INTEREST2_TYPE, INTEREST3, INTEREST3_TYPE, INTEREST4, INTEREST4_TYPE, "
                        "MIN_INTEREST, MIN_INTEREST2, MIN_INTEREST3, OVERDUE_INTEREST, OVERPAID_INTEREST, PAID_BEFORE_TERM, "
                        "PAY_BEFORE_TERM_INTEREST, IS_ANNEX, CURRENCY, DOC_TYPE, ITEM_TYPE, ITEM_DESCRIPTION, ITEM_STATUS) "
                        "values (:ID, :NO, 7, 1, :S, :T, :D, :D, :E, 30, 30, 12500, 12500, :D, 10, 0, 0.1, 2, 0.05, 2, 0.2, 2, "
                        "0, 0, 0, 0, 0, 0, 0, 0, 1, 1, :K, 'Часовник Omega Seamaster, стоманена верижка, кутия и документи', "
                        "'запазен')"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("NO"), 123400 + id},
                     {QStringLiteral("S"), status}, {QStringLiteral("T"), QDateTime(d, QTime(10, 0))}, {QStringLiteral("D"), d},
                     {QStringLiteral("E"), status == 3 ? QVariant(QDate::currentDate()) : QVariant(QMetaType(QMetaType::QDate))},
                     {QStringLiteral("K"), kind}});
        // Kind 10 also gets six item rows. Their IDs leave ten places per contract: contract 5
        // takes 9051 to 9056 and contract 6 starts at 9061, so groups do not collide.
        if (kind == 10)
            for (int n = 1; n <= 6; ++n)
                dm->ExecSQL(QStringLiteral("insert into CONTRACT_ITEMS (ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE) values (:ID, :C, :D, 100)"),
                            {{QStringLiteral("ID"), 9000 + id * 10 + n}, {QStringLiteral("C"), id},
                             {QStringLiteral("D"), QStringLiteral("Златен пръстен %1, 14 карата").arg(n)}});
        return id;
    }

    // Opens the window as the register does (0: a new draft).
    void open(int id)
    {
        // The old form goes before the data set it points to is replaced.
        form.reset();
        // Created without a parent, so the unique_ptr is the sole owner.
        ds.reset(TfrmEditContract::NewContractDataSet(dm, nullptr));
        ds->setParam(QStringLiteral("ID"), id);
        ds->open();
        // The record must be in insert or edit state before OpenContract receives the data set.
        if (id == 0) ds->append();
        else ds->edit();
        form = std::make_unique<TfrmEditContract>(dm);
        // Replaces the choice of a client with a fixed answer of 0, so nothing waits for an
        // operator.
        form->PickClient = [] { return 0; };
        // Has to be put before OpenContract for the new draft to be opened with client 7.
        if (id == 0) PutCallParam(QStringLiteral("EDIT_CONTRACT::CLIENT_ID"), 7);
        form->OpenContract(ds.get());
        form->show();
        // Layout and resize events are queued; sizes read before they are handled could be stale.
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the form and the data set go before the session
    // even without TearDown.
    TestDb::ShopSession shop;
    Tdm* dm = nullptr;
    std::unique_ptr<TDataSet> ds;
    std::unique_ptr<TfrmEditContract> form;
    TMessageBoxHook oldHook;
};

TEST_F(ContractWindowsFit, EntryWindowFitsAShopMonitorInEveryState)
{
    struct State {
        const char* name;
        int status, kind;   // status 0: a new draft
    } states[] = {{"new", 0, 3}, {"draft", 1, 3}, {"signed", 2, 3}, {"closed", 3, 3}, {"group", 2, 10}, {"vehicle", 2, 2},
                  {"technics", 1, 1}};
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        open(s.status == 0 ? 0 : insertContract(s.status, s.kind));
        if (s.status == 0) {
            // The list position need not equal the kind, so the entry is looked up by its data.
            form->cbItemType->setCurrentIndex(form->cbItemType->findData(s.kind));
            form->SetClient(7);
        }
        // The layout does not let the window shrink below this size, so a minimum above 1366×698
        // means it cannot fit. It is also recorded in the test report for each state.
        const QSize min = form->minimumSizeHint();
        RecordProperty(std::string("min_") + s.name, QStringLiteral("%1x%2").arg(min.width()).arg(min.height()).toStdString());
        EXPECT_LE(min.width(), kClient.width()) << min.width();
        EXPECT_LE(min.height(), kClient.height()) << min.height();

        form->resize(kClient);
        QCoreApplication::processEvents();
        // A height of 697 is still accepted.
        EXPECT_GE(form->height(), kClient.height() - 1);
        // The casts give the braced list one element type, which the loop needs to deduce it. The
        // check runs on the page that is current after opening.
        for (QWidget* w : {static_cast<QWidget*>(form->btnSign), static_cast<QWidget*>(form->btnPrint),
                           static_cast<QWidget*>(form->btnROrder), static_cast<QWidget*>(form->btnPOrder),
                           static_cast<QWidget*>(form->btnRedeem), static_cast<QWidget*>(form->btnDefault),
                           static_cast<QWidget*>(form->btnProlong), static_cast<QWidget*>(form->btnContinue),
                           static_cast<QWidget*>(form->btnPartPay), static_cast<QWidget*>(form->btnAddon),
                           static_cast<QWidget*>(form->btnSave), static_cast<QWidget*>(form->lblStatus),
                           static_cast<QWidget*>(form->eSumAll), static_cast<QWidget*>(form->eLoan),
                           static_cast<QWidget*>(form->eRate[3])})
            EXPECT_TRUE(wholeIn(w, form.get()));
        // the longest status text fits its label
        EXPECT_GE(form->lblStatus->width(), form->lblStatus->fontMetrics().horizontalAdvance(QStringLiteral("Активен-продължение")));
        if (s.kind == 10) {
            EXPECT_GE(form->gridItems->height(), 100);   // a few lines of the group show
        }
        for (int p = 0; p < form->pcPages->count(); ++p) {
            // Disabled pages cannot be reached by the operator in this state, so they are not
            // pictured.
            if (!form->pcPages->isTabEnabled(p)) continue;
            form->pcPages->setCurrentIndex(p);
            QCoreApplication::processEvents();
            shoot(*form, QStringLiteral("contract-%1-page%2-1366").arg(QLatin1String(s.name)).arg(p));
        }
        // Back to the first page, so that both heights are measured with the same page showing.
        form->pcPages->setCurrentIndex(0);
        // a larger screen gives the room to the pages
        const int pagesAt1366 = form->pcPages->height();
        form->resize(1920, 1010);
        QCoreApplication::processEvents();
        // The window grows by 1010 - 698 = 312 pixels, and more than 200 of them must go to the
        // pages rather than to the fixed parts around them.
        EXPECT_GT(form->pcPages->height(), pagesAt1366 + 200);
        shoot(*form, QStringLiteral("contract-%1-1920").arg(QLatin1String(s.name)));
    }
}

TEST_F(ContractWindowsFit, OperationDialogsFitAndShowTheirValuesWhole)
{
    // Signed 40 days ago on a 30-day term, so the dialogs are filled for a contract ten days
    // overdue.
    const int id = insertContract(2, 3, 40);
    open(id);
    const TContract c = TfrmEditContract::ContractFromRecord(*ds);
    // Read once, so all five dialogs calculate for the same day even if midnight passes during the
    // test.
    const QDate today = QDate::currentDate();
    TPartialPaymentInput pin = PartialPaymentInputFrom(c);
    pin.today = today;
    TAdditionalLoanInput ain = AdditionalLoanInputFrom(c);
    ain.today = today;
    // Holding them by the base class lets one loop check the common buttons and the contents of
    // all five.
    std::vector<std::pair<const char*, std::unique_ptr<TfrmOperationDialog>>> dialogs;
    dialogs.emplace_back("payment", std::make_unique<TfrmPartReturn>(dm, pin, true));
    dialogs.emplace_back("addon", std::make_unique<TfrmContractAddon>(dm, ain));
    dialogs.emplace_back("redeem", std::make_unique<TfrmCompleteContract>(dm, RedemptionInputFrom(c), today));
    dialogs.emplace_back("default", std::make_unique<TfrmIncompleteContract>(dm, DefaultInputFrom(c), today));
    dialogs.emplace_back("prolong", std::make_unique<TfrmProlong>(dm, ProlongationInputFrom(c), today));
    for (auto& [name, d] : dialogs) {
        SCOPED_TRACE(name);
        d->show();
        QCoreApplication::processEvents();
        // The dialog is not resized first: this is the size it takes by itself when shown.
        const QSize size = d->size();
        EXPECT_LE(size.width(), kClient.width());
        EXPECT_LE(size.height(), kClient.height());
        EXPECT_GE(size.width(), d->minimumSizeHint().width());
        EXPECT_GE(size.height(), d->minimumSizeHint().height());
        EXPECT_TRUE(wholeIn(d->btnOk, d.get()));
        EXPECT_TRUE(wholeIn(d->btnCancelOp, d.get()));
        // The pointer is tested first, so a dialog without this box passes.
        if (d->chkPrint) {
            EXPECT_TRUE(wholeIn(d->chkPrint, d.get()));
        }
        // every value box is wide enough for its text and every caption whole
        for (QLineEdit* e : d->findChildren<QLineEdit*>()) {
            // findChildren goes through all levels and returns hidden boxes too; those may never
            // have been laid out, so their widths mean nothing.
            if (!e->isVisibleTo(d.get())) continue;
            // Eight pixels are asked for beyond the text: a value 100 pixels wide needs a box of
            // at least 108.
            EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(e->text()) + 8) << e->text().toStdString();
        }
        for (QLabel* l : d->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(d.get())) continue;
            // A wrapped label can be narrow and still whole, so its height is compared with what
            // the text needs at that width. For example, text that takes three lines at the given
            // width fails in a label two lines high. Other labels are judged by width.
            if (l->wordWrap()) EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
            else EXPECT_GE(l->width(), l->minimumSizeHint().width()) << l->text().toStdString();
        }
        shoot(*d, QStringLiteral("dialog-%1").arg(QLatin1String(name)));
    }
}

} // namespace
