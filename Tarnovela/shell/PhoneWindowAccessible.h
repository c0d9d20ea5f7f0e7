// What assistive technology sees of the PhoneWindow: a window named by its accessible name, or
// the application's name, since the window itself has no title.
#pragma once

#include <QAccessibleWidget>

class PhoneWindow;

class PhoneWindowAccessible : public QAccessibleWidget
{
public:
    explicit PhoneWindowAccessible(PhoneWindow *window);

    // Makes Qt's accessibility use this interface for every PhoneWindow; idempotent.
    static void install();

    QString text(QAccessible::Text t) const override;
};
