#pragma once
#include "ReportQueries.h"
#include "grid/BaseGridReport.h"

class QChartView;
class QComboBox;
class Tdm;

// "Операции с касата за период": the manual cash operations of a period
// with the start cash, the money put in and the money taken out.
class TfrmRepCash : public TfrmBaseGridReport {
    Q_OBJECT
public:
    explicit TfrmRepCash(Tdm* dm, QWidget* parent = nullptr);
    TDataSet* qReport = nullptr;
    void CalcFooters() override;

private:
    Tdm* m_tdm;
};

// "Парични операции по документи": loans paid out, redemptions and partial
// payments of a period, filtered by the contract's state, with a chart of
// the money in, the money out and the end-of-day cash of every day.
class TfrmRepCashFlow : public TfrmBaseGridReport {
    Q_OBJECT
public:
    explicit TfrmRepCashFlow(Tdm* dm, QWidget* parent = nullptr);
    TDataSet* qReport = nullptr;
    QComboBox* cbState = nullptr;   // "Филтър"
    QChartView* ChartView = nullptr;
    const QList<RepQueries::TDayFlowPoint>& ChartPoints() const { return m_points; }

    void SetReportParams() override;
    void CalcFooters() override;
    void AddPrintExtras(GridPrint::Extras& x) override;

private:
    void buildChart();
    void fillChart();
    Tdm* m_tdm;
    RepQueries::TCashRowReader m_reader;
    QList<RepQueries::TDayFlowPoint> m_points;
};

// "Обща Справка" of one day: every document movement of the day split into
// income and expense, with the start and the end cash.
class TfrmRepDayCashFlow : public TfrmBaseGridReport {
    Q_OBJECT
public:
    explicit TfrmRepDayCashFlow(Tdm* dm, QWidget* parent = nullptr);
    TDataSet* qReport = nullptr;
    void CalcFooters() override;

protected:
    TfrmRepDayCashFlow(Tdm* dm, QWidget* parent, const QString& extraCondition);
    // The cash the day (or the shift) began with.
    virtual double StartCash();
    Tdm* m_tdm;
    RepQueries::TCashRowReader m_reader;

private:
    void build(const QString& extraCondition);
};

// The same for one operator's shift of the day ("и смяна").
class TfrmRepDayCashShift : public TfrmRepDayCashFlow {
    Q_OBJECT
public:
    explicit TfrmRepDayCashShift(Tdm* dm, QWidget* parent = nullptr);
    QComboBox* cbShift = nullptr;
    // Refills the shift list for the picked day.
    void FillShifts();
    void SetReportParams() override;

protected:
    double StartCash() override;
};
