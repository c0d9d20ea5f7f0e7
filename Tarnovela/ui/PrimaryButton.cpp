#include "ui/PrimaryButton.h"

#include "ui/FocusRing.h"
#include "ui/KeyboardFocus.h"
#include "ui/RoundedBox.h"

#include <QPainter>

#include <cmath>

PrimaryButton::PrimaryButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFont(Theme::font(TextStyle::Body, Theme::Bold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocus::install();
    FocusRing::setShape(this, {nullptr, Theme::buttonRadius});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

BoxStyle PrimaryButton::boxStyle() const
{
    return BoxStyle::filled(Theme::color(SystemColor::Blue), Theme::buttonRadius);
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * Theme::defaultPadding,
            int(std::ceil(metrics.height())) + 2 * Theme::defaultPadding};
}

QSize PrimaryButton::minimumSizeHint() const
{
    return sizeHint();
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    BoxStyle style = boxStyle();
    if (isDown())
        style.fill = style.fill.darker(125);
    RoundedBox::paint(painter, rect(), style);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Theme::color(SystemColor::White));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
