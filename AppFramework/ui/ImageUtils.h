#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>

class QAbstractButton;

// Colour mixing: each channel is round((1 - t) * a + t * b).
QColor BlendColor(const QColor& a, const QColor& b, double t);
// The two shorthands of the status legends: 30 % toward RGB B0 B0 B0, and 30 % toward white.
QColor BlendSilver(const QColor& c);
QColor BlendWhite(const QColor& c);

// The grey a pixel of a disabled image gets: only greys from 126 to 154.
int GrayOf(QRgb rgb);
// A greyed copy of an image. Transparent pixels stay transparent; an image
// without an alpha channel takes the colour of its bottom-left pixel as transparent.
QImage MakeDisabledImage(const QImage& img);
// A copy of the icon whose disabled look is the greyed image of its normal one.
QIcon MakeDisabledIcon(const QIcon& icon, const QList<QSize>& sizes = {});
// Gives a button's icon the greyed disabled look.
void AddDisabledGlyph(QAbstractButton* button);

// Pictures from files or database blobs are checked before they are decoded:
// a small file can claim an enormous size and make the decoder allocate it.
struct TImageLimits {
    qint64 maxBytes = 64LL * 1024 * 1024;   // the encoded file or blob
    int maxWidth = 10000;
    int maxHeight = 10000;
};
// A null image with the reason (Bulgarian) in *error when the file is not a
// regular file, is too big, claims dimensions past the limits or cannot be decoded.
QImage ReadImageBounded(const QString& fileName, QString* error, const TImageLimits& limits = {});
QImage ReadImageBounded(const QByteArray& data, QString* error, const TImageLimits& limits = {});
