#pragma once
#include "money/ReportFigures.h"
#include "ReportQueries.h"
#include "grid/BaseGridReport.h"

#include <QHash>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class Tdm;

// "Обща Справка": every cash movement of the period with the interest and
// fees it brought and its effect on the till, and below the grid the
// period's summary: assets at its start and end, turnovers, cash sums and
// the earned charges, checked against the stored start cash of the next day.
class TfrmRepDayCash : public TfrmBaseGridReport {
    Q_OBJECT
public:
    explicit TfrmRepDayCash(Tdm* dm, QWidget* parent = nullptr);

    TDataSet* qReport = nullptr;
    QPushButton* btnBalance = nullptr;   // "Баланс"
    QLabel* lblCheck = nullptr;          // the "DB calc:" value
    QCheckBox* chkLeva = nullptr;        // "в лева" (a euro shop only): a period before the change as kept
    QComboBox* cbBranch = nullptr;       // "Обект" (a head office only): every row, its own or a branch's
    // The rows shown: BranchScope::kEvery, kOwn or a branch's code.
    int RowsScope() const;
    // Whose summary: 0 the shop's own records, else the branch's code.
    int FiguresBranch() const;
    // The day of the change the figures are read by (the branch's own at a head
    // office); of every object the earliest of the parts' own days, so "в лева"
    // is offered only for a period every part kept in leva.
    QDate ChangeDay() const;
    void SetReportParams() override;
    // The period is shown in leva: the switch is on and the period ends before the change.
    bool InLeva() const;
    void OpenReport() override;

    // The figures of the last refresh.
    const RepFigures::TDaySummary& Summary();
    // The text a summary figure shows ("EndCash", "Interest", ...).
    QString FigureText(const QString& name);
    // Reads the assets now when they are still to come (printing, the balance, a run without a window).
    void EnsureAssets();
    RepFigures::TCashCheck Check() const { return m_check; }

    QAction* actnCloseDay = nullptr;     // "Приключване на деня" (a button of the toolbar)
    // "Приключване на деня": marks the report's day closed in the money
    // journal after the operator confirms; false when refused or not asked.
    bool CloseDay();

    // "Баланс": the cash balance document of the shown figures; false when refused.
    bool PrintBalance();
    // The board values of the cash balance ("CBAL:...", texts as shown).
    QList<std::pair<QString, QString>> BalanceValues();

    void CalcFooters() override;
    void BuildToolbar() override;
    void AddPrintExtras(GridPrint::Extras& x) override;

    // Row colours of the report (from the window background).
    QColor Red, Blue, Green, Grey, Yellow, Purple;

private:
    void buildSummary();
    void retitle();
    void setFigure(const QString& name, double value);
    QColor cellColor(const TDataSet& ds, int row, const QString& field) const;
    Tdm* m_tdm;
    QToolButton* m_btnCloseDay = nullptr;
    RepQueries::TCashRowReader m_reader;
    RepQueries::TPeriodFiguresReader m_figuresReader;
    QHash<QString, QLabel*> m_figures;
    QGroupBox *m_startBox = nullptr, *m_endBox = nullptr;
    RepFigures::TDaySummary m_summary;
    RepFigures::TCashCheck m_check;
    bool m_assetsPending = false;
    QDate m_assetsFrom, m_assetsTo;
    QList<int> m_assetsScopes;   // the branches whose assets are read (0: the shop's own)
    // The summary of one scope's rows (kEvery: every row) with the figures of
    // `branch` (0: the shop's own), its leva days by that branch's change day.
    RepFigures::TDaySummary scopeSummary(int rows, int branch, std::optional<double>* stored);
    // "Всички обекти" of a head office: the shop's own and every branch's code.
    QList<int> everyScope() const;
};
