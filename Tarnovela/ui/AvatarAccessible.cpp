#include "ui/AvatarAccessible.h"

#include "core/SessionStore.h"
#include "ui/AccessibleFactory.h"
#include "ui/AvatarView.h"

using namespace Qt::Literals::StringLiterals;

AvatarAccessible::AvatarAccessible(AvatarView *avatar)
    : QAccessibleWidget(avatar, QAccessible::Graphic)
{}

void AvatarAccessible::install()
{
    AccessibleFactory::install<AvatarView, AvatarAccessible>();
}

QString AvatarAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name)
        return QAccessibleWidget::text(t);
    if (!widget()->accessibleName().isEmpty())
        return widget()->accessibleName();
    const QString nombre = SessionStore::instance().userNombre();
    return nombre.isEmpty() ? u"Foto de perfil"_s : u"Foto de "_s + nombre;
}
