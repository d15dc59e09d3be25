#include "ClientsLogic.h"
#include "CallParams.h"
#include "data/DM.h"
#include "money/Words.h"
#include "ui/ImageUtils.h"
#include "ui/MessageForm.h"

namespace Clients {

namespace {

const QString kFirst = QStringLiteral("FIRST_NAME");
const QString kMiddle = QStringLiteral("MIDDLE_NAME");
const QString kLast = QStringLiteral("LAST_NAME");
const QString kId = QStringLiteral("ID");

void addNameDisplay(TDataSet* ds)
{
    // The values come from the row handed in, not from the current record, because the name is
    // needed for rows the cursor is not on. A field absent from the dataset counts as null.
    ds->setCalcFields({QStringLiteral("NAME_DISPLAY")}, [](const TDataSet& d, const QVariantList& row, QVariantList& calc) {
        auto at = [&](const QString& f) {
            const int i = d.fieldIndex(f);
            return i >= 0 ? row.value(i) : QVariant();
        };
        calc[0] = NameDisplay(at(kFirst), at(kMiddle), at(kLast));
    });
}

} // namespace

QString NameDisplay(const QVariant& first, const QVariant& middle, const QVariant& last)
{
    QString s = first.toString();
    // Only a null middle name drops its blank: "A", null, "C" gives "A C", while "A", "B", "C"
    // gives "A B C".
    if (!middle.isNull()) s += u' ' + middle.toString();
    s += u' ' + last.toString();
    return s;
}

void SetupClientDataSets(Tdm& dm)
{
    // The mark is kept as a property on the dataset itself, not in a static flag, so the datasets
    // of another data module are set up in their own right. The two datasets are marked
    // separately, and one that is null now can still be set up by a later call.
    static const char* const kDone = "clientsSetUp";
    TDataSet* q = dm.qClients;
    if (q && !q->property(kDone).toBool()) {
        q->setProperty(kDone, true);
        q->setSelectSQL(QStringLiteral(
            "select CITY, ADDRESS, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, ID, PASS_CITY, PASS_ISSUER, PASS_NUMBER, "
            "CLIENT_COLOR, PASS_DATE from CLIENTS order by FIRST_NAME, MIDDLE_NAME, LAST_NAME, CITY"));
        q->setInsertSQL(QStringLiteral(
            "insert into CLIENTS (ID, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, CITY, ADDRESS, PASS_NUMBER, PASS_DATE, "
            "PASS_ISSUER, PASS_CITY, CLIENT_COLOR) values (:ID, :FIRST_NAME, :MIDDLE_NAME, :LAST_NAME, :EGN, :CITY, "
            ":ADDRESS, :PASS_NUMBER, :PASS_DATE, :PASS_ISSUER, :PASS_CITY, :CLIENT_COLOR)"));
        // BRANCH_ID belongs to the branch import and is left as it is
        q->setModifySQL(QStringLiteral(
            "update CLIENTS set FIRST_NAME = :FIRST_NAME, MIDDLE_NAME = :MIDDLE_NAME, LAST_NAME = :LAST_NAME, EGN = :EGN, "
            "CITY = :CITY, ADDRESS = :ADDRESS, PASS_NUMBER = :PASS_NUMBER, PASS_DATE = :PASS_DATE, "
            "PASS_ISSUER = :PASS_ISSUER, PASS_CITY = :PASS_CITY, CLIENT_COLOR = :CLIENT_COLOR where ID = :OLD_ID"));
        q->setDeleteSQL(QStringLiteral("delete from CLIENTS where ID = :OLD_ID"));
        q->setRefreshSQL(QStringLiteral(
            "select CITY, ADDRESS, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, ID, PASS_CITY, PASS_ISSUER, PASS_NUMBER, "
            "CLIENT_COLOR, PASS_DATE from CLIENTS where ID = :ID"));
        addNameDisplay(q);
        // The hooks outlive this call, so they capture a pointer to the data module, which must
        // exist for as long as qClients can post.
        Tdm* pdm = &dm;
        q->beforePost = [pdm](TDataSet& ds) {
            if (ds.field(kId).isNull()) ds.setField(kId, pdm->NextCounterValue(kClientCounter));
        };
        q->afterPost = [pdm](TDataSet& ds) {
            TDataSet* lk = pdm->qClientsLookup;
            // The look-up is fetched from the data module at each post, since it may be closed or
            // not set at that time.
            if (!lk || !lk->isOpen()) return;
            const QVariant id = ds.field(kId);
            lk->reopen();
            // Reopening does not by itself lead to the posted client, so the look-up is moved to
            // it by key.
            lk->locate(kId, id);
        };
        // A dataset that was already open still holds the rows of its former statement until it is
        // reopened.
        if (q->isOpen()) q->reopen(kId);
    }
    TDataSet* lk = dm.qClientsLookup;
    if (lk && !lk->property(kDone).toBool()) {
        lk->setProperty(kDone, true);
        // Unlike qClients, the look-up has no CLIENT_COLOR or PASS_DATE and is ordered by ID.
        lk->setSelectSQL(QStringLiteral(
            "select CITY, ADDRESS, FIRST_NAME, MIDDLE_NAME, LAST_NAME, EGN, ID, PASS_CITY, PASS_ISSUER, PASS_NUMBER "
            "from CLIENTS order by ID"));
        addNameDisplay(lk);
        if (lk->isOpen()) lk->reopen(kId);
    }
}

QColor DefaultingPayerColor(const QColor& windowColor)
{
    // On a white window red stays at 255 while green and blue fall to about 178, so dark text
    // remains readable.
    return BlendColor(windowColor, QColor(255, 0, 0), 0.3);
}

QColor RowColor(const QVariant& clientColor, const QColor& windowColor)
{
    // A null or any value other than kDefaultingPayer falls through to the invalid colour.
    if (!clientColor.isNull() && clientColor.toInt() == kDefaultingPayer) return DefaultingPayerColor(windowColor);
    return QColor();
}

int ClientUsageCount(TBaseDM& dm, const QVariant& clientId)
{
    if (clientId.isNull()) return 0;
    // a credit points to its client exactly as a contract does
    const SqlArgs args{{QStringLiteral("CLIENT_ID"), clientId}};
    // Two contracts and one credit give 3, the number that the refusal text shows.
    return dm.SelectValue(QStringLiteral("select count(*) from CONTRACTS where CLIENT_ID = :CLIENT_ID"), args).toInt()
           + dm.SelectValue(QStringLiteral("select count(*) from CREDITS where CLIENT_ID = :CLIENT_ID"), args).toInt();
}

QString DeleteRefusalText(int count)
{
    return QStringLiteral("Записът не може да бъде изтрит, тъй като се използва от %1 свързани записа!").arg(count);
}

bool RefuseClientDelete(TBaseDM& dm, const QVariant& clientId)
{
    const int n = ClientUsageCount(dm, clientId);
    // With nothing referring to the client, no message appears and the deletion may go on.
    if (n <= 0) return false;
    ShowMessageBox(DeleteRefusalText(n), mtWarning, mbOK);
    return true;
}

void DeleteClientContacts(TBaseDM& dm, const QVariant& clientId)
{
    if (clientId.isNull()) return;
    // CONTACT_ID holds the client's own key, so one statement removes all of that client's contact
    // lines.
    dm.ExecSQL(QStringLiteral("delete from CONTACTINFO where CONTACT_ID = :ID"), {{QStringLiteral("ID"), clientId}});
}

QStringList QuickSearchFields()
{
    // NAME_DISPLAY lets a text that spans several names match, such as a first and a last name
    // with a blank between; no single name field would contain it.
    return {QStringLiteral("EGN"), kFirst, kMiddle, kLast, QStringLiteral("NAME_DISPLAY"), QStringLiteral("CITY")};
}

int FindClientRow(const TDataSet& ds, const QString& text, int fromRow)
{
    if (text.isEmpty() || !ds.isOpen()) return -1;
    QList<int> cols;
    // The columns are resolved once before the scan, and fields that the dataset lacks are left
    // out.
    for (const QString& f : QuickSearchFields())
        if (ds.fieldIndex(f) >= 0) cols << ds.fieldIndex(f);
    // Rows come before fields: a match on CITY in row 2 wins over one on EGN in row 5. A negative
    // start counts as 0, and a start past the last row gives -1, as the scan does not wrap round.
    for (int r = std::max(0, fromRow); r < ds.recordCount(); ++r)
        for (int c : cols)
            if (ds.value(r, c).toString().contains(text, Qt::CaseInsensitive)) return r;
    return -1;
}

QString NotFoundText(bool nextMode)
{
    return nextMode ? QStringLiteral("Друг такъв запис не е намерен!") : QStringLiteral("Такъв запис не е намерен!");
}

bool ClientActionsEnabled(bool selectionMode, const QVariant& currentId)
{
    return !selectionMode && !currentId.isNull();
}

bool BlankFormOffered(TBaseDM& dm)
{
    return dm.ReadConfig(QStringLiteral("BLANK_ON"), QString()) == QLatin1String("1");
}

void RequestSelection()
{
    PutCallParam(QLatin1String(kReturnSelection), QStringLiteral("1"));
}

int TakeSelection()
{
    bool ok = false;
    // The default of -1 covers a register closed without a pick, and a value that does not convert
    // to a number also ends as -1.
    const int id = TakeCallParam(QLatin1String(kSelection), -1).toInt(&ok);
    return ok ? id : -1;
}

bool TakeSelectionRequest()
{
    // Taking the request uses it up, so the next ordinary opening of the register is not in
    // picking mode.
    return TakeCallParam(QLatin1String(kReturnSelection), QString()).toString() == QLatin1String("1");
}

void PutSelection(const QVariant& clientId)
{
    PutCallParam(QLatin1String(kSelection), clientId);
}

} // namespace Clients
