#pragma once
#include "grid/IBGridForm.h"

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class Tdm;

// "Операции с касата": the manual movements of the cash book for one day,
// on the data module's shared cash dataset. "Внасяне" and "Изнасяне" add a
// movement of today; edit and delete change past days too, and then the
// start balances after the day are rebuilt in the same unit of work.
class QCheckBox;

class TfrmCashList : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmCashList(Tdm* dm, QWidget* parent = nullptr);

    QAction* actnCashAdd = nullptr;   // "Внасяне"
    QAction* actnCashSub = nullptr;   // "Изнасяне"
    QToolButton *btnCashAdd = nullptr, *btnCashSub = nullptr;
    QDateEdit* dtDay = nullptr;       // "За дата"
    QPushButton *btnToday = nullptr, *btnYesterday = nullptr, *btnRefresh = nullptr;
    QPlainTextEdit* mNotes = nullptr; // the comments panel: NOTES of the current movement
    QLabel* lblBalance = nullptr;     // the day's start and end cash
    QCheckBox* chkLeva = nullptr;     // "в лева" (a euro shop): a day before the change as it was kept
    ~TfrmCashList() override;

    // "Внасяне" (1) / "Изнасяне" (2): a new movement of today through TfrmEditCash.
    void NewEntry(int opcode);
    void ShowDay(const QDate& day);

    // When set, the entry dialog is run through this instead of exec() (tests).
    std::function<int(class TfrmEditCash&)> ExecDialog;

    void PrepareQuery() override;
    void RefreshData() override;
    void ProcessCallParams() override;
    void BuildToolbar() override;
    void EditRecord() override;
    void DeleteRecord() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    int runDialog(class TfrmEditCash& dlg);
    void afterDialog(int result);
    void showNotes();
    void showBalance();
    Tdm* m_tdm;
};
