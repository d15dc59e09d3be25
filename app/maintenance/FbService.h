#pragma once
#include "db/FbConnection.h"

#include <QString>
#include <QByteArray>
#include <QList>
#include <utility>

// The engine's service manager for one database: backup, restore and the
// read-through check of a restored file. The embedded engine runs the
// services in this process; in network mode the server on the connection's
// host runs them, and the files it writes lie on that computer.
class TFbService {
public:
    // The service manager that serves the database of these connection parameters.
    explicit TFbService(const FbConnectParams& params);

    // The database's path as the service sees it (without the host).
    QString DatabaseFile() const { return m_dbFile; }
    QString Host() const { return m_host; }

    // Each raises FbError with the engine's words when the service fails;
    // they return when the service has finished.
    void Backup(const QString& databaseFile, const QString& backupFile) const;
    void Restore(const QString& backupFile, const QString& databaseFile) const;

    // The connection parameters of another database file on the same engine.
    FbConnectParams ParamsFor(const QString& databaseFile) const;

private:
    // One service action: its tag and its string and integer clumplets.
    struct Action {
        unsigned char tag;
        QList<std::pair<unsigned char, QByteArray>> strings;
        QList<std::pair<unsigned char, unsigned>> ints;
    };
    void run(const Action& action) const;

    FbConnectParams m_params;
    QString m_host;     // empty: the embedded engine
    QString m_dbFile;
};
