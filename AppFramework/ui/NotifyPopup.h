#pragma once
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// A one-line notice that slides up into the bottom-right corner of its host
// window, stays for a while and frees itself. A click hides it at once.
class TNotifyPopup : public QWidget {
    Q_OBJECT
public:
    explicit TNotifyPopup(QWidget* host);

    void SetText(const QString& text) { m_text = text; }
    QString Text() const { return m_text; }
    void SetImage(const QPixmap& image) { m_image = image; }

    int Padding = 4;
    int DisplayTime = 15000;   // ms; 0 or less: stays until clicked
    QColor Background;         // the tooltip colours of the palette by default
    QColor TextColor;
    QColor FrameColor{60, 60, 60};
    int Radius = 0;
    int RightMargin = 3;
    int BottomMargin = 3;

    // Sizes and places the notice and starts the slide.
    void Popup();
    int TargetTop() const { return m_targetTop; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void step();
    void finish();

    QString m_text;
    QPixmap m_image;
    int m_targetTop = 0;
    QTimer m_slide;
    QTimer m_stay;
};

// The nearest thing to an edit control's balloon tip: a small framed window
// under a control with an icon, a bold title and the text. It goes away when
// clicked, when the control loses the focus or is typed in, or after 10 s.
class TBalloonTip : public QWidget {
    Q_OBJECT
public:
    static TBalloonTip* Show(QWidget* anchor, const QString& title, const QString& text);
    QString Title() const { return m_title; }
    QString Text() const { return m_text; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    TBalloonTip(QWidget* anchor, const QString& title, const QString& text);
    QPointer<QWidget> m_anchor;
    QString m_title, m_text;
};
