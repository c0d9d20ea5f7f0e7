#include "ui/ScreenAccessible.h"

#include "ui/AccessibleFactory.h"
#include "ui/Screen.h"
#include "ui/Text.h"

namespace {

bool isHeading(TextStyle style)
{
    return style == TextStyle::LargeTitle || style == TextStyle::Title
           || style == TextStyle::Title2;
}

} // namespace

ScreenAccessible::ScreenAccessible(Screen *screen)
    : QAccessibleWidget(screen, QAccessible::Pane)
{}

void ScreenAccessible::install()
{
    AccessibleFactory::install<Screen, ScreenAccessible>();
}

QString ScreenAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
        return QAccessibleWidget::text(t);
    const auto *screen = static_cast<const Screen *>(widget());
    if (!screen->navigationTitle().isEmpty())
        return screen->navigationTitle();
    for (const Text *text : screen->findChildren<Text *>()) {
        if (isHeading(text->textStyle()) && !text->text().isEmpty() && text->isVisibleTo(screen))
            return text->text();
    }
    return {};
}
