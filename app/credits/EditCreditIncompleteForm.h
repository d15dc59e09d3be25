#pragma once
#include "CreditDialog.h"
#include "money/CreditFigures.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QTableWidget;

// "Приключване на неиздължен заем": the credit is declared defaulted on a
// date; its items may go to the obtained goods.
class TfrmEditCreditIncomplete : public TfrmCreditDialog {
    Q_OBJECT
public:
    struct Item {
        QString description;
        double price = 0;
    };
    TfrmEditCreditIncomplete(const QDate& creditDate, const QList<TCreditLoanRow>& loans, const QList<Item>& items,
                             const QDate& today, QWidget* parent = nullptr);

    QDate Date() const;
    bool ToGoods() const;
    TCreditDefault Figures() const { return m_fig; }
    void Recompute();

    QDateEdit* dtDate = nullptr;            // "Дата на прекр."
    QLabel *lblRequested = nullptr, *lblItemsSum = nullptr;   // "Търсена сума:", "Общо оценка:"
    QTableWidget* gridItems = nullptr;
    QCheckBox* chkToGoods = nullptr;

private:
    QDate m_creditDate;
    QList<TCreditLoanRow> m_loans;
    TCreditDefault m_fig;
};
