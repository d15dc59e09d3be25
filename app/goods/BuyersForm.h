#pragma once
#include "grid/IBGridForm.h"

class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class Tdm;

// The buyers register "Купувачи": the people obtained goods were sold to,
// edited in place, searched quickly, and picked by the goods window.
class TfrmBuyers : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmBuyers(Tdm* dm, QWidget* parent = nullptr);

    // Opens the register modally to pick a buyer; the buyer's id or -1.
    static int PickBuyer(Tdm* dm, int currentId, QWidget* parent);

    TDataSet* qBuyers = nullptr;
    QWidget* pnlSearch = nullptr;
    QLineEdit* eSearch = nullptr;
    QPushButton *btnSearch = nullptr, *btnSearchNext = nullptr;
    QAction* actnQuickSearch = nullptr;

    bool QuickSearch(bool fromNext);
    bool RefuseDelete() override;
    void UpdateActions() override;
    void BuildToolbar() override;
    void LoadSettings() override;
    void SaveSettings() override;

private:
    Tdm* m_tdm;
    QTimer* m_searchTimer = nullptr;
    QToolButton* m_btnQuickSearch = nullptr;
};
