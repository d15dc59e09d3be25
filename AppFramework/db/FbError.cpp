#include "FbError.h"
#include "FbConnection.h"

#include <firebird/Interface.h>
#include <ibase.h>

FbError::FbError(const QString& message, int sqlCode, long gdsCode)
    : std::runtime_error(message.toStdString()), m_message(message), m_sqlCode(sqlCode), m_gdsCode(gdsCode)
{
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
    throw FbError(text, sqlcode, gds);
}
