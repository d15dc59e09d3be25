#pragma once
#include <QDateEdit>

class QDateTimeEdit;

// Bulgarian month and day names in the calendar popup, Monday first, the
// popup opening at the box's date or today; the text format stays the one
// the window sets, so no locale changes what is typed or stored.
void SetupDateBox(QDateTimeEdit* box);

// A date box that may be empty: the minimum date stands for "no date" and is
// shown blank. A date typed into the blank box is kept: the first digit turns
// the box into today's date with the day selected, so the typed day, month and
// year replace it section by section.
class TDateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateBox(QWidget* parent = nullptr, bool emptyAllowed = true);
    bool IsEmpty() const;
    void Clear();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_emptyAllowed;
    bool m_autoAdvanced = false;   // the last digit filled a section and Qt moved on
};
