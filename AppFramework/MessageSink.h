#pragma once
#include <QString>
#include <functional>

// How the framework tells the operator something before (or without) the
// message-box windows: the UI installs a handler, tests install a recorder.
enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgAnswer { Yes, No, Ok, Cancel };

struct MessageSink {
    // A system box with its own caption (start-up failures: "Грешка: 001" ...).
    std::function<void(const QString& caption, const QString& text)> systemError;
    // A question with Yes/No; returns true for Yes.
    std::function<bool(const QString& text)> confirm;
    // A plain message of a kind.
    std::function<void(MsgKind kind, const QString& text)> message;
    // An error box: the lead text for the operator, the engine's words under
    // "Подробности"; an empty caption means the usual "Грешка". When unset,
    // the error goes to systemError (with a caption) or message, lead and
    // details in one text.
    std::function<void(const QString& caption, const QString& lead, const QString& details)> errorReport;
    // A system box that tells of a success ("Паролата е успешно сменена."):
    // the same caption, the information icon. When unset, systemError shows it.
    std::function<void(const QString& caption, const QString& text)> systemInfo;
};

MessageSink& Messages();   // process-wide; defaults write to stderr and answer No
