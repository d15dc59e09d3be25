#pragma once
#include "OperationDialog.h"
#include "money/ContractDues.h"

// "Прекратяване на договор": the client did not pay; the pledge may become
// obtained goods offered at the asked price.
class TfrmIncompleteContract : public TfrmOperationDialog {
    Q_OBJECT
public:
    TfrmIncompleteContract(TBaseDM* dm, const TDefaultInput& in, const QDate& today, QWidget* parent = nullptr);
    QDate DefaultDate() const;
    double AskedPrice() const;
    bool ToGoods() const;

    QDateEdit* eDate = nullptr;
    QCheckBox* chkGoods = nullptr;
    QLineEdit* eDays = nullptr;
    QLineEdit* eDueAmount = nullptr;
    QLineEdit* eCharge[4] = {};
    QLineEdit* eTotalCharges = nullptr;
    QLineEdit* eAsked = nullptr;   // "Търсена сума:"

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void recompute();
    void askedChanged();
    TDefaultInput m_in;
    TDefaultFigures m_f;
    QWidget* m_rows[2] = {};
};
