#include "ui/Stack.h"

#include "ui/ScrollArea.h"
#include "ui/Theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

namespace {

bool expands(const QWidget *widget, Qt::Orientation across)
{
    const QSizePolicy policy = widget->sizePolicy();
    const QSizePolicy::Policy p
        = across == Qt::Horizontal ? policy.horizontalPolicy() : policy.verticalPolicy();
    return p & QSizePolicy::ExpandFlag;
}

} // namespace

Stack *Stack::vertical(Qt::Alignment alignment, int spacing, QWidget *parent)
{
    return new Stack(Qt::Vertical, alignment, spacing, parent);
}

Stack *Stack::horizontal(Qt::Alignment alignment, int spacing, QWidget *parent)
{
    return new Stack(Qt::Horizontal, alignment, spacing, parent);
}

Stack::Stack(Qt::Orientation orientation, Qt::Alignment alignment, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_orientation(orientation)
    , m_alignment(alignment)
    , m_layout(new QBoxLayout(
          orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing < 0 ? Theme::defaultSpacing : spacing);
    updatePolicy();
}

void Stack::addWidget(QWidget *child, const QMargins &padding)
{
    QWidget *item = padding.isNull() ? child : padded(child, padding);
    const Qt::Orientation across = m_orientation == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
    const Qt::Alignment crossAlignment
        = m_alignment
          & (across == Qt::Horizontal ? Qt::AlignHorizontal_Mask : Qt::AlignVertical_Mask);
    if (expands(item, across))
        m_layout->addWidget(item);
    else
        m_layout->addWidget(item, 0, crossAlignment);
    if (expands(item, m_orientation))
        m_flexible = true;
    updatePolicy();
}

void Stack::addFlexibleSpace()
{
    m_layout->addStretch(1);
    m_flexible = true;
    updatePolicy();
}

void Stack::addFixedSpace(int points)
{
    m_layout->addSpacing(points);
}

void Stack::setPadding(const QMargins &padding)
{
    m_layout->setContentsMargins(padding);
}

void Stack::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void Stack::updatePolicy()
{
    // Along the axis: as long as the content, unless there is flexible space. Across: the
    // stack grows when a child takes the full breadth.
    const Qt::Orientation across = m_orientation == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
    bool crossExpanding = false;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (QWidget *w = m_layout->itemAt(i)->widget(); w && expands(w, across))
            crossExpanding = true;
    }
    // Preferred rather than Maximum: a height-for-width child (wrapped text) may need more than
    // the stack's size hint, and a maximum would cut it off.
    const QSizePolicy::Policy along = m_flexible ? QSizePolicy::Expanding : QSizePolicy::Preferred;
    // A row holding wrapped text is as tall as the text at the width it gets, which may be
    // more than its size hint: a maximum there would cut lines off.
    const bool wrapsAcross = m_orientation == Qt::Horizontal && m_layout->hasHeightForWidth();
    const QSizePolicy::Policy cross = crossExpanding ? QSizePolicy::Expanding
                                      : wrapsAcross  ? QSizePolicy::Preferred
                                                     : QSizePolicy::Maximum;
    if (m_orientation == Qt::Vertical)
        setSizePolicy(cross, along);
    else
        setSizePolicy(along, cross);
}

QWidget *Stack::fullWidth(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    widget->setSizePolicy(policy);
    return widget;
}

QWidget *Stack::fullHeight(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Expanding);
    widget->setSizePolicy(policy);
    return widget;
}

QWidget *Stack::padded(QWidget *widget, const QMargins &padding)
{
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(widget);
    frame->setSizePolicy(widget->sizePolicy());
    return frame;
}

void Stack::centreIn(QWidget *screen, Stack *stack)
{
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(stack);
    layout->addStretch(1);
}

namespace {

// Keeps a page at least as tall as the viewport it scrolls in.
class PageFloor : public QObject
{
public:
    PageFloor(QWidget *viewport, QWidget *page)
        : QObject(viewport)
        , m_page(page)
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_page->setMinimumHeight(static_cast<QWidget *>(watched)->height());
        return false;
    }

private:
    QWidget *m_page;
};

} // namespace

void Stack::centreOrScrollIn(QWidget *screen, Stack *stack)
{
    auto *page = new QWidget;
    centreIn(page, stack);
    auto *scroll = new ScrollArea(page, Qt::Vertical, ScrollArea::ShowsIndicator);
    // A stack that fits stays centred in a page as tall as the screen.
    new PageFloor(scroll->viewport(), page);
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void Stack::paintEvent(QPaintEvent *)
{
    if (m_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}
