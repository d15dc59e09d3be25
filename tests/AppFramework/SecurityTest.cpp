#include "data/DM.h"
#include "MessageSink.h"
#include "TestDb.h"
#include "db/FbError.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Gives each test its own shop session, so rights, passwords and open sessions do not carry over
// from one test to the next.
class Security : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = Messages();
        // Set before StartUp() so that messages from starting are recorded too. Title and text are
        // joined with a bar, which lets a test compare both at once.
        Messages().systemError = [this](const QString& c, const QString& t) { shown << c + u'|' + t; };
        ASSERT_TRUE(dm->StartUp());
        // Each call takes the next queued answer. An empty queue acts as Cancel, yet the call is
        // still counted, so zonePrompts tells how often the operator was asked and not how many
        // answers were given.
        dm->ZonePasswordPrompt = [this](QString* p) {
            ++zonePrompts;
            if (zoneAnswers.isEmpty()) return false;
            *p = zoneAnswers.takeFirst();
            return true;
        };
    }
    // The handler set in SetUp() holds this, so it must be gone before the fixture is destroyed.
    void TearDown() override { Messages() = saved; }
    // Stores storedPass exactly as given: a test passes a hash for a normal user, or readable text
    // to imitate an old row.
    void addUser(int id, int type, const QString& login, const QString& storedPass)
    {
        dm->ExecSQL(QStringLiteral("insert into USERS (ID, NAME, LOGIN, PASS, USER_TYPE) values (:ID, :NAME, :LOGIN, :PASS, :T)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("NAME"), QStringLiteral("Потребител %1").arg(id)},
                     {QStringLiteral("LOGIN"), login}, {QStringLiteral("PASS"), storedPass}, {QStringLiteral("T"), type}});
    }
    // Hashes the password first, unlike addUser(). The row must exist already, since an update of
    // a missing id changes nothing.
    void setPass(int id, const QString& plain)
    {
        dm->ExecSQL(QStringLiteral("update USERS set PASS = :P where ID = :ID"),
                    {{QStringLiteral("P"), dm->PasswordTransform(plain)}, {QStringLiteral("ID"), id}});
    }
    QString storedPass(int id)
    {
        return dm->SelectValue(QStringLiteral("select PASS from USERS where ID = :ID"), {{QStringLiteral("ID"), id}}).toString();
    }
    // Must stay the first member: the references below bind to its parts, and members are
    // initialized in the order they are declared.
    TestDb::ShopSession shop;
    QTemporaryDir& dir = shop.dir;
    AppPaths& paths = shop.paths;
    std::unique_ptr<TXMLSettings>& settings = shop.settings;
    std::unique_ptr<Tdm>& dm = shop.dm;
    MessageSink saved;
    QStringList shown;
    QStringList zoneAnswers;
    int zonePrompts = 0;
};

TEST_F(Security, PasswordsAreHashedAndApostrophesNeverCount)
{
    // Two hashes of one password differ, so stored passwords can be compared only through
    // PasswordMatches(), not as strings.
    const QString h = dm->PasswordTransform(QStringLiteral("тайна"));
    EXPECT_TRUE(h.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_NE(h, dm->PasswordTransform(QStringLiteral("тайна")));   // salted
    EXPECT_TRUE(TBaseDM::PasswordMatches(h, QStringLiteral("тайна")));
    EXPECT_FALSE(TBaseDM::PasswordMatches(h, QStringLiteral("тайнa")));   // Latin a
    addUser(2, 2, QStringLiteral("ivan"), dm->PasswordTransform(QStringLiteral("pass")));
    // Apostrophes are dropped from both the login and the password, so iv'an with pa'ss finds ivan
    // with pass.
    EXPECT_TRUE(dm->CheckLogin(QStringLiteral("iv'an"), QStringLiteral("pa'ss")));
    EXPECT_EQ(dm->UserId, 2);
    EXPECT_FALSE(dm->UserIsAdmin);
    EXPECT_EQ(dm->UserName, QStringLiteral("Потребител 2"));
    EXPECT_FALSE(dm->CheckLogin(QStringLiteral("ivan"), QStringLiteral("pas")));
}

TEST_F(Security, LegacyPlainPasswordAdmitsOnceThenIsStoredHashed)
{
    addUser(3, 2, QStringLiteral("old"), QStringLiteral("plain123"));
    // The stored text is compared as it is, and this successful login replaces it with a hash. The
    // second login below therefore goes through the hash.
    ASSERT_TRUE(dm->CheckLogin(QStringLiteral("old"), QStringLiteral("plain123")));
    const QString after = storedPass(3);
    EXPECT_TRUE(TBaseDM::IsPasswordHash(after));
    EXPECT_TRUE(dm->CheckLogin(QStringLiteral("old"), QStringLiteral("plain123")));
    EXPECT_FALSE(dm->CheckLogin(QStringLiteral("old"), after));   // the hash text itself is no password
}

TEST_F(Security, ZoneRowAndMaintenanceRowNeverLogIn)
{
    // Both rows get a login and a readable password that would match, as in the legacy case above,
    // so a refusal cannot come from a wrong password.
    dm->ExecSQL(QStringLiteral("update USERS set LOGIN = 'zone', PASS = 'z' where ID = 0"));
    dm->ExecSQL(QStringLiteral("update USERS set LOGIN = 'maint', PASS = 'm' where ID = -1"));
    EXPECT_FALSE(dm->CheckLogin(QStringLiteral("zone"), QStringLiteral("z")));
    EXPECT_FALSE(dm->CheckLogin(QStringLiteral("maint"), QStringLiteral("m")));
}

TEST_F(Security, UserModeLogInEndsAfterExactlyThreeDialogs)
{
    dm->UserMode = true;
    addUser(2, 2, QStringLiteral("ivan"), dm->PasswordTransform(QStringLiteral("pass")));
    int dialogs = 0;
    dm->LoginPrompt = [&](QString* l, QString* p) {
        ++dialogs;
        *l = QStringLiteral("ivan");
        *p = QStringLiteral("wrong");
        return true;
    };
    // Every answer is wrong, so the loop ends only by its own limit of three.
    EXPECT_FALSE(dm->LogIn());
    EXPECT_EQ(dialogs, 3);
    dialogs = 0;
    dm->LoginPrompt = [&](QString*, QString*) { ++dialogs; return false; };
    EXPECT_FALSE(dm->LogIn());
    EXPECT_EQ(dialogs, 1);   // Cancel ends at once
    // right password but no right to start the program
    dm->LoginPrompt = [&](QString* l, QString* p) { *l = QStringLiteral("ivan"); *p = QStringLiteral("pass"); return true; };
    EXPECT_FALSE(dm->LogIn());
    // Right 1 is the one LogIn() asks for after the password has been accepted.
    dm->SetRight(2, 1, true);
    EXPECT_TRUE(dm->LogIn());
}

TEST_F(Security, SetRightOnAndOff)
{
    EXPECT_FALSE(dm->RightAllowed(5, 7));
    dm->SetRight(5, 7, true);
    // Granting twice must leave one row. The count below checks this, and a single removal then
    // takes the right away.
    dm->SetRight(5, 7, true);
    EXPECT_TRUE(dm->RightAllowed(5, 7));
    EXPECT_EQ(dm->SelectValue(QStringLiteral("select count(*) from USER_RIGHTS where USER_ID = 5")).toInt(), 1);
    dm->SetRight(5, 7, false);
    EXPECT_FALSE(dm->RightAllowed(5, 7));
}

TEST_F(Security, UserModeChecksRightsWithoutPrompts)
{
    dm->UserMode = true;
    // The user is set directly, without a login, because CheckRight() looks only at these fields
    // and the stored rights here.
    dm->UserId = 2;
    dm->UserIsAdmin = false;
    EXPECT_FALSE(dm->CheckRight(7, false));
    dm->SetRight(2, 7, true);
    EXPECT_TRUE(dm->CheckRight(7, false));
    dm->SetRight(2, 1, true);
    EXPECT_FALSE(dm->CheckRight(1, true));   // administrator-only needs an administrator
    dm->UserIsAdmin = true;
    EXPECT_TRUE(dm->CheckRight(44, true));   // no row at all
    EXPECT_EQ(zonePrompts, 0);
}

TEST_F(Security, ZoneModeWithEmptyZonePasswordPromptsOnlyForAdministratorActions)
{
    // A right given to row 0 works the other way round from a user's right: it marks the action as
    // protected, and an action without such a row is open to everybody.
    dm->SetRight(0, 6, true);                 // protected zone
    EXPECT_TRUE(dm->CheckRight(6, false));    // empty zone password: no prompt
    EXPECT_TRUE(dm->CheckRight(7, false));    // open zone
    EXPECT_EQ(zonePrompts, 0);
    setPass(1, QStringLiteral("admin-pw"));
    // The first answer is wrong and the second right, which makes two prompts and shows that one
    // mistake does not end the asking.
    zoneAnswers = {QStringLiteral("x"), QStringLiteral("admin-pw")};
    EXPECT_TRUE(dm->CheckRight(1, true));
    EXPECT_EQ(zonePrompts, 2);
    EXPECT_TRUE(dm->AdminSessionOpen);
}

TEST_F(Security, ZoneSessionLastsSixHundredTicks)
{
    setPass(0, QStringLiteral("zone-pw"));
    setPass(1, QStringLiteral("admin-pw"));
    dm->SetRight(0, 6, true);
    zoneAnswers = {QStringLiteral("zone-pw")};
    // The first call prompts and opens the session; the second finds it open, so the count stays
    // at 1.
    EXPECT_TRUE(dm->CheckRight(6, false));
    EXPECT_TRUE(dm->CheckRight(6, false));
    EXPECT_EQ(zonePrompts, 1);
    // the zone password does not open an administrator-only action
    zoneAnswers = {QStringLiteral("zone-pw"), QStringLiteral("zone-pw"), QStringLiteral("zone-pw")};
    // Three refused answers raise the count from 1 to 4. The zone session opened earlier survives
    // the refusal, as the ticks below show.
    EXPECT_FALSE(dm->CheckRight(1, true));
    EXPECT_EQ(zonePrompts, 4);
    // After 599 ticks the session is still open and the 600th closes it, so both sides of the
    // limit are checked.
    for (int i = 0; i < 599; ++i) dm->FunctionAuthTimerTick();
    EXPECT_TRUE(dm->ZoneSessionOpen);
    dm->FunctionAuthTimerTick();
    EXPECT_FALSE(dm->ZoneSessionOpen);
    zoneAnswers = {QStringLiteral("admin-pw")};
    EXPECT_TRUE(dm->CheckRight(6, false));   // the administrator's password opens zones too
    EXPECT_EQ(zonePrompts, 5);
    // Which session opens depends on what was asked for, not on whose password was typed: here the
    // administrator's password opened only the zone.
    EXPECT_FALSE(dm->AdminSessionOpen);
    // three wrong passwords refuse
    dm->CloseProtectedSession();
    // Three answers are used up and the fourth, correct one stays in the queue, which proves that
    // no fourth prompt was made.
    zoneAnswers = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("zone-pw")};
    EXPECT_FALSE(dm->CheckRight(6, false));
    EXPECT_EQ(zoneAnswers.size(), 1);
}

TEST_F(Security, PasswordChanges)
{
    addUser(2, 2, QStringLiteral("ivan"), QString());
    setPass(1, QStringLiteral("admin-pw"));
    dm->UserId = 2;
    bool oldBoxEnabled = true;
    // The new password and its repetition differ only by an apostrophe. They count as equal, and
    // ново1 is what gets stored.
    QString oldP, newP = QStringLiteral("ново'1"), rep = QStringLiteral("ново1");
    // Captures by reference, so changing oldP, newP or rep later changes what the next dialog
    // answers. The first argument tells whether the old password is asked for.
    dm->ChangePasswordPrompt = [&](bool en, QString* o, QString* n, QString* r) {
        oldBoxEnabled = en;
        *o = oldP; *n = newP; *r = rep;
        return true;
    };
    // an empty own password: no old password needed
    ASSERT_TRUE(dm->ChangeOwnPassword());
    EXPECT_FALSE(oldBoxEnabled);
    EXPECT_TRUE(TBaseDM::PasswordMatches(storedPass(2), QStringLiteral("ново1")));
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Системно съобщение|Паролата е успешно сменена.")));
    // a wrong old password is refused and nothing changes
    oldP = QStringLiteral("грешна");
    newP = rep = QStringLiteral("x");
    // A try block instead of EXPECT_THROW, because the text of the error is checked as well.
    try {
        dm->ChangeOwnPassword();
        FAIL() << "changed";
    } catch (const FbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Паролата не е сменена!"));
    }
    EXPECT_TRUE(oldBoxEnabled);
    EXPECT_TRUE(TBaseDM::PasswordMatches(storedPass(2), QStringLiteral("ново1")));
    // an administrator's password stands in for the old one
    oldP = QStringLiteral("admin-pw");
    ASSERT_TRUE(dm->ChangeOwnPassword());
    EXPECT_TRUE(TBaseDM::PasswordMatches(storedPass(2), QStringLiteral("x")));
    // ...but not for the maintenance password
    EXPECT_THROW(dm->ChangeMaintenancePassword(), FbError);
    // An empty answer matches the empty row, but the old password is still asked for, unlike with
    // an empty password of one's own.
    oldP = QString();
    ASSERT_TRUE(dm->ChangeMaintenancePassword());   // row -1 starts empty
    EXPECT_TRUE(oldBoxEnabled);
    EXPECT_TRUE(TBaseDM::PasswordMatches(storedPass(-1), QStringLiteral("x")));
}

TEST_F(Security, OperatorIdentificationAndResetPasswords)
{
    dm->ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME, PASS) values (5, 'Мария', 'm1')"));
    // The readable password m1 is accepted with an apostrophe typed into it and is then replaced
    // by a hash. A failed identification gives 0 instead of an id.
    EXPECT_EQ(dm->IdentifyWorker(QStringLiteral("Мария"), QStringLiteral("m'1")), 5);
    EXPECT_EQ(dm->IdentifyWorker(QStringLiteral("Мария"), QStringLiteral("m2")), 0);
    EXPECT_TRUE(TBaseDM::IsPasswordHash(dm->SelectValue(QStringLiteral("select PASS from WORKERS where ID = 5")).toString()));
    // a reset needs an administrator and never leaves an empty password
    setPass(1, QStringLiteral("admin-pw"));
    zoneAnswers = {QStringLiteral("bad"), QStringLiteral("bad"), QStringLiteral("bad")};
    EXPECT_THROW(dm->ResetPasswords(QStringLiteral("r1"), QStringLiteral("r2")), FbError);
    // One queued answer has to serve both calls below; a second prompt would find the queue empty
    // and count as Cancel.
    zoneAnswers = {QStringLiteral("admin-pw")};
    EXPECT_THROW(dm->ResetPasswords(QString(), QStringLiteral("r2")), FbError);
    // The first password goes to the zone row 0, the second to the maintenance row -1.
    dm->ResetPasswords(QStringLiteral("r1"), QStringLiteral("r2"));
    EXPECT_TRUE(TBaseDM::PasswordMatches(storedPass(0), QStringLiteral("r1")));
    EXPECT_TRUE(TBaseDM::PasswordMatches(storedPass(-1), QStringLiteral("r2")));
}

TEST_F(Security, AnEmptyPasswordNeverOpensAnAdministratorOnlyEntry)
{
    // a new shop: every password empty. The prompt answers "" and is never asked;
    // the administrator is asked to set a password instead, and cancelling refuses.
    int newPrompts = 0;
    QStringList newAnswers;
    dm->NewPasswordPrompt = [&](const QString& title, const QString&, QString* p) {
        ++newPrompts;
        EXPECT_EQ(title, QStringLiteral("Парола на администратора"));
        if (newAnswers.isEmpty()) return false;
        *p = newAnswers.takeFirst();
        return true;
    };
    zoneAnswers = {QString(), QString(), QString()};
    EXPECT_FALSE(dm->CheckRight(1, true));
    EXPECT_EQ(newPrompts, 1);
    EXPECT_EQ(zonePrompts, 0);
    EXPECT_FALSE(dm->AdminSessionOpen);
    EXPECT_FALSE(dm->AdminPasswordSet());
    // set once: the administrator's row and the protected zone's row keep its hash
    newAnswers = {QStringLiteral("Адм'ин-1")};
    EXPECT_TRUE(dm->CheckRight(1, true));
    EXPECT_TRUE(dm->AdminSessionOpen);
    EXPECT_TRUE(dm->AdminPasswordSet());
    for (int id : {0, 1}) {
        EXPECT_TRUE(TBaseDM::IsPasswordHash(storedPass(id))) << id;
        EXPECT_TRUE(TBaseDM::PasswordMatches(storedPass(id), QStringLiteral("Админ-1"))) << id;
    }
    EXPECT_TRUE(storedPass(-1).isEmpty());   // the maintenance row is not the administrator's
    // from now on the password is asked, and an empty one is no answer
    dm->CloseProtectedSession();
    zoneAnswers = {QString(), QString(), QString()};
    EXPECT_FALSE(dm->CheckRight(1, true));
    EXPECT_EQ(zonePrompts, 3);
    zoneAnswers = {QString(), QStringLiteral("Админ-1")};
    EXPECT_TRUE(dm->CheckRight(1, true));
    EXPECT_EQ(newPrompts, 2);
}

TEST_F(Security, AnEmptyZonePasswordTypedNeverOpensAProtectedZone)
{
    setPass(0, QStringLiteral("zone-pw"));
    setPass(1, QStringLiteral("admin-pw"));
    dm->SetRight(0, 6, true);
    // an administrator row left empty by an older database does not let "" in
    addUser(7, 1, QStringLiteral("old-admin"), QString());
    zoneAnswers = QStringList(6, QString());
    EXPECT_FALSE(dm->CheckRight(6, false));
    EXPECT_FALSE(dm->CheckRight(1, true));
    EXPECT_EQ(zonePrompts, 6);
}

TEST_F(Security, UserModeAdministratorWithAnEmptyPasswordSetsOneBeforeLoggingIn)
{
    QString answer;
    int newPrompts = 0;
    dm->NewPasswordPrompt = [&](const QString&, const QString&, QString* p) {
        ++newPrompts;
        *p = answer;
        return !answer.isEmpty();
    };
    EXPECT_FALSE(dm->CheckLogin(QStringLiteral("admin"), QString()));   // cancelled: not admitted
    EXPECT_EQ(newPrompts, 1);
    EXPECT_FALSE(dm->UserIsAdmin);
    answer = QStringLiteral("нова-парола");
    EXPECT_TRUE(dm->CheckLogin(QStringLiteral("admin"), QString()));
    EXPECT_TRUE(dm->UserIsAdmin);
    EXPECT_TRUE(TBaseDM::PasswordMatches(storedPass(1), QStringLiteral("нова-парола")));
    EXPECT_FALSE(dm->CheckLogin(QStringLiteral("admin"), QString()));   // the empty password is gone
    EXPECT_EQ(newPrompts, 2);
    EXPECT_TRUE(dm->CheckLogin(QStringLiteral("admin"), QStringLiteral("нова-парола")));
}

TEST_F(Security, APasswordIsNeverChangedToAnEmptyOne)
{
    setPass(1, QStringLiteral("admin-pw"));
    dm->UserId = 1;
    dm->ChangePasswordPrompt = [&](bool, QString* o, QString* n, QString* r) {
        *o = QStringLiteral("admin-pw");
        n->clear();
        r->clear();
        return true;
    };
    EXPECT_THROW(dm->ChangeOwnPassword(), FbError);
    EXPECT_TRUE(TBaseDM::PasswordMatches(storedPass(1), QStringLiteral("admin-pw")));
}

TEST_F(Security, OperatorPasswordsEmptyOrSet)
{
    dm->ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME, PASS) values (5, 'Мария', null)"));
    dm->ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME, PASS) values (6, 'Иван', '')"));
    dm->ExecSQL(QStringLiteral("insert into WORKERS (ID, NAME, PASS) values (7, 'Петя', 'p7')"));
    EXPECT_TRUE(dm->WorkerPasswordEmpty(5));
    EXPECT_TRUE(dm->WorkerPasswordEmpty(6));
    EXPECT_FALSE(dm->WorkerPasswordEmpty(7));
    EXPECT_FALSE(dm->WorkerPasswordEmpty(0));   // "Без оператор"
    dm->SetWorkerPassword(5, QStringLiteral("m'5"));
    EXPECT_FALSE(dm->WorkerPasswordEmpty(5));
    EXPECT_EQ(dm->IdentifyWorker(QStringLiteral("Мария"), QStringLiteral("m5")), 5);
    EXPECT_THROW(dm->SetWorkerPassword(6, QStringLiteral("''")), FbError);
    EXPECT_TRUE(dm->WorkerPasswordEmpty(6));
}

} // namespace
