#pragma once
#include "ui/BaseDBEditForm.h"

#include <QDate>

class QDateEdit;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class Tdm;

// "Внасяне в касата" / "Изнасяне от касата": one manual movement of the cash
// book, the current record of the cash dataset (being inserted or edited).
// A movement of a past day rebuilds the start balances after it in the same
// unit of work as the save; a hand-counted start balance that the rebuild
// would replace is asked about first.
class TfrmEditCash : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    TfrmEditCash(Tdm* dm, TDataSet* ds, QWidget* parent = nullptr);

    QDateEdit* eDay = nullptr;           // "Дата"
    QLineEdit* eOperation = nullptr;     // "Операция", never editable
    QLineEdit* eAmount = nullptr;        // "Сума"
    QPlainTextEdit* eNotes = nullptr;    // "Бележки"

    // The day after which the save rebuilt (or will rebuild) the start balances.
    QDate RebuildAfter() const { return m_rebuildAfter; }

protected:
    bool Validate() override;
    void WriteRecord() override;
    void showEvent(QShowEvent* e) override;
    // The checks of the typed values (before any question is asked).
    virtual bool ValidateFields();

    QFormLayout* m_form = nullptr;
    Tdm* m_dm;

private:
    QDate m_previousDay;    // the day of an edited movement before the edit
    QDate m_rebuildAfter;
};
