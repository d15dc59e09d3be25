#pragma once
#include "grid/IBGridForm.h"

#include <QColor>
#include <QDate>
#include <array>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QTabBar;
class QToolButton;
class Tdm;

namespace ObtainedGoodsRegister {
// The row colour by state: scrapped grey, sold the window colour, on stock red.
QColor RowColor(bool scrapped, bool sold, const QColor& window);
// "Stoki_dd-mm-yyyy_dd-mm-yyyy.xml" with only the dates that are set.
QString ExportFileName(const QDate& from, const QDate& to);
}

// The obtained goods register "Регистър на извършените продажби": the pledges
// of defaulted contracts and credits, on stock, sold or scrapped, with the
// money of each sale and the stock and sales totals.
class TfrmObtainedGoods : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmObtainedGoods(Tdm* dm, QWidget* parent = nullptr);
    ~TfrmObtainedGoods() override;

    // The goods window; tests replace it. Arguments: the register, the row's dataset, new row.
    static std::function<void(TfrmObtainedGoods*, TDataSet*, bool)> OpenEntry;

    TDataSet* qObtainedGoods = nullptr;
    QTabBar* tcState = nullptr;
    QComboBox* cbDateKind = nullptr;
    QDateEdit* dtFrom = nullptr;
    QDateEdit* dtTo = nullptr;
    QComboBox* cbClient = nullptr;
    QComboBox* cbBranch = nullptr;   // "Обект" (a head office only)
    QToolButton* btnExport = nullptr;
    QAction *actnExpCSV = nullptr, *actnExpXML = nullptr, *actnExpUpload = nullptr;
    QLabel* lblRecord = nullptr;
    QWidget* pnlTotals = nullptr;
    QLabel* lblStockSum = nullptr;
    QLabel* lblSoldCaption = nullptr;   // says whether the sold goods are all or the period's
    QLabel* lblSoldSum = nullptr;

    // The shop's VAT rate as it is now: the register is kept open while the
    // rate may be set or changed in "Настройки".
    double Vat();
    void QuickPeriod(int which, const QDate& today = QDate::currentDate());
    void UpdateSums();
    QList<TSumLine> SumsUnderGrid() override;
    // The totals under the grid (read now when they are still to come).
    double StockSum();
    double SoldSum();
    // The current row's client filter by client id (0: none).
    void SetClientFilter(int clientId);

    void PrepareQuery() override;
    void RefreshData() override;
    void InsertRecord() override;
    void EditRecord() override;
    void DeleteRecord() override;
    void UpdateActions() override;
    void BuildToolbar() override;
    QString ExportFileName(TDataSet* ds) override;
    bool ExportInfo(TDataSet* ds, GridExport::NameValues& info) override;
    void LoadSettings() override;
    void SaveSettings() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildFilterPanel();
    void buildBottom();
    void recordChanged();
    void fillClients();

    Tdm* m_tdm;
    double m_vat = 0;
    bool m_obscure = false;
    bool m_firstShow = true;
    double m_stockSum = 0, m_soldSum = 0;
    bool m_sumsPending = false;
    std::array<int, 12> m_ix{};
    bool m_ixReady = false;
};
