#include "SecretBox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace {

QString g_folder;
const QByteArray kPrefix = "sb1:";

QByteArray loadOrCreateKey()
{
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    const QString dir = SecretBox::keyFolder();
    QDir().mkpath(dir);
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/secret.key"));
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    // Create the key only if there is none, in one step, readable by the owner only.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        randombytes_buf(key.data(), size_t(key.size()));
        const bool ok = ::write(fd, key.constData(), size_t(key.size())) == key.size();
        ::close(fd);
        if (!ok) throw std::runtime_error("cannot write the key file");
        return key;
    }
    fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot read the key file");
    const ssize_t got = ::read(fd, key.data(), size_t(key.size()));
    ::close(fd);
    if (got != key.size()) throw std::runtime_error("the key file is damaged");
    return key;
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

bool isProtected(const QString& stored)
{
    return stored.startsWith(QLatin1String(kPrefix));
}

QString protect(const QString& plain)
{
    const QByteArray key = loadOrCreateKey();
    const QByteArray msg = plain.toUtf8();
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + msg.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                          size_t(msg.size()), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    return QString::fromLatin1(kPrefix + out.toBase64());
}

std::optional<QString> unprotect(const QString& stored)
{
    if (!isProtected(stored)) return std::nullopt;
    QByteArray key;
    try {
        key = loadOrCreateKey();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const QByteArray raw = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (raw.size() < overhead) return std::nullopt;
    QByteArray plain(raw.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(raw.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace SecretBox
