#pragma once
#include "grid/IBGridForm.h"

class QComboBox;
class TDataSet;
class Tdm;

// "Лихви и такси": the tariff ladder of one kind of charge and one kind of
// pledge, chosen on the filter panel; "Нов" and "Редакция" open TfrmEditTax.
class TfrmTaxes : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmTaxes(Tdm* dm, QWidget* parent = nullptr);

    // Opens the register modally. The caller checks the administrative access first.
    static void Execute(Tdm* dm, QWidget* parent = nullptr);

    TDataSet* qTaxes = nullptr;
    QComboBox* cbTaxType = nullptr;    // "Лихва / такса:"
    QComboBox* cbItemType = nullptr;   // "Тип залог:"

    int TaxType() const;
    int ItemType() const;

    void PrepareQuery() override;
    void InsertRecord() override;
    void EditRecord() override;

protected:
    void FirstShow() override;

private:
    void openEditor(const QString& mode);
};
