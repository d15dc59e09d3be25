#include "data/DM.h"
#include "CallParams.h"
#include "TestDb.h"
#include "XMLSettings.h"
#include "db/FbError.h"
#include "db/PagedSql.h"
#include "grid/GridExport.h"
#include "grid/GridPrint.h"
#include "grid/HttpUpload.h"
#include "grid/IBGridForm.h"
#include "grid/ListForm.h"
#include "grid/SearchDialog.h"
#include "grid/ToolbarLayout.h"
#include "ui/BaseForm.h"
#include "ui/MessageForm.h"
#include "ui/NotifyPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Fmt = TDataSetModel::Format;

// Runs fn on the modal window of type T as soon as it is up.
template <class T>
void WhenModal(std::function<void(T*)> fn, int tries = 200)
{
    // Arm this before opening the window: a modal window holds up its caller, and the timer then
    // fires in the window's own event loop. A poll every 20 ms with 200 retries gives up after
    // about four seconds without reporting anything, so the opening call would then stay blocked.
    QTimer::singleShot(20, [fn, tries] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) fn(w);
        else if (tries > 0) WhenModal<T>(fn, tries - 1);
    });
}

// Types text key by key (QTest::keyClicks knows only ASCII keys).
void TypeText(QWidget* w, const QString& text)
{
    // The key code is 0 and the character travels as the event's text, which is what a line edit
    // inserts. sendEvent delivers at once, so the text is complete on return.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The members are destroyed in reverse order, so the data module goes before the settings it was
// given, and the temporary directory with the database file goes last. Keep that order when adding
// members.
class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = AppPaths::resolve(dir.path(), dir.path());
        TestDb::MakeShopDatabase(paths.file(QStringLiteral(".bvd000")));
        settings = std::make_unique<TXMLSettings>(paths.file(QStringLiteral(".xdb")));
        SetAppSettings(settings.get());
        dm = std::make_unique<Tdm>(paths, settings.get());
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a data
        // module that did not start.
        ASSERT_TRUE(dm->StartUp());
        TfrmBaseGridForm::SetDefaultDM(dm.get());
        ClearCallParams();
        // No message box can block a test: the text and details of each are stored and the reply
        // is given at once. Confirmations return the current value of answer, other kinds mrOk.
        prevHook = SetMessageBoxHook([this](const TMessageRequest& r) {
            messages << r.text;
            details << r.details;
            if (r.kind == mtConfirmation) return answer;
            return int(mrOk);
        });
        // The brands get the IDs 9001 to 9005 in the order of names, so names[1] is the row 9002.
        // The tests rely on these numbers.
        for (int i = 0; i < 5; ++i)
            dm->ExecSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (:ID, :NAME)"),
                        {{QStringLiteral("ID"), 9001 + i}, {QStringLiteral("NAME"), names[i]}});
    }
    void TearDown() override
    {
        // The hooks, the default data module and the settings pointer are global. They are reset
        // here, before the fixture's members are destroyed, so that nothing keeps pointing at them
        // in the next test.
        SetMessageBoxHook(prevHook);
        TfrmBaseGridForm::SetDefaultDM(nullptr);
        TfrmBaseGridForm::SaveDialogHook = nullptr;
        SetAppSettings(nullptr);
    }
    // Asks the database and not a data set, so it tells what was really stored.
    int brandCount(const QString& name)
    {
        return dm->SelectValue(QStringLiteral("select count(*) from BRANDS where NAME = :N"), {{QStringLiteral("N"), name}}).toInt();
    }

    QTemporaryDir dir;
    AppPaths paths;
    std::unique_ptr<TXMLSettings> settings;
    std::unique_ptr<Tdm> dm;
    TMessageBoxHook prevHook;
    QStringList messages;
    QStringList details;
    // The hook reads this when a box appears, so a test may change it between two actions.
    int answer = mrYes;
    // "Бош" is the one name without the letter А in either case, which is why the filter test
    // expects four rows. The first letters all differ, so the sorting test does not depend on
    // finer collation rules.
    const QStringList names{QStringLiteral("Ябълка ТВ"), QStringLiteral("Бош"), QStringLiteral("Гаранция \"А\""),
                            QStringLiteral("Арктика"), QStringLiteral("Веста")};
};

// A register over the brands with the test's own options.
class TBrandsRegister : public TIBGridForm {
public:
    explicit TBrandsRegister(TBaseDM* dm, QWidget* parent = nullptr) : TIBGridForm(parent)
    {
        setWindowTitle(QStringLiteral("Марки"));
        SettingsPrefix = QStringLiteral("TESTBR");
        CanFind = true;
        InPlaceEditing = false;
        ServerSideSort = true;
        MarkSortableTitles = true;
        // (1=1) is the spot where a filter is put in, and the closing order by is what sorting
        // replaces. The ID limit keeps brands already in the shop database out of the counts.
        q = dm->NewDataSet(QStringLiteral("select ID, NAME from BRANDS where (1=1) and ID > 9000 order by ID"), this);
        q->setDeleteSQL(QStringLiteral("delete from BRANDS where ID = :OLD_ID"));
        SetQuery(q);
        AddColumn(QStringLiteral("ID"), QStringLiteral("Код"), Fmt::Integer, 60);
        // The bar in a title separates stacked parts; the header shows it as a line break.
        AddColumn(QStringLiteral("NAME"), QStringLiteral("Марка|Име"), Fmt::Text, 200);
        SetSortableFields({QStringLiteral("ID"), QStringLiteral("NAME")}, {QStringLiteral("ID"), QStringLiteral("NAME")});
    }
    // Together with BeforeDelete this lets a test see how far a deletion got: refuse stops it
    // ahead of the question, and beforeDeletes grows only once the question has been answered with
    // yes.
    bool RefuseDelete() override { return refuse; }
    void BeforeDelete() override { ++beforeDeletes; }
    // Reads the rows by index, so the current record, which several tests check afterwards, does
    // not move.
    QStringList namesInOrder() const
    {
        QStringList r;
        for (int i = 0; i < q->recordCount(); ++i) r << q->value(i, q->fieldIndex(QStringLiteral("NAME"))).toString();
        return r;
    }
    TDataSet* q;
    bool refuse = false;
    int beforeDeletes = 0;
};

void clickTitle(QTableView* grid, int column, Qt::KeyboardModifiers modifiers = {})
{
    QHeaderView* h = grid->horizontalHeader();
    const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, modifiers, p);
}

// Notices are children of the window. With none there the result is an empty string, which fails a
// text comparison instead of crashing.
QString lastNotice(QWidget* w)
{
    const auto notices = w->findChildren<TNotifyPopup*>();
    return notices.isEmpty() ? QString() : notices.last()->Text();
}

// ---------------------------------------------------------------------------

TEST(ToolbarLayoutTest, GroupsAreTwoApartAndInsertShiftsLaterGroups)
{
    QWidget panel;
    QWidget a(&panel), b(&panel), c(&panel), d(&panel);
    for (QWidget* w : {&a, &b, &c, &d}) w->resize(10, 10);
    TToolbarLayout l;
    l.Add(&a, 0);
    l.Add(&b, 0);
    l.Add(&c, 2);   // group 1 stays empty
    // Naming group 2 creates the groups up to it, so there are three even though group 1 has no
    // widget.
    EXPECT_EQ(l.GroupCount(), 3);
    // Opens a new group at 0 and moves the others up by one: a goes from group 0 to 1, c from 2 to
    // 3.
    l.Insert(&d, 0);
    EXPECT_EQ(l.GroupCount(), 4);
    EXPECT_EQ(l.GroupOf(&d), 0);
    EXPECT_EQ(l.GroupOf(&a), 1);
    EXPECT_EQ(l.GroupOf(&c), 3);
    // Positions change only with this call. With widths of 10, d stands at 2, a at 16, b at 28 and
    // c at 42.
    l.Arrange();
    EXPECT_EQ(d.x(), 2);
    EXPECT_EQ(a.x(), 2 + 10 + 2 + 2);    // next group: spacing of the last one + its gap
    EXPECT_EQ(b.x(), a.x() + 12);
    EXPECT_EQ(c.x(), b.x() + 12 + 2);   // the empty group takes no room
    // Hidden widgets give up their room at the next Arrange, so c moves from 42 to 30.
    b.hide();
    l.Arrange();
    EXPECT_EQ(c.x(), a.x() + 12 + 2);
}

TEST(SearchHistoryTest, TenEntriesMostRecentFirstNoDuplicates)
{
    QStringList h;
    // Twelve pushes into a list of ten push out the oldest entries, 1 and 2.
    for (int i = 1; i <= 12; ++i) h = TfrmBaseGridForm::PushHistory(h, QString::number(i));
    EXPECT_EQ(h, QStringList({"12", "11", "10", "9", "8", "7", "6", "5", "4", "3"}));
    // a text already there comes first (it swaps places with the first entry)
    h = TfrmBaseGridForm::PushHistory(h, QStringLiteral("7"));
    EXPECT_EQ(h.first(), QStringLiteral("7"));
    EXPECT_EQ(h.size(), 10);
    EXPECT_EQ(h.count(QStringLiteral("7")), 1);
    // 7 stood at index 5, so after the swap the former first entry, 12, is found there.
    EXPECT_EQ(h[5], QStringLiteral("12"));
    // Empty text is not remembered; the list comes back unchanged.
    EXPECT_EQ(TfrmBaseGridForm::PushHistory(h, QString()), h);
}

TEST(OrderByTest, TermsFollowTheKeysOrderThroughTheFixedListAndReplaceTheTail)
{
    const QStringList sortable{"CONTRACT_NO", "CONTRACT_DATE", "CLIENT_NAME"};
    const QStringList exprs{"c.CONTRACT_NO", "c.CONTRACT_DATE", "CLIENT_NAME"};
    EXPECT_EQ(TfrmBaseGridForm::OrderByList(sortable, exprs, {"client_name", "CONTRACT_NO"}, {" DESC", " ASC"}),
              QStringLiteral("CLIENT_NAME DESC, c.CONTRACT_NO ASC"));
    EXPECT_EQ(TfrmBaseGridForm::OrderByList(sortable, exprs, {"CONTRACT_NO", "NOT_SORTABLE", "CONTRACT_DATE"},
                                            {" ASC", " ASC", " DESC"}),
              QStringLiteral("c.CONTRACT_NO ASC, c.CONTRACT_DATE DESC"));
    EXPECT_EQ(TfrmBaseGridForm::OrderByList(sortable, exprs, {"NOT_SORTABLE"}, {" ASC"}), QString());
    EXPECT_EQ(TfrmBaseGridForm::WithOrderBy("select * from T where (1=1) order by c.Branch_ID, c.ID", "X DESC"),
              QStringLiteral("select * from T where (1=1) order by X DESC"));
    EXPECT_EQ(TfrmBaseGridForm::WithOrderBy("select * from T", "X"), QStringLiteral("select * from T Order by X"));
}

TEST(PagedSqlTest, AQueryIsSplitIntoCountPageSumsAndPlace)
{
    const PagedSql::TParts p = PagedSql::Split(QStringLiteral(
        "select c.ID, c.LOAN, (select max(x.D) from X x where x.C = c.ID) as LAST_D, "
        "coalesce(c.A, '') || ' , from ' as NAME from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID "
        "where (c.STATUS = :ST) order by NAME desc, 2"));
    ASSERT_TRUE(p.simple);
    EXPECT_EQ(p.names, (QStringList{"ID", "LOAN", "LAST_D", "NAME"}));
    EXPECT_EQ(p.body, QStringLiteral("from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID where (c.STATUS = :ST)"));
    // an alias and a position become their expressions; the key makes every place unique
    EXPECT_EQ(PagedSql::OrderWithKey(p, QStringLiteral("c.ID")),
              (QStringList{"coalesce(c.A, '') || ' , from ' desc", "c.LOAN", "c.ID"}));
    EXPECT_EQ(PagedSql::CountSql(p), QStringLiteral("select count(*) ") + p.body);
    EXPECT_TRUE(PagedSql::PageSql(p, QStringLiteral("c.ID"))
                    .endsWith(QStringLiteral("order by coalesce(c.A, '') || ' , from ' desc, c.LOAN, c.ID "
                                             "rows :PAGED_FIRST to :PAGED_LAST")));
    EXPECT_EQ(PagedSql::SumSql(p, {QStringLiteral("loan")}), QStringLiteral("select sum(c.LOAN) ") + p.body);
    EXPECT_EQ(PagedSql::SumSql(p, {QStringLiteral("LOAN"), QStringLiteral("OTHER")}), QString());
    EXPECT_EQ(PagedSql::RowNumberSql(p, QStringLiteral("c.ID"), {QStringLiteral("ID")}),
              QStringLiteral("select first 1 PAGED_RN from (select row_number() over (order by coalesce(c.A, '') || "
                             "' , from ' desc, c.LOAN, c.ID) as PAGED_RN, c.ID as PAGED_K0 ")
                  + p.body + QStringLiteral(") where PAGED_K0 = :PAGED_K0 order by PAGED_RN"));
    // the joins to one row leave the count unless the where clause reads them
    EXPECT_EQ(PagedSql::CountSql(p, {QStringLiteral("cl")}),
              QStringLiteral("select count(*) from CONTRACTS c where (c.STATUS = :ST)"));
    const PagedSql::TParts named = PagedSql::Split(QStringLiteral(
        "select c.ID from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID left outer join BRANCHES b on b.CODE_INT = "
        "c.BRANCH_ID join USERS u on u.ID = c.USER_ID where (upper(cl.EGN) = :E)"));
    // the client read by the filter stays; an inner join always stays
    EXPECT_EQ(PagedSql::CountSql(named, {QStringLiteral("cl"), QStringLiteral("b"), QStringLiteral("u")}).simplified(),
              QStringLiteral("select count(*) from CONTRACTS c left join CLIENTS cl on cl.ID = c.CLIENT_ID "
                             "join USERS u on u.ID = c.USER_ID where (upper(cl.EGN) = :E)"));
    // the key runs the way the last term runs, so that one index (NO, ID) descending serves the order
    EXPECT_EQ(PagedSql::OrderWithKey(PagedSql::Split(QStringLiteral("select ID from T order by NO DESC")), QStringLiteral("ID")),
              (QStringList{"NO DESC", "ID desc"}));
    // the key already ordered by is not added again
    EXPECT_EQ(PagedSql::OrderWithKey(PagedSql::Split(QStringLiteral("select ID from T order by ID desc")), QStringLiteral("ID")),
              QStringList{"ID desc"});
    // what cannot be read in windows of its own order stays a whole read
    for (const char* sql : {"select first 5 ID from T", "select distinct ID from T", "select ID, count(*) from T group by ID",
                            "select ID from T union select ID from U", "select ID from T rows 3", "update T set A = 1",
                            "select ID from T with lock"})
        EXPECT_FALSE(PagedSql::Split(QString::fromLatin1(sql)).simple) << sql;
}

TEST(CsvTest, CellsQuotedNullsEmptyAndFormulasNeutralised)
{
    struct Case { QVariant v; QString out; };
    const QList<Case> cases = {
        {QVariant(QStringLiteral("Иван \"Ванката\"")), QStringLiteral("\"Иван \"\"Ванката\"\"\"")},
        {QVariant(), QStringLiteral("\"\"")},
        {QVariant(QString()), QStringLiteral("\"\"")},
        {QVariant(7), QStringLiteral("7")},
        {QVariant(12.5), QStringLiteral("12.5")},
        {QVariant(QDate(2024, 3, 5)), QStringLiteral("05.03.2024")},
        {QVariant(QStringLiteral("=SUM(A1)")), QStringLiteral("\"'=SUM(A1)\"")},
        {QVariant(QStringLiteral("+359 88")), QStringLiteral("\"'+359 88\"")},
        {QVariant(QStringLiteral("-5")), QStringLiteral("\"'-5\"")},
        {QVariant(QStringLiteral("@home")), QStringLiteral("\"'@home\"")},
        {QVariant(-5), QStringLiteral("-5")},   // a number stays a number
    };
    for (const Case& c : cases) EXPECT_EQ(GridExport::CsvCell(c.v), c.out) << c.out.toStdString();
}

TEST(CsvTest, FileNameFromCaption)
{
    // When the caption has a bracketed part, that part alone names the file. Without brackets the
    // whole caption is used, minus the double quotes, which Windows does not allow in file names.
    EXPECT_EQ(GridExport::CsvFileNameFromCaption(QStringLiteral("Договори [Всички създадени в периода от 1.3.2024 до 31.3.2024]")),
              QStringLiteral("Всички създадени в периода от 1.3.2024 до 31.3.2024.CSV"));
    EXPECT_EQ(GridExport::CsvFileNameFromCaption(QStringLiteral("Картотека \"Марки\"")), QStringLiteral("Картотека Марки.CSV"));
}

TEST(Win1251Test, BytesAndUnknownCharacters)
{
    // The expected literal is split in two because the hex escape would otherwise take the letter
    // a as another digit.
    EXPECT_EQ(GridExport::ToWin1251(QStringLiteral("Яa")), QByteArray("\xDF" "a"));
    // U+4E2D has no place in Windows-1251, so it becomes a question mark, or with the second
    // argument set a numeric character reference: 0x4E2D is 20013.
    EXPECT_EQ(GridExport::ToWin1251(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
    EXPECT_EQ(GridExport::ToWin1251(QStringLiteral("a\u4E2Db"), true), QByteArray("a&#20013;b"));
    EXPECT_EQ(GridExport::FromWin1251("\xC8\xE2\xE0\xED"), QStringLiteral("Иван"));
    // Four bytes encode to six characters and two padding signs, which are dropped. The explicit
    // length is needed because the data starts with a zero byte.
    EXPECT_EQ(GridExport::Base64NoPad(QByteArray("\x00\xFF\x10\x20", 4)), QStringLiteral("AP8QIA"));
    // Decoding stops at the first character outside the alphabet, so the text after the
    // exclamation mark adds no bytes.
    EXPECT_EQ(GridExport::FromBase64Lenient(QStringLiteral("AP8QIA!garbage")), QByteArray("\x00\xFF\x10\x20", 4));
}

// ---------------------------------------------------------------------------

TEST_F(Grid, FilterRewritesStatementAndCaptionAndRemoveFilterRestoresBoth)
{
    TBrandsRegister w(dm.get());
    w.show();
    ASSERT_TRUE(w.q->isOpen());
    const QString original = w.q->selectSQL();
    EXPECT_EQ(w.q->recordCount(), 5);

    TFilterBuilder f;
    f.Add(QStringLiteral("upper(NAME) like :NAME_PART"), {{QStringLiteral("NAME_PART"), QStringLiteral("%А%")}},
          QStringLiteral("марки с \"А\""));
    ASSERT_TRUE(w.ApplyFilter(f));
    // The condition takes the place of 1=1 inside the parentheses, so the register's own limit on
    // ID stays joined with "and" and cannot be widened by an "or" in the filter.
    EXPECT_TRUE(w.q->selectSQL().contains(QStringLiteral("where ((upper(NAME) like :NAME_PART)) and ID > 9000")));
    EXPECT_FALSE(w.q->selectSQL().contains(QStringLiteral("%А%")));   // the value is a parameter
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Марки [марки с \"А\"]"));
    EXPECT_TRUE(w.Filtered());
    EXPECT_TRUE(w.actnRemoveFilter->isEnabled());
    EXPECT_EQ(w.q->recordCount(), 4);   // all but "Бош"

    // a filter whose query fails leaves the one in force
    EXPECT_FALSE(w.SetFilter(QStringLiteral("NO_SUCH_COLUMN = 1"), QStringLiteral("грешен")));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Марки [марки с \"А\"]"));
    EXPECT_EQ(w.q->recordCount(), 4);

    EXPECT_THROW(w.SetParam(QStringLiteral("NOPE"), 1), FbError);
    // EXPECT_THROW does not hand over the exception, so the call is repeated to look at its
    // message.
    try {
        w.SetParam(QStringLiteral("NOPE"), 1);
    } catch (const FbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("SetDSParam:Parameter does not exist \"NOPE\""));
    }

    // Removing the filter must bring back (1=1) as well, or the next filter would have no spot to
    // go to.
    w.actnRemoveFilter->trigger();
    EXPECT_EQ(w.q->selectSQL(), original);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Марки"));
    EXPECT_EQ(w.WhereClause(), QStringLiteral("where (1=1)"));
    EXPECT_FALSE(w.Filtered());
    EXPECT_EQ(w.q->recordCount(), 5);
}

TEST_F(Grid, AClickSortsByThatColumnCtrlClickAddsAKeyAndRefreshKeepsIt)
{
    TBrandsRegister w(dm.get());
    w.show();
    w.q->locate(QStringLiteral("ID"), 9004);
    clickTitle(w.Grid, 1);                         // NAME ascending
    EXPECT_TRUE(w.q->selectSQL().endsWith(QStringLiteral("order by NAME ASC")));
    clickTitle(w.Grid, 0, Qt::ControlModifier);    // ID added as the second key
    EXPECT_TRUE(w.q->selectSQL().endsWith(QStringLiteral("order by NAME ASC, ID ASC")));
    EXPECT_EQ(w.SortFields(), QStringList({"NAME", "ID"}));
    clickTitle(w.Grid, 0, Qt::ControlModifier);    // the second key turns, the first stays
    EXPECT_TRUE(w.q->selectSQL().endsWith(QStringLiteral("order by NAME ASC, ID DESC")));
    clickTitle(w.Grid, 0);                         // a plain click: ID alone
    EXPECT_TRUE(w.q->selectSQL().endsWith(QStringLiteral("order by ID ASC")));
    EXPECT_EQ(w.SortFields(), QStringList({"ID"}));
    clickTitle(w.Grid, 0);                         // again: the other way
    EXPECT_TRUE(w.q->selectSQL().endsWith(QStringLiteral("order by ID DESC")));
    clickTitle(w.Grid, 1);                         // NAME alone, ascending
    clickTitle(w.Grid, 1);                         // NAME descending
    EXPECT_TRUE(w.q->selectSQL().endsWith(QStringLiteral("order by NAME DESC")));
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return a > b; });
    EXPECT_EQ(w.namesInOrder(), expected);
    EXPECT_EQ(w.q->field(QStringLiteral("ID")).toInt(), 9004);   // the position survives the reorder
    EXPECT_TRUE(w.Model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().contains(QStringLiteral("\u25BC")));
    EXPECT_FALSE(w.Model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().contains(QStringLiteral("\u25B2")));
    EXPECT_EQ(w.Model->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    w.actnRefresh->trigger();
    EXPECT_EQ(w.namesInOrder(), expected);
    EXPECT_EQ(w.q->field(QStringLiteral("ID")).toInt(), 9004);
}

TEST(SortKeysTest, AClickTakesTheColumnAloneCtrlClickAddsOrTurnsAKey)
{
    using K = TfrmBaseGridForm::SortKeys;
    const auto A = Qt::AscendingOrder, D = Qt::DescendingOrder;
    struct Case { K before; const char* field; bool add; K after; };
    const Case cases[] = {
        {{}, "NAME", false, {{"NAME", A}}},
        {{{"NAME", A}}, "NAME", false, {{"NAME", D}}},
        {{{"NAME", D}}, "name", false, {{"NAME", A}}},
        {{{"NAME", A}, {"ID", D}}, "NAME", false, {{"NAME", D}}},     // the first key turns, the others go
        {{{"NAME", A}, {"ID", D}}, "ID", false, {{"ID", A}}},         // another column: alone, ascending
        {{}, "ID", true, {{"ID", A}}},
        {{{"NAME", A}}, "ID", true, {{"NAME", A}, {"ID", A}}},
        {{{"NAME", A}, {"ID", A}}, "ID", true, {{"NAME", A}, {"ID", D}}},
        {{{"NAME", A}, {"ID", D}}, "NAME", true, {{"NAME", D}, {"ID", D}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TfrmBaseGridForm::ClickedSortKeys(c.before, QString::fromLatin1(c.field), c.add), c.after)
            << c.field << (c.add ? " +ctrl" : "");
}

TEST_F(Grid, SearchThroughTheDialogMovesToTheRecordAndAMissKeepsThePosition)
{
    TBrandsRegister w(dm.get());
    w.show();
    EXPECT_FALSE(w.actnFindNext->isEnabled());
    // The handler is prepared before the click, because the click opens the dialog and the checks
    // after it already expect the finished search.
    WhenModal<TfrmSearchAct>([](TfrmSearchAct* d) {
        d->cbText->lineEdit()->clear();
        // "ест" stands in the middle of "Веста" and in no other name, so the search has to match
        // inside the text and has a single possible result.
        TypeText(d->cbText->lineEdit(), QStringLiteral("ест"));
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(w.btnFind, Qt::LeftButton);
    EXPECT_EQ(w.q->field(QStringLiteral("NAME")).toString(), QStringLiteral("Веста"));
    // The grid's cursor and the data set's record are separate positions and must agree after a
    // search.
    EXPECT_EQ(w.Grid->currentIndex().row(), w.q->currentIndex());
    EXPECT_TRUE(w.FindMatched());
    EXPECT_TRUE(w.actnFindNext->isEnabled());
    EXPECT_EQ(w.SearchHistory().value(0), QStringLiteral("ест"));

    w.actnFindNext->trigger();   // no other
    EXPECT_EQ(lastNotice(&w), QStringLiteral("Друг такъв запис не е намерен!"));
    EXPECT_EQ(w.q->field(QStringLiteral("NAME")).toString(), QStringLiteral("Веста"));
    // A search that finds nothing more disables the action, so it cannot be repeated in vain.
    EXPECT_FALSE(w.actnFindNext->isEnabled());

    // Starts the failing search from a known row, so that the kept position can be checked.
    w.q->locate(QStringLiteral("ID"), 9002);
    WhenModal<TfrmSearchAct>([](TfrmSearchAct* d) {
        EXPECT_EQ(d->cbText->currentText(), QStringLiteral("ест"));   // the history comes first
        d->cbText->lineEdit()->setText(QStringLiteral("няма го никъде"));
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    w.actnFind->trigger();
    EXPECT_EQ(lastNotice(&w), QStringLiteral("Такъв запис не е намерен!"));
    EXPECT_EQ(w.q->field(QStringLiteral("ID")).toInt(), 9002);
    // The unsuccessful text is remembered too and goes ahead of the earlier one.
    EXPECT_EQ(w.SearchHistory().mid(0, 2), QStringList({"няма го никъде", "ест"}));
}

TEST_F(Grid, PickingModeCaptionAndResult)
{
    {
        TBrandsRegister w(dm.get());
        w.ShowPickButton = true;
        w.CanEdit = w.CanInsert = w.CanDelete = false;
        // Call parameters are keyed by the register's SettingsPrefix and have to be there before
        // exec, during which the window acts on them. POS together with KEY asks it to open on the
        // record 9003.
        PutCallParam(QStringLiteral("TESTBR::RETURN_SELECTION"), QStringLiteral("1"));
        PutCallParam(QStringLiteral("TESTBR::SHOWCMD"), QStringLiteral("POS"));
        PutCallParam(QStringLiteral("TESTBR::KEY"), 9003);
        QString caption;
        bool pickVisible = false;
        // exec blocks until the window closes, so the timer works from inside it. Caption and
        // button are recorded while the window is up, because they are checked only afterwards.
        QTimer::singleShot(100, &w, [&] {
            caption = w.windowTitle();
            pickVisible = w.btnPick->isVisible();
            QTest::mouseClick(w.btnPick, Qt::LeftButton);
        });
        EXPECT_EQ(w.exec(), QDialog::Accepted);
        EXPECT_EQ(caption, QStringLiteral("Марки [избор]"));
        EXPECT_TRUE(pickVisible);
        // The picked key is handed back under the same prefix; -1 is the default if nothing was
        // put there.
        EXPECT_EQ(TakeCallParam(QStringLiteral("TESTBR::SELECTION"), -1).toInt(), 9003);
    }
    {
        // closed without picking: nothing on the board; an unknown key keeps the position
        TBrandsRegister w(dm.get());
        w.ShowPickButton = true;
        PutCallParam(QStringLiteral("TESTBR::RETURN_SELECTION"), QStringLiteral("1"));
        PutCallParam(QStringLiteral("TESTBR::SHOWCMD"), QStringLiteral("POS"));
        // No brand has this ID, so the register stays on its first row, 9001.
        PutCallParam(QStringLiteral("TESTBR::KEY"), 123456);
        int current = -1;
        QTimer::singleShot(100, &w, [&] {
            current = w.q->field(QStringLiteral("ID")).toInt();
            w.actnExit->trigger();
        });
        w.exec();
        EXPECT_EQ(current, 9001);
        EXPECT_EQ(TakeCallParam(QStringLiteral("TESTBR::SELECTION"), -1).toInt(), -1);
    }
}

TEST_F(Grid, DeleteIsRefusedOrConfirmed)
{
    TBrandsRegister w(dm.get());
    w.show();
    w.q->locate(QStringLiteral("ID"), 9002);
    w.refuse = true;
    w.actnDelete->trigger();
    EXPECT_TRUE(messages.isEmpty());   // refused before the question
    EXPECT_EQ(brandCount(names[1]), 1);
    w.refuse = false;
    // With the answer no, neither BeforeDelete nor the delete statement may run. The refused
    // attempt left no message, so the question is at index 0.
    answer = mrNo;
    w.actnDelete->trigger();
    EXPECT_EQ(messages.value(0), QStringLiteral("Моля, потвърдете изтриване!"));
    EXPECT_EQ(w.beforeDeletes, 0);
    EXPECT_EQ(brandCount(names[1]), 1);
    answer = mrYes;
    w.actnDelete->trigger();
    EXPECT_EQ(w.beforeDeletes, 1);
    // The row has to be gone from the table as well as from the data set, whose count is checked
    // next.
    EXPECT_EQ(brandCount(names[1]), 0);
    EXPECT_EQ(w.q->recordCount(), 4);
}

namespace {
// A register that shows sums under its grid, as the contracts register does.
class TSumsRegister : public TIBGridForm {
public:
    QList<TSumLine> SumsUnderGrid() override { return {{QStringLiteral("Сума във всички активни договори:"), 1234.5}}; }
};
} // namespace

// UTF-8 with a byte-order mark (Excel and every Linux tool read it as such),
// the cells as the grid shows them, the register's sums under the rows.
TEST_F(Grid, CsvExportWritesUtf8WithAByteOrderMarkAsTheGridShowsAndTheSumsUnderIt)
{
    TSumsRegister w;
    w.setWindowTitle(QStringLiteral("Справка [Тест \"А\"]"));
    TDataSet* ds = dm->NewDataSet(QStringLiteral(
        "select cast('Иван \"Ванката\"' as varchar(40)) as NAME, cast(null as varchar(10)) as EMPTY, "
        "cast(12.5 as double precision) as AMOUNT, 7 as CNT, cast('=SUM(A1)' as varchar(20)) as F from RDB$DATABASE "
        "union all select 'Петър', '', -3, 0, '-5' from RDB$DATABASE"), &w);
    w.SetQuery(ds);
    w.AddColumn(QStringLiteral("NAME"), QStringLiteral("Име"));
    w.AddColumn(QStringLiteral("EMPTY"), QStringLiteral("Празно"));
    w.AddColumn(QStringLiteral("AMOUNT"), QStringLiteral("Сума"), Fmt::Money);
    w.AddColumn(QStringLiteral("CNT"), QStringLiteral("Брой"));
    w.AddColumn(QStringLiteral("F"), QStringLiteral("Формула"));
    w.AddColumn(QStringLiteral("CNT"), QStringLiteral("Скрита"), Fmt::Auto, 0, false);
    w.show();
    ASSERT_EQ(ds->recordCount(), 2);
    dm->WriteConfig(QStringLiteral("CSV_COLUMN_DELIMITER"), QStringLiteral(";"));

    QString asked;
    TfrmBaseGridForm::SaveDialogHook = [&](const QString&, const QString& fn, const QString&) {
        asked = fn;
        return dir.filePath(QStringLiteral("out.csv"));
    };
    answer = mrNo;
    w.actnExportCSV->trigger();
    EXPECT_TRUE(asked.endsWith(QStringLiteral("CSV_REPORTS/Тест А.CSV"))) << asked.toStdString();
    EXPECT_EQ(messages.value(0), QStringLiteral("Справката е експортирана. Желаете ли да отворите файла в excel?"));
    QFile f(dir.filePath(QStringLiteral("out.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString expected = QStringLiteral(
        "\"Име\";\"Празно\";\"Сума\";\"Брой\";\"Формула\"\r\n"
        "\"Иван \"\"Ванката\"\"\";\"\";12.5;7;\"'=SUM(A1)\"\r\n"
        "\"Петър\";\"\";-3;0;\"'-5\"\r\n"
        "\r\n"
        "\"Сума във всички активни договори:\";1234.50");
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), expected);
    EXPECT_EQ(bytes.mid(3, 3), QByteArray("\"\xD0\x98"));   // "И" in UTF-8 right after the mark
    EXPECT_FALSE(bytes.endsWith("\r\n"));
    // a standard tool reads it as UTF-8 text
    QProcess file;
    file.start(QStringLiteral("file"), {QStringLiteral("-b"), dir.filePath(QStringLiteral("out.csv"))});
    if (file.waitForFinished(10000) && file.exitCode() == 0)
        EXPECT_TRUE(QString::fromUtf8(file.readAllStandardOutput()).contains(QStringLiteral("UTF-8"))) << "file says otherwise";
}

TEST_F(Grid, XmlExportWritesBlobsAsBase64InWindows1251)
{
    TIBGridForm w;
    TDataSet* ds = dm->NewDataSet(QStringLiteral(
        "select cast('Име & <Фамилия>' as varchar(40)) as NAME, cast(x'00FF1020' as blob sub_type binary) as DATA, "
        "cast(2.5 as double precision) as AMOUNT, cast(null as integer) as NOTHING from RDB$DATABASE"), &w);
    w.SetQuery(ds);
    for (const char* f : {"NAME", "DATA", "AMOUNT", "NOTHING"}) w.AddColumn(QString::fromLatin1(f), QString::fromLatin1(f));
    w.show();
    const QString fn = dir.filePath(QStringLiteral("out.xml"));
    ASSERT_TRUE(w.ExportXml(ds, fn));
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Markup characters in text are escaped, the blob is unpadded Base64, and a null becomes an
    // empty element instead of being left out.
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root><data><row>"
        "<NAME>Име &amp; &lt;Фамилия&gt;</NAME><DATA>AP8QIA</DATA><AMOUNT>2.5</AMOUNT><NOTHING/>"
        "</row></data></root>\r\n");
    EXPECT_EQ(f.readAll(), GridExport::ToWin1251(expected));

    // With a pointer to name and value pairs the document gets an info block ahead of the data;
    // the export above has none.
    GridExport::NameValues info{{QStringLiteral("start_period"), QStringLiteral("1.3.2024")}};
    const QByteArray withInfo = GridExport::XmlDocument(*ds, {QStringLiteral("NAME")}, &info);
    EXPECT_TRUE(withInfo.contains("<root><info><start_period>1.3.2024</start_period></info><data>"));
}

TEST_F(Grid, LayoutIsRestoredOnlyForTheSameVersion)
{
    QString saved;
    {
        TBrandsRegister w(dm.get());
        w.GridLayoutVersion = 3;
        w.show();
        w.Grid->horizontalHeader()->moveSection(1, 0);
        w.Grid->setColumnWidth(1, 123);   // now the first on screen (the last one stretches)
        w.close();
        // in the register's own section of the settings file
        ASSERT_NE(w.Settings(), nullptr);
        EXPECT_FALSE(w.Settings()->SectionPath().isEmpty());
        saved = w.Settings()->ReadString(QStringLiteral("grid_layout_v2(Grid)"), QString());
        EXPECT_EQ(w.Settings()->ReadInteger(QStringLiteral("grid_layout_version"), 0), 3);
        EXPECT_FALSE(saved.isEmpty());
        EXPECT_FALSE(saved.contains(u'='));
    }
    {
        TBrandsRegister w(dm.get());
        w.GridLayoutVersion = 3;
        w.show();
        EXPECT_EQ(w.Grid->columnWidth(1), 123);
        EXPECT_EQ(w.VisibleColumns(), QList<int>({1, 0}));
    }
    {
        TBrandsRegister w(dm.get());
        w.GridLayoutVersion = 4;   // a new release of the register
        w.show();
        EXPECT_EQ(w.VisibleColumns(), QList<int>({0, 1}));
    }
}

TEST_F(Grid, FooterSumsAndRowColours)
{
    TBrandsRegister w(dm.get());
    // An invalid QColor means that the row has no colour of its own; the model then returns no
    // background at all, as the check on row 0 shows.
    w.SetRowColor([](const TDataSet& ds, int row) {
        return ds.value(row, ds.fieldIndex(QStringLiteral("ID"))).toInt() == 9002 ? QColor(Qt::red) : QColor();
    });
    w.Model->Column(0).footer = TGridColumn::Footer::Sum;
    w.Model->Column(1).footer = TGridColumn::Footer::Count;
    w.show();
    QCoreApplication::processEvents();
    // 9001 + 9002 + 9003 + 9004 + 9005 = 45015.
    EXPECT_EQ(w.Model->FooterText(0), QStringLiteral("45015"));
    EXPECT_EQ(w.Model->FooterText(1), QStringLiteral("5"));
    // Row 1 is the brand 9002. The colour belongs to the whole row, so it is found in the NAME
    // column although the rule looks at ID.
    EXPECT_EQ(w.Model->data(w.Model->index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(w.Model->data(w.Model->index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_EQ(w.Model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Марка\nИме"));
}

// ---------------------------------------------------------------------------
// The towns and brands lists through their windows.

QLineEdit* cellEditor(QTableView* grid)
{
    // Hidden line edits are passed over, since an editor that was closed may still be a child of
    // the grid. Null means that no cell is being edited.
    for (QLineEdit* e : grid->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
    return nullptr;
}

void typeIntoCell(QTableView* grid, const QString& text)
{
    QLineEdit* e = cellEditor(grid);
    // Leaves this helper alone, not the calling test, which carries on and fails at its next
    // check.
    ASSERT_NE(e, nullptr);
    e->setText(text);
    QTest::keyClick(e, Qt::Key_Return);
    // Leaving the editor may queue further events; the second pass gives those their turn before
    // the caller looks at the database.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST_F(Grid, TownsListAddEditDeleteSearchSort)
{
    auto towns = [this](const QString& n) {
        return dm->SelectValue(QStringLiteral("select count(*) from CITIES where NAME = :N"), {{QStringLiteral("N"), n}}).toInt();
    };
    // The window works directly on the data module's shared qCities and not on a copy, so the test
    // can follow its record and statement there.
    TfrmList w(dm->qCities, CitiesListSpec());
    w.SetSettingsSection(QStringLiteral("lists"));
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Картотека \"Населени места\""));
    EXPECT_TRUE(w.btnFind->isVisible());
    EXPECT_TRUE(w.btnPrint->isVisible());
    EXPECT_FALSE(w.btnFilter->isVisible());

    w.actnInsert->trigger();
    typeIntoCell(w.Grid, QStringLiteral("Аксаково"));
    EXPECT_EQ(towns(QStringLiteral("Аксаково")), 1);
    w.actnInsert->trigger();
    typeIntoCell(w.Grid, QStringLiteral("Ямбол-тест"));
    EXPECT_EQ(towns(QStringLiteral("Ямбол-тест")), 1);

    ASSERT_TRUE(dm->qCities->locate(QStringLiteral("NAME"), QStringLiteral("Аксаково")));
    w.actnEdit->trigger();
    typeIntoCell(w.Grid, QStringLiteral("Аксаково-ново"));
    EXPECT_EQ(towns(QStringLiteral("Аксаково")), 0);
    EXPECT_EQ(towns(QStringLiteral("Аксаково-ново")), 1);

    // The search text is in lower case and partial, while the stored name starts with a capital.
    EXPECT_TRUE(w.Find(QStringLiteral("ямбол-т"), {QStringLiteral("NAME")}));
    EXPECT_EQ(dm->qCities->field(QStringLiteral("NAME")).toString(), QStringLiteral("Ямбол-тест"));

    clickTitle(w.Grid, 0);   // ascending
    clickTitle(w.Grid, 0);   // descending
    EXPECT_TRUE(dm->qCities->selectSQL().endsWith(QStringLiteral("ORDER BY NAME DESC")));
    // The first row is compared with the database's own answer, so the test holds for whatever
    // towns the shop database contains and however it collates them.
    const QString firstDb = dm->SelectValue(QStringLiteral("select first 1 NAME from CITIES order by NAME desc")).toString();
    EXPECT_EQ(dm->qCities->value(0, 0).toString(), firstDb);

    ASSERT_TRUE(dm->qCities->locate(QStringLiteral("NAME"), QStringLiteral("Аксаково-ново")));
    w.actnDelete->trigger();
    EXPECT_EQ(towns(QStringLiteral("Аксаково-ново")), 0);

    w.close();
    // the shared lookup gets its own order back
    EXPECT_EQ(dm->qCities->selectSQL(), QStringLiteral("select * from CITIES ORDER BY NAME"));
}

// A town typed in place that the database refuses: the operator reads what to do in
// Bulgarian, the engine's words stay in the details, and the typed row is not lost.
TEST_F(Grid, TownsListTellsWhyATypedTownIsRefused)
{
    // lead is a phrase the operator must read in the message, engine a fragment of the database's
    // text that belongs in the details.
    struct Case { const char* name; QString typed; const char* lead; const char* engine; };
    const Case cases[] = {
        {"duplicate town", QStringLiteral("Габрово-тест"), "Такъв запис вече съществува", "PK_CITIES"},
        {"town too long", QString(41, QChar(u'Я')), "твърде дълга", "truncation"},
    };
    dm->ExecSQL(QStringLiteral("insert into CITIES (NAME) values ('Габрово-тест')"));
    // The row was inserted past the data set, which has to read the table again to show it.
    dm->qCities->reopen();
    TfrmList w(dm->qCities, CitiesListSpec());
    w.SetSettingsSection(QStringLiteral("lists"));
    w.show();
    const int before = dm->SelectValue(QStringLiteral("select count(*) from CITIES")).toInt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook keeps appending, so both lists are emptied to make index 0 belong to this case.
        messages.clear();
        details.clear();
        w.actnInsert->trigger();
        typeIntoCell(w.Grid, c.typed);
        // Fatal, because the next lines index the lists. The hook adds to both at once, so one
        // size stands for the two.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.lead))) << messages[0].toStdString();
        EXPECT_FALSE(messages[0].contains(QStringLiteral("violation"))) << messages[0].toStdString();
        EXPECT_TRUE(details[0].contains(QString::fromUtf8(c.engine), Qt::CaseInsensitive)) << details[0].toStdString();
        // After the refusal the data set must still be in the middle of the insert with the typed
        // text in place, so the operator can correct it.
        EXPECT_EQ(dm->qCities->state(), TDataSet::State::Insert);
        EXPECT_EQ(dm->qCities->field(QStringLiteral("NAME")).toString(), c.typed);
        // Gives up the pending row so that the next case can start an insert of its own.
        dm->qCities->cancel();
    }
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from CITIES")).toInt(), before);
    w.close();
}

TEST_F(Grid, BrandsListAddEditDeleteAndRefusesABrandInUse)
{
    TfrmList w(dm->qBrands, BrandsListSpec());
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Картотека \"Марки\""));
    w.actnInsert->trigger();
    typeIntoCell(w.Grid, QStringLiteral("Самсунг-тест"));
    ASSERT_EQ(brandCount(QStringLiteral("Самсунг-тест")), 1);
    // Only the name was typed, so a positive ID shows that the key was supplied along the way.
    const int id = dm->SelectValue(QStringLiteral("select ID from BRANDS where NAME = 'Самсунг-тест'")).toInt();
    EXPECT_GT(id, 0);

    // Edits the row just inserted without locating it, so the insert has to leave the cursor
    // there.
    w.actnEdit->trigger();
    typeIntoCell(w.Grid, QStringLiteral("Самсунг-2"));
    EXPECT_EQ(brandCount(QStringLiteral("Самсунг-2")), 1);

    // used by a pledge template: not deleted
    dm->ExecSQL(QStringLiteral("insert into GOODS_TEMPLATES (ID, NAME, ITEM_CATEGORY, ITEM_DESCRIPTION, OWN_DAYS, BRAND_ID) "
                               "values (777, 'т', 1, 'т', 30, :B)"), {{QStringLiteral("B"), id}});
    ASSERT_TRUE(dm->qBrands->locate(QStringLiteral("ID"), id));
    w.actnDelete->trigger();
    // The refusal comes in place of the question. Messages are not cleared in this test, so the
    // confirmation that follows has index 1.
    EXPECT_EQ(messages.value(0), QStringLiteral("Марката се използва и не може да бъде изтрита!"));
    EXPECT_EQ(brandCount(QStringLiteral("Самсунг-2")), 1);

    // Once the template is gone, nothing refers to the brand and the same action goes through.
    dm->ExecSQL(QStringLiteral("delete from GOODS_TEMPLATES where ID = 777"));
    w.actnDelete->trigger();
    EXPECT_EQ(messages.value(1), QStringLiteral("Моля, потвърдете изтриване!"));
    EXPECT_EQ(brandCount(QStringLiteral("Самсунг-2")), 0);

    EXPECT_TRUE(w.Find(QStringLiteral("весТ"), {QStringLiteral("NAME")}));
    EXPECT_EQ(dm->qBrands->field(QStringLiteral("NAME")).toString(), QStringLiteral("Веста"));
    clickTitle(w.Grid, 1);
    clickTitle(w.Grid, 1);
    EXPECT_TRUE(dm->qBrands->selectSQL().endsWith(QStringLiteral("order by NAME DESC")));
    // Sorting downwards reorders the rows, but the brand found before the clicks stays current.
    EXPECT_EQ(dm->qBrands->field(QStringLiteral("NAME")).toString(), QStringLiteral("Веста"));
}

// ---------------------------------------------------------------------------
// Upload against a small server on the loopback answering 200, then 500.

class TinyHttpServer : public QObject {
public:
    // The statuses are used up in order, one per request; after the last one the server answers
    // 500. It lives on the test's own thread, so it can reply only while the upload keeps the
    // event loop turning.
    explicit TinyHttpServer(QList<int> statuses) : m_statuses(std::move(statuses))
    {
        // Port 0 lets the system pick a free port, which port() reports, so parallel runs do not
        // collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Each connection has its own buffer, because a request can arrive in several
                // pieces. It is released when the socket is destroyed.
                auto* buf = new QByteArray;
                connect(s, &QObject::destroyed, [buf] { delete buf; });
                connect(s, &QTcpSocket::readyRead, this, [this, s, buf] {
                    buf->append(s->readAll());
                    const int end = int(buf->indexOf("\r\n\r\n"));
                    if (end < 0) return;
                    // The lower-case copy serves the header search alone; requests keeps the
                    // original bytes, which the test compares.
                    const QByteArray head = buf->left(end).toLower();
                    const int cl = int(head.indexOf("content-length:"));
                    // 15 is the length of "content-length:", and the number runs from there to the
                    // carriage return. Without the header the body counts as empty.
                    const int len = cl < 0 ? 0 : head.mid(cl + 15, head.indexOf('\r', cl) - cl - 15).trimmed().toInt();
                    // Waits until the blank line and the whole body are there: with end at 200 and
                    // a body of 50, that is 254 bytes. Answering earlier would record half a
                    // request.
                    if (buf->size() < end + 4 + len) return;
                    requests << *buf;
                    const int status = m_statuses.isEmpty() ? 500 : m_statuses.takeFirst();
                    const QByteArray body = status == 200 ? QByteArray("OK") : QByteArray("error");
                    s->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Internal Server Error")
                             + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                    buf->clear();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> requests;

private:
    QTcpServer m_server;
    QList<int> m_statuses;
};

TEST_F(Grid, UploadSucceedsOn200AndFailsOn500AndNeedsHttpsByDefault)
{
    TinyHttpServer server({200, 500});
    const QString url = QStringLiteral("http://127.0.0.1:%1/upload").arg(server.port());
    TBrandsRegister w(dm.get());
    w.show();

    // No address is configured yet, so the upload must stop at a message, before any request. The
    // argument true permits plain http, which the local server needs.
    EXPECT_FALSE(w.UploadXml(true));
    EXPECT_EQ(messages.value(0),
              QStringLiteral("Не е настроен адрес за изпращане! Въведете такъв в настройки, за да ползвате функцията."));

    dm->WriteConfig(QStringLiteral("webrep_post_action"), url);
    dm->WriteConfig(QStringLiteral("webrep_post_field"), QStringLiteral("datafile"));
    dm->WriteConfig(QStringLiteral("webrep_post_keyfield"), QStringLiteral("shop_key"));
    dm->WriteConfig(QStringLiteral("webrep_post_keyvalue"), QStringLiteral("K-17"));
    dm->WriteConfig(QStringLiteral("webrep_post_context"), QStringLiteral("ctx"));
    messages.clear();

    EXPECT_TRUE(w.UploadXml(true));
    EXPECT_EQ(messages.value(0), QStringLiteral("Данните бяха изпратени успешно."));
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray req = server.requests[0];
    EXPECT_TRUE(req.startsWith("POST /upload"));
    // The context part carries the register's SettingsPrefix, so the receiver can tell which
    // register the data came from.
    EXPECT_TRUE(req.contains("name=\"ctx\"\r\n\r\nTESTBR"));
    EXPECT_TRUE(req.contains("name=\"shop_key\"\r\n\r\nK-17"));
    EXPECT_TRUE(req.contains("name=\"datafile\"; filename=\"export.xml\""));
    EXPECT_TRUE(req.contains("Content-Type: text/xml"));
    // The file travels in Windows-1251, so the name is converted before it is looked for in the
    // raw request.
    EXPECT_TRUE(req.contains(GridExport::ToWin1251(QStringLiteral("<NAME>Веста</NAME>"))));

    messages.clear();
    EXPECT_FALSE(w.UploadXml(true));
    EXPECT_EQ(messages.value(0),
              QStringLiteral("Възникна проблем при изпращане на данните! Моля пробвайте отново след известно време."));

    // plain http is refused unless asked for
    messages.clear();
    // The address is still http, and the count stays at two: the refusal comes before anything is
    // sent.
    EXPECT_FALSE(w.UploadXml(false));
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_FALSE(messages.value(0).isEmpty());
}

// A server on its own thread (the upload blocks the calling one) that answers
// every request with a body of the given size.
class BlockingHttpServer {
public:
    explicit BlockingHttpServer(qint64 bodySize)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed structure leaves the port at 0, so the system picks one and getsockname reads
        // it back. Listening starts before the thread does, so a client can connect as soon as the
        // constructor returns.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Serves a single connection and then ends, so each request needs a server object of its
        // own.
        m_thread = std::thread([this, bodySize] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0) return;
            QByteArray req;
            char buf[4096];
            // the whole request first: closing on unread data would reset the connection
            qint64 need = -1;
            while (need < 0 || req.size() < need) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, n);
                const qsizetype end = req.indexOf("\r\n\r\n");
                if (need < 0 && end >= 0) {
                    const QByteArray head = req.left(end).toLower();
                    const qsizetype cl = head.indexOf("content-length:");
                    const qsizetype eol = head.indexOf('\r', cl);
                    // The total is known once the headers are complete: their length, four bytes
                    // for the blank line, and the announced body. Until then need stays at -1 and
                    // the loop keeps reading.
                    need = end + 4 + (cl < 0 ? 0 : head.mid(cl + 15, (eol < 0 ? head.size() : eol) - cl - 15).trimmed().toLongLong());
                }
            }
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodySize)
                                    + "\r\nConnection: close\r\n\r\n";
            ::send(c, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
            // The body goes out in pieces of 64 KiB with the last one trimmed: 1000 bytes take one
            // short piece, 3 MiB take 48. MSG_NOSIGNAL turns a connection closed by the client
            // into an error result instead of a signal that would end the process.
            const QByteArray chunk(64 * 1024, 'x');
            for (qint64 sent = 0; sent < bodySize; sent += chunk.size())
                if (::send(c, chunk.constData(), size_t(std::min<qint64>(chunk.size(), bodySize - sent)), MSG_NOSIGNAL) <= 0)
                    break;   // the client gave up
            ::close(c);
        });
    }
    ~BlockingHttpServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        // On Linux the shutdown wakes a thread still waiting in accept, so the join returns even
        // if no client came. The descriptor is closed after the join, when the thread no longer
        // uses it.
        m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

TEST(HttpUploadAnswer, AnAnswerPastTheCapIsCutOffAsAnError)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("export.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<x/>");
    f.close();
    struct Case { qint64 body; bool accepted; };
    // The limit in the expected message is 1024 KiB: 1000 bytes pass, 3 MiB do not.
    for (const Case c : {Case{1000, true}, Case{3 * 1024 * 1024, false}}) {
        SCOPED_TRACE(c.body);
        BlockingHttpServer server(c.body);
        THttpUploadRequest req;
        req.url = QStringLiteral("http://127.0.0.1:%1/upload").arg(server.port());
        req.fileField = QStringLiteral("datafile");
        req.filePath = f.fileName();
        req.allowPlainHttp = true;
        const THttpUploadResult res = HttpUpload(req);
        EXPECT_EQ(res.Success(), c.accepted) << res.error.toStdString();
        // Checked for both cases: the result of a refused answer must stay within the cap as well.
        EXPECT_LE(res.body.size(), req.maxResponseBytes);
        if (!c.accepted) {
            EXPECT_TRUE(res.error.startsWith(QStringLiteral("Отговорът на сървъра е по-дълъг от 1024 KiB")))
                << res.error.toStdString();
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Column widths, CSV titles and printing of a register

TEST(CsvTest, StackedTitlesBecomeOneLineOfWords)
{
    // Bars become spaces and each part is trimmed, so "Лихва| %" gives "Лихва %" with a single
    // space. A title of blanks ends up empty.
    struct Case { const char* title; const char* text; };
    const Case cases[] = {
        {"Име", "Име"},
        {"Залогодател|Име", "Залогодател Име"},
        {"Лихви и Такси|Лихва| %", "Лихви и Такси Лихва %"},
        {"Лихви и Такси|Общо лв.", "Лихви и Такси Общо лв."},
        {" ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridExport::HeaderText(QString::fromUtf8(c.title)), QString::fromUtf8(c.text)) << c.title;
}

namespace {
// Rows of a register made by the engine itself: n rows of long names and addresses.
QString longRowsSql(int n)
{
    // The recursion counts from 1 to n, so n has to stay below Firebird's limit of 1024 levels.
    // NAME and ADDR contain the row number, which lets a test look for one particular row in the
    // output.
    return QStringLiteral(
        "with recursive N(I) as (select 1 from RDB$DATABASE union all select I + 1 from N where I < %1) "
        "select I as ID, cast('Александър Ангелов Александров ' || I as varchar(60)) as NAME, "
        "cast('85010' || (10000 + I) as varchar(10)) as EGN, "
        "cast('гр. София, ул. Граф Игнатиев № ' || I || ', ет. 3, ап. 12' as varchar(80)) as ADDR, "
        "cast('Златен пръстен с камък, 14 карата, 3.2 г' as varchar(80)) as ITEM, "
        "cast(I * 12.5 as double precision) as AMOUNT, dateadd(I day to date '2024-03-15') as D from N").arg(n);
}

// Returns standard output only. A program that cannot be started gives an empty string, so its
// absence shows up as a failed match in the caller.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST_F(Grid, FirstWidthsFollowTheDataAndALongTextIsCapped)
{
    TIBGridForm w;
    TDataSet* ds = dm->NewDataSet(longRowsSql(20), &w);
    w.SetQuery(ds);
    // The widths given here are wrong on purpose: too narrow for the name, far too wide for the
    // number. The checks below show that the data decides.
    w.AddColumn(QStringLiteral("NAME"), QStringLiteral("Залогодател|Име"), Fmt::Text, 40);
    w.AddColumn(QStringLiteral("ID"), QStringLiteral("Код"), Fmt::Integer, 300);
    w.AddColumn(QStringLiteral("ITEM"), QStringLiteral("Описание"), Fmt::Text, 90);
    w.AddColumn(QStringLiteral("AMOUNT"), QStringLiteral("Сума"), Fmt::Money, 90);
    const QFontMetrics fm(w.Grid->font());
    // the cap lets the longest name through but not the longer description
    const int cap = fm.horizontalAdvance(QStringLiteral("Александър Ангелов Александров 20")) + 1;
    w.DataWidthCap = cap;
    w.show();
    // Opens the data set unless showing the window has already done so.
    if (!ds->isOpen()) ds->open();
    ASSERT_EQ(ds->recordCount(), 20);
    // the name is shown whole, the number column shrinks to its texts,
    // the long description stops at the cap
    EXPECT_GE(w.Grid->columnWidth(0), fm.horizontalAdvance(QStringLiteral("Александър Ангелов Александров 20")));
    EXPECT_LT(w.Grid->columnWidth(1), 300);
    EXPECT_GE(w.Grid->columnWidth(1), fm.horizontalAdvance(QStringLiteral("20")));
    // The description is cut on screen, so its column is narrower than its text. Its exact width
    // is the cap plus a margin of two average characters.
    EXPECT_LT(w.Grid->columnWidth(2), fm.horizontalAdvance(w.Model->CellText(0, 2)));
    EXPECT_EQ(w.Grid->columnWidth(2), cap + fm.averageCharWidth() * 2);
    // The static helper must give the same width from the title and one text, which ties the
    // grid's result to the shared calculation.
    EXPECT_EQ(w.Grid->columnWidth(2),
              TfrmBaseGridForm::DataWidth(QFontMetrics(w.Grid->horizontalHeader()->font()), fm, QStringLiteral("Описание"),
                                          {w.Model->CellText(0, 2)}, cap));
}

TEST_F(Grid, PrintedRegisterIsLandscapeScaledWithTitlesAndNumbersOnEveryPage)
{
    TIBGridForm w;
    w.setWindowTitle(QStringLiteral("Договори"));
    TDataSet* ds = dm->NewDataSet(longRowsSql(300), &w);
    w.SetQuery(ds);
    // 30 is too narrow for the contents of these columns; the printout must size them itself, as
    // the check for cut cells shows.
    w.AddColumn(QStringLiteral("ID"), QStringLiteral("Заложен билет №"), Fmt::Integer, 30);
    w.AddColumn(QStringLiteral("NAME"), QStringLiteral("Залогодател|Име"), Fmt::Text, 30);
    w.AddColumn(QStringLiteral("EGN"), QStringLiteral("Залогодател|ЕГН"), Fmt::Text, 30);
    w.AddColumn(QStringLiteral("ADDR"), QStringLiteral("Залогодател|Адрес"), Fmt::Text, 30);
    w.AddColumn(QStringLiteral("ITEM"), QStringLiteral("Описание на залога"), Fmt::Text, 30);
    w.AddColumn(QStringLiteral("AMOUNT"), QStringLiteral("Заем (лв)"), Fmt::Money, 30);
    w.AddColumn(QStringLiteral("D"), QStringLiteral("Дата на сключване"), Fmt::Date, 30);
    w.show();
    if (!ds->isOpen()) ds->open();
    ASSERT_EQ(ds->recordCount(), 300);
    const QString fn = dir.filePath(QStringLiteral("register.pdf"));
    ASSERT_TRUE(GridPrint::SaveAsPdf(fn, w.Grid, w.Model, w.windowTitle()));
    // a copy to look at (docs/screenshots.md)
    if (qEnvironmentVariableIsSet("KORVINA_KEEP_PRINT")) QFile::copy(fn, qEnvironmentVariable("KORVINA_KEEP_PRINT"));

    const QString info = run(QStringLiteral("pdfinfo"), {fn});
    // pdfinfo prints the width before the height, so a larger first number means landscape.
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "landscape";
    const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    // Fatal, because the loop below compares the first page with the last and would prove nothing
    // on a single page.
    ASSERT_GT(pages, 1);
    EXPECT_LT(pages, 20);

    // -layout keeps the cells of a printed row on one text line, and the final dash sends the text
    // to standard output.
    const QString all = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), fn, QStringLiteral("-")});
    // U+2026 is the single-character ellipsis; the next line looks for three separate dots.
    EXPECT_FALSE(all.contains(QChar(0x2026))) << "a cell that fits is cut";
    EXPECT_FALSE(all.contains(QStringLiteral("...")));
    EXPECT_TRUE(all.contains(QStringLiteral("Александър Ангелов Александров 299")));
    EXPECT_TRUE(all.contains(QStringLiteral("гр. София, ул. Граф Игнатиев № 7, ет. 3, ап. 12")));
    for (int pg : {1, pages}) {
        // The same number for -f and -l limits the text to one page, so titles and page number
        // must be found on that page itself.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(pg),
                                                               QStringLiteral("-l"), QString::number(pg), fn, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("Стр. %1 от %2").arg(pg).arg(pages))) << pg;
        EXPECT_TRUE(text.contains(QStringLiteral("Описание на залога"))) << "titles on page " << pg;
        EXPECT_TRUE(text.contains(QStringLiteral("Договори"))) << pg;
    }
}

// A register as wide as the contracts register: every value printed whole
// (the columns that do not fit go on further pages, the number repeated), and
// a group's title once over its columns instead of on each of them.
TEST_F(Grid, AWideRegisterPrintsEveryValueWholeUnderDistinctTitles)
{
    TIBGridForm w;
    w.setWindowTitle(QStringLiteral("Договори"));
    TDataSet* ds = dm->NewDataSet(longRowsSql(60), &w);
    w.SetQuery(ds);
    w.AddColumn(QStringLiteral("ID"), QStringLiteral("Заложен билет №"), Fmt::Integer, 30);
    w.AddColumn(QStringLiteral("NAME"), QStringLiteral("Залогодател|Име"), Fmt::Text, 30);
    w.AddColumn(QStringLiteral("EGN"), QStringLiteral("Залогодател|ЕГН"), Fmt::Text, 30);
    w.AddColumn(QStringLiteral("ADDR"), QStringLiteral("Залогодател|Адрес"), Fmt::Text, 30);
    w.AddColumn(QStringLiteral("ITEM"), QStringLiteral("Описание на залога"), Fmt::Text, 30);
    for (const char* charge : {"Лихва", "Такса", "Такса упр.", "Так. просрочие"}) {
        const QString group = QStringLiteral("Лихви и Такси|") + QString::fromUtf8(charge);
        w.AddColumn(QStringLiteral("ID"), group + QStringLiteral("| %"), Fmt::Integer, 30);
        w.AddColumn(QStringLiteral("ADDR"), group + QStringLiteral("|тип"), Fmt::Text, 30);
        w.AddColumn(QStringLiteral("AMOUNT"), group + QStringLiteral("|лв."), Fmt::Money, 30);
    }
    w.AddColumn(QStringLiteral("AMOUNT"), QStringLiteral("Лихви и Такси|Общо лв."), Fmt::Money, 30);
    w.AddColumn(QStringLiteral("D"), QStringLiteral("Дата на сключване"), Fmt::Date, 30);
    w.show();
    if (!ds->isOpen()) ds->open();
    ASSERT_EQ(ds->recordCount(), 60);
    const QString fn = dir.filePath(QStringLiteral("wide.pdf"));
    ASSERT_TRUE(GridPrint::SaveAsPdf(fn, w.Grid, w.Model, w.windowTitle()));
    if (qEnvironmentVariableIsSet("KORVINA_KEEP_PRINT")) QFile::copy(fn, qEnvironmentVariable("KORVINA_KEEP_PRINT"));

    const QString info = run(QStringLiteral("pdfinfo"), {fn});
    const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    ASSERT_GT(pages, 1);
    const QString all = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), fn, QStringLiteral("-")});
    EXPECT_FALSE(all.contains(QChar(0x2026))) << "a value is cut";
    for (int i : {1, 37, 60}) {
        EXPECT_TRUE(all.contains(QStringLiteral("Александър Ангелов Александров %1").arg(i))) << i;
        EXPECT_TRUE(all.contains(QStringLiteral("гр. София, ул. Граф Игнатиев № %1, ет. 3, ап. 12").arg(i))) << i;
        EXPECT_TRUE(all.contains(QStringLiteral("85010%1").arg(10000 + i))) << i;
        EXPECT_TRUE(all.contains(QStringLiteral("%1.").arg(i * 12.5, 0, 'f', 2).section(u'.', 0, 0))) << i;
    }
    int groupTitles = 0;
    for (int pg = 1; pg <= pages; ++pg) {
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(pg),
                                                               QStringLiteral("-l"), QString::number(pg), fn, QStringLiteral("-")});
        const int n = int(text.count(QStringLiteral("Лихви и Такси")));
        EXPECT_LE(n, 1) << "page " << pg << ":\n" << text.toStdString();
        groupTitles += n;
        EXPECT_TRUE(text.contains(QStringLiteral("Заложен"))) << "the number on page " << pg;
        EXPECT_TRUE(text.contains(QStringLiteral("Стр. %1 от %2").arg(pg).arg(pages))) << pg;
    }
    EXPECT_GE(groupTitles, 1);
    for (const char* t : {"Такса упр.", "Так. просрочие", "Общо", "Залогодател", "ЕГН"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(t))) << t;
}

TEST_F(Grid, ANarrowRegisterPrintsInPortrait)
{
    // Two columns fit across an upright page, so the height has to exceed the width, and five rows
    // leave a single page.
    TBrandsRegister w(dm.get());
    w.show();
    const QString fn = dir.filePath(QStringLiteral("brands.pdf"));
    ASSERT_TRUE(GridPrint::SaveAsPdf(fn, w.Grid, w.Model, w.windowTitle()));
    const QString info = run(QStringLiteral("pdfinfo"), {fn});
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    ASSERT_TRUE(size.hasMatch());
    EXPECT_LT(size.captured(1).toDouble(), size.captured(2).toDouble());
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {fn, QStringLiteral("-")}).contains(QStringLiteral("Стр. 1 от 1")));
}
