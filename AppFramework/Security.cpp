// Users, passwords and rights of the base data module.
#include "BaseDM.h"
#include "MessageSink.h"
#include "db/FbError.h"

#include <sodium.h>

namespace {
const QString kNotChanged = QStringLiteral("Паролата не е сменена!");
const QString kAdminPassTitle = QStringLiteral("Парола на администратора");
const QString kAdminPassEmpty = QStringLiteral(
    "Паролата на администратора не е зададена.\n"
    "Задайте я сега: с нея се отварят \"Настройки\", правата и защитените зони на обекта.");
constexpr int kZoneSessionTicks = 600;
} // namespace

// Hashes with libsodium's crypto_pwhash_str, whose result carries the algorithm, the cost limits
// and a random salt. The same password therefore gives a different string on each call, and two
// results can only be compared through PasswordMatches. Throws FbError when libsodium cannot start
// or the hashing runs out of memory.
QString TBaseDM::PasswordTransform(const QString& plain)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure and calling it each time does no harm.
    if (sodium_init() < 0) throw FbError(QStringLiteral("libsodium could not start"));
    const QByteArray pw = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), size_t(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw FbError(QStringLiteral("Няма достатъчно памет за защита на паролата."));
    return QString::fromLatin1(out);
}

bool TBaseDM::IsPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

// The form of the stored value picks the comparison: an Argon2 string is verified by libsodium,
// anything else is compared as text. An empty stored value matches an empty typed one, and callers
// pass QString() to ask whether a row has no password.
bool TBaseDM::PasswordMatches(const QString& stored, const QString& typed)
{
    if (IsPasswordHash(stored)) {
        // A library that cannot start counts as a mismatch here, while PasswordTransform throws
        // for the same cause.
        if (sodium_init() < 0) return false;
        const QByteArray h = stored.toLatin1();
        const QByteArray pw = typed.toUtf8();
        return crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) == 0;
    }
    // a value written before passwords were hashed: the typed text itself
    return stored == typed;
}

bool TBaseDM::CheckLogin(const QString& login, const QString& password)
{
    const QString name = StripApostrophes(login);
    const QString pass = StripApostrophes(password);
    const auto rows = SelectRows(QStringLiteral("select ID, NAME, USER_TYPE, PASS from USERS where USER_TYPE > 0 and LOGIN = :LOGIN order by ID"),
                                 {{QStringLiteral("LOGIN"), name}});
    for (const auto& r : rows) {
        const QString stored = r[3].toString();
        if (!PasswordMatches(stored, pass)) continue;
        if (!IsPasswordHash(stored) || crypto_pwhash_str_needs_rehash(stored.toLatin1().constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                                       crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            ExecSQL(QStringLiteral("update USERS set PASS = :PASS where ID = :ID"),
                    {{QStringLiteral("PASS"), PasswordTransform(pass)}, {QStringLiteral("ID"), r[0]}});
        if (r[2].toInt() == 1 && pass.isEmpty()) {
            // an administrator without a password would open everything: one is set first
            QString fresh;
            if (!NewPasswordPrompt || !NewPasswordPrompt(kAdminPassTitle, kAdminPassEmpty, &fresh) || fresh.isEmpty()) return false;
            ExecSQL(QStringLiteral("update USERS set PASS = :PASS where ID = :ID"),
                    {{QStringLiteral("PASS"), PasswordTransform(fresh)}, {QStringLiteral("ID"), r[0]}});
        }
        UserId = r[0].toInt();
        UserName = r[1].toString();
        UserIsAdmin = r[2].toInt() == 1;
        return true;
    }
    return false;
}

// A missing row and a NULL both read as not allowed, which is why SetRight can revoke by deleting
// the row.
bool TBaseDM::RightAllowed(int userId, int item)
{
    const QVariant v = SelectValue(QStringLiteral("select IS_ALLOWED from USER_RIGHTS where USER_ID = :U and ITEM_ID = :I"),
                                   {{QStringLiteral("U"), userId}, {QStringLiteral("I"), item}});
    return !v.isNull() && v.toInt() == 1;
}

// An administrator passes at once. In user mode the right row grants access; otherwise it decides
// whether a password is asked.
bool TBaseDM::CheckRight(int item, bool adminOnly)
{
    if (UserIsAdmin) return true;
    const bool allowed = RightAllowed(UserId, item);
    // In user mode an administrator-only action needs an administrator: a
    // right given to an ordinary user never opens it.
    if (UserMode) return allowed && !adminOnly;
    // Outside user mode the row works the other way round: an item with IS_ALLOWED = 1 is guarded
    // by the password, and one without it opens freely unless it is adminOnly.
    if (allowed || adminOnly) return AskZonePassword(adminOnly);
    return true;
}

bool TBaseDM::AskZonePassword(bool adminOnly)
{
    if (ZoneSessionOpen && !adminOnly) return true;
    if (AdminSessionOpen) return true;
    auto storedOf = [this](int type) {
        QStringList out;
        for (const auto& r : SelectRows(QStringLiteral("select PASS from USERS where USER_TYPE = :T"), {{QStringLiteral("T"), type}}))
            out << r[0].toString();
        return out;
    };
    const QStringList zone = storedOf(0);
    if (!adminOnly && !zone.isEmpty() && PasswordMatches(zone.first(), QString())) return true;
    // No administrator password yet: an empty one must not open the entry, so
    // the administrator sets it now.
    if (adminOnly && !AdminPasswordSet()) {
        if (!MendAdminPassword()) return false;
        OpenProtectedSession(true);
        return true;
    }
    if (!ZonePasswordPrompt) return false;
    const QStringList admins = storedOf(1);
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString typed;
        if (!ZonePasswordPrompt(&typed)) return false;
        typed = StripApostrophes(typed);
        // an empty password is never one that opens a protected entry
        if (typed.isEmpty()) continue;
        bool ok = false;
        for (const auto& s : admins) ok = ok || PasswordMatches(s, typed);
        if (!adminOnly)
            for (const auto& s : zone) ok = ok || PasswordMatches(s, typed);
        if (ok) {
            OpenProtectedSession(adminOnly);
            return true;
        }
    }
    return false;
}

void TBaseDM::OpenProtectedSession(bool admin)
{
    ZoneSessionOpen = true;
    // The flag is only ever raised here, so a later zone entry does not end an administrator
    // session that is still running.
    AdminSessionOpen = AdminSessionOpen || admin;
    ZoneSessionTicks = 0;
    FunctionAuthTimer.start();
}

void TBaseDM::CloseProtectedSession()
{
    ZoneSessionOpen = false;
    AdminSessionOpen = false;
}

// Ends both sessions on the 600th tick after OpenProtectedSession reset the count. Passing
// AskZonePassword through an open session does not reset it, so use does not prolong the session.
void TBaseDM::FunctionAuthTimerTick()
{
    if (++ZoneSessionTicks >= kZoneSessionTicks) {
        ZoneSessionOpen = false;
        AdminSessionOpen = false;
        FunctionAuthTimer.stop();
    }
}

// Top-level items may have a NULL or a 0 parent; coalesce makes parentId 0 list both.
QList<std::pair<int, QString>> TBaseDM::ListRightItems(int parentId)
{
    QList<std::pair<int, QString>> out;
    for (const auto& r : SelectRows(QStringLiteral("select ID, DESC_DISPLAY from USER_RIGHT_ITEMS where coalesce(PARENT_ID, 0) = :P order by ID"),
                                    {{QStringLiteral("P"), parentId}}))
        out.append({r[0].toInt(), r[1].toString()});
    return out;
}

void TBaseDM::SetRight(int userId, int item, bool allowed)
{
    const SqlArgs args{{QStringLiteral("U"), userId}, {QStringLiteral("I"), item}};
    if (!allowed) {
        ExecSQL(QStringLiteral("delete from USER_RIGHTS where USER_ID = :U and ITEM_ID = :I"), args);
        return;
    }
    // The number of updated rows shows whether the row exists: 0 leads to the insert, so granting
    // the same right twice does not add a second row.
    if (ExecSQL(QStringLiteral("update USER_RIGHTS set IS_ALLOWED = 1 where USER_ID = :U and ITEM_ID = :I"), args) == 0)
        ExecSQL(QStringLiteral("insert into USER_RIGHTS (USER_ID, ITEM_ID, IS_ALLOWED) values (:U, :I, 1)"), args);
}

bool TBaseDM::changePassword(const QString& table, int rowId, bool allowAdminOverride, bool oldAlwaysEnabled)
{
    // table comes from the program's own two names, never from input
    const QString select = QStringLiteral("select PASS from %1 where ID = :ID").arg(table);
    const QString stored = SelectValue(select, {{QStringLiteral("ID"), rowId}}).toString();
    const bool oldEnabled = oldAlwaysEnabled || !PasswordMatches(stored, QString());
    if (!ChangePasswordPrompt) return false;
    QString oldPass, newPass, repeated;
    if (!ChangePasswordPrompt(oldEnabled, &oldPass, &newPass, &repeated)) return false;
    newPass = StripApostrophes(newPass);
    repeated = StripApostrophes(repeated);
    oldPass = StripApostrophes(oldPass);
    // an empty new password would leave the row open to anyone
    if (newPass.isEmpty()) throw FbError(kNotChanged);
    bool ok = newPass == repeated && PasswordMatches(stored, oldEnabled ? oldPass : QString());
    if (!ok && newPass == repeated && allowAdminOverride)
        for (const auto& r : SelectRows(QStringLiteral("select PASS from USERS where USER_TYPE = 1")))
            ok = ok || PasswordMatches(r[0].toString(), oldPass);
    if (!ok) throw FbError(kNotChanged);
    ExecSQL(QStringLiteral("update %1 set PASS = :PASS where ID = :ID").arg(table),
            {{QStringLiteral("PASS"), PasswordTransform(newPass)}, {QStringLiteral("ID"), rowId}});
    ShowSystemMessage(QStringLiteral("Паролата е успешно сменена."));
    return true;
}

bool TBaseDM::ChangeOwnPassword()
{
    return changePassword(QStringLiteral("USERS"), UserId, true, false);
}

// The maintenance password is the USERS row with ID -1. Its old password is always asked for, and
// an administrator's does not replace it.
bool TBaseDM::ChangeMaintenancePassword()
{
    return changePassword(QStringLiteral("USERS"), -1, false, true);
}

bool TBaseDM::ChangeWorkerPassword(int workerId)
{
    // 0 is what IdentifyWorker returns when no worker matched.
    if (workerId == 0) throw FbError(kNotChanged);
    return changePassword(QStringLiteral("WORKERS"), workerId, false, false);
}

void TBaseDM::ResetPasswords(const QString& userPassword, const QString& maintenancePassword)
{
    // a reset is an administrator's act and never leaves a row without a password
    if (!UserIsAdmin && !AdminSessionOpen && !AskZonePassword(true)) throw FbError(kNotChanged);
    if (userPassword.isEmpty() || maintenancePassword.isEmpty())
        throw FbError(QStringLiteral("Не е зададена парола за нулиране."));
    ExecSQL(QStringLiteral("update USERS set PASS = :PASS where ID = :ID"),
            {{QStringLiteral("PASS"), PasswordTransform(StripApostrophes(userPassword))}, {QStringLiteral("ID"), UserId}});
    ExecSQL(QStringLiteral("update USERS set PASS = :PASS where ID = -1"),
            {{QStringLiteral("PASS"), PasswordTransform(StripApostrophes(maintenancePassword))}});
}

// Returns the ID of the first worker with this name whose password matches, or 0. A plain stored
// password is replaced by its hash on the way, as in CheckLogin.
int TBaseDM::IdentifyWorker(const QString& name, const QString& password)
{
    const QString pass = StripApostrophes(password);
    for (const auto& r : SelectRows(QStringLiteral("select ID, PASS from WORKERS where NAME = :NAME order by ID"),
                                    {{QStringLiteral("NAME"), StripApostrophes(name)}})) {
        const QString stored = r[1].toString();
        if (!PasswordMatches(stored, pass)) continue;
        if (!IsPasswordHash(stored))
            ExecSQL(QStringLiteral("update WORKERS set PASS = :PASS where ID = :ID"),
                    {{QStringLiteral("PASS"), PasswordTransform(pass)}, {QStringLiteral("ID"), r[0]}});
        return r[0].toInt();
    }
    return 0;
}

bool TBaseDM::AdminPasswordSet()
{
    for (const auto& r : SelectRows(QStringLiteral("select PASS from USERS where USER_TYPE = 1")))
        if (!PasswordMatches(r[0].toString(), QString())) return true;
    return false;
}

bool TBaseDM::MendAdminPassword()
{
    QString fresh;
    if (!NewPasswordPrompt || !NewPasswordPrompt(kAdminPassTitle, kAdminPassEmpty, &fresh)) return false;
    fresh = StripApostrophes(fresh);
    if (fresh.isEmpty()) return false;
    const QString hash = PasswordTransform(fresh);
    TUnitOfWork unit(IBTransaction);
    for (const auto& r : SelectRows(QStringLiteral("select ID, PASS from USERS where USER_TYPE in (0, 1)")))
        if (PasswordMatches(r[1].toString(), QString()))
            ExecSQL(QStringLiteral("update USERS set PASS = :PASS where ID = :ID"), {{QStringLiteral("PASS"), hash}, {QStringLiteral("ID"), r[0]}});
    unit.commit();
    ShowSystemMessage(QStringLiteral("Паролата е успешно сменена."));
    return true;
}

void TBaseDM::SetAdminPassword(const QString& plain)
{
    const QString pass = StripApostrophes(plain);
    if (pass.isEmpty()) throw FbError(kNotChanged);
    ExecSQL(QStringLiteral("update USERS set PASS = :PASS where USER_TYPE in (0, 1)"), {{QStringLiteral("PASS"), PasswordTransform(pass)}});
}

bool TBaseDM::WorkerPasswordEmpty(int workerId)
{
    if (workerId <= 0) return false;   // "Без оператор" is nobody's till
    return WorkerPasswordMatches(workerId, QString());
}

bool TBaseDM::WorkerPasswordMatches(int workerId, const QString& typed)
{
    const QVariant stored = SelectValue(QStringLiteral("select PASS from WORKERS where ID = :ID"), {{QStringLiteral("ID"), workerId}});
    return PasswordMatches(stored.toString(), StripApostrophes(typed));
}

void TBaseDM::SetWorkerPassword(int workerId, const QString& plain)
{
    const QString pass = StripApostrophes(plain);
    if (pass.isEmpty() || workerId <= 0) throw FbError(kNotChanged);
    ExecSQL(QStringLiteral("update WORKERS set PASS = :PASS where ID = :ID"),
            {{QStringLiteral("PASS"), PasswordTransform(pass)}, {QStringLiteral("ID"), workerId}});
}

void TBaseDM::ShowSystemMessage(const QString& text)
{
    if (Messages().systemInfo) Messages().systemInfo(QStringLiteral("Системно съобщение"), text);
    else Messages().systemError(QStringLiteral("Системно съобщение"), text);
}
