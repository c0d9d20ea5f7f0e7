// Rounded rectangles with continuous corners: the curvature grows smoothly from the straight
// edge into a circular arc and back, instead of jumping at the arc's ends as a plain rounded
// rectangle does. Each corner is a cubic transition, a circular arc of 36 degrees and a second
// cubic transition (a smoothing of 0.6); the corner takes 1.6 times the radius of each edge.
// Where a side is too short for that, the smoothing shrinks first, then the radius.
//
//     painter.fillPath(ContinuousRoundedRect::path(rect, 16), Qt::white);
#pragma once

#include <QPainterPath>
#include <QRectF>

class ContinuousRoundedRect
{
public:
    static constexpr qreal smoothing = 0.6;

    static QPainterPath path(const QRectF &rect, qreal radius);
};
