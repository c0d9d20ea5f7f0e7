// One segment of a SegmentedPicker as assistive technology sees it: a radio button named by the
// segment's text, checked while chosen, focused while under the keyboard's ring; its press
// action chooses it. Made and owned by SegmentedPickerAccessible.
#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>

class SegmentedPickerAccessible;

class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    SegmentAccessible(SegmentedPickerAccessible *parent, int index);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    SegmentedPickerAccessible *m_parent;
    int m_index;
};
