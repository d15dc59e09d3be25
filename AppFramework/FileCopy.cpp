#include "FileCopy.h"

#include <QFile>

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool copyRange(int in, int out, off_t size)
{
    off_t done = 0;
    while (done < size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(size - done), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;   // the source shrank meanwhile
        done += n;
    }
    return true;
}

bool copyPlain(int in, int out)
{
    if (::lseek(in, 0, SEEK_SET) < 0 || ::lseek(out, 0, SEEK_SET) < 0 || ::ftruncate(out, 0) < 0) return false;
    static constexpr size_t kBuf = 1 << 20;
    std::unique_ptr<char[]> buf(new char[kBuf]);
    for (;;) {
        const ssize_t n = ::read(in, buf.get(), kBuf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        for (ssize_t w = 0; w < n;) {
            const ssize_t k = ::write(out, buf.get() + w, size_t(n - w));
            if (k < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            w += k;
        }
    }
}

} // namespace

bool CopyDatabaseFile(const QString& src, const QString& dst)
{
    const QByteArray from = QFile::encodeName(src);
    const QByteArray to = QFile::encodeName(dst);
    const QByteArray tmp = to + ".copying";
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) < 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    ::unlink(tmp.constData());
    const int out = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = ::ioctl(out, FICLONE, in) == 0;
    if (!ok) ok = copyRange(in, out, st.st_size);
    if (!ok) ok = copyPlain(in, out);
    ::close(in);
    if (::close(out) < 0) ok = false;
    if (ok) ok = ::rename(tmp.constData(), to.constData()) == 0;
    if (!ok) ::unlink(tmp.constData());
    return ok;
}

bool SyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
