#pragma once
#include <QString>
#include <functional>
#include <memory>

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
    explicit FbTransaction(FbConnection& conn) : m_conn(conn) {}
    ~FbTransaction();
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    void start();
    void commit();
    void commitRetaining();
    void rollback();
    bool isActive() const { return m_tra != nullptr; }
    Firebird::ITransaction* handle();   // starts the transaction when needed
    FbConnection& connection() const { return m_conn; }

    // Told after every statement that ran on this transaction, so the owner
    // can make the work durable when the program is idle.
    std::function<void()> onWork;

private:
    FbConnection& m_conn;
    Firebird::ITransaction* m_tra = nullptr;
};
