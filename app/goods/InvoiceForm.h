#pragma once
#include "money/GoodsFigures.h"
#include "ui/BaseDBEditForm.h"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;
class Tdm;

// The invoice window " Фактуриране": the head of an invoice, its lines, the
// VAT rate and the legal remarks; the invoice, its lines and the sale it was
// made for are written together, and the invoice prints as "invoice2007".
class TfrmInvoice : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    explicit TfrmInvoice(Tdm* dm, QWidget* parent = nullptr);

    // Opens on the register's current row (insert or edit state); false when
    // no invoice can be made (the shop has no VAT rate).
    bool OpenInvoice(TDataSet* ds);

    // Tests answer the window instead of the operator.
    static std::function<int(TfrmInvoice&)> ExecHook;
    int Run();

    void AddLine(const QString& text, const QString& meas, double qty, double price);
    bool DeleteLine(int row);
    Goods::TInvoiceSums Sums() const;
    double Rate() const { return m_rate; }
    bool SaveInvoice();   // "OK": validate, write, close
    bool Print();
    int WorkingId() const { return m_workingId; }

    QLineEdit* eNumber = nullptr;
    QDateEdit* dtIDate = nullptr;
    QComboBox* cbPlace = nullptr;
    QComboBox* cbState = nullptr;
    QCheckBox* chkNotice = nullptr;
    QComboBox* cbNoticeType = nullptr;
    QLineEdit* eInvoiceNumber = nullptr;
    QDateEdit* dtNoticeDate = nullptr;
    QComboBox* cbClient = nullptr;
    QComboBox* cbCompany = nullptr;
    QLineEdit* eDanNum = nullptr;
    QLineEdit* eBulstat = nullptr;
    QComboBox* cbCity = nullptr;
    QComboBox* cbAddress = nullptr;
    QComboBox* cbMol = nullptr;
    QTableWidget* gridLines = nullptr;
    QPushButton *btnAddLine = nullptr, *btnDelLine = nullptr;
    QLabel *lblSumCaption = nullptr, *lblVatCaption = nullptr, *lblSum = nullptr, *lblVat = nullptr, *lblTotal = nullptr;
    QTabWidget* pages = nullptr;
    QComboBox* cbReceiver = nullptr;
    QLineEdit* eLkNo = nullptr;
    QDateEdit* dtPublished = nullptr;
    QComboBox* cbMvr = nullptr;
    QComboBox* cbCreator = nullptr;
    QLineEdit* eLaNumber = nullptr;
    QDateEdit* dtLaDate = nullptr;
    QRadioButton *rbCash = nullptr, *rbBank = nullptr;
    QComboBox* cbAccount = nullptr;
    QLineEdit* eBank = nullptr;
    QLineEdit* eCode = nullptr;
    QDateEdit* dtSellDate = nullptr;
    QLineEdit* eRate = nullptr;
    QCheckBox *chkRequested = nullptr, *chkNonCharge = nullptr, *chkNewVehicle = nullptr;
    QLineEdit *eRvDetails = nullptr, *eNvDetails = nullptr;
    QLineEdit *eDistEik = nullptr, *eDistVat = nullptr, *eDistCash = nullptr;
    QPushButton* btnPrint = nullptr;
    QCheckBox* chkCopy = nullptr;

protected:
    bool Validate() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void loadClients();
    bool m_clientsLoaded = false;
    void build();
    void fillLists();
    void loadLines();
    void updateTotals();
    bool rateLeft();
    void noticeToggled();
    void payToggled();
    void cityLeft(QComboBox* cb, bool ask);
    void creatorLeft();
    void writeHead();
    std::vector<Goods::TInvoiceLine> lines() const;
    bool fail(const QString& text, QWidget* focus, int page = -1);

    Tdm* m_dm;
    int m_workingId = 0;
    bool m_isNew = false;
    bool m_fromGoods = false;
    QVariant m_goodsId;
    double m_goodsGross = -1;   // what the sold goods brought, when the invoice is for them
    double m_rate = 0;
    QString m_configRate;
    bool m_loading = false;
};
