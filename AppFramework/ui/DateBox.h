#pragma once
#include <QDateEdit>

class QDateTimeEdit;

// Every date box of the program goes through here, so typing and the calendar
// behave the same in each window:
// - the program's date format (a box that shows the time gets "dd.MM.yyyy HH:mm");
// - a typed date is kept as typed: a blank box (minimum date with a special
//   value text) turns into today with the day selected at the first digit; the first digit of a section replaces the
//   section (the cursor's place inside it does not matter), and the dot typed
//   after a section Qt already left by itself does not skip the next one;
// - Bulgarian month and day names in the calendar popup, the whole month
//   name, Monday first, today marked, the popup opening at the box's date or today.
void SetupDateBox(QDateTimeEdit* box);

// A date box that may be empty: the minimum date stands for "no date" and is
// shown blank; wiping the whole date out makes it blank again.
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
};
