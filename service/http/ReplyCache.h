// Reply bodies kept between loads (a big customer's dashboard), each under the store version it
// was read at: a load that finds the same version sends the kept body instead of reading the
// rows again. The version is the store's to give (see StoreRecords::ReplyVersion): a scope in
// which versions compare (one SQLite connection, or a whole PostgreSQL database) and two
// numbers that change whenever the customer's rows may have. The bodies are SharedReply's, so
// they count against its budget; shared by every thread.
//
// Parts of replies are kept beside them, each under a name and a version of its own within the
// customer's (a month's block of a big dashboard, so that a change to one month reads that
// month again, not the whole listing); the budget and the least-recently-used order are the
// same for both.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHashFunctions>

#include <list>
#include <memory>
#include <mutex>

class ReplyCache
{
public:
    // Far more than the budget holds of the replies and parts worth keeping.
    static constexpr std::size_t maxEntries = 8192;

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
    // The part of that name kept for the customer, if it was kept at that version (versions
    // of parts compare for the whole store); one kept at another version is dropped.
    std::shared_ptr<const QByteArray> findPart(qint64 customer, const QByteArray &name,
                                               qint64 version);
    void keepPart(qint64 customer, const QByteArray &name, qint64 version,
                  std::shared_ptr<const QByteArray> bytes);
    // Drops the least recently used bodies until one of size bytes more fits in the budget, or
    // none is left; whether it fits then.
    bool makeRoom(qsizetype size);

private:
    // A whole reply has no part name; a part's version is its first number, in scope 0.
    struct Key
    {
        qint64 customer = 0;
        qint64 scope = 0;
        QByteArray part;
        bool operator==(const Key &) const = default;
        friend std::size_t qHash(const Key &key, std::size_t seed = 0)
        {
            return qHashMulti(seed, key.customer, key.scope, key.part);
        }
    };
    struct Entry
    {
        Key key;
        Version version;
        std::shared_ptr<const QByteArray> body;
    };

    std::shared_ptr<const QByteArray> find(const Key &key, const Version &version);
    void keep(Key key, const Version &version, std::shared_ptr<const QByteArray> body);
    void erase(std::list<Entry>::iterator entry);

    std::mutex m_mutex;
    std::list<Entry> m_entries; // the most recently used first
    QHash<Key, std::list<Entry>::iterator> m_index;
};
