#include "ui/TextAccessible.h"

#include "ui/AccessibleFactory.h"
#include "ui/Text.h"

TextAccessible::TextAccessible(Text *text)
    : QAccessibleWidget(text, QAccessible::StaticText)
{}

void TextAccessible::install()
{
    AccessibleFactory::install<Text, TextAccessible>();
}

QString TextAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return static_cast<const Text *>(widget())->text();
    return QAccessibleWidget::text(t);
}

QAccessible::Role TextAccessible::role() const
{
    return static_cast<const Text *>(widget())->isAnnounced() ? QAccessible::Notification
                                                              : QAccessible::StaticText;
}
