#include "ui/Screen.h"

#include "ui/NavigationStack.h"
#include "ui/ScreenAccessible.h"

#include <QPainter>
#include <QShowEvent>

#include <algorithm>

Screen::Screen(QWidget *parent)
    : QWidget(parent)
{
    ScreenAccessible::install();
}

void Screen::setNavigationTitle(const QString &title)
{
    m_title = title;
    Q_EMIT navigationChanged();
}

void Screen::setNavigationBarHidden(bool hidden)
{
    m_barHidden = hidden;
    Q_EMIT navigationChanged();
}

void Screen::setBackdrop(const QColor &color)
{
    m_backdrop = color;
    update();
}

void Screen::dismiss()
{
    if (NavigationStack *stack = navigationStack();
        stack && stack->top() == this && stack->depth() > 1)
        stack->pop();
}

NavigationStack *Screen::navigationStack() const
{
    return qobject_cast<NavigationStack *>(parentWidget());
}

void Screen::setTopInset(int points)
{
    QMargins margins = contentsMargins();
    margins.setTop(points);
    setContentsMargins(margins);
}

void Screen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    onAppear();
    Q_EMIT appeared();
}

void Screen::paintEvent(QPaintEvent *)
{
    if (m_backdrop.alpha() == 0)
        return;
    // In bands of fewer rows than Qt's raster engine hands to its thread pool (96), so that this
    // thread fills a translucent backdrop itself instead of waiting for threads to wake.
    constexpr int band = 64;
    QPainter painter(this);
    for (int y = 0; y < height(); y += band)
        painter.fillRect(QRect(0, y, width(), std::min(band, height() - y)), m_backdrop);
}
