#include "FbConnection.h"
#include "FbError.h"

#include "FbEngine.h"

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace {

IXpbBuilder* makeDpb(ThrowStatusWrapper& st, const FbConnectParams& p)
{
    IXpbBuilder* dpb = FbConnection::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, p.user.toUtf8().constData());
    if (!p.password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, p.password.toUtf8().constData());
    // Text travels as UTF-8, matching the toUtf8() conversions; the server converts it to the
    // character set of the columns.
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    if (!p.role.isEmpty())
        dpb->insertString(&st, isc_dpb_sql_role_name, p.role.toUtf8().constData());
    // Embedded use opens the file in this process; network use must never
    // fall back to opening a local file of the same name.
    dpb->insertString(&st, isc_dpb_config, p.embedded ? "Providers=Engine12" : "Providers=Remote");
    return dpb;
}

} // namespace

IMaster* FbConnection::master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* FbConnection::util()
{
    return master()->getUtilInterface();
}

FbConnection::~FbConnection()
{
    // A destructor must not throw, so a failed detach is swallowed here.
    try {
        detach();
    } catch (...) {
    }
}

void FbConnection::attach(const FbConnectParams& params)
{
    detach();
    ThrowStatusWrapper st(master()->getStatus());
    IXpbBuilder* dpb = nullptr;
    IProvider* prov = master()->getDispatcher();
    try {
        dpb = makeDpb(st, params);
        const FbEngine::Call watched;
        m_att = prov->attachDatabase(&st, params.database.toUtf8().constData(), dpb->getBufferLength(&st),
                                     dpb->getBuffer(&st));
        m_params = params;
    } catch (const FbException& e) {
        if (dpb) dpb->dispose();
        prov->release();
        st.dispose();
        FbError::raise(e.getStatus());
    }
    dpb->dispose();
    prov->release();
    st.dispose();
}

void FbConnection::createDatabase(const FbConnectParams& params, int pageSize)
{
    ThrowStatusWrapper st(master()->getStatus());
    IXpbBuilder* dpb = nullptr;
    IProvider* prov = master()->getDispatcher();
    try {
        dpb = makeDpb(st, params);
        dpb->insertInt(&st, isc_dpb_page_size, pageSize);
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertString(&st, isc_dpb_set_db_charset, "WIN1251");
        const FbEngine::Call watched;
        IAttachment* att = prov->createDatabase(&st, params.database.toUtf8().constData(),
                                                dpb->getBufferLength(&st), dpb->getBuffer(&st));
        att->detach(&st);
    } catch (const FbException& e) {
        if (dpb) dpb->dispose();
        prov->release();
        st.dispose();
        FbError::raise(e.getStatus(), QStringLiteral("create database"));
    }
    dpb->dispose();
    prov->release();
    st.dispose();
}

void FbConnection::detach()
{
    if (!m_att) return;
    ThrowStatusWrapper st(master()->getStatus());
    IAttachment* att = m_att;
    // Cleared before the call, so even a failed detach leaves this object disconnected and the
    // destructor does not try again.
    m_att = nullptr;
    try {
        att->detach(&st);
    } catch (const FbException& e) {
        // A successful detach releases the interface itself; after a failure that is left to the
        // caller.
        att->release();
        st.dispose();
        FbError::raise(e.getStatus());
    }
    st.dispose();
}

void FbConnection::dropDatabase()
{
    if (!m_att) return;
    ThrowStatusWrapper st(master()->getStatus());
    IAttachment* att = m_att;
    m_att = nullptr;
    try {
        att->dropDatabase(&st);
    } catch (const FbException& e) {
        att->release();
        st.dispose();
        FbError::raise(e.getStatus());
    }
    st.dispose();
}

// ---------------------------------------------------------------------------

FbTransaction::~FbTransaction()
{
    if (!m_tra) return;
    try {
        rollback();
    } catch (...) {
    }
}

void FbTransaction::start()
{
    if (m_tra) return;
    if (!m_conn.isConnected())
        throw FbError(QStringLiteral("Няма връзка с базата данни."));
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_nowait};
    static const unsigned char snapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
    const bool snap = m_mode == Mode::ReadOnlySnapshot;
    ThrowStatusWrapper st(FbConnection::master()->getStatus());
    try {
        m_tra = snap ? m_conn.handle()->startTransaction(&st, sizeof snapshot, snapshot)
                     : m_conn.handle()->startTransaction(&st, sizeof tpb, tpb);
    } catch (const FbException& e) {
        st.dispose();
        FbError::raise(e.getStatus());
    }
    st.dispose();
}

// Starts a transaction on demand, so work can go on after commit() or rollback() without a call to
// start().
ITransaction* FbTransaction::handle()
{
    if (!m_tra) start();
    return m_tra;
}

void FbTransaction::commit()
{
    // A commit here would make half of a unit permanent and leave endUnit() nothing to roll back.
    if (m_unitDepth > 0)
        throw FbError(QStringLiteral("Вътрешна грешка: приключване на транзакция по време на незавършена операция."));
    if (!m_tra) return;
    ThrowStatusWrapper st(FbConnection::master()->getStatus());
    try {
        m_tra->commit(&st);
        // Cleared only after success: a failed commit leaves the transaction active, to be rolled
        // back.
        m_tra = nullptr;
    } catch (const FbException& e) {
        st.dispose();
        FbError::raise(e.getStatus());
    }
    st.dispose();
}

// Does nothing inside a unit, so a routine that saves its own work can also run as part of a
// larger one; endUnit() then does the commit.
void FbTransaction::commitRetaining()
{
    if (m_unitDepth > 0) return;
    doCommitRetaining();
}

void FbTransaction::doCommitRetaining()
{
    if (!m_tra) return;
    ThrowStatusWrapper st(FbConnection::master()->getStatus());
    try {
        m_tra->commitRetaining(&st);
    } catch (const FbException& e) {
        st.dispose();
        FbError::raise(e.getStatus());
    }
    st.dispose();
}

void FbTransaction::rollback()
{
    // Marked even when no transaction is active, so the outermost endUnit() cannot commit what
    // remains of the unit.
    if (m_unitDepth > 0) m_unitFailed = true;
    if (!m_tra) return;
    ThrowStatusWrapper st(FbConnection::master()->getStatus());
    ITransaction* tra = m_tra;
    m_tra = nullptr;
    try {
        tra->rollback(&st);
    } catch (const FbException& e) {
        tra->release();
        st.dispose();
        FbError::raise(e.getStatus());
    }
    st.dispose();
}

void FbTransaction::rollbackRetaining()
{
    if (m_unitDepth > 0) m_unitFailed = true;
    if (!m_tra) return;
    ThrowStatusWrapper st(FbConnection::master()->getStatus());
    try {
        m_tra->rollbackRetaining(&st);
    } catch (const FbException& e) {
        st.dispose();
        FbError::raise(e.getStatus());
    }
    st.dispose();
}

void FbTransaction::beginUnit()
{
    if (m_unitDepth == 0) {
        // what was done before the unit is not part of it
        doCommitRetaining();
        m_unitFailed = false;
        m_undo.clear();
    }
    // Raised only after the commit above has succeeded; if that throws, no unit has begun and no
    // endUnit() is due.
    ++m_unitDepth;
}

void FbTransaction::addUndo(const void* owner, std::function<void()> undo)
{
    if (m_unitDepth == 0) return;
    // The first entry of an owner holds its state before the unit; later ones would hold a state
    // from the middle of it, so they are dropped.
    for (const auto& u : m_undo)
        if (u.first == owner) return;
    m_undo.emplace_back(owner, std::move(undo));
}

void FbTransaction::undoUnit()
{
    // newest first, so each owner ends as it was before the unit
    auto undo = std::move(m_undo);
    m_undo.clear();
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        // One failing undo must not keep the others from running.
        try {
            it->second();
        } catch (...) {
        }
    }
}

// Example: an outer and an inner unit give depth 2. The inner endUnit(false) sets m_unitFailed and
// returns at depth 1; the outer endUnit(true) reaches 0, finds the flag, rolls back, runs the undo
// functions and throws.
void FbTransaction::endUnit(bool commit)
{
    if (m_unitDepth == 0) return;
    if (!commit) m_unitFailed = true;
    if (--m_unitDepth > 0) return;
    if (!m_unitFailed) {
        try {
            doCommitRetaining();
        } catch (...) {
            // The commit error is what the caller must see, so an error from this rollback is
            // swallowed and the first one is thrown on.
            try { if (m_tra) rollbackRetaining(); } catch (...) {}
            undoUnit();
            m_unitFailed = false;
            throw;
        }
        m_undo.clear();
        return;
    }
    m_unitFailed = false;
    try {
        if (m_tra) {
            ThrowStatusWrapper st(FbConnection::master()->getStatus());
            try {
                m_tra->rollbackRetaining(&st);
            } catch (const FbException&) {
                // a transaction that cannot be rolled back retaining is rolled back whole
                ITransaction* tra = m_tra;
                // With the handle cleared, the next handle() call starts a new transaction.
                m_tra = nullptr;
                try { tra->rollback(&st); } catch (const FbException&) { tra->release(); }
            }
            st.dispose();
        }
    } catch (...) {
    }
    undoUnit();
    // A caller that asked for a commit has to learn that nothing was written; one that passed
    // false expects the rollback and gets no error.
    if (commit)
        throw FbError(QStringLiteral("Операцията не е завършена и нищо от нея не е записано."));
}
