#include "cash/WorkersForm.h"

#include "data/DM.h"
#include "cash/EditWorkerForm.h"
#include "db/DataSet.h"

#include <QToolButton>

namespace {
// NEW_PASS carries the hashed new password to the statements; an empty one
// keeps the stored password.
const char* const kColumns = "W.ID, W.NAME, W.BRANCH_ID, B.NAME as BRANCH_NAME, cast(null as varchar(255)) as NEW_PASS "
                             "from WORKERS W left join BRANCHES B on B.CODE_INT = W.BRANCH_ID";
}

TfrmWorkers::TfrmWorkers(Tdm* dm, QWidget* parent) : TIBGridForm(parent), m_tdm(dm)
{
    setObjectName(QStringLiteral("frmWorkers"));
    setWindowTitle(QStringLiteral("Оператори"));
    setAttribute(Qt::WA_DeleteOnClose);
    DM = dm;
    SettingsPrefix = QStringLiteral("WORKERS");
    CanFind = false;
    CanFilter = false;
    ShowListsButton = false;
    ShowPrintButton = true;
    InPlaceEditing = false;

    qWorkersList = dm->NewDataSet(QStringLiteral("select %1 where (1=1) order by B.NAME, W.NAME").arg(QLatin1String(kColumns)), this);
    qWorkersList->setObjectName(QStringLiteral("qWorkersList"));
    qWorkersList->setInsertSQL(QStringLiteral(
        "insert into WORKERS (ID, NAME, PASS, BRANCH_ID) values (:ID, :NAME, :NEW_PASS, :BRANCH_ID)"));
    // The branch is not part of the update, so editing an operator leaves BRANCH_ID as stored.
    qWorkersList->setModifySQL(QStringLiteral(
        "update WORKERS set NAME = :NAME, PASS = coalesce(:NEW_PASS, PASS) where ID = :OLD_ID"));
    // The ID condition holds in the statement itself, so operator 0 stays even if a delete gets
    // past the disabled action and RefuseDelete.
    qWorkersList->setDeleteSQL(QStringLiteral("delete from WORKERS where ID = :OLD_ID and ID > 0"));
    qWorkersList->setRefreshSQL(QStringLiteral("select %1 where W.ID = :ID").arg(QLatin1String(kColumns)));
    // A key is drawn just for a row without one; an edited operator keeps its ID.
    qWorkersList->beforePost = [dm](TDataSet& ds) {
        if (ds.field(QStringLiteral("ID")).isNull()) ds.setField(QStringLiteral("ID"), dm->NextCounterValue(104));
    };
    qWorkersList->afterPost = [dm](TDataSet&) {
        // every operator list of the program shows the change
        dm->ReopenDataSet(dm->qWorkers, QStringLiteral("ID"));
    };
    SetQuery(qWorkersList);
    using F = TDataSetModel::Format;
    AddColumn(QStringLiteral("ID"), QStringLiteral("#"), F::Integer, 50);
    AddColumn(QStringLiteral("BRANCH_NAME"), QStringLiteral("Обект"), F::Text, 120, false);
    AddColumn(QStringLiteral("NAME"), QStringLiteral("Име"), F::Text, 240);
    resize(420, 420);
}

void TfrmWorkers::runDialog(const QString& caption)
{
    const QVariant before = qWorkersList->field(QStringLiteral("ID"));
    {
        TfrmEditWorker dlg(m_tdm, qWorkersList, this);
        dlg.setWindowTitle(caption);
        if (ExecDialog) ExecDialog(dlg);
        else dlg.exec();
    }
    // A dialog closed without posting leaves the dataset in insert or edit state, and that record
    // must be dropped before the list is re-read.
    if (qWorkersList->state() == TDataSet::State::Insert || qWorkersList->state() == TDataSet::State::Edit)
        qWorkersList->cancel();
    // Read after the cancel and before the refresh: a newly posted operator already has its key
    // from beforePost, so the cursor returns to that row wherever the sort by branch and name puts
    // it.
    const QVariant id = qWorkersList->field(QStringLiteral("ID"));
    RefreshData();
    LocateRecord(qWorkersList, QStringLiteral("ID"), {id.isNull() ? before : id});
    UpdateActions();
}

void TfrmWorkers::InsertRecord()
{
    qWorkersList->append();
    runDialog(QStringLiteral("Оператор [нов]"));
}

void TfrmWorkers::EditRecord()
{
    if (qWorkersList->isEmpty()) return;
    qWorkersList->edit();
    runDialog(QStringLiteral("Оператор [редакция]"));
}

void TfrmWorkers::UpdateActions()
{
    // The base sets the action first; this override can then just switch deletion off, never on.
    TIBGridForm::UpdateActions();
    const bool onRow = qWorkersList && qWorkersList->isOpen() && !qWorkersList->isEmpty();
    if (onRow && qWorkersList->field(QStringLiteral("ID")).toInt() <= 0) actnDelete->setEnabled(false);
}

bool TfrmWorkers::RefuseDelete()
{
    // A null ID converts to 0, so it is refused as well.
    return qWorkersList->field(QStringLiteral("ID")).toInt() <= 0;
}

void TfrmWorkers::DeleteRecord()
{
    TIBGridForm::DeleteRecord();
    // The afterPost hook serves posts, so a deletion has to reopen the shared list here.
    m_tdm->ReopenDataSet(m_tdm->qWorkers, QStringLiteral("ID"));
}
