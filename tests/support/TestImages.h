// Encoded image files for tests: the bytes of any image, of a PNG of one color, and JPEGs.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QSize>

namespace TestImages {

inline QByteArray encode(const QImage &image, const char *format = "PNG", int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray png(QSize size = QSize(8, 8), QColor color = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return encode(image);
}

inline QByteArray jpeg(QSize size, bool progressive, QColor color = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A progressive JPEG whose last scan is repeated before the end marker: the shape of a small
// file that makes a decoder pass over the whole image once per scan.
inline QByteArray jpegWithExtraScans(QSize size, int extraScans)
{
    const QByteArray progressive = jpeg(size, true);
    const qsizetype lastScan = progressive.lastIndexOf("\xFF\xDA");
    const qsizetype end = progressive.lastIndexOf("\xFF\xD9");
    const QByteArray scan = progressive.mid(lastScan, end - lastScan);
    QByteArray out = progressive.left(end);
    for (int i = 0; i < extraScans; ++i)
        out += scan;
    out += "\xFF\xD9";
    return out;
}

} // namespace TestImages
