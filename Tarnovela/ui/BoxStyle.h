// How a painted box looks: a fill clipped to a rounded rectangle with continuous corners, and an
// optional outline stroked over it (not clipped, so half of the line lies outside the fill).
#pragma once

#include "ui/Theme.h"

#include <QColor>

struct BoxStyle
{
    QColor fill;
    qreal radius = 0;
    QColor outline = Qt::transparent; // transparent: no outline
    qreal outlineWidth = Theme::outlineWidth;

    // White with the 1-point gray outline: input boxes, cards.
    static BoxStyle card(qreal radius)
    {
        return {Theme::color(SystemColor::White), radius, Theme::outline(), Theme::outlineWidth};
    }
    // A plain fill without outline: buttons, the summary card, icon boxes.
    static BoxStyle filled(const QColor &fill, qreal radius)
    {
        return {fill, radius, Qt::transparent};
    }

    bool hasOutline() const { return outline.alpha() > 0 && outlineWidth > 0; }
};
