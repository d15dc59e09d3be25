#pragma once
#include "ui/BaseDBEditForm.h"

class QComboBox;
class QLabel;
class QLineEdit;

// "Редакция на лихва/такса": one step of a tariff ladder, the current record
// of the tariffs dataset (in edit or insert state). The kind of charge decides
// which ways of charging are offered.
class TfrmEditTax : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    // taxType 0: the kind of charge of the record.
    explicit TfrmEditTax(TDataSet* ds, int taxType = 0, QWidget* parent = nullptr);

    QLineEdit* eFromRange = nullptr;     // "Сума от"
    QLineEdit* eTaxValue = nullptr;      // "Размер"
    QLabel* lblUnit = nullptr;           // "%" or "лв"
    QComboBox* cbPeriodType = nullptr;   // "Тип"
    QComboBox* cbItemType = nullptr;     // "Вид залог"

protected:
    bool Validate() override;
    void showEvent(QShowEvent* e) override;

private:
    void bindNumber(QLineEdit* edit, const QString& field, const QString& label);
    bool checkNumber(QLineEdit* edit, const QString& field);
    void updateUnit();
    int m_taxType;
};
