// What assistive technology sees of a Screen: a pane named by the screen's title, so that a
// reader says which screen the focus has entered. The title is the navigation title, or, on a
// screen that shows none, its first heading (a Text in a title style) in view.
#pragma once

#include <QAccessibleWidget>

class Screen;

class ScreenAccessible : public QAccessibleWidget
{
public:
    explicit ScreenAccessible(Screen *screen);

    // Makes Qt's accessibility use this interface for every Screen; idempotent.
    static void install();

    QString text(QAccessible::Text t) const override;
};
