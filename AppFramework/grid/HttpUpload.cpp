/*
 * Sends one file and up to two plain form fields in a blocking libcurl transfer and reports the
 * outcome in a result struct instead of throwing. During the transfer libcurl calls back into
 * collect, which gathers the answer up to a size limit, and progress, which polls the cancel flag.
 * Both get raw pointers to objects that must live until the transfer ends. Afterwards the overflow
 * flag and the libcurl code decide which result fields are filled.
 */
#include "HttpUpload.h"

#include <QFileInfo>
#include <curl/curl.h>
#include <mutex>

namespace {
// State shared between the transfer and collect: body points into the result, and overflow tells a
// refused answer apart from other write errors.
struct BodySink {
    QByteArray* body;
    qint64 cap;
    bool overflow = false;
};

size_t collect(char* data, size_t size, size_t n, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * n;
    // Compares with the room left before appending. With a cap of 1048576 and 1048000 bytes held,
    // a chunk of 1000 exceeds the remaining 576 and is refused; an answer of exactly the cap is
    // accepted.
    if (qint64(bytes) > sink->cap - sink->body->size()) {
        sink->overflow = true;
        return 0;   // libcurl stops the transfer with a write error
    }
    sink->body->append(data, qsizetype(bytes));
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic_bool*>(user);
    // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
    // HttpUpload reports as cancelled. A null flag means the upload cannot be cancelled.
    return cancel && cancel->load() ? 1 : 0;
}

void globalInit()
{
    static std::once_flag once;
    // Uploads may start on several threads; call_once makes the later ones wait until the first
    // has finished the global setup.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

THttpUploadResult HttpUpload(const THttpUploadRequest& req, const std::atomic_bool* cancel)
{
    THttpUploadResult res;
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        res.error = QStringLiteral("libcurl не може да бъде стартиран.");
        return res;
    }
    const QByteArray url = req.url.toUtf8();
    const QByteArray fileField = req.fileField.toUtf8();
    // The path is encoded for opening a local file, while the strings that go out in the form are
    // UTF-8.
    const QByteArray filePath = QFile::encodeName(req.filePath);
    const QByteArray fileName = (req.fileName.isEmpty() ? QFileInfo(req.filePath).fileName() : req.fileName).toUtf8();
    const QByteArray contentType = req.contentType.toUtf8();
    const QByteArray ctxName = req.contextName.toUtf8(), ctxValue = req.contextValue.toUtf8();
    const QByteArray keyName = req.keyName.toUtf8(), keyValue = req.keyValue.toUtf8();

    curl_mime* mime = curl_mime_init(curl);
    // A field with an empty name is left out; one with a name but an empty value is still sent.
    if (!ctxName.isEmpty()) {
        curl_mimepart* p = curl_mime_addpart(mime);
        curl_mime_name(p, ctxName.constData());
        curl_mime_data(p, ctxValue.constData(), CURL_ZERO_TERMINATED);
    }
    if (!keyName.isEmpty()) {
        curl_mimepart* p = curl_mime_addpart(mime);
        curl_mime_name(p, keyName.constData());
        curl_mime_data(p, keyValue.constData(), CURL_ZERO_TERMINATED);
    }
    curl_mimepart* fp = curl_mime_addpart(mime);
    curl_mime_name(fp, fileField.constData());
    curl_mime_filedata(fp, filePath.constData());
    // Must follow curl_mime_filedata, which sets the sent name to the path's own file name.
    curl_mime_filename(fp, fileName.constData());
    curl_mime_type(fp, contentType.constData());

    // A header name without a value removes the header, so the upload does not pause for the
    // server's "100 Continue".
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, req.allowPlainHttp ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A redirect therefore comes back as an ordinary answer with its 3xx status, and Success() is
    // false for it.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which does not work well with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, req.connectTimeoutSec);
    // Only a stalled transfer is given up; there is no limit on the total time, so a large file on
    // a slow line can finish.
    if (req.stallTimeoutSec > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, req.stallTimeoutSec);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    BodySink sink{&res.body, req.maxResponseBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Without this libcurl does not call the progress function and the cancel flag would go
    // unread.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool*>(cancel));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(curl);
    // Tested first because a refused answer also ends in a libcurl error, whose text would hide
    // the real reason. The partial body is dropped.
    if (sink.overflow) {
        res.body.clear();
        res.error = QStringLiteral("Отговорът на сървъра е по-дълъг от %1 KiB и не е приет.").arg(req.maxResponseBytes / 1024);
    } else if (rc == CURLE_OK) {
        // Any complete HTTP answer counts here, including 404 or 500; Success() checks the status.
        res.transportOk = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &res.status);
    } else {
        res.cancelled = rc == CURLE_ABORTED_BY_CALLBACK;
        // The buffer holds the detailed message when libcurl wrote one; otherwise the general text
        // for the code is used.
        res.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    }
    // The header list and the form are only referenced by the handle, so they are released after
    // the transfer and not before.
    curl_slist_free_all(headers);
    curl_mime_free(mime);
    curl_easy_cleanup(curl);
    return res;
}
