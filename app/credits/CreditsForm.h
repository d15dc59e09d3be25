#pragma once
#include "grid/IBGridForm.h"

#include <QColor>
#include <QDate>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableView;
class Tdm;

namespace CreditsRegister {
// The row colour of a credit by its status; invalid for a null status.
// dueDate: the end of the term of the credit's open loan that ends first (an
// active credit is red once today is after it, as "За приключване" lists it).
QColor RowColor(const QVariant& status, const QDate& dueDate, const QDate& today, const QColor& window);
}

// The credits register "Кредити": every consumer credit with its client, the
// items, loans and returns of the current one, period, name and state
// filters, and the door to the credit window.
class TfrmCredits : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmCredits(Tdm* dm, QWidget* parent = nullptr);
    ~TfrmCredits() override;

    // The credit window; tests replace it. Arguments: credit id (0 = new); true when saved.
    static std::function<bool(Tdm*, int, QWidget*)> OpenEntry;

    TDataSet* qCredits = nullptr;
    TDataSet* qItems = nullptr;
    TDataSet* qLoans = nullptr;
    TDataSet* qReturns = nullptr;

    QTabBar* tcStatus = nullptr;
    QDateEdit* dtFrom = nullptr;
    QDateEdit* dtTo = nullptr;
    QLineEdit* eClient = nullptr;
    QLineEdit* eEGN = nullptr;
    QLineEdit* eAddress = nullptr;
    QComboBox* cbBranch = nullptr;    // "Обект" (a head office only)
    QPushButton *btnToday = nullptr, *btnYesterday = nullptr, *btnWeek = nullptr, *btnMonth = nullptr;
    QLabel* lblRecord = nullptr;
    QLabel* lblActiveSum = nullptr;
    QLabel* lblGoodsSum = nullptr;
    QPlainTextEdit* mRemarks = nullptr;
    QTableView *gridItems = nullptr, *gridLoans = nullptr, *gridReturns = nullptr;

    bool PeriodValid() const;
    void SetPeriod(const QDate& from, const QDate& to, bool refresh = true);
    void QuickPeriod(int which, const QDate& today = QDate::currentDate());
    void UpdateSums();
    QList<TSumLine> SumsUnderGrid() override;
    double ActiveSum() const { return m_activeSum; }
    double GoodsSum() const { return m_goodsSum; }

    void PrepareQuery() override;
    void RefreshData() override;
    void InsertRecord() override;
    void EditRecord() override;
    void DeleteRecord() override;
    bool RefuseDelete() override;
    void BeforeDelete() override;
    void UpdateActions() override;

protected:
    void AfterShow() override;
    void showEvent(QShowEvent* e) override;

private:
    void buildFilterPanel();
    void buildBottom();
    void recordChanged();
    void runEntry(int creditId);

    Tdm* m_tdm;
    bool m_periodApplied = false;
    double m_activeSum = 0, m_goodsSum = 0;
    QDate m_today;
};
