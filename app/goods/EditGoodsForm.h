#pragma once
#include "ui/BaseDBEditForm.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class Tdm;

// The goods window: one obtained item described, priced, sold to a buyer or
// scrapped, with the papers of the sale (sale note, invoice, notice to the
// former owner) and the pay-out of what the sale brought above the debt.
class TfrmEditGoods : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    explicit TfrmEditGoods(Tdm* dm, QWidget* parent = nullptr);

    // Works on the register's current row (in edit or insert state).
    void OpenGoods(TDataSet* ds, double vatPercent);

    // Hooks tests answer instead of the windows they open; the main window sets
    // PickContract, ShowContract and PayOutCash (the contracts register and the
    // cash book's window are other subsystems').
    static std::function<int(Tdm*, QWidget*)> PickContract;               // contract id or -1
    static std::function<int(Tdm*, int, QWidget*)> PickBuyer;             // buyer id or -1
    static std::function<void(Tdm*, QWidget*)> ShowInvoices;              // the invoices register, "NEW" on the board
    static std::function<void(Tdm*, int, QWidget*)> ShowContract;         // the source contract
    // the cash book's window of the pay-out over the movement being inserted, which
    // runs alongside in its save; QDialog's result
    static std::function<int(Tdm*, TDataSet*, std::function<void()> alongside, QWidget*)> PayOutCash;
    static std::function<bool(QString&, QWidget*)> AskScrapRemarks;                 // "Бележки по бракуването"

    // The operations, as the buttons run them; false when stopped or refused.
    bool SaveGoods();
    bool EditMode();
    bool Scrap();
    bool PrintReceipt();
    bool MakeInvoice();
    bool PrintNotice();
    bool PayBack();
    bool ChooseContract();
    bool ChooseBuyer();
    bool LoadBuyerByEgn();
    void CalcPriceWithVat();
    // The difference owed to the former owner for the values in the window.
    double Difference() const;
    void UpdateButtons();

    QLineEdit* eContractNo = nullptr;
    QPushButton *btnPickContract = nullptr, *btnContract = nullptr;
    QToolButton* btnClientInfo = nullptr;
    QGroupBox* gbClient = nullptr;
    QLabel *lblClName = nullptr, *lblClEgn = nullptr, *lblClCity = nullptr, *lblClAddress = nullptr, *lblClPass = nullptr,
           *lblClIssuer = nullptr, *lblClPassCity = nullptr, *lblClPassDate = nullptr;
    QTableWidget* gridContacts = nullptr;
    QWidget* pnlItem = nullptr;
    QPlainTextEdit* mDescription = nullptr;
    QComboBox* cbBrand = nullptr;
    QPlainTextEdit* mItemStatus = nullptr;
    QPushButton* btnScrap = nullptr;
    QDateEdit* dtOwnDate = nullptr;
    QLineEdit* eMinSalePrice = nullptr;
    QLineEdit* eLoan = nullptr;
    QGroupBox* gbSale = nullptr;
    QDateEdit* dtSoldDate = nullptr;
    QLineEdit* eSoldPrice = nullptr;
    QPushButton* btnCalcVat = nullptr;
    QLineEdit* eSaleDoc = nullptr;
    QLineEdit* eBuyer = nullptr;
    QPushButton* btnBuyers = nullptr;
    QLineEdit* eBuyerEgn = nullptr;
    QPushButton* btnLoadEgn = nullptr;
    QComboBox* cbBuyerCity = nullptr;
    QLineEdit* eBuyerAddress = nullptr;
    QLabel* lblLeva = nullptr;   // the figures of a good that left the stock before the change to euro are leva
    QLineEdit* eRazlika = nullptr;
    QPushButton* btnPayBack = nullptr;
    QPlainTextEdit* mRemarks = nullptr;
    QPushButton *btnEditMode = nullptr, *btnReceipt = nullptr, *btnInvoice = nullptr, *btnNotice = nullptr;

protected:
    bool Validate() override;
    void LoadSettings() override;
    void SaveSettings() override;

private:
    void build();
    void loadRow();
    void priceEdited(QLineEdit* e, const QString& field);
    void soldPriceChanged();
    void readClient();
    void findBuyer();
    void copyBuyer(int buyerId);
    void cityLeft();
    void setSaleEnabled(bool on);
    bool preSave();
    bool postRow();
    void toggleClientInfo(bool show);
    QVariant f(const QString& name) const;
    void set(const QString& name, const QVariant& v);

    Tdm* m_dm;
    double m_vat = 0;
    bool m_saleDateFixed = false;
    int m_foundBuyer = 0;
    QVariant m_clientId;
};
