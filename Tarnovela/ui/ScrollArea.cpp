#include "ui/ScrollArea.h"

#include "ui/ScrollIndicator.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QScrollBar>
#include <QScroller>
#include <QWheelEvent>

ScrollArea::ScrollArea(QWidget *content, Qt::Orientation orientation, Indicator indicator,
                       QWidget *parent)
    : QScrollArea(parent)
    , m_content(content)
    , m_orientation(orientation)
    , m_indicatorShown(indicator == ShowsIndicator)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The controls inside take the focus; the area scrolls to the focused one, and keys that
    // they leave (Page Down, arrows) come up to the area and scroll it.
    setFocusPolicy(Qt::NoFocus);

    // The holder keeps the content at its natural length, with the rest left empty after it.
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *layout = new QBoxLayout(
        orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    layout->addStretch(1);
    setWidget(holder);
    // However the focus came to a control inside (Tab wrapping round from the last control of
    // the screen, say), the area scrolls it into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_content->isAncestorOf(now))
            ensureWidgetVisible(now, 0, 0);
    });
    viewport()->setAutoFillBackground(false);
    setBackground(Qt::transparent);
    // A horizontal strip is as tall as its content; a vertical area takes what it is given.
    if (orientation == Qt::Horizontal) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
        QScrollerProperties motion = QScroller::scroller(viewport())->scrollerProperties();
        // A tap goes straight to the tile under it; only a drag becomes a scroll.
        motion.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
        motion.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QScrollerProperties::OvershootAlwaysOff);
        motion.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QScrollerProperties::OvershootAlwaysOff);
        QScroller::scroller(viewport())->setScrollerProperties(motion);
    }

    if (m_indicatorShown)
        m_indicator = new ScrollIndicator(this, orientation);
}

void ScrollArea::setBackground(const QColor &color)
{
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, color);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(color.alpha() > 0);
    widget()->setAutoFillBackground(false);
}

QSize ScrollArea::minimumSizeHint() const
{
    return m_orientation == Qt::Vertical ? QSize(0, 0) : QSize(0, m_content->sizeHint().height());
}

QSize ScrollArea::sizeHint() const
{
    // Across the axis, as broad as the content; along it, whatever the container gives.
    const QSize content = m_content->sizeHint();
    return m_orientation == Qt::Vertical ? QSize(content.width(), 0) : QSize(0, content.height());
}

void ScrollArea::wheelEvent(QWheelEvent *event)
{
    if (m_orientation == Qt::Vertical) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // Either wheel axis moves a strip, in steps of a row of text per notch line.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const bool precise = !pixels.isNull();
    const QPoint delta = precise ? pixels : angle;
    const int along = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    const int step
        = precise ? along : along * QApplication::wheelScrollLines() * fontMetrics().height() / 120;
    const int target = std::clamp(bar->value() - step, bar->minimum(), bar->maximum());
    if (step == 0 || target == bar->value()) {
        event->ignore();
        return;
    }
    bar->setValue(target);
    event->accept();
}

void ScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (m_orientation == Qt::Horizontal) {
        // Across the axis the content never scrolls: keep it exactly as tall as the area.
        widget()->setFixedHeight(viewport()->height());
    }
}
