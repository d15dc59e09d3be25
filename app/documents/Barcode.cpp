#include "documents/Barcode.h"

#include <zint.h>

QImage Code128Image(const QString& text, int scale)
{
    const QByteArray data = text.toLatin1();
    if (data.isEmpty()) return QImage();
    zint_symbol* s = ZBarcode_Create();
    if (!s) return QImage();
    s->symbology = BARCODE_CODE128;
    s->scale = float(scale);
    s->height = 30;
    QImage img;
    if (ZBarcode_Encode_and_Buffer(s, reinterpret_cast<const unsigned char*>(data.constData()), data.size(), 0) < ZINT_ERROR &&
        s->bitmap) {
        img = QImage(s->bitmap_width, s->bitmap_height, QImage::Format_RGB32);
        const unsigned char* p = s->bitmap;
        for (int y = 0; y < s->bitmap_height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < s->bitmap_width; ++x, p += 3) line[x] = qRgb(p[0], p[1], p[2]);
        }
    }
    ZBarcode_Delete(s);
    return img;
}
