#include "ui/SegmentAccessible.h"

#include "ui/SegmentedPicker.h"
#include "ui/SegmentedPickerAccessible.h"

SegmentAccessible::SegmentAccessible(SegmentedPickerAccessible *parent, int index)
    : m_parent(parent)
    , m_index(index)
{}

bool SegmentAccessible::isValid() const
{
    return m_parent->isValid() && m_index < m_parent->picker()->segments().size();
}

QWindow *SegmentAccessible::window() const
{
    return m_parent->window();
}

QAccessibleInterface *SegmentAccessible::parent() const
{
    return m_parent;
}

QString SegmentAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return {};
    return m_parent->picker()->segments().at(m_index);
}

QRect SegmentAccessible::rect() const
{
    const SegmentedPicker *picker = m_parent->picker();
    const QRect local = picker->segmentRect(m_index);
    return QRect(picker->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State SegmentAccessible::state() const
{
    QAccessible::State state;
    const SegmentedPicker *picker = m_parent->picker();
    state.checkable = true;
    state.checked = picker->currentIndex() == m_index;
    state.focusable = true;
    state.focused = picker->hasFocus() && picker->keyboardIndex() == m_index;
    state.invisible = !picker->isVisible();
    return state;
}

void *SegmentAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                : nullptr;
}

QStringList SegmentAccessible::actionNames() const
{
    return {pressAction()};
}

void SegmentAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() && isValid())
        m_parent->picker()->setCurrentIndex(m_index);
}
