#include "store/SessionLookups.h"

#include "store/ThreadDatabases.h"

#include <QHash>

#include <algorithm>

SessionLookups::SessionLookups(ThreadDatabases &databases, int threads)
    : m_databases(databases)
{
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this] { run(); });
}

SessionLookups::~SessionLookups()
{
    stop();
}

void SessionLookups::lookUp(QByteArray tokenHash, qint64 now, Done done)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_pending.push_back({std::move(tokenHash), now, std::move(done)});
            m_wake.notify_one();
            return;
        }
    }
    done(Found::failure());
}

void SessionLookups::stop()
{
    std::vector<Pending> left;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        left.swap(m_pending);
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    for (Pending &pending : left)
        pending.done(Found::failure());
}

quint64 SessionLookups::statements() const
{
    const std::lock_guard lock(m_mutex);
    return m_statements;
}

void SessionLookups::run()
{
    std::vector<Pending> batch;
    std::vector<QByteArray> tokens;
    std::vector<std::optional<StoreRecords::SessionVersion>> found;
    QHash<QByteArray, std::size_t> positions;
    for (;;) {
        batch.clear();
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (m_stopping)
                return;
            // Whatever has gathered while the other threads were busy, up to a statement's
            // worth; what is left wakes the next thread.
            const std::size_t count = std::min(m_pending.size(), maxBatch);
            std::move(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count),
                      std::back_inserter(batch));
            m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count));
            if (!m_pending.empty())
                m_wake.notify_one();
            ++m_statements;
        }
        // One question per token: requests of one session ask once.
        tokens.clear();
        positions.clear();
        qint64 now = 0;
        for (const Pending &pending : batch) {
            now = std::max(now, pending.now);
            if (!positions.contains(pending.tokenHash)) {
                positions.insert(pending.tokenHash, tokens.size());
                tokens.push_back(pending.tokenHash);
            }
        }
        const bool asked = m_databases.local().sessionVersions(tokens, now, &found);
        for (Pending &pending : batch) {
            if (!asked) {
                pending.done(Found::failure());
                continue;
            }
            const std::optional<StoreRecords::SessionVersion> &session
                = found[positions.value(pending.tokenHash)];
            pending.done(session ? Found(*session) : Found());
        }
    }
}
