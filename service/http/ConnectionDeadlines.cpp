#include "http/ConnectionDeadlines.h"

#include <sys/socket.h>

ConnectionDeadlines::ConnectionDeadlines(std::chrono::milliseconds sweepInterval)
    : m_interval(sweepInterval)
    , m_thread([this] { sweep(); })
{}

ConnectionDeadlines::~ConnectionDeadlines()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    for (Entry *entry : m_entries)
        delete entry;
}

qint64 ConnectionDeadlines::now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ConnectionDeadlines::Entry *ConnectionDeadlines::add(int fd, qint64 deadline)
{
    auto *entry = new Entry;
    entry->fd = fd;
    entry->deadline = deadline;
    const std::lock_guard lock(m_mutex);
    m_entries.insert(entry);
    return entry;
}

void ConnectionDeadlines::remove(Entry *entry)
{
    {
        const std::lock_guard lock(m_mutex);
        m_entries.erase(entry);
    }
    delete entry;
}

void ConnectionDeadlines::sweep()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, m_interval);
        const qint64 at = now();
        for (Entry *entry : m_entries) {
            const qint64 deadline = entry->deadline.load(std::memory_order_relaxed);
            if (deadline != 0 && deadline <= at) {
                entry->deadline = 0;
                ::shutdown(entry->fd, SHUT_RDWR);
            }
        }
    }
}
