// What assistive technology sees of a ContentButton (cards, tiles, count links, links): a button,
// or a link for a Link, named by its accessible name, else its text, else the visible texts of
// its face in layout order ("5, Paquetes"); pressing it clicks it. An inert one (it takes neither
// the focus nor the pointer) is static text with the same name, with nothing to press.
#pragma once

#include <QAccessibleWidget>

class ContentButton;

class ContentButtonAccessible : public QAccessibleWidget
{
public:
    explicit ContentButtonAccessible(ContentButton *button);

    // Makes Qt's accessibility use this interface for every ContentButton; idempotent.
    static void install();
    // The visible texts of the widgets inside widget, in the order a reader meets them.
    static QStringList visibleTexts(const QWidget *widget);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
};
