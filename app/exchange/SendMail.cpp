/*
 * Sends one message with an optional attachment through libcurl and reports the outcome as text.
 * Read() collects the server data from the settings; SendMail() checks it, sets up a curl handle,
 * builds the headers and the MIME parts, and blocks in curl_easy_perform() until the transfer
 * ends. While it runs, curl calls progress(), which looks at the caller's cancel flag. What was
 * allocated for curl is released after the transfer, whether it succeeded or not.
 */
#include "SendMail.h"

#include "XMLSettings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <curl/curl.h>

// Host, sender and CA path are trimmed, since a stray space would spoil them. User name and
// password are taken exactly as stored, because a space may belong to them.
TMailSettings TMailSettings::Read(const TSettings& s)
{
    TMailSettings m;
    m.host = s.ReadString(QStringLiteral("SMTP_host"), QString()).trimmed();
    m.port = s.ReadInteger(QStringLiteral("SMTP_port"), 25);
    m.user = s.ReadString(QStringLiteral("SMTP_username"), QString());
    m.password = s.ReadString(QStringLiteral("SMTP_pass"), QString());
    m.from = s.ReadString(QStringLiteral("SMTP_from"), QString()).trimmed();
    m.caFile = s.ReadString(QStringLiteral("SMTP_cafile"), QString()).trimmed();
    // A non-empty environment variable wins over the stored path; an empty one counts as not set.
    const QByteArray env = qgetenv("KORVINA_SMTP_CAFILE");
    if (!env.isEmpty()) m.caFile = QString::fromLocal8Bit(env);
    return m;
}

namespace {

// A non-zero return makes curl stop the transfer with CURLE_ABORTED_BY_CALLBACK. Without a cancel
// flag it returns 0 each time and the transfer goes on.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic_bool*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

// A header value outside ASCII, as RFC 2047 wants it.
QByteArray headerText(const QString& s)
{
    // Plain ASCII passes unchanged. One byte above 127 is enough to encode the whole value: the
    // Cyrillic letter U+0410 is D0 90 in UTF-8 and comes out as =?UTF-8?B?0JA=?=.
    const QByteArray u = s.toUtf8();
    for (char c : u)
        if (static_cast<unsigned char>(c) > 127) return "=?UTF-8?B?" + u.toBase64() + "?=";
    return u;
}

} // namespace

QString SendMail(const TMailSettings& st, const TMailMessage& msg, const std::atomic_bool* cancel)
{
    if (st.host.isEmpty() || st.from.isEmpty())
        return QStringLiteral("Не са попълнени SMTP сървър и адрес на подателя в настройките за изпращане.");
    if (msg.recipient.isEmpty()) return QStringLiteral("Няма адрес на получателя.");
    // The global setup runs once per process, and C++ guards this static's initialisation when
    // several threads arrive together. A failure is remembered too, so later calls return the same
    // message.
    static const bool inited = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    if (!inited) return QStringLiteral("Библиотеката за изпращане не може да бъде заредена.");
    CURL* c = curl_easy_init();
    if (!c) return QStringLiteral("Библиотеката за изпращане не може да бъде заредена.");

    // port 465 speaks TLS from the first byte; any other port must switch to it (STARTTLS)
    const bool implicitTls = st.port == 465;
    const QByteArray url = (implicitTls ? QStringLiteral("smtps://%1:%2") : QStringLiteral("smtp://%1:%2"))
                               .arg(st.host).arg(st.port).toUtf8();
    const QByteArray user = st.user.toUtf8(), pass = st.password.toUtf8(), ca = st.caFile.toLocal8Bit();
    const QByteArray from = "<" + st.from.toUtf8() + ">", to = "<" + msg.recipient.toUtf8() + ">";
    char err[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_slist* rcpt = curl_slist_append(nullptr, to.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    // curl keeps only the pointer, so err must live as long as the handle may write to it. The
    // recipient list above is not copied either and is freed only after the transfer.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, st.connectTimeoutSec);
    // Less than 1 byte per second for stallTimeoutSec seconds ends the transfer. The total time
    // stays unlimited, so a large attachment on a slow line can finish; 0 turns the check off.
    if (st.stallTimeoutSec > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, st.stallTimeoutSec);
    }
    // Keeps curl from using signals for its timeouts, which matters when the call runs outside the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Despite the double negative this switches progress reports on; without it curl would not
    // call progress() and cancel would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    // The option takes a non-const pointer, but progress() casts it back to const and only reads
    // the flag.
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool*>(cancel));

    QList<QByteArray> headerTexts{
        "From: " + headerText(msg.senderName) + " " + from,
        "To: " + to,
        "Subject: " + headerText(msg.subject),
        "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1(),
        "X-Priority: 1",
        "Importance: High",
    };
    curl_slist* headers = nullptr;
    for (const QByteArray& h : headerTexts) headers = curl_slist_append(headers, h.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    curl_mime* mime = curl_mime_init(c);
    curl_mimepart* text = curl_mime_addpart(mime);
    const QByteArray body = msg.body.toUtf8();
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    const QFileInfo att(msg.attachmentPath);
    const QByteArray attPath = QFile::encodeName(msg.attachmentPath), attName = att.fileName().toUtf8();
    if (!msg.attachmentPath.isEmpty() && att.isFile()) {
        curl_mimepart* part = curl_mime_addpart(mime);
        // curl reads the file during the transfer, so it must stay in place until then. This call
        // also sets the file name from the path, so the UTF-8 name has to be given after it.
        curl_mime_filedata(part, attPath.constData());
        curl_mime_filename(part, attName.constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);

    const CURLcode rc = curl_easy_perform(c);
    QString error;
    // The two likeliest special cases get their own message. Any other code gives curl's general
    // text, followed by the details from err if there are any.
    if (rc != CURLE_OK) {
        if (rc == CURLE_ABORTED_BY_CALLBACK) error = QStringLiteral("Изпращането е прекъснато.");
        else if (rc == CURLE_USE_SSL_FAILED)
            error = QStringLiteral("Сървърът не предлага защитена връзка (TLS); писмото не е изпратено.");
        else
            error = QString::fromUtf8(curl_easy_strerror(rc)) + (err[0] ? QStringLiteral(": ") + QString::fromUtf8(err) : QString());
    }
    // Freeing the MIME structure frees its parts as well. All this waits until the transfer is
    // over, because the handle refers to these objects without owning them.
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(c);
    return error;
}
