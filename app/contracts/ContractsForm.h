#pragma once
#include "ContractRow.h"
#include "money/ContractDues.h"
#include "grid/IBGridForm.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <array>
#include <functional>
#include <utility>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class Tdm;

// Pure rules of the contracts register, kept apart from the window for the tests.
namespace ContractsRegister {
// "Dokovori", "_" + "%2d-%2d-%4d" for each date that is set, ".xml".
QString ExportFileName(const QDate& from, const QDate& to);
// The period at show from the stored day numbers (0: not stored).
std::pair<QDate, QDate> DefaultPeriod(const QDate& storedFrom, const QDate& storedTo, const QDate& today);
// The row colour of a contract; invalid for a null status.
QColor RowColor(const QVariant& status, const QDate& contractDate, const QVariant& term, const QVariant& ownAfter,
                const QVariant& passedTo, const QDate& today, const QColor& window);
// Whole day numbers as the configuration keeps them (days since 30.12.1899).
int DayNumber(const QDate& d);
QDate FromDayNumber(int n);
// A row of the register keeps the key of its charge type; the text is made
// only for the cells shown, printed or exported.
int TypeKey(int way, const std::optional<int>& term);
QString TypeTextOf(int key);
// The mark of the icon column by the dues' CREATION_TYPE.
QString CreationMark(int creationType);
}   // namespace ContractsRegister

// The contracts register "Договори": every pawn contract with its client,
// today's dues, period and status filters, the sums of the shop, and the door
// to the contract entry window.
class TfrmContracts : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmContracts(Tdm* dm, QWidget* parent = nullptr);
    ~TfrmContracts() override;

    // Takes the command the main window left on the board ("Нов Заем": a new
    // contract) without the register being shown.
    void TakeShowCommand();

    // The entry window; tests replace it so that no modal window blocks them.
    // Arguments as TfrmEditContract::Execute (contract id, 0 = new); true when saved.
    static std::function<bool(Tdm*, int, QWidget*)> OpenEntry;

    TDataSet* qContracts = nullptr;
    TDataSet* qMoreInfo = nullptr;

    QTabBar* tcStatus = nullptr;      // 0..5
    QDateEdit* dtFrom = nullptr;      // "Дата от"
    QDateEdit* dtTo = nullptr;        // "до"
    QLineEdit* eContractNo = nullptr; // "Дог. №"
    QLineEdit* eClient = nullptr;     // "Клиент "
    QLineEdit* eEGN = nullptr;        // "ЕГН "
    QLineEdit* eAddress = nullptr;    // "Адрес "
    QComboBox* cbBranch = nullptr;    // "Обект" (a head office only)
    QPushButton *btnToday = nullptr, *btnYesterday = nullptr, *btnWeek = nullptr, *btnMonth = nullptr;
    QWidget* pnlSums = nullptr;
    QLabel* lblActiveSum = nullptr;   // "Сума във всички активни договори:"
    QLabel* lblGoodsSum = nullptr;    // "Сума във всички стоки на склад:"
    QLabel* lblRecord = nullptr;      // " Запис № %d от общо %d"
    QWidget* pnlLegend = nullptr;
    QPlainTextEdit* mRemarks = nullptr;
    QWidget* pnlSummary = nullptr;    // client or contract summary
    QLabel* lblSummaryTitle = nullptr;
    std::array<std::array<QLabel*, 4>, 3> lblSummary{};   // rows: contracts, loans, interest; columns as the titles
    QLabel* lblMoreInfo = nullptr;
    QToolButton* btnExport = nullptr;
    QAction *actnExpCSV = nullptr, *actnExpXML = nullptr, *actnExpUpload = nullptr;

    // The two sums over the whole database (not the rows shown). A refresh
    // reads them after the grid has painted its first rows (they read every
    // active contract and every good in store); asking for them first reads
    // them at once.
    double ActiveSum() { SumsNow(); return m_activeSum; }
    double GoodsSum() { SumsNow(); return m_goodsSum; }
    bool SumsPending() const { return m_sumsPending; }
    void SumsNow() { if (m_sumsPending) UpdateSums(); }
    void UpdateSums();
    QList<TSumLine> SumsUnderGrid() override;
    // The summary by the "ЕГН " filter (exactly 10 characters) or the "Дог. №" filter.
    void UpdateSummary();
    void SetPeriod(const QDate& from, const QDate& to, bool refresh = true);
    // 0 "Днес", 1 "Вчера", 2 "Тази седмица", 3 "Този месец".
    void QuickPeriod(int which, const QDate& today = QDate::currentDate());
    bool PeriodValid() const;
    void CopyEgnToFilter(int row);
    // Enter in "Дог. №" (a barcode scanner ends the number with it): shows the
    // newest contract of that number, switching the status tab and widening
    // the period when they hide it, and selects its row. False when none.
    bool FindContractNo();
    // The dues the row shows were computed with this switch.
    const TDuesSettings& DuesSettings() const { return m_dues; }

    void PrepareQuery() override;
    void RefreshData() override;
    void InsertRecord() override;
    void EditRecord() override;
    void DeleteRecord() override;
    bool RefuseDelete() override;
    void BeforeDelete() override;
    void BuildToolbar() override;
    void UpdateActions() override;
    QString ExportFileName(TDataSet* ds) override;
    bool ExportInfo(TDataSet* ds, GridExport::NameValues& info) override;
    void LoadSettings() override;
    void SaveSettings() override;

protected:
    // Digits typed in the grid go to "Дог. №": a scanner works without a click first.
    bool eventFilter(QObject* o, QEvent* e) override;
    void AfterShow() override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void buildFilterPanel();
    void buildBottom();
    void buildSummary();
    void fillSummary(const QVariantList& r);
    void defineColumns();
    void calcRow(const TDataSet& ds, const QVariantList& row, QVariantList& calc);
    void recordChanged();
    void updateRecordLabel();
    void runEntry(int contractId);
    void applyVisibilityConfig();
    const QString& typeText(const QVariant& key);

    Tdm* m_tdm;
    TDuesSettings m_dues;
    bool m_periodApplied = false;
    bool m_closingSaved = false;
    double m_activeSum = 0, m_goodsSum = 0;
    bool m_sumsPending = false;
    QDate m_today;
    // indexes of the query's columns, looked up once
    ContractRow::TReader m_contractRows;   // the columns of the dues, found at the first row
    QHash<int, QString> m_typeTexts;
};
