#include "security/LoginThrottle.h"

#include "store/ServiceDatabase.h"

#include <algorithm>

LoginThrottle::LoginThrottle(QString scope)
    : LoginThrottle(std::move(scope), Policy{})
{}

LoginThrottle::LoginThrottle(QString scope, Policy policy)
    : m_scope(std::move(scope))
    , m_policy(policy)
{}

std::optional<bool> LoginThrottle::isLocked(ServiceDatabase &db, const QString &key,
                                            qint64 nowMs) const
{
    const std::optional<qint64> until = db.lockedUntil(m_scope, key);
    if (!until)
        return std::nullopt;
    return nowMs < *until;
}

bool LoginThrottle::recordFailure(ServiceDatabase &db, const QString &key, qint64 nowMs) const
{
    const qint64 windowStart = nowMs - m_policy.windowMs + 1;
    // Other keys' old failures and ended locks go too; the indexes make that cheap.
    db.purgeAttempts(m_scope, std::min(windowStart, nowMs - m_policy.maxLockMs));
    const std::optional<int> failures = db.recordAttempt(m_scope, key, nowMs, windowStart);
    if (!failures)
        return false;
    const qint64 lock = lockFor(*failures);
    return lock == 0 || db.lock(m_scope, key, nowMs + lock);
}

std::optional<bool> LoginThrottle::admit(ServiceDatabase &db, const QString &key,
                                         qint64 nowMs) const
{
    const qint64 windowStart = nowMs - m_policy.windowMs + 1;
    db.purgeAttempts(m_scope, std::min(windowStart, nowMs - m_policy.maxLockMs));
    return db.admitAttempt(m_scope, key, nowMs, windowStart,
                           [this](int attempts) { return lockFor(attempts); });
}

bool LoginThrottle::reset(ServiceDatabase &db, const QString &key) const
{
    return db.clearAttempts(m_scope, key);
}

qint64 LoginThrottle::lockFor(int failures) const
{
    const int excess = failures - m_policy.maxFailures;
    if (excess < 0)
        return 0;
    qint64 lock = m_policy.firstLockMs;
    for (int i = 0; i < excess && lock < m_policy.maxLockMs; ++i)
        lock *= 2;
    return std::min(lock, m_policy.maxLockMs);
}
