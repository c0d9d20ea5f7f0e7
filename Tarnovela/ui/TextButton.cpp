#include "ui/TextButton.h"

#include "ui/KeyboardFocus.h"

#include <QPainter>

#include <cmath>

TextButton::TextButton(const QString &text, TextStyle style, SystemColor color,
                       Theme::Weight weight, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_color(Theme::color(color))
{
    setText(text);
    setFont(Theme::font(style, weight));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocus::install();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height()))};
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor pen = m_color;
    if (isDown())
        pen.setAlphaF(pen.alphaF() * 0.3f);
    painter.setPen(pen);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
