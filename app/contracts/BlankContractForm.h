#pragma once
#include "contracts/BlankContract.h"
#include "ui/BaseForm.h"

#include <array>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class Tdm;

// "Заложен билет [бланка]": a pawn ticket filled in and printed for the
// client without storing a contract. Every value left empty prints as a
// dotted line for handwriting. Nothing of it is written to the contracts.
class TfrmBlankContract : public TfrmBaseForm {
    Q_OBJECT
public:
    explicit TfrmBlankContract(Tdm* dm, QWidget* parent = nullptr);

    // Opens the form modally; a client id above 0 fills the client's fields.
    static void Execute(Tdm* dm, int clientId, QWidget* parent = nullptr);

    void FillClient(int clientId);
    TBlankContract Values() const;
    bool Print();

    QLineEdit *eName = nullptr, *eEgn = nullptr, *eCity = nullptr, *eAddress = nullptr, *ePhone = nullptr,
              *ePassNo = nullptr, *ePassIssuer = nullptr, *ePassCity = nullptr, *ePassDate = nullptr;
    QPlainTextEdit* mDescription = nullptr;
    QLineEdit *eLoan = nullptr, *eTerm = nullptr, *eOwnDays = nullptr, *eSumTotal = nullptr;
    std::array<QLineEdit*, 3> eRate{}, eAmount{};
    std::array<QComboBox*, 3> cbWay{};
    std::array<QLabel*, 3> lblCharge{};
    std::array<QToolButton*, 3> btnCopy{};
    QLabel *lblSumAll = nullptr, *lblEnd = nullptr;
    // the entry window's subject page: the number the contract would get, the
    // pledge's kind and fields, the overdue fee's slot, templates, tariff
    // proposals when "Сума" is left, and the towns of the register
    QLabel* lblContractNo = nullptr;
    QComboBox* cbItemType = nullptr;
    QWidget *pnlTechnics = nullptr, *pnlAuto = nullptr;
    QComboBox* cbBrand = nullptr;
    QLineEdit *eModel = nullptr, *eYear = nullptr, *eSerNum = nullptr;
    QLineEdit *eRegNo = nullptr, *eChassis = nullptr, *eMotor = nullptr, *eLoad = nullptr, *eTires = nullptr, *eMileage = nullptr;
    QLineEdit* eItemStatus = nullptr;
    QComboBox* cbStorage = nullptr;
    QLineEdit* eRate4 = nullptr;
    QComboBox* cbWay4 = nullptr;
    QToolButton *btnCities = nullptr, *btnPassCities = nullptr;
    class QGroupBox* gbTemplates = nullptr;
    // The template of GOODS_TEMPLATES into the description (and its days and brand).
    void ApplyTemplate(int templateId);
    // The tariff's rates for the loan and the kind of pledge (leaving "Сума").
    void ProposeRates();
    QToolButton* btnCopyTotal = nullptr;
    QPushButton *btnPickClient = nullptr, *btnPrint = nullptr, *btnExit = nullptr;

    // The client register in picking mode (the main window sets it; tests answer it).
    static std::function<int()> PickClient;

protected:
    bool CloseQuery(int result) override;

private:
    void recompute(bool fillEmpty);
    void showKind();
    void fillTowns();
    Tdm* m_dm;
    QDateTime m_time;
    bool m_changed = false;
    bool m_printed = false;
    bool m_updating = false;
};

class TBaseMainForm;
// "Бланка" of the main window and "Нова Бланка" of the clients windows.
void InstallBlankContractAction(TBaseMainForm* mainForm, Tdm* dm);
