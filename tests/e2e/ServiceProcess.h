// A real tarnovela-service for end-to-end tests: it runs as a child process on a free loopback
// port with a fresh store of its own (a SQLite file, or a PostgreSQL database: see TestStore),
// and is stopped when this object goes. Several instances may share one store, as several
// instances of the service behind a load balancer share one database.
//
//     ServiceProcess service;
//     QVERIFY2(service.start(), service.failure());
//     ApiClient::setBaseUrlOverride(service.baseUrl());   // "http://127.0.0.1:PORT/"
//     const auto result = service.command({u"outbox"_s});  // a staff command on the same database
//     QCOMPARE(result.exitCode, 0);
//     ServiceProcess second(service.store());              // another instance on that store
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "TestStore.h"

#include <memory>
#include <optional>

class ServiceProcess
{
public:
    struct Tls
    {
        QString certificateFile;
        QString keyFile;
    };

    struct Result
    {
        int exitCode = -1; // -1 when the command crashed or did not finish
        QByteArray out;
        QByteArray err;
    };

    ServiceProcess();
    explicit ServiceProcess(std::shared_ptr<TestStore> store);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // Starts "serve" on 127.0.0.1 with a free port and waits until it listens; with tls, it
    // serves https with that certificate and key.
    bool start(const std::optional<Tls> &tls = std::nullopt);
    // Runs later starts with at most this many open file descriptors (both the soft and the
    // hard limit, so the service cannot raise it); 0 leaves the limit as it is.
    void setFileLimit(int descriptors) { m_fileLimit = descriptors; }
    // Options that later starts add to "serve".
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    // The next line the running service writes to its output after the first, without its
    // line end; empty when none comes within the timeout.
    QByteArray readLine(int timeoutMs = 10'000);
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    // Stops the service (SIGTERM) and waits for it to end; the database stays for a later
    // start().
    void stop();
    // Whether the last stop() saw the service exit by itself with status 0.
    bool stoppedCleanly() const { return m_stoppedCleanly; }
    // Ends the service at once, as a crash would (SIGKILL): nothing of it runs any more.
    void kill();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT/", or https when started with TLS.
    QString baseUrl() const;
    // What the service's --db names.
    QString storeLocation() const { return m_store->location(); }
    // The SQLite file; empty on PostgreSQL.
    QString databasePath() const { return m_store->filePath(); }
    std::shared_ptr<TestStore> store() const { return m_store; }
    // Why start() failed, for QVERIFY2.
    const char *failure() const { return m_failure.constData(); }

    // Runs one command of the service binary against this database ("--db FILE" is added at
    // the end) and waits for it to finish.
    Result command(const QStringList &arguments) const;

    // Path of the service binary under test.
    static QString executable();

private:
    std::shared_ptr<TestStore> m_store;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_tls = false;
    int m_fileLimit = 0;
    QStringList m_extraArguments;
    bool m_stoppedCleanly = false;
    QByteArray m_failure;
};
