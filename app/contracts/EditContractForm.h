#pragma once
#include "ui/BaseDBEditForm.h"
#include "money/ContractDues.h"
#include "money/Tariffs.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QMenu;
class TContractDocumentsPage;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;
class TDataSet;
class TDataSetModel;
class Tdm;

// The pawn contract window: entry of a new contract, signing, the return to
// active status and the view of an existing one. Works on a CONTRACTS dataset
// (with the client's columns joined) that the caller hands over in insert or
// edit state; "Запис" keeps the window open.
class TfrmEditContract : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    explicit TfrmEditContract(Tdm* dm, QWidget* parent = nullptr);
    ~TfrmEditContract() override;

    // The contracts register and the main window open the window here:
    // contractId 0 makes a new contract. True when it was saved at least once.
    static bool Execute(Tdm* dm, int contractId, QWidget* parent = nullptr);
    // An open contract of the shop still in leva in a euro shop is converted
    // (its own unit of work) before a window opens on it; false on an error shown.
    static bool ConvertBeforeOpening(Tdm* dm, int contractId);

    // A CONTRACTS dataset of one contract (parameter ID) with the client's
    // columns joined and its own insert, modify, delete and refresh statements.
    static TDataSet* NewContractDataSet(Tdm* dm, QObject* owner);
    static QString ContractSelectSQL();   // ... where C.ID = :ID

    // Hands the record over and runs the opening steps (key, number, defaults,
    // companion datasets). The dataset must be in insert or edit state.
    void OpenContract(TDataSet* ds);

    // The clients register in picking mode: returns the chosen client id, or
    // 0 / a negative value for none. Set by the main window for every new
    // window through DefaultPickClient; without it the client is typed by id.
    std::function<int()> PickClient;
    static std::function<int()> DefaultPickClient;

    // The status buttons' operations (payment, additional loan, prolongation,
    // continuation, redemption, default): true when written.
    bool RunOperation(TContractAction a);
    // After a prolongation: the window goes on with the successor.
    void ReopenOn(int contractId);
    // After a continuation: a new unsaved draft with the copied values.
    void StartDraftCopy(const QVariantMap& values, const std::vector<std::pair<QString, double>>& items);
    // The "Прих. Ордер" menu, filled when it opens.
    QMenu* ReceiptMenu();

    int CurrentId() const { return m_currentId; }
    bool SavedOnce() const { return m_savedOnce; }
    bool EditingMode() const { return m_editMode; }

    // Actions of the window.
    bool SaveContract();            // "Запис"
    bool SignContract();            // "Подписан": sign a draft, or return 3/4 to active
    bool EnterEditMode();           // "Режим редакция"
    void ChooseClient();            // "Картотека Клиенти"
    bool SetClient(int clientId);   // the client by its id, with the shown fields
    void ProposeRates();            // leaving "Сума"
    bool AddItem(const QString& description, double value);   // "Добавяне на ред стока"
    // Writes the description and value into the row chosen in the items grid.
    bool UpdateItem(const QString& description, double value);
    bool RemoveItem();              // "Премахване на ред"
    bool PrintContract();           // "Печат"
    QDate issuedOn() const;         // the day its papers were issued (a reprint follows its currency)
    bool PrintExpenseOrder();       // "Разх. Ордер"
    void ApplyTemplate(int templateId);

    // Reads the record into the contract the money rules take.
    static TContract ContractFromRecord(const TDataSet& ds);

    // Controls, reachable for the tests.
    QLabel* lblClientName = nullptr;
    QLineEdit* eClientId = nullptr;
    QPushButton* btnClients = nullptr;
    QPushButton* btnEditMode = nullptr;
    QCheckBox* chkProxy = nullptr;
    QTabWidget* pcPages = nullptr;
    QWidget* tsSubject = nullptr;
    QComboBox* cbItemType = nullptr;
    QLineEdit* eContractNo = nullptr;
    QCheckBox* chkAnnex = nullptr;
    QDateTimeEdit* eContractTime = nullptr;
    QLineEdit* eTerm = nullptr;
    QLineEdit* eEndDisplay = nullptr;
    QLineEdit* eContractEnd = nullptr;
    QLineEdit* eActualTerm = nullptr;
    QLineEdit* eOwnAfter = nullptr;
    QLineEdit* eLoan = nullptr;
    QLabel* lblLoanUnit = nullptr;     // the currency of "Сума"
    QLabel* lblActiveUnit = nullptr;   // and of "Активна сума"
    QLabel* lblCurrencyNote = nullptr; // a contract whose figures stayed in leva
    QLineEdit* eActiveAmount = nullptr;
    std::array<QLineEdit*, 4> eRate{};
    std::array<QLabel*, 4> lblUnit{};
    std::array<QComboBox*, 4> cbWay{};
    std::array<QLineEdit*, 4> eChargeSum{};
    std::array<QLineEdit*, 3> eMinimum{};
    std::array<QLabel*, 3> lblMinApplied{};
    QLineEdit* ePenaltyDays = nullptr;
    QLineEdit* eSumAll = nullptr;
    QLineEdit* ePeriods = nullptr;
    QPlainTextEdit* mDescription = nullptr;
    QComboBox* cbBrand = nullptr;
    QWidget* pnlTechnics = nullptr;
    QWidget* pnlVehicle = nullptr;
    QWidget* pnlItems = nullptr;
    QGroupBox* gbTemplates = nullptr;
    QLineEdit* eItemDescription = nullptr;
    QLineEdit* eItemValue = nullptr;
    QTableView* gridItems = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblAuthor = nullptr;
    QPushButton* btnSign = nullptr;
    QPushButton* btnRedeem = nullptr;
    QPushButton* btnDefault = nullptr;
    QPushButton* btnProlong = nullptr;
    QPushButton* btnContinue = nullptr;
    QPushButton* btnPartPay = nullptr;
    QPushButton* btnAddon = nullptr;
    QComboBox* cbDocType = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnROrder = nullptr;
    QPushButton* btnPOrder = nullptr;
    class TPhotosPage* tsPhotos = nullptr;   // "Снимки"
    TContractDocumentsPage* tsDocuments = nullptr;

    TDataSet* qContactInfo = nullptr;
    TDataSet* qContractPayments = nullptr;
    TDataSet* qContractAddons = nullptr;
    TDataSet* qContractItems = nullptr;

protected:
    bool Validate() override;
    bool BeforeSave() override;
    void AfterShow() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    bool CloseQuery(int result) override;

private:
    friend class TEditContractOps;
    friend class TContractDocumentsPage;
    struct NumberBinding {
        QLineEdit* editor;
        QString field;
        int decimals;   // -1: whole number
    };

    void buildUi();
    QWidget* buildClientGroup();
    QWidget* buildSubjectPage();
    QWidget* buildPaymentsPage();
    QWidget* buildOtherPage();
    QWidget* buildBottom();
    void bindNumber(QLineEdit* e, const QString& field, const QString& label, int decimals);
    void showNumbers(QLineEdit* except = nullptr);
    void numberEdited(const NumberBinding& b, const QString& text);

    // Reactions to the record.
    void recordChanged();                        // the whole record
    void fieldChanged(const QString& field);     // one field written
    void updateClientLabel();
    void updateStatus();
    void updatePanels();
    void updateUnits();
    void updateActiveAmountVisible();
    void updateCharges();
    void updateMinimums();
    void updateActions();
    void itemsChanged();
    bool subjectEnabled() const;
    void setSubjectEnabled(bool on);
    bool activeEqualsLoan() const;

    void setField(const QString& field, const QVariant& value);
    QVariant field(const QString& field) const;
    bool postContract();
    QString m_numberNotice;   // told after the save when the proposed number was taken meanwhile
    QMenu* m_receiptMenu = nullptr;
    void showTemplatesMenu(int category, QToolButton* button);
    void brandLeft();
    void putContractBoard();
    void putROrderBoard();

    Tdm* m_dm;
    int m_currentId = 0;
    bool m_inserted = false;
    bool m_savedOnce = false;
    bool m_editMode = false;
    bool m_subjectEnabled = true;
    bool m_updating = false;
    int m_proposedNo = 0;
    QList<NumberBinding> m_numbers;
    TDataSetModel* m_itemsModel = nullptr;
    QList<QWidget*> m_slot3, m_slot4;
    QLabel* lblDescription = nullptr;
    QLabel* lblLastPaid = nullptr;
    QWidget* m_activeRow = nullptr;
    QWidget* m_endOpen = nullptr;
    QWidget* m_endClosed = nullptr;
    std::vector<std::pair<QLineEdit*, std::function<QString()>>> m_views;   // computed read-only values
    QString m_interestDays, m_ownSalePrice;
    std::vector<TTaxRow> m_taxRows;
};
