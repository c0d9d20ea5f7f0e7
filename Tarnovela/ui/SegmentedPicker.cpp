#include "ui/SegmentedPicker.h"

#include "ui/BoxStyle.h"
#include "ui/RoundedBox.h"
#include "ui/SegmentedPickerAccessible.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int trackHeight = 32;
constexpr int inset = 2;

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList &segments, QBindable<QString> selection,
                                 QWidget *parent)
    : QWidget(parent)
    , m_segments(segments)
    , m_selection(std::move(selection))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Theme::font(TextStyle::Footnote));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    SegmentedPickerAccessible::install();
    showSelection();
    m_selectionNotifier = m_selection.addNotifier([this] { showSelection(); });
}

void SegmentedPicker::showSelection()
{
    const int index = int(m_segments.indexOf(m_selection.value()));
    if (index == m_current)
        return;
    const int previous = std::exchange(m_current, index);
    if (index >= 0)
        m_keyboard = index;
    update();
    if (QAccessible::isActive()) {
        // The segments are radio buttons: the one left and the one chosen change their check.
        QAccessible::State checked;
        checked.checked = true;
        for (const int segment : {previous, index}) {
            if (segment < 0 || segment >= m_segments.size())
                continue;
            QAccessibleStateChangeEvent event(this, checked);
            event.setChild(segment);
            QAccessible::updateAccessibility(&event);
        }
    }
    Q_EMIT currentIndexChanged(index);
}

void SegmentedPicker::moveKeyboard(int index)
{
    index = std::clamp(index, 0, int(m_segments.size()) - 1);
    if (index == m_keyboard)
        return;
    m_keyboard = index;
    update();
    announceKeyboardSegment();
}

void SegmentedPicker::announceKeyboardSegment()
{
    if (!QAccessible::isActive() || !hasFocus() || m_keyboard < 0
        || m_keyboard >= m_segments.size())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_keyboard);
    QAccessible::updateAccessibility(&event);
}

QString SegmentedPicker::currentText() const
{
    return m_current >= 0 && m_current < m_segments.size() ? m_segments[m_current] : QString();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_segments.size())
        return;
    m_selection.setValue(m_segments.at(index)); // shown through the notifier
}

QRect SegmentedPicker::segmentRect(int index) const
{
    if (m_segments.isEmpty())
        return {};
    const qreal w = qreal(width() - 2 * inset) / m_segments.size();
    return QRectF(inset + index * w, inset, w, height() - 2 * inset).toRect();
}

QSize SegmentedPicker::sizeHint() const
{
    int width = 0;
    for (const QString &segment : m_segments)
        width = std::max(width, fontMetrics().horizontalAdvance(segment) + 24);
    return {width * int(std::max<qsizetype>(1, m_segments.size())), trackHeight};
}

void SegmentedPicker::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void SegmentedPicker::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            setCurrentIndex(i);
            break;
        }
    }
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event)
{
    if (m_segments.isEmpty())
        return QWidget::keyPressEvent(event);
    // Segments run left to right whatever the layout direction.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveKeyboard(m_keyboard - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveKeyboard(m_keyboard + 1);
        break;
    case Qt::Key_Home:
        moveKeyboard(0);
        break;
    case Qt::Key_End:
        moveKeyboard(int(m_segments.size()) - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Select:
        setCurrentIndex(m_keyboard);
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void SegmentedPicker::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    m_focusRing = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                  || reason == Qt::ShortcutFocusReason;
    if (m_current >= 0)
        m_keyboard = m_current;
    update();
    QWidget::focusInEvent(event);
    // Qt announces the picker once the focus has moved; the segment the keys are on follows, so
    // that a reader says the value along with the picker's name.
    QMetaObject::invokeMethod(this, &SegmentedPicker::announceKeyboardSegment,
                              Qt::QueuedConnection);
}

void SegmentedPicker::focusOutEvent(QFocusEvent *event)
{
    m_focusRing = false;
    update();
    QWidget::focusOutEvent(event);
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedBox::paint(painter, rect(), BoxStyle::filled(QColor(0x76, 0x76, 0x80, 0x1F), 8.91));
    if (m_current >= 0 && m_current < m_segments.size()) {
        BoxStyle thumb = BoxStyle::card(6.93);
        thumb.outline = QColor(0, 0, 0, 10);
        thumb.outlineWidth = 0.5;
        RoundedBox::paint(painter, segmentRect(m_current), thumb);
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal hairline = 1.0;
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRect r = segmentRect(i);
        if (i > 0 && i != m_current && i - 1 != m_current)
            painter.fillRect(
                QRectF(r.left() - hairline / 2, r.top() + 6, hairline, r.height() - 12),
                QColor(0x8E, 0x8E, 0x93, 0x4D));
        QFont f = Theme::font(TextStyle::Footnote);
        if (i == m_current)
            f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(Theme::color(SystemColor::Primary));
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_segments[i]);
    }
    if (showsFocusRing() && m_keyboard < m_segments.size()) {
        BoxStyle ring = BoxStyle::filled(Qt::transparent, 6.93);
        ring.outline = Theme::color(SystemColor::Blue);
        ring.outlineWidth = 2;
        RoundedBox::paint(painter, segmentRect(m_keyboard), ring);
    }
}
