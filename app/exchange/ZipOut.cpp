/*
 * Compresses one stream of bytes into a ZIP file. The constructor writes a local header with zeros
 * for the CRC and sizes, write() feeds the data through zlib while counting, and finish() ends the
 * deflate stream, goes back to fill in the zeros and appends the directory. m_ok carries the
 * outcome from step to step, so after a failure the later calls return false.
 */
#include "ZipOut.h"

#include <QDateTime>

#include <zlib.h>

#include <limits>

namespace {

void le16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void le32(QByteArray& b, quint32 v)
{
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}

constexpr quint32 kMax32 = std::numeric_limits<quint32>::max();

} // namespace

TZipOut::TZipOut(const QString& path, const QByteArray& entryName, int level)
    : m_file(path), m_name(entryName), m_z(std::make_unique<z_stream_s>())
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // DOS time keeps seconds in steps of two: 14:30:25 gives 28672 + 960 + 12 = 29644.
    m_dosTime = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    // The year is stored as an offset from 1980, so an earlier clock is held at 1980.
    m_dosDate = quint16(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    *m_z = z_stream_s{};
    // raw deflate: the ZIP carries its own header and CRC
    if (deflateInit2(m_z.get(), level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    // From here the destructor has a zlib state to release, even if opening the file fails.
    m_zInit = true;
    m_crc = quint32(crc32(0, nullptr, 0));
    m_out.resize(1 << 18);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    // the local header; CRC and sizes are filled in by finish()
    QByteArray h;
    le32(h, 0x04034b50);
    le16(h, 20);   // version needed: deflate
    le16(h, 0);    // flags
    le16(h, 8);    // deflate
    le16(h, m_dosTime);
    le16(h, m_dosDate);
    le32(h, 0);
    le32(h, 0);
    le32(h, 0);
    le16(h, quint32(m_name.size()));
    le16(h, 0);
    h.append(m_name);
    m_ok = m_file.write(h) == h.size();
}

TZipOut::~TZipOut()
{
    if (m_zInit) deflateEnd(m_z.get());
}

bool TZipOut::deflateSome(const char* data, qint64 n, bool last)
{
    z_stream_s& z = *m_z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(n);
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(m_out.data());
        z.avail_out = uInt(m_out.size());
        const int rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR is let through: it means no progress was possible, and the test at the
        // loop's end decides.
        if (rc == Z_STREAM_ERROR) return m_ok = false;
        const qint64 got = m_out.size() - qint64(z.avail_out);
        if (got > 0) {
            if (m_file.write(m_out.constData(), got) != got) return m_ok = false;
            m_packed += quint64(got);
        }
        // Spare room in the output shows that zlib has no more to give for this input; the last
        // call must go on until the end of the stream is out.
        if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    }
    return true;
}

bool TZipOut::write(const char* data, qint64 n)
{
    if (!m_ok) return false;
    // zlib counts in 32 bits: a long piece goes in parts
    while (n > 0) {
        const qint64 part = std::min<qint64>(n, qint64(1) << 30);
        m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(data), uInt(part)));
        m_size += quint64(part);
        if (!deflateSome(data, part, false)) return false;
        data += part;
        n -= part;
    }
    return true;
}

bool TZipOut::finish(const QByteArray& comment)
{
    if (!m_ok || !deflateSome(nullptr, 0, true)) return false;
    // without ZIP64 the sizes must fit in 32 bits (the head office takes far less anyway)
    if (m_size > kMax32 || m_packed > kMax32 || comment.size() > 0xFFFF) return m_ok = false;
    // Taken before the seek back, as both the return seek and the end record need it.
    const quint64 dirAt = quint64(m_file.pos());
    QByteArray sizes;
    le32(sizes, m_crc);
    le32(sizes, quint32(m_packed));
    le32(sizes, quint32(m_size));
    // The CRC stands at offset 14, after a 4-byte signature and five 2-byte fields.
    if (!m_file.seek(14) || m_file.write(sizes) != sizes.size() || !m_file.seek(qint64(dirAt))) return m_ok = false;

    QByteArray dir;
    le32(dir, 0x02014b50);
    le16(dir, (3 << 8) | 20);   // made by: Unix
    le16(dir, 20);
    le16(dir, 0);
    le16(dir, 8);
    le16(dir, m_dosTime);
    le16(dir, m_dosDate);
    dir.append(sizes);
    le16(dir, quint32(m_name.size()));
    le16(dir, 0);   // extra
    le16(dir, 0);   // comment of the entry
    le16(dir, 0);   // disk
    le16(dir, 0);   // internal attributes
    le32(dir, quint32(0100644) << 16);
    le32(dir, 0);   // the local header's offset
    dir.append(m_name);
    // Measured before the end record joins the same buffer, since that record states the length of
    // the directory alone.
    const quint32 dirSize = quint32(dir.size());
    le32(dir, 0x06054b50);
    le16(dir, 0);
    le16(dir, 0);
    le16(dir, 1);
    le16(dir, 1);
    le32(dir, dirSize);
    le32(dir, quint32(dirAt));
    le16(dir, quint32(comment.size()));
    dir.append(comment);
    if (m_file.write(dir) != dir.size() || !m_file.flush()) return m_ok = false;
    m_file.close();
    // close() returns nothing, so the file's error state gives the answer.
    return m_file.error() == QFileDevice::NoError;
}
