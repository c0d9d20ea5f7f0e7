// Session look-ups gathered from many requests into one statement, on threads of their own, for
// a store where each look-up is a round trip to a server: a request that waits for its session
// then holds none of the server's threads, and many waiting requests cost the store one
// statement instead of one each. Each look-up starts after it is asked for, so it sees every
// change committed before its request arrived.
#pragma once

#include "store/Store.h"

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadDatabases;

class SessionLookups
{
public:
    // The session's customer and reply version, nothing for a token without a live session,
    // or failed() when the store could not be asked.
    using Found = Lookup<StoreRecords::SessionVersion>;
    // Called on one of the look-up threads: it hands any work on the store to another thread.
    using Done = std::function<void(const Found &)>;

    // At most this many tokens go in one statement; more wait for the next.
    static constexpr std::size_t maxBatch = 256;

    SessionLookups(ThreadDatabases &databases, int threads);
    ~SessionLookups();
    SessionLookups(const SessionLookups &) = delete;
    SessionLookups &operator=(const SessionLookups &) = delete;

    // The session of the token's hash (SecureToken::digest of the cookie's token) at now, in
    // seconds; a statement for several asks at the latest of their times.
    void lookUp(QByteArray tokenHash, qint64 now, Done done);
    // Answers what still waits as failed and ends the threads; later look-ups fail at once.
    void stop();

    // How many statements have run: a seam for tests that check requests were gathered.
    quint64 statements() const;

private:
    struct Pending
    {
        QByteArray tokenHash;
        qint64 now;
        Done done;
    };
    void run();

    ThreadDatabases &m_databases;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Pending> m_pending;
    bool m_stopping = false;
    quint64 m_statements = 0;
    std::vector<std::thread> m_threads;
};
