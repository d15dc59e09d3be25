#pragma once
#include "grid/IBGridForm.h"

#include <QTimer>

class Tdm;
class QLineEdit;
class QPushButton;

// The clients register "Клиенти" on the data module's qClients: the client
// card file with its payer colours, quick search, picking mode for the
// windows that need a client, and "Нов Заем" for the current client.
class TfrmClients : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmClients(Tdm* dm, QWidget* parent = nullptr);

    QAction* actnNewContract = nullptr;   // "Нов Заем"
    QAction* actnNewBlank = nullptr;      // "Нова Бланка"
    QAction* actnQuickSearch = nullptr;   // toggle "Търсене"
    QAction* actnSearch = nullptr;        // "Търси"
    QAction* actnSearchNext = nullptr;    // "Следващ"
    QToolButton *btnNewContract = nullptr, *btnNewBlank = nullptr, *btnQuickSearch = nullptr;
    QLineEdit* eSearch = nullptr;
    QTimer SearchTimer;                   // 400 ms after the last key

    // The timer's work: moves to the first (or, in next-mode, the following) matching row.
    void RunQuickSearch();
    bool NextMode() const { return m_nextMode; }

    // When set, the record dialog is run through this instead of exec() (tests).
    std::function<int(class TfrmEditClient&)> ExecDialog;

    bool RefuseDelete() override;
    void BeforeDelete() override;
    void BuildToolbar() override;
    void UpdateActions() override;
    void InsertRecord() override;
    void EditRecord() override;
    void LoadSettings() override;
    void SaveSettings() override;

protected:
    void AfterShow() override;

private:
    void runDialog();
    void showQuickSearch(bool on);
    Tdm* m_tdm;
    bool m_nextMode = false;
};
