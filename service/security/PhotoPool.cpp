#include "security/PhotoPool.h"

#include <sys/resource.h>
#include <unistd.h>

PhotoPool::PhotoPool(int threads, int queueLimit)
    : m_queueLimit(queueLimit)
{
    m_pool.setMaxThreadCount(threads);
}

PhotoPool::~PhotoPool()
{
    stop();
}

void PhotoPool::stop()
{
    m_pool.clear();
    m_pool.waitForDone();
}

PhotoPool::Admission PhotoPool::start(qint64 customer, std::function<void(Place)> work)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_customers.contains(customer))
            return Admission::OneAlready;
        if (m_customers.size() >= m_queueLimit)
            return Admission::Full;
        m_customers.insert(customer);
    }
    // Gives the place back however the task ends: run, or dropped with the pool.
    Place place(this, [this, customer](void *) {
        const std::lock_guard lock(m_mutex);
        m_customers.remove(customer);
    });
    m_pool.start([place = std::move(place), work = std::move(work)]() mutable {
        // Each thread lowers its own priority once; raising a nice value needs no privilege.
        static thread_local const bool lowered
            = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10) == 0;
        Q_UNUSED(lowered);
        work(std::move(place));
    });
    return Admission::Queued;
}
