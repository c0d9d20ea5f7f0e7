// The service running in-process for a test: a fresh store (TestStore), the API
// with the cheapest Argon2id cost libsodium allows and short delays, listening on a free
// loopback port, with a clock the test can move forward.
#pragma once

#include "TestStore.h"
#include "api/ApiService.h"
#include "http/HttpServer.h"
#include "store/ServiceDatabase.h"
#include "store/ThreadDatabases.h"

#include <chrono>
#include <functional>
#include <memory>

class ServiceHarness
{
public:
    static constexpr std::chrono::milliseconds recoveryDelay{100};

    // By default hashing costs the least libsodium allows; a test may ask for more.
    explicit ServiceHarness(unsigned long long pwhashOps = crypto_pwhash_OPSLIMIT_MIN,
                            std::size_t pwhashMem = crypto_pwhash_MEMLIMIT_MIN,
                            HttpServer::Limits limits = {},
                            const std::function<void(ServiceConfig &)> &tune = {});

    bool isReady() const { return m_ready; }
    QString baseUrl() const;
    quint16 port() const { return m_listener->port(); }
    int connectionLimit() const { return m_listener->connectionLimit(); }
    // A connection of the test's own, beside those of the service's threads.
    ServiceDatabase &db() { return m_db; }
    ApiService &api() { return *m_api; }
    const TestStore &store() const { return m_store; }
    // The SQLite file; empty on PostgreSQL.
    QString databasePath() const { return m_store.filePath(); }
    void advanceClock(std::chrono::milliseconds by) { *m_offset += by; }
    qint64 count(const QString &table);

private:
    TestStore m_store{TestStore::Schema::Current};
    ServiceDatabase m_db;
    std::shared_ptr<std::chrono::milliseconds> m_offset
        = std::make_shared<std::chrono::milliseconds>(0);
    std::unique_ptr<ThreadDatabases> m_databases;
    std::unique_ptr<ApiService> m_api;
    std::unique_ptr<HttpServer> m_listener;
    bool m_ready = false;
};
