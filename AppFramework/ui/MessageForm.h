#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <exception>
#include <functional>

class QPushButton;

// Kinds of message: they give the box its title and icon.
enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Buttons, as a set of flags; they are shown in the order of the bits.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;
constexpr TMsgDlgButtons mbAbort = 1u << 4;
constexpr TMsgDlgButtons mbRetry = 1u << 5;
constexpr TMsgDlgButtons mbIgnore = 1u << 6;
constexpr TMsgDlgButtons mbAll = 1u << 7;
constexpr TMsgDlgButtons mbNoToAll = 1u << 8;
constexpr TMsgDlgButtons mbYesToAll = 1u << 9;
constexpr TMsgDlgButtons mbHelp = 1u << 10;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// What the box returns: the button pressed.
enum TModalResult {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10
};

QString MessageCaption(TMsgDlgType kind);   // "Внимание", "Грешка", ...
QString ButtonCaption(TMsgDlgButtons button);   // one flag: "Да", "Не", "ОК", ...

// The message box. Built by ShowMessageBox; tests may build one directly.
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    TMessageForm(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, QWidget* parent = nullptr,
                 const QString& caption = QString());

    // Adds the "Подробности" button that shows the text below the message
    // (an error's own words for support); hidden until asked for.
    void SetDetails(const QString& details);
    QString Details() const { return m_details; }

    QString Text() const { return m_text; }
    TMsgDlgType Kind() const { return m_kind; }
    const QList<QPushButton*>& Buttons() const { return m_buttons; }
    QPushButton* Button(TModalResult result) const;
    // OK if present, else Yes, else Retry.
    TModalResult DefaultResult() const { return m_default; }
    // Esc: Cancel if present, else No, else OK; mrNone when Esc does nothing.
    TModalResult EscapeResult() const { return m_escape; }

    static TModalResult DefaultResultOf(TMsgDlgButtons buttons);
    static TModalResult EscapeResultOf(TMsgDlgButtons buttons);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

private:
    QString m_text;
    QString m_details;
    TMsgDlgType m_kind;
    QList<QPushButton*> m_buttons;
    TModalResult m_default = mrNone;
    TModalResult m_escape = mrNone;
};

// Shows the message box modally and returns the button pressed.
int ShowMessageBox(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext = 0);

// What a box would show; handed to the answering hook.
struct TMessageRequest {
    QString text;
    QString caption;
    TMsgDlgType kind;
    TMsgDlgButtons buttons;
    QString details;   // the error's own words, shown under "Подробности"
};
// When set, ShowMessageBox shows nothing and returns the hook's answer
// (tests, unattended runs). Returns the hook that was set before.
using TMessageBoxHook = std::function<int(const TMessageRequest&)>;
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook);

// The error box: the lead text with the details below a "Подробности"
// button; an empty caption means "Грешка".
void ShowErrorBox(const QString& caption, const QString& lead, const QString& details);
// A caught error for the operator: the lead text that says what to do (see
// ErrorText.h), the error's own words as details; written to the error log too.
void ShowErrorMessage(const std::exception& e);

// Routes the framework's process-wide messages (MessageSink) to this box.
void InstallMessageSink();
