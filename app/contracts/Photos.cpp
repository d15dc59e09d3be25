/*
 * Turns a picture file into JPEG bytes of bounded size and inserts such bytes into PHOTOS.
 * LoadFile runs its cheap checks first (file size, format, declared dimensions), then decodes,
 * scales to TargetSize and passes the result to EncodeJpeg. Its refusals come back as text in the
 * result. Store is a separate step that takes the finished bytes, so a picture can be loaded and
 * shown without being saved.
 */
#include "contracts/Photos.h"

#include "BaseDM.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

namespace Photos {

namespace {
constexpr int kPhotosCounter = 204;
}

// 4000 × 3000 gives equal products (1152000), so the height becomes 288 and the width 384. 1000 ×
// 100 takes the second branch: 384 × 38. The minimum of 1 keeps a very thin picture from rounding
// to zero: 12000 × 10 would give a height of 0.32. An empty source gives an invalid size.
QSize TargetSize(const QSize& src)
{
    if (src.width() <= 0 || src.height() <= 0) return {};
    // compared as products: 384/288 >= w/h without a division's rounding
    if (qint64(kBoxWidth) * src.height() >= qint64(src.width()) * kBoxHeight)
        return {std::max(1, int(std::lround(double(src.width()) * kBoxHeight / src.height()))), kBoxHeight};
    return {kBoxWidth, std::max(1, int(std::lround(double(src.height()) * kBoxWidth / src.width())))};
}

QByteArray EncodeJpeg(const QImage& image)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(kJpegQuality);
    w.setProgressiveScanWrite(true);
    // RGB888 has no alpha channel, which JPEG could not store anyway. A failed write returns an
    // empty array, which LoadFile takes as an error.
    if (!w.write(image.convertToFormat(QImage::Format_RGB888))) return {};
    return out;
}

TLoadResult LoadFile(const QString& path)
{
    TLoadResult r;
    const QFileInfo fi(path);
    if (!fi.isFile()) {
        r.error = QStringLiteral("Файлът не е намерен!");
        return r;
    }
    if (fi.size() > kMaxFileBytes) {
        r.error = QStringLiteral("Файлът е твърде голям (над %1 MB)!").arg(kMaxFileBytes / (1024 * 1024));
        return r;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "jpeg" && format != "jpg" && format != "png" && format != "bmp") {
        r.error = QStringLiteral("Файлът не е снимка във формат JPEG, PNG или BMP!");
        return r;
    }
    const QSize declared = reader.size();
    // Both limits are needed: 12000 × 12000 passes the side check but is 144 million pixels. A
    // header that declares no size is refused too.
    if (!declared.isValid() || declared.width() > kMaxSide || declared.height() > kMaxSide
        || qint64(declared.width()) * declared.height() > kMaxPixels) {
        r.error = QStringLiteral("Снимката е с твърде големи размери (%1 × %2 точки)!").arg(declared.width()).arg(declared.height());
        return r;
    }
    reader.setAutoTransform(true);   // a phone's portrait photo stands as it was taken
    QImage src = reader.read();
    if (src.isNull()) {
        r.error = QStringLiteral("Снимката не може да бъде прочетена: %1").arg(reader.errorString());
        return r;
    }
    src = src.convertToFormat(QImage::Format_RGB888);
    // TargetSize has already kept the proportions, so Qt must not adjust them again. The size is
    // taken after decoding, when a rotation may have swapped width and height.
    r.image = src.scaled(TargetSize(src.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    r.jpeg = EncodeJpeg(r.image);
    if (r.jpeg.isEmpty()) {
        // ok() looks only at the image, so it must be cleared for the failure to show.
        r.image = QImage();
        r.error = QStringLiteral("Снимката не може да бъде записана като JPEG!");
    }
    return r;
}

int Store(TBaseDM& dm, int contractId, const QByteArray& jpeg)
{
    const int id = dm.NextCounterValue(kPhotosCounter);
    dm.ExecSQL(QStringLiteral("insert into PHOTOS (ID, ACT_ID, PHOTO) values (:ID, :ACT_ID, :PHOTO)"),
               {{QStringLiteral("ID"), id}, {QStringLiteral("ACT_ID"), contractId}, {QStringLiteral("PHOTO"), jpeg}});
    return id;
}

}  // namespace Photos
