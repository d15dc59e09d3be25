#pragma once
#include "FbConnection.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace Firebird { class IStatement; class IResultSet; class IMessageMetadata; }

// One prepared statement. Values are always bound as parameters: ":NAME"
// (every occurrence of a name takes the same value) or positional "?".
// Results come back as QVariant: integers, doubles (scaled numerics too),
// QDate/QTime/QDateTime, QString (text and text blobs), QByteArray (binary
// blobs), bool, or a null QVariant for SQL NULL.
class FbStatement {
public:
    enum class Kind { Select, Procedure, Other };

    explicit FbStatement(FbTransaction& tra);
    ~FbStatement();
    FbStatement(const FbStatement&) = delete;
    FbStatement& operator=(const FbStatement&) = delete;

    void prepare(const QString& sql);
    bool isPrepared() const { return m_stmt != nullptr; }
    const QString& sql() const { return m_sql; }
    Kind kind() const { return m_kind; }

    int paramCount() const { return int(m_values.size()); }
    const QStringList& paramNames() const { return m_paramNames; }
    bool hasParam(const QString& name) const;
    void setParam(const QString& name, const QVariant& value);   // throws for an unknown name
    void setParam(int index, const QVariant& value);
    void clearParams();

    // Runs the statement. A select opens its cursor (rows come from fetch()).
    // EXECUTE PROCEDURE yields its outputs as one row through fetch().
    void execute();
    bool fetch();
    void close();                       // closes an open cursor, keeps the preparation
    bool isOpen() const { return m_cursor != nullptr || m_pendingRow; }
    qint64 rowsAffected() const { return m_rowsAffected; }

    int columnCount() const { return int(m_columns.size()); }
    const QStringList& columnNames() const { return m_columns; }
    int columnIndex(const QString& name) const;     // -1 when absent
    const QVariantList& row() const { return m_row; }
    QVariant value(int index) const { return m_row.value(index); }
    QVariant value(const QString& name) const;

    FbTransaction& transaction() const { return m_tra; }

private:
    void release();
    void readRow();
    QVariant readBlob(const unsigned char* quad, bool text);
    void writeBlob(unsigned char* quad, const QByteArray& data);

    FbTransaction& m_tra;
    Firebird::IStatement* m_stmt = nullptr;
    Firebird::IResultSet* m_cursor = nullptr;
    Firebird::IMessageMetadata* m_inMeta = nullptr;    // as the server described it
    Firebird::IMessageMetadata* m_outMeta = nullptr;   // our coerced form
    QByteArray m_outBuf;
    QString m_sql;
    Kind m_kind = Kind::Other;
    QStringList m_paramNames;
    QVariantList m_values;
    QStringList m_columns;
    QVariantList m_row;
    bool m_pendingRow = false;
    qint64 m_rowsAffected = 0;
};
