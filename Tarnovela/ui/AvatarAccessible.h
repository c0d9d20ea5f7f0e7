// What assistive technology sees of an AvatarView: an image described by the customer's name
// ("Foto de Ana Pérez"), read from the session when it is asked, unless the view has an
// accessible name of its own.
#pragma once

#include <QAccessibleWidget>

class AvatarView;

class AvatarAccessible : public QAccessibleWidget
{
public:
    explicit AvatarAccessible(AvatarView *avatar);

    // Makes Qt's accessibility use this interface for every AvatarView; idempotent.
    static void install();

    QString text(QAccessible::Text t) const override;
};
