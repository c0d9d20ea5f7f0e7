#include "ui/Icon.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QString resourcePath(const QString &symbol)
{
    return u":/symbols/"_s + symbol + u".svg"_s;
}

} // namespace

bool Icon::exists(const QString &symbol)
{
    return !symbol.isEmpty() && QFile::exists(resourcePath(symbol));
}

QPixmap Icon::pixmap(const QString &symbol, QSize size, const QColor &color, qreal ratio)
{
    if (size.isEmpty() || !exists(symbol))
        return {};
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    const QString key = u"symbol:%1:%2x%3:%4"_s.arg(symbol)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(color.rgba(), 8, 16);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        cached.setDevicePixelRatio(ratio);
        return cached;
    }

    QSvgRenderer renderer(resourcePath(symbol));
    if (!renderer.isValid())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, result);
    result.setDevicePixelRatio(ratio);
    return result;
}

QSize Icon::naturalSize(int fontPixelSize)
{
    const int side = int(std::lround(fontPixelSize * 1.2));
    return {side, side};
}
