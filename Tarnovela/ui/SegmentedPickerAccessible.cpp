#include "ui/SegmentedPickerAccessible.h"

#include "ui/SegmentAccessible.h"
#include "ui/SegmentedPicker.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == "SegmentedPicker"_L1 && object && object->isWidgetType())
        return new SegmentedPickerAccessible(static_cast<SegmentedPicker *>(object));
    return nullptr;
}

} // namespace

SegmentedPickerAccessible::SegmentedPickerAccessible(SegmentedPicker *picker)
    : QAccessibleWidget(picker, QAccessible::Grouping)
{}

SegmentedPickerAccessible::~SegmentedPickerAccessible()
{
    for (QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

void SegmentedPickerAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

SegmentedPicker *SegmentedPickerAccessible::picker() const
{
    return static_cast<SegmentedPicker *>(widget());
}

QString SegmentedPickerAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return picker()->currentText();
    return QAccessibleWidget::text(t);
}

int SegmentedPickerAccessible::childCount() const
{
    return int(picker()->segments().size());
}

QAccessibleInterface *SegmentedPickerAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    if (m_children.size() < childCount())
        m_children.resize(childCount(), 0);
    if (!m_children[index]) {
        auto *segment = new SegmentAccessible(const_cast<SegmentedPickerAccessible *>(this), index);
        m_children[index] = QAccessible::registerAccessibleInterface(segment);
    }
    return QAccessible::accessibleInterface(m_children[index]);
}

int SegmentedPickerAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (int i = 0; i < childCount(); ++i) {
        if (this->child(i) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface *SegmentedPickerAccessible::focusChild() const
{
    return picker()->hasFocus() ? child(picker()->keyboardIndex()) : nullptr;
}

QAccessibleInterface *SegmentedPickerAccessible::childAt(int x, int y) const
{
    const QPoint local = picker()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
        if (picker()->segmentRect(i).contains(local))
            return child(i);
    }
    return nullptr;
}
