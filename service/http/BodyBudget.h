// The memory that request bodies in flight may hold: a budget for the whole service and a
// smaller one per client address. A body takes its place before its first byte is read, for
// its whole stated length, and gives it back when the last holder of the request lets go, so
// that the bodies the service holds never add up to more than the budget.
#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

class BodyBudget : public std::enable_shared_from_this<BodyBudget>
{
public:
    BodyBudget(qint64 total, qint64 perAddress);

    // A place for bytes from the address, held as long as the handle lives; none when the
    // budget, in all or for the address, has no room for it.
    std::shared_ptr<void> reserve(const QString &address, qint64 bytes);

private:
    void release(const QString &address, qint64 bytes);

    const qint64 m_total;
    const qint64 m_perAddress;
    std::mutex m_mutex;
    qint64 m_used = 0;
    QHash<QString, qint64> m_usedBy;
};
