#pragma once
#include "grid/IBGridForm.h"
#include "ui/BaseDBEditForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class Tdm;

// "Клаузи за документи": the numbered terms printed on the pawn ticket and
// the declaration, one document at a time (chosen above the grid).
class TfrmDocClauses : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmDocClauses(Tdm* dm, QWidget* parent = nullptr);
    static void Execute(Tdm* dm, QWidget* parent = nullptr);

    TDataSet* qClauses = nullptr;
    QComboBox* cbDocument = nullptr;   // "Документ:"
    int RepType() const;               // the chosen document, 1 when none of 1 to 5

    void PrepareQuery() override;
    void InsertRecord() override;
    void EditRecord() override;

protected:
    void FirstShow() override;

private:
    void openEditor(const QString& caption);
};

// "Редакция на клауза": one clause of the register's dataset.
class TfrmEditDocClause : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    explicit TfrmEditDocClause(TDataSet* ds, QWidget* parent = nullptr);

    QSpinBox *sbMajor = nullptr, *sbMinor = nullptr;
    QLineEdit* eTitle = nullptr;
    QPlainTextEdit* mText = nullptr;
    QCheckBox* chkMarking = nullptr;
};
