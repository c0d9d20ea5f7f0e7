// What assistive technology sees of a Text: static text whose name is what it shows now; a
// message line (Text::announced) is a notification.
#pragma once

#include <QAccessibleWidget>

class Text;

class TextAccessible : public QAccessibleWidget
{
public:
    explicit TextAccessible(Text *text);

    // Makes Qt's accessibility use this interface for every Text; idempotent.
    static void install();

    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
};
