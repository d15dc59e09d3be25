#pragma once
#include "ui/BaseDBEditForm.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class Tdm;

// One loan (tranche) of a credit: date, amount, term, rate and way of
// charging, with the figures it comes to today. Works on the credit window's
// loans (a row appended at opening).
class TfrmEditCreditLoan : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    TfrmEditCreditLoan(Tdm* dm, TDataSet* loans, int creditId, QWidget* parent = nullptr);

    QDateEdit* eLoanDate = nullptr;     // "Дата"
    QLineEdit* eAmount = nullptr;       // "Сума"
    QLineEdit* eTerm = nullptr;         // "Период"
    QLineEdit* eInterest = nullptr;     // "Лихва"
    QComboBox* cbInterestType = nullptr;// "Тип лихва"
    QLineEdit* eEndDisplay = nullptr;   // "Срок до дата"
    QLineEdit* eActualTerm = nullptr;   // "Изминали"
    QLineEdit* eInterestSum = nullptr;  // "Лихва бруто"
    QLineEdit* eOwnSalePrice = nullptr; // "Търсена сума"

    void UpdateFigures();

protected:
    bool Validate() override;

private:
    int m_creditId;
};
