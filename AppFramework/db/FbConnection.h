#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace Firebird { class IMaster; class IAttachment; class ITransaction; class IUtil; class IProvider; }

struct FbConnectParams {
    QString database;          // "path" (embedded) or "host:path" / "host/port:path"
    QString user = QStringLiteral("SYSDBA");
    QString password;
    bool embedded = true;      // open the file in-process through the embedded engine
    QString role;
};

// One attachment to a database. Text goes over the wire as UTF-8; the server
// converts to and from the database's own character set (WIN1251).
class FbConnection {
public:
    FbConnection() = default;
    ~FbConnection();
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    static Firebird::IMaster* master();
    static Firebird::IUtil* util();

    void attach(const FbConnectParams& params);
    void detach();
    bool isConnected() const { return m_att != nullptr; }
    Firebird::IAttachment* handle() const { return m_att; }
    const FbConnectParams& params() const { return m_params; }

    // Creates an empty dialect-3 WIN1251 database and leaves it detached.
    static void createDatabase(const FbConnectParams& params, int pageSize = 8192);
    // Drops the attached database (tests clean up with it).
    void dropDatabase();

private:
    Firebird::IAttachment* m_att = nullptr;
    FbConnectParams m_params;
};

// A transaction of one attachment: read committed, record versions, no wait,
// the isolation the whole program works with.
class FbTransaction {
public:
    // ReadCommitted: the program's read-write transactions (read committed,
    // record versions, no wait). Snapshot: a read-only view of the database as
    // it was when the transaction started, for a reading that must be
    // consistent as a whole (the branch export) while others write.
    enum class Mode { ReadCommitted, ReadOnlySnapshot };
    explicit FbTransaction(FbConnection& conn, Mode mode = Mode::ReadCommitted) : m_conn(conn), m_mode(mode) {}
    ~FbTransaction();
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    void start();
    void commit();
    // Inside a unit of work this does nothing: the unit commits once at its end.
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    bool isActive() const { return m_tra != nullptr; }

    // Units of work (see TUnitOfWork): while one is open, nothing is
    // committed until the outermost one ends; a failed unit rolls back
    // everything since it began and runs the undo actions that put the
    // in-memory copies (datasets) back as they were.
    void beginUnit();
    void endUnit(bool commit);   // throws when the commit fails (after rolling back)
    bool inUnit() const { return m_unitDepth > 0; }
    // Registers how to undo an in-memory change; the first registration of
    // an owner within a unit wins (it holds the state before the unit).
    void addUndo(const void* owner, std::function<void()> undo);
    Firebird::ITransaction* handle();   // starts the transaction when needed
    FbConnection& connection() const { return m_conn; }

    // Told after every statement that ran on this transaction, so the owner
    // can make the work durable when the program is idle.
    std::function<void()> onWork;

private:
    void doCommitRetaining();
    void undoUnit();

    FbConnection& m_conn;
    Mode m_mode = Mode::ReadCommitted;
    Firebird::ITransaction* m_tra = nullptr;
    int m_unitDepth = 0;
    bool m_unitFailed = false;
    std::vector<std::pair<const void*, std::function<void()>>> m_undo;
};

// A scoped unit of work on one transaction: its constructor begins (or
// joins) the unit, commit() ends it, its destructor rolls back whatever was
// not committed. Nested units join the outermost one; only the outermost
// commits, and a nested unit that was not committed makes the whole unit fail.
class TUnitOfWork {
public:
    explicit TUnitOfWork(FbTransaction& tra) : m_tra(tra) { m_tra.beginUnit(); }
    ~TUnitOfWork()
    {
        if (m_open) {
            try { m_tra.endUnit(false); } catch (...) {}
        }
    }
    TUnitOfWork(const TUnitOfWork&) = delete;
    TUnitOfWork& operator=(const TUnitOfWork&) = delete;

    void commit()
    {
        if (!m_open) return;
        m_open = false;
        m_tra.endUnit(true);
    }
    void rollback()
    {
        if (!m_open) return;
        m_open = false;
        m_tra.endUnit(false);
    }

private:
    FbTransaction& m_tra;
    bool m_open = true;
};
