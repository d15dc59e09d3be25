#include "InstanceLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TInstanceLock::TInstanceLock(const QString& dataFolder, const QString& programName)
{
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(dataFolder));
    m_fileName = QDir(dataFolder).filePath(programName + QStringLiteral(".lock"));
    // close-on-exec: a program started from ours must not keep the folder locked after we end
    m_fd = ::open(QFile::encodeName(m_fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (m_fd < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        m_state = State::CannotCreate;
        m_message = QStringLiteral("Програмата не може да работи с папката с данни „%1“: в нея не може да бъде "
                                   "създаден файлът „%2“ (%3).\n"
                                   "Дайте права за запис в папката или посочете друга папка с данни "
                                   "(параметър --data-dir).")
                        .arg(folder, QDir::toNativeSeparators(m_fileName), reason);
        return;
    }
    int rc;
    do rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(m_fd);
        m_fd = -1;
        m_state = busy ? State::Busy : State::CannotCreate;
        m_message = busy ? QStringLiteral("Програмата вече работи с папката с данни „%1“.\n"
                                          "Използвайте отворения прозорец на програмата или я затворете и "
                                          "стартирайте отново.").arg(folder)
                         : QStringLiteral("Файлът „%1“ не може да бъде заключен (%2).")
                               .arg(QDir::toNativeSeparators(m_fileName), reason);
        return;
    }
    // the process id is only a hint for a person looking at the folder; the lock itself is the flock
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_fd, 0) == 0 && ::write(m_fd, pid.constData(), size_t(pid.size())) < 0) {
        // nothing to do: the hint is optional
    }
    m_state = State::Acquired;
}

TInstanceLock::~TInstanceLock()
{
    if (m_fd >= 0) ::close(m_fd);   // closing releases the lock; the file stays, harmless
}
