// The named states of the tour. A states file registers each of its states with a static
// TourRegistry::Entry; the tour renders them in the order of their names.
//
//     static const TourRegistry::Entry loginEmpty(u"login-1-empty"_s, [](TourContext &tour) {
//         tour.show(new LoginView);
//     });
#pragma once

#include <QList>
#include <QString>

#include <functional>

class TourContext;

class TourRegistry
{
public:
    using Setup = std::function<void(TourContext &)>;

    struct State
    {
        QString name;
        Setup setup;
    };

    struct Entry
    {
        Entry(const QString &name, Setup setup);
    };

    // Every registered state, sorted by name.
    static QList<State> states();

private:
    static QList<State> &registered();
};
