#include "ui/forms/FieldBoxAccessible.h"

#include "ui/AccessibleFactory.h"
#include "ui/forms/FieldBox.h"

FieldBoxAccessible::FieldBoxAccessible(FieldBox *box)
    : QAccessibleWidget(box, QAccessible::Client)
{}

void FieldBoxAccessible::install()
{
    AccessibleFactory::install<FieldBox, FieldBoxAccessible>();
}

QAccessible::State FieldBoxAccessible::state() const
{
    // QWidget::hasFocus() answers for the focus proxy, the input.
    QAccessible::State state = QAccessibleWidget::state();
    state.focused = false;
    state.focusable = false;
    return state;
}
