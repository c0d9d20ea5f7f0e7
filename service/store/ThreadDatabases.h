// One database connection per thread, opened on the thread's first use. SQLite in WAL mode
// lets the connections read in parallel; a writer waits for another's lock (the connection's
// busy time-out) instead of failing. The schema is brought up to date by whoever opens the
// database first, before any request runs, so these connections find it current.
#pragma once

#include "store/ServiceDatabase.h"

#include <QString>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

class ThreadDatabases
{
public:
    explicit ThreadDatabases(QString path);
    ~ThreadDatabases();
    ThreadDatabases(const ThreadDatabases &) = delete;
    ThreadDatabases &operator=(const ThreadDatabases &) = delete;

    // Process-wide settings of the stores' libraries, before the first connection is opened
    // (see SqliteStore::configureLibrary).
    static void configureLibrary();

    // The calling thread's connection. If it could not be opened, every call on it fails,
    // which the service answers with a server error.
    ServiceDatabase &local();

private:
    QString m_path;
    const quint64 m_generation;
    std::mutex m_mutex;
    std::unordered_map<std::thread::id, std::unique_ptr<ServiceDatabase>> m_connections;
};
