#pragma once
#include "FbConnection.h"

#include <QString>
#include <QStringList>
#include <functional>

// Runs a multi-statement SQL script the way isql does: ";" ends a statement
// unless "SET TERM" changed the terminator, comments are skipped, "SET SQL
// DIALECT" and "SET NAMES" are accepted (the connection is always dialect 3
// and UTF-8), "COMMIT" and "ROLLBACK" end the work so far. Every DDL
// statement is committed at once so later statements can use its objects.
class ScriptRunner {
public:
    explicit ScriptRunner(FbConnection& conn) : m_conn(conn) {}

    // Splits a script into its statements (exposed for tests and the update list).
    static QStringList splitStatements(const QString& script);

    // Runs every statement on a transaction of its own; on an error rolls the
    // uncommitted rest back and throws FbError naming the statement.
    void run(const QString& script);

    // Runs the statements on tra without committing, so the caller commits
    // or rolls back all of them together. "SET SQL DIALECT" / "SET NAMES"
    // lines are accepted; COMMIT and ROLLBACK are refused (they would split
    // the work). Throws FbError naming the failing statement.
    static void runInTransaction(FbTransaction& tra, const QStringList& statements);

    // Called before each statement (progress display).
    std::function<void(int index, int count)> onProgress;

private:
    FbConnection& m_conn;
};
