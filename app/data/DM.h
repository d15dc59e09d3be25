#pragma once
#include "BaseDM.h"
#include "money/Tariffs.h"

#include <QDate>
#include <QTimer>

// Business switches read at every connection (shop-wide, APP_CONFIG).
struct TBusinessSettings {
    TMinInterestSettings minInterest;         // the entry minimums of slots 1-3
    bool fixIncompDateCalc = false;           // "FIX_INCOMP_DATE_CALC"
};

// The main data module of the pawn shop: the shared lookups, the shop's own
// operations on top of the base services, and the gate's refinements.
class Tdm : public TBaseDM {
    Q_OBJECT
public:
    static constexpr int kSchemaVersion = 10206;

    Tdm(const AppPaths& paths, TXMLSettings* settings, QObject* parent = nullptr);
    ~Tdm() override;

    static Tdm* instance();   // the process-wide module, once created

    bool StartUp() override;
    bool LogIn() override;
    // "-skip-1.6-check" on the command line: the updates also run on a
    // database older than the format of version 1.6.
    bool SkipOldFormatCheck = false;
    // The contract numbers' own counter: a number drawn here is never given
    // to another workstation, even before the contract is saved.
    static constexpr int kContractNoCounter = 300;
    // 1 + the larger of the last number drawn and the largest number in use.
    int NextContractNumber();
    // The number NextContractNumber would give now, without drawing it (the
    // blank form prints it and stores nothing).
    int ProposedContractNumber();
    // Puts the unique contract-number index on a database made without it
    // (when no two contracts share a number); false when it is not there.
    bool EnsureContractNumberIndex();
    // The credit numbers' own counter, drawn the same way as contract numbers.
    static constexpr int kCreditNoCounter = 301;
    // 1 + the larger of the last credit number drawn and the largest in use.
    int NextCreditNumber();
    // Invoice numbers and sale-note numbers: counters of their own, so two
    // workstations never get the same number and the number of a deleted
    // invoice is not given again.
    static constexpr int kInvoiceNoCounter = 302;
    static constexpr int kSaleNoteNoCounter = 303;
    int NextInvoiceNumber();
    int NextSaleNoteNumber();

    // lookups shared by many windows
    TDataSet* qCities = nullptr;
    TDataSet* qClients = nullptr;
    TDataSet* qClientsLookup = nullptr;
    TDataSet* qContactInfoTypes = nullptr;
    TDataSet* qContractStatuses = nullptr;
    TDataSet* qBrands = nullptr;
    TDataSet* qWorkers = nullptr;
    TDataSet* qWorkerShifts = nullptr;
    TDataSet* qCash = nullptr;
    TDataSet* qBranches = nullptr;
    TDataSet* qBankAccounts = nullptr;

    TBusinessSettings Business;
    // Reads the business switches and the shop's currency again (after the
    // settings changed them).
    void ReloadBusinessSettings() { readBusinessSettings(); }
    // The database was made new by this start (a new shop's first start).
    bool CreatedThisStart = false;

    // The client lists, opened on first use.
    TDataSet* Clients();
    TDataSet* ClientsLookup();

    // The shift change at start-up when operators are identified (the cash
    // desk installs its dialog): the operator handing over and the one just
    // identified, whose password was checked already and is not passed on;
    // returns false when the operator cancelled. The dialog itself makes the
    // taker the operator on duty.
    std::function<bool(int workerEnding, int workerBeginning)> ShiftChangePrompt;

    // shared operations
    int CurrentWorker();
    void SetCurrentWorker(int workerId);
    void UpdateStartCash();
    double EndOfDayCash(const QDate& day);
    int AddBrand(const QString& name);
    void AddCity(const QString& name);
    void WriteMRU(int mruId, const QString& value, int maxValues);
    QStringList ReadMRU(int mruId);
    bool SearchText(TDataSet* ds, const QStringList& fields, const QString& text, bool fromNext);
    void RenumberContracts(int fromNo);
    QVariantList ClientSummary(const QString& egn);
    QVariantList ContractSummary(int contractNo);

    // The clock check run by ClockCheckTimer; public so it can be driven directly.
    void ClockCheck(qint64 nowSeconds = -1);
    QTimer ClockCheckTimer;
    static bool ForceClose;

protected:
    void ResyncCountersOnce() override;
    bool OpenLookups() override;
    void CloseLookups() override;
    bool CreateNewDatabase(const QString& path) override;

signals:
    // the operator on duty changed (log-in, shift change): the main window shows the name
    void CurrentWorkerChanged(int workerId);

private:
    void readBusinessSettings();
    bool clockAdminConfirms();
    bool m_clockAsking = false;
};

// The creation script of a new database, built into the program.
QString ShopSchemaScript();
// Creates a new database file and runs the creation script on it.
void CreateShopDatabase(const FbConnectParams& params);
