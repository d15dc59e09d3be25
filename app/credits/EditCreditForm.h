#pragma once
#include "CreditDocuments.h"
#include "ui/BaseDBEditForm.h"

#include <functional>

class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TDataSetModel;
class Tdm;

// The credit window "Заем": one credit with its client, items, loans and
// returns, carried through signing, repayment, completion and default. Every
// operation collects its input in a dialog first, then writes the credit and
// all its rows in one unit of work. "Запис" keeps the window open.
class TfrmEditCredit : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    explicit TfrmEditCredit(Tdm* dm, QWidget* parent = nullptr);
    ~TfrmEditCredit() override;

    // The register and the main window open the window here: creditId 0
    // makes a new credit. True when it was saved at least once.
    static bool Execute(Tdm* dm, int creditId, QWidget* parent = nullptr);
    // One credit (parameter ID) with its client's columns and its own statements.
    static TDataSet* NewCreditDataSet(Tdm* dm, QObject* owner);
    // Hands the record (insert or edit state) over and runs the opening steps.
    void OpenCredit(TDataSet* ds);

    // The clients register in picking mode (the main window sets it); 0 for none.
    std::function<int()> PickClient;
    static std::function<int()> DefaultPickClient;

    int CurrentId() const { return m_currentId; }
    bool SavedOnce() const { return m_savedOnce; }
    bool EditingMode() const { return m_editMode; }
    int Status() const;
    QList<TCreditLoanRow> Loans() const;

    // Actions of the window (false when refused or cancelled).
    bool SaveCredit();          // "Запис"
    bool Sign();                // "Подписан"
    bool Default();             // "Неиздължил се"
    bool Complete();            // "Приключен"
    bool PartialReturn();       // "Част.Връщ." and adding a return
    bool AddItem();
    bool AddLoan();
    bool DeleteItem();
    bool DeleteLoan();
    bool DeleteReturn();
    bool EnterEditMode();       // "Режим редакция"
    void ChooseClient();        // "Картотека Клиенти"
    bool SetClient(int clientId);
    bool Preview();             // "Преглед": save, then the credit contract
    // The cash orders, from what the database holds: a loan's expense order
    // ("Разх. Ордер") and a repayment's receipt order ("Прих. Ордер"), printed
    // after each pay-out and repayment and again on demand.
    bool PrintLoanOrder(int loanId);
    bool PrintReturnReceipt(int poNumber);

    TDataSet* qItems = nullptr;
    TDataSet* qLoans = nullptr;
    TDataSet* qReturns = nullptr;
    TDataSet* qContactInfo = nullptr;

    QLabel *lblClientName = nullptr, *lblEgn = nullptr, *lblCity = nullptr, *lblAddress = nullptr, *lblPassNo = nullptr,
           *lblPassIssuer = nullptr, *lblPassCity = nullptr;
    QListWidget* lstContacts = nullptr;
    QPushButton *btnClients = nullptr, *btnEditMode = nullptr;
    QGroupBox* gbSigning = nullptr;
    QLineEdit* eCreditNo = nullptr;
    QDateTimeEdit* eCreditTime = nullptr;
    QLineEdit* eContractEnd = nullptr;
    QLabel* lblContractEnd = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblAuthor = nullptr;
    QPushButton *btnDefault = nullptr, *btnSign = nullptr, *btnComplete = nullptr, *btnPartReturn = nullptr;
    QPlainTextEdit* mRemarks = nullptr;
    QPushButton* btnPreview = nullptr;
    QTableView *gridItems = nullptr, *gridLoans = nullptr, *gridReturns = nullptr;
    QPushButton *btnAddItem = nullptr, *btnDelItem = nullptr, *btnAddLoan = nullptr, *btnDelLoan = nullptr,
                *btnAddReturn = nullptr, *btnDelReturn = nullptr;
    QPushButton *btnROrder = nullptr, *btnPOrder = nullptr;

protected:
    bool Validate() override;
    bool BeforeSave() override;
    void AfterShow() override;

private:
    void buildUi();
    // Runs the changes and the save of the credit with all its rows in one
    // unit of work; a failure leaves the window as before.
    bool writeCredit(const std::function<void()>& changes);
    void fillDefaults();
    void setField(const QString& name, const QVariant& v);
    QVariant field(const QString& name) const;
    bool stored() const;
    bool confirmDelete(TDataSet* ds);
    void loanCalc(const TDataSet& ds, const QVariantList& row, QVariantList& calc);
    void writeFullRepayment(const TCreditFullRepayment& fig, const QDate& endDate, const QDate& returnDate, int poNumber);
    // Every open loan repaid on the cash date and the credit closed, one receipt order for it all.
    bool repayInFull(const TCreditFullRepayment& fig, const QDate& endDate, const QDate& cashDate);
    // Numbers the loans without an expense order (all, or those of `only`)
    // inside the open unit; the ids numbered.
    QList<int> numberLoans(const QList<int>& only);
    TCreditPaperHead paperHead() const;
    void updateOrderButtons();
    bool printBoard(const TBoard& board, const QString& key, const QDate& issued);
    void deleteStockGoods();
    bool goodsGone() const;
    void putBoard();
    void refreshView();

    Tdm* m_dm;
    int m_currentId = 0;
    int m_proposedNo = 0;
    bool m_savedOnce = false;
    bool m_editMode = false;
    bool m_inserted = false;
    QString m_numberNotice;
};
