/*
 * Builds modal message boxes and decides, for each request, whether a person, a hook or the
 * program's shutdown answers it. ShowMessageBox and ShowErrorBox ask the hook first, then look for
 * an ending by signal, and only then build a TMessageForm. The form turns button flags into
 * buttons that carry modal results, and works out from the same flags what Enter and Esc mean.
 * InstallMessageSink connects the framework's messages to these functions, so they follow the same
 * hook.
 */
#include "MessageForm.h"
#include "ErrorText.h"
#include "MessageSink.h"
#include "SignalQuit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Shared by the whole process; while it is empty, real boxes are shown.
TMessageBoxHook g_hook;

struct ButtonDef {
    TMsgDlgButtons flag;
    const char16_t* caption;
    TModalResult result;
};
// The order here is the order of the buttons from left to right. Help has mrNone because it does
// not close the box.
const ButtonDef kButtons[] = {
    {mbYes, u"Да", mrYes},
    {mbNo, u"Не", mrNo},
    {mbOK, u"ОК", mrOk},
    {mbCancel, u"Отказ", mrCancel},
    {mbAbort, u"Прекъсване", mrAbort},
    {mbRetry, u"Нов опит", mrRetry},
    {mbIgnore, u"Игнориране", mrIgnore},
    {mbAll, u"Всички", mrAll},
    {mbNoToAll, u"Не за всички", mrNoToAll},
    {mbYesToAll, u"Да за всички", mrYesToAll},
    {mbHelp, u"Помощ", mrNone},
};

QStyle::StandardPixmap iconOf(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning: return QStyle::SP_MessageBoxWarning;
    case mtError: return QStyle::SP_MessageBoxCritical;
    case mtInformation: return QStyle::SP_MessageBoxInformation;
    case mtConfirmation: return QStyle::SP_MessageBoxQuestion;
    // Covers mtCustom, for which the constructor adds no icon and so does not call this.
    default: return QStyle::SP_CustomBase;
    }
}

} // namespace

QString MessageCaption(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning: return QStringLiteral("Внимание");
    case mtError: return QStringLiteral("Грешка");
    case mtConfirmation: return QStringLiteral("Потвърждение");
    default: return QStringLiteral("Съобщение");
    }
}

QString ButtonCaption(TMsgDlgButtons button)
{
    // The match is exact, so a combination such as mbYesNo yields an empty string.
    for (const auto& b : kButtons)
        if (b.flag == button) return QString::fromUtf16(b.caption);
    return QString();
}

// The order of the tests is the priority: mbYesNo gives mrYes, while mbAbort | mbIgnore gives
// mrNone and no button is made the default.
TModalResult TMessageForm::DefaultResultOf(TMsgDlgButtons buttons)
{
    if (buttons & mbOK) return mrOk;
    if (buttons & mbYes) return mrYes;
    if (buttons & mbRetry) return mrRetry;
    return mrNone;
}

// mbYesNoCancel gives mrCancel and mbYesNo gives mrNo. A box with mbYes alone gives mrNone, so Esc
// cannot dismiss it.
TModalResult TMessageForm::EscapeResultOf(TMsgDlgButtons buttons)
{
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    if (buttons & mbOK) return mrOk;
    return mrNone;
}

TMessageForm::TMessageForm(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, QWidget* parent,
                           const QString& caption)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_text(text), m_kind(kind)
{
    setObjectName(QStringLiteral("MessageForm"));
    setWindowTitle(caption.isEmpty() ? MessageCaption(kind) : caption);
    // The font has to be set before the measurements below, which are taken from font().
    setFont(QApplication::font("QMessageBox"));
    // An empty set would leave a box with no button and no Esc result, so nothing could close it.
    if (buttons == 0) buttons = mbOK;

    // Measurements in dialog units of the message font, as the system's own
    // message boxes have them.
    const QFontMetrics fm(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double avg = fm.horizontalAdvance(letters) / 52.0;
    // A horizontal unit is a quarter of the average letter width and a vertical one an eighth of
    // the font height, rounded to the nearest pixel. With an average of 7 and a height of 16, a
    // button is at least dluX(50) = 88 by dluY(14) = 28 pixels.
    auto dluX = [avg](int n) { return int(n * avg / 4 + 0.5); };
    auto dluY = [&fm](int n) { return int(n * fm.height() / 8.0 + 0.5); };

    auto* textLabel = new QLabel(text, this);
    textLabel->setObjectName(QStringLiteral("Message"));
    // Plain text keeps characters such as < in a message from being read as markup.
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QScreen* scr = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int maxTextWidth = scr ? scr->availableGeometry().width() / 2 : 640;
    textLabel->setMaximumWidth(maxTextWidth);
    // One line when it fits; wrapped at half the screen otherwise.
    textLabel->setMinimumWidth(std::min(maxTextWidth, fm.boundingRect(QRect(0, 0, maxTextWidth, 10000),
                                                                      Qt::TextWordWrap, text).width() + 2));

    auto* top = new QHBoxLayout;
    top->setSpacing(dluX(10));
    if (kind != mtCustom) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("Image"));
        icon->setPixmap(style()->standardIcon(iconOf(kind), nullptr, this).pixmap(32, 32));
        icon->setFixedSize(32, 32);
        top->addWidget(icon, 0, Qt::AlignTop);
    }
    top->addWidget(textLabel, 1);

    // Both results are needed before the loop, which compares each button with m_default.
    m_default = DefaultResultOf(buttons);
    m_escape = EscapeResultOf(buttons);
    auto* row = new QHBoxLayout;
    row->setSpacing(dluX(4));
    row->addStretch();
    for (const auto& b : kButtons) {
        if (!(buttons & b.flag)) continue;
        auto* btn = new QPushButton(QString::fromUtf16(b.caption), this);
        btn->setMinimumSize(dluX(50), dluY(14));
        // Button() finds a button by this property.
        btn->setProperty("modalResult", int(b.result));
        btn->setAutoDefault(true);
        const TModalResult r = b.result;
        if (b.flag == mbHelp) {
            // No help file on this platform: the button stays for the layout's sake.
            btn->setEnabled(false);
        } else {
            // The qualified call goes straight to the base class, past the handling of dismissals
            // in the override below.
            connect(btn, &QPushButton::clicked, this, [this, r] { QDialog::done(r); });
        }
        // When no default exists m_default is mrNone, which equals Help's result; the flag test
        // keeps the disabled Help button from becoming the default.
        if (r == m_default && b.flag != mbHelp) {
            btn->setDefault(true);
            btn->setFocus();
        }
        m_buttons << btn;
        row->addWidget(btn);
    }
    row->addStretch();
    // SetDetails looks the row up by this name.
    row->setObjectName(QStringLiteral("ButtonRow"));

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(dluX(8), dluY(8), dluX(8), dluY(8));
    main->setSpacing(dluY(10));
    main->addLayout(top);
    main->addLayout(row);
    // The window follows the layout's size hint, so it grows when the details are opened and the
    // user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
}

void TMessageForm::SetDetails(const QString& details)
{
    m_details = details;
    if (details.isEmpty() || findChild<QPlainTextEdit*>(QStringLiteral("Details"))) return;
    auto* main = qobject_cast<QVBoxLayout*>(layout());
    auto* row = findChild<QHBoxLayout*>(QStringLiteral("ButtonRow"));
    if (!main || !row) return;
    auto* view = new QPlainTextEdit(details, this);
    view->setObjectName(QStringLiteral("Details"));
    view->setReadOnly(true);
    view->setMinimumSize(fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 8);
    // Hidden before it joins the layout, so the box keeps its compact size until the button is
    // toggled.
    view->hide();
    main->addWidget(view);
    auto* more = new QPushButton(QStringLiteral("Подробности..."), this);
    more->setObjectName(QStringLiteral("DetailsButton"));
    // Keeps Enter from toggling the details in place of giving an answer. The button is also left
    // out of m_buttons, since it has no modal result.
    more->setAutoDefault(false);
    more->setCheckable(true);
    connect(more, &QPushButton::toggled, view, &QWidget::setVisible);
    row->insertWidget(0, more);
}

QPushButton* TMessageForm::Button(TModalResult result) const
{
    // Asking for mrNone yields null even if the box has a Help button.
    for (QPushButton* b : m_buttons)
        if (b->property("modalResult").toInt() == result && result != mrNone) return b;
    return nullptr;
}

void TMessageForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (m_escape != mrNone) QDialog::done(m_escape);
        // Esc is consumed even when it has no meaning, so the box stays open.
        return;
    }
    QDialog::keyPressEvent(e);
}

void TMessageForm::done(int r)
{
    // The title bar's close button and reject() mean Esc; without an Esc
    // button the box waits for a real answer.
    if (r == QDialog::Rejected) {
        if (m_escape != mrNone) QDialog::done(m_escape);
        return;
    }
    // Rejected is 0, the same number as mrNone, and no button that closes the box carries it. Real
    // answers, mrCancel = 2 among them, therefore arrive here.
    QDialog::done(r);
}

int ShowMessageBox(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int /*helpContext*/)
{
    // The hook comes before the shutdown test, so it also answers while the program is ending. An
    // empty button set is passed on as mbOK, as the form itself would treat it.
    if (g_hook) return g_hook(TMessageRequest{text, MessageCaption(kind), kind, buttons ? buttons : mbOK, {}});
    // the program is ending by a signal: nobody is there to answer
    if (SignalQuit::InProgress()) return TMessageForm::EscapeResultOf(buttons ? buttons : mbOK);
    // An open modal dialog is preferred as parent, so that the new box appears above it.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    TMessageForm box(text, kind, buttons, parent);
    if (!parent) box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook)
{
    // After the swap the parameter holds the previous hook. A caller can pass that back to restore
    // it, or pass an empty one to get real boxes again.
    std::swap(g_hook, hook);
    return hook;
}

// Serves the sink's system messages, which bring their own caption; ShowMessageBox takes none.
static int showWithCaption(const QString& caption, const QString& text, TMsgDlgType kind = mtError)
{
    if (g_hook) return g_hook(TMessageRequest{text, caption, kind, mbOK, {}});
    TMessageForm box(text, kind, mbOK, QApplication::activeWindow(), caption);
    return box.exec();
}

void ShowErrorBox(const QString& caption, const QString& lead, const QString& details)
{
    // Settled before the hook is asked, so the hook sees the title a real box would have.
    const QString title = caption.isEmpty() ? MessageCaption(mtError) : caption;
    if (g_hook) {
        // The hook's answer is dropped, since OK is the only button.
        g_hook(TMessageRequest{lead, title, mtError, mbOK, details});
        return;
    }
    if (SignalQuit::InProgress()) return;   // ending by a signal; the log has it
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    TMessageForm box(lead, mtError, mbOK, parent, title);
    box.SetDetails(details);
    if (!parent) box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void ShowErrorMessage(const std::exception& e)
{
    const TErrorReport r = DescribeError(e);
    // Logged before the box, which blocks until it is closed; the entry is also made when a hook
    // or a shutdown means no box appears.
    LogError(r);
    ShowErrorBox(QString(), r.lead, r.details);
}

void InstallMessageSink()
{
    MessageSink& sink = Messages();
    sink.errorReport = [](const QString& caption, const QString& lead, const QString& details) {
        ShowErrorBox(caption, lead, details);
    };
    sink.systemError = [](const QString& caption, const QString& text) { showWithCaption(caption, text); };
    sink.systemInfo = [](const QString& caption, const QString& text) { showWithCaption(caption, text, mtInformation); };
    // Only Yes counts as consent: Esc, the close button and an ending by signal all give mrNo
    // here, hence false.
    sink.confirm = [](const QString& text) { return ShowMessageBox(text, mtConfirmation, mbYes | mbNo) == mrYes; };
    sink.message = [](MsgKind kind, const QString& text) {
        TMsgDlgType t = mtInformation;
        switch (kind) {
        case MsgKind::Warning: t = mtWarning; break;
        case MsgKind::Error: t = mtError; break;
        case MsgKind::Confirmation: t = mtConfirmation; break;
        case MsgKind::Information: t = mtInformation; break;
        }
        // Even a Confirmation gets just OK here, because this handler returns no answer; questions
        // go through confirm.
        ShowMessageBox(text, t, mbOK);
    };
}
