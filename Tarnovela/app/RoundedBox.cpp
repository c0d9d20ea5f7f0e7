#include "RoundedBox.h"

#include "ContinuousRoundedRect.h"

#include <QPainter>
#include <QVBoxLayout>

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
    QPainter painter(this);
    paint(painter, rect(), m_style);
}
