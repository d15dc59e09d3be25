#pragma once
#include "money/ContractDues.h"
#include "contracts/ContractRow.h"
#include "grid/BaseGridReport.h"

class Tdm;

// "Дневен Регистър": the pawn contracts concluded on one day with the
// pledger's identity, the loan and the pledge, printed as the shop's daily
// register of pawn tickets.
class TfrmRepDailyContracts : public TfrmBaseGridReport {
    Q_OBJECT
public:
    explicit TfrmRepDailyContracts(Tdm* dm, QWidget* parent = nullptr);
    TDataSet* qReport = nullptr;
    void SetReportParams() override;

private:
    Tdm* m_tdm;
    TDuesSettings m_dues;
    QDate m_today;
    ContractRow::TReader m_contractRows;
};
