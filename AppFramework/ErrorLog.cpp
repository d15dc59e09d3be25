#include "ErrorLog.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>

namespace ErrorLog {
namespace {
QMutex g_lock;
QString g_path;
} // namespace

void SetPath(const QString& path)
{
    QMutexLocker lock(&g_lock);
    g_path = path;
}

QString Path()
{
    QMutexLocker lock(&g_lock);
    return g_path;
}

void Append(const QString& text)
{
    QMutexLocker lock(&g_lock);
    if (g_path.isEmpty()) return;
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    line.replace(u'\n', QLatin1String(" | "));
    line.replace(u'\r', QLatin1String(" | "));
    if (line.size() > kMaxLine) line = line.left(kMaxLine) + QStringLiteral("…");
    line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' + line + u'\n';

    if (QFile::exists(g_path) && QFile(g_path).size() > kMaxBytes) {
        const QString older = g_path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(g_path, older);
    }
    QFile f(g_path);
    // a log that cannot be written must never stop the error from being shown
    if (!f.open(QIODevice::Append | QIODevice::Text)) return;
    f.write(line.toUtf8());
}

} // namespace ErrorLog
