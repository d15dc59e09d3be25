#include "data/UpdatesDM.h"
#include "BaseDM.h"
#include "data/DM.h"
#include "MessageSink.h"
#include "db/FbError.h"
#include "db/ScriptRunner.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <stdexcept>

QString UpdateListScript()
{
    QFile f(QStringLiteral(":/database/updates.sql"));
    if (!f.open(QIODevice::ReadOnly)) throw FbError(QStringLiteral("Липсва списъкът с обновления на базата данни."));
    return QString::fromUtf8(f.readAll());
}

TUpdatesDM::TUpdatesDM()
{
    sqlUpdates = ParseUpdateList(UpdateListScript(), CreationStatements(ShopSchemaScript()));
}

namespace {

struct ColumnDef {
    QString name;
    int varcharLength = 0;   // 0: not a varchar
    QString definition;      // as the script writes it
};

// The columns of each table of the creation script, in order.
QHash<QString, QList<ColumnDef>> creationColumns(const QHash<QString, QString>& defs)
{
    static const QRegularExpression tableHead(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)\\s*\\((.*)\\)\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression column(QStringLiteral("^\\s*(\"?[A-Za-z0-9_$]+\"?)\\s+(.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression varchar(QStringLiteral("^VARCHAR\\s*\\((\\d+)\\)"), QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QList<ColumnDef>> out;
    for (auto it = defs.begin(); it != defs.end(); ++it) {
        const auto m = tableHead.match(it.value());
        if (!m.hasMatch()) continue;
        QList<ColumnDef> cols;
        // column definitions are separated by commas outside parentheses
        const QString body = m.captured(2);
        QStringList parts;
        int depth = 0;
        QString cur;
        for (QChar c : body) {
            if (c == u'(') ++depth;
            if (c == u')') --depth;
            if (c == u',' && depth == 0) {
                parts << cur;
                cur.clear();
            } else {
                cur += c;
            }
        }
        parts << cur;
        for (const QString& p : parts) {
            const QString t = p.trimmed();
            if (t.startsWith(QStringLiteral("CONSTRAINT"), Qt::CaseInsensitive) ||
                t.startsWith(QStringLiteral("PRIMARY"), Qt::CaseInsensitive))
                continue;
            const auto c = column.match(t);
            if (!c.hasMatch()) continue;
            ColumnDef d;
            d.name = c.captured(1);
            d.definition = t;
            if (const auto v = varchar.match(c.captured(2).trimmed()); v.hasMatch()) d.varcharLength = v.captured(1).toInt();
            cols << d;
        }
        out.insert(m.captured(1).toUpper(), cols);
    }
    return out;
}

// A statement of the creation script as it is written: the statement
// services would take its PSQL variables (":NAME") for parameters.
void runAsWritten(TBaseDM& dm, const QString& statement)
{
    ScriptRunner::runInTransaction(dm.IBTransaction, {statement});
}

QString unquoted(const QString& name)
{
    QString n = name;
    if (n.startsWith(u'"')) return n.mid(1, n.size() - 2);
    return n.toUpper();
}

} // namespace

bool TUpdatesDM::Finish(TBaseDM& dm)
{
    const QString script = ShopSchemaScript();
    const QHash<QString, QString> defs = CreationStatements(script);
    const QStringList statements = ScriptRunner::splitStatements(script);

    // 1. text columns narrower than a new database's (the password columns
    //    of older databases took 15 characters; a stored hash needs more)
    //    and columns the program added to a table after the list's last item
    //    (a column that may be empty; the column order is set below)
    const auto tables = creationColumns(defs);
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (!dm.RowExists(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :T"),
                          {{QStringLiteral("T"), it.key()}}))
            continue;
        for (const ColumnDef& c : it.value()) {
            const bool present = dm.RowExists(QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T "
                                                             "and RDB$FIELD_NAME = :C"),
                                              {{QStringLiteral("T"), it.key()}, {QStringLiteral("C"), unquoted(c.name)}});
            if (!present && !c.definition.contains(QStringLiteral("NOT NULL"), Qt::CaseInsensitive))
                dm.ExecSQL(QStringLiteral("ALTER TABLE %1 ADD %2").arg(it.key(), c.definition));
        }
    }
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        for (const ColumnDef& c : it.value()) {
            if (c.varcharLength == 0) continue;
            const QVariant len = dm.SelectValue(QStringLiteral(
                "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                "where rf.RDB$RELATION_NAME = :T and rf.RDB$FIELD_NAME = :C and f.RDB$FIELD_TYPE = 37"),
                {{QStringLiteral("T"), it.key()}, {QStringLiteral("C"), unquoted(c.name)}});
            if (!len.isNull() && len.toInt() < c.varcharLength)
                dm.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE VARCHAR(%3)").arg(it.key(), c.name).arg(c.varcharLength));
        }
    }

    // 2. the program's own functions and procedures, in the script's order
    //    (each one after those it calls)
    static const QRegularExpression routine(QStringLiteral("^CREATE\\s+OR\\s+ALTER\\s+(PROCEDURE|FUNCTION)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression exception(QStringLiteral("^CREATE\\s+EXCEPTION\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& s : statements) {
        if (const auto m = exception.match(s); m.hasMatch()) {
            if (!dm.RowExists(QStringLiteral("select 1 from RDB$EXCEPTIONS where RDB$EXCEPTION_NAME = :N"),
                              {{QStringLiteral("N"), m.captured(1).toUpper()}}))
                runAsWritten(dm, s);
        }
    }
    for (const QString& s : statements)
        if (routine.match(s).hasMatch()) runAsWritten(dm, s);

    // 3. the indexes a new database has; a unique number index waits while
    //    two rows share a number (the start-up tries it again)
    static const QRegularExpression index(
        QStringLiteral("^CREATE\\s+(?:UNIQUE\\s+)?(?:(?:ASC|ASCENDING|DESC|DESCENDING)\\s+)?INDEX\\s+(\\w+)\\s+ON\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& s : statements) {
        const auto m = index.match(s);
        if (!m.hasMatch()) continue;
        const QString name = m.captured(1).toUpper();
        if (dm.RowExists(QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME = :N"), {{QStringLiteral("N"), name}}))
            continue;
        if (name == QLatin1String("CONTRACTS_NO_UNQ") &&
            dm.RowExists(QStringLiteral("select 1 from CONTRACTS where coalesce(IS_ANNEX, 0) = 0 "
                                        "group by coalesce(BRANCH_ID, 0), CONTRACT_NO having count(*) > 1")))
            continue;
        if (name == QLatin1String("CREDITS_NO_UNQ") &&
            dm.RowExists(QStringLiteral("select 1 from CREDITS group by coalesce(BRANCH_ID, 0), CREDIT_NO having count(*) > 1")))
            continue;
        runAsWritten(dm, s);
    }

    // 4. the counters a new database starts with (values follow at the resynchronisation)
    static const QRegularExpression counter(QStringLiteral("^INSERT\\s+INTO\\s+COUNTERS\\s*\\(ID,\\s*VAL\\)\\s*VALUES\\s*\\((\\d+),"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QString& s : statements) {
        const auto m = counter.match(s);
        if (!m.hasMatch()) continue;
        dm.ExecSQL(QStringLiteral("insert into COUNTERS (ID, VAL) select :ID, 0 from RDB$DATABASE "
                                  "where not exists (select 1 from COUNTERS where ID = :ID)"),
                   {{QStringLiteral("ID"), m.captured(1).toInt()}});
    }

    // 5. the columns in the creation script's order, so that "select *" and
    //    the exports see an updated database as they see a new one
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        const QList<QVariantList> rows = dm.SelectRows(QStringLiteral(
            "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T order by RDB$FIELD_POSITION"),
            {{QStringLiteral("T"), it.key()}});
        QStringList have, want;
        for (const auto& r : rows) have << r.value(0).toString();
        for (const ColumnDef& c : it.value()) want << unquoted(c.name);
        if (have == want) continue;
        int position = 1;
        for (const ColumnDef& c : it.value()) {
            if (have.contains(unquoted(c.name)))
                dm.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER %2 POSITION %3").arg(it.key(), c.name).arg(position++));
        }
    }
    return true;
}

bool ShopPreUpdateCheck(ScriptRunner& runner, int storedVersion, int, bool skipOldFormatCheck)
{
    if (skipOldFormatCheck || storedVersion > 10079) {
        try {
            runner.run(QStringLiteral("SET SQL DIALECT 3;\n\rSET NAMES WIN1251;"));
            return true;
        } catch (const FbError&) {
            return false;
        }
    }
    Messages().message(MsgKind::Error,
                       QStringLiteral("Базата данни е със стар формат! Необходимо е да се обнови с версия 1.6 на програмата!"));
    return false;
}

namespace {

// Only the database's owner or the administrator may change its objects and
// give rights; an ordinary user of the shop leaves this to them.
bool mayGrant(TBaseDM& dm)
{
    const QString user = dm.SelectValue(QStringLiteral("select trim(current_user) from RDB$DATABASE")).toString();
    if (user == QLatin1String("SYSDBA")) return true;
    const QString owner = dm.SelectValue(QStringLiteral(
        "select trim(RDB$OWNER_NAME) from RDB$RELATIONS where RDB$RELATION_NAME = 'RDB$DATABASE'")).toString();
    if (user == owner) return true;
    return dm.SelectValue(QStringLiteral("select trim(current_role) from RDB$DATABASE")).toString() == QLatin1String("RDB$ADMIN");
}

} // namespace

namespace {
bool grantOnce(TBaseDM& dm);
}

bool ShopPostUpdateStep(TBaseDM& dm)
{
    // Workstations starting together each give the same rights: the one that
    // meets another's grant in progress tries again and finds it done.
    for (int attempt = 0;; ++attempt) {
        try {
            return grantOnce(dm);
        } catch (const FbError& e) {
            try { dm.IBTransaction.rollbackRetaining(); } catch (...) {}
            const bool race = TBaseDM::IsRace(e) || e.has(335544351L /* unsuccessful metadata update */);
            if (!race || attempt >= 50) {
                Messages().message(MsgKind::Error, e.message());
                return false;
            }
            QThread::msleep(ulong(5 + QRandomGenerator::global()->bounded(50)));
        }
    }
}

namespace {

bool grantOnce(TBaseDM& dm)
{
    {
        if (!mayGrant(dm)) return true;
        // an older database's 15-character password columns cannot hold a stored hash
        for (const char* table : {"USERS", "WORKERS"}) {
            const QVariant len = dm.SelectValue(QStringLiteral(
                "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                "where rf.RDB$RELATION_NAME = :T and rf.RDB$FIELD_NAME = 'PASS'"), {{QStringLiteral("T"), QString::fromLatin1(table)}});
            if (!len.isNull() && len.toInt() < 255)
                dm.ExecSQL(QStringLiteral("ALTER TABLE %1 ALTER PASS TYPE VARCHAR(255)").arg(QLatin1String(table)));
        }
        const QString role = QString::fromLatin1(kShopRole);
        if (!dm.RowExists(QStringLiteral("select 1 from RDB$ROLES where RDB$ROLE_NAME = :R"), {{QStringLiteral("R"), role}}))
            dm.ExecSQL(QStringLiteral("CREATE ROLE %1").arg(role));
        // What the role holds already is not granted again: each grant
        // changes the metadata, and this runs at every start.
        const SqlArgs roleArg{{QStringLiteral("R"), role}};
        for (const auto& r : dm.SelectRows(QStringLiteral(
                 "select trim(o.RDB$RELATION_NAME) from RDB$RELATIONS o where coalesce(o.RDB$SYSTEM_FLAG, 0) = 0 "
                 "and (select count(distinct p.RDB$PRIVILEGE) from RDB$USER_PRIVILEGES p where p.RDB$USER = :R "
                 "     and p.RDB$RELATION_NAME = o.RDB$RELATION_NAME and p.RDB$PRIVILEGE in ('S', 'I', 'U', 'D', 'R')) < 5 "
                 "order by 1"), roleArg))
            dm.ExecSQL(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, REFERENCES ON %1 TO ROLE %2").arg(r.value(0).toString(), role));
        struct Kind { const char* list; const char* grant; const char* privilege; };
        const Kind kinds[] = {
            {"select trim(o.RDB$PROCEDURE_NAME) from RDB$PROCEDURES o where coalesce(o.RDB$SYSTEM_FLAG, 0) = 0 "
             "and o.RDB$PACKAGE_NAME is null and not exists (select 1 from RDB$USER_PRIVILEGES p where p.RDB$USER = :R "
             "and p.RDB$RELATION_NAME = o.RDB$PROCEDURE_NAME and p.RDB$PRIVILEGE = 'X')", "EXECUTE ON PROCEDURE", "X"},
            {"select trim(o.RDB$FUNCTION_NAME) from RDB$FUNCTIONS o where coalesce(o.RDB$SYSTEM_FLAG, 0) = 0 "
             "and o.RDB$PACKAGE_NAME is null and not exists (select 1 from RDB$USER_PRIVILEGES p where p.RDB$USER = :R "
             "and p.RDB$RELATION_NAME = o.RDB$FUNCTION_NAME and p.RDB$PRIVILEGE = 'X')", "EXECUTE ON FUNCTION", "X"},
            {"select trim(o.RDB$EXCEPTION_NAME) from RDB$EXCEPTIONS o where coalesce(o.RDB$SYSTEM_FLAG, 0) = 0 "
             "and not exists (select 1 from RDB$USER_PRIVILEGES p where p.RDB$USER = :R "
             "and p.RDB$RELATION_NAME = o.RDB$EXCEPTION_NAME and p.RDB$PRIVILEGE = 'G')", "USAGE ON EXCEPTION", "G"},
            // the money journal's triggers draw their keys from a sequence in the operator's name
            {"select trim(o.RDB$GENERATOR_NAME) from RDB$GENERATORS o where coalesce(o.RDB$SYSTEM_FLAG, 0) = 0 "
             "and not exists (select 1 from RDB$USER_PRIVILEGES p where p.RDB$USER = :R "
             "and p.RDB$RELATION_NAME = o.RDB$GENERATOR_NAME and p.RDB$PRIVILEGE = 'G')", "USAGE ON SEQUENCE", "G"},
        };
        for (const Kind& k : kinds)
            for (const auto& r : dm.SelectRows(QString::fromLatin1(k.list), roleArg))
                dm.ExecSQL(QStringLiteral("GRANT %1 %2 TO ROLE %3").arg(QLatin1String(k.grant), r.value(0).toString(), role));
        return true;
    }
}

} // namespace
