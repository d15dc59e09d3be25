/*
 * Checks that pictures are refused by file size and claimed dimensions, with a Bulgarian reason,
 * and that a good picture is read without an error text. Small PNG files are built in memory,
 * their headers patched to claim other sizes, and every case goes through ReadImageBounded twice,
 * once from a file and once from the bytes. A device path is tried separately.
 */
#include "ui/ImageUtils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <functional>

namespace {

quint32 crc32(const QByteArray& data)
{
    // This is the checksum PNG uses, taken bit by bit: the mask 0 - (crc & 1) is all ones when the
    // low bit is set and zero otherwise.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(QByteArray& b, int at, quint32 v)
{
    // The four bytes must already exist at that place. 20000 is 0x4E20 and is written as 00 00 4E
    // 20.
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// A real small PNG whose header then claims other dimensions (with a valid
// checksum): the file stays tiny, the decoder would allocate the claim.
QByteArray pngClaiming(int width, int height)
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "png").write(img);
    // signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20, CRC of type+data at 29
    putBigEndian(png, 16, quint32(width));
    putBigEndian(png, 20, quint32(height));
    // The 17 bytes are the 4 of the type and the 13 of the header data. The checksum covers both
    // sizes, so it must be computed after they are written.
    putBigEndian(png, 29, crc32(png.mid(12, 17)));
    return png;
}

TEST(ImageLimits, SizesAndDimensionsAreCheckedBeforeDecoding)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        TImageLimits limits;
        bool readable;
        const char* reason;
    };
    TImageLimits tiny;
    // A signature of 8 bytes, a header chunk of 25 and an end chunk of 12 make 45, so even the
    // smallest PNG passes this cap.
    tiny.maxBytes = 40;
    const Case cases[] = {
        {"small picture", pngClaiming(2, 2), {}, true, nullptr},
        {"20000 x 20000 claimed", pngClaiming(20000, 20000), {}, false, "20000×20000 пиксела"},
        {"one side past the limit", pngClaiming(10001, 2), {}, false, "10001×2 пиксела"},
        {"file past the byte cap", pngClaiming(2, 2), tiny, false, "по-голямо от"},
        {"not a picture", QByteArray("plain text, not a picture"), {}, false, "не може да бъде прочетено"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("logo.png"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        for (int fromBlob = 0; fromBlob < 2; ++fromBlob) {
            QString error;
            const QImage img = fromBlob ? ReadImageBounded(c.bytes, &error, c.limits) : ReadImageBounded(file, &error, c.limits);
            EXPECT_EQ(!img.isNull(), c.readable) << error.toStdString();
            if (c.reason) EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
            else EXPECT_TRUE(error.isEmpty());
        }
    }
}

TEST(ImageLimits, ADeviceIsNoPictureFile)
{
    QString error;
    EXPECT_TRUE(ReadImageBounded(QStringLiteral("/dev/zero"), &error).isNull());
    EXPECT_TRUE(error.contains(QStringLiteral("не е обикновен файл")));
}

} // namespace
