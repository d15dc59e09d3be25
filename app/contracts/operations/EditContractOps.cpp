#include "EditContractOps.h"

#include "AppGlobals.h"
#include "CallParams.h"
#include "data/DM.h"
#include "CompleteContractForm.h"
#include "ContractAddonForm.h"
#include "ContractOperations.h"
#include "data/TillCheck.h"
#include "IncompleteContractForm.h"
#include "PartReturnForm.h"
#include "ProlongForm.h"
#include "data/ShopCurrency.h"
#include "contracts/EditContractForm.h"
#include "db/DataSet.h"
#include "documents/dmRep.h"
#include "data/TariffData.h"
#include "ui/MessageForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

namespace {
constexpr int kDefaultRight = 37;   // CONTRACT_UNCOMPLETE
// Shown when the window's Validate() fails just before a contract would be closed; nothing has
// been written at that point.
const QString kCloseError = QStringLiteral("Грешка при приключване на договор!!!");
const QString kCreateError = QStringLiteral("Грешка при създаване на договор!!!");

// Reads back a stored payment, so that a fresh receipt and a later reprint are built from the same
// row. An id that is not found gives a default-constructed row, not an error.
TPaymentRow paymentRow(Tdm& dm, int id)
{
    // The values are taken by position below, so the column order of this select and the indexes 0
    // to 5 must change together.
    const QVariantList r = dm.SelectValues(
        QStringLiteral("select ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST, PAYMENT_PREPAY, PO_NUMBER "
                       "from CONTRACT_PAYMENTS where ID = :ID"),
        {{QStringLiteral("ID"), id}});
    TPaymentRow p;
    if (r.isEmpty()) return p;
    p.ID = r.value(0).toInt();
    p.PAYMENT_DATE = r.value(1).toDate();
    p.PAYMENT_LOAN = r.value(2).toDouble();
    p.PAYMENT_INTEREST = r.value(3).toDouble();
    p.PAYMENT_PREPAY = r.value(4).toDouble();
    p.PO_NUMBER = r.value(5).toInt();
    return p;
}
} // namespace

// Builds a new snapshot from the window's record at each call. A copy taken before a write
// therefore keeps the old values, while a call after the write sees the new ones. The window must
// have a dataset, because the pointer is dereferenced unchecked.
TContract TEditContractOps::contract() const { return TfrmEditContract::ContractFromRecord(*w.DataSet()); }

TReceiptHead TEditContractOps::head(const QDate& issued) const
{
    const TContract c = contract();
    TReceiptHead h;
    h.clientName = w.lblClientName->text();
    h.contractNo = c.CONTRACT_NO.value_or(0);
    h.contractDate = c.CONTRACT_DATE;
    h.now = QDateTime::currentDateTime();
    if (issued.isValid() && issued != h.now.date()) h.now = QDateTime(issued, QTime(0, 0));
    // a contract signed in leva and paid in euro shows both (a paper of a leva day is all leva)
    const QDate since = EuroConversionDate(*w.m_dm);
    if (DocumentCurrency() == CURRENCY_EURO && c.CURRENCY.value_or(CURRENCY_LEVA) == CURRENCY_EURO && since.isValid() && c.CONTRACT_DATE < since)
        h.currencyNote = QStringLiteral("Договорът е сключен в лева: заем %1; дължимото е в евро (%2 за 1 евро).")
                             .arg(MoneyWithSymbolOf(CURRENCY_LEVA, c.LOAN.value_or(0)),
                                  QStringLiteral("1.95583 ") + CurrencySymbolOf(CURRENCY_LEVA));
    return h;
}

bool TEditContractOps::printBoard(const TBoard& board, const QString& key)
{
    TdmRep* rep = TdmRep::instance();
    if (!rep) return false;
    // The board has to be put in place first: PrintDocument receives the report key alone, and the
    // values travel as call parameters.
    for (const auto& [name, value] : board) PutCallParam(name, value);
    return rep->PrintDocument(key);
}

// Puts the client's details under names that start with the prefix `P`; with "ADVANCE::" the first
// one becomes ADVANCE::CLIENT_NAME. The advance receipt needs this before its own board is
// printed.
void TEditContractOps::putClientBlock(const QString& P)
{
    auto f = [this](const char* n) { return w.field(QLatin1String(n)).toString(); };
    PutCallParam(P + QStringLiteral("CLIENT_NAME"), w.lblClientName->text());
    const QVariant cid = w.field(QStringLiteral("CLIENT_ID"));
    // A contract without a client id still puts the parameter, with an empty phone, and skips the
    // contact lookup.
    PutCallParam(P + QStringLiteral("CLIENT_PHONE"), cid.isNull() ? QString() : w.m_dm->GetContactInfo(cid.toInt(), 1));
    PutCallParam(P + QStringLiteral("CLIENT_EGN"), f("CLIENT_EGN"));
    PutCallParam(P + QStringLiteral("CLIENT_CITY"), f("CLIENT_CITY"));
    PutCallParam(P + QStringLiteral("CLIENT_ADDRESS"), f("CLIENT_ADDRESS"));
    PutCallParam(P + QStringLiteral("CLIENT_LKNO"), f("CLIENT_PASS_NO"));
    PutCallParam(P + QStringLiteral("CLIENT_MVR_INST"), f("CLIENT_PASS_ISSUER"));
    PutCallParam(P + QStringLiteral("CLIENT_MVR_CITY"), f("CLIENT_PASS_CITY"));
    PutCallParam(P + QStringLiteral("CLIENT_LK_DATE"), FormatDate(w.field(QStringLiteral("CLIENT_PASS_DATE")).toDate()));
}

// Brings the window in line with a contract that was just written and is still the current one.
// Prolong() does not use it, because there the window moves to another contract.
void TEditContractOps::afterWrite()
{
    TDataSet* ds = w.DataSet();
    // The write functions expect the dataset in edit state, so a dataset left in browse state is
    // put back into edit for the next operation.
    if (ds->state() == TDataSet::State::Browse) ds->edit();
    w.m_savedOnce = true;
    w.m_dm->ReopenDataSet(w.qContractPayments);
    w.m_dm->ReopenDataSet(w.qContractAddons);
    w.ShowFields();
    w.recordChanged();
    const int status = w.field(QStringLiteral("STATUS")).toInt();
    // The two end labels exclude each other: a signed contract (status 2) shows the open one, a
    // closed or defaulted contract (3 or 4) the closed one.
    w.m_endClosed->setVisible(status > 2);
    w.m_endOpen->setVisible(status <= 2);
}

bool TEditContractOps::Run(TContractAction a)
{
    // The dataset test must stay first, since contract() dereferences the dataset. The permission
    // is judged on the record as it is now, not as it was when the command was offered.
    if (!w.DataSet() || !ContractActionEnabled(contract(), a, w.m_subjectEnabled)) return false;
    switch (a) {
    case TContractAction::PartialPayment: return PartialPayment();
    case TContractAction::AdditionalLoan: return AdditionalLoan();
    case TContractAction::Redeem: return Redeem();
    case TContractAction::Default: return Default();
    case TContractAction::Prolong: return Prolong();
    case TContractAction::Continue: return Continue();
    case TContractAction::Sign: return w.SignContract();
    }
    // Reached only with a value outside the listed actions; each case above returns by itself.
    return false;
}

// ------------------------------------------------------------------ partial payment

bool TEditContractOps::PartialPayment()
{
    w.pcPages->setCurrentIndex(1);
    const TContract c = contract();
    TPartialPaymentInput in = PartialPaymentInputFrom(c);
    in.today = QDate::currentDate();
    in.partReturnSmall = w.m_dm->ReadConfig(QStringLiteral("PART_RETURN_SMALL"), QString()) == u"1";
    TContractDues dues;
    ContractDues(c, in.today, TDuesSettings{w.m_dm->Business.fixIncompDateCalc}, dues);
    TfrmPartReturn dlg(w.m_dm, in, dues.INTEREST4_SUM > 0, &w);
    if (dlg.Run() != QDialog::Accepted) return false;
    const TPartialPaymentResult r = dlg.Result();
    ContractOps::TPaymentWritten written;
    try {
        // the window's record is the contract\'s row: what it shows is what was written
        ContractOps::TRecordRow row(*w.DataSet());
        written = ContractOps::WritePartialPayment(*w.m_dm, w.m_currentId, r, in.today, &row);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        w.recordChanged();
        return false;
    }
    afterWrite();
    if (dlg.PrintReceipt()) {
        // the client pays and gets a paper, also for carried charges alone
        if (r.oldChargesPaid > 0 || r.accruedChargesPaid > 0 || r.principalPaid > 0) PrintPaymentReceipt(written.paymentId);
        if (r.PAYMENT_PREPAY > 0) PrintAdvanceReceipt(written.paymentId);
    }
    return true;
}

// ------------------------------------------------------------------ additional loan

bool TEditContractOps::AdditionalLoan()
{
    const TContract c = contract();
    TAdditionalLoanInput in = AdditionalLoanInputFrom(c);
    in.today = QDate::currentDate();
    TAdditionalLoanResult probe;
    ::AdditionalLoan(in, probe);
    if (!probe.allowed) {
        ShowMessageBox(QStringLiteral("Договорът е в просрочие!\r\nФункцията не е активна!"), mtWarning, mbOK);
        return false;
    }
    w.pcPages->setCurrentIndex(1);
    TfrmContractAddon dlg(w.m_dm, in, &w);
    if (dlg.Run() != QDialog::Accepted) return false;
    const TAdditionalLoanResult r = dlg.Result();
    if (!TillCheck::ConfirmPayout(*w.m_dm, r.PAYMENT_LOAN)) return false;
    ContractOps::TAddonWritten written;
    try {
        // the window's record is the contract\'s row: what it shows is what was written
        ContractOps::TRecordRow row(*w.DataSet());
        written = ContractOps::WriteAdditionalLoan(*w.m_dm, w.m_currentId, r, &row);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        w.recordChanged();
        return false;
    }
    afterWrite();
    if (dlg.PrintAnnex()) PrintAnnex(written.addonId);
    if (dlg.PrintExpenseOrder()) PrintAddonExpenseOrder(written.addonId);
    return true;
}

// ------------------------------------------------------------------ redemption

bool TEditContractOps::closeByRedemption(bool forContinuation)
{
    const ContractOps::TRedeemRefusal refusal = ContractOps::RedemptionRefusal(*w.m_dm, w.m_currentId);
    if (refusal != ContractOps::TRedeemRefusal::None) {
        ShowMessageBox(ContractOps::RedemptionRefusalMessage(refusal), mtError, mbOK);
        return false;
    }
    const TContract c = contract();
    const TRedemptionInput in = RedemptionInputFrom(c);
    TfrmCompleteContract dlg(w.m_dm, in, QDate::currentDate(), &w);
    if (dlg.Run() != QDialog::Accepted) return false;
    if (forContinuation && !w.Validate()) {
        ShowMessageBox(kCloseError, mtError, mbOK);
        return false;
    }
    const TRedemptionFigures f = dlg.Figures();
    ContractOps::TRedemptionWritten written;
    try {
        // the window's record is the contract\'s row: what it shows is what was written
        ContractOps::TRecordRow row(*w.DataSet());
        written = ContractOps::WriteRedemption(*w.m_dm, w.m_currentId, dlg.EndDate(), dlg.CashDate(), &row);
    } catch (const ContractOps::TOperationRefused& e) {
        ShowMessageBox(QString::fromStdString(e.what()), mtError, mbOK);
        w.recordChanged();
        return false;
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        w.recordChanged();
        return false;
    }
    afterWrite();
    if (dlg.PrintReceipt()) printBoard(RedemptionReceiptBoard(head(), f, in, dlg.EndDate(), written.poNumber), QStringLiteral("REP_PORDER"));
    return true;
}

bool TEditContractOps::Redeem() { return closeByRedemption(false); }

// ------------------------------------------------------------------ default

bool TEditContractOps::Default()
{
    if (!w.m_dm->CheckRight(kDefaultRight, false)) return false;
    const TContract c = contract();
    const QDate today = QDate::currentDate();
    TfrmIncompleteContract dlg(w.m_dm, DefaultInputFrom(c), today, &w);
    if (dlg.Run() != QDialog::Accepted) return false;
    try {
        // the window's record is the contract\'s row: what it shows is what was written
        ContractOps::TRecordRow row(*w.DataSet());
        ContractOps::WriteDefault(*w.m_dm, w.m_currentId, dlg.DefaultDate(), today, dlg.ToGoods(), dlg.AskedPrice(),
                                  &row);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        w.recordChanged();
        return false;
    }
    afterWrite();
    return true;
}

// ------------------------------------------------------------------ prolongation

bool TEditContractOps::Prolong()
{
    const TContract c = contract();
    const QDate today = QDate::currentDate();
    TContractDues dues;
    ContractDues(c, today, TDuesSettings{w.m_dm->Business.fixIncompDateCalc}, dues);
    const TProlongRefusal refusal = ProlongationRefusal(dues, c.OVERPAID_INTEREST.value_or(0));
    if (refusal != TProlongRefusal::None) {
        ShowMessageBox(ProlongationRefusalMessage(refusal), mtWarning, mbOK);
        return false;
    }
    w.pcPages->setCurrentIndex(1);
    PutCallParam(QStringLiteral("CONTRACT::CONTRACT_NO"), QString::number(c.CONTRACT_NO.value_or(0)));
    if (ContractOps::HasOpenContinuation(*w.m_dm, c.CONTRACT_NO.value_or(0), w.m_currentId)) {
        ShowMessageBox(OpenContinuationMessage(), mtWarning, mbOK);
        return false;
    }
    const TProlongationInput in = ProlongationInputFrom(c);
    TfrmProlong dlg(w.m_dm, in, today, &w);
    if (dlg.Run() != QDialog::Accepted) return false;
    if (!w.Validate()) {
        ShowMessageBox(kCloseError, mtError, mbOK);
        return false;
    }
    const TProlongationFigures f = dlg.Figures();
    const TReceiptHead oldHead = head();
    ContractOps::TProlongationWritten written;
    try {
        // the window's record is the contract\'s row: what it shows is what was written
        ContractOps::TRecordRow row(*w.DataSet());
        written = ContractOps::WriteProlongation(*w.m_dm, w.m_currentId, f, dlg.CashDate(), today, &row);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        w.recordChanged();
        return false;
    }
    if (dlg.PrintReceipt())
        printBoard(ProlongationReceiptBoard(oldHead, f, c.OVERDUE_INTEREST.value_or(0), written.poNumber),
                   QStringLiteral("REP_PORDER"));
    // the window goes on with the successor
    w.ReopenOn(written.newContractId);
    if (written.prepayPaymentId > 0) {
        const QString v = w.m_dm->ReadConfig(QStringLiteral("UPARTRET/PRINT_DOC"), QString());
        if (v.isEmpty() || v == u"1") PrintAdvanceReceipt(written.prepayPaymentId);
    }
    return true;
}

// ------------------------------------------------------------------ continuation

bool TEditContractOps::Continue()
{
    // Unlike Prolong(), which writes a signed successor in the same unit of work, this closes the
    // old contract first, if needed, and then hands the window an unsaved copy.
    const TContract c = contract();
    PutCallParam(QStringLiteral("CONTRACT::CONTRACT_NO"), QString::number(c.CONTRACT_NO.value_or(0)));
    if (ContractOps::HasOpenContinuation(*w.m_dm, c.CONTRACT_NO.value_or(0), w.m_currentId)) {
        ShowMessageBox(OpenContinuationMessage(), mtWarning, mbOK);
        return false;
    }
    // A contract that is already closed goes straight to the copy. Otherwise it is redeemed first,
    // and a cancelled or failed redemption ends the continuation too.
    if (c.STATUS.value_or(0) != CONTRACT_STATUS_CLOSED && !closeByRedemption(true)) return false;
    // Must be read after the closing, since the copy derives its dates from the end and cash dates
    // that the redemption has just stored.
    const QVariantMap old = ContractOps::RecordValues(*w.DataSet());
    const std::vector<ContractOps::TItemRow> items =
        old.value(QStringLiteral("ITEM_TYPE")).toInt() == 10 ? ContractOps::ContractItems(*w.m_dm, w.m_currentId)
                                                             : std::vector<ContractOps::TItemRow>{};
    // An exception here leaves the redemption above in place, as it was committed on its own; only
    // the draft is not created.
    try {
        QVariantMap n = ContractOps::ContractCopyValues(old, QTime::currentTime(), LoadTaxRows(*w.m_dm),
                                                        w.m_dm->Business.minInterest);
        // These two are set on top of the copied values: the draft is marked as an annex and
        // belongs to the worker who makes it, not to the one on the old contract.
        n.insert(QStringLiteral("IS_ANNEX"), 1);
        n.insert(QStringLiteral("USER_ID"), w.m_dm->CurrentWorker());
        std::vector<std::pair<QString, double>> lines;
        for (const auto& it : items) lines.emplace_back(it.DESCRIPTION, it.ITEM_VALUE);
        w.StartDraftCopy(n, lines);
    } catch (const std::exception& e) {
        ShowMessageBox(kCreateError + QStringLiteral("\r\n") + QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ papers

bool TEditContractOps::PrintPaymentReceipt(int paymentId)
{
    const TPaymentRow row = paymentRow(*w.m_dm, paymentId);
    const TDocumentCurrency currency(row.PAYMENT_DATE);
    // the days the payment charged: from the active date it found (kept in its row);
    // a receipt printed again carries the day it was issued
    const QVariant from = w.m_dm->SelectValue(QStringLiteral("select LOAN_DATE from CONTRACT_PAYMENTS where ID = :ID"),
                                              {{QStringLiteral("ID"), paymentId}});
    return printBoard(PaymentReceiptBoard(head(row.PAYMENT_DATE), row, from.isNull() ? contract().CONTRACT_DATE : from.toDate()),
                      QStringLiteral("REP_PORDER"));
}

bool TEditContractOps::PrintAdvanceReceipt(int paymentId)
{
    const TPaymentRow row = paymentRow(*w.m_dm, paymentId);
    const TDocumentCurrency currency(row.PAYMENT_DATE);
    putClientBlock(QStringLiteral("ADVANCE::"));
    return printBoard(AdvanceReceiptBoard(head(row.PAYMENT_DATE), row), QStringLiteral("REP_ADVANCE"));
}

bool TEditContractOps::PrintAnnex(int addonId)
{
    const QVariantList r = w.m_dm->SelectValues(
        QStringLiteral("select ID, PAYMENT_DATE, LOAN_AMOUNT, PAYMENT_LOAN, LOAN_INTEREST from CONTRACT_ADDONS where ID = :ID"),
        {{QStringLiteral("ID"), addonId}});
    // Nothing is put or printed when the row does not exist.
    if (r.isEmpty()) return false;
    TAddonRow a;
    a.ID = r.value(0).toInt();
    a.PAYMENT_DATE = r.value(1).toDate();
    a.LOAN_AMOUNT = r.value(2).toDouble();
    a.PAYMENT_LOAN = r.value(3).toDouble();
    a.LOAN_INTEREST = r.value(4).toDouble();
    const TDocumentCurrency currency(a.PAYMENT_DATE);
    w.putContractBoard();   // the client and the contract, then the annex's own values over them
    return printBoard(AnnexBoard(contract(), a), QStringLiteral("REP_LOANANNEX"));
}

bool TEditContractOps::PrintAddonExpenseOrder(int addonId)
{
    const QVariantList r = w.m_dm->SelectValues(
        QStringLiteral("select PAYMENT_DATE, PAYMENT_LOAN, PO_NUMBER from CONTRACT_ADDONS where ID = :ID"), {{QStringLiteral("ID"), addonId}});
    if (r.isEmpty()) return false;
    const QDate paid = r.value(0).toDate();
    const double amount = r.value(1).toDouble();
    const TDocumentCurrency currency(paid);
    // the client and the contract as on the loan's order, the additional loan's own money and number over them
    w.putROrderBoard();
    return printBoard({{QStringLiteral("RORDER::LOAN"), MoneyText(amount)},
                       {QStringLiteral("RORDER::LOAN_SPELL"), MoneyInWords(amount)},
                       {QStringLiteral("RORDER::RONUMBER"), PadNumber(r.value(2).toLongLong())},
                       {QStringLiteral("RORDER::NOW_DATE"), OrderDateText(paid)},
                       {QStringLiteral("RORDER::TITLE"), QStringLiteral("Допълнителен заем по договор №")}},
                      QStringLiteral("REP_RORDER"));
}

bool TEditContractOps::PrintRedemptionReceipt()
{
    const TContract c = contract();
    if (c.STATUS.value_or(0) != CONTRACT_STATUS_CLOSED || !c.CONTRACT_END.isValid()) return false;
    const TDocumentCurrency currency(c.CONTRACT_END);
    const TRedemptionInput in = RedemptionInputFrom(c);
    TRedemptionFigures f;
    RedemptionFigures(in, c.CONTRACT_END, f);
    return printBoard(RedemptionReceiptBoard(head(c.CONTRACT_PAY_DATE.isValid() ? c.CONTRACT_PAY_DATE : c.CONTRACT_END), f, in,
                                              c.CONTRACT_END, c.PO_NUMBER.value_or(0)),
                      QStringLiteral("REP_PORDER"));
}

bool TEditContractOps::PrintProlongationReceipt()
{
    const TContract c = contract();
    if (!c.PASSED_TO_ID || !c.CONTRACT_END.isValid()) return false;
    const TDocumentCurrency currency(c.CONTRACT_END);
    TProlongationFigures f;
    ProlongationFigures(ProlongationInputFrom(c), c.CONTRACT_END, 0, f);
    return printBoard(ProlongationReceiptBoard(head(c.CONTRACT_PAY_DATE.isValid() ? c.CONTRACT_PAY_DATE : c.CONTRACT_END), f, c.OVERDUE_INTEREST.value_or(0), c.PO_NUMBER.value_or(0)),
                      QStringLiteral("REP_PORDER"));
}

void TEditContractOps::FillReceiptMenu(QMenu* menu)
{
    // The menu is filled anew each time; without this the entries of an earlier call would stay
    // and pile up.
    menu->clear();
    // the entries outlive this helper (the menu opens after it returns): they
    // hold the window and make their own helper when chosen
    TfrmEditContract* win = &w;
    const TContract c = contract();
    const bool closed = c.STATUS.value_or(0) == CONTRACT_STATUS_CLOSED;
    const QList<QVariantList> rows = w.m_dm->SelectRows(
        QStringLiteral("select ID, PAYMENT_DATE, PAYMENT_LOAN, PAYMENT_INTEREST from CONTRACT_PAYMENTS "
                       "where CONTRACT_ID = :C order by ID"),
        {{QStringLiteral("C"), w.m_currentId}});
    for (const QVariantList& r : rows) {
        // Copied into the action by value, since the row list is gone by the time the entry is
        // chosen.
        const int id = r.value(0).toInt();
        menu->addAction(QStringLiteral("Плащане от:") + OrderDateText(r.value(1).toDate()) + u'/' +
                            MoneyText(r.value(2).toDouble()) + u'/' + MoneyText(r.value(3).toDouble()),
                        [win, id] { TEditContractOps(*win).PrintPaymentReceipt(id); });
    }
    // a prolonged contract prints its prolongation receipt, a redeemed one its redemption receipt
    auto closing = [win, prolonged = bool(c.PASSED_TO_ID)] {
        // Which receipt to print was fixed when the menu was filled, but the contract itself is
        // read from the window when the entry is chosen.
        TEditContractOps ops(*win);
        if (prolonged) ops.PrintProlongationReceipt();
        else ops.PrintRedemptionReceipt();
    };
    if (closed) {
        // A closed contract with two payments gets both entries, a separator and a closing entry.
        // With no payments the closing is the only one, so it is labelled as a payment and needs
        // no separator.
        if (!rows.isEmpty()) {
            menu->addSeparator();
            menu->addAction(QStringLiteral("Приключване:") + OrderDateText(c.CONTRACT_END), closing);
        } else {
            menu->addAction(QStringLiteral("Плащане от:") + OrderDateText(c.CONTRACT_END), closing);
        }
    } else if (rows.isEmpty()) {
        // A disabled line tells the user that an open contract has nothing to print, instead of
        // showing an empty menu.
        menu->addAction(QStringLiteral("Няма плащания"))->setEnabled(false);
    }
}
