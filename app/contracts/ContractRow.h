#pragma once

// The contract columns its dues are computed from, and a fetched row of
// them read into the contract: the registers and reports that work out each
// row's dues select these and read them the same way.

#include "money/ContractDues.h"

#include <QStringList>
#include <QVariantList>

#include <array>

class TDataSet;

namespace ContractRow {

// "ID", "CONTRACT_NO", … "CURRENCY": the fields of TContract, in its order.
enum Column {
    iID, iCONTRACT_NO, iBRANCH_ID, iUSER_ID, iCLIENT_ID, iIS_OWNER, iSTATUS, iCONTRACT_TIME, iCONTRACT_DATE,
    iCONTRACT_TERM, iCONTRACT_END, iCONTRACT_PAY_DATE, iCONTRACT_CASHOUT_DATE, iOWN_AFTER_DAYS, iLOAN,
    iACTIVE_AMOUNT, iACTIVE_AMOUNT_DATE, iINTEREST, iINTEREST_TYPE, iINTEREST2, iINTEREST2_TYPE, iINTEREST3,
    iINTEREST3_TYPE, iINTEREST4, iINTEREST4_TYPE, iMIN_INTEREST, iMIN_INTEREST2, iMIN_INTEREST3, iMIN_INTEREST4,
    iOVERDUE_INTEREST, iOVERPAID_INTEREST, iPAID_BEFORE_TERM, iPAY_BEFORE_TERM_INTEREST, iPAID_BEFORE_TERM_DATE,
    iPASSED_TO_ID, iPASSED_FROM_ID, iIS_ANNEX, iPO_NUMBER, iRO_NUMBER, iCURRENCY
};
inline constexpr int kColumnCount = iCURRENCY + 1;
const std::array<const char*, kColumnCount>& Columns();

// Reads rows of a dataset that selects the columns (under these names, in
// any order); the positions are found once, at the first row.
class TReader {
public:
    TContract Read(const TDataSet& ds, const QVariantList& row);
    // One column of row `row` of the dataset (empty before the first Read or
    // when the dataset does not select it).
    QVariant Value(const TDataSet& ds, int row, Column column) const;

private:
    void resolve(const TDataSet& ds);
    std::array<int, kColumnCount> m_ix{};
    bool m_ready = false;
};

} // namespace ContractRow
