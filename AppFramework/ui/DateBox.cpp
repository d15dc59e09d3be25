#include "DateBox.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Turns the calendar to the box's month, or today's when the box is blank,
// each time the popup shows (the box hands its own date to the calendar first).
class CalendarPage : public QObject {
public:
    CalendarPage(QDateTimeEdit* box, QCalendarWidget* cal) : QObject(cal), m_box(box), m_cal(cal) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_cal && e->type() == QEvent::Show) {
            QDate d = m_box->date();
            if (!d.isValid() || d <= m_box->minimumDate()) d = QDate::currentDate();
            m_cal->setCurrentPage(d.year(), d.month());
        }
        return false;
    }

private:
    QDateTimeEdit* m_box;
    QCalendarWidget* m_cal;
};

} // namespace

void SetupDateBox(QDateTimeEdit* box)
{
    const QLocale bg(QLocale::Bulgarian, QLocale::Bulgaria);
    box->setLocale(bg);
    box->setCalendarPopup(true);
    if (QCalendarWidget* cal = box->calendarWidget()) {
        cal->setLocale(bg);
        cal->setFirstDayOfWeek(Qt::Monday);
        cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        cal->installEventFilter(new CalendarPage(box, cal));
    }
}

TDateBox::TDateBox(QWidget* parent, bool emptyAllowed) : QDateEdit(parent), m_emptyAllowed(emptyAllowed)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setMinimumDate(QDate(1900, 1, 1));
    if (m_emptyAllowed) {
        setSpecialValueText(QStringLiteral(" "));   // the minimum stands for "no date"
        setDate(minimumDate());
    } else {
        setDate(QDate::currentDate());
    }
    SetupDateBox(this);
}

bool TDateBox::IsEmpty() const
{
    return m_emptyAllowed && date() <= minimumDate();
}

void TDateBox::Clear()
{
    setDate(minimumDate());
}

void TDateBox::keyPressEvent(QKeyEvent* e)
{
    // A blank box has no sections to type into: Qt would throw the digits away
    // on leaving. Start from today with the day selected instead.
    if (IsEmpty() && !e->text().isEmpty() && e->text().at(0).isDigit()) {
        setDate(QDate::currentDate());
        setCurrentSection(QDateTimeEdit::DaySection);
        setSelectedSection(QDateTimeEdit::DaySection);
    } else if (m_emptyAllowed && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)
               && lineEdit()->selectedText() == lineEdit()->text()) {
        Clear();   // the whole date wiped out means "no date"
        m_autoAdvanced = false;
        return;
    }
    // Qt moves on by itself when a section is full ("15" of the day); the dot the
    // operator types next must not skip the month as well.
    const QString t = e->text();
    if (m_autoAdvanced && (t == u"." || t == u"/" || t == u"-" || t == u",")) {
        m_autoAdvanced = false;
        return;
    }
    const Section before = currentSection();
    QDateEdit::keyPressEvent(e);
    m_autoAdvanced = !t.isEmpty() && t.at(0).isDigit() && currentSection() != before;
}
