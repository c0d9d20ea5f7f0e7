#include "core/ReplyDecodeQueue.h"

#include <QCoreApplication>
#include <QTimerEvent>

ReplyDecodeQueue::ReplyDecodeQueue(QObject *parent)
    : QObject(parent)
{}

ReplyDecodeQueue &ReplyDecodeQueue::instance()
{
    // Made with the application, which it goes with.
    static QPointer<ReplyDecodeQueue> queue;
    if (!queue)
        queue = new ReplyDecodeQueue(QCoreApplication::instance());
    return *queue;
}

void ReplyDecodeQueue::enqueue(QObject *owner, std::unique_ptr<Job> job)
{
    if (owner) {
        for (auto entry = m_entries.begin(); entry != m_entries.end();) {
            if (entry->owned && entry->owner == owner) {
                retire(std::move(entry->job));
                entry = m_entries.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    m_entries.push_back({owner, owner != nullptr, std::move(job)});
    if (!m_timer.isActive())
        m_timer.start(0, Qt::PreciseTimer, this);
}

void ReplyDecodeQueue::retire(std::unique_ptr<Job> job)
{
    m_retired.push_back(std::move(job));
}

bool ReplyDecodeQueue::isDecoding(const QObject *owner) const
{
    for (const Entry &entry : m_entries) {
        if (entry.owned && entry.owner == owner)
            return true;
    }
    return false;
}

bool ReplyDecodeQueue::isIdle() const
{
    return m_entries.empty() && m_retired.empty();
}

void ReplyDecodeQueue::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    const Clock::time_point deadline = Clock::now() + sliceLength;

    // What was given up or done is freed first, within the same slice.
    while (!m_retired.empty()) {
        if (!m_retired.back()->discardUntil(deadline))
            return;
        m_retired.pop_back();
        if (Clock::now() >= deadline)
            return;
    }

    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->owned && !entry->owner) {
            retire(std::move(entry->job));
            entry = m_entries.erase(entry);
        } else {
            ++entry;
        }
    }
    if (m_entries.empty()) {
        if (m_retired.empty())
            m_timer.stop();
        return;
    }

    if (!m_entries.front().job->readUntil(deadline))
        return;
    // Taken off the queue before the completion runs: it may start another decoding.
    std::unique_ptr<Job> done = std::move(m_entries.front().job);
    m_entries.pop_front();
    done->complete();
    retire(std::move(done));
}
