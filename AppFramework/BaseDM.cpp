#include "BaseDM.h"
#include "db/FbEngine.h"
#include "FileCopy.h"
#include "AppGlobals.h"
#include "ErrorText.h"
#include "MessageSink.h"
#include "db/FbError.h"
#include "db/ServiceUsers.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

// Arguments with an empty name fill the unnamed markers from left to right, the others are set by
// name. For the markers ?, :ID, ? two unnamed arguments go to positions 0 and 2, because pos steps
// over the named one and does not move back.
void bindArgs(FbStatement& st, const SqlArgs& args)
{
    int pos = 0;
    for (const auto& [name, value] : args) {
        if (name.isEmpty()) {
            // next positional marker
            while (pos < st.paramCount() && !st.paramNames()[pos].isEmpty()) ++pos;
            st.setParam(pos++, value);
        } else {
            st.setParam(name, value);
        }
    }
}

const QString kError001 = QStringLiteral(
    "[%1:%2]\n\rСървъра на базата данни не е открит! Моля, рестартирайте компютъра.\n\r"
    "Ако грешката се повтори, потърсете помощ от дистрибутора на програмата! ");
const QString kUpdateFailed = QStringLiteral(
    "Неуспешно обновяване на базата данни.\n\rПотърсете помощ от дистрибутора на програмата! ");

} // namespace

AppPaths AppPaths::resolve(const QString& explicitFolder, const QString& programFolder)
{
    AppPaths p;
    QString dir = explicitFolder;
    if (dir.isEmpty()) {
        QFileInfo fi(programFolder);
        const bool installed = QFileInfo(programFolder + QStringLiteral("/../share/") + p.programName).isDir();
        if (fi.isDir() && fi.isWritable() && !installed)
            dir = programFolder;
        else {
            QString base = qEnvironmentVariable("XDG_DATA_HOME");
            if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
            dir = base + u'/' + p.programName;
        }
    }
    QDir().mkpath(dir);
    dir = QDir(dir).absolutePath();
    if (!dir.endsWith(u'/')) dir += u'/';
    p.dataFolder = dir;
    return p;
}

TBaseDM::TBaseDM(const AppPaths& paths, TXMLSettings* settings, QObject* parent)
    : QObject(parent), m_paths(paths), m_settings(settings)
{
    // creation steps: an old ".fdb" beside the program becomes the ".bvd000"
    const QString fdb = m_paths.file(QStringLiteral(".fdb"));
    const QString bvd = m_paths.file(QStringLiteral(".bvd000"));
    // Renamed only while no ".bvd000" exists, so a leftover ".fdb" cannot take the place of the
    // database in use.
    if (QFile::exists(fdb) && !QFile::exists(bvd)) QFile::rename(fdb, bvd);
    AppFolder = m_paths.dataFolder;
    BackupFolder = AppFolder + QStringLiteral("Backup");
    ServerName = QStringLiteral("localhost");
    DbUser = QStringLiteral("SYSDBA");
    DbPassword = AdminPassword();
    // The disk is asked again after the rename: if that failed, the ".fdb" is still the database.
    // With neither file present the ".fdb" path stands until StartUp creates a ".bvd000" and
    // switches to it.
    DatabasePath = QFile::exists(bvd) ? bvd : fdb;
    LocalMode = true;

    FunctionAuthTimer.setInterval(1000);
    m_idleCommit.setSingleShot(true);
    m_idleCommit.setInterval(1);
    connect(&m_idleCommit, &QTimer::timeout, this, &TBaseDM::commitIdle);
    connect(&FunctionAuthTimer, &QTimer::timeout, this, &TBaseDM::FunctionAuthTimerTick);
    // Each call restarts the one-shot timer, so a run of calls without a return to the event loop
    // leads to a single commitIdle afterwards.
    IBTransaction.onWork = [this] { m_idleCommit.start(); };
}

TBaseDM::~TBaseDM()
{
    // An exception that left a destructor would end the process, so whatever Shutdown does not
    // handle itself is dropped here.
    try {
        Shutdown();
    } catch (...) {
    }
}

QString TBaseDM::AdminPassword() const
{
    return m_settings ? m_settings->ReadString(QStringLiteral("db_server\\adminpass"), QString()) : QString();
}

void TBaseDM::Wait(int ms)
{
    QThread::msleep(ulong(ms));
}

// Runs from a timer, so the connection or the transaction may be gone by the time it fires; both
// are tested first. An FbError is shown instead of thrown, because there is no caller above the
// event loop to catch it.
void TBaseDM::commitIdle()
{
    if (!IBDatabase.isConnected() || !IBTransaction.isActive()) return;
    try {
        IBTransaction.commitRetaining();
    } catch (const FbError& e) {
        Messages().message(MsgKind::Error, e.message());
    }
}

// ---------------------------------------------------------------- services

int TBaseDM::ExecSQL(const QString& sql, const SqlArgs& args)
{
    // commitRetaining is called before the statement as well as after it, so earlier work does not
    // share a commit with this write and the write does not wait for the idle timer. If the
    // statement throws, the second call is skipped.
    IBTransaction.commitRetaining();
    FbStatement st(IBTransaction);
    st.prepare(sql);
    bindArgs(st, args);
    st.execute();
    // WriteConfigById relies on this count: 0 rows updated tells it to insert.
    const int n = int(st.rowsAffected());
    st.close();
    IBTransaction.commitRetaining();
    return n;
}

// Without a row the result is an invalid QVariant, for which isNull is true and toInt gives 0.
// ReadConfig uses the first to fall back to its default, ResyncCountersOnce the second.
QVariant TBaseDM::SelectValue(const QString& sql, const SqlArgs& args, const QString& field)
{
    FbStatement st(IBTransaction);
    st.prepare(sql);
    bindArgs(st, args);
    st.execute();
    if (!st.fetch()) return QVariant();
    const QVariant v = field.isEmpty() ? st.value(0) : st.value(field);
    st.close();
    return v;
}

// Only the first row is read, and an empty list means there was none. SelectRows is the one to use
// for a whole result, which it holds in memory.
QVariantList TBaseDM::SelectValues(const QString& sql, const SqlArgs& args)
{
    FbStatement st(IBTransaction);
    st.prepare(sql);
    bindArgs(st, args);
    st.execute();
    if (!st.fetch()) return {};
    const QVariantList row = st.row();
    st.close();
    return row;
}

QList<QVariantList> TBaseDM::SelectRows(const QString& sql, const SqlArgs& args)
{
    FbStatement st(IBTransaction);
    st.prepare(sql);
    bindArgs(st, args);
    st.execute();
    QList<QVariantList> rows;
    while (st.fetch()) rows << st.row();
    return rows;
}

// Fetches a single row at most, so the query needs no count and may match many rows.
bool TBaseDM::RowExists(const QString& sql, const SqlArgs& args)
{
    FbStatement st(IBTransaction);
    st.prepare(sql);
    bindArgs(st, args);
    st.execute();
    const bool any = st.fetch();
    st.close();
    return any;
}

// These codes mean that another transaction was in the way, so the same work can succeed when
// repeated. Duplicate keys are kept apart in IsUniqueViolation, since repeating an unchanged
// insert would fail again.
bool TBaseDM::IsConflict(long gdsCode)
{
    return gdsCode == 335544345 /* lock conflict */ || gdsCode == 335544336 /* deadlock */ ||
           gdsCode == 335544451 /* update conflict */ || gdsCode == 335544878 /* concurrent transaction */;
}

bool TBaseDM::IsConflictError(const FbError& e)
{
    // One Firebird error can carry several codes, and the conflict need not be the first of them,
    // so the whole list is searched before the main code.
    for (long c : e.gdsCodes())
        if (IsConflict(c)) return true;
    return IsConflict(e.gdsCode());
}

bool TBaseDM::IsUniqueViolation(const FbError& e)
{
    for (long c : {335544665L /* unique key violation */, 335544349L /* duplicate in unique index */})
        if (e.gdsCode() == c || e.has(c)) return true;
    return false;
}

// Treating a duplicate key as a race suits work that looks the row up again on each pass, as
// WriteConfig does: the second pass then finds the other workstation's row and does not insert.
bool TBaseDM::IsRace(const FbError& e)
{
    return IsConflictError(e) || IsUniqueViolation(e);
}

// The callback is run again from its beginning, up to 101 times, so it must read afresh whatever
// it decides on. Any other error, or the last failure, goes on to the caller.
void TBaseDM::RetryRace(const std::function<void()>& write)
{
    for (int attempt = 0;; ++attempt) {
        try {
            write();
            return;
        } catch (const FbError& e) {
            // a failed statement is undone by itself; the transaction goes on
            if (!IsRace(e) || attempt >= 100) throw;
            // Waits 2 to 11 ms after the first ten failures and 2 to 51 ms after later ones. The
            // random part keeps two workstations from meeting again in step.
            QThread::msleep(ulong(2 + QRandomGenerator::global()->bounded(attempt < 10 ? 10 : 50)));
        }
    }
}

// The callback may run up to 401 times, so results it leaves in outer variables must be
// overwritten on each pass, not added to. It must not call this method or NextCounterValue itself:
// both work on the same IBSysTransaction, and the inner call would commit the outer one's
// unfinished work.
void TBaseDM::RunShortTransaction(const std::function<void(FbTransaction&)>& fn, bool racesToo)
{
    // Transactions do not wait, so a short transaction that meets another
    // one in progress on the same row is simply tried again.
    for (int attempt = 0;; ++attempt) {
        if (IBSysTransaction.isActive()) IBSysTransaction.commit();
        IBSysTransaction.start();
        try {
            fn(IBSysTransaction);
            IBSysTransaction.commit();
            return;
        } catch (const FbError& e) {
            try { IBSysTransaction.rollback(); } catch (...) {}
            // The commit is inside the try as well, so a conflict reported only at that point is
            // also repeated. Without racesToo a duplicate key goes straight to the caller, which
            // has to decide what it means.
            if (!(racesToo ? IsRace(e) : IsConflictError(e)) || attempt >= 400) throw;
            QThread::msleep(ulong(1 + QRandomGenerator::global()->bounded(attempt < 20 ? 5 : 25)));
        }
    }
}

// Since the draw is committed before the value is returned, a caller that fails later does not
// give it back, and gaps in the numbers are normal.
int TBaseDM::NextCounterValue(int counter)
{
    // The draw is committed on its own transaction at once: two workstations
    // never get the same key and a business transaction never holds the row.
    int v = 0;
    RunShortTransaction([&](FbTransaction& tra) {
        FbStatement st(tra);
        st.prepare(QStringLiteral("EXECUTE PROCEDURE GETCOUNTERVAL(:ID)"));
        st.setParam(QStringLiteral("ID"), counter);
        st.execute();
        st.fetch();
        v = st.value(QStringLiteral("RES")).toInt();
        st.close();
    });
    return v;
}

namespace {
int execOn(FbTransaction& tra, const QString& sql, const SqlArgs& args)
{
    FbStatement st(tra);
    st.prepare(sql);
    bindArgs(st, args);
    st.execute();
    const int n = int(st.rowsAffected());
    st.close();
    return n;
}

QVariant valueOn(FbTransaction& tra, const QString& sql, const SqlArgs& args)
{
    FbStatement st(tra);
    st.prepare(sql);
    bindArgs(st, args);
    st.execute();
    QVariant v;
    if (st.fetch()) v = st.value(0);
    st.close();
    return v;
}
} // namespace

QVariant TBaseDM::documentKeyId(const QString& key)
{
    const SqlArgs name{{QStringLiteral("NAME"), key}};
    const QString keyIdSql = QStringLiteral("select KEY_ID from APP_CONFIG_KEYS where NAME = :NAME");
    QVariant keyId;
    RunShortTransaction([&](FbTransaction& tra) { keyId = valueOn(tra, keyIdSql, name); });
    // another workstation may be making the same key at this moment: its
    // insert refuses ours, and its key is read once it has committed
    for (int attempt = 0; keyId.isNull() && attempt < 50; ++attempt) {
        if (attempt > 0) QThread::msleep(10);
        const int newId = NextCounterValue(7);
        try {
            RunShortTransaction([&](FbTransaction& tra) {
                execOn(tra, QStringLiteral("insert into APP_CONFIG_KEYS (NAME, KEY_ID) values (:NAME, :ID)"),
                       {{QStringLiteral("NAME"), key}, {QStringLiteral("ID"), newId}});
            });
        } catch (const FbError&) {
            // another workstation made the key at the same moment: its key is used
        }
        RunShortTransaction([&](FbTransaction& tra) { keyId = valueOn(tra, keyIdSql, name); });
    }
    if (keyId.isNull()) throw FbError(QStringLiteral("Ключът \"%1\" не може да бъде създаден.").arg(key));
    return keyId;
}

int TBaseDM::NextDocumentNumber(const QString& key)
{
    const QVariant keyId = documentKeyId(key);
    int number = 1;
    RunShortTransaction([&](FbTransaction& tra) {
        const SqlArgs id{{QStringLiteral("ID"), keyId}};
        // the update takes the row first, so a second workstation waits its turn (a conflict, retried)
        if (execOn(tra, QStringLiteral("update APP_CONFIG set KEY_VALUE = KEY_VALUE where KEY_ID = :ID"), id) == 0) {
            execOn(tra, QStringLiteral("insert into APP_CONFIG (KEY_VALUE, KEY_ID) values ('1', :ID)"), id);
        }
        bool ok = false;
        number = valueOn(tra, QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = :ID"), id).toString().trimmed().toInt(&ok);
        if (!ok) number = 1;
        execOn(tra, QStringLiteral("update APP_CONFIG set KEY_VALUE = :V where KEY_ID = :ID"),
               {{QStringLiteral("V"), QString::number(number + 1)}, {QStringLiteral("ID"), keyId}});
    }, true);   // two workstations making the value's first row: the later one reads the other's
    return number;
}

int TBaseDM::TakeDocumentNumber(const QString& key)
{
    const QVariant keyId = documentKeyId(key);
    const SqlArgs id{{QStringLiteral("ID"), keyId}};
    // the value's row exists before the unit takes it (making it takes no number)
    RunShortTransaction([&](FbTransaction& tra) {
        if (!valueOn(tra, QStringLiteral("select 1 from APP_CONFIG where KEY_ID = :ID"), id).isNull()) return;
        execOn(tra, QStringLiteral("insert into APP_CONFIG (KEY_VALUE, KEY_ID) values ('1', :ID)"), id);
    }, true);
    int number = 1;
    // on the open unit's transaction: the row stays taken until it commits,
    // and a rollback gives the number back; a workstation drawing meanwhile waits its turn
    RetryRace([&] {
        ExecSQL(QStringLiteral("update APP_CONFIG set KEY_VALUE = KEY_VALUE where KEY_ID = :ID"), id);
        bool ok = false;
        number = SelectValue(QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = :ID"), id).toString().trimmed().toInt(&ok);
        if (!ok) number = 1;
        ExecSQL(QStringLiteral("update APP_CONFIG set KEY_VALUE = :V where KEY_ID = :ID"),
                {{QStringLiteral("V"), QString::number(number + 1)}, {QStringLiteral("ID"), keyId}});
    });
    return number;
}

QString TBaseDM::ReadConfigById(int keyId)
{
    const QVariant v = SelectValue(QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = :ID"),
                                   {{QStringLiteral("ID"), keyId}});
    return v.isNull() ? QString() : v.toString();
}

// The default applies only to a name that is not in APP_CONFIG_KEYS. A known name without a stored
// value gives an empty text, not the default.
QString TBaseDM::ReadConfig(const QString& name, const QString& def)
{
    const QVariant id = SelectValue(QStringLiteral("select KEY_ID from APP_CONFIG_KEYS where NAME = :NAME"),
                                    {{QStringLiteral("NAME"), name}});
    if (id.isNull()) return def;
    return ReadConfigById(id.toInt());
}

// Tries the update first and inserts only if no row was there. If another workstation inserts the
// row between the two steps, the duplicate key sends RetryRace back to the update, which then has
// a row to change.
void TBaseDM::WriteConfigById(int keyId, const QString& value)
{
    // another workstation may write the same value at the same moment
    RetryRace([&] {
        const int n = ExecSQL(QStringLiteral("update APP_CONFIG set KEY_VALUE = :V where KEY_ID = :ID"),
                              {{QStringLiteral("V"), value}, {QStringLiteral("ID"), keyId}});
        if (n == 0)
            ExecSQL(QStringLiteral("insert into APP_CONFIG (KEY_VALUE, KEY_ID) values (:V, :ID)"),
                    {{QStringLiteral("V"), value}, {QStringLiteral("ID"), keyId}});
    });
}

void TBaseDM::WriteConfig(const QString& name, const QString& value)
{
    QVariant id = SelectValue(QStringLiteral("select KEY_ID from APP_CONFIG_KEYS where NAME = :NAME"),
                              {{QStringLiteral("NAME"), name}});
    if (id.isNull()) {
        // The id is captured by reference, so whichever pass succeeds leaves the right one for
        // WriteConfigById below.
        RetryRace([&] {
            // the key may have been made by another workstation meanwhile
            id = SelectValue(QStringLiteral("select KEY_ID from APP_CONFIG_KEYS where NAME = :NAME"),
                             {{QStringLiteral("NAME"), name}});
            // Leaves only the lambda; RetryRace takes that as success and the id just found is
            // used.
            if (!id.isNull()) return;
            const int newId = NextCounterValue(7);
            ExecSQL(QStringLiteral("insert into APP_CONFIG_KEYS (NAME, KEY_ID) values (:NAME, :ID)"),
                    {{QStringLiteral("NAME"), name}, {QStringLiteral("ID"), newId}});
            // Set only once the insert has gone through, so a failed pass does not leave an id
            // that belongs to no key.
            id = newId;
        });
    }
    WriteConfigById(id.toInt(), value);
}

// The dataset comes back with its query set but not opened; SetParamAndRefresh can give it a
// parameter and open it in one call. Without an owner this module is passed as the owner.
TDataSet* TBaseDM::NewDataSet(const QString& selectSql, QObject* owner)
{
    auto* ds = new TDataSet(IBTransaction, owner ? owner : this);
    ds->setSelectSQL(selectSql);
    return ds;
}

void TBaseDM::ReopenDataSet(TDataSet* ds, const QString& keyField)
{
    ds->disableControls();
    try {
        if (keyField.isEmpty()) ds->reopen();
        else ds->reopen(keyField);
    } catch (...) {
        // The disable above must be matched on the error path too, or a failed query would leave
        // the controls disabled.
        ds->enableControls();
        throw;
    }
    ds->enableControls();
}

// Several field names are separated by ";" and need a list of values in the same order: "A;B" goes
// with a list of two. A single name takes the value as it is.
bool TBaseDM::LocateInDataSet(TDataSet* ds, const QString& fieldNames, const QVariant& values)
{
    const QStringList fields = fieldNames.split(u';', Qt::SkipEmptyParts);
    QVariantList vals;
    if (fields.size() > 1) vals = values.toList();
    else vals << values;
    // Called by hand before the controls are disabled, and therefore also when the search then
    // finds nothing.
    if (ds->beforeScroll) ds->beforeScroll(*ds);
    ds->disableControls();
    bool found = false;
    try {
        found = ds->locate(fields, vals);
    } catch (...) {
        ds->enableControls();
        throw;
    }
    ds->enableControls();   // fires the after-scroll hook once
    return found;
}

// The parameter is set before the query runs. An open dataset is reopened with keyField, a closed
// one is simply opened and keyField plays no part.
void TBaseDM::SetParamAndRefresh(TDataSet* ds, const QString& keyField, const QVariant& value, const QString& paramName)
{
    ds->setParam(paramName, value);
    if (ds->isOpen()) ReopenDataSet(ds, keyField);
    else ds->open();
}

QString TBaseDM::GetContactInfo(int clientId, int contactType)
{
    FbStatement st(IBTransaction);
    st.prepare(QStringLiteral("EXECUTE PROCEDURE GETCLIENTCONTACT(:CONTACT_ID, :CONTACTINFO_TYPE)"));
    st.setParam(QStringLiteral("CONTACT_ID"), clientId);
    st.setParam(QStringLiteral("CONTACTINFO_TYPE"), contactType);
    st.execute();
    st.fetch();
    const QVariant v = st.value(QStringLiteral("INFO_TEXT"));
    return v.isNull() ? QString() : v.toString();
}

// Numbers and dates go through the program-wide formats, so the text does not depend on the
// machine. Bytes become base64 without padding: the single byte "a" gives "YQ". A null, or a type
// not listed here, gives an empty text.
QString TBaseDM::FieldAsText(const QVariant& v)
{
    if (v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: return FormatNumber(v.toDouble());
    case QMetaType::QDate: return FormatDate(v.toDate());
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: return FormatDateTime(v.toDateTime());
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toBase64(QByteArray::OmitTrailingEquals));
    default: return QString();
    }
}

// The file already exists, empty and readable by its owner alone, when the name is returned;
// removing it is up to the caller. "pdf" and ".pdf" give the same kind of name, such as
// "~00a1f3.pdf". After 1000 failed tries a std::runtime_error is thrown, which handlers for
// FbError do not catch.
QString TBaseDM::TempFileName(const QString& extension)
{
    const QString dir = QDir::tempPath();
    QString ext = extension;
    if (!ext.isEmpty() && !ext.startsWith(u'.')) ext.prepend(u'.');
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString name = dir + QStringLiteral("/~%1%2")
                                       .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                       .arg(ext);
        // create-if-absent in one step: no other process can take the same name
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
    }
    throw std::runtime_error("no temporary file name could be created");
}

// The limits belong to the smaller unit: 1024 gives "1024B", 1536 gives "1.5Kb", 1048576 still
// gives "1024.0Kb" and 1048577 gives "1.0Mb".
QString TBaseDM::FileSizeText(qint64 bytes)
{
    if (bytes <= 1024) return QStringLiteral("%1B").arg(bytes);
    if (bytes < 1048577) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral("Kb");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral("Mb");
}

// Accepts only the 22-character length, with blanks ignored. The first four characters move to the
// end, letters become numbers, and the resulting long number must leave 1 when divided by 97. The
// country letters themselves are not compared with anything.
bool TBaseDM::IbanValid(const QString& text)
{
    QString s = text;
    s.remove(u' ');
    s = s.trimmed();
    if (s.size() != 22) return false;
    s = (s.mid(4) + s.left(4)).toUpper();
    QString digits;
    for (QChar c : s) {
        // "A" is 65 and becomes 10, "Z" is 90 and becomes 35, so a letter adds two digits.
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') digits += QString::number(c.unicode() - 55);
        else if (c.isDigit() && c.unicode() < 128) digits += c;
        else return false;
    }
    int rem = 0;
    // The number is far too long for an integer type, so the remainder is carried digit by digit.
    // It stays below 97, so the intermediate value does not exceed 96 * 10 + 9 = 969.
    for (QChar c : digits) rem = (rem * 10 + (c.unicode() - '0')) % 97;
    return rem == 1;
}

// ---------------------------------------------------------------- connection

void TBaseDM::ReadConnectionSettings()
{
    // Anything but "1" means local, so settings without this entry start in local mode.
    LocalMode = m_settings->ReadString(QStringLiteral("db_server\\network"), QStringLiteral("0")) != QLatin1String("1");
    // A local database is always opened by the engine inside the program.
    EmbeddedServer = LocalMode || QFile::exists(AppFolder + QStringLiteral("firebird.conf"));
    // In local mode the path, user and password set by the constructor stay in force; only the
    // server name is dropped.
    if (LocalMode) {
        ServerName.clear();
        return;
    }
    // Emptied only here, because the test for firebird.conf above still needs the folder.
    AppFolder.clear();
    ServerName = m_settings->ReadString(QStringLiteral("db_server\\host"), QStringLiteral("localhost"));
    DbUser = m_settings->ReadString(QStringLiteral("db_server\\user"), QStringLiteral("SYSDBA"));
    DbPassword = m_settings->ReadString(QStringLiteral("db_server\\pass"), AdminPassword());
    DatabasePath = m_settings->ReadString(QStringLiteral("db_server\\database"), m_paths.file(QStringLiteral(".fdb")));
}

// m_params is a copy, so this has to be called again after a change to the server, path, user,
// password or role and before the next attach. With a server the database is written as host:path,
// for example "localhost:/data/shop.fdb"; the embedded engine gets the bare path and no role.
void TBaseDM::ApplyConnectionParams()
{
    m_params = FbConnectParams{};
    m_params.embedded = EmbeddedServer;
    m_params.database = (EmbeddedServer || ServerName.isEmpty()) ? DatabasePath : ServerName + u':' + DatabasePath;
    m_params.user = DbUser;
    m_params.password = DbPassword;
    if (!EmbeddedServer) m_params.role = DbRole;
}

// A failed attach is reported and gives false, while an error in the later steps leaves as an
// exception. IBTransaction must be running before ResyncCounters, which reads and writes through
// it.
bool TBaseDM::Connect()
{
    try {
        IBDatabase.attach(m_params);
    } catch (const FbError& e) {
        ReportError(e, kError001.arg(ServerName, DatabasePath), QStringLiteral("Грешка: 001"));
        return false;
    }
    IBTransaction.start();
    IBSysTransaction.start();
    ResyncCounters();
    return OpenLookups();
}

// The timer stops first so that no idle commit fires during or after the detach. Both transactions
// are ended before it, because Firebird refuses to detach while one is open. A call without a
// connection does nothing more than stop the timer.
void TBaseDM::Disconnect()
{
    m_idleCommit.stop();
    if (!IBDatabase.isConnected()) return;
    if (IBTransaction.isActive()) IBTransaction.commit();
    CloseLookups();
    if (IBSysTransaction.isActive()) IBSysTransaction.commit();
    IBDatabase.detach();
}

bool TBaseDM::OpenLookups()
{
    if (IBTransaction.isActive()) {
        IBTransaction.commit();
        IBTransaction.start();
    }
    return true;
}

// There is nothing to close here. Disconnect calls it after the commit of IBTransaction and before
// the detach, so it runs while the database is still attached.
void TBaseDM::CloseLookups() {}

void TBaseDM::ResyncCounters()
{
    // Workstations that connect at the same instant raise the same rows:
    // the loser of such a race tries again (every step only raises a value).
    for (int attempt = 0;; ++attempt) {
        try {
            ResyncCountersOnce();
            IBTransaction.commitRetaining();
            return;
        } catch (const FbError& e) {
            // Undoes the failed pass but keeps the transaction active, so the next pass can go on
            // with it.
            try { IBTransaction.rollbackRetaining(); } catch (...) {}
            if (!IsConflictError(e) || attempt >= 100) throw;
            QThread::msleep(ulong(1 + QRandomGenerator::global()->bounded(20)));
        }
    }
}

// Raises counter 7, the source of KEY_ID values, above the highest id in use. With a highest key
// of 1500 and a counter of 1200 it becomes 1501; with a counter of 1510 it stays 1510. Without any
// keys it becomes at least 1002.
void TBaseDM::ResyncCountersOnce()
{
    int m = SelectValue(QStringLiteral("SELECT max(KEY_ID) FROM APP_CONFIG_KEYS")).toInt();
    if (m < 1001) m = 1001;
    // never below a value already handed out
    const int cur = SelectValue(QStringLiteral("SELECT VAL FROM COUNTERS WHERE ID = 7")).toInt();
    const int target = std::max(m + 1, cur);
    // The value read above cannot tell a missing row from a stored 0, so the rows are counted to
    // choose between update and insert.
    if (SelectValue(QStringLiteral("SELECT count(ID) from COUNTERS where ID = 7")).toInt() > 0)
        ExecSQL(QStringLiteral("UPDATE COUNTERS SET VAL = :V WHERE ID = 7"), {{QStringLiteral("V"), target}});
    else
        ExecSQL(QStringLiteral("INSERT INTO COUNTERS (VAL, ID) VALUES (:V, 7)"), {{QStringLiteral("V"), target}});
}

bool TBaseDM::EnsureServerUser()
{
    using namespace Firebird;
    const bool wasConnected = IBDatabase.isConnected();
    bool ok = false;
    try {
        if (wasConnected) Disconnect();
        ThrowStatusWrapper st(FbConnection::master()->getStatus());
        IProvider* prov = FbConnection::master()->getDispatcher();
        IXpbBuilder* spb = FbConnection::util()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        IService* svc = nullptr;
        try {
            spb->insertString(&st, isc_spb_user_name, "SYSDBA");
            spb->insertString(&st, isc_spb_password, AdminPassword().toUtf8().constData());
            spb->insertString(&st, isc_spb_config, "Providers=Remote");
            const QByteArray host = (ServerName.isEmpty() ? QStringLiteral("localhost") : ServerName).toUtf8() + ":service_mgr";
            svc = [&] {
                const FbEngine::Call watched;
                return prov->attachServiceManager(&st, host.constData(), spb->getBufferLength(&st), spb->getBuffer(&st));
            }();
            auto userExists = [&]() {
                IXpbBuilder* start = FbConnection::util()->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0);
                start->insertTag(&st, isc_action_svc_display_user);
                start->insertString(&st, isc_spb_sec_username, DbUser.toUtf8().constData());
                svc->start(&st, start->getBufferLength(&st), start->getBuffer(&st));
                start->dispose();
                const unsigned char items[] = {isc_info_svc_get_users};
                // only what the service wrote is read, and a name counts only as a whole user name
                std::vector<unsigned char> buf(8192, 0);
                for (;;) {
                    svc->query(&st, 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
                    const TServiceUsersAnswer answer = ParseServiceUsers(buf.data(), buf.size());
                    if (!answer.truncated || buf.size() >= 1024 * 1024) return answer.Contains(DbUser);
                    buf.assign(buf.size() * 8, 0);   // the list did not fit: ask again with room
                }
            };
            ok = userExists();
            if (!ok) {
                IXpbBuilder* add = FbConnection::util()->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0);
                add->insertTag(&st, isc_action_svc_add_user);
                add->insertString(&st, isc_spb_sec_username, DbUser.toUtf8().constData());
                add->insertString(&st, isc_spb_sec_password, DbPassword.toUtf8().constData());
                svc->start(&st, add->getBufferLength(&st), add->getBuffer(&st));
                add->dispose();
                ok = userExists();
                if (!ok) Messages().systemError(QStringLiteral("Грешка: 003"), QStringLiteral("User missing %1.").arg(DbUser));
            }
            svc->detach(&st);
            svc = nullptr;
        } catch (const FbException&) {
            if (svc) svc->release();
            ok = false;
        }
        spb->dispose();
        prov->release();
        st.dispose();
    } catch (...) {
        ok = false;
    }
    if (wasConnected) Connect();
    return ok;
}

// ---------------------------------------------------------------- gate

int TBaseDM::StoredSchemaVersion()
{
    bool ok = false;
    const int v = ReadConfigById(101).trimmed().toInt(&ok);
    // Without a readable version the database counts as 10000, so RunUpdateList picks only the
    // items above that number.
    return ok ? v : 10000;
}

bool TBaseDM::ActivateIndexes()
{
    // "alter index ... active" rebuilds even an active index (a tenth of a
    // second per index of a 100 000-contract shop): only those switched off
    // are switched on; a name the database does not hold still fails.
    QHash<QString, bool> inactive;
    // Firebird pads the names in its system tables with blanks; untrimmed they would not match the
    // names in IndexNames.
    for (const auto& r : SelectRows(QStringLiteral(
             "select trim(RDB$INDEX_NAME), coalesce(RDB$INDEX_INACTIVE, 0) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0")))
        inactive.insert(r.value(0).toString(), r.value(1).toInt() != 0);
    bool ran = false;
    for (const QString& idx : IndexNames) {
        // A name that is not in the hash counts as inactive, so the statement below runs and fails
        // with that index's name in the message.
        if (!inactive.value(idx, true)) continue;
        try {
            ExecSQL(QStringLiteral("alter index %1 active;").arg(idx));   // names come from the program's own list
            ran = true;
        } catch (const FbError& e) {
            try { IBTransaction.rollbackRetaining(); } catch (...) {}
            throw FbError(QStringLiteral("Could not activate index \"%1\"").arg(idx), e);
        }
    }
    return ran;
}

// Runs the items above storedVersion in sorted order. A positive upTo stops at that version and
// leaves out the finishing step; 0 or less means no limit. With 10003 stored and items 10002 to
// 10005, it runs 10004 and 10005, and Finish goes with 10005. After a failure the items already
// done stay committed, so the next run continues behind them. Without a module there is nothing to
// do and the result is true.
bool TBaseDM::RunUpdateList(const UpdatesFactory& factory, int storedVersion, int upTo)
{
    std::unique_ptr<TBaseUpdatesDM> module = factory ? factory() : nullptr;
    if (!module) return true;
    const QList<TUpdateItem> items = SortedUpdates(module->sqlUpdates);
    QList<int> toRun;
    for (int pos = 0; pos < items.size(); ++pos)
        if (items[pos].versionID > storedVersion && (upTo <= 0 || items[pos].versionID <= upTo)) toRun << pos;
    const bool finish = upTo <= 0;
    auto restart = [this] {
        if (IBTransaction.isActive()) IBTransaction.commit();
        IBTransaction.start();
    };
    // Stays -1 until the first item starts, which is how the handler below tells a failure outside
    // the items from one in an item.
    int pos = -1;
    const bool timing = qEnvironmentVariableIsSet("KORVINA_UPDATE_TIMING");   // bench/update-list.sh
    try {
        restart();
        // With no item to carry it, the finishing step gets a transaction of its own.
        if (toRun.isEmpty() && finish) {
            TUnitOfWork unit(IBTransaction);
            if (!module->Finish(*this)) throw FbError(QStringLiteral("Грешка при инициализация на базата данни!"));
            unit.commit();
            restart();
        }
        for (int k = 0; k < toRun.size(); ++k) {
            pos = toRun[k];
            const TUpdateItem& item = items[pos];
            // The item and the version it reaches are one transaction: a failure
            // leaves the database exactly as the item before left it. The
            // finishing step goes with the last item, so a database never
            // counts as current without it.
            QElapsedTimer clock;
            clock.start();
            TUnitOfWork unit(IBTransaction);
            ScriptRunner::runInTransaction(IBTransaction, item.SQLCode);
            if (finish && k == toRun.size() - 1 && !module->Finish(*this))
                throw FbError(QStringLiteral("Грешка при инициализация на базата данни!"));
            FbStatement st(IBTransaction);
            // Updates the version row or creates it, so the first item also works on a database
            // that has none.
            st.prepare(QStringLiteral("update or insert into APP_CONFIG (KEY_ID, KEY_VALUE) values (101, :V) matching (KEY_ID)"));
            st.setParam(QStringLiteral("V"), QString::number(item.versionID));
            st.execute();
            st.close();
            unit.commit();
            restart();   // the next item sees this one's objects only after a full commit
            if (timing) std::fprintf(stderr, "update %d: %lld ms\n", item.versionID, qlonglong(clock.elapsed()));
        }
    } catch (const FbError& e) {
        // Rollback and start are tried separately: a rollback that fails must not prevent the
        // attempt to give the caller an active transaction again.
        try { IBTransaction.rollback(); } catch (...) {}
        try { IBTransaction.start(); } catch (...) {}
        const QString where = pos < 0 ? QStringLiteral("Грешка при инициализация на базата данни!")
                                      : QStringLiteral("Грешка при обновление на базата данни!\r\n%1 - %2").arg(pos).arg(items[pos].serial);
        ReportError(e, where);
        return false;
    }
    return true;
}

bool TBaseDM::CreateNewDatabase(const QString&)
{
    // StartUp takes false as the end of a first start that has no database file.
    return false;
}

// Without user mode nobody is asked and only right 1 is checked. With it there are three tries;
// cancelling the prompt ends them at once, and so does a correct login, even if right 1 is then
// refused. Without a prompt function the login fails.
bool TBaseDM::LogIn()
{
    if (!UserMode) return CheckRight(1, false);
    if (!LoginPrompt) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString login, password;
        if (!LoginPrompt(&login, &password)) return false;
        if (CheckLogin(login, password)) return CheckRight(1, false);
    }
    return false;
}

// ---------------------------------------------------------------- the local database mark

namespace {
const QString kDbCreatedKey = QStringLiteral("db_created");
}

bool TBaseDM::LocalDatabaseMayBeCreated()
{
    // The mark lives in the settings and not in the database, so it is still there when the
    // database file is gone. Its default of false lets a first start through.
    if (!m_settings->ReadBool(kDbCreatedKey, false)) return true;
    // A vanished database is a lost disk, a moved folder or a mistake: an empty
    // new one in its place would hide that and start the shop from nothing.
    Messages().systemError(QStringLiteral("Грешка"),
        QStringLiteral("Базата данни „%1“ липсва, а в тази папка с данни вече е имало база данни.\n"
                       "Нова празна база данни няма да бъде създадена.\n"
                       "Върнете файла на мястото му (или го възстановете от архив в папка „%2“) "
                       "и стартирайте програмата отново.")
            .arg(QDir::toNativeSeparators(m_paths.file(QStringLiteral(".bvd000"))), QDir::toNativeSeparators(BackupFolder)));
    return false;
}

void TBaseDM::NoteLocalDatabase()
{
    // The mark is set only for a file that really exists, so a creation that left no file does not
    // block the next attempt. A database that was already there is marked as well.
    if (m_settings->ReadBool(kDbCreatedKey, false) || !QFile::exists(DatabasePath)) return;
    m_settings->WriteBool(kDbCreatedKey, true);
    m_settings->Save();   // at once: the mark must outlive a crash later in this run
}

// Reads the settings, creates a missing local database, takes a snapshot, upgrades the schema on a
// first connection, then connects again for normal work and logs in. The snapshot has to come
// before the attach and the upgrade before Connect. False means the session must not be used. If a
// connection is already open it is closed and nothing is started.
bool TBaseDM::StartUp()
{
    bool result = true;
    if (IBDatabase.isConnected()) {
        Disconnect();
        return false;
    }
    ReadConnectionSettings();

    if (m_settings->ReadBool(QStringLiteral("AutoBackup"), false)) {
        const int startSeed = m_settings->ReadInteger(QStringLiteral("StartupSeed"), 0);
        // StartupSeed changes at each start and Shutdown copies it to ShutdownSeed, so different
        // values mean the last session did not get that far. If a start writes 512 and the program
        // then crashes, ShutdownSeed still holds the older number. Both default to 0, so a first
        // start asks nothing.
        if (startSeed != m_settings->ReadInteger(QStringLiteral("ShutdownSeed"), 0)) {
            // The session restore is switched off in this system: the answer changes nothing.
            Messages().confirm(QStringLiteral(
                "Работата в последната сесия на програмата не е приключила чисто!\r\nТова може да доведе до "
                "наличие на некоректни данни!\r\nЖелаете ли да възстановите базата от автоматичен архив на "
                "предходната сесия?\r\nЗабележка: Така ще загубите данните от последната сесия!!!"));
        }
        std::mt19937 gen(static_cast<std::mt19937::result_type>(startSeed));
        std::uniform_int_distribution<int> dist(0, 2147483646);
        m_settings->WriteInteger(QStringLiteral("StartupSeed"), dist(gen));
        m_settings->Save();
    }

    // A shop's first start: no database yet, so make an empty one at the current version.
    if (LocalMode && !QFile::exists(DatabasePath)) {
        if (!LocalDatabaseMayBeCreated()) return false;
        const QString fresh = m_paths.file(QStringLiteral(".bvd000"));
        if (!CreateNewDatabase(fresh)) return false;
        DatabasePath = fresh;
    }
    if (LocalMode) NoteLocalDatabase();

    ApplyConnectionParams();
    // Must come before the attach below, which logs in as this user.
    if (!EmbeddedServer) EnsureServerUser();

    // Copied before this process attaches, so the snapshot holds the state in which the last
    // session left the file. Without a snapshot the start is given up.
    if (LocalMode) {
        SnapshotPath = DatabasePath + QStringLiteral(".nachalna");
        if (!CopyDatabaseFile(DatabasePath, SnapshotPath)) return false;
    }

    try {
        IBDatabase.attach(m_params);
    } catch (const FbError& e) {
        ReportError(e, kError001.arg(ServerName, DatabasePath), QStringLiteral("Грешка: 001"));
        return false;
    }
    try {
        IBTransaction.start();
        const int stored = StoredSchemaVersion();
        if (stored < SchemaVersion) {
            if (LocalMode) {
                // The copy is named after the old version, for example ".bvd000.10003", and comes
                // from the snapshot because the database itself is attached by now. An existing
                // copy is kept, so repeating a failed upgrade does not overwrite the state saved
                // before the first try.
                const QString copy = DatabasePath + u'.' + QString::number(stored);
                if (!QFile::exists(copy)) CopyDatabaseFile(SnapshotPath, copy);
            }
            ScriptRunner runner(IBDatabase);
            const bool pre = PreUpdateCheck ? PreUpdateCheck(runner, stored, SchemaVersion) : true;
            try {
                ActivateIndexes();
            } catch (const FbError& e) {
                Messages().systemError(QStringLiteral("Грешка"), e.message());
                Disconnect();
                return false;
            }
            // The check ran before the indexes were activated, but its result is judged only here,
            // so an index failure is reported first.
            if (!pre) {
                Messages().systemError(QStringLiteral("Грешка: 401"), kUpdateFailed);
                Disconnect();
                return false;
            }
            IBTransaction.commitRetaining();
            result = RunUpdateList(UpdateList, stored);
            if (!result) {
                // the failed item was told and undone; the next start tries it again
                Disconnect();
                return false;
            }
            ResyncCounters();
            // The last item has stored only its own version. If the list ends below SchemaVersion,
            // or had nothing to run, this line is what stops the upgrade from starting again next
            // time.
            WriteConfigById(101, QString::number(SchemaVersion));
        }
        // Runs at each start that gets this far, not only after an upgrade, so the step must bear
        // being repeated.
        if (result && PostUpdateStep) {
            ScriptRunner runner(IBDatabase);
            if (!PostUpdateStep(runner)) {
                Messages().systemError(QStringLiteral("Грешка: 402"), kUpdateFailed);
                Disconnect();
                return false;
            }
        }
        IBTransaction.commit();
        IBSysTransaction.commit();
        IBDatabase.detach();
    } catch (const FbError& e) {
        Messages().systemError(QStringLiteral("Грешка"), e.message());
        try { IBTransaction.rollback(); IBSysTransaction.rollback(); IBDatabase.detach(); } catch (...) {}
        return false;
    }

    ApplyConnectionParams();
    if (!Connect()) return false;

    // The identity is reset before LogIn, so with user mode off the session goes on as the default
    // user without admin rights.
    UserId = 0;
    UserIsAdmin = false;
    UserName = QStringLiteral("Default");
    ZoneSessionOpen = false;
    AdminSessionOpen = false;
    // Read through the connection Connect has just opened, and needed before LogIn, which chooses
    // its path by it. Only "1" turns user mode on.
    UserMode = ReadConfig(QStringLiteral("AUTH_MODE"), QString()) == QLatin1String("1");
    return LogIn();
}

void TBaseDM::Shutdown()
{
    if (m_shutDown) return;
    m_shutDown = true;
    // The session's work is committed before the end is marked clean, and
    // the detach comes last: an engine that hangs in it is cut off by the
    // program's end deadline, and by then nothing of the session is lost.
    bool committed = true;
    m_idleCommit.stop();
    try {
        if (IBDatabase.isConnected()) {
            if (IBTransaction.isActive()) IBTransaction.commit();
            if (IBSysTransaction.isActive()) IBSysTransaction.commit();
        }
    } catch (const FbError& e) {
        committed = false;
        Messages().message(MsgKind::Error, e.message());
    }
    if (committed && m_settings && m_settings->ReadBool(QStringLiteral("AutoBackup"), true)) {
        // the session backup itself is switched off; the clean-exit mark is not
        m_settings->WriteInteger(QStringLiteral("ShutdownSeed"), m_settings->ReadInteger(QStringLiteral("StartupSeed"), 0));
        m_settings->Save();
    }
    try {
        Disconnect();
    } catch (const FbError& e) {
        Messages().message(MsgKind::Error, e.message());
    }
}
