#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>

// Posts a file as a multipart form (libcurl). Https with certificate and host
// checks is the only scheme allowed unless AllowPlainHttp is set (a local
// test server); redirects are not followed.
struct THttpUploadRequest {
    QString url;
    QString fileField;       // form field of the file
    QString filePath;
    QString fileName;        // name sent with the file; the path's name when empty
    QString contentType = QStringLiteral("text/xml");
    QString contextName, contextValue;   // optional plain field
    QString keyName, keyValue;           // optional plain field
    bool allowPlainHttp = false;
    long connectTimeoutSec = 30;
    // A transfer slower than 1 byte/s for this long is given up (0: never).
    long stallTimeoutSec = 120;
    // The server's answer is a short acknowledgement; a longer one is cut off as an error.
    qint64 maxResponseBytes = 1024 * 1024;
};

struct THttpUploadResult {
    bool transportOk = false;   // an answer came
    long status = 0;            // HTTP status of the answer
    QByteArray body;
    QString error;              // transport error text
    bool cancelled = false;
    // The server took the data: a 2xx answer with a body.
    bool Success() const { return transportOk && status >= 200 && status < 300 && !body.isEmpty(); }
};

// Runs on the calling thread; cancel (set from another thread) stops it.
THttpUploadResult HttpUpload(const THttpUploadRequest& req, const std::atomic_bool* cancel = nullptr);
