#pragma once
// A ZIP archive of one deflated entry, written as a stream: the data goes
// through zlib as it comes, the CRC is counted on the way, and the sizes are
// put into the local header at the end. Nothing of the entry is held whole
// and no temporary copy of it is made.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

struct z_stream_s;

class TZipOut {
public:
    // level: zlib's 1 (fastest) to 9
    TZipOut(const QString& path, const QByteArray& entryName, int level);
    ~TZipOut();
    TZipOut(const TZipOut&) = delete;
    TZipOut& operator=(const TZipOut&) = delete;

    bool isOpen() const { return m_ok; }
    bool write(const char* data, qint64 n);
    // Ends the entry, writes the directory and the archive's comment.
    bool finish(const QByteArray& comment);
    QString errorText() const { return m_file.errorString(); }

private:
    bool deflateSome(const char* data, qint64 n, bool last);

    QFile m_file;
    QByteArray m_name;
    std::unique_ptr<z_stream_s> m_z;
    QByteArray m_out;
    quint32 m_crc = 0;
    quint64 m_size = 0, m_packed = 0;
    quint16 m_dosTime = 0, m_dosDate = 0;
    bool m_ok = false;
    bool m_zInit = false;
};
