#pragma once
#include "grid/IBGridForm.h"

class Tdm;
class TfrmEditWorker;

// "Оператори": the shop's cashiers. The operator 0 is permanent.
class TfrmWorkers : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmWorkers(Tdm* dm, QWidget* parent = nullptr);

    TDataSet* qWorkersList = nullptr;
    // When set, the record dialog is run through this instead of exec() (tests).
    std::function<int(TfrmEditWorker&)> ExecDialog;

    void InsertRecord() override;
    void EditRecord() override;
    void UpdateActions() override;
    bool RefuseDelete() override;
    void DeleteRecord() override;

private:
    void runDialog(const QString& caption);
    Tdm* m_tdm;
};
