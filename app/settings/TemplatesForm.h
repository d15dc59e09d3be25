#pragma once
#include "grid/IBGridForm.h"
#include "ui/BaseDBEditForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class Tdm;

// The categories of pledge templates (ITEM_CATEGORY 1..4; 0 shows "-няма-").
QString TemplateCategoryText(int category);

// "Шаблони на залози": ready descriptions of typical pledges, by category,
// offered by the template buttons of the contract and credit windows.
class TfrmTemplates : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmTemplates(Tdm* dm, QWidget* parent = nullptr);

    TDataSet* qTemplates = nullptr;
    QTabBar* tabCategories = nullptr;   // "Всички", "Ценности", "GSM", "Техника", "Други"
    QLabel* lblStatus = nullptr;        // " Запис № %d от общо %d"

    void PrepareQuery() override;
    void InsertRecord() override;
    void EditRecord() override;
    void UpdateActions() override;

private:
    void openEditor(const QString& caption);
    Tdm* m_tdm;
};

// "Шаблони за залог [нов]" / "[редакция]": one template of the register's dataset.
class TfrmEditTemplate : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    TfrmEditTemplate(Tdm* dm, TDataSet* ds, QWidget* parent = nullptr);

    QComboBox *cbCategory = nullptr, *cbBrand = nullptr;
    QLineEdit *eName = nullptr, *eOwnDays = nullptr;
    QPlainTextEdit* mText = nullptr;
    QPushButton* btnPos = nullptr;      // "->": puts "{pos}" at the caret

protected:
    bool Validate() override;
};
