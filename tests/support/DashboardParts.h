// The parts of a dashboard as a user finds them: by what they show and what they are named,
// through the widget tree, on the dashboard's own screen (also while another screen is pushed
// over it).
//
//     QCOMPARE(DashboardParts::greeting(&dashboard), u"Hola, Ana"_s);
//     QCOMPARE(DashboardParts::count(&dashboard, u"Paquetes"_s), u"5"_s);
//     QTest::mouseClick(DashboardParts::tile(&dashboard, u"Perfil"_s), Qt::LeftButton);
//     DashboardParts::navigation(&dashboard)->pop();
#pragma once

#include "FindWidget.h"
#include "ui/AvatarView.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "views/dashboard/DashboardBtn.h"
#include "views/dashboard/RecentCard.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

namespace DashboardParts {

using namespace Qt::Literals::StringLiterals;

// The dashboard's navigation stack, whose root is the dashboard's own screen.
inline NavigationStack *navigation(QWidget *dashboard)
{
    return dashboard->findChild<NavigationStack *>();
}

// The dashboard's own screen, shown or covered by a pushed one.
inline QWidget *screen(QWidget *dashboard)
{
    NavigationStack *stack = navigation(dashboard);
    return stack ? static_cast<QWidget *>(stack->root()) : dashboard;
}

// The greeting of the header ("Hola, " and the name); empty when there is none.
inline QString greeting(QWidget *dashboard)
{
    for (const QString &text : FindWidget::texts(screen(dashboard))) {
        if (text.startsWith(u"Hola,"_s))
            return text;
    }
    return {};
}

// The customer's photo in the header.
inline AvatarView *avatar(QWidget *dashboard)
{
    const QList<AvatarView *> photos = FindWidget::shown<AvatarView>(screen(dashboard));
    return photos.size() == 1 ? photos.constFirst() : nullptr;
}

inline QAbstractButton *logoutButton(QWidget *dashboard)
{
    return FindWidget::named<QAbstractButton>(screen(dashboard), u"Cerrar sesión"_s);
}

// The shortcut tile with the label, and all of them in order.
inline DashboardBtn *tile(QWidget *dashboard, const QString &label)
{
    return FindWidget::button<DashboardBtn>(screen(dashboard), label);
}
inline QList<DashboardBtn *> tiles(QWidget *dashboard)
{
    return FindWidget::shown<DashboardBtn>(screen(dashboard));
}

// The link of the summary card over the word ("Paquetes", "Cotizaciones"), and the count it
// shows; a text in parentheses when there is no such link.
inline QAbstractButton *countLink(QWidget *dashboard, const QString &word)
{
    return FindWidget::button(screen(dashboard), word);
}
inline QString count(QWidget *dashboard, const QString &word)
{
    QAbstractButton *link = countLink(dashboard, word);
    if (!link)
        return u"(no link over "_s + word + u')';
    const QString name = FindWidget::accessibleName(link);
    const QString suffix = u", "_s + word;
    return name.endsWith(suffix) ? name.chopped(suffix.size()) : u"(named "_s + name + u')';
}

// The recent cards shown, in order.
inline QList<RecentCard *> paqueteCards(QWidget *dashboard)
{
    return FindWidget::inSection<RecentCard>(screen(dashboard), u"Envíos Recientes"_s);
}
inline QList<RecentCard *> cotizacionCards(QWidget *dashboard)
{
    return FindWidget::inSection<RecentCard>(screen(dashboard), u"Mis Cotizaciones"_s);
}

inline QLineEdit *trackingField(QWidget *dashboard)
{
    return FindWidget::named<QLineEdit>(screen(dashboard), u"Número de tracking"_s);
}

// A link or button of the dashboard's screen by its text: "Ver todos", "Buscar".
inline QAbstractButton *button(QWidget *dashboard, const QString &text)
{
    return FindWidget::button(screen(dashboard), text);
}

} // namespace DashboardParts
