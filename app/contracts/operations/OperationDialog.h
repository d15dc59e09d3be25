#pragma once
#include "ui/BaseForm.h"

#include <QDate>
#include <functional>

class QCheckBox;
class QDateEdit;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TBaseDM;

// The frame of the dialogs of the contract operations: a body of captioned
// values on the left, a tip panel on the right, the print box and "ОК" /
// "Отказ" at the bottom. The dialogs only compute and return values; the
// entry window writes them.
class TfrmOperationDialog : public TfrmBaseForm {
    Q_OBJECT
public:
    TfrmOperationDialog(TBaseDM* dm, const QString& title, QWidget* parent = nullptr);

    // Shows the dialog modally; tests install ExecHook to fill and answer it.
    int Run();
    static std::function<int(TfrmOperationDialog&)> ExecHook;

    QPushButton* btnOk = nullptr;
    QPushButton* btnCancelOp = nullptr;
    QCheckBox* chkPrint = nullptr;   // nullptr for the default, which prints nothing

protected:
    // A read-only value with its caption; returns the edit.
    QLineEdit* addValue(const QString& caption, QWidget** row = nullptr);
    QDateEdit* addDate(const QString& caption, bool editable);
    void addWidgetRow(const QString& caption, QWidget* w, QWidget** row = nullptr);
    void addTip(const QString& title, const QString& text);
    QCheckBox* addPrintBox(const QString& caption, const QString& configKey);
    void addBottom(QWidget* w);
    // Stores the print box in the configuration (OK only).
    void done(int result) override;

    TBaseDM* m_dm;
    QFormLayout* m_form = nullptr;
    QVBoxLayout* m_tips = nullptr;
    QVBoxLayout* m_bottom = nullptr;
    QString m_printKey;
};

// Money with two decimals, read-only boxes right-aligned.
QString OpMoney(double v);
// Shows or hides a row made with addValue(..., &row) together with its caption.
void ShowOpRow(QWidget* w, bool on);
