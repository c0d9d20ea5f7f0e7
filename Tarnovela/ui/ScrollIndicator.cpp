#include "ui/ScrollIndicator.h"

#include "ui/RoundedBox.h"
#include "ui/Theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

constexpr int thickness = 3;
constexpr int inset = 3;
constexpr int shortest = 36;

} // namespace

ScrollIndicator::ScrollIndicator(QAbstractScrollArea *area, Qt::Orientation orientation)
    : QWidget(area)
    , m_area(area)
    , m_orientation(orientation)
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    connect(bar(), &QScrollBar::valueChanged, this, &ScrollIndicator::flash);
    area->installEventFilter(this);
}

QScrollBar *ScrollIndicator::bar() const
{
    return m_orientation == Qt::Vertical ? m_area->verticalScrollBar()
                                         : m_area->horizontalScrollBar();
}

void ScrollIndicator::flash()
{
    place();
    if (bar()->maximum() <= bar()->minimum())
        return;
    show();
    raise();
    m_timer->start();
}

void ScrollIndicator::place()
{
    const QScrollBar *scroll = bar();
    const int track
        = (m_orientation == Qt::Vertical ? m_area->height() : m_area->width()) - 2 * inset;
    const qint64 range = qint64(scroll->maximum()) - scroll->minimum();
    const qint64 total = range + scroll->pageStep();
    if (total <= 0 || range <= 0 || track <= 0) {
        hide();
        return;
    }
    const int length = int(std::max<qint64>(shortest, track * scroll->pageStep() / total));
    const int offset
        = int(qint64(std::max(0, track - length)) * (scroll->value() - scroll->minimum()) / range);
    if (m_orientation == Qt::Vertical)
        setGeometry(m_area->width() - inset - thickness, inset + offset, thickness, length);
    else
        setGeometry(inset + offset, m_area->height() - inset - thickness, length, thickness);
}

bool ScrollIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void ScrollIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedBox::paint(painter, rect(),
                      BoxStyle::filled(Theme::color(SystemColor::Black, 0.35), thickness / 2.0));
}
