#include "shell/PhoneWindowAccessible.h"

#include "shell/PhoneWindow.h"
#include "ui/AccessibleFactory.h"

#include <QGuiApplication>

PhoneWindowAccessible::PhoneWindowAccessible(PhoneWindow *window)
    : QAccessibleWidget(window, QAccessible::Window)
{}

void PhoneWindowAccessible::install()
{
    AccessibleFactory::install<PhoneWindow, PhoneWindowAccessible>();
}

QString PhoneWindowAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return QGuiApplication::applicationDisplayName();
    return QAccessibleWidget::text(t);
}
