#include "http/ReplyCache.h"

#include "http/SharedReply.h"

#include <algorithm>

std::shared_ptr<const QByteArray> ReplyCache::find(qint64 customer, const Version &version)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_index.constFind(Key{customer, version.scope});
    if (found == m_index.cend())
        return nullptr;
    const std::list<Entry>::iterator entry = *found;
    if (entry->version != version) {
        erase(entry);
        return nullptr;
    }
    m_entries.splice(m_entries.begin(), m_entries, entry);
    return entry->body;
}

void ReplyCache::keep(qint64 customer, const Version &version,
                      std::shared_ptr<const QByteArray> body)
{
    const std::lock_guard lock(m_mutex);
    const Key key{customer, version.scope};
    if (const auto found = m_index.constFind(key); found != m_index.cend())
        erase(*found);
    m_entries.push_front({customer, version, std::move(body)});
    m_index.insert(key, m_entries.begin());
    if (m_entries.size() > maxEntries)
        erase(std::prev(m_entries.end()));
}

bool ReplyCache::makeRoom(qsizetype size)
{
    if (SharedReply::fits(size))
        return true;
    const std::lock_guard lock(m_mutex);
    while (!m_entries.empty() && !SharedReply::fits(size))
        erase(std::prev(m_entries.end()));
    return SharedReply::fits(size);
}

void ReplyCache::erase(std::list<Entry>::iterator entry)
{
    m_index.remove(Key{entry->customer, entry->version.scope});
    m_entries.erase(entry);
}
