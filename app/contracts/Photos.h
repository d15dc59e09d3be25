#pragma once
// Photos of pledged items: a picture file made into the stored JPEG.
// No widgets here; the photos page and its dialog call these.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class TBaseDM;

namespace Photos {

// The display box a stored photo fits into.
constexpr int kBoxWidth = 384;
constexpr int kBoxHeight = 288;
constexpr int kJpegQuality = 85;
// A picture file larger than this is refused unread (a photo of a pledge is a few megabytes).
constexpr qint64 kMaxFileBytes = 40ll * 1024 * 1024;
// Pixel dimensions checked from the file's header before any decoding: a
// small file can declare a picture that would take gigabytes to decode.
constexpr int kMaxSide = 12000;
constexpr qint64 kMaxPixels = 60ll * 1000 * 1000;

// The size a picture of size src is scaled to: the box's height when the box
// is relatively wider than the picture, else the box's width; the other side
// in proportion, rounded to the nearest whole pixel. Small pictures grow.
QSize TargetSize(const QSize& src);

struct TLoadResult {
    QImage image;      // scaled, 24-bit; null when refused
    QByteArray jpeg;   // the image encoded as stored
    QString error;     // the operator's message when refused
    bool ok() const { return !image.isNull(); }
};

// Reads a JPEG, PNG or BMP file (judged by its content, not its name),
// refusing other formats, files over kMaxFileBytes and pictures over the
// pixel limits before decoding; scales it to TargetSize with smooth
// (area-averaging) resampling and encodes it as progressive JPEG, quality 85.
TLoadResult LoadFile(const QString& path);

// JPEG of quality 85, progressive.
QByteArray EncodeJpeg(const QImage& image);

// Stores a photo of the contract (key from counter 204); returns its id.
int Store(TBaseDM& dm, int contractId, const QByteArray& jpeg);

}  // namespace Photos
