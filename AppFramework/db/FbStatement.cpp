/*
 * Runs one SQL statement through the Firebird client interface and translates between QVariant and
 * the raw message buffers. prepare() parses the parameters and fixes the form in which columns
 * come back; execute() builds an input message from the bound values and opens a cursor or runs at
 * once; fetch() then delivers the rows that readRow() decoded. The calls go prepare, setParam,
 * execute, fetch, and execute() can be repeated on one preparation because it closes the previous
 * cursor first. Library exceptions caught in prepare(), execute() and fetch() are rethrown as
 * FbError.
 */
#include "FbStatement.h"
#include "FbError.h"
#include "SqlParams.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>

using namespace Firebird;

namespace {

constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;

// Owns a status object for one scope. The wrapper turns an error reported by a library call into
// an FbException, which is why the calls below check no error codes; the destructor disposes of
// the status on normal exit and on a throw alike.
struct Status {
    ThrowStatusWrapper st{FbConnection::master()->getStatus()};
    ~Status() { st.dispose(); }
};

ISC_DATE encodeDate(const QDate& d)
{
    return FbConnection::util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}

ISC_TIME encodeTime(const QTime& t)
{
    // Firebird counts fractions of a second in units of 1/10000, QTime in milliseconds: 250 ms is
    // passed as 2500.
    return FbConnection::util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                            unsigned(t.msec()) * 10);
}

QDate decodeDate(ISC_DATE d)
{
    unsigned y, m, dd;
    FbConnection::util()->decodeDate(d, &y, &m, &dd);
    return QDate(int(y), int(m), int(dd));
}

QTime decodeTime(ISC_TIME t)
{
    unsigned h, m, s, f;
    FbConnection::util()->decodeTime(t, &h, &m, &s, &f);
    // The reverse of encodeTime(): 2507 fractions become 250 ms, so anything finer than a
    // millisecond is dropped.
    return QTime(int(h), int(m), int(s), int(f / 10));
}

// Decides which values execute() sends as 64-bit integers. Bool is not among them and has its own
// branch there.
bool isIntegerVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

FbStatement::FbStatement(FbTransaction& tra) : m_tra(tra) {}

FbStatement::~FbStatement()
{
    // An exception that left a destructor would end the program, so a failure while releasing is
    // swallowed.
    try {
        release();
    } catch (...) {
    }
}

// Drops everything that belongs to the current preparation. The cursor goes first because it
// depends on the statement. prepare() calls this too, so one object can be prepared again with
// other SQL.
void FbStatement::release()
{
    close();
    Status s;
    if (m_stmt) {
        // A successful free() also gives up the interface reference; release() is needed only when
        // free() has thrown.
        try { m_stmt->free(&s.st); } catch (const FbException&) { m_stmt->release(); }
        m_stmt = nullptr;
    }
    if (m_inMeta) { m_inMeta->release(); m_inMeta = nullptr; }
    if (m_outMeta) { m_outMeta->release(); m_outMeta = nullptr; }
    m_columns.clear();
    m_row.clear();
}

// Replaces any earlier preparation. Needs an attached connection, since the statement is prepared
// on its handle, and m_tra.handle() starts the transaction if none is active yet.
void FbStatement::prepare(const QString& sql)
{
    release();
    const ParsedSql parsed = parseSqlParams(sql);
    m_sql = sql;
    m_paramNames = parsed.names;
    // One slot for each entry in parsed.names, all null variants: a parameter that is not set
    // before execute() is sent as NULL.
    m_values = QVariantList(parsed.names.size());
    Status s;
    try {
        m_stmt = m_tra.connection().handle()->prepare(&s.st, m_tra.handle(), 0, parsed.sql.toUtf8().constData(),
                                                      SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        const unsigned type = m_stmt->getType(&s.st);
        // The kind picks the call in execute(): Select opens a cursor, Procedure fills m_outBuf in
        // a single call, Other passes no output buffer.
        m_kind = (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) ? Kind::Select
                 : (type == isc_info_sql_stmt_exec_procedure)                                  ? Kind::Procedure
                                                                                                : Kind::Other;
        m_inMeta = m_stmt->getInputMetadata(&s.st);
        IMessageMetadata* out = m_stmt->getOutputMetadata(&s.st);
        const unsigned cols = out->getCount(&s.st);
        IMetadataBuilder* b = out->getBuilder(&s.st);
        for (unsigned i = 0; i < cols; ++i) {
            const char* alias = out->getAlias(&s.st, i);
            // A column without an alias takes its field name. Names are stored in upper case
            // because columnIndex() upper-cases what it looks for.
            m_columns << QString::fromUtf8(alias && *alias ? alias : out->getField(&s.st, i)).toUpper();
            // The lowest bit of a Firebird type code only says that the value may be NULL, so it
            // is masked off before comparing: 497 and 496 are both SQL_LONG. Adding 1 sets the bit
            // again.
            const unsigned t = out->getType(&s.st, i) & ~1u;
            const int scale = out->getScale(&s.st, i);
            // A NUMERIC(9,2) holding 12.34 is stored as the integer 1234 with scale -2. Asking for
            // it as a double with scale 0 makes the library deliver 12.34, so readRow() needs no
            // scaling. Integers without a scale stay integers.
            if (((t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64) && scale < 0) || t == SQL_FLOAT ||
                t == SQL_D_FLOAT) {
                b->setType(&s.st, i, SQL_DOUBLE + 1);
                b->setLength(&s.st, i, sizeof(double));
                b->setScale(&s.st, i, 0);
            } else {
                b->setType(&s.st, i, t + 1);
            }
        }
        // The buffer must be sized from this coerced metadata, not from the server's description:
        // widening a column to double moves the offsets. The same m_outMeta goes to the execute
        // calls and to readRow(), so all of them agree on the layout.
        m_outMeta = b->getMetadata(&s.st);
        b->release();
        out->release();
        m_outBuf = QByteArray(int(m_outMeta->getMessageLength(&s.st)), '\0');
    } catch (const FbException& e) {
        FbError::raise(e.getStatus());
    }
}

// Ignores the case of the argument; the comparison relies on m_paramNames being in upper case.
bool FbStatement::hasParam(const QString& name) const
{
    return m_paramNames.contains(name.toUpper());
}

void FbStatement::setParam(const QString& name, const QVariant& value)
{
    const QString up = name.toUpper();
    bool found = false;
    // The loop doesn't stop at the first match: with ":ID" used twice in the SQL there are two
    // slots of that name, and both must get the value.
    for (int i = 0; i < m_paramNames.size(); ++i)
        if (m_paramNames[i] == up) {
            m_values[i] = value;
            found = true;
        }
    if (!found)
        throw FbError(QStringLiteral("Няма параметър \"%1\" в заявката.").arg(name));
}

// The index counts from 0, and for named parameters it addresses a single occurrence, not every
// slot of that name.
void FbStatement::setParam(int index, const QVariant& value)
{
    if (index < 0 || index >= m_values.size())
        throw FbError(QStringLiteral("Няма параметър с номер %1 в заявката.").arg(index));
    m_values[index] = value;
}

// Sets each slot back to NULL and keeps the preparation, so the statement can be executed again.
void FbStatement::clearParams()
{
    for (auto& v : m_values) v = QVariant();
}

// Creates a blob in the current transaction and writes its id, not its content, to quad, the
// parameter's place in the input message. Empty data still creates a blob, one of zero length,
// which is different from NULL.
void FbStatement::writeBlob(unsigned char* quad, const QByteArray& data)
{
    Status s;
    ISC_QUAD id{};
    IBlob* blob = m_tra.connection().handle()->createBlob(&s.st, m_tra.handle(), &id, 0, nullptr);
    try {
        // One segment can't exceed 65535 bytes, so longer data is cut up: 70000 bytes go out as
        // 32768, 32768 and 4464.
        const int chunk = 32 * 1024;
        for (int off = 0; off < data.size(); off += chunk) {
            const int len = std::min(chunk, int(data.size()) - off);
            blob->putSegment(&s.st, unsigned(len), data.constData() + off);
        }
        blob->close(&s.st);
    } catch (...) {
        // close() frees the interface when it succeeds, so release() belongs only on the failure
        // path.
        blob->release();
        throw;
    }
    std::memcpy(quad, &id, sizeof id);
}

// Loads a whole blob into memory by the id found in the row buffer. readRow() calls it for each
// blob column that isn't NULL, so fetching a row also costs reading its blobs.
QVariant FbStatement::readBlob(const unsigned char* quad, bool text)
{
    Status s;
    ISC_QUAD id;
    std::memcpy(&id, quad, sizeof id);
    IBlob* blob = m_tra.connection().handle()->openBlob(&s.st, m_tra.handle(), &id, 0, nullptr);
    QByteArray data;
    char buf[32 * 1024];
    try {
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&s.st, sizeof buf, buf, &got);
            // Only the end of the blob stops the loop. A segment longer than the buffer arrives in
            // pieces with a different result code, and appending each piece joins them up again.
            if (rc == IStatus::RESULT_NO_DATA) break;
            data.append(buf, int(got));
        }
        blob->close(&s.st);
    } catch (...) {
        blob->release();
        throw;
    }
    if (text) return QString::fromUtf8(data);
    return data;
}

// Works in two passes over the parameters. The first declares the type and length of each value;
// only then can the library compute the offsets at which the second pass writes. Encoded strings
// are kept in texts in between, because their byte length is needed in the first pass and their
// bytes in the second.
void FbStatement::execute()
{
    if (!m_stmt) throw FbError(QStringLiteral("Заявката не е подготвена."));
    close();
    Status s;
    try {
        // Input message: each value keeps its own type and the server converts;
        // blobs and NULLs keep the type the server described.
        const unsigned n = m_inMeta->getCount(&s.st);
        IMetadataBuilder* b = m_inMeta->getBuilder(&s.st);
        QList<QByteArray> texts;
        texts.resize(qsizetype(n));
        for (unsigned i = 0; i < n; ++i) {
            const QVariant& v = m_values[int(i)];
            const unsigned serverType = m_inMeta->getType(&s.st, i) & ~1u;
            if (v.isNull() || serverType == SQL_BLOB) {
                // SQL_NULL is the type the server describes for a bare "? IS NULL" test and has no
                // data of its own, so a NULL there is sent as a nullable two-byte SMALLINT.
                if (serverType == SQL_NULL) { b->setType(&s.st, i, SQL_SHORT + 1); b->setLength(&s.st, i, 2); }
                else b->setType(&s.st, i, serverType + 1);
                continue;
            }
            // The builder starts from the server's description. If a NUMERIC(9,2) parameter kept
            // its scale of -2, a bound integer 5 would be taken as 0.05.
            b->setScale(&s.st, i, 0);
            b->setSubType(&s.st, i, 0);
            const int tid = v.typeId();
            if (tid == QMetaType::Bool) {
                // Where the server doesn't expect a BOOLEAN, true and false travel as SMALLINT 1
                // and 0.
                const unsigned t = serverType == SQL_BOOLEAN ? SQL_BOOLEAN : SQL_SHORT;
                b->setType(&s.st, i, t + 1);
                b->setLength(&s.st, i, t == SQL_BOOLEAN ? 1 : 2);
            } else if (isIntegerVariant(v)) {
                b->setType(&s.st, i, SQL_INT64 + 1);
                b->setLength(&s.st, i, 8);
            } else if (tid == QMetaType::Double || tid == QMetaType::Float) {
                b->setType(&s.st, i, SQL_DOUBLE + 1);
                b->setLength(&s.st, i, 8);
            } else if (tid == QMetaType::QDate) {
                b->setType(&s.st, i, SQL_TYPE_DATE + 1);
                b->setLength(&s.st, i, sizeof(ISC_DATE));
            } else if (tid == QMetaType::QTime) {
                b->setType(&s.st, i, SQL_TYPE_TIME + 1);
                b->setLength(&s.st, i, sizeof(ISC_TIME));
            } else if (tid == QMetaType::QDateTime) {
                b->setType(&s.st, i, SQL_TIMESTAMP + 1);
                b->setLength(&s.st, i, sizeof(ISC_TIMESTAMP));
            } else {
                const bool bin = tid == QMetaType::QByteArray;
                // Remaining types go as text, and the server converts it to the type of the
                // parameter. Byte arrays are marked OCTETS so that no character set conversion
                // touches them.
                texts[int(i)] = bin ? v.toByteArray() : v.toString().toUtf8();
                b->setType(&s.st, i, SQL_VARYING + 1);
                b->setCharSet(&s.st, i, bin ? kCharsetOctets : kCharsetUtf8);
                // The length counts bytes after encoding, so a Cyrillic letter takes two. An empty
                // value is declared with length 1, but its length prefix is still written as 0.
                b->setLength(&s.st, i, unsigned(std::max<qsizetype>(1, texts[int(i)].size())));
            }
        }
        IMessageMetadata* inMeta = b->getMetadata(&s.st);
        b->release();
        QByteArray inBuf(int(inMeta->getMessageLength(&s.st)), '\0');
        try {
            for (unsigned i = 0; i < n; ++i) {
                const QVariant& v = m_values[int(i)];
                unsigned char* p = reinterpret_cast<unsigned char*>(inBuf.data()) + inMeta->getOffset(&s.st, i);
                short* nullFlag = reinterpret_cast<short*>(inBuf.data() + inMeta->getNullOffset(&s.st, i));
                if (v.isNull()) { *nullFlag = -1; continue; }
                *nullFlag = 0;
                const unsigned t = inMeta->getType(&s.st, i) & ~1u;
                switch (t) {
                case SQL_BLOB:
                    writeBlob(p, v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
                    break;
                case SQL_BOOLEAN: *p = v.toBool() ? 1 : 0; break;
                // A value that isn't NULL has this type only when it is a Bool; integers were
                // declared as SQL_INT64 above.
                case SQL_SHORT: { short x = v.toBool() ? 1 : 0; std::memcpy(p, &x, 2); break; }
                case SQL_INT64: { qint64 x = v.toLongLong(); std::memcpy(p, &x, 8); break; }
                case SQL_DOUBLE: { double x = v.toDouble(); std::memcpy(p, &x, 8); break; }
                case SQL_TYPE_DATE: { ISC_DATE x = encodeDate(v.toDate()); std::memcpy(p, &x, sizeof x); break; }
                case SQL_TYPE_TIME: { ISC_TIME x = encodeTime(v.toTime()); std::memcpy(p, &x, sizeof x); break; }
                case SQL_TIMESTAMP: {
                    const QDateTime dt = v.toDateTime();
                    ISC_TIMESTAMP x{encodeDate(dt.date()), encodeTime(dt.time())};
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_VARYING: {
                    const QByteArray& bytes = texts[int(i)];
                    unsigned short len = static_cast<unsigned short>(bytes.size());
                    std::memcpy(p, &len, 2);
                    std::memcpy(p + 2, bytes.constData(), size_t(bytes.size()));
                    break;
                }
                default:
                    throw FbError(QStringLiteral("Неподдържан тип на параметър %1.").arg(i + 1));
                }
            }
            ITransaction* tra = m_tra.handle();
            if (m_kind == Kind::Select) {
                m_cursor = m_stmt->openCursor(&s.st, tra, inMeta, inBuf.data(), m_outMeta, 0);
            } else if (m_kind == Kind::Procedure) {
                m_stmt->execute(&s.st, tra, inMeta, inBuf.data(), m_outMeta, m_outBuf.data());
                // The outputs are already in m_outBuf, so they are decoded now. The flag makes the
                // first fetch() return true, and the second returns false because there is no
                // cursor.
                readRow();
                m_pendingRow = true;
            } else {
                m_stmt->execute(&s.st, tra, inMeta, inBuf.data(), nullptr, nullptr);
            }
            m_rowsAffected = qint64(m_stmt->getAffectedRecords(&s.st));
            if (m_tra.onWork) m_tra.onWork();
        } catch (...) {
            // Releases the message description before the error goes on. An FbException is
            // converted by the outer handler, while an FbError, as for an unsupported type, passes
            // through unchanged.
            inMeta->release();
            throw;
        }
        inMeta->release();
    } catch (const FbException& e) {
        FbError::raise(e.getStatus());
    }
}

// Moves to the next row and returns false when there is none, also before execute() or after
// close(). The end of the data closes the cursor, but row() keeps the last row that was read.
bool FbStatement::fetch()
{
    if (m_pendingRow) {
        m_pendingRow = false;
        return true;
    }
    if (!m_cursor) return false;
    Status s;
    try {
        if (m_cursor->fetchNext(&s.st, m_outBuf.data()) != IStatus::RESULT_OK) {
            close();
            return false;
        }
        readRow();
        return true;
    } catch (const FbException& e) {
        FbError::raise(e.getStatus());
    }
}

void FbStatement::close()
{
    // Cleared before the early return, since a procedure's row is pending without a cursor.
    m_pendingRow = false;
    if (!m_cursor) return;
    Status s;
    IResultSet* c = m_cursor;
    // Forgotten before it is closed, so the object doesn't point to a dead cursor whatever close()
    // does.
    m_cursor = nullptr;
    try {
        c->close(&s.st);
    } catch (const FbException&) {
        c->release();   // the transaction may already be gone; nothing left to read
    }
}

// Decodes m_outBuf into m_row by the layout of m_outMeta. It has to run after each call that fills
// the buffer, because the next fetch overwrites it.
void FbStatement::readRow()
{
    Status s;
    const unsigned n = m_outMeta->getCount(&s.st);
    m_row.resize(n);
    const unsigned char* buf = reinterpret_cast<const unsigned char*>(m_outBuf.constData());
    for (unsigned i = 0; i < n; ++i) {
        if (*reinterpret_cast<const short*>(buf + m_outMeta->getNullOffset(&s.st, i))) {
            m_row[int(i)] = QVariant();
            continue;
        }
        const unsigned char* p = buf + m_outMeta->getOffset(&s.st, i);
        const unsigned t = m_outMeta->getType(&s.st, i) & ~1u;
        QVariant v;
        switch (t) {
        case SQL_TEXT: {
            const unsigned len = m_outMeta->getLength(&s.st, i);
            if (m_outMeta->getCharSet(&s.st, i) == kCharsetOctets) {
                // Binary CHAR data keeps its full length; trimming would eat real bytes equal to a
                // blank.
                v = QByteArray(reinterpret_cast<const char*>(p), int(len));
            } else {
                int end = int(len);
                while (end > 0 && p[end - 1] == ' ') --end;   // CHAR columns come blank-padded
                v = QString::fromUtf8(reinterpret_cast<const char*>(p), end);
            }
            break;
        }
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, p, 2);
            if (m_outMeta->getCharSet(&s.st, i) == kCharsetOctets)
                v = QByteArray(reinterpret_cast<const char*>(p + 2), len);
            else
                v = QString::fromUtf8(reinterpret_cast<const char*>(p + 2), len);
            break;
        }
        case SQL_SHORT: { short x; std::memcpy(&x, p, 2); v = int(x); break; }
        case SQL_LONG: { qint32 x; std::memcpy(&x, p, 4); v = int(x); break; }
        case SQL_INT64: { qint64 x; std::memcpy(&x, p, 8); v = qlonglong(x); break; }
        case SQL_DOUBLE: { double x; std::memcpy(&x, p, 8); v = x; break; }
        case SQL_BOOLEAN: v = bool(*p); break;
        case SQL_TYPE_DATE: { ISC_DATE x; std::memcpy(&x, p, sizeof x); v = decodeDate(x); break; }
        case SQL_TYPE_TIME: { ISC_TIME x; std::memcpy(&x, p, sizeof x); v = decodeTime(x); break; }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP x;
            std::memcpy(&x, p, sizeof x);
            v = QDateTime(decodeDate(x.timestamp_date), decodeTime(x.timestamp_time));
            break;
        }
        // Blob subtype 1 is text and becomes a QString; other subtypes come back as QByteArray.
        case SQL_BLOB: v = readBlob(p, m_outMeta->getSubType(&s.st, i) == 1); break;
        // SQL_FLOAT and SQL_D_FLOAT have no case because prepare() asks for them as double. A type
        // without a case yields a null variant.
        default: v = QVariant(); break;
        }
        m_row[int(i)] = v;
    }
}

// Ignores case. If two columns share a name, the first one is found.
int FbStatement::columnIndex(const QString& name) const
{
    return int(m_columns.indexOf(name.toUpper()));
}

// Throws for an unknown name, unlike value(int), which gives a null variant for an index out of
// range. With a known name but no row read yet, the result is null too.
QVariant FbStatement::value(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0) throw FbError(QStringLiteral("Няма поле \"%1\" в резултата.").arg(name));
    return m_row.value(i);
}
