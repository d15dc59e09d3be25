#include "SecretBox.h"
#include "MessageSink.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString g_folder;
const QByteArray kPrefix = "sb1:";

QString sysError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Each distinct problem is told once per run: every settings read would repeat it.
void reportOnce(const QString& text)
{
    static QMutex mutex;
    static QSet<QString> told;
    {
        QMutexLocker lock(&mutex);
        if (told.contains(text)) return;
        told.insert(text);
    }
    Messages().message(MsgKind::Error, text);
}

QString repairHint(const QString& path)
{
    return QStringLiteral("Изтрийте файла „%1“ и въведете отново паролите в настройките на програмата "
                          "(запазените пароли не могат да бъдат прочетени без него).").arg(path);
}

bool writeAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// A new key in place: a temporary file of the same folder (0600, synced),
// then an atomic rename, so no crash can leave a short key behind. replace
// allows taking the place of an empty file; otherwise a key made meanwhile
// by another process wins and is read instead.
bool createKey(const QString& dir, const QString& path, bool replace, QString* error)
{
    QByteArray tmpl = QFile::encodeName(dir + QStringLiteral("/.secret.key.XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());   // mode 0600
    if (fd < 0) {
        *error = QStringLiteral("Ключът за паролите не може да бъде създаден в „%1“: %2.").arg(dir, sysError());
        return false;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    randombytes_buf(key, sizeof key);
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, reinterpret_cast<const char*>(key), sizeof key)
                         && ::fsync(fd) == 0;
    sodium_memzero(key, sizeof key);
    ::close(fd);
    const QByteArray target = QFile::encodeName(path);
    bool placed = false;
    if (written) {
        if (replace) {
            placed = ::rename(tmpl.constData(), target.constData()) == 0;
        } else {
            placed = ::renameat2(AT_FDCWD, tmpl.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0;
            if (!placed && (errno == EINVAL || errno == ENOSYS)) {
                // file systems without the flag: a hard link never overwrites either
                placed = ::link(tmpl.constData(), target.constData()) == 0;
            }
            if (!placed && errno == EEXIST) {
                ::unlink(tmpl.constData());
                return true;   // someone else's key is in place; it is read next
            }
        }
    }
    if (!placed) {
        *error = QStringLiteral("Ключът за паролите не може да бъде записан в „%1“: %2.").arg(path, sysError());
        ::unlink(tmpl.constData());
        return false;
    }
    ::unlink(tmpl.constData());   // only left when it was linked
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);   // the new name itself survives a power cut
        ::close(dfd);
    }
    return true;
}

enum class ReadResult { Ok, Missing, Empty, Refused };

ReadResult readKey(const QString& path, QByteArray* key, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    // non-blocking: a FIFO in place of the file must not hang the program
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        *error = QStringLiteral("Ключът за паролите „%1“ не може да бъде прочетен: %2.\n").arg(path, sysError())
                 + repairHint(path);
        return ReadResult::Refused;
    }
    struct stat st {};
    ReadResult result = ReadResult::Refused;
    if (::fstat(fd, &st) != 0) {
        *error = QStringLiteral("Ключът за паролите „%1“ не може да бъде прочетен: %2.").arg(path, sysError());
    } else if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("На мястото на ключа за паролите „%1“ има %2, а не файл.\n")
                     .arg(path, S_ISDIR(st.st_mode) ? QStringLiteral("папка") : QStringLiteral("друг вид обект"))
                 + QStringLiteral("Преместете или изтрийте „%1“ и въведете отново паролите в настройките на програмата.").arg(path);
    } else if (st.st_uid != ::geteuid()) {
        *error = QStringLiteral("Ключът за паролите „%1“ принадлежи на друг потребител и не се използва.\n").arg(path)
                 + repairHint(path);
    } else if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        *error = QStringLiteral("Ключът за паролите „%1“ е достъпен и за други потребители (права %2) и не се използва.\n"
                                "Оставете го само за собственика с командата: chmod 600 \"%1\"")
                     .arg(path, QString::number(st.st_mode & 07777, 8));
    } else if (st.st_size == 0) {
        result = ReadResult::Empty;
    } else if (st.st_size != off_t(crypto_secretbox_KEYBYTES)) {
        *error = QStringLiteral("Ключът за паролите „%1“ е повреден (%2 байта вместо %3).\n")
                     .arg(path).arg(qint64(st.st_size)).arg(int(crypto_secretbox_KEYBYTES))
                 + repairHint(path);
    } else {
        key->resize(int(crypto_secretbox_KEYBYTES));
        qsizetype got = 0;
        while (got < key->size()) {
            const ssize_t r = ::read(fd, key->data() + got, size_t(key->size() - got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += r;
        }
        if (got == key->size()) {
            result = ReadResult::Ok;
        } else {
            *error = QStringLiteral("Ключът за паролите „%1“ не може да бъде прочетен докрай.\n").arg(path) + repairHint(path);
            key->fill('\0');
        }
    }
    ::close(fd);
    return result;
}

} // namespace

namespace SecretBox {

void setKeyFolder(const QString& folder)
{
    g_folder = folder;
}

QString keyFolder()
{
    if (!g_folder.isEmpty()) return g_folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/korvina");
}

QString keyFilePath()
{
    return keyFolder() + QStringLiteral("/secret.key");
}

std::optional<QByteArray> loadKey(bool create, QString* error)
{
    error->clear();
    if (sodium_init() < 0) {
        *error = QStringLiteral("Библиотеката libsodium не може да бъде стартирана.");
        return std::nullopt;
    }
    const QString dir = keyFolder();
    const QString path = keyFilePath();
    for (int attempt = 0; attempt < 2; ++attempt) {
        QByteArray key;
        const ReadResult r = readKey(path, &key, error);
        if (r == ReadResult::Ok) return key;
        if (r == ReadResult::Refused) return std::nullopt;
        if (!create) return std::nullopt;   // no key: nothing sealed can be opened, quietly
        if (attempt > 0) break;
        if (!QDir().mkpath(dir)) {
            *error = QStringLiteral("Папката за ключа за паролите „%1“ не може да бъде създадена.").arg(dir);
            return std::nullopt;
        }
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!createKey(dir, path, r == ReadResult::Empty, error)) return std::nullopt;
    }
    if (error->isEmpty())
        *error = QStringLiteral("Ключът за паролите „%1“ не може да бъде създаден.").arg(path);
    return std::nullopt;
}

bool isProtected(const QString& stored)
{
    return stored.startsWith(QLatin1String(kPrefix));
}

std::optional<QString> protect(const QString& plain)
{
    QString error;
    const auto key = loadKey(true, &error);
    if (!key) {
        if (!error.isEmpty()) reportOnce(error);
        return std::nullopt;
    }
    const QByteArray msg = plain.toUtf8();
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + msg.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                          size_t(msg.size()), nonce, reinterpret_cast<const unsigned char*>(key->constData()));
    return QString::fromLatin1(kPrefix + out.toBase64());
}

std::optional<QString> unprotect(const QString& stored)
{
    if (!isProtected(stored)) return std::nullopt;
    QString error;
    const auto key = loadKey(false, &error);
    if (!key) {
        if (!error.isEmpty()) reportOnce(error);
        return std::nullopt;
    }
    const QByteArray raw = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (raw.size() < overhead) return std::nullopt;
    QByteArray plain(raw.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(raw.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key->constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace SecretBox
