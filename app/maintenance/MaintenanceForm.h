#pragma once
#include "ui/BaseForm.h"

class Tdm;
class TDataSet;
class TDataSetModel;
class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTableView;

// The administrator's SQL console: a statement editor with "Execute" and a
// look at any table of the database. The class is named after its menu,
// "Mainternance", as the shop's administrators know it.
class TfrmMainternance : public TfrmBaseForm {
    Q_OBJECT
public:
    explicit TfrmMainternance(Tdm* dm, QWidget* parent = nullptr);
    ~TfrmMainternance() override;

    // Runs the editor's text as one statement; a statement that writes is
    // asked about first. Returns false when it did not run.
    bool Execute();
    bool OpenTable();
    void CloseTable();
    QString StatusText() const;

    QPlainTextEdit* Editor;
    QComboBox* cbTables;
    QTableView* Grid;
    QLabel* lblStatus;
    QAction* actnExecute;
    QAction* actnOpenTable;
    QAction* actnCloseTable;
    QAction* actnPackTable;

private:
    void updateActions();
    void updateStatus();

    Tdm* m_dm;
    TDataSet* m_table = nullptr;
    TDataSetModel* m_model = nullptr;
};
