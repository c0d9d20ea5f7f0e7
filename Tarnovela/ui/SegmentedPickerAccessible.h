// What assistive technology sees of a SegmentedPicker: a group with the picker's accessible name
// whose value is the chosen segment's text, and one radio-button child per segment
// (SegmentAccessible), checked while chosen; pressing a child chooses it.
#pragma once

#include <QAccessibleWidget>
#include <QList>

class SegmentedPicker;

class SegmentedPickerAccessible : public QAccessibleWidget
{
public:
    explicit SegmentedPickerAccessible(SegmentedPicker *picker);
    ~SegmentedPickerAccessible() override;

    // Makes Qt's accessibility use this interface for every SegmentedPicker; idempotent.
    static void install();

    SegmentedPicker *picker() const;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    mutable QList<QAccessible::Id> m_children;
};
