/*
 * Shows two kinds of short-lived notice that free themselves. For the sliding one, Popup measures
 * it, puts it just below the host's bottom edge and starts m_slide; step raises it to m_targetTop
 * and then starts m_stay, and finish hides and frees it. Text, image and margins have to be set
 * before Popup, which computes the size from them once. The balloon is made through Show, which
 * closes earlier balloons, and it watches its anchor through an event filter.
 */
#include "NotifyPopup.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

TNotifyPopup::TNotifyPopup(QWidget* host) : QWidget(host)
{
    setObjectName(QStringLiteral("notifyPopup"));
    // close() frees the widget too, besides the path through finish.
    setAttribute(Qt::WA_DeleteOnClose);
    Background = palette().color(QPalette::ToolTipBase);
    TextColor = palette().color(QPalette::ToolTipText);
    m_slide.setInterval(100);
    connect(&m_slide, &QTimer::timeout, this, &TNotifyPopup::step);
    m_stay.setSingleShot(true);
    connect(&m_stay, &QTimer::timeout, this, &TNotifyPopup::finish);
    hide();
}

void TNotifyPopup::Popup()
{
    QWidget* host = parentWidget();
    const QFontMetrics fm(font());
    // Pixmap sizes are in device pixels, so they are divided by the ratio: a 32 pixel image at
    // ratio 2 with Padding 4 takes 16 + 4 = 20.
    const int imageW = m_image.isNull() ? 0 : m_image.width() / m_image.devicePixelRatio() + Padding;
    const int imageH = m_image.isNull() ? 0 : int(m_image.height() / m_image.devicePixelRatio());
    int w = fm.horizontalAdvance(m_text) + imageW + 2 * Padding + 2 + 4;   // a little slack against eliding
    const int h = std::max(fm.height(), imageH) + 2 * Padding + 2;
    // A host 200 wide with RightMargin 3 limits the notice to 195, and paintEvent elides what does
    // not fit. The floor of 40 keeps the width usable in a very narrow host.
    if (host) w = std::min(w, std::max(40, host->width() - RightMargin - 2));
    resize(w, h);
    const QRect area = host ? host->rect() : QRect(0, 0, w, h);
    // QRect::bottom() is one less than the real edge, hence the + 1. With a host 300 high, h 20
    // and BottomMargin 3 the target is 277 and the start is 277 + 20 + 3 = 300, just out of sight.
    m_targetTop = area.bottom() + 1 - BottomMargin - h;
    move(area.right() + 1 - RightMargin - w, m_targetTop + h + BottomMargin);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(2, 2);
    setGraphicsEffect(shadow);
    show();
    raise();
    m_slide.start();
}

void TNotifyPopup::step()
{
    // Ten pixels a tick, and max stops it from overshooting: from 300 to a target of 277 it goes
    // 290, 280, 277.
    const int top = std::max(m_targetTop, y() - 10);
    move(x(), top);
    raise();
    if (top > m_targetTop) return;
    m_slide.stop();
    if (DisplayTime > 0) m_stay.start(DisplayTime);
}

void TNotifyPopup::finish()
{
    // A click can come during the slide as well as during the stay, so both timers are stopped.
    m_slide.stop();
    m_stay.stop();
    hide();
    // Deletion waits because this runs inside the widget's own mouse handler or timer slot. With
    // this as the context, the call is dropped if the host destroys the notice first.
    QTimer::singleShot(50, this, &QObject::deleteLater);
}

void TNotifyPopup::mousePressEvent(QMouseEvent*) { finish(); }

void TNotifyPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, Radius > 0);
    // Half a pixel inwards puts the one-pixel frame on pixel centres, so its right and bottom
    // sides are not cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(FrameColor);
    p.setBrush(Background);
    if (Radius > 0) p.drawRoundedRect(r, Radius, Radius);
    else p.drawRect(r);
    int x = Padding + 1;
    if (!m_image.isNull()) {
        const int ih = int(m_image.height() / m_image.devicePixelRatio());
        p.drawPixmap(x, (height() - ih) / 2, m_image);
        x += int(m_image.width() / m_image.devicePixelRatio()) + Padding;
    }
    p.setPen(TextColor);
    const QRect textRect(x, 0, width() - x - Padding - 1, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));
}

// ---------------------------------------------------------------------------

TBalloonTip* TBalloonTip::Show(QWidget* anchor, const QString& title, const QString& text)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* old = qobject_cast<TBalloonTip*>(w)) old->close();
    auto* tip = new TBalloonTip(anchor, title, text);
    tip->adjustSize();
    // The tip starts 16 pixels in from the left of the control, or at its middle when it is
    // narrower than 32.
    const QPoint at = anchor->mapToGlobal(QPoint(std::min(16, anchor->width() / 2), anchor->height()));
    tip->move(at);
    tip->show();
    // The tip is the timer's context, so nothing fires if it was closed and freed earlier.
    QTimer::singleShot(10000, tip, &QWidget::close);
    return tip;
}

TBalloonTip::TBalloonTip(QWidget* anchor, const QString& title, const QString& text)
    : QWidget(anchor->window(), Qt::ToolTip | Qt::FramelessWindowHint), m_anchor(anchor), m_title(title), m_text(text)
{
    setObjectName(QStringLiteral("balloonTip"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The anchor has to keep the focus: if the tip took it, the FocusOut would close the tip at
    // once.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(24, 24));
    // This label is rich text, so the title is escaped; the body is set to plain text instead and
    // needs no escaping.
    auto* head = new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), this);
    auto* body = new QLabel(text, this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setMaximumWidth(360);
    auto* textCol = new QVBoxLayout;
    textCol->addWidget(head);
    textCol->addWidget(body);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(textCol);
    anchor->installEventFilter(this);
}

bool TBalloonTip::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_anchor && (e->type() == QEvent::KeyPress || e->type() == QEvent::FocusOut || e->type() == QEvent::Hide))
        close();
    // The event is passed on, so the key that closes the tip still reaches the control.
    return false;
}

void TBalloonTip::mousePressEvent(QMouseEvent*) { close(); }
