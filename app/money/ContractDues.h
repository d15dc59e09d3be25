#pragma once

// The contract record as the money rules read it, its statuses and their
// transitions, the current dues of a contract (the calculated fields of the
// contracts register) and the figures of the operations on a contract:
// partial payment, additional loan, prolongation, redemption and default.
// Pure code: the caller reads rows and configuration and writes the results.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <span>

// STATUS of CONTRACTS (rows of CONTRACT_STATUSES).
inline constexpr int CONTRACT_STATUS_DRAFT = 1;      // "Предварителен"
inline constexpr int CONTRACT_STATUS_ACTIVE = 2;     // "Активен"
inline constexpr int CONTRACT_STATUS_CLOSED = 3;     // "Приключен" / "Продължен"
inline constexpr int CONTRACT_STATUS_DEFAULTED = 4;  // "НЕ изпълнен"

// CREATION_TYPE, the icon key of the register.
inline constexpr int CREATION_PLAIN = 0;
inline constexpr int CREATION_CONTINUATION = 1;
inline constexpr int CREATION_PROLONGED = 2;
inline constexpr int CREATION_DRAFT = 3;

// The CONTRACTS columns the money rules use; an empty optional or an invalid
// QDate is a database null.
struct TContract {
    std::optional<int> ID;
    std::optional<int> CONTRACT_NO;
    std::optional<int> BRANCH_ID;
    std::optional<int> USER_ID;
    std::optional<int> CLIENT_ID;
    std::optional<int> IS_OWNER;
    std::optional<int> STATUS;
    QDateTime CONTRACT_TIME;
    QDate CONTRACT_DATE;
    std::optional<int> CONTRACT_TERM;
    QDate CONTRACT_END;
    QDate CONTRACT_PAY_DATE;
    QDate CONTRACT_CASHOUT_DATE;
    std::optional<int> OWN_AFTER_DAYS;
    std::optional<double> LOAN;
    std::optional<double> ACTIVE_AMOUNT;
    QDate ACTIVE_AMOUNT_DATE;
    std::optional<double> INTEREST;
    std::optional<int> INTEREST_TYPE;
    std::optional<double> INTEREST2;
    std::optional<int> INTEREST2_TYPE;
    std::optional<double> INTEREST3;
    std::optional<int> INTEREST3_TYPE;
    std::optional<double> INTEREST4;
    std::optional<int> INTEREST4_TYPE;
    std::optional<double> MIN_INTEREST;
    std::optional<double> MIN_INTEREST2;
    std::optional<double> MIN_INTEREST3;
    std::optional<double> MIN_INTEREST4;
    std::optional<double> OVERDUE_INTEREST;
    std::optional<double> OVERPAID_INTEREST;
    std::optional<double> PAID_BEFORE_TERM;
    std::optional<double> PAY_BEFORE_TERM_INTEREST;
    QDate PAID_BEFORE_TERM_DATE;
    std::optional<int> PASSED_TO_ID;
    std::optional<int> PASSED_FROM_ID;
    std::optional<int> IS_ANNEX;
    std::optional<int> PO_NUMBER;
    std::optional<int> RO_NUMBER;
    std::optional<int> CURRENCY;
    std::optional<int> DOC_TYPE;
    std::optional<int> ITEM_TYPE;
};

// A date that is null, or the zero date (30.12.1899) that older data and the
// branch files may carry for "no date".
bool IsEmptyDate(const QDate& d);

// CONTRACT_DATE + CONTRACT_TERM; the date of CONTRACT_TIME stands in for a
// missing CONTRACT_DATE. Invalid when the term or both dates are missing.
QDate ContractDueDate(const TContract& c);

// ACTIVE_AMOUNT_DATE, or the date of CONTRACT_TIME when it is empty or zero.
QDate ContractActiveDate(const TContract& c);

// ---------------------------------------------------------------------------
// Current dues

// The business-rule switches ContractDues depends on; the register reads them
// from the configuration once when it loads its settings.
struct TDuesSettings {
    bool FIX_INCOMP_DATE_CALC = false;  // configuration value "FIX_INCOMP_DATE_CALC" == "1"
};

// The calculated fields of a contract. Numbers only: the texts the register
// shows are made by ContractDuesTexts, outside the hot path.
struct TContractDues {
    bool chargesSet = false;            // LOAN, INTEREST and CONTRACT_TERM were all set
    int INTEREST_DAYS = 0;
    int PERIODS = 0;
    std::optional<int> PENALTY_DAYS;    // set only when the overdue fee is above 0
    double INTEREST_SUM = 0;            // slot 1, rounded; its text is "%.2f"
    double INTEREST2_SUM = 0;
    double INTEREST3_SUM = 0;
    double INTEREST4_SUM = 0;
    std::array<int, 4> SLOT_WAY{};      // ways the *_TYPE_D texts are made from (null read as 0)
    double INTEREST_ALL = 0;
    double OWN_SALE_PRICE = 0;
    double SUM_ALL = 0;
    QDate CONTRACT_END_DISPLAY;         // the end date, or while open the due date
    std::optional<int> ACTUAL_TERM;
    QDate LAST_PAID_DATE_D;             // invalid: shown empty
    std::optional<double> LAST_PAID_LOAN_D;
    std::optional<double> LAST_PAID_INTEREST_D;
    int CREATION_TYPE = CREATION_PLAIN;
    // Working values the operations and refusals read.
    int chargeDays = 0;                 // days the chargeSlots 1-3 were charged for
    double principal = 0;               // ACTIVE_AMOUNT, or LOAN when it is null
};

// Fills out (every field is reset first). Allocation-free.
void ContractDues(const TContract& c, const QDate& today, const TDuesSettings& settings,
                  TContractDues& out);

struct TContractDuesTexts {
    QString INTEREST_SUM, INTEREST2_SUM, INTEREST3_SUM, INTEREST4_SUM;
    QString INTEREST_TYPE_D, INTEREST2_TYPE_D, INTEREST3_TYPE_D, INTEREST4_TYPE_D;
    QString CONTRACT_END_DISPLAY;
    QString LAST_PAID_DATE_D;
};

// The texts of the register: sums as "%.2f" (empty when the charges were not
// computed), the ways as ChargeTypeText, dates as FormatDate.
TContractDuesTexts ContractDuesTexts(const TContract& c, const TContractDues& dues);

// "%.2f" of a money value, and a date as the program-wide FormatDate.
QString MoneyText(double x);
QString ShortDateText(const QDate& d);

// ---------------------------------------------------------------------------
// Statuses and transitions

enum class TContractAction {
    Sign,            // "Подписан": signs a draft, or returns 3/4 to active in editing mode
    Redeem,          // "Приключен"
    Default,         // "Неиздължил се"
    Prolong,         // "Удължаване"
    Continue,        // "Преподписване"
    PartialPayment,  // "Част.Плащане"
    AdditionalLoan,  // "Додаване"
};

// Whether the status button is enabled; saved = the record has an ID.
bool ContractActionEnabled(const TContract& c, TContractAction action, bool subjectPageEnabled);

// The status the action leaves the contract in (prolongation and continuation:
// of the contract being closed).
int StatusAfter(TContractAction action, int status);

// Label of the entry window: "Предварителен", "Активен", "Активен-продължение",
// "Приключен", "Продължен", "НЕ изпълнен"; empty for other statuses.
QString ContractStatusLabel(const TContract& c);

// Defaults filled before every save of the entry window, and the invariants
// (null ways stored as -1). CONTRACT_DATE is always the date of CONTRACT_TIME.
void ApplySaveDefaults(TContract& c, int currentId, int currentWorker);

// "Подписан" on a draft: status 2, the expense-order number, ACTIVE_AMOUNT = LOAN,
// the paid-before-term totals 0.
void SignContract(TContract& c, int roNumber);

// "Подписан" on status 3 or 4 in editing mode.
void ReturnContractToActive(TContract& c);

// After a confirmed redemption / default / prolongation (the contract being closed).
void ApplyRedemption(TContract& c, const QDate& endDate, const QDate& cashDate, int poNumber);
void ApplyDefault(TContract& c, const QDate& defaultDate, const QDate& today);
void ApplyProlongationClose(TContract& c, const QDate& endDate, const QDate& cashDate,
                            int poNumber, int newId);

// ---------------------------------------------------------------------------
// Numbering

struct TContractNumberRow {
    int ID = 0;
    int CONTRACT_NO = 0;
    int STATUS = 0;
    int IS_ANNEX = 0;
};

// 1 + the largest CONTRACT_NO, 1 when there is no contract.
int ProposeContractNumber(std::optional<int> largestContractNo);

// True when a contract with IS_ANNEX = 0 would share its number with another
// contract (another ID, any status); continuation contracts are never refused.
bool IsDuplicateContractNumber(const TContract& c, std::span<const TContractNumberRow> rows);

// True when the number has another open continuation (another ID, status not 3,
// IS_ANNEX = 1): prolongation and continuation are then refused.
bool HasOpenContinuation(int contractNo, int id, std::span<const TContractNumberRow> rows);

// "Полето \"<label>\" съдържа повтаряща се стойност!"
QString DuplicateValueMessage(const QString& label);
// "Съществуват последващи продължения на този договор!\r\n..."
QString OpenContinuationMessage();

// ---------------------------------------------------------------------------
// Operation figures

struct TChargeSlot {
    double rate = 0;
    int way = -1;
    double minimum = 0;
};

// The day the partial payment and additional loan are made on: today, or the
// active date when that is later.
QDate OperationDate(const QDate& activeDate, const QDate& today);

// Days charged by the partial payment and the additional loan: 0 on the active
// date itself, else at least 1.
int OperationChargeDays(const QDate& activeDate, const QDate& operationDate);

// Partial payment ("Част.Плащане").
struct TPartialPaymentInput {
    QDate ACTIVE_AMOUNT_DATE;
    double ACTIVE_AMOUNT = 0;
    int CONTRACT_TERM = 0;
    std::array<TChargeSlot, 3> chargeSlots{};  // minimums are not used
    double OVERDUE_INTEREST = 0;
    double OVERPAID_INTEREST = 0;
    // the overdue fee (slot 4): not charged here, but what it has accrued on
    // the principal paid back stays owed
    TChargeSlot penaltySlot{};
    QDate dueDate;
    int OWN_AFTER_DAYS = 0;
    QDate today;
    double amountPaid = 0;               // "Общо платено" as typed
    double requestedPrepaid = 0;         // a: F after the button beside "Предплатено"
    double requestedPrincipal = 0;       // b: F after the button beside "Платено главница"
    bool partReturnSmall = false;        // ReadConfig("PART_RETURN_SMALL") == "1"
};

struct TPartialPaymentResult {
    QDate operationDate;
    int days = 0;
    std::array<double, 3> charges{};     // each slot rounded
    double accrued = 0;                  // "Натрупани лихви и такси"
    double due = 0;                      // "Сметка лихви и такси"
    double paid = 0;
    double surplus = 0;                  // F; 0 when the charges are not covered
    double oldChargesPaid = 0;
    double accruedChargesPaid = 0;
    double principalPaid = 0;
    QDate newActiveDate;
    double newOverdueInterest = 0;
    double newOverpaidInterest = 0;
    double newActiveAmount = 0;
    // The overdue fee accrued to the operation date on the principal before
    // and after the payment; their difference goes into newOverdueInterest.
    double penaltyBefore = 0;
    double penaltyAfter = 0;
    double penaltyCarried = 0;
    double maxPaid = 0;                  // maximum of "Общо платено"
    bool belowOverdue = false;           // "Общо платено" shown blue
    bool okEnabled = false;
    // The CONTRACT_PAYMENTS row.
    double LOAN_AMOUNT = 0;
    QDate LOAN_DATE;
    double LOAN_INTEREST = 0;
    double PAYMENT_LOAN = 0;
    double PAYMENT_INTEREST = 0;
    double PAYMENT_PREPAY = 0;
};

void PartialPayment(const TPartialPaymentInput& in, TPartialPaymentResult& out);
// The contract after OK: active amount and date, carried and prepaid charges,
// the paid-before-term totals and date.
void ApplyPartialPayment(TContract& c, const TPartialPaymentResult& r);

// Additional loan ("Додаване").
struct TAdditionalLoanInput {
    QDate ACTIVE_AMOUNT_DATE;
    double ACTIVE_AMOUNT = 0;
    int CONTRACT_TERM = 0;
    QDate CONTRACT_DATE;
    std::array<TChargeSlot, 3> chargeSlots{};  // minimums are not used
    double OVERDUE_INTEREST = 0;
    QDate today;
    double amount = 0;                   // "Додадена сума" read as a number, 0 when it is not one
};

struct TAdditionalLoanResult {
    bool allowed = false;                // false: "Договорът е в просрочие!\r\nФункцията не е активна!"
    QDate operationDate;
    int days = 0;
    std::array<double, 3> charges{};
    double amount = 0;
    double accrued = 0;                  // becomes OVERDUE_INTEREST
    double newActiveAmount = 0;
    QDate newActiveDate;
    bool okEnabled = false;
    // The CONTRACT_ADDONS row.
    double LOAN_AMOUNT = 0;
    QDate LOAN_DATE;
    double LOAN_INTEREST = 0;
    double PAYMENT_LOAN = 0;
};

void AdditionalLoan(const TAdditionalLoanInput& in, TAdditionalLoanResult& out);
void ApplyAdditionalLoan(TContract& c, const TAdditionalLoanResult& r);

// Prolongation ("Удължаване").
struct TProlongationInput {
    QDate ACTIVE_AMOUNT_DATE;
    double ACTIVE_AMOUNT = 0;
    int CONTRACT_TERM = 0;
    std::array<TChargeSlot, 3> chargeSlots{};  // with MIN_INTEREST .. MIN_INTEREST3
    double OVERPAID_INTEREST = 0;
};

enum class TProlongRefusal { None, OverdueFee, PrepaidExceedsCharges };
// From the dues the register shows: an overdue fee above 0, or INTEREST_ALL
// below OVERPAID_INTEREST.
TProlongRefusal ProlongationRefusal(const TContractDues& dues, double overpaidInterest);
QString ProlongationRefusalMessage(TProlongRefusal refusal);

// The day table T[n], n = 1..4000, filled on demand and kept for the dialog's life.
class TProlongDayTable {
public:
    static constexpr int MaxDays = 4000;
    explicit TProlongDayTable(const TProlongationInput& in);
    // T[n] = r(charges of chargeSlots 1-3 for n days, each with its minimum - OVERPAID_INTEREST).
    double Total(int n);
    // Days N the amount x pays for (the search of the prolongation dialog).
    int DaysPaid(double x);

private:
    TProlongationInput in_;
    std::array<double, MaxDays + 1> t_{};
    int filled_ = 0;
};

struct TProlongationFigures {
    QDate endDate;
    int days = 0;
    std::array<double, 3> charges{};
    double due = 0;                      // gross charges
    double netDue = 0;                   // "Платени лихви и такси"
    double paid = 0;
    double change = 0;                   // "Предплатено нов билет", the new contract's prepayment
    bool okEnabled = false;
};

// Figures for an end date and the amount paid.
void ProlongationFigures(const TProlongationInput& in, const QDate& endDate, double amountPaid,
                         TProlongationFigures& out);
// The minimum and first value of "Сума платено": the three charges for one day.
double ProlongationMinimumPaid(const TProlongationInput& in);

// Redemption ("Приключен").
struct TRedemptionInput {
    QDate ACTIVE_AMOUNT_DATE;
    double ACTIVE_AMOUNT = 0;
    int CONTRACT_TERM = 0;
    QDate dueDate;
    int OWN_AFTER_DAYS = 0;
    std::array<TChargeSlot, 4> chargeSlots{};  // slot 4 without minimum
    double OVERDUE_INTEREST = 0;
    double OVERPAID_INTEREST = 0;
};

struct TRedemptionFigures {
    int days = 0;
    int overdueDays = 0;
    std::array<double, 4> charges{};
    double charges_total = 0;            // c1 + c2 + c3 + c4
    double totalCharges = 0;             // "Общо лихви и такси"
    double totalDue = 0;                 // "Общо дължимо:"
};

void RedemptionFigures(const TRedemptionInput& in, const QDate& endDate, TRedemptionFigures& out);

// Default ("Неиздължил се").
struct TDefaultInput {
    QDate ACTIVE_AMOUNT_DATE;
    double ACTIVE_AMOUNT = 0;
    int CONTRACT_TERM = 0;
    std::array<TChargeSlot, 3> chargeSlots{};  // minimums are not used
    double OVERDUE_INTEREST = 0;
    double OVERPAID_INTEREST = 0;
};

struct TDefaultFigures {
    int days = 0;
    std::array<double, 3> charges{};
    double charges_total = 0;
    double totalCharges = 0;             // "Общо лихви и такси"
    double askedPrice = 0;               // first value of "Търсена сума:"
};

void DefaultFigures(const TDefaultInput& in, const QDate& defaultDate, TDefaultFigures& out);

// MIN_SALE_PRICE of a goods row made from an item of a kind-10 pledge.
double GoodsAskingPrice(double itemValue, double askedPrice, double loan);

// Inputs of the operations taken from a contract record (nulls as the rules
// read them: money and rates 0, ways 0, ACTIVE_AMOUNT falls back to LOAN).
TPartialPaymentInput PartialPaymentInputFrom(const TContract& c);
TAdditionalLoanInput AdditionalLoanInputFrom(const TContract& c);
TProlongationInput ProlongationInputFrom(const TContract& c);
TRedemptionInput RedemptionInputFrom(const TContract& c);
TDefaultInput DefaultInputFrom(const TContract& c);
