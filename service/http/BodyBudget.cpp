#include "http/BodyBudget.h"

BodyBudget::BodyBudget(qint64 total, qint64 perAddress)
    : m_total(total)
    , m_perAddress(perAddress)
{}

std::shared_ptr<void> BodyBudget::reserve(const QString &address, qint64 bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        qint64 &mine = m_usedBy[address];
        if (m_used + bytes > m_total || mine + bytes > m_perAddress) {
            if (mine == 0)
                m_usedBy.remove(address);
            return nullptr;
        }
        mine += bytes;
        m_used += bytes;
    }
    // The handle keeps the budget alive: a request may outlive the server that read it.
    return std::shared_ptr<void>(this, [budget = shared_from_this(), address, bytes](void *) {
        budget->release(address, bytes);
    });
}

void BodyBudget::release(const QString &address, qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    m_used -= bytes;
    const auto mine = m_usedBy.find(address);
    if (mine != m_usedBy.end() && (*mine -= bytes) <= 0)
        m_usedBy.erase(mine);
}
