#include "ui/ImageDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

namespace {

// The largest whole-image decode, for a format that cannot scale while decoding: the largest
// side squared, four bytes a pixel.
constexpr int wholeImageLimitMB
    = 4 * (ImageDecoder::maximumSide / 1024) * (ImageDecoder::maximumSide / 1024);

// Decodes with the reader's size scaled by factor (at most 1) where its format scales while
// decoding; the rest is scaled after decoding, smoothly. The result is upright.
std::optional<QImage> read(const QByteArray &bytes, const std::function<qreal(QSize)> &factorFor,
                           int wholeLimitMB, QByteArray *format = nullptr)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()
        && (size.width() > ImageDecoder::maximumSide || size.height() > ImageDecoder::maximumSide))
        return std::nullopt;
    if (format)
        *format = reader.format().toLower();
    const qreal factor = size.isValid() ? std::min<qreal>(1.0, factorFor(size)) : 1.0;
    QSize target;
    if (factor < 1.0) {
        // The scaled size is the stored image's, before its orientation is applied.
        target = (QSizeF(size) * factor).toSize().expandedTo(QSize(1, 1));
    }
    const bool scalesWhileDecoding
        = target.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize);
    if (scalesWhileDecoding)
        reader.setScaledSize(target);
    reader.setAllocationLimit(
        scalesWhileDecoding || !target.isValid() ? ImageDecoder::allocationLimitMB : wholeLimitMB);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    if (image.width() > ImageDecoder::maximumSide || image.height() > ImageDecoder::maximumSide)
        return std::nullopt;
    if (target.isValid() && !scalesWhileDecoding) {
        const QSize upright = image.size() == size ? target : target.transposed();
        image = image.scaled(upright, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

std::optional<QImage> ImageDecoder::decode(const QByteArray &bytes, QSize fill)
{
    return read(
        bytes,
        [fill](QSize size) {
            if (fill.isEmpty())
                return 1.0;
            // Fill the box: the shorter side, whichever way up the image turns out, meets it.
            const int shortSide = std::min(size.width(), size.height());
            return qreal(std::max(fill.width(), fill.height())) / shortSide;
        },
        allocationLimitMB);
}

std::optional<QByteArray> ImageDecoder::uploadable(const QByteArray &bytes, int longSide,
                                                   qint64 maxBytes)
{
    QByteArray format;
    bool small = false;
    std::optional<QImage> image = read(
        bytes,
        [&](QSize size) {
            const int side = std::max(size.width(), size.height());
            small = side <= longSide;
            return qreal(longSide) / side;
        },
        wholeImageLimitMB, &format);
    if (!image)
        return std::nullopt;
    static const QByteArrayList sent{"jpeg", "png", "webp", "gif", "bmp"};
    if (small && bytes.size() <= maxBytes && sent.contains(format))
        return bytes;
    // JPEG has no transparency: what was transparent turns white, as on the dashboard's cards.
    QImage opaque(image->size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, *image);
    }
    QByteArray copy;
    QBuffer out(&copy);
    if (!out.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(85);
    if (!writer.write(opaque))
        return std::nullopt;
    return copy;
}

QImage ImageDecoder::circle(const QImage &image, int side)
{
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (image.isNull() || side <= 0)
        return result;
    const QImage filled
        = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect source((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(clip);
    painter.drawImage(QRect(0, 0, side, side), filled, source);
    return result;
}
