#pragma once
#include "money/ContractDues.h"
#include "documents/ContractDocuments.h"

class TfrmEditContract;
class QMenu;

// The status buttons of the entry window: each asks its questions and shows
// its dialog first, then has the operation written in one unit of work
// (ContractOperations), then prints from the operation's own figures and
// refreshes the window. A failure tells the operator and leaves the database
// and the window as they were.
class TEditContractOps {
public:
    explicit TEditContractOps(TfrmEditContract& w) : w(w) {}

    bool Run(TContractAction a);
    bool PartialPayment();
    bool AdditionalLoan();
    bool Redeem();
    bool Default();
    bool Prolong();
    bool Continue();

    // Papers offered again later (documents page, "Прих. Ордер" menu).
    bool PrintPaymentReceipt(int paymentId);
    bool PrintAdvanceReceipt(int paymentId);
    bool PrintAnnex(int addonId);
    bool PrintAddonExpenseOrder(int addonId);   // the expense order of an additional loan
    bool PrintRedemptionReceipt();
    bool PrintProlongationReceipt();
    // The "Прих. Ордер" menu of the contract.
    void FillReceiptMenu(QMenu* menu);

private:
    TContract contract() const;
    // `issued`: the day of the paper (a paper printed again carries its own day)
    TReceiptHead head(const QDate& issued = {}) const;
    bool printBoard(const TBoard& board, const QString& key);
    void putClientBlock(const QString& prefix);
    void afterWrite();
    bool closeByRedemption(bool forContinuation);

    TfrmEditContract& w;
};
