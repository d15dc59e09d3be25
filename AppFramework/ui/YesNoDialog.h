#pragma once
#include "BaseForm.h"

class QPushButton;
class QHBoxLayout;

// The base dialog: a dialog frame, centred on its opener, with "OK"
// (default) and "Отказ" at the bottom right. It remembers where it was last
// closed but always opens at its design size. Derived dialogs put their
// controls into Content().
class TfrmYesNo : public TfrmBaseForm {
    Q_OBJECT
public:
    explicit TfrmYesNo(QWidget* parent = nullptr);

    QWidget* Content() const { return m_content; }
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    // The row of the buttons, for dialogs that add their own (at index 0: the left end).
    QHBoxLayout* ButtonRow() const { return m_buttons; }

private:
    QWidget* m_content;
    QHBoxLayout* m_buttons;
};
