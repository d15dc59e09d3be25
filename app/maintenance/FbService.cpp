#include "FbService.h"
#include "db/FbEngine.h"
#include "db/FbError.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <vector>

using namespace Firebird;

TFbService::TFbService(const FbConnectParams& params) : m_params(params)
{
    if (params.embedded) {
        m_dbFile = params.database;
        return;
    }
    // "host:path" or "host/port:path"; a path alone names a database on this computer's server
    const qsizetype colon = params.database.indexOf(u':');
    if (colon > 0) {
        m_host = params.database.left(colon);
        m_dbFile = params.database.mid(colon + 1);
    } else {
        m_host = QStringLiteral("localhost");
        m_dbFile = params.database;
    }
}

FbConnectParams TFbService::ParamsFor(const QString& databaseFile) const
{
    FbConnectParams p = m_params;
    p.database = m_host.isEmpty() ? databaseFile : m_host + u':' + databaseFile;
    return p;
}

void TFbService::Backup(const QString& databaseFile, const QString& backupFile) const
{
    Action a{isc_action_svc_backup, {{isc_spb_dbname, databaseFile.toUtf8()}, {isc_spb_bkp_file, backupFile.toUtf8()}}, {}};
    run(a);
}

void TFbService::Restore(const QString& backupFile, const QString& databaseFile) const
{
    // a new file only: the restore never writes over a database
    Action a{isc_action_svc_restore,
             {{isc_spb_bkp_file, backupFile.toUtf8()}, {isc_spb_dbname, databaseFile.toUtf8()}},
             {{isc_spb_options, unsigned(isc_spb_res_create)}}};
    run(a);
}

void TFbService::run(const Action& action) const
{
    ThrowStatusWrapper st(FbConnection::master()->getStatus());
    IProvider* prov = FbConnection::master()->getDispatcher();
    IXpbBuilder* spb = nullptr;
    IXpbBuilder* start = nullptr;
    IService* svc = nullptr;
    QString failure;
    try {
        spb = FbConnection::util()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        spb->insertString(&st, isc_spb_user_name, m_params.user.toUtf8().constData());
        if (!m_params.password.isEmpty()) spb->insertString(&st, isc_spb_password, m_params.password.toUtf8().constData());
        if (!m_params.role.isEmpty()) spb->insertString(&st, isc_spb_sql_role_name, m_params.role.toUtf8().constData());
        spb->insertString(&st, isc_spb_config, m_params.embedded ? "Providers=Engine12" : "Providers=Remote");
        const QByteArray mgr = m_host.isEmpty() ? QByteArray("service_mgr") : m_host.toUtf8() + ":service_mgr";
        svc = [&] {
            const FbEngine::Call watched;
            return prov->attachServiceManager(&st, mgr.constData(), spb->getBufferLength(&st), spb->getBuffer(&st));
        }();

        start = FbConnection::util()->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0);
        start->insertTag(&st, action.tag);
        for (const auto& [tag, value] : action.strings) start->insertString(&st, tag, value.constData());
        for (const auto& [tag, value] : action.ints) start->insertInt(&st, tag, int(value));
        svc->start(&st, start->getBufferLength(&st), start->getBuffer(&st));

        // Without the verbose switch the service writes nothing but its end:
        // each query waits for output, and an empty line means it has finished.
        // A failure of the service comes back as the status of a query.
        const unsigned char items[] = {isc_info_svc_line};
        std::vector<unsigned char> buf(16384);
        QByteArray output;
        for (;;) {
            std::fill(buf.begin(), buf.end(), 0);
            svc->query(&st, 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
            const unsigned char* p = buf.data();
            const unsigned char* end = p + buf.size();
            bool more = false;
            while (p < end && *p != isc_info_end) {
                const unsigned char item = *p++;
                if (item == isc_info_truncated) { more = true; break; }
                if (end - p < 2) break;
                const unsigned len = unsigned(p[0]) | (unsigned(p[1]) << 8);
                p += 2;
                if (len > unsigned(end - p)) break;
                if (item == isc_info_svc_line && len > 0) {
                    more = true;
                    output.append(reinterpret_cast<const char*>(p), qsizetype(len)).append('\n');
                }
                p += len;
            }
            if (!more) break;
        }
        svc->detach(&st);
        svc = nullptr;
        // Some failures are only told in the output: a backup file that ends
        // too early makes the restore ask for the next volume, then give up.
        if (output.contains("ERROR") || output.contains("Exiting before completion"))
            failure = QString::fromUtf8(output).trimmed();
    } catch (const FbException& e) {
        if (svc) svc->release();
        if (start) start->dispose();
        if (spb) spb->dispose();
        prov->release();
        // the status belongs to st: raise before disposing it
        try {
            FbError::raise(e.getStatus());
        } catch (...) {
            st.dispose();
            throw;
        }
    }
    if (start) start->dispose();
    if (spb) spb->dispose();
    prov->release();
    st.dispose();
    if (!failure.isEmpty()) throw FbError(failure);
}
