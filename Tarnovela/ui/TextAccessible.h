// What assistive technology sees of a Text: static text whose name is what it shows now.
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
};
