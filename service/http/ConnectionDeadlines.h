// Deadlines of the open connections. Each connection has at most one deadline at a time (its
// request head must be complete by then, or its body); a sweeper thread shuts down the socket
// of any connection past its deadline, whatever it is doing, so a client that trickles bytes
// cannot keep a connection for longer than its deadline. The server closes such a socket in
// its own loop as it would for a client that went away.
#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

class ConnectionDeadlines
{
public:
    struct Entry
    {
        int fd = -1;
        // Milliseconds on now()'s clock; 0 while the connection has no deadline.
        std::atomic<qint64> deadline{0};
        // The raw request target of the request being read, as it appeared on the wire.
        QByteArray target;
    };

    explicit ConnectionDeadlines(std::chrono::milliseconds sweepInterval);
    ~ConnectionDeadlines();
    ConnectionDeadlines(const ConnectionDeadlines &) = delete;
    ConnectionDeadlines &operator=(const ConnectionDeadlines &) = delete;

    Entry *add(int fd, qint64 deadline);
    // Called before the connection's socket is closed, so the sweeper never touches a
    // descriptor that may already belong to someone else.
    void remove(Entry *entry);

    static qint64 now();

private:
    void sweep();

    const std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unordered_set<Entry *> m_entries;
    bool m_stopping = false;
    std::thread m_thread;
};
