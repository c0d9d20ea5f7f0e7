// Counts failed logins per key (an e-mail, a client address) and refuses further attempts for
// a while once a key has failed too often. The lock is short and grows with every further
// failure inside the window, up to a ceiling, so a guesser slows to a crawl while the real owner
// is never kept out for long once the guessing stops.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

class LoginThrottle
{
public:
    struct Policy
    {
        int maxFailures = 5;            // failures inside the window before the first lock
        qint64 windowMs = 15 * 60'000;  // how long a failure counts
        qint64 firstLockMs = 30'000;    // the first lock; each further failure doubles it
        qint64 maxLockMs = 15 * 60'000; // ceiling of one lock
    };

    LoginThrottle();
    explicit LoginThrottle(Policy policy);

    bool isLocked(const QString &key, qint64 nowMs) const;
    void recordFailure(const QString &key, qint64 nowMs);
    void reset(const QString &key);

private:
    struct Entry
    {
        QList<qint64> failures;
        qint64 lockedUntil = 0;
    };

    void forgetExpired(qint64 nowMs);

    Policy m_policy;
    QHash<QString, Entry> m_entries;
};
