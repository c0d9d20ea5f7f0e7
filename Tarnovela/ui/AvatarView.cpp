#include "ui/AvatarView.h"

#include "ui/AvatarAccessible.h"
#include "ui/Icon.h"
#include "ui/ImageDecoder.h"

#include <QPainter>
#include <QPen>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The largest pixel ratio the kept image serves without decoding again.
constexpr int keptRatio = 4;

} // namespace

AvatarView::AvatarView(int side, SystemColor placeholderColor, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_placeholderColor(Theme::color(placeholderColor))
{
    setFixedSize(side, side);
    AvatarAccessible::install();
}

AvatarView *AvatarView::bind(QBindable<QByteArray> source)
{
    m_source = std::move(source);
    m_sourceNotifier = m_source.addNotifier([this] { setImageData(m_source.value()); });
    setImageData(m_source.value());
    return this;
}

AvatarView *AvatarView::outline(SystemColor color, qreal width)
{
    m_outlineColor = Theme::color(color);
    m_outlineWidth = width;
    update();
    return this;
}

void AvatarView::setImageData(const QByteArray &bytes)
{
    if (bytes == m_bytes)
        return;
    m_bytes = bytes;
    m_image = QImage();
    m_circle = QPixmap();
    m_circleRatio = 0;
    const int keep = m_side * keptRatio;
    if (std::optional<QImage> decoded = ImageDecoder::decode(bytes, QSize(keep, keep))) {
        m_image = decoded->width() > keep && decoded->height() > keep ? decoded->scaled(
                      keep, keep, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                                                      : *decoded;
    }
    update();
}

void AvatarView::prepare(qreal ratio)
{
    if (m_circleRatio == ratio && !m_circle.isNull())
        return;
    const int pixels = int(std::ceil(m_side * ratio));
    m_circle = QPixmap::fromImage(ImageDecoder::circle(m_image, pixels));
    m_circle.setDevicePixelRatio(ratio);
    m_circleRatio = ratio;
}

void AvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (m_image.isNull()) {
        painter.drawPixmap(QPointF(0, 0), Icon::pixmap(u"person.circle.fill"_s, size(),
                                                       m_placeholderColor, ratio));
        return;
    }
    prepare(ratio);
    painter.drawPixmap(QPointF(0, 0), m_circle);
    if (m_outlineWidth > 0 && m_outlineColor.alpha() > 0) {
        // Inset by half the line, so that the whole ring stays inside the widget.
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_outlineColor, m_outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal inset = m_outlineWidth / 2;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}
