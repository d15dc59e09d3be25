#include "ContractOperations.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "money/ChargeRules.h"
#include "data/TariffData.h"
#include "data/DM.h"
#include "db/DataSet.h"
#include "db/FbConnection.h"

#include <QDateTime>

namespace ContractOps {

namespace {

// CONTRACTS columns a successor is inserted with (fixed list: never typed text).
const QStringList& insertColumns()
{
    static const QStringList cols = {
        "ID", "CONTRACT_NO", "USER_ID", "CLIENT_ID", "IS_OWNER", "STATUS", "CONTRACT_TIME", "CONTRACT_DATE",
        "CONTRACT_TERM", "CONTRACT_CASHOUT_DATE", "OWN_AFTER_DAYS", "LOAN", "ACTIVE_AMOUNT", "ACTIVE_AMOUNT_DATE",
        "INTEREST", "INTEREST_TYPE", "INTEREST2", "INTEREST2_TYPE", "INTEREST3", "INTEREST3_TYPE", "INTEREST4",
        "INTEREST4_TYPE", "MIN_INTEREST", "MIN_INTEREST2", "MIN_INTEREST3", "OVERDUE_INTEREST", "OVERPAID_INTEREST",
        "PAID_BEFORE_TERM", "PAY_BEFORE_TERM_INTEREST", "PASSED_FROM_ID", "IS_ANNEX", "RO_NUMBER", "CURRENCY",
        "DOC_TYPE", "ITEM_TYPE", "ITEM_DESCRIPTION", "ITEM_BRAND", "ITEM_MODEL", "ITEM_YEAR", "ITEM_SERNUM",
        "AUTO_REGNO", "AUTO_CHASSISNO", "AUTO_MOTORNO", "AUTO_LOAD", "AUTO_TIRES", "AUTO_MILEAGE", "ITEM_STATUS", "STORAGE_INFO",
        "REMARKS"};
    return cols;
}

double r2(double x) { return roundx(2, x); }

// CONTRACTS columns an operation rewrites in the row by key (fixed list:
// never typed text).
const QStringList& rewrittenColumns()
{
    static const QStringList cols = {
        "ACTIVE_AMOUNT", "ACTIVE_AMOUNT_DATE", "OVERDUE_INTEREST", "OVERPAID_INTEREST", "PAY_BEFORE_TERM_INTEREST",
        "PAID_BEFORE_TERM", "PAID_BEFORE_TERM_DATE", "CONTRACT_END", "CONTRACT_PAY_DATE", "PO_NUMBER", "STATUS",
        "PASSED_TO_ID"};
    return cols;
}

// The contract's row read by its key and rewritten with one update.
class TRowByKey : public TContractRow {
public:
    TRowByKey(Tdm& dm, int contractId) : m_dm(dm), m_id(contractId) {}
    QVariantMap Values() override
    {
        if (!m_read) {
            TDataSet q(m_dm.IBTransaction);
            q.setSelectSQL(ContractSelectSQL());
            q.setParam(QStringLiteral("ID"), m_id);
            q.open();
            if (q.recordCount() == 0)
                throw TOperationRefused(QStringLiteral("Договорът не е намерен.").toStdString());
            m_values = RecordValues(q);
            m_read = true;
        }
        return m_values;
    }
    void Write(const QVariantMap& changes) override
    {
        QStringList sets;
        SqlArgs args;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (!rewrittenColumns().contains(it.key()))
                throw std::logic_error("not a column an operation rewrites: " + it.key().toStdString());
            sets << it.key() + QStringLiteral(" = :") + it.key();
            args.append({it.key(), it.value()});
        }
        args.append({QStringLiteral("ID_"), m_id});
        m_dm.ExecSQL(QStringLiteral("update CONTRACTS set ") + sets.join(QStringLiteral(", ")) +
                         QStringLiteral(" where ID = :ID_"),
                     args);
    }

private:
    Tdm& m_dm;
    int m_id;
    QVariantMap m_values;
    bool m_read = false;
};

// Opens no unit of its own: the caller must already have one open and must have drawn the ID and
// document number.
void insertPayment(Tdm& dm, int id, int contractId, const QDate& payDate, double loanAmount, const QDate& loanDate,
                   int loanInterestType, double loanInterest, double paymentLoan, double paymentInterest, double prepay,
                   int poNumber)
{
    dm.ExecSQL(QStringLiteral(
                   "insert into CONTRACT_PAYMENTS (ID, CONTRACT_ID, PAYMENT_DATE, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST_TYPE, "
                   "LOAN_INTEREST, PAYMENT_LOAN, PAYMENT_INTEREST, PAYMENT_PREPAY, PO_NUMBER) values (:ID, :CONTRACT_ID, "
                   ":PAYMENT_DATE, :LOAN_AMOUNT, :LOAN_DATE, :LOAN_INTEREST_TYPE, :LOAN_INTEREST, :PAYMENT_LOAN, "
                   ":PAYMENT_INTEREST, :PAYMENT_PREPAY, :PO_NUMBER)"),
               {{QStringLiteral("ID"), id},
                {QStringLiteral("CONTRACT_ID"), contractId},
                {QStringLiteral("PAYMENT_DATE"), payDate},
                {QStringLiteral("LOAN_AMOUNT"), loanAmount},
                {QStringLiteral("LOAN_DATE"), loanDate},
                {QStringLiteral("LOAN_INTEREST_TYPE"), loanInterestType},
                {QStringLiteral("LOAN_INTEREST"), loanInterest},
                {QStringLiteral("PAYMENT_LOAN"), paymentLoan},
                {QStringLiteral("PAYMENT_INTEREST"), paymentInterest},
                {QStringLiteral("PAYMENT_PREPAY"), prepay},
                {QStringLiteral("PO_NUMBER"), poNumber}});
}

// A missing or null field gives an empty string.
QString text(const QVariantMap& m, const char* name) { return m.value(QLatin1String(name)).toString(); }

// Goods still in the shop's hands: neither sold (at any price) nor scrapped.
const char* const kGoodsInStock =
    "SOLD_DATE is null and SOLD_PRICE is null and INVOICE_ID is null and coalesce(IS_SCRAPPED, 0) = 0";

} // namespace

// ------------------------------------------------------------------ records

QString ContractSelectSQL()
{
    return QStringLiteral(
        "select C.*, "
        "coalesce(CL.FIRST_NAME, '') || ' ' || coalesce(CL.MIDDLE_NAME, '') || ' ' || coalesce(CL.LAST_NAME, '') as CLIENT_NAME, "
        "CL.EGN as CLIENT_EGN, CL.CITY as CLIENT_CITY, CL.ADDRESS as CLIENT_ADDRESS, CL.PASS_NUMBER as CLIENT_PASS_NO, "
        "CL.PASS_ISSUER as CLIENT_PASS_ISSUER, CL.PASS_CITY as CLIENT_PASS_CITY, CL.PASS_DATE as CLIENT_PASS_DATE "
        "from CONTRACTS C left join CLIENTS CL on CL.ID = C.CLIENT_ID where C.ID = :ID");
}

TRecordRow::~TRecordRow()
{
    if (m_kept || m_old.isEmpty()) return;
    try {
        if (m_ds.state() == TDataSet::State::Browse) m_ds.edit();
        for (auto it = m_old.cbegin(); it != m_old.cend(); ++it) m_ds.setField(it.key(), it.value());
    } catch (...) {
    }
}

QVariantMap TRecordRow::Values() { return RecordValues(m_ds); }

void TRecordRow::Write(const QVariantMap& changes)
{
    if (m_ds.state() == TDataSet::State::Browse) m_ds.edit();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!m_old.contains(it.key())) m_old.insert(it.key(), m_ds.field(it.key()));
        m_ds.setField(it.key(), it.value());
    }
    m_ds.post();
}

QVariantMap RecordValues(const TDataSet& ds)
{
    // A detached copy by field name: later edits of the record do not reach it, so callers can
    // calculate from the old values.
    QVariantMap m;
    for (const QString& f : ds.fieldNames()) m.insert(f, ds.field(f));
    return m;
}

std::vector<TItemRow> ContractItems(Tdm& dm, int contractId)
{
    std::vector<TItemRow> items;
    // Ordering by ID gives the items the same sequence on each read.
    for (const QVariantList& r : dm.SelectRows(
             QStringLiteral("select DESCRIPTION, ITEM_VALUE from CONTRACT_ITEMS where CONTRACT_ID = :ID order by ID"),
             {{QStringLiteral("ID"), contractId}}))
        items.push_back(TItemRow{r.value(0).toString(), r.value(1).toDouble()});
    return items;
}

bool HasOpenContinuation(Tdm& dm, int contractNo, int contractId)
{
    // Looks for another annex with the same contract number whose status is not 3.
    // WriteProlongation creates such rows, as it copies CONTRACT_NO and sets IS_ANNEX to 1. A row
    // with a null STATUS does not match, since a comparison with null is not true in SQL.
    return dm.RowExists(QStringLiteral("select 1 from CONTRACTS where CONTRACT_NO = :NO and ID <> :ID and STATUS <> 3 "
                                       "and IS_ANNEX = 1"),
                        {{QStringLiteral("NO"), contractNo}, {QStringLiteral("ID"), contractId}});
}

// ------------------------------------------------------------------ partial payment

TPaymentWritten WritePartialPayment(Tdm& dm, int contractId, const TPartialPaymentResult& r, const QDate& today,
                                    TContractRow* row)
{
    TRowByKey byKey(dm, contractId);
    TContractRow& contract = row ? *row : byKey;
    const QVariantMap old = contract.Values();
    TPaymentWritten w;
    // numbers and keys first, each on its own short transaction
    w.poNumber = dm.NextDocumentNumber(QStringLiteral("PO_NUMBER"));
    w.paymentId = dm.NextCounterValue(kPaymentCounter);

    TContract c = TContract{};
    c.ACTIVE_AMOUNT = old.value(QStringLiteral("ACTIVE_AMOUNT")).toDouble();
    c.PAY_BEFORE_TERM_INTEREST = old.value(QStringLiteral("PAY_BEFORE_TERM_INTEREST")).toDouble();
    c.PAID_BEFORE_TERM = old.value(QStringLiteral("PAID_BEFORE_TERM")).toDouble();
    ApplyPartialPayment(c, r);

    TUnitOfWork unit(dm.IBTransaction);
    insertPayment(dm, w.paymentId, contractId, today, r.LOAN_AMOUNT, r.LOAN_DATE,
                  old.value(QStringLiteral("INTEREST_TYPE")).toInt(), r.LOAN_INTEREST, r.PAYMENT_LOAN,
                  r.PAYMENT_INTEREST, r.PAYMENT_PREPAY, w.poNumber);
    contract.Write({{QStringLiteral("ACTIVE_AMOUNT"), *c.ACTIVE_AMOUNT},
                         {QStringLiteral("ACTIVE_AMOUNT_DATE"), c.ACTIVE_AMOUNT_DATE},
                         {QStringLiteral("OVERDUE_INTEREST"), *c.OVERDUE_INTEREST},
                         {QStringLiteral("OVERPAID_INTEREST"), *c.OVERPAID_INTEREST},
                         {QStringLiteral("PAY_BEFORE_TERM_INTEREST"), *c.PAY_BEFORE_TERM_INTEREST},
                         {QStringLiteral("PAID_BEFORE_TERM"), *c.PAID_BEFORE_TERM},
                         {QStringLiteral("PAID_BEFORE_TERM_DATE"), c.PAID_BEFORE_TERM_DATE}});
    unit.commit();
    contract.Committed();
    return w;
}

// ------------------------------------------------------------------ additional loan

TAddonWritten WriteAdditionalLoan(Tdm& dm, int contractId, const TAdditionalLoanResult& r, TContractRow* row)
{
    TRowByKey byKey(dm, contractId);
    TContractRow& contract = row ? *row : byKey;
    TAddonWritten w;
    w.roNumber = dm.NextDocumentNumber(QStringLiteral("RO_NUMBER"));
    w.addonId = dm.NextCounterValue(kAddonCounter);

    TUnitOfWork unit(dm.IBTransaction);
    dm.ExecSQL(QStringLiteral(
                   "insert into CONTRACT_ADDONS (ID, CONTRACT_ID, PAYMENT_DATE, LOAN_AMOUNT, LOAN_DATE, LOAN_INTEREST_TYPE, "
                   "LOAN_INTEREST, PAYMENT_LOAN, PAYMENT_INTEREST, PO_NUMBER) values (:ID, :CONTRACT_ID, :PAYMENT_DATE, "
                   ":LOAN_AMOUNT, :LOAN_DATE, 0, :LOAN_INTEREST, :PAYMENT_LOAN, 0, :PO_NUMBER)"),
               {{QStringLiteral("ID"), w.addonId},
                {QStringLiteral("CONTRACT_ID"), contractId},
                {QStringLiteral("PAYMENT_DATE"), r.operationDate},
                {QStringLiteral("LOAN_AMOUNT"), r.LOAN_AMOUNT},
                {QStringLiteral("LOAN_DATE"), r.LOAN_DATE},
                {QStringLiteral("LOAN_INTEREST"), r.LOAN_INTEREST},
                {QStringLiteral("PAYMENT_LOAN"), r.PAYMENT_LOAN},
                {QStringLiteral("PO_NUMBER"), w.roNumber}});
    contract.Write({{QStringLiteral("ACTIVE_AMOUNT"), r.newActiveAmount},
                         {QStringLiteral("ACTIVE_AMOUNT_DATE"), r.newActiveDate},
                         {QStringLiteral("OVERDUE_INTEREST"), r.accrued}});
    unit.commit();
    contract.Committed();
    return w;
}

// ------------------------------------------------------------------ redemption

TRedeemRefusal RedemptionRefusal(Tdm& dm, int contractId)
{
    const SqlArgs id{{QStringLiteral("ID"), contractId}};
    // Sold is tested before scrapped, so a contract with goods of both kinds reports the sale. One
    // of the three sale fields being filled is enough.
    if (dm.RowExists(QStringLiteral("select 1 from OBTAINED_GOODS where CONTRACT_ID = :ID and "
                                    "(SOLD_DATE is not null or SOLD_PRICE is not null or INVOICE_ID is not null)"),
                     id))
        return TRedeemRefusal::GoodsSold;
    // A null IS_SCRAPPED counts as not scrapped. A contract without goods passes both checks.
    if (dm.RowExists(QStringLiteral("select 1 from OBTAINED_GOODS where CONTRACT_ID = :ID and coalesce(IS_SCRAPPED, 0) <> 0"),
                     id))
        return TRedeemRefusal::GoodsScrapped;
    return TRedeemRefusal::None;
}

QString RedemptionRefusalMessage(TRedeemRefusal r)
{
    switch (r) {
    case TRedeemRefusal::GoodsSold:
        return QStringLiteral("Стока придобита по този договор вече е продадена! Договора не може да бъде приключен!");
    case TRedeemRefusal::GoodsScrapped:
        return QStringLiteral("Стока придобита по този договор вече е бракувана! Договора не може да бъде приключен!");
    case TRedeemRefusal::None: break;
    }
    // No refusal gives an empty text.
    return QString();
}

namespace {

// Inside a unit: deletes the goods of the contract that are still in stock and
// refuses when any other stays (sold or scrapped since the check before the dialog).
void giveGoodsBack(Tdm& dm, int contractId)
{
    const SqlArgs id{{QStringLiteral("ID"), contractId}};
    // With three goods of which one was sold in the meantime, two are deleted here; the sold one
    // then triggers the exception below, and the deletion is not committed.
    dm.ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where CONTRACT_ID = :ID and ") + QLatin1String(kGoodsInStock), id);
    // The refusal conditions are the exact opposite of kGoodsInStock, so whatever the delete left
    // behind is found here. Change the two together, or goods could stay attached to a closed
    // contract unnoticed.
    const TRedeemRefusal r = RedemptionRefusal(dm, contractId);
    if (r != TRedeemRefusal::None) throw TOperationRefused(RedemptionRefusalMessage(r).toStdString());
}

} // namespace

TRedemptionWritten WriteRedemption(Tdm& dm, int contractId, const QDate& endDate, const QDate& cashDate,
                                   TContractRow* row)
{
    TRowByKey byKey(dm, contractId);
    TContractRow& contract = row ? *row : byKey;
    TRedemptionWritten w;
    w.poNumber = dm.NextDocumentNumber(QStringLiteral("PO_NUMBER"));
    TUnitOfWork unit(dm.IBTransaction);
    giveGoodsBack(dm, contractId);
    contract.Write({{QStringLiteral("CONTRACT_END"), endDate},
                         {QStringLiteral("CONTRACT_PAY_DATE"), cashDate},
                         {QStringLiteral("PO_NUMBER"), w.poNumber},
                         {QStringLiteral("STATUS"), CONTRACT_STATUS_CLOSED}});
    unit.commit();
    contract.Committed();
    return w;
}

// ------------------------------------------------------------------ default

std::vector<TGoodsRow> DefaultGoodsRows(const QVariantMap& c, std::span<const TItemRow> items, double askedPrice)
{
    // Longer descriptions are cut to this many characters.
    constexpr int kDescriptionSize = 400;
    std::vector<TGoodsRow> rows;
    const int kind = c.value(QStringLiteral("ITEM_TYPE")).toInt();
    const double loan = c.value(QStringLiteral("LOAN")).toDouble();
    // A group pledge yields one row per item, priced by GoodsAskingPrice from the item's value,
    // the total asked price and the loan. Without items the result is empty, and WriteDefault then
    // creates no goods.
    if (kind == 10) {
        for (const TItemRow& it : items)
            rows.push_back(TGoodsRow{it.DESCRIPTION.left(kDescriptionSize), it.ITEM_VALUE,
                                     GoodsAskingPrice(it.ITEM_VALUE, askedPrice, loan)});
        return rows;
    }
    // Other kinds are described in a single text: kinds 1 and 2 join labelled fields, the rest use
    // the description alone. An empty field leaves its label with nothing after it.
    QString d;
    if (kind == 1) {
        d = QStringLiteral("Залог:") + text(c, "ITEM_DESCRIPTION") + QStringLiteral(", Модел:") + text(c, "ITEM_MODEL") +
            QStringLiteral(", Година на произв.:") + text(c, "ITEM_YEAR") + QStringLiteral(", Сериен №:") +
            text(c, "ITEM_SERNUM");
    } else if (kind == 2) {
        d = QStringLiteral("Залог:") + text(c, "ITEM_DESCRIPTION") + QStringLiteral(", Държ. рег. №:") +
            text(c, "AUTO_REGNO") + QStringLiteral(", Шаси:") + text(c, "AUTO_CHASSISNO") + QStringLiteral(", Двигател:") +
            text(c, "AUTO_MOTORNO") + QStringLiteral(", Полезен товар:") + text(c, "AUTO_LOAD") +
            QStringLiteral(", Брой гуми:") + text(c, "AUTO_TIRES") + QStringLiteral(", Пок. на километража:") +
            text(c, "AUTO_MILEAGE");
    } else {
        d = text(c, "ITEM_DESCRIPTION");
    }
    // The pledge is valued at the original LOAN, not at the active amount: a loan of 500 and an
    // asked price of 650 give one row with value 500 and minimum sale price 650.
    rows.push_back(TGoodsRow{d.left(kDescriptionSize), loan, askedPrice});
    return rows;
}

std::vector<int> WriteDefault(Tdm& dm, int contractId, const QDate& defaultDate, const QDate& today, bool toGoods,
                              double askedPrice, TContractRow* row)
{
    TRowByKey byKey(dm, contractId);
    TContractRow& contract = row ? *row : byKey;
    const QVariantMap c = contract.Values();
    std::vector<TGoodsRow> goods;
    if (toGoods) {
        const std::vector<TItemRow> items = ContractItems(dm, contractId);
        goods = DefaultGoodsRows(c, items, askedPrice);
    }
    std::vector<int> ids;
    for (size_t i = 0; i < goods.size(); ++i) ids.push_back(dm.NextCounterValue(kGoodsCounter));

    TUnitOfWork unit(dm.IBTransaction);
    for (size_t i = 0; i < goods.size(); ++i) {
        dm.ExecSQL(QStringLiteral(
                       "insert into OBTAINED_GOODS (ID, CONTRACT_ID, CONTRACT_NO, DESCRIPTION, ITEM_STATUS, FROM_CLIENT, "
                       "FROM_CLIENT_ID, MIN_SALE_PRICE, ITEM_VALUE, OWN_DATE, IS_SCRAPPED, REMARKS) values (:ID, :CONTRACT_ID, "
                       ":CONTRACT_NO, :DESCRIPTION, :ITEM_STATUS, :FROM_CLIENT, :FROM_CLIENT_ID, :MIN_SALE_PRICE, :ITEM_VALUE, "
                       ":OWN_DATE, 0, :REMARKS)"),
                   {{QStringLiteral("ID"), ids[i]},
                    {QStringLiteral("CONTRACT_ID"), contractId},
                    {QStringLiteral("CONTRACT_NO"), c.value(QStringLiteral("CONTRACT_NO"))},
                    {QStringLiteral("DESCRIPTION"), goods[i].DESCRIPTION},
                    {QStringLiteral("ITEM_STATUS"), c.value(QStringLiteral("ITEM_STATUS"))},
                    {QStringLiteral("FROM_CLIENT"), c.value(QStringLiteral("CLIENT_NAME")).toString().simplified().left(120)},
                    {QStringLiteral("FROM_CLIENT_ID"), c.value(QStringLiteral("CLIENT_ID"))},
                    {QStringLiteral("MIN_SALE_PRICE"), goods[i].MIN_SALE_PRICE},
                    {QStringLiteral("ITEM_VALUE"), goods[i].ITEM_VALUE},
                    {QStringLiteral("OWN_DATE"), defaultDate},
                    {QStringLiteral("REMARKS"), c.value(QStringLiteral("REMARKS"))}});
    }
    contract.Write({{QStringLiteral("CONTRACT_END"), defaultDate},
                         {QStringLiteral("CONTRACT_PAY_DATE"), today},
                         {QStringLiteral("STATUS"), CONTRACT_STATUS_DEFAULTED}});
    unit.commit();
    contract.Committed();
    return ids;
}

// ------------------------------------------------------------------ copy

QVariantMap ContractCopyValues(const QVariantMap& old, const QTime& timeOfDay, std::span<const TTaxRow> taxRows,
                               const TMinInterestSettings& minSettings)
{
    QVariantMap n;
    auto take = [&](const char* name) { n.insert(QLatin1String(name), old.value(QLatin1String(name))); };
    for (const char* name : {"CLIENT_ID", "ITEM_DESCRIPTION", "ITEM_STATUS", "CONTRACT_TERM", "INTEREST", "INTEREST_TYPE",
                             "INTEREST2", "INTEREST2_TYPE", "INTEREST3", "INTEREST3_TYPE", "INTEREST4", "INTEREST4_TYPE",
                             "REMARKS", "CONTRACT_NO", "OWN_AFTER_DAYS", "DOC_TYPE", "ITEM_TYPE",
                             // the pledge stays where it is stored
                             "STORAGE_INFO"})
        take(name);
    // the client's shown columns come with the record
    for (const char* name : {"CLIENT_NAME", "CLIENT_EGN", "CLIENT_CITY", "CLIENT_ADDRESS", "CLIENT_PASS_NO",
                             "CLIENT_PASS_ISSUER", "CLIENT_PASS_CITY", "CLIENT_PASS_DATE"})
        if (old.contains(QLatin1String(name))) take(name);
    const int kind = old.value(QStringLiteral("ITEM_TYPE")).toInt();
    if (kind == 1)
        for (const char* name : {"ITEM_MODEL", "ITEM_YEAR", "ITEM_SERNUM", "ITEM_BRAND"}) take(name);
    if (kind == 2)
        for (const char* name : {"AUTO_REGNO", "AUTO_CHASSISNO", "AUTO_MOTORNO", "AUTO_LOAD", "AUTO_TIRES", "AUTO_MILEAGE",
                                 "ITEM_BRAND"})
            take(name);
    const QDate end = old.value(QStringLiteral("CONTRACT_END")).toDate();
    n.insert(QStringLiteral("CONTRACT_TIME"), QDateTime(end, timeOfDay));
    n.insert(QStringLiteral("CONTRACT_DATE"), end);
    n.insert(QStringLiteral("CONTRACT_CASHOUT_DATE"), old.value(QStringLiteral("CONTRACT_PAY_DATE")).toDate());
    // The successor lends what was still lent: for a group pledge too, whatever
    // the items are valued at, so no principal appears without a pay-out.
    QVariant active = old.value(QStringLiteral("ACTIVE_AMOUNT"));
    if (active.isNull()) active = old.value(QStringLiteral("LOAN"));
    n.insert(QStringLiteral("LOAN"), active);
    n.insert(QStringLiteral("ACTIVE_AMOUNT"), active);
    n.insert(QStringLiteral("STATUS"), CONTRACT_STATUS_DRAFT);
    const TEntryMinimums m = EntryMinimums(old.value(QStringLiteral("INTEREST")).toDouble(),
                                           old.value(QStringLiteral("INTEREST2")).toDouble(),
                                           old.value(QStringLiteral("INTEREST3")).toDouble(), kind, active.toDouble(),
                                           taxRows, minSettings);
    n.insert(QStringLiteral("MIN_INTEREST"), m.MIN_INTEREST);
    n.insert(QStringLiteral("MIN_INTEREST2"), m.MIN_INTEREST2);
    n.insert(QStringLiteral("MIN_INTEREST3"), m.MIN_INTEREST3);
    return n;
}

// ------------------------------------------------------------------ prolongation

TProlongationWritten WriteProlongation(Tdm& dm, int contractId, const TProlongationFigures& f,
                                       const QDate& cashDate, const QDate& today, TContractRow* row)
{
    TRowByKey byKey(dm, contractId);
    TContractRow& contract = row ? *row : byKey;
    TProlongationWritten w;
    w.prepay = r2(f.change > 0 ? f.change : 0);
    w.poNumber = dm.NextDocumentNumber(QStringLiteral("PO_NUMBER"));
    w.newContractId = dm.NextCounterValue(kContractCounter);
    w.roNumber = dm.NextDocumentNumber(QStringLiteral("RO_NUMBER"));
    if (w.prepay > 0) {
        w.prepayPoNumber = dm.NextDocumentNumber(QStringLiteral("PO_NUMBER"));
        w.prepayPaymentId = dm.NextCounterValue(kPaymentCounter);
    }
    QVariantMap old = contract.Values();
    old.insert(QStringLiteral("CONTRACT_END"), f.endDate);
    old.insert(QStringLiteral("CONTRACT_PAY_DATE"), cashDate);
    const std::vector<TTaxRow> taxRows = LoadTaxRows(dm);
    QVariantMap n = ContractCopyValues(old, QTime::currentTime(), taxRows, dm.Business.minInterest);
    // successor of the chain, signed at once: its loan is not paid out again
    n.insert(QStringLiteral("ID"), w.newContractId);
    n.insert(QStringLiteral("PASSED_FROM_ID"), contractId);
    n.insert(QStringLiteral("OVERPAID_INTEREST"), w.prepay);
    n.insert(QStringLiteral("IS_ANNEX"), 1);
    n.insert(QStringLiteral("USER_ID"), dm.CurrentWorker());
    n.insert(QStringLiteral("STATUS"), CONTRACT_STATUS_ACTIVE);
    n.insert(QStringLiteral("RO_NUMBER"), w.roNumber);
    n.insert(QStringLiteral("PAID_BEFORE_TERM"), 0.0);
    n.insert(QStringLiteral("PAY_BEFORE_TERM_INTEREST"), 0.0);
    n.insert(QStringLiteral("OVERDUE_INTEREST"), 0.0);
    n.insert(QStringLiteral("IS_OWNER"), 1);
    // the successor carries the principal as it is owed now, in the shop's currency
    n.insert(QStringLiteral("CURRENCY"), ShopCurrency());
    n.insert(QStringLiteral("ACTIVE_AMOUNT_DATE"), n.value(QStringLiteral("CONTRACT_DATE")));
    for (const char* way : {"INTEREST_TYPE", "INTEREST2_TYPE", "INTEREST3_TYPE", "INTEREST4_TYPE"})
        if (n.value(QLatin1String(way)).isNull()) n.insert(QLatin1String(way), CHARGE_NONE);
    const std::vector<TItemRow> items = old.value(QStringLiteral("ITEM_TYPE")).toInt() == 10
                                            ? ContractItems(dm, contractId) : std::vector<TItemRow>{};
    std::vector<int> itemIds;
    for (size_t i = 0; i < items.size(); ++i) itemIds.push_back(dm.NextCounterValue(kItemCounter));

    TUnitOfWork unit(dm.IBTransaction);
    // the closed contract
    dm.ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), contractId}});
    contract.Write({{QStringLiteral("CONTRACT_END"), f.endDate},
                         {QStringLiteral("CONTRACT_PAY_DATE"), cashDate},
                         {QStringLiteral("PO_NUMBER"), w.poNumber},
                         {QStringLiteral("STATUS"), CONTRACT_STATUS_CLOSED},
                         {QStringLiteral("PASSED_TO_ID"), w.newContractId}});
    // its successor
    QStringList cols, params;
    SqlArgs args;
    for (const QString& col : insertColumns()) {
        if (!n.contains(col)) continue;
        cols << col;
        params << u':' + col;
        args.append({col, n.value(col)});
    }
    dm.ExecSQL(QStringLiteral("insert into CONTRACTS (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                   params.join(QStringLiteral(", ")) + u')',
               args);
    for (size_t i = 0; i < items.size(); ++i)
        dm.ExecSQL(QStringLiteral("insert into CONTRACT_ITEMS (ID, CONTRACT_ID, DESCRIPTION, ITEM_VALUE) values (:ID, :C, :D, :V)"),
                   {{QStringLiteral("ID"), itemIds[i]},
                    {QStringLiteral("C"), w.newContractId},
                    {QStringLiteral("D"), items[i].DESCRIPTION},
                    {QStringLiteral("V"), items[i].ITEM_VALUE}});
    if (w.prepay > 0)
        insertPayment(dm, w.prepayPaymentId, w.newContractId, today, n.value(QStringLiteral("LOAN")).toDouble(),
                      n.value(QStringLiteral("CONTRACT_DATE")).toDate(), 0, 0, 0, 0, w.prepay, w.prepayPoNumber);
    unit.commit();
    contract.Committed();
    return w;
}

} // namespace ContractOps
