// Work items on the main thread's event queue. Each item is tied to a context object and is
// dropped, never run, when that object is destroyed before its turn.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <utility>

namespace MainQueue {

// Runs work in a later turn of the main thread's event loop, after the items posted before it.
template <typename Work>
void post(QObject *context, Work &&work)
{
    Q_ASSERT(context);
    QMetaObject::invokeMethod(context, std::forward<Work>(work), Qt::QueuedConnection);
}

// Runs work on the main thread once the delay has passed, without blocking it meanwhile.
template <typename Work>
void postAfter(QObject *context, std::chrono::milliseconds delay, Work &&work)
{
    Q_ASSERT(context);
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::forward<Work>(work));
}

} // namespace MainQueue
