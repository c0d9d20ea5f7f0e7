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
    // As wide as the text, narrower when the container is: the text then wraps at its spaces.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height()))};
}

QSize TextButton::minimumSizeHint() const
{
    // The longest word on a line of its own.
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &word : text().split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return {std::min(sizeHint().width(), int(std::ceil(widest))), sizeHint().height()};
}

int TextButton::heightForWidth(int width) const
{
    if (width >= sizeHint().width())
        return sizeHint().height();
    const QRect lines = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 1 << 20),
                                                   Qt::AlignCenter | Qt::TextWordWrap, text());
    return std::max(sizeHint().height(), lines.height());
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor pen = m_color;
    if (isDown())
        pen.setAlphaF(pen.alphaF() * 0.3f);
    painter.setPen(pen);
    const int flags = width() >= sizeHint().width() ? Qt::TextSingleLine : Qt::TextWordWrap;
    painter.drawText(rect(), Qt::AlignCenter | flags, text());
}
