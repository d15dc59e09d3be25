#pragma once
#include "grid/IBGridForm.h"

#include <QDate>
#include <QHash>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolButton;
class Tdm;

// The invoices register "Фактури": every invoice with its state, period,
// client and personal-number filters, quick search and the invoice window.
class TfrmInvoices : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmInvoices(Tdm* dm, QWidget* parent = nullptr);

    TDataSet* qInvoices = nullptr;
    QTabBar* tcState = nullptr;
    QDateEdit* dtFrom = nullptr;
    QDateEdit* dtTo = nullptr;
    QLineEdit* eClient = nullptr;
    QLineEdit* eEGN = nullptr;
    QLabel* lblRecord = nullptr;
    QWidget* pnlSearch = nullptr;
    QComboBox* cbSearchField = nullptr;
    QLineEdit* eSearch = nullptr;
    QPushButton *btnSearch = nullptr, *btnSearchNext = nullptr;
    QAction* actnQuickSearch = nullptr;

    // Overwrites both period fields and reloads; today can be passed in to get a repeatable
    // period.
    void QuickPeriod(int which, const QDate& today = QDate::currentDate());
    // fromNext continues after the current match; the result tells whether a row was found.
    bool QuickSearch(bool fromNext);

    void PrepareQuery() override;
    void RefreshData() override;
    // The total of every invoice in the register, by its key (kept after each refresh).
    double InvoiceTotal(int id) const { return m_totals.value(id, 0); }
    void RemoveFilter() override;
    void InsertRecord() override;
    void EditRecord() override;
    void BeforeDelete() override;
    void BuildToolbar() override;
    void ProcessCallParams() override;
    void LoadSettings() override;
    void SaveSettings() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void runInvoice(bool isNew);
    void recordChanged();

    Tdm* m_tdm;
    // True until the first showing has started loading the rows.
    bool m_first = true;
    bool m_searchArmed = false;
    // Null until the first toolbar build, then reused.
    QToolButton* m_btnQuickSearch = nullptr;

private:
    void updateTotals();
    QHash<int, double> m_totals;
};
