#include "ui/AlertAccessible.h"

#include "ui/AccessibleFactory.h"
#include "ui/Alert.h"

AlertAccessible::AlertAccessible(Alert *alert)
    : QAccessibleWidget(alert, QAccessible::Dialog)
{}

void AlertAccessible::install()
{
    AccessibleFactory::install<Alert, AlertAccessible>();
}

QString AlertAccessible::text(QAccessible::Text t) const
{
    const auto *alert = static_cast<const Alert *>(widget());
    if (t == QAccessible::Name)
        return alert->title();
    if (t == QAccessible::Description)
        return alert->message();
    return QAccessibleWidget::text(t);
}

QAccessible::State AlertAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.modal = static_cast<const Alert *>(widget())->isPresented();
    return state;
}
