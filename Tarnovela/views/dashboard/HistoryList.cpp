#include "views/dashboard/HistoryList.h"

#include "ui/FocusRing.h"
#include "ui/KeyboardFocus.h"
#include "ui/Screen.h"
#include "ui/ScrollIndicator.h"
#include "ui/Theme.h"
#include "views/dashboard/HistoryListAccessible.h"
#include "views/dashboard/HistoryRowDelegate.h"
#include "views/dashboard/RowHeights.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

namespace {

constexpr int margin = HistoryRowDelegate::blockMargin;
// Row heights are kept for this many list widths.
constexpr std::size_t keptWidths = 4;

} // namespace

struct HistoryList::WidthHeights
{
    int width;
    std::unique_ptr<RowHeights> heights;
};

HistoryList::HistoryList(Screen *screen, QAbstractItemModel *model, HistoryRowDelegate *delegate)
    : QAbstractItemView(screen)
    , m_delegate(delegate)
{
    KeyboardFocus::install();
    HistoryListAccessible::install();
    screen->setBackdrop(Theme::backdrop());
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);

    delegate->setParent(this);
    setModel(model);
    setItemDelegate(delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("tarnovelaPaintsOwnFocus", true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The indicator over the rows stands for the scroll bar beside them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(false);
    setAttribute(Qt::WA_Hover, false);
    setAutoScroll(false);
    m_indicator = new ScrollIndicator(this, Qt::Vertical);

    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties motion = QScroller::scroller(viewport())->scrollerProperties();
    motion.setScrollMetric(QScrollerProperties::OvershootDragDistanceFactor, 0);
    motion.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0);
    QScroller::scroller(viewport())->setScrollerProperties(motion);

    // Not activated(): whether a single click activates is the platform's choice, and Enter
    // would then come twice.
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { Q_EMIT rowChosen(index.row()); });

    connect(KeyboardFocus::instance(), &KeyboardFocus::keyboardFocusChanged, viewport(),
            [this] { viewport()->update(); });
    // The list is what the screen is for: Page Down, End and Home work from the moment it
    // shows, without a Tab first. Not a keyboard focus, so no ring until the keyboard moves.
    connect(screen, &Screen::appeared, this, [this, screen] {
        const QWidget *focused = QApplication::focusWidget();
        if (!focused || !screen->isAncestorOf(focused))
            setFocus(Qt::OtherFocusReason);
    });

    // The backdrop over white, as one opaque color, behind the rows and in the margins.
    const QColor white = Theme::color(SystemColor::White);
    const QColor gray = Theme::backdrop();
    const qreal a = gray.alphaF();
    const QColor backdrop = QColor::fromRgbF(float(white.redF() * (1 - a) + gray.redF() * a),
                                             float(white.greenF() * (1 - a) + gray.greenF() * a),
                                             float(white.blueF() * (1 - a) + gray.blueF() * a));
    QPalette colors = palette();
    colors.setColor(QPalette::Window, backdrop);
    colors.setColor(QPalette::Base, backdrop);
    setPalette(colors);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    m_anchorY = margin;
}

HistoryList::~HistoryList() = default;

int HistoryList::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

RowHeights &HistoryList::heights() const
{
    const int width = viewport()->width();
    const int count = rowCount();
    for (auto it = m_widths.begin(); it != m_widths.end(); ++it) {
        if (it->width == width && it->heights->count() == count) {
            m_widths.splice(m_widths.begin(), m_widths, it);
            return *m_widths.front().heights;
        }
    }
    m_widths.push_front(
        {width, std::make_unique<RowHeights>(count, m_delegate->oneLineRowHeight())});
    while (m_widths.size() > keptWidths)
        m_widths.pop_back();
    return *m_widths.front().heights;
}

int HistoryList::measuredRows() const
{
    const RowHeights &rows = heights();
    int measured = 0;
    for (int row = 0; row < rows.count(); ++row)
        measured += rows.isMeasured(row) ? 1 : 0;
    return measured;
}

void HistoryList::forgetHeights()
{
    m_widths.clear();
}

int HistoryList::measure(int row) const
{
    RowHeights &rows = heights();
    if (!rows.isMeasured(row)) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = QRect(0, 0, viewport()->width(), 0);
        rows.setHeight(row,
                       m_delegate->sizeHint(option, model()->index(row, 0, rootIndex())).height());
    }
    return rows.height(row);
}

qint64 HistoryList::position() const
{
    if (rowCount() == 0)
        return 0;
    return margin + heights().top(m_anchor) - m_anchorY;
}

void HistoryList::settle()
{
    const int count = rowCount();
    const int viewHeight = viewport()->height();
    if (count == 0) {
        m_anchor = 0;
        m_anchorY = margin;
        return;
    }
    m_anchor = std::clamp(m_anchor, 0, count - 1);
    const auto climb = [&] {
        // Rows above the anchor come into view; the block starts a margin below the top.
        while (m_anchor > 0 && m_anchorY > 0) {
            --m_anchor;
            m_anchorY -= measure(m_anchor);
        }
        if (m_anchor == 0 && m_anchorY > margin)
            m_anchorY = margin;
    };
    while (m_anchor < count - 1 && m_anchorY + measure(m_anchor) <= 0) {
        m_anchorY += measure(m_anchor);
        ++m_anchor;
    }
    climb();
    // Measure every row in view; past the last one the block ends a margin above the bottom.
    qint64 y = m_anchorY;
    int row = m_anchor;
    while (row < count && y < viewHeight)
        y += measure(row++);
    if (row == count && y + margin < viewHeight) {
        m_anchorY += int(viewHeight - (y + margin));
        climb();
    }
}

void HistoryList::scrollBy(qint64 delta)
{
    m_anchorY = int(std::clamp<qint64>(m_anchorY - delta, -(qint64(1) << 30), qint64(1) << 30));
    settle();
}

void HistoryList::scrollToPosition(qint64 y)
{
    y = std::max<qint64>(0, y);
    if (rowCount() > 0 && y >= verticalScrollBar()->maximum()) {
        // The end is where the last row is, whatever the rows above it measure.
        m_anchor = rowCount() - 1;
        m_anchorY = viewport()->height() - margin - measure(m_anchor);
    } else if (y < margin || rowCount() == 0) {
        m_anchor = 0;
        m_anchorY = int(margin - y);
    } else {
        RowHeights &rows = heights();
        m_anchor = rows.rowAt(y - margin);
        const qint64 into = y - margin - rows.top(m_anchor);
        m_anchorY = -int(std::min<qint64>(into, measure(m_anchor) - 1));
    }
    settle();
}

void HistoryList::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    const qint64 content = rowCount() ? heights().total() + 2 * margin : 0;
    const int maximum = int(std::clamp<qint64>(content - viewHeight, 0, INT_MAX));
    const int value = int(std::clamp<qint64>(position(), 0, maximum));
    {
        const QSignalBlocker blocker(bar);
        m_syncing = true;
        bar->setRange(0, maximum);
        bar->setPageStep(viewHeight);
        bar->setSingleStep(std::max(1, m_delegate->oneLineRowHeight() / 3));
        bar->setValue(value);
        m_syncing = false;
    }
    m_barValue = value;
    if (!m_flashed && maximum > 0 && isVisible()) {
        // A long list shows it can scroll when it first fills.
        m_flashed = true;
        m_indicator->flash();
    }
}

void HistoryList::scrollContentsBy(int, int)
{
    // The bar's value is the whole truth: the delta Qt passes misses what syncing corrected.
    if (m_syncing)
        return;
    const int value = verticalScrollBar()->value();
    const qint64 delta = qint64(value) - m_barValue;
    if (std::abs(delta) <= 2 * qint64(viewport()->height()))
        scrollBy(delta);
    else
        scrollToPosition(value);
    syncScrollBar();
    viewport()->update();
}

void HistoryList::updateGeometries()
{
    QAbstractItemView::updateGeometries();
    settle();
    syncScrollBar();
}

void HistoryList::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    settle();
    syncScrollBar();
    viewport()->update();
}

void HistoryList::reset()
{
    QAbstractItemView::reset();
    forgetHeights();
    m_anchor = 0;
    m_anchorY = margin;
    m_flashed = false;
    settle();
    syncScrollBar();
    viewport()->update();
    // Once the selection model has been reset as well, which clears the current row.
    QMetaObject::invokeMethod(this, &HistoryList::takeFirstRow, Qt::QueuedConnection);
}

void HistoryList::takeFirstRow()
{
    // Rows that arrive while the list has the focus start at the first, as on a focus-in.
    if (hasFocus() && !currentIndex().isValid() && rowCount() > 0 && selectionModel())
        selectionModel()->setCurrentIndex(model()->index(0, 0, rootIndex()),
                                          QItemSelectionModel::NoUpdate);
}

void HistoryList::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                              const QList<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    for (WidthHeights &kept : m_widths) {
        for (int row = topLeft.row(); row <= bottomRight.row() && row < kept.heights->count();
             ++row)
            kept.heights->forget(row);
    }
    settle();
    syncScrollBar();
    viewport()->update();
}

void HistoryList::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent == rootIndex() && start <= m_anchor && m_anchor > 0)
        m_anchor += end - start + 1;
    forgetHeights();
    updateGeometries();
    viewport()->update();
    takeFirstRow();
}

void HistoryList::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    if (parent == rootIndex() && start <= m_anchor)
        m_anchor = std::max(start, m_anchor - (end - start + 1));
    // Rebuilt for the new count once the rows are gone.
    forgetHeights();
}

void HistoryList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (!m_focusingIn)
        announceCurrentRow();
}

void HistoryList::focusInEvent(QFocusEvent *event)
{
    m_focusingIn = true;
    QAbstractItemView::focusInEvent(event);
    m_focusingIn = false;
    // Qt announces the list itself once the focus has moved; the current row, the focus within
    // it, follows that.
    QMetaObject::invokeMethod(this, &HistoryList::announceCurrentRow, Qt::QueuedConnection);
}

void HistoryList::announceCurrentRow()
{
    const QModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !hasFocus() || !current.isValid() || current.model() != model())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(current.row());
    QAccessible::updateAccessibility(&focus);
}

int HistoryList::verticalOffset() const
{
    return int(std::clamp<qint64>(position(), 0, INT_MAX));
}

QRect HistoryList::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.row() >= rowCount())
        return {};
    const RowHeights &rows = heights();
    const qint64 y = m_anchorY + rows.top(index.row()) - rows.top(m_anchor);
    if (y < INT_MIN / 2 || y > INT_MAX / 2)
        return {};
    return {0, int(y), viewport()->width(), rows.height(index.row())};
}

QModelIndex HistoryList::indexAt(const QPoint &point) const
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const RowHeights &rows = heights();
    const qint64 y = position() + point.y() - margin;
    if (y < 0 || y >= rows.total() || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return model()->index(rows.rowAt(y), 0, rootIndex());
}

QList<int> HistoryList::rowsInView() const
{
    QList<int> rows;
    qint64 y = m_anchorY;
    for (int row = m_anchor; row < rowCount() && y < viewport()->height(); ++row) {
        rows.append(row);
        y += heights().height(row);
    }
    return rows;
}

void HistoryList::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.row() >= rowCount())
        return;
    const int row = index.row();
    const int height = measure(row);
    const QRect rect = visualRect(index);
    const int viewHeight = viewport()->height();
    if (hint == EnsureVisible && rect.top() >= 0 && rect.bottom() < viewHeight)
        return;
    // The first and the last row bring the block's margin along.
    const int above = row == 0 ? margin : 0;
    const int below = row == rowCount() - 1 ? margin : 0;
    m_anchor = row;
    if (hint == PositionAtTop || (hint == EnsureVisible && rect.top() < above))
        m_anchorY = above;
    else if (hint == PositionAtCenter)
        m_anchorY = (viewHeight - height) / 2;
    else
        m_anchorY = viewHeight - below - height;
    settle();
    syncScrollBar();
    viewport()->update();
}

QModelIndex HistoryList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QList<int> inView = rowsInView();
    const QModelIndex current = currentIndex();
    // Without a current row, the first in view is where the keys start.
    int row = current.isValid() ? current.row() : (inView.isEmpty() ? 0 : inView.first());
    if (!current.isValid() && cursorAction != MoveHome && cursorAction != MoveEnd)
        return model()->index(row, 0, rootIndex());
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row -= 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= std::max<qsizetype>(1, inView.size() - 1);
        break;
    case MovePageDown:
        row += std::max<qsizetype>(1, inView.size() - 1);
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    default:
        break;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void HistoryList::keyPressEvent(QKeyEvent *event)
{
    // Nothing is selectable, so the keys move the current row alone.
    CursorAction action;
    switch (event->key()) {
    case Qt::Key_Up:
        action = MoveUp;
        break;
    case Qt::Key_Down:
        action = MoveDown;
        break;
    case Qt::Key_PageUp:
        action = MovePageUp;
        break;
    case Qt::Key_PageDown:
        action = MovePageDown;
        break;
    case Qt::Key_Home:
        action = MoveHome;
        break;
    case Qt::Key_End:
        action = MoveEnd;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentIndex().isValid() && !event->isAutoRepeat())
            Q_EMIT rowChosen(currentIndex().row());
        event->accept();
        return;
    default:
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    const QModelIndex next = moveCursor(action, event->modifiers());
    if (next.isValid()) {
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
        scrollTo(next);
    }
    event->accept();
}

void HistoryList::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int count = rowCount();
    const int viewHeight = viewport()->height();
    const QModelIndex current = currentIndex();
    QRect currentRect;
    qint64 y = m_anchorY;
    for (int row = m_anchor; row < count && y < viewHeight; ++row) {
        const int height = heights().height(row);
        option.rect = QRect(0, int(y), viewport()->width(), height);
        y += height;
        if (!option.rect.intersects(event->rect()))
            continue;
        const QModelIndex index = model()->index(row, 0, rootIndex());
        m_delegate->paint(&painter, option, index);
        if (index == current)
            currentRect = option.rect;
    }
    if (hasFocus() && KeyboardFocus::instance()->isKeyboardFocus() && currentRect.isValid()) {
        const bool end = current.row() == 0 || current.row() == count - 1;
        FocusRing::paint(painter, m_delegate->cellRect(currentRect),
                         end ? HistoryRowDelegate::cellRadius : 0, FocusRing::Inside);
    }
}
