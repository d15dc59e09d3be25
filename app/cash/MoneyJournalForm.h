#pragma once
#include "grid/IBGridForm.h"

#include <QDate>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;
class Tdm;

// "Журнал на паричните операции" (administrator): the entries of the money
// journal for a period, by operator, kind and document; a reversal names
// the entry it reverses and a reversed entry the reversal; the day's totals
// per kind below; an entry of a day the day report closed, sealed after the
// close, is marked as a correction after the close; printing and CSV from
// the register; "Проверка на журнала" verifies the seal chain.
class TfrmMoneyJournal : public TIBGridForm {
    Q_OBJECT
public:
    explicit TfrmMoneyJournal(Tdm* dm, QWidget* parent = nullptr);

    QDateEdit *dtFrom = nullptr, *dtTo = nullptr;
    QComboBox* cbPeriodBy = nullptr;   // the day of the movement or the time it was written
    QComboBox* cbOperator = nullptr;   // "всички" or one USER_NAME
    QComboBox* cbKind = nullptr;       // "всички" or one kind
    QLineEdit* eDocument = nullptr;    // document number
    QLineEdit* eContract = nullptr;    // contract number
    QTableWidget* tblDayTotals = nullptr;   // day, kind, sum
    QLabel* lblCheck = nullptr;        // the verdict of the last check
    QAction* actnVerify = nullptr;     // "Проверка на журнала"

    void SetPeriod(const QDate& from, const QDate& to);
    // Verifies the chain; shows and returns the verdict.
    QString VerifyJournal();

    void PrepareQuery() override;
    void RefreshData() override;
    void BuildToolbar() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillOperators();
    void showDayTotals();
    Tdm* m_tdm;
    QToolButton* m_btnVerify = nullptr;
    bool m_shown = false;
};
