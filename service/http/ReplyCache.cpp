#include "http/ReplyCache.h"

#include "http/SharedReply.h"

#include <algorithm>

std::shared_ptr<const QByteArray> ReplyCache::find(qint64 customer, const Version &version)
{
    const std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &entry) {
        return entry.customer == customer && entry.version.scope == version.scope;
    });
    if (found == m_entries.end())
        return nullptr;
    if (found->version != version) {
        m_entries.erase(found);
        return nullptr;
    }
    m_entries.splice(m_entries.begin(), m_entries, found);
    return m_entries.front().body;
}

void ReplyCache::keep(qint64 customer, const Version &version,
                      std::shared_ptr<const QByteArray> body)
{
    const std::lock_guard lock(m_mutex);
    m_entries.remove_if([&](const Entry &entry) {
        return entry.customer == customer && entry.version.scope == version.scope;
    });
    m_entries.push_front({customer, version, std::move(body)});
    if (m_entries.size() > maxEntries)
        m_entries.pop_back();
}

bool ReplyCache::makeRoom(qsizetype size)
{
    if (SharedReply::fits(size))
        return true;
    const std::lock_guard lock(m_mutex);
    while (!m_entries.empty() && !SharedReply::fits(size))
        m_entries.pop_back();
    return SharedReply::fits(size);
}
