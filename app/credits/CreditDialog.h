#pragma once
#include "ui/YesNoDialog.h"

class QDate;
class QDateEdit;
class QGridLayout;
class QLabel;

// The frame of the credit dialogs that work out what a credit owes on a
// day (completion, repayment, default): captioned rows in a grid and the
// figures each of them shows. They only compute; the credit window writes.
class TfrmCreditDialog : public TfrmYesNo {
    Q_OBJECT
public:
    QLabel* lblDays = nullptr;       // "Продължителност"
    QLabel* lblOwed = nullptr;       // "Дължима сума"
    QLabel* lblInterest = nullptr;   // the interest

protected:
    TfrmCreditDialog(const char* name, const QString& caption, QWidget* parent);

    static QLabel* Figure(const char* name);   // a bold amount at the right
    static QDateEdit* DateBox(const char* name);
    // A repayment date: not before the earliest open loan, today unless that is earlier.
    static void StartOn(QDateEdit* d, const QDate& earliest, const QDate& today);
    // A captioned row, with a widget beside it when given.
    static void AddRow(QGridLayout* g, int& row, const QString& caption, QWidget* w, QWidget* beside = nullptr);
    // The rows of the figures: days, owed, the interest and the total under
    // their captions; the total's label is returned.
    QLabel* AddFigureRows(QGridLayout* g, int& row, const QString& interestCaption, const QString& totalCaption,
                          const char* totalName);
    void ShowFigures(int days, double owed, double interest, double total);

private:
    QLabel* m_total = nullptr;
};
