#pragma once
#include "ui/BaseDBEditForm.h"

#include <array>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class Tdm;

// One item of a credit's security: description, brand and valuation. Works
// on the credit window's items (a row appended at opening); the templates of
// the pledge kinds fill the description.
class TfrmEditCreditItems : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    TfrmEditCreditItems(Tdm* dm, TDataSet* items, int creditId, QWidget* parent = nullptr);

    // Inserts the template's description at the cursor ("{pos}" marks where
    // the cursor goes) and takes its brand.
    void ApplyTemplate(int templateId);
    // The templates of a category (id, name), ordered by name.
    QList<std::pair<int, QString>> Templates(int category) const;

    QPlainTextEdit* mDescription = nullptr;   // "Описание на стоките по заема"
    QComboBox* cbBrand = nullptr;             // "Марка"
    QLineEdit* eItemPrice = nullptr;          // "Оценка"
    std::array<QToolButton*, 4> btnTemplates{};

protected:
    bool Validate() override;

private:
    Tdm* m_dm;
    int m_creditId;
};
