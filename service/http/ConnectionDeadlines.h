// The open connections: their deadlines, how many each client address holds, and which are
// idle. Each connection has at most one deadline at a time (its request head must be complete
// by then, or its body); a sweeper thread shuts down the socket of any connection past its
// deadline, whatever it is doing, so a client that trickles bytes cannot keep a connection for
// longer than its deadline. A connection past its address's cap is shut down as it opens, and
// when the connections near the total cap the ones idle longest (between requests, or still
// short of a whole head) are shut down first, so that idle connections, from however many
// addresses, never take the place of a customer's. The server closes such a socket in its own
// loop as it would for a client that went away.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

class ConnectionDeadlines
{
public:
    struct Caps
    {
        // Connections one address may hold; the unnamed address (the trusted proxy's) has none.
        int perAddress = 0;
        // From this many open connections on, the ones idle longest are shut down.
        int sheddingFrom = 0;
    };

    struct Entry
    {
        int fd = -1;
        // Milliseconds on now()'s clock; 0 while the connection has no deadline.
        std::atomic<qint64> deadline{0};
        // The raw request target of the request being read, as it appeared on the wire.
        QByteArray target;
        // The key of the address it counts under; empty when it counts under none.
        QString address;
        // Guarded by the mutex: when it last came to have no request in hand, in the order of
        // such moments (0 while it has one), and whether its socket was shut down here.
        quint64 idleSince = 0;
        bool shut = false;
    };

    ConnectionDeadlines(std::chrono::milliseconds sweepInterval, Caps caps);
    ~ConnectionDeadlines();
    ConnectionDeadlines(const ConnectionDeadlines &) = delete;
    ConnectionDeadlines &operator=(const ConnectionDeadlines &) = delete;

    // A new connection, idle until its first head is complete. It is shut down at once if its
    // address holds too many already; past the shedding mark older idle ones are shut down.
    Entry *add(int fd, qint64 deadline, const QString &address);
    // Called before the connection's socket is closed, so the sweeper never touches a
    // descriptor that may already belong to someone else.
    void remove(Entry *entry);
    void setIdle(Entry *entry, bool idle);

    static qint64 now();

private:
    void sweep();
    void shutDown(Entry *entry);
    void shedIdle();

    const std::chrono::milliseconds m_interval;
    const Caps m_caps;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unordered_set<Entry *> m_entries;
    int m_shut = 0; // entries shut down here and not yet removed
    quint64 m_idleTick = 0;
    QHash<QString, int> m_perAddress;
    bool m_stopping = false;
    std::thread m_thread;
};
