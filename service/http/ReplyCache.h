// Reply bodies kept between loads (a big customer's dashboard), each under the store version it
// was read at: a load that finds the same version sends the kept body instead of reading the
// rows again. The version is the store's to give (see StoreRecords::ReplyVersion): a scope in
// which versions compare (one SQLite connection, or a whole PostgreSQL database) and two
// numbers that change whenever the customer's rows may have. The bodies are SharedReply's, so
// they count against its budget; shared by every thread.
#pragma once

#include <QByteArray>
#include <QHash>

#include <list>
#include <memory>
#include <mutex>

class ReplyCache
{
public:
    // Far more than the budget holds of the replies worth keeping.
    static constexpr std::size_t maxEntries = 1024;

    struct Version
    {
        qint64 scope = 0;
        qint64 first = 0;
        qint64 second = 0;
        bool operator==(const Version &) const = default;
    };

    // The body kept for the customer in the version's scope, if it was kept at that version;
    // one kept at another version is dropped.
    std::shared_ptr<const QByteArray> find(qint64 customer, const Version &version);
    void keep(qint64 customer, const Version &version, std::shared_ptr<const QByteArray> body);
    // Drops the least recently used bodies until one of size bytes more fits in the budget, or
    // none is left; whether it fits then.
    bool makeRoom(qsizetype size);

private:
    struct Entry
    {
        qint64 customer;
        Version version;
        std::shared_ptr<const QByteArray> body;
    };

    using Key = std::pair<qint64, qint64>; // the customer and the version's scope
    void erase(std::list<Entry>::iterator entry);

    std::mutex m_mutex;
    std::list<Entry> m_entries; // the most recently used first
    QHash<Key, std::list<Entry>::iterator> m_index;
};
