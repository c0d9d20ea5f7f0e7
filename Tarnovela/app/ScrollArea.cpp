#include "ScrollArea.h"

#include "RoundedBox.h"
#include "Theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

constexpr int indicatorThickness = 3;
constexpr int indicatorInset = 3;

} // namespace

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
    viewport()->setAutoFillBackground(false);
    setBackground(Qt::transparent);
    // A horizontal strip is as tall as its content; a vertical area takes what it is given.
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    if (m_indicatorShown) {
        m_indicator = new RoundedBox(
            BoxStyle::filled(Theme::color(SystemColor::Black, 0.35), indicatorThickness / 2.0), {},
            this);
        m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_indicator->hide();
        m_indicatorTimer = new QTimer(this);
        m_indicatorTimer->setSingleShot(true);
        m_indicatorTimer->setInterval(1000);
        connect(m_indicatorTimer, &QTimer::timeout, m_indicator, &QWidget::hide);
        QScrollBar *bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this] { flashIndicator(); });
    }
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

void ScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (m_orientation == Qt::Horizontal) {
        // Across the axis the content never scrolls: keep it exactly as tall as the area.
        widget()->setFixedHeight(viewport()->height());
    }
    placeIndicator();
}

void ScrollArea::flashIndicator()
{
    if (!m_indicator)
        return;
    placeIndicator();
    m_indicator->show();
    m_indicator->raise();
    m_indicatorTimer->start();
}

void ScrollArea::placeIndicator()
{
    if (!m_indicator)
        return;
    const QScrollBar *bar
        = m_orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const int track = (m_orientation == Qt::Vertical ? height() : width()) - 2 * indicatorInset;
    const int total = bar->maximum() - bar->minimum() + bar->pageStep();
    if (total <= 0 || bar->maximum() <= 0 || track <= 0) {
        m_indicator->hide();
        return;
    }
    const int length = std::max(36, track * bar->pageStep() / total);
    const int offset = (track - length) * (bar->value() - bar->minimum())
                       / std::max(1, bar->maximum() - bar->minimum());
    if (m_orientation == Qt::Vertical)
        m_indicator->setGeometry(width() - indicatorInset - indicatorThickness,
                                 indicatorInset + offset, indicatorThickness, length);
    else
        m_indicator->setGeometry(indicatorInset + offset,
                                 height() - indicatorInset - indicatorThickness, length,
                                 indicatorThickness);
}
