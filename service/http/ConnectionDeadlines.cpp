#include "http/ConnectionDeadlines.h"

#include <sys/socket.h>

#include <algorithm>
#include <vector>

ConnectionDeadlines::ConnectionDeadlines(std::chrono::milliseconds sweepInterval, Caps caps)
    : m_interval(sweepInterval)
    , m_caps(caps)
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

ConnectionDeadlines::Entry *ConnectionDeadlines::add(int fd, qint64 deadline,
                                                     const QString &address)
{
    auto *entry = new Entry;
    entry->fd = fd;
    entry->deadline = deadline;
    entry->address = address;
    const std::lock_guard lock(m_mutex);
    entry->idleSince = ++m_idleTick;
    m_entries.insert(entry);
    if (!address.isEmpty() && ++m_perAddress[address] > m_caps.perAddress)
        shutDown(entry);
    else if (m_caps.sheddingFrom > 0 && qsizetype(m_entries.size()) - m_shut >= m_caps.sheddingFrom)
        shedIdle();
    return entry;
}

void ConnectionDeadlines::remove(Entry *entry)
{
    {
        const std::lock_guard lock(m_mutex);
        m_entries.erase(entry);
        if (entry->shut)
            --m_shut;
        if (!entry->address.isEmpty()) {
            const auto count = m_perAddress.find(entry->address);
            if (count != m_perAddress.end() && --*count <= 0)
                m_perAddress.erase(count);
        }
    }
    delete entry;
}

void ConnectionDeadlines::setIdle(Entry *entry, bool idle)
{
    const std::lock_guard lock(m_mutex);
    entry->idleSince = idle ? ++m_idleTick : 0;
}

// Under the mutex.
void ConnectionDeadlines::shutDown(Entry *entry)
{
    if (entry->shut)
        return;
    entry->shut = true;
    entry->deadline = 0;
    ++m_shut;
    ::shutdown(entry->fd, SHUT_RDWR);
}

// Under the mutex. Sheds a little more than needed, so that a stream of new connections near
// the mark costs one pass over the table now and then rather than one each.
void ConnectionDeadlines::shedIdle()
{
    const qsizetype keep = m_caps.sheddingFrom - std::max(1, m_caps.sheddingFrom / 32);
    const qsizetype excess = qsizetype(m_entries.size()) - m_shut - keep;
    std::vector<Entry *> idle;
    for (Entry *entry : m_entries) {
        if (!entry->shut && entry->idleSince != 0)
            idle.push_back(entry);
    }
    const auto count = std::min<qsizetype>(excess, qsizetype(idle.size()));
    if (count <= 0)
        return;
    const auto oldest = [](const Entry *a, const Entry *b) {
        return a->idleSince < b->idleSince;
    };
    std::nth_element(idle.begin(), idle.begin() + (count - 1), idle.end(), oldest);
    for (qsizetype i = 0; i < count; ++i)
        shutDown(idle[std::size_t(i)]);
}

void ConnectionDeadlines::sweep()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, m_interval);
        const qint64 at = now();
        for (Entry *entry : m_entries) {
            const qint64 deadline = entry->deadline.load(std::memory_order_relaxed);
            if (deadline != 0 && deadline <= at)
                shutDown(entry);
        }
    }
}
