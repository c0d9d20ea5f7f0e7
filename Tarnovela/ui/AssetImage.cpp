#include "ui/AssetImage.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

AssetImage::AssetImage(const QString &name, Mode mode, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_mode(mode)
    , m_renderer(new QSvgRenderer(this))
{
    // Only an existing asset is loaded, so that a wrong name gives an empty image quietly.
    if (const QString path = u":/assets/"_s + name + u".svg"_s; QFile::exists(path))
        m_renderer->load(path);
    m_renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
}

AssetImage::~AssetImage() = default;

bool AssetImage::isValid() const
{
    return m_renderer->isValid();
}

QSizeF AssetImage::naturalSize() const
{
    return m_renderer->viewBoxF().size();
}

void AssetImage::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void AssetImage::setScale(qreal scale)
{
    m_scale = scale;
    update();
}

QSize AssetImage::sizeHint() const
{
    return naturalSize().toSize();
}

void AssetImage::paintEvent(QPaintEvent *)
{
    // Fully transparent, as the splash's logo is on its first frame: nothing to render yet.
    if (!isValid() || width() <= 0 || height() <= 0 || m_opacity <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    if (m_cache.isNull() || m_cacheSize != size() || m_cacheRatio != ratio) {
        // Where the picture goes inside the frame, fitted or filled, aspect ratio kept.
        const QSizeF natural = naturalSize();
        QSizeF drawn = natural.scaled(
            QSizeF(size()), m_mode == Fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2),
                            drawn);
        QImage image(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(ratio);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setClipRect(rect());
            m_renderer->render(&painter, target);
        }
        m_cache = QPixmap::fromImage(std::move(image));
        m_cacheSize = size();
        m_cacheRatio = ratio;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_opacity);
    if (m_scale != 1.0) {
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(m_scale, m_scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    painter.drawPixmap(QPointF(0, 0), m_cache);
}
