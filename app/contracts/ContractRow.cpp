/*
 * Turns one fetched CONTRACTS row into a TContract. Columns() holds the names, and their order is
 * shared by the Column enum, by the positions resolve() stores in m_ix and by the sequence of
 * reads in Read(), so adding or moving a column means changing them together. Positions are looked
 * up by name at a reader's first Read and then kept, so one reader must stay with datasets of one
 * column layout.
 */
#include "ContractRow.h"

#include "db/DataSet.h"

namespace ContractRow {

namespace {

// A database null stays an empty optional instead of turning into 0, which lets the money rules
// tell a missing term from a term of 0 days.
std::optional<int> optInt(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional<int>(v.toInt()); }
std::optional<double> optDouble(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

} // namespace

const std::array<const char*, kColumnCount>& Columns()
{
    static const std::array<const char*, kColumnCount> c = {
        "ID", "CONTRACT_NO", "BRANCH_ID", "USER_ID", "CLIENT_ID", "IS_OWNER", "STATUS", "CONTRACT_TIME",
        "CONTRACT_DATE", "CONTRACT_TERM", "CONTRACT_END", "CONTRACT_PAY_DATE", "CONTRACT_CASHOUT_DATE",
        "OWN_AFTER_DAYS", "LOAN", "ACTIVE_AMOUNT", "ACTIVE_AMOUNT_DATE", "INTEREST", "INTEREST_TYPE", "INTEREST2",
        "INTEREST2_TYPE", "INTEREST3", "INTEREST3_TYPE", "INTEREST4", "INTEREST4_TYPE", "MIN_INTEREST",
        "MIN_INTEREST2", "MIN_INTEREST3", "MIN_INTEREST4", "OVERDUE_INTEREST", "OVERPAID_INTEREST",
        "PAID_BEFORE_TERM", "PAY_BEFORE_TERM_INTEREST", "PAID_BEFORE_TERM_DATE", "PASSED_TO_ID", "PASSED_FROM_ID",
        "IS_ANNEX", "PO_NUMBER", "RO_NUMBER", "CURRENCY"};
    return c;
}

void TReader::resolve(const TDataSet& ds)
{
    // A negative position marks a column the dataset does not select; Read then yields null for
    // it.
    for (int i = 0; i < kColumnCount; ++i) m_ix[size_t(i)] = ds.fieldIndex(QLatin1String(Columns()[size_t(i)]));
    m_ready = true;
}

QVariant TReader::Value(const TDataSet& ds, int row, Column column) const
{
    // m_ix starts as all zeros, so without this check an early call would read field 0 for
    // whatever column was asked.
    return m_ready ? ds.value(row, m_ix[size_t(column)]) : QVariant();
}

TContract TReader::Read(const TDataSet& ds, const QVariantList& row)
{
    if (!m_ready) resolve(ds);
    int i = 0;
    // Each call moves one column on, so the order of the assignments below is the mapping itself:
    // the seventh call reads Columns()[6], STATUS. Swapping two lines of the same type would still
    // compile and exchange their values.
    const auto next = [&]() -> QVariant {
        const int k = m_ix[size_t(i++)];
        return k >= 0 ? row.value(k) : QVariant();
    };
    TContract c;
    c.ID = optInt(next());
    c.CONTRACT_NO = optInt(next());
    c.BRANCH_ID = optInt(next());
    c.USER_ID = optInt(next());
    c.CLIENT_ID = optInt(next());
    c.IS_OWNER = optInt(next());
    c.STATUS = optInt(next());
    c.CONTRACT_TIME = next().toDateTime();
    c.CONTRACT_DATE = next().toDate();
    c.CONTRACT_TERM = optInt(next());
    c.CONTRACT_END = next().toDate();
    c.CONTRACT_PAY_DATE = next().toDate();
    c.CONTRACT_CASHOUT_DATE = next().toDate();
    c.OWN_AFTER_DAYS = optInt(next());
    c.LOAN = optDouble(next());
    c.ACTIVE_AMOUNT = optDouble(next());
    c.ACTIVE_AMOUNT_DATE = next().toDate();
    c.INTEREST = optDouble(next());
    c.INTEREST_TYPE = optInt(next());
    c.INTEREST2 = optDouble(next());
    c.INTEREST2_TYPE = optInt(next());
    c.INTEREST3 = optDouble(next());
    c.INTEREST3_TYPE = optInt(next());
    c.INTEREST4 = optDouble(next());
    c.INTEREST4_TYPE = optInt(next());
    c.MIN_INTEREST = optDouble(next());
    c.MIN_INTEREST2 = optDouble(next());
    c.MIN_INTEREST3 = optDouble(next());
    c.MIN_INTEREST4 = optDouble(next());
    c.OVERDUE_INTEREST = optDouble(next());
    c.OVERPAID_INTEREST = optDouble(next());
    c.PAID_BEFORE_TERM = optDouble(next());
    c.PAY_BEFORE_TERM_INTEREST = optDouble(next());
    c.PAID_BEFORE_TERM_DATE = next().toDate();
    c.PASSED_TO_ID = optInt(next());
    c.PASSED_FROM_ID = optInt(next());
    c.IS_ANNEX = optInt(next());
    c.PO_NUMBER = optInt(next());
    c.RO_NUMBER = optInt(next());
    c.CURRENCY = optInt(next());
    return c;
}

} // namespace ContractRow
