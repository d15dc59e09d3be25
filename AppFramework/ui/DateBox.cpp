#include "DateBox.h"
#include "AppGlobals.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QToolButton>

namespace {

// Turns the calendar to the box's month, or today's when the box is blank,
// each time the popup shows (the box hands its own date to the calendar first),
// and marks today, which may have changed since the last time.
class CalendarPage : public QObject {
public:
    CalendarPage(QDateTimeEdit* box, QCalendarWidget* cal) : QObject(cal), m_box(box), m_cal(cal) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_cal && e->type() == QEvent::Show) {
            QDate d = m_box->date();
            if (!d.isValid() || d <= m_box->minimumDate()) d = QDate::currentDate();
            m_cal->setCurrentPage(d.year(), d.month());
            markToday();
        }
        return false;
    }

    void markToday()
    {
        const QDate today = QDate::currentDate();
        if (m_today == today) return;
        if (m_today.isValid()) m_cal->setDateTextFormat(m_today, QTextCharFormat());
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        f.setFontUnderline(true);
        f.setBackground(QColor(0xFF, 0xE8, 0xA0));
        m_cal->setDateTextFormat(today, f);
        m_today = today;
    }

private:
    QDateTimeEdit* m_box;
    QCalendarWidget* m_cal;
    QDate m_today;
};

bool isSeparator(const QString& t)
{
    return t == u"." || t == u"/" || t == u"-" || t == u",";
}

// Typing into a date box section by section. Qt inserts a digit at the cursor
// (typed at the start of "04.01.2027" the day is lost) and, once a section is
// full, moves on by itself, so the dot typed next skipped a section.
class DateTyping : public QObject {
public:
    explicit DateTyping(QDateTimeEdit* box) : QObject(box), m_box(box) {}

    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
            reset();
            return false;
        case QEvent::KeyPress:
            if (o != m_box) return false;
            return key(static_cast<QKeyEvent*>(e));
        default: return false;
        }
    }

private:
    void reset()
    {
        m_typing = QDateTimeEdit::NoSection;
        m_advanced = false;
    }

    bool key(QKeyEvent* e)
    {
        const QString t = e->text();
        if (isSeparator(t)) {
            const bool swallow = m_advanced;
            reset();
            return swallow;   // otherwise Qt moves to the next section
        }
        if (t.isEmpty() || !t.at(0).isDigit()) {
            reset();
            return false;
        }
        QLineEdit* edit = m_box->findChild<QLineEdit*>();
        const bool blank = !m_box->specialValueText().isEmpty() && m_box->date() == m_box->minimumDate();
        if (blank) {
            // a blank box has no sections to type into (Qt would throw the
            // digits away): start from today with the day selected
            m_box->setDate(QDate::currentDate());
            m_box->setCurrentSection(QDateTimeEdit::DaySection);
            m_box->setSelectedSection(QDateTimeEdit::DaySection);
            static_cast<QObject*>(m_box)->event(e);
            m_advanced = m_box->currentSection() != QDateTimeEdit::DaySection;
            m_typing = m_advanced ? QDateTimeEdit::NoSection : QDateTimeEdit::DaySection;
            return true;
        }
        if (edit && edit->hasSelectedText() && edit->selectedText() == edit->text()) {
            // the whole date selected: typing starts a new date from its first section
            m_box->setCurrentSectionIndex(0);
            m_box->setSelectedSection(m_box->currentSection());
        } else if (m_box->currentSection() != m_typing) {
            m_box->setSelectedSection(m_box->currentSection());
        }
        const QDateTimeEdit::Section before = m_box->currentSection();
        static_cast<QObject*>(m_box)->event(e);   // the box's own handling, past this filter
        const QDateTimeEdit::Section after = m_box->currentSection();
        m_advanced = after != before;
        m_typing = m_advanced ? QDateTimeEdit::NoSection : after;
        return true;
    }

    QDateTimeEdit* m_box;
    QDateTimeEdit::Section m_typing = QDateTimeEdit::NoSection;   // the section digits are going into
    bool m_advanced = false;   // the last digit filled a section and Qt moved on
};

} // namespace

void SetupDateBox(QDateTimeEdit* box)
{
    if (box->property("korvinaDateBox").toBool()) return;
    box->setProperty("korvinaDateBox", true);
    const bool withTime = (box->displayedSections() & QDateTimeEdit::TimeSections_Mask) != 0;
    box->setDisplayFormat(QString::fromLatin1(withTime ? kDateMinutesFormat : kDateFormat));
    const QLocale bg(QLocale::Bulgarian, QLocale::Bulgaria);
    box->setLocale(bg);
    box->setCalendarPopup(true);
    auto* typing = new DateTyping(box);
    box->installEventFilter(typing);
    if (QLineEdit* edit = box->findChild<QLineEdit*>()) edit->installEventFilter(typing);
    if (QCalendarWidget* cal = box->calendarWidget()) {
        cal->setLocale(bg);
        cal->setFirstDayOfWeek(Qt::Monday);
        cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        cal->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        auto* page = new CalendarPage(box, cal);
        cal->installEventFilter(page);
        page->markToday();
        // the month's button as wide as its longest name ("септември"), never cut
        if (auto* month = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"))) {
            int w = 0;
            for (int m = 1; m <= 12; ++m)
                w = std::max(w, month->fontMetrics().horizontalAdvance(bg.standaloneMonthName(m, QLocale::LongFormat)));
            month->setMinimumWidth(w + month->fontMetrics().height() * 2);
        }
    }
}

TDateBox::TDateBox(QWidget* parent, bool emptyAllowed) : QDateEdit(parent), m_emptyAllowed(emptyAllowed)
{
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
    // (the first digit typed into a blank box is SetupDateBox's business)
    if (m_emptyAllowed && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)
               && lineEdit()->selectedText() == lineEdit()->text()) {
        Clear();   // the whole date wiped out means "no date"
        return;
    }
    QDateEdit::keyPressEvent(e);
}
