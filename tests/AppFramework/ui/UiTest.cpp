#include "BaseMainForm.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "XMLSettings.h"
#include "db/DataSet.h"
#include "db/FbStatement.h"
#include "db/ScriptRunner.h"
#include "ui/BaseDBEditForm.h"
#include "ui/CalcButton.h"
#include "ui/BaseForm.h"
#include "ui/DateBox.h"
#include "ui/ImageUtils.h"
#include "ui/ListChooseDialog.h"
#include "ui/MessageForm.h"
#include "ui/NetworkSettingsDialog.h"
#include "ui/NotifyPopup.h"
#include "ui/RemarksDialog.h"
#include "ui/SignalQuit.h"
#include "ui/YesNoDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include "AppGlobals.h"
#include <QVBoxLayout>

#include <csignal>

namespace {

// Answers every message box with a fixed reply and keeps what was asked.
struct MessageRecorder {
    QList<TMessageRequest> seen;
    int answer = mrOk;
    TMessageBoxHook previous;
    MessageRecorder()
    {
        // The lambda captures this, so the recorder must stay where it is while installed. The
        // answer is read at each call, which lets a test change it after construction.
        previous = SetMessageBoxHook([this](const TMessageRequest& r) {
            seen << r;
            return answer;
        });
    }
    // Puts back the hook found at construction, so recorders must end in the reverse order of
    // their creation, as local variables do.
    ~MessageRecorder() { SetMessageBoxHook(previous); }
};

// QTest::keyClicks takes ASCII only; Bulgarian text is typed key by key with its text.
void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        // Characters under 128 go as real key presses. Others carry an unknown key code and only
        // their text, which is enough for an edit to insert them. An empty text sends nothing.
        if (ch.unicode() < 128) QTest::keyClick(w, ch.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

QStringList captions(const TMessageForm& box)
{
    QStringList out;
    for (const QPushButton* b : box.Buttons()) out << b->text();
    return out;
}

// ----------------------------------------------------------------- message box

TEST(MessageBox, TitleAndIconOfEachKind)
{
    struct Case { TMsgDlgType kind; const char* title; bool icon; };
    const Case cases[] = {
        {mtWarning, "Внимание", true}, {mtError, "Грешка", true}, {mtInformation, "Съобщение", true},
        {mtConfirmation, "Потвърждение", true}, {mtCustom, "Съобщение", false},
    };
    for (const Case& c : cases) {
        TMessageForm box(QStringLiteral("текст"), c.kind, mbOK);
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.title)) << c.kind;
        // A box without an icon has no child named Image at all, so the check is for a null
        // result. mtCustom is the one kind expected to lack it.
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Image")) != nullptr, c.icon) << c.kind;
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Message"))->text(), QStringLiteral("текст"));
    }
}

TEST(MessageBox, ButtonsInBitOrderWithBulgarianCaptions)
{
    // 0x7FF sets the eleven lowest bits, one for each of the eleven captions expected below.
    TMessageForm all(QStringLiteral("x"), mtInformation, 0x7FF);
    EXPECT_EQ(captions(all), (QStringList{"Да", "Не", "ОК", "Отказ", "Прекъсване", "Нов опит", "Игнориране",
                                          "Всички", "Не за всички", "Да за всички", "Помощ"}));
    // "ОК" is written in Cyrillic letters
    EXPECT_EQ(ButtonCaption(mbOK), QString::fromUtf8("\xD0\x9E\xD0\x9A"));
    // Flags joined with | keep no order, so though Cancel is named first here the captions come
    // out as Yes, No, Cancel.
    TMessageForm some(QStringLiteral("x"), mtConfirmation, mbCancel | mbYes | mbNo);
    EXPECT_EQ(captions(some), (QStringList{"Да", "Не", "Отказ"}));
}

TEST(MessageBox, DefaultAndEscapeAnswersByKeyboard)
{
    struct Case { TMsgDlgButtons buttons; int enter; int esc; };
    // A lone OK answers both keys. Abort, Retry, Ignore has Retry as its default and nothing for
    // Esc, which mrNone marks.
    const Case cases[] = {
        {mbYes | mbNo, mrYes, mrNo},
        {mbYes | mbNo | mbCancel, mrYes, mrCancel},
        {mbOK | mbCancel, mrOk, mrCancel},
        {mbOK, mrOk, mrOk},
        {mbYes | mbCancel, mrYes, mrCancel},
        {mbAbort | mbRetry | mbIgnore, mrRetry, mrNone},
    };
    for (const Case& c : cases) {
        {
            TMessageForm box(QStringLiteral("x"), mtConfirmation, c.buttons);
            // open() shows the box as modal but returns at once, unlike exec(), so the key can be
            // sent from the next line.
            box.open();
            QTest::keyClick(&box, Qt::Key_Return);
            EXPECT_EQ(box.result(), c.enter) << c.buttons;
            EXPECT_FALSE(box.isVisible());
        }
        {
            // The first box is already closed with a result, so Esc needs a new one.
            TMessageForm box(QStringLiteral("x"), mtConfirmation, c.buttons);
            box.open();
            QTest::keyClick(&box, Qt::Key_Escape);
            if (c.esc == mrNone) {
                EXPECT_TRUE(box.isVisible()) << "Esc without an Esc button must not close";
            } else {
                EXPECT_FALSE(box.isVisible());
                EXPECT_EQ(box.result(), c.esc) << c.buttons;
            }
            // In the mrNone case the box is still up, and a modal window left open would block the
            // ones after it.
            box.close();
        }
    }
}

TEST(MessageBox, ShowMessageBoxIsModalAndReturnsTheButtonClicked)
{
    QString title;
    // ShowMessageBox does not return until the box is answered, so the click is queued first and
    // runs inside the box's own loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        box->Button(mrNo)->click();
    });
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Сигурни ли сте?"), mtConfirmation, mbYes | mbNo), mrNo);
    EXPECT_EQ(title, QStringLiteral("Потвърждение"));
}

TEST(MessageBox, InstalledSinkRoutesFrameworkMessages)
{
    MessageRecorder rec;
    rec.answer = mrYes;
    // The installed functions end in the message box hook, which is the recorder here, so nothing
    // appears on screen and confirm gets mrYes, which it turns into true.
    InstallMessageSink();
    EXPECT_TRUE(Messages().confirm(QStringLiteral("Да продължа ли?")));
    Messages().message(MsgKind::Warning, QStringLiteral("внимавай"));
    Messages().systemError(QStringLiteral("Грешка: 001"), QStringLiteral("няма сървър"));
    ASSERT_EQ(rec.seen.size(), 3);
    EXPECT_EQ(rec.seen[0].buttons, mbYes | mbNo);
    EXPECT_EQ(rec.seen[0].caption, QStringLiteral("Потвърждение"));
    EXPECT_EQ(rec.seen[1].kind, mtWarning);
    EXPECT_EQ(rec.seen[2].caption, QStringLiteral("Грешка: 001"));
}

// ----------------------------------------------------------- place and size

class Placement : public ::testing::Test {
protected:
    // Every test starts with a settings object on a file in its own temporary folder. The
    // application gets a plain pointer; the fixture stays the owner.
    void SetUp() override
    {
        file = dir.filePath(QStringLiteral("korvina.xdb"));
        settings = std::make_unique<TXMLSettings>(file);
        SetAppSettings(settings.get());
    }
    // The shared pointer is cleared before the fixture destroys the settings, or later windows
    // would use a dead object.
    void TearDown() override { SetAppSettings(nullptr); }
    // The default makes a key that was not written differ from one written with an empty value.
    QString key(const QString& k) const { return settings->ReadString(k, QStringLiteral("<none>")); }
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<TXMLSettings> settings;
};

// A resizable window that counts its hook calls. Its object name, frmCashList, becomes the last
// part of the settings section when it is opened as a child.
class TfrmSizeable : public TfrmBaseForm {
public:
    explicit TfrmSizeable(QWidget* parent = nullptr) : TfrmBaseForm(parent) { setObjectName(QStringLiteral("frmCashList")); }
    int afterCreate = 0, firstShow = 0, afterShow = 0;

protected:
    void AfterCreate() override { ++afterCreate; }
    void FirstShow() override { ++firstShow; }
    void AfterShow() override { ++afterShow; }
};

TEST_F(Placement, SizeableWindowWritesPlaceAndSizeAndReopensThere)
{
    {
        TfrmSizeable w;
        w.resize(200, 150);
        w.show();
        w.move(40, 30);
        w.resize(420, 310);
        w.close();
    }
    EXPECT_EQ(key(QStringLiteral("frmCashList\\Maximized")), QStringLiteral("0"));
    EXPECT_EQ(key(QStringLiteral("frmCashList\\posLeft")), QStringLiteral("40"));
    EXPECT_EQ(key(QStringLiteral("frmCashList\\posTop")), QStringLiteral("30"));
    EXPECT_EQ(key(QStringLiteral("frmCashList\\sizeWidth")), QStringLiteral("420"));
    EXPECT_EQ(key(QStringLiteral("frmCashList\\sizeHeight")), QStringLiteral("310"));

    TfrmSizeable again;
    again.show();
    EXPECT_EQ(again.pos(), QPoint(40, 30));
    EXPECT_EQ(again.size(), QSize(420, 310));
}

TEST_F(Placement, DialogKeepsItsPlaceButNotItsSize)
{
    {
        TfrmYesNo d;
        d.show();
        d.move(55, 66);
        d.resize(500, 400);
        d.btnCancel->click();
    }
    EXPECT_EQ(key(QStringLiteral("frmYesNo\\posLeft")), QStringLiteral("55"));
    EXPECT_EQ(key(QStringLiteral("frmYesNo\\posTop")), QStringLiteral("66"));
    EXPECT_EQ(key(QStringLiteral("frmYesNo\\sizeWidth")), QStringLiteral("<none>"));
    EXPECT_EQ(key(QStringLiteral("frmYesNo\\sizeHeight")), QStringLiteral("<none>"));
    QSize design;
    {
        TfrmYesNo fresh;
        fresh.KeepPosition = false;
        fresh.show();
        design = fresh.size();
    }
    TfrmYesNo again;
    again.show();
    EXPECT_EQ(again.pos(), QPoint(55, 66));
    EXPECT_NE(again.size(), QSize(500, 400));
    EXPECT_EQ(again.size(), design);
}

TEST_F(Placement, MaximizedWindowKeepsItsEarlierNormalPlace)
{
    settings->WriteInteger(QStringLiteral("frmCashList\\posLeft"), 12);
    settings->WriteInteger(QStringLiteral("frmCashList\\sizeWidth"), 333);
    {
        TfrmSizeable w;
        w.showMaximized();
        w.close();
    }
    EXPECT_EQ(key(QStringLiteral("frmCashList\\Maximized")), QStringLiteral("1"));
    EXPECT_EQ(key(QStringLiteral("frmCashList\\posLeft")), QStringLiteral("12"));
    EXPECT_EQ(key(QStringLiteral("frmCashList\\sizeWidth")), QStringLiteral("333"));
    TfrmSizeable again;
    again.show();
    EXPECT_TRUE(again.isMaximized());
    EXPECT_EQ(again.normalGeometry().width(), 333);
}

// Two windows of their own never share a place: one closed at the corner
// does not pull the next one there. A dialog with no place yet opens
// centred on its opener, whole on the screen.
TEST_F(Placement, WindowsKeepTheirOwnPlacesAndANewDialogOpensCentredOnItsOpener)
{
    {
        TfrmSizeable w;
        w.show();
        w.move(0, 0);
        w.close();
    }
    EXPECT_EQ(key(QStringLiteral("frmCashList\\posLeft")), QStringLiteral("0"));
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    TfrmSizeable opener;
    opener.setObjectName(QStringLiteral("frmOpener"));
    opener.resize(600, 400);
    opener.move(avail.left() + 100, avail.top() + 50);
    opener.show();
    TfrmYesNo d(&opener);
    d.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(key(QStringLiteral("frmYesNo\\posLeft")), QStringLiteral("<none>"));
    EXPECT_LE(std::abs(d.frameGeometry().center().x() - opener.frameGeometry().center().x()), 2);
    EXPECT_LE(std::abs(d.frameGeometry().center().y() - opener.frameGeometry().center().y()), 2);
    EXPECT_TRUE(avail.contains(d.frameGeometry()));
    d.close();
    // an opener near the edge: the dialog is pulled whole onto the screen
    opener.move(avail.right() - 200, avail.bottom() - 100);
    TfrmYesNo edge(&opener);
    edge.KeepPosition = false;
    edge.show();
    QTest::qWaitFor([&] { return avail.contains(edge.frameGeometry()); }, 2000);
    EXPECT_TRUE(avail.contains(edge.frameGeometry())) << edge.frameGeometry().x() << "," << edge.frameGeometry().y() << " " << edge.width() << "x" << edge.height() << " in " << avail.width() << "x" << avail.height();
}

TEST_F(Placement, ChildWindowUsesItsOpenersSectionAndHooksRunInOrder)
{
    TfrmSizeable main;
    main.setObjectName(QStringLiteral("MainForm"));
    main.SetSettingsSection(QStringLiteral("shop"));
    // OpenChild gives the child a section under its opener's, here shop\frmCashList. By the time
    // it returns the settings are loaded and AfterCreate has run, but FirstShow has not.
    auto* child = main.OpenChild<TfrmSizeable>();
    EXPECT_EQ(child->Settings()->SectionPath(), QStringLiteral("shop\\frmCashList"));
    EXPECT_TRUE(child->SettingsLoaded());
    EXPECT_EQ(child->afterCreate, 1);
    EXPECT_EQ(child->firstShow, 0);
    child->show();
    child->hide();
    child->show();
    EXPECT_EQ(child->firstShow, 1);
    // AfterShow is waited for with the event loop running. It counts both shows, while FirstShow
    // counted the first alone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child->afterShow == 2; }, 2000));
    child->move(70, 80);
    child->close();
    EXPECT_EQ(key(QStringLiteral("shop\\frmCashList\\posLeft")), QStringLiteral("70"));
    EXPECT_EQ(key(QStringLiteral("posLeft")), QStringLiteral("<none>"));
}

TEST_F(Placement, OwnedWindowStillOnScreenSavesWhenItsOwnerIsDestroyed)
{
    {
        TfrmSizeable main;
        // The child is neither closed nor deleted here: it goes down with its owner at the end of
        // the scope, still visible, and must save its place on that path as well.
        auto* child = main.OpenChild<TfrmSizeable>();
        child->show();
        child->move(91, 92);
    }
    EXPECT_EQ(key(QStringLiteral("frmCashList\\posLeft")), QStringLiteral("91"));
}

// ------------------------------------------------------------------ Enter

// A date typed into a blank box stays after the box is left; a wiped date is blank again.
TEST(DateBox, TypedDateIsKeptAndWipedDateIsBlank)
{
    struct Case { const char* typed; QDate expected; const char* shown; };
    // The last case types a day and month of one digit: 5.3.2020 has to be read as 5 March and
    // shown padded as 05.03.2020.
    const Case cases[] = {{"15.03.2020", QDate(2020, 3, 15), "15.03.2020"},
                          {"01.12.1999", QDate(1999, 12, 1), "01.12.1999"},
                          {"5.3.2020", QDate(2020, 3, 5), "05.03.2020"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QWidget w;
        auto* box = new TDateBox(&w);
        auto* next = new QLineEdit(&w);
        auto* lay = new QVBoxLayout(&w);
        lay->addWidget(box);
        lay->addWidget(next);
        w.show();
        // Keyboard focus works only inside the active window, and moving it between the two boxes
        // is what this test depends on.
        QApplication::setActiveWindow(&w);
        box->setFocus();
        EXPECT_TRUE(box->IsEmpty());
        EXPECT_EQ(box->text().trimmed(), QString());
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        // Leaving the box is the moment at which a half-finished or blank value could replace the
        // typed one, so the checks come after the focus has moved.
        next->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->date(), c.expected);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown));
        EXPECT_FALSE(box->IsEmpty());

        box->setFocus();
        box->selectAll();
        // Wiping the whole text must leave the box blank after the focus leaves it, and not bring
        // the previous date back.
        QTest::keyClick(box, Qt::Key_Backspace);
        next->setFocus();
        EXPECT_TRUE(box->IsEmpty());
    }
}

// The calendar speaks Bulgarian, starts its weeks on Monday and opens at the box's
// month, or today's for a blank box, never at the blank box's 1900.
TEST(DateBox, CalendarIsBulgarianAndOpensAtTheDateOrToday)
{
    TDateBox box;
    box.show();
    // Qt returns null here when a date edit has no calendar popup, hence the assertion before use.
    QCalendarWidget* cal = box.calendarWidget();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->locale().language(), QLocale::Bulgarian);
    EXPECT_EQ(cal->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(cal->locale().monthName(3, QLocale::LongFormat).toLower(), QStringLiteral("март"));
    struct Case { QDate set; QDate page; };
    // An invalid date stands for the blank box, whose expected page is the current month; a set
    // date is its own page.
    const Case cases[] = {{QDate(), QDate::currentDate()}, {QDate(2020, 3, 15), QDate(2020, 3, 15)}};
    for (const Case& c : cases) {
        if (c.set.isValid()) box.setDate(c.set);
        else box.Clear();
        // what the box's popup does: its date into the calendar, then show
        cal->setSelectedDate(box.date());
        cal->window()->show();
        cal->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(cal->yearShown(), c.page.year());
        EXPECT_EQ(cal->monthShown(), c.page.month());
        cal->window()->hide();
    }
}

// A date typed over a date box that already shows one is kept whole, wherever
// the cursor was and whether or not the operator types the dots (a filter's
// "Дата от" lost the day when typed from the start of the box).
TEST(DateBox, TypedDateReplacesTheShownOneWhereverTheCursorIs)
{
    enum class Start { Home, DaySelected, AllSelected, MonthSelected };
    struct Case { Start start; const char* typed; QDate expected; };
    const Case cases[] = {{Start::Home, "15.11.2026", QDate(2026, 11, 15)},
                          {Start::DaySelected, "15.11.2026", QDate(2026, 11, 15)},
                          {Start::AllSelected, "15.11.2026", QDate(2026, 11, 15)},
                          {Start::Home, "15112026", QDate(2026, 11, 15)},
                          {Start::Home, "5.3.2026", QDate(2026, 3, 5)},
                          {Start::Home, "09.2.2026", QDate(2026, 2, 9)},
                          {Start::Home, "31.12.1999", QDate(1999, 12, 31)},
                          {Start::MonthSelected, "11.2026", QDate(2026, 11, 4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " from " + std::to_string(int(c.start)));
        QWidget w;
        auto* box = new QDateEdit(QDate(2027, 1, 4), &w);
        SetupDateBox(box);
        auto* next = new QLineEdit(&w);
        auto* lay = new QVBoxLayout(&w);
        lay->addWidget(box);
        lay->addWidget(next);
        w.show();
        QApplication::setActiveWindow(&w);
        box->setFocus();
        QCoreApplication::processEvents();
        switch (c.start) {
        case Start::Home: QTest::keyClick(box, Qt::Key_Home); break;
        case Start::DaySelected: box->setSelectedSection(QDateTimeEdit::DaySection); break;
        case Start::AllSelected: box->selectAll(); break;
        case Start::MonthSelected: box->setSelectedSection(QDateTimeEdit::MonthSection); break;
        }
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        next->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->date(), c.expected);
        EXPECT_EQ(box->text(), c.expected.toString(QStringLiteral("dd.MM.yyyy")));
    }
}

// Every box shows the one date format of the program; a box with a time keeps its minutes.
TEST(DateBox, EveryBoxShowsTheProgramsFormat)
{
    QDateEdit date(QDate(2027, 1, 17));
    QDateTimeEdit moment(QDateTime(QDate(2026, 2, 9), QTime(8, 5)));
    SetupDateBox(&date);
    SetupDateBox(&moment);
    EXPECT_EQ(date.text(), QStringLiteral("17.01.2027"));
    EXPECT_EQ(moment.text(), QStringLiteral("09.02.2026 08:05"));
    EXPECT_EQ(FormatDate(QDate(2027, 1, 17)), QStringLiteral("17.01.2027"));
    EXPECT_EQ(FormatDateTime(QDateTime(QDate(2026, 2, 9), QTime(8, 5, 7))), QStringLiteral("09.02.2026 08:05:07"));
    EXPECT_EQ(ParseDate(QStringLiteral("09.02.2026")), QDate(2026, 2, 9));
    EXPECT_EQ(ParseDate(QStringLiteral("9.2.2026")), QDate(2026, 2, 9));
}

// The calendar marks today and has room for the longest month name.
TEST(DateBox, CalendarMarksTodayAndShowsTheWholeMonthName)
{
    QDateEdit box(QDate(2020, 9, 15));
    SetupDateBox(&box);
    QCalendarWidget* cal = box.calendarWidget();
    ASSERT_NE(cal, nullptr);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(cal->dateTextFormat(today).fontWeight(), QFont::Bold);
    EXPECT_NE(cal->dateTextFormat(today.addDays(1)).fontWeight(), QFont::Bold);
    cal->setCurrentPage(2020, 9);
    cal->show();
    QCoreApplication::processEvents();
    auto* month = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    const QString name = QLocale(QLocale::Bulgarian).standaloneMonthName(9, QLocale::LongFormat);
    EXPECT_EQ(month->text().toLower(), name.toLower());
    EXPECT_GE(month->width(), month->fontMetrics().horizontalAdvance(name));
}

// Qt's own dialogs speak Bulgarian with the translation the program loads, and
// the base dialog's buttons are the program's own.
TEST(Translations, BaseDialogButtonsAreBulgarian)
{
    TfrmYesNo d;
    EXPECT_EQ(d.btnCancel->text(), QStringLiteral("Отказ"));
    EXPECT_EQ(d.btnOK->text(), QStringLiteral("OK"));
}

TEST(EnterKey, MovesOnFromOneLineEditsButNotFromAMemo)
{
    TfrmYesNo d;
    auto* form = new QFormLayout(d.Content());
    auto* a = new QLineEdit;
    auto* b = new QLineEdit;
    auto* memo = new QPlainTextEdit;
    form->addRow(QStringLiteral("A"), a);
    form->addRow(QStringLiteral("B"), b);
    form->addRow(QStringLiteral("M"), memo);
    d.show();
    // The window is made active so that focus can move from one edit to the next.
    QApplication::setActiveWindow(&d);
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_TRUE(d.isVisible()) << "Enter in an edit must not press the default button";
    memo->setFocus();
    typeText(memo, QStringLiteral("ред"));
    // In the memo Enter must add a line break and keep the focus, which gives the two lines
    // compared below.
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, QStringLiteral("две"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ред\nдве"));
    EXPECT_TRUE(memo->hasFocus());
}

// ------------------------------------------------------------ record dialog

class RecordDialog : public ::testing::Test {
protected:
    // Each test gets a new database file with one client. The file must exist before the
    // connection attaches, and the tables before the dataset is opened on them.
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("ui.fdb"));
        TestDb::MakeEmptyDatabase(path);
        conn.attach(TestDb::Embedded(path));
        // NAME may be null in the table, so refusing a blank name is up to the dialog. PHONE may
        // not, which is how a later test makes a contact fail to save.
        ScriptRunner(conn).run(QStringLiteral(
            "CREATE TABLE CLIENTS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), NOTE VARCHAR(200));"
            "CREATE TABLE CONTACTS (ID INTEGER NOT NULL PRIMARY KEY, CLIENT_ID INTEGER, PHONE VARCHAR(20) NOT NULL);"
            "INSERT INTO CLIENTS (ID, NAME, NOTE) VALUES (1, 'Иван', NULL);"));
        ds = makeClients(nullptr);
        ds->open();
    }
    void TearDown() override
    {
        // The dataset works on the transaction and the transaction on the connection, so they are
        // taken down in that order.
        delete ds;
        tra.rollback();
        conn.detach();
    }
    TDataSet* makeClients(QObject* parent)
    {
        auto* d = new TDataSet(tra, parent);
        d->setSelectSQL(QStringLiteral("select ID, NAME, NOTE from CLIENTS order by ID"));
        d->setInsertSQL(QStringLiteral("insert into CLIENTS (ID, NAME, NOTE) values (:ID, :NAME, :NOTE)"));
        d->setModifySQL(QStringLiteral("update CLIENTS set NAME = :NAME, NOTE = :NOTE where ID = :OLD_ID"));
        d->setRefreshSQL(QStringLiteral("select ID, NAME, NOTE from CLIENTS where ID = :ID"));
        return d;
    }
    // Reads one value with a separate statement, past the dataset's own copy of the record. It
    // runs in the fixture's transaction and so sees rows posted there before a commit. No row
    // gives an invalid value, which converts to 0 or an empty text.
    QVariant stored(const QString& sql)
    {
        FbStatement st(tra);
        st.prepare(sql);
        st.execute();
        const QVariant v = st.fetch() ? st.value(0) : QVariant();
        st.close();
        return v;
    }
    QTemporaryDir dir;
    QString path;
    FbConnection conn;
    // Members are built in the order they are declared and destroyed in reverse, so the
    // transaction has to stay below the connection it refers to.
    FbTransaction tra{conn};
    TDataSet* ds = nullptr;
};

// A small edit dialog with two bound fields, of which NAME is required. While balloonAt is null
// the refusal comes as a message box; with a control set, it comes as a balloon.
class TfrmEditClient : public TfrmBaseDBEditForm {
public:
    explicit TfrmEditClient(QWidget* parent = nullptr) : TfrmBaseDBEditForm(parent)
    {
        setObjectName(QStringLiteral("frmEditClient"));
        eName = new QLineEdit;
        eNote = new QPlainTextEdit;
        // The edits are created without a parent; adding them to a layout on Content() gives them
        // one, so they are freed with the dialog.
        auto* form = new QFormLayout(Content());
        form->addRow(QStringLiteral("Име"), eName);
        form->addRow(QStringLiteral("Бележки"), eNote);
        // The last argument is the name the user sees: it is what the refusal message puts in
        // quotes, not the column name.
        BindField(eName, QStringLiteral("NAME"), QStringLiteral("Име"));
        BindField(eNote, QStringLiteral("NOTE"), QStringLiteral("Бележки"));
    }
    QLineEdit* eName;
    QPlainTextEdit* eNote;
    QWidget* balloonAt = nullptr;   // validate with the balloon on this control

protected:
    bool Validate() override { return RequireField(QStringLiteral("NAME"), QString(), balloonAt); }
};

TEST_F(RecordDialog, RequiredFieldRefusesTheSaveWithTheMessage)
{
    // The first text types nothing at all and the second three spaces, which must count as blank
    // too.
    const QString blanks[] = {QString(), QStringLiteral("   ")};
    for (const QString& typed : blanks) {
        MessageRecorder rec;
        ds->append();
        // The dialog has no control for the key, so the test sets it in the dataset directly.
        ds->setField(QStringLiteral("ID"), 2);
        TfrmEditClient dlg;
        dlg.SetDataSet(ds);
        dlg.show();
        typeText(dlg.eName, typed);
        dlg.btnSave->click();
        ASSERT_EQ(rec.seen.size(), 1);
        EXPECT_EQ(rec.seen[0].text, QStringLiteral("Полето \"Име\" трябва да бъдe попълнено!"));
        EXPECT_EQ(rec.seen[0].kind, mtError);
        EXPECT_EQ(rec.seen[0].buttons, mbOK);
        EXPECT_TRUE(dlg.isVisible());
        // This test does not make the dialog the active window, so there may be no focus widget.
        // If there is one, the dialog must have put the focus on the refused edit.
        EXPECT_TRUE(dlg.eName->hasFocus() || QApplication::focusWidget() == nullptr);
        EXPECT_EQ(ds->state(), TDataSet::State::Insert);
        // The refused record is still being inserted; it is dropped so that the next round can
        // append again.
        ds->cancel();
    }
    EXPECT_FALSE(stored(QStringLiteral("select count(*) from CLIENTS where ID = 2")).toInt());
}

TEST_F(RecordDialog, RequiredFieldWithAControlShowsABalloon)
{
    MessageRecorder rec;
    ds->append();
    ds->setField(QStringLiteral("ID"), 2);
    TfrmEditClient dlg;
    dlg.balloonAt = dlg.eName;
    dlg.SetDataSet(ds);
    dlg.show();
    dlg.btnSave->click();
    EXPECT_TRUE(rec.seen.isEmpty());
    TBalloonTip* tip = nullptr;
    // The balloon is a window of its own and not found among the dialog's children, so the visible
    // top-level windows are searched.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<TBalloonTip*>(w); t && t->isVisible()) tip = t;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Title(), QStringLiteral("Внимание!"));
    EXPECT_EQ(tip->Text(), QStringLiteral("Полето \"Име\" трябва да бъдe попълнено!"));
    EXPECT_TRUE(dlg.isVisible());
    tip->close();
}

TEST_F(RecordDialog, CtrlEnterSavesFromAnyControl)
{
    struct Case { bool fromMemo; };
    for (const Case c : {Case{false}, Case{true}}) {
        MessageRecorder rec;
        // Different keys keep the two rounds from clashing on the primary key, since the first row
        // stays in the table.
        const int id = c.fromMemo ? 11 : 10;
        ds->append();
        ds->setField(QStringLiteral("ID"), id);
        TfrmEditClient dlg;
        dlg.SetDataSet(ds);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.eName->setFocus();
        typeText(dlg.eName, QStringLiteral("Мария"));
        QWidget* target = dlg.eName;
        if (c.fromMemo) {
            dlg.eNote->setFocus();
            typeText(dlg.eNote, QStringLiteral("бележка"));
            target = dlg.eNote;
        }
        // In the memo plain Enter adds a line, so with Ctrl the key must save and leave no line
        // break in the stored note, which is compared exactly.
        QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_FALSE(dlg.isVisible()) << c.fromMemo;
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(rec.seen.isEmpty());
        EXPECT_EQ(ds->state(), TDataSet::State::Browse);
        EXPECT_EQ(stored(QStringLiteral("select NAME from CLIENTS where ID = %1").arg(id)).toString(), QStringLiteral("Мария"));
        if (c.fromMemo) {
            EXPECT_EQ(stored(QStringLiteral("select NOTE from CLIENTS where ID = 11")).toString(), QStringLiteral("бележка"));
        }
    }
}

TEST_F(RecordDialog, ATerminationSignalCancelsTheEditAndClosesModalWindowsWithoutAsking)
{
    MessageRecorder rec;
    rec.answer = mrNo;   // were the close question asked, it would keep the window open
    ds->first();
    ds->edit();
    TBaseMainForm main(nullptr);
    int closeQuestions = 0;
    main.ConfirmClose = [&] { ++closeQuestions; return false; };
    main.show();
    TfrmEditClient dlg;
    dlg.SetDataSet(ds);
    QDialog inner;   // a second modal window over the edit window
    bool innerReturned = false, editReturned = false;
    QTimer::singleShot(0, &dlg, [&] {
        QTimer::singleShot(0, &inner, [&] {
            dlg.eName->selectAll();
            typeText(dlg.eName, QStringLiteral("Петър"));
            // what the program's signal thread hands to the event loop
            QTimer::singleShot(0, &inner, [] { SignalQuit::QuitNow(SIGTERM); });
            inner.exec();
            innerReturned = true;
        });
        dlg.exec();
        editReturned = true;
    });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });   // no hang if it fails
    const int rc = QApplication::exec();
    SignalQuit::Reset();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(innerReturned);
    EXPECT_TRUE(editReturned);
    EXPECT_FALSE(inner.isVisible());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(closeQuestions, 0);
    EXPECT_TRUE(rec.seen.isEmpty());
    EXPECT_EQ(ds->state(), TDataSet::State::Browse);
    EXPECT_EQ(ds->field(QStringLiteral("NAME")).toString(), QStringLiteral("Иван"));
    EXPECT_EQ(stored(QStringLiteral("select NAME from CLIENTS where ID = 1")).toString(), QStringLiteral("Иван"));
}

// A main window that keeps a register: closing it at the signal deletes the
// register, a top-level window the signal's round has not reached yet.
TEST(SignalQuitTest, ATerminationSignalClosesAMainWindowThatKeepsWindows)
{
    TBaseMainForm main(nullptr);
    main.ConfirmClose = [] { return false; };
    main.show();
    QPointer<QWidget> kept = main.ShowKept(QStringLiteral("register"), [&main] {
        auto* w = new TfrmBaseForm(&main);
        w->setObjectName(QStringLiteral("frmKept"));
        return w;
    });
    ASSERT_TRUE(kept && kept->isVisible());
    QTimer::singleShot(0, &main, [] { SignalQuit::QuitNow(SIGTERM); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });   // no hang if it fails
    const int rc = QApplication::exec();
    SignalQuit::Reset();
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(kept.isNull());
}

TEST_F(RecordDialog, CloseQuestionOnUnsavedChanges)
{
    struct Case { int answer; bool closes; };
    // The question asks whether to give up the changes, so No keeps the dialog open and Yes closes
    // it.
    for (const Case c : {Case{mrNo, false}, Case{mrYes, true}}) {
        MessageRecorder rec;
        rec.answer = c.answer;
        ds->first();
        ds->edit();
        TfrmEditClient dlg;
        dlg.SetDataSet(ds);
        dlg.show();
        // The edit was filled from the record when the dataset was given to the dialog and shown,
        // before anything was typed.
        EXPECT_EQ(dlg.eName->text(), QStringLiteral("Иван"));
        dlg.eName->selectAll();
        typeText(dlg.eName, QStringLiteral("Петър"));
        EXPECT_TRUE(dlg.IsModified());
        QTest::keyClick(&dlg, Qt::Key_Escape);
        ASSERT_EQ(rec.seen.size(), 1);
        EXPECT_EQ(rec.seen[0].text, QStringLiteral("Отказвате ли се от направените промени?"));
        EXPECT_EQ(rec.seen[0].kind, mtConfirmation);
        EXPECT_EQ(rec.seen[0].buttons, mbYes | mbNo);
        EXPECT_EQ(dlg.isVisible(), !c.closes);
        if (c.closes) {
            EXPECT_EQ(ds->state(), TDataSet::State::Browse);
            EXPECT_EQ(ds->field(QStringLiteral("NAME")).toString(), QStringLiteral("Иван"));
        } else {
            // After No the typed name is in the dataset's field and the record is still being
            // edited, so the test cancels it before the next round.
            EXPECT_EQ(ds->field(QStringLiteral("NAME")).toString(), QStringLiteral("Петър"));
            ds->cancel();
        }
    }
    EXPECT_EQ(stored(QStringLiteral("select NAME from CLIENTS where ID = 1")).toString(), QStringLiteral("Иван"));
}

TEST_F(RecordDialog, UnmodifiedRecordClosesWithoutAQuestion)
{
    MessageRecorder rec;
    ds->first();
    ds->edit();
    TfrmEditClient dlg;
    dlg.SetDataSet(ds);
    dlg.show();
    // With nothing changed the dialog closes at once, but it still has to end the edit it was
    // opened with, hence the Browse state.
    dlg.btnCancel->click();
    EXPECT_TRUE(rec.seen.isEmpty());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(ds->state(), TDataSet::State::Browse);
}

TEST_F(RecordDialog, FailingCompanionKeepsTheDialogOpenAndTheRecordUnposted)
{
    MessageRecorder rec;
    ds->append();
    ds->setField(QStringLiteral("ID"), 5);
    TfrmEditClient dlg;
    dlg.SetDataSet(ds);
    auto* contacts = new TDataSet(tra, &dlg);   // owned by the dialog: a companion
    contacts->setSelectSQL(QStringLiteral("select ID, CLIENT_ID, PHONE from CONTACTS where CLIENT_ID = :CID"));
    // No contact belongs to client 5, so the companion opens empty and holds just the row appended
    // below.
    contacts->setParam(QStringLiteral("CID"), 5);
    contacts->setInsertSQL(QStringLiteral("insert into CONTACTS (ID, CLIENT_ID, PHONE) values (:ID, :CLIENT_ID, :PHONE)"));
    contacts->open();
    contacts->append();
    contacts->setField(QStringLiteral("ID"), 1);
    contacts->setField(QStringLiteral("CLIENT_ID"), 5);   // PHONE left null: the insert fails
    // The dialog finds its companions by ownership. The main dataset has no parent and is not in
    // the list.
    EXPECT_EQ(dlg.CompanionDataSets(), QList<TDataSet*>{contacts});
    dlg.show();
    typeText(dlg.eName, QStringLiteral("Стоян"));
    dlg.btnSave->click();

    ASSERT_EQ(rec.seen.size(), 1);
    EXPECT_EQ(rec.seen[0].kind, mtError);
    EXPECT_FALSE(rec.seen[0].text.isEmpty());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(ds->state(), TDataSet::State::Insert);
    EXPECT_EQ(contacts->state(), TDataSet::State::Insert) << "the companion keeps its changes";
    // The client's own values are valid and could be stored alone, so a count of 0 shows that the
    // failed contact held back or undid that insert too.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from CLIENTS where ID = 5")).toInt(), 0);

    // put right, the same dialog saves both
    contacts->setField(QStringLiteral("PHONE"), QStringLiteral("0888123456"));
    // The missing phone is the one thing changed, so this save works only if the first attempt
    // left both records ready to be posted again.
    dlg.btnSave->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(stored(QStringLiteral("select count(*) from CLIENTS where ID = 5")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("select PHONE from CONTACTS where CLIENT_ID = 5")).toString(), QStringLiteral("0888123456"));
}

TEST_F(RecordDialog, SaveAndContinuePostsAndKeepsEditing)
{
    TfrmEditClient none;
    // Without a dataset the call throws, since there is nothing to post.
    EXPECT_THROW(none.SaveAndContinue(), std::logic_error);

    ds->append();
    ds->setField(QStringLiteral("ID"), 7);
    ds->setField(QStringLiteral("NAME"), QStringLiteral("Гео"));
    TfrmEditClient dlg;
    dlg.SetDataSet(ds);
    dlg.SaveAndContinue();
    // The row is already in the table but the dataset is in Edit and not in Browse, so the user
    // can go on with the same record.
    EXPECT_EQ(ds->state(), TDataSet::State::Edit);
    EXPECT_EQ(stored(QStringLiteral("select NAME from CLIENTS where ID = 7")).toString(), QStringLiteral("Гео"));
    ds->cancel();
}

// ----------------------------------------------------------- network settings

TEST(NetworkSettings, OkWritesTheFourKeysAndSavesTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("k.xdb"));
    TXMLSettings s(file);
    TfrmNetworkSettings dlg(&s, QStringLiteral("/srv/shop.fdb"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Настройки на мрежа"));
    EXPECT_EQ(dlg.eServer->text(), QStringLiteral("localhost"));
    EXPECT_EQ(dlg.eDBLogin->text(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(dlg.eDBFile->text(), QStringLiteral("/srv/shop.fdb"));
    EXPECT_EQ(dlg.eDBPass->echoMode(), QLineEdit::Password);
    dlg.show();
    for (QLineEdit* e : {dlg.eServer, dlg.eDBFile, dlg.eDBLogin, dlg.eDBPass}) e->clear();
    typeText(dlg.eServer, QStringLiteral("shopserver"));
    typeText(dlg.eDBFile, QStringLiteral("shop"));
    typeText(dlg.eDBLogin, QStringLiteral("CASHIER"));
    typeText(dlg.eDBPass, QStringLiteral("s3cret"));
    dlg.btnOK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    TXMLSettings reread(file);   // from the file on disk
    ASSERT_TRUE(reread.LoadedFromFile());
    EXPECT_EQ(reread.ReadString(QStringLiteral("db_server\\host"), {}), QStringLiteral("shopserver"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("db_server\\database"), {}), QStringLiteral("shop"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("db_server\\user"), {}), QStringLiteral("CASHIER"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("db_server\\pass"), {}), QStringLiteral("s3cret"));
    EXPECT_FALSE(reread.KeyExists(QStringLiteral("db_server\\network")));
}

TEST(NetworkSettings, TellsWhichRoleTheServersUserNeeds)
{
    QTemporaryDir dir;
    TXMLSettings s(dir.filePath(QStringLiteral("k.xdb")));
    TfrmNetworkSettings dlg(&s, QStringLiteral("/srv/shop.fdb"), nullptr, QStringLiteral("KORVINA_ROLE"));
    dlg.show();
    auto* note = dlg.findChild<QLabel*>(QStringLiteral("lblLoginNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("KORVINA_ROLE")));
    EXPECT_TRUE(note->isVisible());
    // The note makes the dialog larger; it still has to fit a screen of 1366 by 768.
    EXPECT_LE(dlg.width(), 1366);
    EXPECT_LE(dlg.height(), 768);
    if (qEnvironmentVariableIsSet("KORVINA_KEEP_SHOTS")) dlg.grab().save(QStringLiteral("/tmp/network-settings.png"));
    // without a role the dialog says nothing of it
    TfrmNetworkSettings plain(&s, QStringLiteral("/srv/shop.fdb"));
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("lblLoginNote")), nullptr);
}

TEST(NetworkSettings, CancelWritesNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("k.xdb"));
    TXMLSettings s(file);
    TfrmNetworkSettings dlg(&s, QStringLiteral("/srv/shop.fdb"));
    dlg.show();
    typeText(dlg.eServer, QStringLiteral("other"));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // The cancelled text must not reach the settings in memory, nor may the file be created, as
    // the next check shows.
    EXPECT_FALSE(s.KeyExists(QStringLiteral("db_server\\host")));
    EXPECT_FALSE(QFile::exists(file));
}

// ---------------------------------------------------------- smaller dialogs

TEST(ListChoose, RefusesTheChoicesItMustWithTheirMessages)
{
    struct Case { bool single, allowEmpty, forbidAll; QList<bool> checks; const char* message; };
    // A null message marks a choice that must be accepted. The last row sets two limits at once:
    // one item of three is a single choice and not everything, so it passes both.
    const Case cases[] = {
        {false, false, false, {false, false, false}, "Не сте направили избор!"},
        {true, false, false, {true, true, false}, "Трябва да направите единичен избор!"},
        {false, false, true, {true, true, true}, "Не може да изберете всички!"},
        {false, true, false, {false, false, false}, nullptr},
        {false, false, false, {true, true, true}, nullptr},
        {true, false, true, {false, true, false}, nullptr},
    };
    for (const Case& c : cases) {
        MessageRecorder rec;
        TdlgListChoose dlg;
        dlg.SingleChoice = c.single;
        dlg.AllowEmpty = c.allowEmpty;
        dlg.ForbidAll = c.forbidAll;
        for (int i = 0; i < c.checks.size(); ++i) dlg.AddItem(QStringLiteral("Колона %1").arg(i), i, c.checks[i]);
        dlg.show();
        dlg.btnOK->click();
        // A refused choice gives one warning and leaves the dialog open for another try; an
        // accepted one closes it silently.
        if (c.message) {
            ASSERT_EQ(rec.seen.size(), 1);
            EXPECT_EQ(rec.seen[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(rec.seen[0].kind, mtWarning);
            EXPECT_TRUE(dlg.isVisible());
        } else {
            EXPECT_TRUE(rec.seen.isEmpty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        }
    }
}

TEST(ListChoose, AllAndNoneButtons)
{
    TdlgListChoose dlg;
    // Only the middle item starts checked, so both buttons have something to change: the count
    // goes from 1 to 3 and then to 0.
    for (int i = 0; i < 3; ++i) dlg.AddItem(QString::number(i), i, i == 1);
    EXPECT_EQ(dlg.btnAll->text(), QStringLiteral("Всички"));
    EXPECT_EQ(dlg.btnNone->text(), QStringLiteral("Никой"));
    dlg.btnAll->click();
    EXPECT_EQ(dlg.CheckedCount(), 3);
    dlg.btnNone->click();
    EXPECT_EQ(dlg.CheckedCount(), 0);
    EXPECT_EQ(dlg.Data(2).toInt(), 2);
}

TEST(Remarks, OkReplacesTheTextAndCancelKeepsIt)
{
    for (bool ok : {true, false}) {
        QString text = QStringLiteral("старо");
        // EditRemarks blocks until its dialog is answered, so the typing and the click are queued
        // first and run in the dialog's loop.
        QTimer::singleShot(0, [ok] {
            auto* dlg = qobject_cast<TfrmRemarks*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Бележки към архив"));
            dlg->Memo()->selectAll();
            typeText(dlg->Memo(), QStringLiteral("ново"));
            (ok ? dlg->btnOK : dlg->btnCancel)->click();
        });
        // The text is passed by reference and replaced only on OK; the result tells which button
        // ended the dialog.
        EXPECT_EQ(EditRemarks(QStringLiteral("Бележки към архив"), text), ok);
        EXPECT_EQ(text, ok ? QStringLiteral("ново") : QStringLiteral("старо"));
    }
}

// ------------------------------------------------------------------ notice

TEST(Notice, SlidesUpToTheCornerAndClosesByItself)
{
    TfrmBaseForm w;
    w.resize(400, 300);
    w.show();
    // The notice deletes itself, so it is held by a QPointer, which turns null at that moment
    // where a plain pointer would dangle.
    QPointer<TNotifyPopup> p = w.ShowNotice(1, QStringLiteral("Такъв запис не е намерен!"));
    p->DisplayTime = 200;
    EXPECT_GT(p->y(), p->TargetTop());
    // The margin is 3 pixels from the right and bottom edges: in a window of 400 by 300 the notice
    // ends at 397 and 297.
    EXPECT_EQ(p->x() + p->width(), 400 - 3);
    EXPECT_EQ(p->TargetTop() + p->height(), 300 - 3);
    // The pointer is tested before use because the notice may disappear while the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p && p->y() == p->TargetTop(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.isNull(); }, 5000)) << "the notice frees itself";
}

TEST(Notice, WithoutDisplayTimeStaysUntilClicked)
{
    TfrmBaseForm w;
    w.resize(400, 300);
    w.show();
    QPointer<TNotifyPopup> p = w.ShowNotice(1, QStringLiteral("бележка"));
    p->DisplayTime = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return p && p->y() == p->TargetTop(); }, 5000));
    // A pause longer than the 200 ms display time of the test above, so a notice that still
    // counted time would probably be gone.
    QTest::qWait(300);
    ASSERT_FALSE(p.isNull());
    EXPECT_TRUE(p->isVisible());
    QTest::mouseClick(p, Qt::LeftButton);
    // The click hides the notice at once, but the object is freed later from the event loop, so
    // that is waited for.
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.isNull(); }, 2000));
}

// ------------------------------------------------------------ colours, greys

TEST(Colours, BlendColorRoundsEachChannel)
{
    struct Case { QColor a, b; double t; QColor want; };
    // A channel is a * (1 - t) + b * t, rounded: 255 * 0.7 + 0 * 0.3 is 178.5 and gives 179. At 0
    // the first colour comes back unchanged, at 1 the second.
    const Case cases[] = {
        {QColor(255, 255, 255), QColor(255, 0, 0), 0.3, QColor(255, 179, 179)},   // 178.5 rounds up
        {QColor(0, 0, 0), QColor(0xB0, 0xB0, 0xB0), 0.3, QColor(53, 53, 53)},    // 52.8
        {QColor(10, 20, 30), QColor(200, 100, 0), 0.0, QColor(10, 20, 30)},
        {QColor(10, 20, 30), QColor(200, 100, 0), 1.0, QColor(200, 100, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(BlendColor(c.a, c.b, c.t), c.want) << c.want.name().toStdString();
    // Both values agree with a share of 0.3: 255 * 0.7 + 0xB0 * 0.3 is 231.3, and 255 * 0.3 is
    // 76.5, which rounds to 77.
    EXPECT_EQ(BlendSilver(QColor(255, 255, 255)), QColor(231, 231, 231));
    EXPECT_EQ(BlendWhite(QColor(0, 0, 0)), QColor(77, 77, 77));
}

TEST(Colours, DisabledImagesUseOnlyTheNarrowGreysAndKeepTransparency)
{
    EXPECT_EQ(GrayOf(qRgb(0, 0, 0)), 126);
    EXPECT_EQ(GrayOf(qRgb(255, 255, 255)), 154);
    // In whole numbers 255 * 32 / 300 is 27, plus 127 is 154, a third of that is 51, and 84 more
    // gives 135, between the 126 of black and the 154 of white.
    EXPECT_EQ(GrayOf(qRgb(255, 0, 0)), ((255 * 32 / 300) + 127) / 3 + 84);

    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));          // bottom-left colour: transparent
    img.setPixel(1, 1, qRgb(0, 0, 255));
    const QImage grey = MakeDisabledImage(img);
    // Rows count from the top, so in a 4 by 4 image the bottom-left pixel is at (0, 3). Pixels of
    // its colour become fully transparent, while the blue one stays opaque and turns grey.
    EXPECT_EQ(qAlpha(grey.pixel(0, 3)), 0);
    EXPECT_EQ(qAlpha(grey.pixel(1, 1)), 255);
    EXPECT_EQ(qRed(grey.pixel(1, 1)), GrayOf(qRgb(0, 0, 255)));
    EXPECT_EQ(qRed(grey.pixel(1, 1)), qBlue(grey.pixel(1, 1)));
}

} // namespace

namespace {
TEST(Calculator, SumsTypedAsArithmetic)
{
    struct Case { const char* text; std::optional<double> value; };
    const Case cases[] = {
        {"1250.50", 1250.50},        {"100 + 50,5 * 2", 201.0},  {"(100 + 50) * 2", 300.0},
        {"10 - 2 - 3", 5.0},         {"-5 + 10", 5.0},           {"20 / 8", 2.5},
        {"7 / 0", std::nullopt},     {"", std::nullopt},         {"12 +", std::nullopt},
        {"abc", std::nullopt},       {"(1 + 2", std::nullopt},   {"1.2.3", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto v = EvaluateSum(QString::fromUtf8(c.text));
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
        if (v) EXPECT_DOUBLE_EQ(*v, *c.value) << c.text;
    }
}
} // namespace
