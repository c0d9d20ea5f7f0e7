#include "ui/RoundedBox.h"

#include "ui/ContinuousRoundedRect.h"

#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Whether the painter maps the widget's pixels one to one onto whole device pixels, at a whole
// device pixel ratio, so that a pixmap of the widget drawn through it is neither resampled nor
// shifted by part of a pixel.
bool mapsWholePixels(const QTransform &device, qreal ratio)
{
    const auto whole = [](qreal value) {
        return value == std::round(value);
    };
    return device.type() <= QTransform::TxScale && whole(ratio) && device.m11() == ratio
           && device.m22() == ratio && whole(device.dx()) && whole(device.dy());
}

} // namespace

RoundedBox::RoundedBox(const BoxStyle &style, const QMargins &padding, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
}

void RoundedBox::setStyle(const BoxStyle &style)
{
    m_style = style;
    update();
}

QVBoxLayout *RoundedBox::contentLayout() const
{
    return static_cast<QVBoxLayout *>(layout());
}

void RoundedBox::paint(QPainter &painter, const QRectF &rect, const BoxStyle &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = style.hasOutline() ? style.outlineWidth / 2 : 0;
    const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
    const QPainterPath shape = ContinuousRoundedRect::path(box, style.radius);
    if (style.fill.alpha() > 0)
        painter.fillPath(shape, style.fill);
    if (style.hasOutline()) {
        QPen pen(style.outline, style.outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(shape, pen);
    }
    painter.restore();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    // Qt's raster engine hands each anti-aliased fill of more than a few dozen spans to its
    // thread pool and waits for it: a repaint of a screen full of boxes spent milliseconds, and
    // tens under load, waiting for threads to wake. A box drawn once into a pixmap is then only
    // blended, by this thread alone; boxes of one size and style share the pixmap. Where the
    // outline overlaps the fill's anti-aliased edge, a pixel may differ by one level in a
    // channel from a box painted in place.
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (!mapsWholePixels(painter.deviceTransform(), ratio)) {
        paint(painter, rect(), m_style);
        return;
    }
    const QString key = QString::asprintf(
        "RoundedBox %d %d %.17g %llx %.17g %llx %.17g", width(), height(), ratio,
        static_cast<unsigned long long>(m_style.fill.rgba64()), m_style.radius,
        static_cast<unsigned long long>(m_style.outline.rgba64()), m_style.outlineWidth);
    QPixmap box;
    if (!QPixmapCache::find(key, &box)) {
        box = QPixmap(size() * int(ratio));
        box.setDevicePixelRatio(ratio);
        box.fill(Qt::transparent);
        QPainter boxPainter(&box);
        paint(boxPainter, rect(), m_style);
        boxPainter.end();
        QPixmapCache::insert(key, box);
    }
    painter.drawPixmap(0, 0, box);
}
