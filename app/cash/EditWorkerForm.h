#pragma once
#include "ui/BaseDBEditForm.h"

class QLineEdit;
class QLabel;
class Tdm;

// "Оператор": an operator's name and, when typed twice alike, a new password
// (stored only in its hashed form). A new operator must be given one.
class TfrmEditWorker : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    TfrmEditWorker(Tdm* dm, TDataSet* ds, QWidget* parent = nullptr);

    QLineEdit* eName = nullptr;      // "Име"
    QLineEdit* ePass = nullptr;      // "Нова парола"
    QLineEdit* eRePass = nullptr;    // "Повторете паролата"
    QLabel* lblNote = nullptr;

protected:
    bool Validate() override;
    bool BeforeSave() override;

private:
    Tdm* m_dm;
    bool m_new;
};
