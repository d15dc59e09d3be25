// Exceptions that reach the event loop: shown with the error box, written to
// the error log, and the program goes on. Runs under the program's own
// application object, so it has a main of its own.
#include "AppGlobals.h"
#include "ErrorLog.h"
#include "MessageSink.h"
#include "db/FbError.h"
#include "ui/MessageForm.h"
#include "ui/TApplication.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

struct Shown {
    QString caption, lead, details;
};

// Swaps the error report function of the shared message sink for one that records into shown, and
// sends the error log to a temporary folder, so a test can compare what the user would see with
// what was written.
class AppErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole sink is copied before it is changed, because TearDown puts it back in one
        // assignment. The lambda set below captures this and must not stay installed after the
        // fixture is gone.
        saved = Messages();
        ErrorLog::SetPath(dir.filePath(QStringLiteral("korvina.log")));
        Messages().errorReport = [this](const QString& c, const QString& l, const QString& d) {
            shown.push_back({c, l, d});
        };
    }
    void TearDown() override
    {
        Messages() = saved;
        ErrorLog::SetPath(QString());
    }
    QString log() const
    {
        // A log that was never written cannot be opened and reads as an empty string, so the
        // contains checks fail in the ordinary way.
        QFile f(dir.filePath(QStringLiteral("korvina.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Runs the event loop until the timer that proves it still runs fires.
    bool loopKeepsRunning()
    {
        // Both timers have the local loop as their context, so neither can fire into it once it is
        // destroyed. The 50 ms timer gives true; if it is lost, the 3000 ms one ends the wait with
        // false.
        QEventLoop loop;
        bool reached = false;
        QTimer::singleShot(50, &loop, [&] { reached = true; loop.quit(); });
        QTimer::singleShot(3000, &loop, [&] { loop.quit(); });
        loop.exec();
        return reached;
    }
    QTemporaryDir dir;
    MessageSink saved;
    std::vector<Shown> shown;
};

const FbError kDuplicate(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_KINDS\" on table \"KINDS\""),
                         -803, isc_unique_key_violation);

TEST_F(AppErrors, AnExceptionFromATimerIsShownLoggedAndTheLoopGoesOn)
{
    // A zero timer fires only once the loop runs, so the exception starts inside event delivery
    // and not in the test body. The throw copies the constant, which stays usable for the other
    // test.
    QTimer::singleShot(0, qApp, [] { throw kDuplicate; });
    QTimer repeating;
    int ticks = 0;
    QObject::connect(&repeating, &QTimer::timeout, [&] {
        // Only the first tick throws. The ticks after it, 5 ms apart within the 50 ms the loop
        // runs, show that the timer survived.
        if (++ticks == 1) throw std::runtime_error("bad_function_call in a tick");
    });
    repeating.start(5);
    EXPECT_TRUE(loopKeepsRunning());
    EXPECT_GT(ticks, 1);   // the timer that threw keeps ticking

    // The reports come in firing order, the zero timer before the 5 ms one. The size is asserted
    // because the lines below index into the list.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].lead, QStringLiteral("Такъв запис вече съществува (повтаряща се стойност). Проверете въведените данни."));
    EXPECT_TRUE(shown[0].details.contains(QStringLiteral("PK_KINDS")));
    EXPECT_TRUE(shown[1].lead.startsWith(QStringLiteral("Възникна неочаквана грешка")));
    EXPECT_TRUE(shown[1].details.contains(QStringLiteral("bad_function_call in a tick")));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Такъв запис вече съществува"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PK_KINDS")));
    EXPECT_TRUE(text.contains(QStringLiteral("bad_function_call in a tick")));
}

TEST_F(AppErrors, AnExceptionFromAButtonsSlotInAModalDialogLeavesTheDialogOpen)
{
    QDialog dlg;
    auto* save = new QPushButton(QStringLiteral("Запис"), &dlg);
    QObject::connect(save, &QPushButton::clicked, [] {
        throw FbError(QStringLiteral("lock conflict on no wait transaction"), -901, isc_lock_conflict);
    });
    bool openAfter = false;
    // The click has to be scheduled beforehand, since exec() blocks until the dialog is closed.
    QTimer::singleShot(0, &dlg, [&] {
        // The click is delivered directly, so the slot throws during this call. The inner timer is
        // set only if the call returns normally, with the exception already dealt with.
        QTest::mouseClick(save, Qt::LeftButton);
        // Visibility is read one turn of the loop later, so that a close triggered by the error
        // would have taken effect. The reject then ends exec().
        QTimer::singleShot(0, &dlg, [&] {
            openAfter = dlg.isVisible();
            dlg.reject();
        });
    });
    dlg.exec();
    EXPECT_TRUE(openAfter);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].lead,
              QStringLiteral("Записът се променя в момента от друго работно място. Опитайте отново след малко."));
    EXPECT_TRUE(log().contains(QStringLiteral("lock conflict on no wait transaction")));
}

TEST_F(AppErrors, TheStartUpGuardReportsAndSaysItFailed)
{
    bool after = false;
    // Guard turns an exception into false after reporting it, and a normal return into true, as
    // the empty function at the end checks.
    EXPECT_FALSE(TApplication::Guard([&] {
        throw FbError(QStringLiteral("file /x/korvina.bvd000 is not a valid database"), -902, isc_bad_db_format);
        after = true;
    }));
    EXPECT_FALSE(after);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].lead.contains(QStringLiteral("повредена")));
    EXPECT_TRUE(TApplication::Guard([] {}));
}

TEST_F(AppErrors, TheErrorBoxShowsTheDetailsOnRequest)
{
    // SetUp put the recorder in place of the error report; this undoes it and installs the
    // program's own functions, so shown stays empty here.
    Messages() = saved;
    InstallMessageSink();
    // the real box, answered from a timer once it is up
    QString seenLead, seenDetails;
    bool detailsHidden = false, detailsShownOnClick = false;
    QTimer poll;
    // The box runs its own modal loop while the error is handled, so it can be answered only from
    // a timer. Polling goes on until a TMessageForm is the active modal window.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        seenLead = box->Text();
        auto* view = box->findChild<QPlainTextEdit*>(QStringLiteral("Details"));
        auto* more = box->findChild<QPushButton*>(QStringLiteral("DetailsButton"));
        if (view && more) {
            seenDetails = view->toPlainText();
            detailsHidden = !view->isVisible();
            more->click();
            detailsShownOnClick = view->isVisible();
        }
        // Without this click the modal box would stay up and hold back the return of
        // loopKeepsRunning.
        box->Button(mrOk)->click();
    });
    poll.start(10);
    QTimer::singleShot(0, qApp, [] { throw kDuplicate; });
    EXPECT_TRUE(loopKeepsRunning());
    EXPECT_TRUE(seenLead.startsWith(QStringLiteral("Такъв запис вече съществува")));
    EXPECT_TRUE(seenDetails.contains(QStringLiteral("PK_KINDS")));
    EXPECT_TRUE(detailsHidden);
    EXPECT_TRUE(detailsShownOnClick);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin when the application object is built, so the variable must be
    // set before that. A value already in the environment wins over offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    TApplication app(argc, argv);
    ApplyProgramFormats();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
