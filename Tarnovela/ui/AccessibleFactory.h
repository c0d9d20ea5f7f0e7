// Makes Qt's accessibility describe every widget of a class, subclasses included, with an
// interface of the app's own; installing twice does nothing.
//
//     AccessibleFactory::install<Text, TextAccessible>();   // in Text's constructor
#pragma once

#include <QAccessible>

namespace AccessibleFactory {

template <typename Widget, typename Interface>
void install()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
            if (auto *widget = qobject_cast<Widget *>(object))
                return new Interface(widget);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace AccessibleFactory
