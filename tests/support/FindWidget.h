// Finds a screen's children as a user meets them: among what the screen shows, by the name that
// assistive technology gives them or by a text they show, and through the widget tree.
//
//     auto *logout = FindWidget::named<QAbstractButton>(&view, u"Cerrar sesión"_s);
//     auto *perfil = FindWidget::button<DashboardBtn>(&view, u"Perfil"_s);  // a tile's label
//     auto *paquetes = FindWidget::button(&view, u"Paquetes"_s);  // the word under its count
//     QList<RecentCard *> cards = FindWidget::inSection<RecentCard>(&view, u"Envíos Recientes"_s);
//     QVERIFY(FindWidget::showsText(&view, u"Hola, Ana"_s));
//
// "Shown" is relative to the root: a child counts when it is shown once the root is, so a screen
// need not be on screen to be searched.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace FindWidget {

// The name a screen reader says for the widget.
inline QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *control = QAccessible::queryAccessibleInterface(widget);
    return control ? control->text(QAccessible::Name) : QString();
}

// The widgets of type W under root that it shows, in the tree's order.
template <typename W = QWidget>
QList<W *> shown(QWidget *root)
{
    QList<W *> result;
    for (W *widget : root->findChildren<W *>()) {
        if (widget->isVisibleTo(root))
            result.append(widget);
    }
    return result;
}

// The shown widgets of type W under root that are named so.
template <typename W = QWidget>
QList<W *> allNamed(QWidget *root, const QString &name)
{
    QList<W *> result;
    for (W *widget : shown<W>(root)) {
        if (accessibleName(widget) == name)
            result.append(widget);
    }
    return result;
}

// The one shown widget of type W named so; null when there is none, or more than one.
template <typename W = QWidget>
W *named(QWidget *root, const QString &name)
{
    const QList<W *> found = allNamed<W>(root, name);
    return found.size() == 1 ? found.constFirst() : nullptr;
}

// The texts root shows, in the tree's order, as a screen reader names them.
inline QStringList texts(QWidget *root)
{
    QStringList result;
    for (QWidget *widget : shown(root)) {
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(widget);
        if (control && control->role() == QAccessible::StaticText)
            result.append(control->text(QAccessible::Name));
    }
    return result;
}

// Whether root shows a text that reads so (or a control named so).
inline bool showsText(QWidget *root, const QString &text)
{
    return !allNamed(root, text).isEmpty();
}

// The one shown button of type W that is named label or shows a text that reads label (the word
// under a count, the label under a tile's symbol); null when there is none, or more than one.
template <typename W = QAbstractButton>
W *button(QWidget *root, const QString &label)
{
    W *found = nullptr;
    for (W *candidate : shown<W>(root)) {
        if (accessibleName(candidate) != label && !showsText(candidate, label))
            continue;
        if (found)
            return nullptr;
        found = candidate;
    }
    return found;
}

// The shown widgets of type W in the section under a heading: those within the nearest
// enclosing widget of the heading's text that holds any W. Empty when root shows no such text.
template <typename W>
QList<W *> inSection(QWidget *root, const QString &heading)
{
    QWidget *title = named(root, heading);
    for (QWidget *section = title; section && section != root; section = section->parentWidget()) {
        if (section->findChild<W *>()) {
            QList<W *> result;
            for (W *widget : shown<W>(section)) {
                if (widget->isVisibleTo(root))
                    result.append(widget);
            }
            return result;
        }
    }
    return {};
}

} // namespace FindWidget
