/*
 * Mixes colours, gives icons a grey disabled look and loads pictures under size limits. The icon
 * path runs from a button through MakeDisabledIcon to MakeDisabledImage, which asks GrayOf for
 * each visible pixel. Both ReadImageBounded overloads check the encoded byte count, then share
 * readBounded, which checks the dimensions before decoding. They clear *error first, so error must
 * point to a string, and one left empty means success.
 */
#include "ImageUtils.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <cmath>

QColor BlendColor(const QColor& a, const QColor& b, double t)
{
    const QColor x = a.toRgb(), y = b.toRgb();
    auto mix = [t](int p, int q) { return int(std::lround((1.0 - t) * p + t * q)); };
    return QColor(mix(x.red(), y.red()), mix(x.green(), y.green()), mix(x.blue(), y.blue()));
}

QColor BlendSilver(const QColor& c) { return BlendColor(c, QColor(0xB0, 0xB0, 0xB0), 0.3); }
QColor BlendWhite(const QColor& c) { return BlendColor(c, QColor(Qt::white), 0.3); }

// The weights add up to 100, so the inner division leaves a brightness from 0 to 85. White gives
// 25500 / 300 = 85, then 212 / 3 = 70, plus 84 = 154; black gives 127 / 3 = 42, plus 84 = 126.
int GrayOf(QRgb rgb)
{
    return ((qRed(rgb) * 32 + qGreen(rgb) * 40 + qBlue(rgb) * 28) / 300 + 127) / 3 + 84;
}

QImage MakeDisabledImage(const QImage& src)
{
    if (src.isNull()) return src;
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    // Asked of src, because img has an alpha channel after the conversion whatever the source had.
    const bool alpha = src.hasAlphaChannel();
    const QRgb transparent = img.pixel(0, img.height() - 1);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            if (alpha ? qAlpha(p) == 0 : p == transparent) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            const int g = GrayOf(p);
            line[x] = qRgba(g, g, g, alpha ? qAlpha(p) : 255);
        }
    }
    return img;
}

QIcon MakeDisabledIcon(const QIcon& icon, const QList<QSize>& sizes)
{
    QIcon out;
    QList<QSize> all = icon.availableSizes();
    for (const QSize& s : sizes)
        if (!all.contains(s)) all << s;
    // Reached when the icon reports no sizes and the caller asked for none.
    if (all.isEmpty()) all << QSize(16, 16);
    for (const QSize& s : all) {
        const QPixmap normal = icon.pixmap(s);
        if (normal.isNull()) continue;
        out.addPixmap(normal, QIcon::Normal);
        out.addPixmap(icon.pixmap(s, QIcon::Active), QIcon::Active);
        out.addPixmap(QPixmap::fromImage(MakeDisabledImage(normal.toImage())), QIcon::Disabled);
    }
    return out;
}

void AddDisabledGlyph(QAbstractButton* button)
{
    if (!button || button->icon().isNull()) return;
    button->setIcon(MakeDisabledIcon(button->icon(), {button->iconSize()}));
}

namespace {

QImage readBounded(QImageReader& reader, const QString& what, QString* error, const TImageLimits& limits)
{
    // the decoder's own ceiling as well, for formats that cannot tell their size first
    const qint64 mib = (qint64(limits.maxWidth) * limits.maxHeight * 4 + (1 << 20) - 1) >> 20;
    // The default limits, 10000 × 10000 × 4 bytes, round up to 382 MiB. Rounding up matters for
    // tiny limits, because Qt takes 0 as no limit.
    reader.setAllocationLimit(int(std::min<qint64>(mib, 1 << 30)));
    const QSize size = reader.size();
    // A format that cannot report its size passes this test and is held by the allocation limit
    // alone.
    if (size.isValid() && (size.width() > limits.maxWidth || size.height() > limits.maxHeight)) {
        *error = QStringLiteral("Изображението %1 е %2×%3 пиксела, а най-много се приемат %4×%5.")
                     .arg(what).arg(size.width()).arg(size.height()).arg(limits.maxWidth).arg(limits.maxHeight);
        return {};
    }
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull())
        *error = QStringLiteral("Изображението %1 не може да бъде прочетено: %2").arg(what, reader.errorString());
    return img;
}

} // namespace

QImage ReadImageBounded(const QString& fileName, QString* error, const TImageLimits& limits)
{
    error->clear();
    const QFileInfo fi(fileName);
    const QString what = QStringLiteral("„%1“").arg(fileName);
    if (!fi.isFile()) {
        *error = QStringLiteral("Изображението %1 не е обикновен файл.").arg(what);
        return {};
    }
    if (fi.size() > limits.maxBytes) {
        *error = QStringLiteral("Изображението %1 е по-голямо от %2 MiB.").arg(what).arg(limits.maxBytes >> 20);
        return {};
    }
    QImageReader reader(fileName);
    return readBounded(reader, what, error, limits);
}

QImage ReadImageBounded(const QByteArray& data, QString* error, const TImageLimits& limits)
{
    error->clear();
    const QString what = QStringLiteral("от базата данни");
    if (data.size() > limits.maxBytes) {
        *error = QStringLiteral("Изображението %1 е по-голямо от %2 MiB.").arg(what).arg(limits.maxBytes >> 20);
        return {};
    }
    QBuffer buffer;
    // QBuffer ignores setData() while it is open, so the data goes in first. The buffer is
    // declared before the reader in order to outlive it.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readBounded(reader, what, error, limits);
}
