#include "ui/IconView.h"

#include "ui/Icon.h"

#include <QPainter>

IconView::IconView(const QString &symbol, QSize size, SystemColor color, QWidget *parent)
    : IconView(symbol, size, Theme::color(color), parent)
{}

IconView::IconView(const QString &symbol, QSize size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_color(color)
{
    setFixedSize(size);
}

void IconView::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void IconView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    const QPixmap pixmap = Icon::pixmap(m_symbol, size(), m_color, devicePixelRatioF());
    if (pixmap.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), pixmap);
}
