#pragma once
#include "ui/BaseDBEditForm.h"

#include <optional>

class QComboBox;
class QLineEdit;
class Tdm;

// "Смяна на оператор": the till passes from the operator on duty to the
// next one. The shift row keeps the cash the books expect and the cash
// counted; saving it makes the taker the operator on duty, in one unit of work.
// At a shop whose start cash was never counted, a counted amount other than
// the books' is offered as today's start cash (written with the shift).
class TfrmChangeShift : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    // identifiedWorker > 0: the start-up variant; the taker identified
    // already, so "Приел" and the password box are locked and no password
    // is asked again (none is handed over).
    TfrmChangeShift(Tdm* dm, TDataSet* ds, int identifiedWorker = 0, QWidget* parent = nullptr);

    QLineEdit* eShiftTime = nullptr;      // "Дата / Час"
    QComboBox* cbWorkerEnding = nullptr;  // "Предал"
    QLineEdit* eExpected = nullptr;       // "Отчетна  Сума"
    QLineEdit* eActual = nullptr;         // "Налична Сума"
    class TCalcButton* btnActualCalc = nullptr;   // its calculator
    QComboBox* cbWorkerBegining = nullptr;// "Приел"
    QLineEdit* ePass = nullptr;           // "Парола приел"
    QLineEdit* eRemarks = nullptr;        // "Бележки"

    // The whole shift change: a new shift row with the expected cash of
    // today, the dialog, and the new operator on duty. False when cancelled.
    static bool Execute(Tdm* dm, int identifiedWorker = 0, QWidget* parent = nullptr);
    static std::function<int(TfrmChangeShift&)> ExecHook;   // tests
    // The question offering today's start cash from the count.
    static QString StartCashOffer(double start, double counted);

protected:
    bool Validate() override;
    void WriteRecord() override;
    void showEvent(QShowEvent* e) override;

private:
    Tdm* m_dm;
    bool m_identified;
    // today's start cash to set with the shift, when the shop has none yet
    std::optional<double> m_startCash;
    QString m_newPass;   // the taker had no password: the one it set, stored with the shift
};

// Asks an operator without a password for one (typed twice); false when cancelled.
bool AskOperatorPassword(Tdm* dm, int workerId, QString* newPass);

// Installs the dialog as the start-up shift change of the data module.
void InstallShiftChangePrompt(Tdm* dm);
