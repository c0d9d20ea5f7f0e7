// What assistive technology sees of an Alert: a dialog named by its title and described by its
// message, whose children are its input and buttons; modal while presented.
#pragma once

#include <QAccessibleWidget>

class Alert;

class AlertAccessible : public QAccessibleWidget
{
public:
    explicit AlertAccessible(Alert *alert);

    // Makes Qt's accessibility use this interface for every Alert; idempotent.
    static void install();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
};
