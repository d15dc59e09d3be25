#pragma once
#include "ui/YesNoDialog.h"

#include <QList>
#include <QPair>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QWidget;
class Tdm;

// "Настройки": the shop's own configuration values (APP_CONFIG) on six pages.
// Every value is read when the window opens; OK checks all of them first and
// only then writes every key in one unit of work, so a refused OK leaves the
// stored settings exactly as they were.
class TfrmClientData : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmClientData(Tdm* dm, QWidget* parent = nullptr);

    // Opens the window modally; true when it was stored. The caller checks the right first.
    static bool Execute(Tdm* dm, QWidget* parent = nullptr);

    // A further page (another subject's settings) goes after the six pages.
    QWidget* AddPage(const QString& title);

    QTabWidget* Pages = nullptr;
    QWidget *tsGeneral = nullptr, *tsFinance = nullptr, *tsContract = nullptr, *tsDocuments = nullptr,
            *tsExport = nullptr, *tsUpload = nullptr;

    // "Общи": the shop's name and address, the whole shop's (the database)
    QLineEdit *eCompany = nullptr, *eCity = nullptr, *eAddress = nullptr, *eSite = nullptr;
    QLineEdit* eCompanyCity = nullptr;
    QComboBox* cbDefaultItemType = nullptr;
    QLineEdit *eVideoUrl = nullptr, *eMakerUrl = nullptr, *eProductUrl = nullptr, *eSocialUrl = nullptr;
    // "Финансови"
    QLineEdit *eOwnAfterDays = nullptr, *eVat = nullptr;
    QComboBox *cbPOrder = nullptr, *cbROrder = nullptr;
    // the shop's currency of account: chosen here while the shop has no
    // money of its own yet; a shop with data goes over through its own action
    QComboBox* cbCurrency = nullptr;
    struct MinimumPair {
        QRadioButton *rbAmount = nullptr, *rbPercent = nullptr;
        QLineEdit *eAmount = nullptr, *ePercent = nullptr;
    };
    MinimumPair MinInterest, MinFee, MinManagement;
    // "Договор / Билет"
    QComboBox *cbContractType = nullptr, *cbSheetType = nullptr, *cbNumCopies = nullptr, *cbNoNotice = nullptr;
    QCheckBox *chkDeclaration = nullptr, *chkCurrentAddress = nullptr;
    QLineEdit *eLogoFile = nullptr, *eInfo1 = nullptr, *eInfo2 = nullptr, *eInfo3 = nullptr, *eSiteAddress = nullptr,
              *eSitePhone = nullptr;
    // "Документи"
    QComboBox *cbPOrderSheet = nullptr, *cbROrderSheet = nullptr, *cbSaleNoteVat = nullptr;
    QLineEdit *eRONumber = nullptr, *ePONumber = nullptr, *eSaleNoteNumber = nullptr, *eBulstat = nullptr,
              *eVatNum = nullptr, *eManager = nullptr;
    // "Експорт и Обобщаване"
    QLineEdit *eBranchCode = nullptr, *eCentralMail = nullptr, *eCsvColumn = nullptr, *eCsvRow = nullptr;
    QComboBox* cbDrive = nullptr;
    QCheckBox* chkHeadOffice = nullptr;   // the head office's entries are shown
    // "Качване" (upload of the register pages)
    QLineEdit *eUrl = nullptr, *eUploadField = nullptr, *eKeyField = nullptr, *eKeyValue = nullptr,
              *eContextField = nullptr;

    // The removable media offered for the floppy export: (mount folder, shown text).
    static QList<QPair<QString, QString>> RemovableDrives();
    // Tests and unattended runs answer the logo file dialog here.
    static std::function<QString()> LogoDialogHook;

    void LoadValues();
    // Checks every value (the message, page and focus of the first that fails);
    // true when all pass.
    bool CheckValues();
    // The keys and texts OK writes, in the order written; keys left as they are are absent.
    QList<QPair<QString, QString>> ValuesToStore() const;
    // CheckValues, then every key in one unit of work and the data module's minimums.
    bool StoreValues();

private:
    QWidget* buildGeneral();
    QWidget* buildFinance();
    QWidget* buildContract();
    QWidget* buildDocuments();
    QWidget* buildExport();
    QWidget* buildUpload();
    MinimumPair minimumGroup(QWidget* parent, const QString& title, const QString& hint, class QVBoxLayout* into);
    void enablePair(const MinimumPair& p, bool allowed);
    bool fail(const QString& text, QWidget* page, QWidget* focus);
    void logoLeft();
    void chooseLogo();

    Tdm* m_dm;
    bool m_useInterest3 = false;
    QString m_loadedKey;
};
