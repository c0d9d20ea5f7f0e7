#include "ui/ContinuousRoundedRect.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// One corner in its own frame: x runs back along the incoming edge from the corner point,
// y runs forward along the outgoing edge. The corner starts at (p, 0) and ends at (0, p).
struct CornerShape
{
    qreal p = 0;
    std::array<QPointF, 9> points; // cubic, arc as a cubic, cubic: 3 control/end points each
};

QPointF unit(QPointF v)
{
    const qreal length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

CornerShape cornerShape(qreal radius, qreal smoothing, qreal limit)
{
    radius = std::clamp(radius, 0.0, limit);
    qreal p = (1 + smoothing) * radius;
    if (p > limit) {
        smoothing = std::max(0.0, limit / radius - 1);
        p = limit;
    }
    CornerShape shape;
    shape.p = p;
    if (radius <= 0) {
        shape.points.fill(QPointF(0, 0));
        return shape;
    }

    const qreal arcMeasure = 90 * (1 - smoothing);
    const qreal arcSectionLength = std::sin(qDegreesToRadians(arcMeasure / 2)) * radius * M_SQRT2;
    const qreal angleAlpha = (90 - arcMeasure) / 2;
    const qreal p3ToP4 = radius * std::tan(qDegreesToRadians(angleAlpha / 2));
    const qreal angleBeta = qDegreesToRadians(45 * smoothing);
    const qreal c = p3ToP4 * std::cos(angleBeta);
    const qreal d = c * std::tan(angleBeta);
    const qreal b = (p - arcSectionLength - c - d) / 3;
    const qreal a = 2 * b;

    const QPointF arcStart(p - a - b - c, d);
    const QPointF arcEnd(d, p - a - b - c);

    // The arc around (radius, radius) as one cubic.
    const QPointF centre(radius, radius);
    const qreal k = 4.0 / 3.0 * std::tan(qDegreesToRadians(arcMeasure) / 4);
    const QPointF r0 = arcStart - centre;
    const QPointF r1 = arcEnd - centre;
    QPointF t0 = unit(QPointF(-r0.y(), r0.x()));
    if (QPointF::dotProduct(t0, arcEnd - arcStart) < 0)
        t0 = -t0;
    QPointF t1 = unit(QPointF(-r1.y(), r1.x()));
    if (QPointF::dotProduct(t1, arcEnd - arcStart) < 0)
        t1 = -t1;

    shape.points = {QPointF(p - a, 0),          QPointF(p - a - b, 0),    arcStart,
                    arcStart + t0 * k * radius, arcEnd - t1 * k * radius, arcEnd,
                    QPointF(0, p - a - b),      QPointF(0, p - a),        QPointF(0, p)};
    return shape;
}

} // namespace

QPainterPath ContinuousRoundedRect::path(const QRectF &rect, qreal radius)
{
    QPainterPath result;
    if (rect.isEmpty())
        return result;
    const qreal limit = std::min(rect.width(), rect.height()) / 2;
    const CornerShape shape = cornerShape(radius, smoothing, limit);

    struct Frame
    {
        QPointF origin, back, forward;
    };
    // Clockwise from the top-right corner.
    const std::array<Frame, 4> frames{{
        {rect.topRight(), {-1, 0}, {0, 1}},
        {rect.bottomRight(), {0, -1}, {-1, 0}},
        {rect.bottomLeft(), {1, 0}, {0, -1}},
        {rect.topLeft(), {0, 1}, {1, 0}},
    }};
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame &f = frames[i];
        const auto map = [&f](QPointF q) {
            return f.origin + f.back * q.x() + f.forward * q.y();
        };
        const QPointF start = map(QPointF(shape.p, 0));
        if (i == 0)
            result.moveTo(start);
        else
            result.lineTo(start);
        for (size_t j = 0; j < shape.points.size(); j += 3)
            result.cubicTo(map(shape.points[j]), map(shape.points[j + 1]),
                           map(shape.points[j + 2]));
    }
    result.closeSubpath();
    return result;
}
