#include "LoginThrottle.h"

#include <algorithm>

namespace {
constexpr qsizetype pruneAbove = 10'000;
}

LoginThrottle::LoginThrottle()
    : LoginThrottle(Policy{})
{}

LoginThrottle::LoginThrottle(Policy policy)
    : m_policy(policy)
{}

bool LoginThrottle::isLocked(const QString &key, qint64 nowMs) const
{
    const auto it = m_entries.constFind(key);
    return it != m_entries.cend() && nowMs < it->lockedUntil;
}

void LoginThrottle::recordFailure(const QString &key, qint64 nowMs)
{
    if (m_entries.size() > pruneAbove)
        forgetExpired(nowMs);
    Entry &entry = m_entries[key];
    entry.failures.removeIf([&](qint64 at) { return at <= nowMs - m_policy.windowMs; });
    entry.failures.append(nowMs);
    const qsizetype excess = entry.failures.size() - m_policy.maxFailures;
    if (excess < 0)
        return;
    qint64 lock = m_policy.firstLockMs;
    for (qsizetype i = 0; i < excess && lock < m_policy.maxLockMs; ++i)
        lock *= 2;
    entry.lockedUntil = nowMs + std::min(lock, m_policy.maxLockMs);
    // Only the failures inside the window matter; keep the list from growing without end.
    while (entry.failures.size() > 4 * m_policy.maxFailures)
        entry.failures.removeFirst();
}

void LoginThrottle::reset(const QString &key)
{
    m_entries.remove(key);
}

void LoginThrottle::forgetExpired(qint64 nowMs)
{
    m_entries.removeIf([&](QHash<QString, Entry>::iterator it) {
        const Entry &entry = it.value();
        return nowMs >= entry.lockedUntil
               && (entry.failures.isEmpty() || entry.failures.last() <= nowMs - m_policy.windowMs);
    });
}
