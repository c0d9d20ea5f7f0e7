#include "TourRegistry.h"

#include <algorithm>

TourRegistry::Entry::Entry(const QString &name, Setup setup)
{
    registered().append({name, std::move(setup)});
}

QList<TourRegistry::State> TourRegistry::states()
{
    QList<State> result = registered();
    std::sort(result.begin(), result.end(),
              [](const State &a, const State &b) { return a.name < b.name; });
    return result;
}

QList<TourRegistry::State> &TourRegistry::registered()
{
    static QList<State> states;
    return states;
}
