#include "ui/AlertButton.h"

#include "ui/Theme.h"

#include <QPainter>

#include <cmath>

QColor AlertButton::separatorColor()
{
    return Theme::separator();
}

AlertButton::AlertButton(const QString &text, bool bold, QWidget *parent)
    : QAbstractButton(parent)
    , m_bold(bold)
{
    setText(text);
    QFont f = Theme::font(TextStyle::Body);
    f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void AlertButton::setLeadingSeparator(bool shown)
{
    m_leadingSeparator = shown;
    update();
}

QSize AlertButton::sizeHint() const
{
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 16, height};
}

void AlertButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 20));
    const qreal hairline = 1.0 / std::max<qreal>(1.0, devicePixelRatioF());
    painter.fillRect(QRectF(0, 0, width(), hairline), separatorColor());
    if (m_leadingSeparator)
        painter.fillRect(QRectF(0, 0, hairline, QWidget::height()), separatorColor());
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Theme::color(SystemColor::Blue));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
