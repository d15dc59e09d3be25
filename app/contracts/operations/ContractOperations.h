#pragma once

// The operations on a signed contract as the database sees them: each one
// draws its numbers and keys, then writes the dependent rows, the contract's
// new values, the goods rows, the closed contract and its successor in ONE
// unit of work, and commits once. A failure throws and leaves the database
// and the contract's dataset as they were (numbers drawn stay drawn).
//
// No widget here: the dialogs collect the input and compute the figures with
// the pure code of ContractDues.h; the entry window calls these afterwards.
// Each takes the contract's key and its figures. The contract's own row is
// read by the key and rewritten with one update, unless the caller passes the
// row it shows (TRecordRow over the entry window's record): then the new
// values are posted through that record, and what the window shows is what
// was written.

#include "money/ContractDues.h"
#include "money/Tariffs.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>
#include <span>
#include <vector>

class TDataSet;
class Tdm;

namespace ContractOps {

// The contract's row as an operation reads and rewrites it.
class TContractRow {
public:
    virtual ~TContractRow() = default;
    // The row as it stands (CONTRACTS columns and CLIENT_NAME by name).
    virtual QVariantMap Values() = 0;
    // Inside the unit of work: the row's new values by column.
    virtual void Write(const QVariantMap& changes) = 0;
    // After the commit.
    virtual void Committed() {}
};

// A dataset's current record as the contract's row: the new values are set
// and posted. The record may be in edit state before the unit begins, so a
// rolled-back unit does not undo typed values by itself: the old ones are put
// back when this goes out of scope unless the unit committed.
class TRecordRow : public TContractRow {
public:
    explicit TRecordRow(TDataSet& ds) : m_ds(ds) {}
    ~TRecordRow() override;
    TRecordRow(const TRecordRow&) = delete;
    TRecordRow& operator=(const TRecordRow&) = delete;
    QVariantMap Values() override;
    void Write(const QVariantMap& changes) override;
    void Committed() override { m_kept = true; }

private:
    TDataSet& m_ds;
    QVariantMap m_old;
    bool m_kept = false;
};

// The select of a contract's row by :ID, with its client's name and papers
// (the entry window's record is read by it too).
QString ContractSelectSQL();

// Counters of the rows written here.
inline constexpr int kContractCounter = 3;
inline constexpr int kGoodsCounter = 102;
inline constexpr int kPaymentCounter = 112;
inline constexpr int kItemCounter = 121;
inline constexpr int kAddonCounter = 122;

// --- partial payment ------------------------------------------------------

struct TPaymentWritten {
    int paymentId = 0;
    int poNumber = 0;
};
// One CONTRACT_PAYMENTS row and the contract's new principal, active date,
// carried and prepaid charges and paid-before-term totals.
TPaymentWritten WritePartialPayment(Tdm& dm, int contractId, const TPartialPaymentResult& r, const QDate& today,
                                    TContractRow* row = nullptr);

// --- additional loan ------------------------------------------------------

struct TAddonWritten {
    int addonId = 0;
    int roNumber = 0;
};
TAddonWritten WriteAdditionalLoan(Tdm& dm, int contractId, const TAdditionalLoanResult& r,
                                  TContractRow* row = nullptr);

// --- redemption -----------------------------------------------------------

enum class TRedeemRefusal { None, GoodsSold, GoodsScrapped };
// Goods taken over by this contract that were sold (at any price) or scrapped
// keep it from being redeemed: they are no longer the shop's to give back.
TRedeemRefusal RedemptionRefusal(Tdm& dm, int contractId);
QString RedemptionRefusalMessage(TRedeemRefusal r);

struct TRedemptionWritten {
    int poNumber = 0;
};
// Status 3 with the end and cash dates and the receipt number; the goods rows
// still in stock are deleted (a defaulted contract gives its pledge back).
// Throws TOperationRefused when goods were sold or scrapped meanwhile.
TRedemptionWritten WriteRedemption(Tdm& dm, int contractId, const QDate& endDate, const QDate& cashDate,
                                   TContractRow* row = nullptr);

// --- default --------------------------------------------------------------

struct TItemRow {
    QString DESCRIPTION;
    double ITEM_VALUE = 0;
};

struct TGoodsRow {
    QString DESCRIPTION;
    double ITEM_VALUE = 0;
    double MIN_SALE_PRICE = 0;
};

// The goods rows a default writes (pure): one per item for kind 10, else one
// with the description of the kind. Descriptions longer than the column are cut.
std::vector<TGoodsRow> DefaultGoodsRows(const QVariantMap& contract, std::span<const TItemRow> items,
                                        double askedPrice);

// Status 4, end date, cash date today and, when toGoods, the goods rows.
// Returns the ids of the goods rows written.
std::vector<int> WriteDefault(Tdm& dm, int contractId, const QDate& defaultDate, const QDate& today, bool toGoods,
                              double askedPrice, TContractRow* row = nullptr);

// --- contract copy (prolongation and continuation) -------------------------

// The values of the contract that continues `old` (CONTRACTS columns by name),
// before it is signed or saved: number, client, pledge, term, rates, dates
// from the old end and cash dates, LOAN = the old ACTIVE_AMOUNT, status 1,
// minimums recomputed. Pure.
QVariantMap ContractCopyValues(const QVariantMap& old, const QTime& timeOfDay, std::span<const TTaxRow> taxRows,
                               const TMinInterestSettings& minSettings);

// The record of a dataset as a map of its fields.
QVariantMap RecordValues(const TDataSet& ds);
// The item rows of a contract, in their order.
std::vector<TItemRow> ContractItems(Tdm& dm, int contractId);

// --- prolongation ---------------------------------------------------------

struct TProlongationWritten {
    int poNumber = 0;          // receipt of the closed contract
    int newContractId = 0;
    int roNumber = 0;          // the successor is signed
    int prepayPaymentId = 0;   // 0: no prepayment carried
    int prepayPoNumber = 0;
    double prepay = 0;
};
// Closes the contract (status 3, end date, cash date, receipt number, link to
// its successor), deletes its goods rows, creates the successor signed (status
// 2, same number, IS_ANNEX 1, PASSED_FROM_ID), copies the items of a group
// pledge and writes the prepayment row of the change carried forward.
TProlongationWritten WriteProlongation(Tdm& dm, int contractId, const TProlongationFigures& f,
                                       const QDate& cashDate, const QDate& today, TContractRow* row = nullptr);

// True when the number has another continuation still open (the chain check).
bool HasOpenContinuation(Tdm& dm, int contractNo, int contractId);

// A refusal found only inside the unit (the database changed meanwhile).
class TOperationRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ContractOps
