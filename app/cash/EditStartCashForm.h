#pragma once
#include "ui/BaseDBEditForm.h"

#include <QDate>

class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;
class Tdm;

// "Задаване на начална каса за деня": the start balance of one day counted by
// hand (BY_USER = 1). Saving a past day rebuilds every later start balance
// from it, in the same unit of work; a later hand-counted balance that would
// be replaced is asked about first.
class TfrmEditStartCash : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    explicit TfrmEditStartCash(Tdm* dm, QWidget* parent = nullptr);

    QDateEdit* dtDay = nullptr;         // "Дата"; its minimum stands for "no day"
    QLineEdit* eAmount = nullptr;       // "Сума"
    QLabel* lblCurrency = nullptr;      // the day's currency (and a leva amount in euro)
    QLabel* lblInfo = nullptr;          // the latest hand-counted day before
    QToolButton* btnJump = nullptr;     // "Избери датата на установяване"
    TDataSet* qStartCash = nullptr;

    void ChooseDay(const QDate& day);   // an invalid day closes the query
    QDate Day() const;
    QDate RebuildAfter() const { return m_rebuildAfter; }

    static bool Execute(Tdm* dm, QWidget* parent = nullptr);
    static std::function<int(TfrmEditStartCash&)> ExecHook;   // tests

protected:
    bool Validate() override;
    void WriteRecord() override;
    // A day without a row: the new row's amount.
    virtual QVariant NewRowAmount(const QDate& day);
    void updateInfo();
    void updateCurrency();

    Tdm* m_dm;

private:
    QDate m_jumpDay;
    QDate m_rebuildAfter;
    bool m_choosing = false;
};
