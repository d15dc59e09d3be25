#pragma once
#include "BaseGridForm.h"
#include "GridPrint.h"

#include <QDate>
#include <utility>

class QDateEdit;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TReportFooter;

// The base of every report window: a read-only grid on one query for a
// chosen period, with the period bar, sum rows under the grid, a status
// line, an optional comments panel, printing (with progress and cancel) and
// CSV/PDF output. A report declares its query, columns and footers in its
// constructor and overrides SetReportParams, CalcFooters and the print extras.
class TfrmBaseGridReport : public TfrmBaseGridForm {
    Q_OBJECT
public:
    explicit TfrmBaseGridReport(QWidget* parent = nullptr);

    // ---- period bar ----
    // "Дата от" / "до" with the four quick buttons and a Refresh button; a
    // report of one day passes singleDate and gets only the first picker.
    void AddPeriodBar(bool singleDate = false, const QString& fromLabel = QStringLiteral("Дата от"),
                      const QString& toLabel = QStringLiteral("до"), bool quickButtons = true);
    QHBoxLayout* FilterLayout = nullptr;   // reports add their own filter controls here
    QDateEdit* dtFrom = nullptr;
    QDateEdit* dtTo = nullptr;
    QPushButton *btnToday = nullptr, *btnYesterday = nullptr, *btnWeek = nullptr, *btnMonth = nullptr,
                *btnBarRefresh = nullptr;
    enum Quick { QuickToday = 0, QuickYesterday = 1, QuickWeek = 2, QuickMonth = 3 };
    // The days a quick button selects, for a given today.
    static std::pair<QDate, QDate> QuickPeriod(int which, const QDate& today);
    // Sets both pickers as the button does and refreshes.
    void PressQuick(int which);
    // Sets the pickers without refreshing (a report run without its window).
    void SetPeriod(const QDate& from, const QDate& to);
    QDate DateFrom() const;
    // The caption printed on every page: the report, the shop and the period
    // ("за" one day, "от ... до ...", "към" today for a report without one).
    QString PrintTitle() const;
    QDate DateTo() const;   // the last day included (the first picker for a one-day report)
    // The query bounds: d1 = the first day, d2 = the day after the last (exclusive).
    QDate D1() const { return DateFrom(); }
    QDate D2() const { return DateTo().isValid() ? DateTo().addDays(1) : QDate(); }
    // Which quick button the window presses each time it is shown (-1: none, it keeps its dates).
    int QuickOnShow = QuickToday;

    // ---- hooks ----
    // Sets the query parameters; the base sets d1, d2, NO_BRANCH = 1 and
    // THE_BRANCH = 0 for those the query uses.
    virtual void SetReportParams();
    // Reopens the query keeping the position on the key field, then the footers.
    virtual void OpenReport();
    // One pass over the rows filling the footer rows (after every refresh).
    virtual void CalcFooters() {}
    // Pages or parts a report prints besides its grid (summary, chart).
    virtual void AddPrintExtras(GridPrint::Extras&) {}
    void ShowFilterCaption(const QString& description) override;

    // ---- footer rows under the grid ----
    void SetFooterRowCount(int rows);
    int FooterRowCount() const;
    void ClearFooters();
    void SetFooterText(int row, const QString& field, const QString& text);
    QString FooterText(int row, const QString& field) const;
    // A footer cell drawn in the font colour mixed with red (a loss).
    void SetFooterNegative(int row, const QString& field, bool negative);
    TReportFooter* ReportFooter = nullptr;
    // "%.2f", or "-" for 0 (or, with positiveOnly, for anything not above 0).
    static QString SumText(double v, bool positiveOnly = false);

    // ---- status line, legend, comments ----
    QWidget* BottomPanel = nullptr;       // between the grid and the status line (summary panels)
    QVBoxLayout* BottomLayout = nullptr;
    QWidget* StatusBar = nullptr;
    QLabel* StatusLine = nullptr;
    QHBoxLayout* StatusLayout = nullptr;  // a legend goes at its right end
    bool ShowStatusLine = true;
    void UpdateStatusLine();
    // A read-only memo in the comments panel showing a field of the current row.
    QPlainTextEdit* AddCommentMemo(const QString& title, const QString& field);

    // ---- actions ----
    QAction* actnCSVExport = nullptr;   // "Експорт към Excel (.csv)"
    QToolButton *btnRefresh = nullptr, *btnColumns = nullptr, *btnExport = nullptr;
    // The preview of the grid with the footers and extras; a long report shows
    // its progress and can be cancelled.
    void PrintReport();
    bool SaveReportPdf(const QString& fileName);
    bool SaveReportCsv(const QString& fileName);
    // The CSV text (without the code page conversion): the grid's rows, then the footer rows.
    QString ReportCsvText() const;
    // Refreshes now, as the toolbar's Refresh does; a database error escapes.
    void RunReport();
    // For tests and unattended runs: the answer of the "cancel printing?" progress.
    static std::function<bool(int page, int pages)> PrintProgressHook;

    void BuildToolbar() override;
    void UpdateActions() override;

protected:
    void PrepareQuery() override;
    void RefreshData() override;
    void showEvent(QShowEvent* e) override;
    GridPrint::Extras MakeExtras();


private:
    void exportReportCsv();
    void fitTitles();
    void showComments();
    QList<std::pair<QPlainTextEdit*, QString>> m_memos;
    bool m_singleDate = false;
    TDataSet* m_watched = nullptr;
    int m_titlesFitted = -1;
};

// The sum rows of a report under its grid, each cell under its column.
class TReportFooter : public QWidget {
    Q_OBJECT
public:
    TReportFooter(QTableView* grid, TGridModel* model, QWidget* parent = nullptr);
    void SetRowCount(int rows);
    int RowCount() const { return int(m_rows.size()); }
    void Clear();
    void SetText(int row, int column, const QString& text);
    QString Text(int row, int column) const;
    void SetNegative(int row, int column, bool negative);
    // Texts per row for printing: one per model column.
    QList<QStringList> Rows() const;
    QColor Background() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTableView* m_grid;
    TGridModel* m_model;
    QList<QStringList> m_rows;
    QList<QList<bool>> m_negative;
};
