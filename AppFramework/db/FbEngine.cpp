#include "FbEngine.h"
#include "Deadline.h"

#include <QDir>
#include <QFile>

#include <firebird/Interface.h>
#include <ibase.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace FbEngine {

QString UsePrivateLockFolder(const QString& folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return QStringLiteral("Папката „%1“ за заключванията на базата данни не може да бъде създадена.\n"
                              "Дайте права за запис в папката с данни или посочете друга (параметър --data-dir).")
            .arg(shown);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A process that was killed leaves its shared memory and the mutexes in
    // it behind, some held by the dead process; the next engine would wait on
    // them for good. Nobody else uses this folder, so what is here is stale.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const bool gone = fi.isDir() && !fi.isSymLink() ? QDir(fi.filePath()).removeRecursively() : QFile::remove(fi.filePath());
        if (!gone)
            return QStringLiteral("Файлът „%1“ от предишна работа на програмата не може да бъде изтрит.\n"
                                  "Изтрийте папката „%2“ (програмата е затворена) и стартирайте отново.")
                .arg(QDir::toNativeSeparators(fi.filePath()), shown);
    }
    if (::setenv("FIREBIRD_LOCK", QFile::encodeName(QDir(folder).absolutePath()).constData(), 1) != 0)
        return QStringLiteral("Папката „%1“ не може да бъде зададена на базата данни (%2).")
            .arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

namespace {
std::mutex g_watchLock;
int g_watchMs = 0;
std::function<void()> g_onSilence;
} // namespace

void WatchCalls(int ms, std::function<void()> onSilence)
{
    std::lock_guard lock(g_watchLock);
    g_watchMs = ms;
    g_onSilence = std::move(onSilence);
}

void StopWatchingCalls()
{
    std::lock_guard lock(g_watchLock);
    g_watchMs = 0;
    g_onSilence = nullptr;
}

Call::Call()
{
    std::lock_guard lock(g_watchLock);
    if (g_watchMs > 0 && g_onSilence) m_deadline = std::make_unique<TDeadline>(g_watchMs, g_onSilence);
}

Call::~Call() = default;

void Shutdown(int ms)
{
    fb_shutdown(unsigned(ms), fb_shutrsn_app_stopped);
}

} // namespace FbEngine
