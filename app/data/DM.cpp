#include "data/DM.h"

#include <QRegularExpression>
#include <QFileInfo>
#include <unistd.h>
#include <fcntl.h>
#include "AppGlobals.h"
#include "data/ShopCurrency.h"
#include "data/ShopDetails.h"
#include "ErrorText.h"
#include "MessageSink.h"
#include "data/BusinessRules.h"
#include "data/CashBook.h"
#include "data/MoneyJournal.h"
#include "data/UpdatesDM.h"
#include <QCoreApplication>
#include "db/FbError.h"

#include <QFile>

namespace {
Tdm* g_dm = nullptr;

// The indexes and key constraints that updates and restores switch on by name.
const char* const kIndexNames[] = {
    "APP_CONFIG_KEYS_IDX1", "BANK_ACCOUNTS_ACODE_IDX2", "BANK_ACCOUNTS_BCODE_IDX1", "BANK_ACCOUNTS_VAT_IDX1",
    "CASH_IDX1", "CLIENTS_BRANCH_IDX1", "CONTACTINFO_IDX1", "CONTRACTS_BEF_DATE_IDX1", "CONTRACTS_BRANCH_IDX1",
    "CONTRACTS_CLIENT_IDX1", "CONTRACTS_DATE_IDX1", "CONTRACTS_END_IDX1", "CONTRACTS_NO_IDX1",
    "CONTRACTS_PAY_DATE_IDX1", "CONTRACTS_STATUS_IDX1", "CONTRACTS_TERM_IDX1", "CONTRACT_PAYMENTS_IDX1",
    "CONTRACT_PAYMENTS_IDX2", "CONTR_INTR_TYPE_IDX1", "INVOICES_CLIENT_IDX1", "INVOICES_DATE_IDX1",
    "INVOICES_NUM_IDX1", "INVOICES_STATUS1_IDX1", "INVOICE_DETAILS_INV_IDX1", "OBT_GDS_BRANCH_IDX1",
    "OBT_GDS_CLIENT_IDX1", "OBT_GDS_CTR_NO_IDX1", "OBT_GDS_C_ID_IDX1", "OBT_GDS_DATE_IDX1", "OBT_GDS_DATE_ID_IDX1",
    "OBT_GDS_OWN_DATE_IDX1", "OBT_GDS_SOLD_IDX1", "PK_APP_CONFIG", "PK_APP_CONFIG_KEYS", "PK_BANK_ACCOUNTS",
    "PK_BRANCHES", "PK_BRANCH_DATA", "PK_BRANDS", "PK_CASH", "PK_CLIENTS", "PK_CONTACTINFO", "PK_CONTACTINFO_TYPES",
    "PK_CONTRACTS", "PK_CONTRACT_PAYMENTS", "PK_CONTRACT_STATUSES", "PK_COUNTERS", "PK_GOODS_TEMPLATES",
    "PK_INVOICES", "PK_INVOICE_DETAILS", "PK_MRU_ITEMS", "PK_OBTAINED_GOODS", "PK_REPORT_CLAUSES", "PK_START_CASH",
    "PK_START_CASH2", "PK_TAXES", "PK_USERS", "PK_USER_RIGHT_ITEMS", "PK_WORKERS", "PK_WORK_SHIFTS",
    "START_CASH_BRANCH_IDX1", "USER_RIGHTS_PRIMARY", "WORK_SHIFTS_BRANCH_IDX1",
};

// (table, key column, counter) in the order the counters are brought up to date.
struct CounterKey { const char* table; const char* column; int counter; };
const CounterKey kCounterKeys[] = {
    {"BANK_ACCOUNTS", "ID", 115}, {"BRANCHES", "ID", 106}, {"BRANCH_DATA", "ID", 111}, {"BRANDS", "ID", 101},
    {"CASH", "ID", 12}, {"CLIENTS", "ID", 2}, {"CONTACTINFO", "ID", 5}, {"CONTACTINFO_TYPES", "ID", 6},
    {"CONTRACTS", "ID", 3}, {"CREDITS", "ID", 3}, {"CONTRACT_PAYMENTS", "ID", 112}, {"CONTRACT_ADDONS", "ID", 122},
    {"GOODS_TEMPLATES", "ID", 103}, {"INVOICE_DETAILS", "DETAIL_ID", 114}, {"INVOICES", "ID", 113},
    {"MRU_ITEMS", "ID", 116}, {"OBTAINED_GOODS", "ID", 102}, {"WORKERS", "ID", 104}, {"WORK_SHIFTS", "ID", 105},
    {"REPORT_CLAUSES", "ID", 200}, {"TAXES", "ID", 201}, {"BUYERS", "ID", 203},
    // raised too (never lowered): a key drawn below a row already imported would collide
    {"CONTRACT_ITEMS", "ID", 121}, {"PHOTOS", "ID", 204}, {"CREDIT_ITEMS", "ID", 108},
    {"CREDIT_LOANS", "ID", 109}, {"CREDIT_RETURNS", "ID", 110},
    {"CONTRACTS", "CONTRACT_NO", Tdm::kContractNoCounter},
    {"CREDITS", "CREDIT_NO", Tdm::kCreditNoCounter},
    {"INVOICES", "NUMBER", Tdm::kInvoiceNoCounter},
    {"OBTAINED_GOODS", "BELEZHKA_NOMER", Tdm::kSaleNoteNoCounter},
};
} // namespace

bool Tdm::ForceClose = false;

QString ShopSchemaScript()
{
    QFile f(QStringLiteral(":/database/create.sql"));
    if (!f.open(QIODevice::ReadOnly)) throw FbError(QStringLiteral("Липсва скриптът за създаване на базата данни."));
    return QString::fromUtf8(f.readAll());
}

void CreateShopDatabase(const FbConnectParams& params)
{
    FbConnection::createDatabase(params);
    FbConnection conn;
    conn.attach(params);
    try {
        ScriptRunner(conn).run(ShopSchemaScript());
    } catch (...) {
        // a half-made database must not be taken for a shop's data next time
        try { conn.dropDatabase(); } catch (...) {}
        throw;
    }
    conn.detach();
}

Tdm::Tdm(const AppPaths& paths, TXMLSettings* settings, QObject* parent) : TBaseDM(paths, settings, parent)
{
    g_dm = this;
    SchemaVersion = kSchemaVersion;   // known before the start: a restore refuses a newer database
    ServerName.clear();
    for (const char* n : kIndexNames) IndexNames << QString::fromLatin1(n);
    DbRole = QString::fromLatin1(kShopRole);
    for (const QString& a : QCoreApplication::arguments())
        if (a == QLatin1String("-skip-1.6-check") || a == QLatin1String("--skip-1.6-check")) SkipOldFormatCheck = true;
    ClockCheckTimer.setInterval(3000);
    connect(&ClockCheckTimer, &QTimer::timeout, this, [this] {
        ClockCheckTimer.stop();
        ClockCheck();
        ClockCheckTimer.start();
    });

    qCities = NewDataSet(QStringLiteral("select * from CITIES ORDER BY NAME"));
    qCities->setInsertSQL(QStringLiteral("insert into CITIES (NAME) values (:NAME)"));
    qClients = NewDataSet(QStringLiteral(
        "select * from CLIENTS order by FIRST_NAME, MIDDLE_NAME, LAST_NAME, CITY"));
    qClientsLookup = NewDataSet(QStringLiteral("select * from CLIENTS order by ID"));
    qContactInfoTypes = NewDataSet(QStringLiteral(" select * from CONTACTINFO_TYPES"));
    qContractStatuses = NewDataSet(QStringLiteral("select * from  CONTRACT_STATUSES order by ID"));
    qBrands = NewDataSet(QStringLiteral("select ID,NAME from BRANDS order by NAME"));
    qBrands->setInsertSQL(QStringLiteral("insert into BRANDS (ID, NAME) values (:ID, :NAME)"));
    qBrands->beforePost = [this](TDataSet& ds) {
        if (ds.field(QStringLiteral("ID")).isNull()) ds.setField(QStringLiteral("ID"), NextCounterValue(101));
    };
    qWorkers = NewDataSet(QStringLiteral("select * from WORKERS order by NAME"));
    qWorkers->beforePost = [this](TDataSet& ds) {
        if (ds.field(QStringLiteral("ID")).isNull()) ds.setField(QStringLiteral("ID"), NextCounterValue(104));
    };
    qWorkerShifts = NewDataSet(QStringLiteral(
        "select * from WORK_SHIFTS where (:NO_BRANCH = 1 or BRANCH_ID = :THE_BRANCH) order by SHIFT_TIME"));
    qWorkerShifts->setParam(QStringLiteral("NO_BRANCH"), 1);
    qWorkerShifts->setParam(QStringLiteral("THE_BRANCH"), 0);
    qWorkerShifts->setInsertSQL(QStringLiteral(
        "insert into WORK_SHIFTS (ID, SHIFT_TIME, WORKER_ENDING, WORKER_BEGINING, EXPECTED_CASH, ACTUAL_CASH, REMARKS, BRANCH_ID) "
        "values (:ID, :SHIFT_TIME, :WORKER_ENDING, :WORKER_BEGINING, :EXPECTED_CASH, :ACTUAL_CASH, :REMARKS, :BRANCH_ID)"));
    qWorkerShifts->beforePost = [this](TDataSet& ds) {
        if (ds.field(QStringLiteral("ID")).isNull()) ds.setField(QStringLiteral("ID"), NextCounterValue(105));
    };
    qCash = NewCashDataSet(*this, this);
    qBranches = NewDataSet(QStringLiteral("select * from BRANCHES Order By CODE_INT"));
    qBankAccounts = NewDataSet(QStringLiteral(
        "SELECT * FROM BANK_ACCOUNTS WHERE IS_VAT_ACCOUNT = 0 AND CLIENT_ID = 0 ORDER BY ID"));
    qBankAccounts->setInsertSQL(QStringLiteral(
        "insert into BANK_ACCOUNTS (ID, BANK_NAME, BANK_CODE, ACCOUNT_CODE, IS_VAT_ACCOUNT, CLIENT_ID) "
        "values (:ID, :BANK_NAME, :BANK_CODE, :ACCOUNT_CODE, :IS_VAT_ACCOUNT, :CLIENT_ID)"));
    qBankAccounts->setModifySQL(QStringLiteral(
        "update BANK_ACCOUNTS set BANK_NAME = :BANK_NAME, BANK_CODE = :BANK_CODE, ACCOUNT_CODE = :ACCOUNT_CODE, "
        "IS_VAT_ACCOUNT = :IS_VAT_ACCOUNT, CLIENT_ID = :CLIENT_ID where ID = :OLD_ID"));
    qBankAccounts->setDeleteSQL(QStringLiteral("delete from BANK_ACCOUNTS where ID = :OLD_ID"));
    qBankAccounts->beforePost = [this](TDataSet& ds) {
        if (ds.field(QStringLiteral("ID")).isNull()) ds.setField(QStringLiteral("ID"), NextCounterValue(115));
        if (ds.field(QStringLiteral("IS_VAT_ACCOUNT")).isNull()) ds.setField(QStringLiteral("IS_VAT_ACCOUNT"), 0);
        if (ds.field(QStringLiteral("CLIENT_ID")).isNull()) ds.setField(QStringLiteral("CLIENT_ID"), 0);
        // codes are typed in groups as printed on cards and statements: stored
        // without the blanks, so the BIC comparison reads the IBAN's own characters
        const auto compact = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
        const QString acc = compact(ds.field(QStringLiteral("ACCOUNT_CODE")).toString());
        if (!IbanValid(acc)) throw FbError(QStringLiteral("Невалиден IBAN!"));
        ds.setField(QStringLiteral("ACCOUNT_CODE"), acc.toUpper());
        ds.setField(QStringLiteral("BANK_CODE"), compact(ds.field(QStringLiteral("BANK_CODE")).toString()).toUpper());
        const QString stored = ds.field(QStringLiteral("ACCOUNT_CODE")).toString();
        if (ds.field(QStringLiteral("BANK_CODE")).toString().left(4) != stored.mid(4, 4))
            throw FbError(QStringLiteral("Тези IBAN не отговаря на въведения BIC!\n\rПроверете ги моля!"));
    };
}

Tdm::~Tdm()
{
    try {
        Shutdown();
    } catch (...) {
    }
    if (g_dm == this) g_dm = nullptr;
}

Tdm* Tdm::instance()
{
    return g_dm;
}

bool Tdm::CreateNewDatabase(const QString& path)
{
    // The new database is made under a name no start takes for a database,
    // checked, and only then moved into place: a first start that is
    // interrupted leaves at most the temporary file, removed by the next one.
    const QString temp = path + QStringLiteral(".creating");
    QFile::remove(temp);
    FbConnectParams p;
    p.database = temp;
    p.user = DbUser;
    p.embedded = true;
    try {
        CreateShopDatabase(p);
        FbConnection check;
        check.attach(p);
        bool ok = false;
        {
            FbTransaction tra(check);
            FbStatement st(tra);
            st.prepare(QStringLiteral("select KEY_VALUE from APP_CONFIG where KEY_ID = 101"));
            st.execute();
            ok = st.fetch() && st.value(0).toString().trimmed().toInt() == kSchemaVersion;
            st.close();
            tra.commit();
        }
        check.detach();
        if (!ok) throw FbError(QStringLiteral("Новата база данни е непълна."));
        // the file's contents are on disk before its name says it is a database
        if (QFile f(temp); f.open(QIODevice::ReadWrite)) {
            ::fsync(f.handle());
            f.close();
        }
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
            throw FbError(QStringLiteral("Новата база данни не може да бъде преименувана на \"%1\".").arg(path));
        const QString dir = QFileInfo(path).absolutePath();
        const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        CreatedThisStart = true;
        return true;
    } catch (const FbError& e) {
        ReportError(e, QStringLiteral("Базата данни не може да бъде създадена."), QStringLiteral("Грешка"));
        QFile::remove(temp);
        return false;
    }
}

bool Tdm::EnsureContractNumberIndex()
{
    // A database made before the number was protected gets the protection
    // once its numbers allow it; until then the window's check alone holds.
    try {
        if (RowExists(QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME = 'CONTRACTS_NO_UNQ'"))) return true;
        if (RowExists(QStringLiteral("select 1 from CONTRACTS where coalesce(IS_ANNEX, 0) = 0 "
                                     "group by coalesce(BRANCH_ID, 0), CONTRACT_NO having count(*) > 1")))
            return false;
        ExecSQL(QStringLiteral("CREATE UNIQUE INDEX CONTRACTS_NO_UNQ ON CONTRACTS COMPUTED BY "
                               "(CASE WHEN COALESCE(IS_ANNEX, 0) = 0 "
                               "THEN CAST(COALESCE(BRANCH_ID, 0) AS BIGINT) * 4294967296 + CONTRACT_NO END)"));
        if (!RowExists(QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME = 'CONTRACTS_NO_DESC'")))
            ExecSQL(QStringLiteral("CREATE DESCENDING INDEX CONTRACTS_NO_DESC ON CONTRACTS (CONTRACT_NO)"));
        return true;
    } catch (const FbError&) {
        // another workstation uses the table now: tried again at the next start
        try { IBTransaction.rollbackRetaining(); } catch (...) {}
        return false;
    }
}

bool Tdm::StartUp()
{
    SchemaVersion = kSchemaVersion;
    // the program's own hooks, unless another list was installed (tests)
    if (!PreUpdateCheck)
        PreUpdateCheck = [this](ScriptRunner& runner, int stored, int target) {
            return ShopPreUpdateCheck(runner, stored, target, SkipOldFormatCheck);
        };
    if (!PostUpdateStep) PostUpdateStep = [this](ScriptRunner&) { return ShopPostUpdateStep(*this); };
    if (!UpdateList) UpdateList = [] { return std::make_unique<TUpdatesDM>(); };
    if (!TBaseDM::StartUp()) return false;
    EnsureContractNumberIndex();
    try {
        MoneyJournal::SetSessionContext(*this);
        MoneyJournal::StartSealing(*this);
    } catch (const FbError& e) {
        ReportError(e, {}, QStringLiteral("Грешка"));
        return false;
    }
    try {
        // the shop's name and address, typed here by an older version, are the whole shop's
        ShopDetails::MoveFromSettingsFile(*this, Settings());
    } catch (const FbError& e) {
        ReportError(e, {}, QStringLiteral("Грешка"));
    }
    try {
        if (ReadConfig(QStringLiteral("CHECK_CLOCK"), QString()) == QLatin1String("1")) ClockCheckTimer.start();
    } catch (const FbError& e) {
        ReportError(e, {}, QStringLiteral("Грешка"));
        return false;
    }
    return true;
}

bool Tdm::LogIn()
{
    if (!TBaseDM::LogIn()) return false;
    if (!RightAllowed(UserId, 24)) return true;
    // the operator on duty identifies before the program opens
    if (!LoginPrompt) return false;
    int worker = 0;
    QString password;
    for (int attempt = 0; attempt < 3 && worker == 0; ++attempt) {
        QString name;
        if (!LoginPrompt(&name, &password)) return false;
        worker = IdentifyWorker(name, password);
    }
    if (worker == 0) return false;
    password.fill(QChar(u' '));   // only the identification needed it
    password.clear();
    if (ShiftChangePrompt && !ShiftChangePrompt(CurrentWorker(), worker)) return false;
    SetCurrentWorker(worker);
    return true;
}

namespace {
// Draws VAL := max(VAL, max(column of table)) + 1 on a short transaction of
// its own: the row lock makes a second workstation wait for (or retry after)
// the first, so no two of them take the same number.
// `floor` is a number below which no number is drawn (a starting number the
// shop set in its settings).
int drawNumber(TBaseDM& dm, int counter, const QString& column, const QString& table, qint64 floor = 0)
{
    int no = 0;
    dm.RunShortTransaction([&](FbTransaction& tra) {
        FbStatement up(tra);
        up.prepare(QStringLiteral("update COUNTERS set VAL = maxvalue(coalesce(VAL, 0), "
                                  "(select coalesce(max(%1), 0) from %2), :FLOOR) + 1 where ID = :ID").arg(column, table));
        up.setParam(QStringLiteral("ID"), counter);
        up.setParam(QStringLiteral("FLOOR"), floor);
        up.execute();
        if (up.rowsAffected() == 0) {
            FbStatement ins(tra);
            ins.prepare(QStringLiteral("insert into COUNTERS (ID, VAL) "
                                       "select :ID, maxvalue(coalesce(max(%1), 0), :FLOOR) + 1 from %2").arg(column, table));
            ins.setParam(QStringLiteral("ID"), counter);
            ins.setParam(QStringLiteral("FLOOR"), floor);
            ins.execute();
        }
        FbStatement sel(tra);
        sel.prepare(QStringLiteral("select VAL from COUNTERS where ID = :ID"));
        sel.setParam(QStringLiteral("ID"), counter);
        sel.execute();
        if (sel.fetch()) no = sel.value(0).toInt();
        sel.close();
    });
    return no;
}
} // namespace

int Tdm::ProposedContractNumber()
{
    const QVariant counter = SelectValue(QStringLiteral("select VAL from COUNTERS where ID = :ID"), {{QStringLiteral("ID"), kContractNoCounter}});
    const QVariant used = SelectValue(QStringLiteral("select max(CONTRACT_NO) from CONTRACTS"));
    return std::max(counter.toInt(), used.toInt()) + 1;
}

int Tdm::NextContractNumber()
{
    return drawNumber(*this, kContractNoCounter, QStringLiteral("CONTRACT_NO"), QStringLiteral("CONTRACTS"));
}

int Tdm::NextCreditNumber()
{
    return drawNumber(*this, kCreditNoCounter, QStringLiteral("CREDIT_NO"), QStringLiteral("CREDITS"));
}

int Tdm::NextInvoiceNumber()
{
    return drawNumber(*this, kInvoiceNoCounter, QStringLiteral("NUMBER"), QStringLiteral("INVOICES"));
}

int Tdm::NextSaleNoteNumber()
{
    // "BEL_NUMBER" of the shop settings is the next number the shop wants; it
    // can move the numbers on, never back onto numbers already printed
    bool ok = false;
    const qint64 wanted = ReadConfig(QStringLiteral("BEL_NUMBER"), QStringLiteral("1")).trimmed().toLongLong(&ok);
    const int no = drawNumber(*this, kSaleNoteNoCounter, QStringLiteral("BELEZHKA_NOMER"), QStringLiteral("OBTAINED_GOODS"),
                              ok && wanted > 1 ? wanted - 1 : 0);
    WriteConfig(QStringLiteral("BEL_NUMBER"), QString::number(no + 1));
    return no;
}

void Tdm::ResyncCountersOnce()
{
    TBaseDM::ResyncCountersOnce();
    QHash<int, qint64> highest;
    for (const auto& k : kCounterKeys) {
        const qint64 m = SelectValue(QStringLiteral("SELECT max(%1) FROM %2")
                                         .arg(QLatin1String(k.column), QLatin1String(k.table))).toLongLong();
        highest[k.counter] = std::max(highest.value(k.counter, 0), m);
    }
    // Raise only: a counter moved down would hand out keys another workstation already drew.
    for (const auto& k : kCounterKeys) {
        if (!highest.contains(k.counter)) continue;
        ExecSQL(QStringLiteral("UPDATE COUNTERS SET VAL = :V WHERE ID = :ID AND (VAL IS NULL OR VAL < :V)"),
                {{QStringLiteral("V"), highest.take(k.counter)}, {QStringLiteral("ID"), k.counter}});
    }
    // the contract numbers' counter of an older database
    if (!RowExists(QStringLiteral("select 1 from COUNTERS where ID = :ID"), {{QStringLiteral("ID"), kContractNoCounter}}))
        ExecSQL(QStringLiteral("insert into COUNTERS (ID, VAL) select :ID, coalesce(max(CONTRACT_NO), 0) from CONTRACTS"),
                {{QStringLiteral("ID"), kContractNoCounter}});
    if (!RowExists(QStringLiteral("select 1 from COUNTERS where ID = :ID"), {{QStringLiteral("ID"), kCreditNoCounter}}))
        ExecSQL(QStringLiteral("insert into COUNTERS (ID, VAL) select :ID, coalesce(max(CREDIT_NO), 0) from CREDITS"),
                {{QStringLiteral("ID"), kCreditNoCounter}});
}

bool Tdm::OpenLookups()
{
    TBaseDM::OpenLookups();
    // The lookups that grow with the shop open at first use: the two client
    // lists (Clients(), ClientsLookup()) and the shifts (every shift of every
    // branch, read only when a shift changes), so start-up reads none of them.
    for (TDataSet* ds : {qCities, qContactInfoTypes, qContractStatuses, qBrands, qWorkers, qCash, qBranches,
                         qBankAccounts})
        ds->open();
    readBusinessSettings();
    UpdateStartCash();
    return true;
}

void Tdm::CloseLookups()
{
    for (TDataSet* ds : {qCities, qClients, qClientsLookup, qContactInfoTypes, qContractStatuses, qBrands, qWorkers,
                         qWorkerShifts, qCash, qBranches, qBankAccounts})
        ds->close();
}

void Tdm::readBusinessSettings()
{
    Business.minInterest = ReadMinInterestSettings(*this);   // writes "MIN_INTRS_CONTRACT" = "2" when empty
    Business.fixIncompDateCalc = ReadConfig(QStringLiteral("FIX_INCOMP_DATE_CALC"), QString()) == QLatin1String("1");
    SetShopCurrency(ReadConfig(QLatin1String(kShopCurrencyKey), QStringLiteral("1")).trimmed().toInt());
    SetEuroSince(ParseDate(ReadConfig(QLatin1String(kEuroConversionDateKey), QString()).trimmed()));
    // the branches' own days of the change, as their last files told them
    ClearBranchEuroSince();
    const QString prefix = QLatin1String(kBranchEuroSinceKeyPrefix);
    for (const QVariantList& r :
         SelectRows(QStringLiteral("select k.NAME, c.KEY_VALUE from APP_CONFIG_KEYS k join APP_CONFIG c on c.KEY_ID = k.KEY_ID "
                                   "where k.NAME starting with :P"),
                    {{QStringLiteral("P"), prefix}})) {
        bool ok = false;
        const int branch = r.value(0).toString().mid(prefix.size()).toInt(&ok);
        if (ok) SetBranchEuroSince(branch, ParseDate(r.value(1).toString().trimmed()));
    }
}

TDataSet* Tdm::Clients()
{
    if (!qClients->isOpen()) qClients->open();
    return qClients;
}

TDataSet* Tdm::ClientsLookup()
{
    if (!qClientsLookup->isOpen()) qClientsLookup->open();
    return qClientsLookup;
}

int Tdm::CurrentWorker()
{
    return ReadConfigById(102).toInt();
}

void Tdm::SetCurrentWorker(int workerId)
{
    WriteConfigById(102, QString::number(workerId));
    MoneyJournal::SetSessionContext(*this);
    emit CurrentWorkerChanged(workerId);
}

void Tdm::UpdateStartCash()
{
    // workstations that start together all fill in the same days
    RetryRace([this] {
        ExecSQL(QStringLiteral("EXECUTE PROCEDURE UPADATE_START_CASH(:TODATE)"), {{QStringLiteral("TODATE"), QDate::currentDate()}});
    });
}

double Tdm::EndOfDayCash(const QDate& day)
{
    return SelectValue(QStringLiteral("EXECUTE PROCEDURE GET_END_OF_THE_DAY_CASH(:THE_DAY)"),
                       {{QStringLiteral("THE_DAY"), day}}, QStringLiteral("THE_CASH")).toDouble();
}

int Tdm::AddBrand(const QString& name)
{
    qBrands->append();
    qBrands->setField(QStringLiteral("NAME"), name);
    qBrands->post();
    return qBrands->field(QStringLiteral("ID")).toInt();
}

void Tdm::AddCity(const QString& name)
{
    qCities->append();
    qCities->setField(QStringLiteral("NAME"), name);
    qCities->post();
}

void Tdm::WriteMRU(int mruId, const QString& value, int maxValues)
{
    ExecSQL(QStringLiteral("EXECUTE PROCEDURE UPDATE_MRU_ITEMS(:MRU_ID, :MRU_VAL, :MAX_VALS)"),
            {{QStringLiteral("MRU_ID"), mruId}, {QStringLiteral("MRU_VAL"), value}, {QStringLiteral("MAX_VALS"), maxValues}});
}

QStringList Tdm::ReadMRU(int mruId)
{
    QStringList out;
    for (const auto& row : SelectRows(QStringLiteral("select MRU_VAL from MRU_ITEMS where MRU_ID = :ID order by ID desc"),
                                      {{QStringLiteral("ID"), mruId}}))
        out << row.value(0).toString();
    return out;
}

bool Tdm::SearchText(TDataSet* ds, const QStringList& fields, const QString& text, bool fromNext)
{
    if (!ds->isOpen() || text.isEmpty()) return false;
    QList<int> cols;
    for (const auto& f : fields)
        if (ds->fieldIndex(f) >= 0) cols << ds->fieldIndex(f);
    const int start = fromNext ? ds->currentIndex() + 1 : 0;
    for (int r = std::max(0, start); r < ds->recordCount(); ++r)
        for (int c : cols)
            if (ds->value(r, c).toString().contains(text, Qt::CaseInsensitive)) {
                ds->setCurrentIndex(r);
                return true;
            }
    return false;
}

void Tdm::RenumberContracts(int fromNo)
{
    ExecSQL(QStringLiteral("EXECUTE PROCEDURE RENUMBER_CONTRACTS(:FROM_NO)"), {{QStringLiteral("FROM_NO"), fromNo}});
}

QVariantList Tdm::ClientSummary(const QString& egn)
{
    return SelectValues(QStringLiteral("EXECUTE PROCEDURE GET_USER_DETAILS(:CLIENT_EGN)"), {{QStringLiteral("CLIENT_EGN"), egn}});
}

QVariantList Tdm::ContractSummary(int contractNo)
{
    return SelectValues(QStringLiteral("EXECUTE PROCEDURE GET_CONTRACT_DETAILS(:CONTRACT_NO)"),
                        {{QStringLiteral("CONTRACT_NO"), contractNo}});
}

void Tdm::ClockCheck(qint64 nowSeconds)
{
    if (!Connected()) return;
    qint64 now = nowSeconds >= 0 ? nowSeconds : UnixSecondsNow();
    if (now < 0) now = 0;
    bool ok = false;
    qint64 last = ReadConfig(QStringLiteral("local.time"), QString::number(now)).toLongLong(&ok);
    if (!ok) last = now;
    if (now + 1800 >= last || CheckRight(1, true) || clockAdminConfirms()) {
        WriteConfig(QStringLiteral("local.time"), QString::number(now));
        return;
    }
    if (!ForceClose)
        Messages().message(MsgKind::Error, QStringLiteral("Часовникът на компютъра е върнат назад. Без вход на администратор "
                                                          "програмата ще бъде затворена."));
    ForceClose = true;
}

bool Tdm::clockAdminConfirms()
{
    // In user mode an ordinary user cannot open the protected zone: an
    // administrator logs in here (name and password) without taking over the
    // session. The check runs on a timer: one question at a time.
    if (!UserMode || !LoginPrompt || m_clockAsking) return false;
    m_clockAsking = true;
    bool ok = false;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        QString login, password;
        if (!LoginPrompt(&login, &password)) break;
        for (const QVariantList& r : SelectRows(QStringLiteral("select PASS from USERS where USER_TYPE = 1 and LOGIN = :LOGIN"),
                                                {{QStringLiteral("LOGIN"), StripApostrophes(login)}}))
            ok = ok || PasswordMatches(r.value(0).toString(), StripApostrophes(password));
    }
    m_clockAsking = false;
    return ok;
}
