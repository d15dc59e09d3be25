#pragma once
#include <QImage>
#include <QString>

// A Code 128 barcode of the text (a contract number on the ticket and the
// receipts, read back by the shop's scanner). Drawn by libzint, the
// maintained Debian library for the job; a null image when it cannot encode.
QImage Code128Image(const QString& text, int scale = 2);
