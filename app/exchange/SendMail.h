#pragma once
// The branch export sent to the head office by e-mail: SMTP through libcurl,
// always over TLS (STARTTLS, or SMTPS on port 465) with the server's
// certificate checked. A server that offers no TLS is refused.

#include <QString>
#include <atomic>

class TSettings;

struct TMailSettings {
    QString host;
    int port = 25;
    QString user, password;
    QString from;
    // Certificate authorities to trust besides the system's: the setting
    // "SMTP_cafile", or the environment variable KORVINA_SMTP_CAFILE.
    QString caFile;
    long connectTimeoutSec = 30;
    long stallTimeoutSec = 120;

    // "SMTP_host", "SMTP_port" (25), "SMTP_username", "SMTP_pass" (kept
    // sealed by the settings file), "SMTP_from", "SMTP_cafile".
    static TMailSettings Read(const TSettings& s);
};

struct TMailMessage {
    QString senderName;
    QString recipient;
    QString subject;
    QString body;
    QString attachmentPath;   // sent when the file exists
};

// Sends one message; returns the error text, empty on success. Runs on the
// calling thread; cancel (set from another thread) stops it.
QString SendMail(const TMailSettings& settings, const TMailMessage& message, const std::atomic_bool* cancel = nullptr);
