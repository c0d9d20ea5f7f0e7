// Counts failed logins per key (an e-mail, a client address) and refuses further attempts for
// a while once a key has failed too often. The lock is short and grows with every further
// failure inside the window, up to a ceiling, so a guesser slows to a crawl while the real owner
// is never kept out for long once the guessing stops.
//
// The counts and locks live in the store, under this throttle's scope, so that every instance
// of the service on one database sees the same ones. The throttle itself holds only its policy
// and can be shared by threads, each passing its own connection.
#pragma once

#include <QString>

#include <optional>

class ServiceDatabase;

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

    explicit LoginThrottle(QString scope);
    LoginThrottle(QString scope, Policy policy);

    const QString &scope() const { return m_scope; }
    const Policy &policy() const { return m_policy; }

    // Empty when the store cannot say: the caller then lets no attempt through unthrottled, and
    // tells the client the service is unavailable rather than that the key is locked.
    std::optional<bool> isLocked(ServiceDatabase &db, const QString &key, qint64 nowMs) const;
    // Admits one attempt and counts it before its password is checked: false while the key is
    // locked, empty when the store cannot say. The attempt that reaches the limit locks the key
    // at once, so that however many arrive together no more are checked than the limit allows; a
    // success lifts the lock again with reset().
    std::optional<bool> admit(ServiceDatabase &db, const QString &key, qint64 nowMs) const;
    // False when the store could not record it.
    bool recordFailure(ServiceDatabase &db, const QString &key, qint64 nowMs) const;
    bool reset(ServiceDatabase &db, const QString &key) const;
    // How long a key that has failed this many times inside the window stays locked; 0 below
    // the limit.
    qint64 lockFor(int failures) const;

private:
    QString m_scope;
    Policy m_policy;
};
