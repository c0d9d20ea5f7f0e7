#include "store/ThreadDatabases.h"

#include "store/SqliteStore.h"

#include <atomic>

namespace {

std::atomic<quint64> generations{0};

} // namespace

ThreadDatabases::ThreadDatabases(QString path)
    : m_path(std::move(path))
    , m_generation(++generations)
{}

ThreadDatabases::~ThreadDatabases() = default;

void ThreadDatabases::configureLibrary()
{
    SqliteStore::configureLibrary();
}

ServiceDatabase &ThreadDatabases::local()
{
    // A cache of the last lookup; generations tell apart two pools that had the same address.
    thread_local quint64 lastOwner = 0;
    thread_local ServiceDatabase *last = nullptr;
    if (lastOwner == m_generation && last) {
        last->reconnectIfLost();
        return *last;
    }
    std::unique_lock lock(m_mutex);
    std::unique_ptr<ServiceDatabase> &slot = m_connections[std::this_thread::get_id()];
    if (!slot) {
        lock.unlock();
        auto database = std::make_unique<ServiceDatabase>();
        database->open(m_path);
        lock.lock();
        slot = std::move(database);
    }
    lastOwner = m_generation;
    last = slot.get();
    return *last;
}
