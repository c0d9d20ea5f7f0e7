// Frees a long list a slice at a time, one slice per turn of the main thread's event loop,
// beginning once the frame that shows its replacement is out. A hundred thousand packages take
// tens of milliseconds to free; in slices the UI thread never spends more than about a
// millisecond of a turn on them. A list that is short, or still shared with someone else, is
// simply dropped.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace GradualRelease {

inline constexpr qsizetype sliceLength = 2000;
inline constexpr std::chrono::milliseconds afterTheFrame{50};

// How many lists are being freed now. A seam for tests, which wait for it to reach 0.
inline int &pendingCount()
{
    static int count = 0;
    return count;
}

template <typename T>
void releaseSlices(const std::shared_ptr<QList<T>> &held, std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, QCoreApplication::instance(), [held] {
        // Truncating a list nobody else shares destroys its tail in place.
        held->resize(std::max<qsizetype>(0, held->size() - sliceLength));
        if (!held->isEmpty())
            releaseSlices(held, std::chrono::milliseconds(0));
        else
            --pendingCount();
    });
}

template <typename T>
void release(QList<T> &&list)
{
    if (list.size() <= sliceLength || !list.isDetached())
        return;
    ++pendingCount();
    releaseSlices(std::make_shared<QList<T>>(std::move(list)), afterTheFrame);
}

} // namespace GradualRelease
