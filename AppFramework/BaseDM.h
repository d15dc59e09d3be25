#pragma once
#include "UpdateEngine.h"
#include "XMLSettings.h"
#include "db/DataSet.h"
#include "db/FbConnection.h"
#include "db/FbStatement.h"
#include "db/ScriptRunner.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>

// Parameters of an ad-hoc statement: {{"NAME", value}, ...}; an empty name
// fills the next positional "?".
using SqlArgs = QList<std::pair<QString, QVariant>>;

// Where the program keeps its files: the database, the settings file and the
// backups lie in the data folder under the program's name.
struct AppPaths {
    QString dataFolder;                                  // with trailing "/"
    QString programName = QStringLiteral("korvina");
    QString file(const QString& ext) const { return dataFolder + programName + ext; }
    // Program folder when writable (a portable copy), else the user's data
    // folder; an explicit folder wins. An installed program (its folder has
    // ../share/<name> beside it, as /usr/bin has) always takes the user's data
    // folder: even where root may write into /usr/bin, no shop lives there.
    static AppPaths resolve(const QString& explicitFolder, const QString& programFolder);
};

// The base data module: the one connection of the process, its two
// transactions, the data-access services and the start-up gate.
class TBaseDM : public QObject {
    Q_OBJECT
public:
    TBaseDM(const AppPaths& paths, TXMLSettings* settings, QObject* parent = nullptr);
    ~TBaseDM() override;

    // session
    QString ServerName, DatabasePath, DbUser, DbPassword, AppFolder, BackupFolder;
    // The database role a workstation takes on a server (its rights come with it).
    QString DbRole;
    bool LocalMode = true;
    bool EmbeddedServer = true;
    bool UserMode = false;
    int UserId = 0;
    bool UserIsAdmin = false;
    QString UserName = QStringLiteral("Default");
    bool ZoneSessionOpen = false;
    bool AdminSessionOpen = false;
    int ZoneSessionTicks = 0;
    QStringList IndexNames;
    int SchemaVersion = 0;
    QString SnapshotPath;

    FbConnection IBDatabase;
    FbTransaction IBTransaction{IBDatabase};
    FbTransaction IBSysTransaction{IBDatabase};
    QTimer FunctionAuthTimer;

    TXMLSettings* Settings() const { return m_settings; }
    const AppPaths& Paths() const { return m_paths; }

    // statement services
    int ExecSQL(const QString& sql, const SqlArgs& args = {});
    QVariant SelectValue(const QString& sql, const SqlArgs& args = {}, const QString& field = {});
    QVariantList SelectValues(const QString& sql, const SqlArgs& args = {});        // empty: no row
    QList<QVariantList> SelectRows(const QString& sql, const SqlArgs& args = {});   // empty: no row
    bool RowExists(const QString& sql, const SqlArgs& args = {});

    // keys and configuration
    int NextCounterValue(int counter);
    // The next number of a numbered document kept as a configuration value
    // ("PO_NUMBER", "RO_NUMBER", ...): read and raised in one short
    // transaction of its own, so two workstations never get the same number.
    // A number drawn stays consumed even when the operation is then refused.
    int NextDocumentNumber(const QString& key);
    // The same number taken inside the open unit of work: the value's row is
    // held until the unit ends, and a unit that rolls back gives the number
    // back (an operation that failed took none). Only inside a unit.
    int TakeDocumentNumber(const QString& key);
    // Runs fn on the counter transaction as one short transaction, committed
    // at once; a conflict with another workstation is retried.
    // With racesToo, a key another workstation has just taken is also tried
    // again (the retry then finds its row).
    void RunShortTransaction(const std::function<void(FbTransaction&)>& fn, bool racesToo = false);
    static bool IsConflict(long gdsCode);
    static bool IsConflictError(const FbError& e);   // any code of the error
    // A write that met the same write of another workstation: a row locked by
    // its open transaction, or a key it has just taken.
    static bool IsRace(const FbError& e);
    // A key or unique index that already holds the value.
    static bool IsUniqueViolation(const FbError& e);
    // Runs an idempotent write again when it met another workstation doing
    // the same (two workstations starting at once, both writing today's rows).
    void RetryRace(const std::function<void()>& write);
    QString ReadConfigById(int keyId);
    QString ReadConfig(const QString& name, const QString& def);
    void WriteConfigById(int keyId, const QString& value);
    void WriteConfig(const QString& name, const QString& value);

    // datasets
    TDataSet* NewDataSet(const QString& selectSql, QObject* owner = nullptr);
    void ReopenDataSet(TDataSet* ds, const QString& keyField = {});
    bool LocateInDataSet(TDataSet* ds, const QString& fieldNames, const QVariant& values);
    void SetParamAndRefresh(TDataSet* ds, const QString& keyField, const QVariant& value, const QString& paramName);

    QString GetContactInfo(int clientId, int contactType);
    static QString FieldAsText(const QVariant& v);
    static QString TempFileName(const QString& extension);   // the file exists (empty) on return
    static QString FileSizeText(qint64 bytes);
    static bool IbanValid(const QString& text);

    // connection
    void ReadConnectionSettings();
    void ApplyConnectionParams();
    bool Connect();
    void Disconnect();
    bool EnsureServerUser();
    // Raises the counters to the keys in use; retried when another
    // workstation resynchronises at the same moment.
    void ResyncCounters();
    bool Connected() const { return IBDatabase.isConnected(); }
    FbConnectParams ConnectParams() const { return m_params; }

    // gate
    virtual bool StartUp();
    // Local mode: a missing database file may be made anew only where this
    // data folder never had one (the settings file keeps the mark
    // "db_created"); otherwise the operator is told and nothing is created.
    bool LocalDatabaseMayBeCreated();
    void NoteLocalDatabase();   // sets the mark once a local database exists
    virtual bool LogIn();

    // users, passwords and rights
    virtual QString PasswordTransform(const QString& plain);          // a salted one-way hash as text
    static bool PasswordMatches(const QString& stored, const QString& typed);
    static bool IsPasswordHash(const QString& stored);
    static QString StripApostrophes(const QString& s) { QString r = s; r.remove(u'\''); return r; }
    bool CheckLogin(const QString& login, const QString& password);
    bool RightAllowed(int userId, int item);
    virtual bool CheckRight(int item, bool adminOnly);
    bool AskZonePassword(bool adminOnly);
    void OpenProtectedSession(bool admin);
    void CloseProtectedSession();
    void FunctionAuthTimerTick();   // one tick of FunctionAuthTimer
    bool ProtectedSessionActive() const { return ZoneSessionOpen || AdminSessionOpen; }
    QList<std::pair<int, QString>> ListRightItems(int parentId);
    void SetRight(int userId, int item, bool allowed);
    // The password changes raise FbError("Паролата не е сменена!") when refused;
    // they return false when the operator cancelled.
    bool ChangeOwnPassword();
    bool ChangeMaintenancePassword();
    bool ChangeWorkerPassword(int workerId);
    void ResetPasswords(const QString& userPassword, const QString& maintenancePassword);
    int IdentifyWorker(const QString& name, const QString& password);   // 0 when none
    void ShowSystemMessage(const QString& text);
    // An administrator (USER_TYPE 1) whose password is not empty exists: only
    // then can an administrator-only entry be opened by a password.
    bool AdminPasswordSet();
    // A shop without one (a new shop, or one made before the first-run set-up)
    // is asked for it here, typed twice, before an administrator-only entry
    // opens: stored on every administrator with an empty password and on the
    // protected-zone row when that is empty. False when cancelled.
    bool MendAdminPassword();
    // The administrator's (and protected zone's) password of a new shop, in the
    // caller's unit of work: every administrator row and the zone row.
    void SetAdminPassword(const QString& plain);
    // The stored password of an operator is empty (or none): it is asked for a
    // new one at its shift.
    bool WorkerPasswordEmpty(int workerId);
    bool WorkerPasswordMatches(int workerId, const QString& typed);   // the typed text as a password field gives it
    void SetWorkerPassword(int workerId, const QString& plain);

    // Dialog hooks the windows install; tests answer them directly.
    // Each returns false for Cancel.
    std::function<bool(QString* login, QString* password)> LoginPrompt;
    std::function<bool(QString* password)> ZonePasswordPrompt;
    std::function<bool(bool oldEnabled, QString* oldPass, QString* newPass, QString* repeated)> ChangePasswordPrompt;
    // A new, non-empty password typed twice (title of the window, the reason
    // shown above the boxes); the text comes without apostrophes.
    std::function<bool(const QString& title, const QString& reason, QString* newPass)> NewPasswordPrompt;
    int StoredSchemaVersion();
    void Shutdown();   // disconnect and write the clean-shutdown mark

    // hooks of the gate
    using UpdatesFactory = std::function<std::unique_ptr<TBaseUpdatesDM>()>;
    std::function<bool(ScriptRunner&, int stored, int target)> PreUpdateCheck;
    std::function<bool(ScriptRunner&)> PostUpdateStep;
    UpdatesFactory UpdateList;

    // Switches on every index of IndexNames; throws FbError naming the first
    // one that cannot be activated. Returns whether a statement ran.
    bool ActivateIndexes();
    // Runs the items of the list newer than storedVersion, each in one
    // transaction together with its version as the stored version, then the
    // list's finishing step. A failed item is rolled back whole and reported;
    // the stored version stays at the last item that succeeded, so the next
    // start tries the failed item again. The list ends at `upTo` when given.
    virtual bool RunUpdateList(const UpdatesFactory& factory, int storedVersion, int upTo = 0);

    // The administrator password setting: default password of the database user.
    QString AdminPassword() const;

protected:
    virtual void ResyncCountersOnce();
    virtual bool OpenLookups();
    virtual void CloseLookups();
    // Makes a new database at path; the main module fills it with the schema.
    virtual bool CreateNewDatabase(const QString& path);
    void commitIdle();
    bool changePassword(const QString& table, int rowId, bool allowAdminOverride, bool oldAlwaysEnabled);
    static void Wait(int ms);
    // The key of a numbered document's value, made on first use.
    QVariant documentKeyId(const QString& key);

    AppPaths m_paths;
    TXMLSettings* m_settings;
    FbConnectParams m_params;
    QTimer m_idleCommit;
    bool m_shutDown = false;
};
