/*
 * Turns a failed client-library status into a C++ exception that carries the formatted text, the
 * SQL code, the GDS codes of the status vector and the OS error number. raise() takes the status
 * apart and throws; a catcher can then use has() to recognise the error by any code in the vector,
 * not just the first.
 */
#include "FbError.h"
#include "FbConnection.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>

FbError::FbError(const QString& message, int sqlCode, long gdsCode)
    : std::runtime_error(message.toStdString()), m_message(message), m_sqlCode(sqlCode), m_gdsCode(gdsCode)
{
    if (gdsCode) m_codes.push_back(gdsCode);
}

FbError::FbError(const QString& message, const FbError& from)
    : std::runtime_error(message.toStdString()), m_message(message), m_sqlCode(from.m_sqlCode),
      m_gdsCode(from.m_gdsCode), m_codes(from.m_codes), m_osError(from.m_osError)
{
}

bool FbError::has(long gdsCode) const
{
    return std::find(m_codes.begin(), m_codes.end(), gdsCode) != m_codes.end();
}

void FbError::raise(Firebird::IStatus* status, const QString& context)
{
    char buf[2048];
    buf[0] = 0;
    FbConnection::master()->getUtilInterface()->formatStatus(buf, sizeof buf, status);
    const ISC_STATUS* vec = status->getErrors();
    long gds = (vec && vec[0] == isc_arg_gds) ? long(vec[1]) : 0;
    int sqlcode = vec ? int(isc_sqlcode(vec)) : 0;
    QString text = QString::fromUtf8(buf).trimmed();
    if (!context.isEmpty())
        text = context + QStringLiteral(": ") + text;
    // The GDS code is passed as 0 and set afterwards because the constructor puts a nonzero code
    // into m_codes. The loop below adds the first code too, so it would be listed twice.
    FbError err(text, sqlcode, 0);
    err.m_gdsCode = gds;
    // the vector is pairs of (kind, value) ended by isc_arg_end; only a
    // counted string (isc_arg_cstring) takes two values
    for (const ISC_STATUS* p = vec; p && *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_gds) err.m_codes.push_back(long(*p));
        else if (kind == isc_arg_unix && !err.m_osError) err.m_osError = int(*p);
        if (kind == isc_arg_cstring) ++p;
        ++p;
    }
    throw err;
}
