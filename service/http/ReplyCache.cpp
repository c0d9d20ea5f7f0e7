#include "http/ReplyCache.h"

#include "http/SharedReply.h"

#include <algorithm>

std::shared_ptr<const QByteArray> ReplyCache::find(qint64 customer, const Version &version)
{
    return find(Key{customer, version.scope, {}}, version);
}

void ReplyCache::keep(qint64 customer, const Version &version,
                      std::shared_ptr<const QByteArray> body)
{
    keep(Key{customer, version.scope, {}}, version, std::move(body));
}

std::shared_ptr<const QByteArray> ReplyCache::findPart(qint64 customer, const QByteArray &name,
                                                       qint64 version)
{
    return find(Key{customer, 0, name}, Version{0, version, 0});
}

void ReplyCache::keepPart(qint64 customer, const QByteArray &name, qint64 version,
                          std::shared_ptr<const QByteArray> bytes)
{
    keep(Key{customer, 0, name}, Version{0, version, 0}, std::move(bytes));
}

std::shared_ptr<const QByteArray> ReplyCache::find(const Key &key, const Version &version)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_index.constFind(key);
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

void ReplyCache::keep(Key key, const Version &version, std::shared_ptr<const QByteArray> body)
{
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_index.constFind(key); found != m_index.cend())
        erase(*found);
    m_entries.push_front({key, version, std::move(body)});
    m_index.insert(std::move(key), m_entries.begin());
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
    m_index.remove(entry->key);
    m_entries.erase(entry);
}
