// A real tarnovela-service for end-to-end tests: it runs as a child process on a free loopback
// port with its own database file in a temporary folder, and is stopped when this object goes.
//
//     ServiceProcess service;
//     QVERIFY2(service.start(), service.failure());
//     ApiClient::setBaseUrlOverride(service.baseUrl());   // "http://127.0.0.1:PORT/"
//     const auto result = service.command({u"outbox"_s});  // a staff command on the same database
//     QCOMPARE(result.exitCode, 0);
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // Starts "serve" on 127.0.0.1 with a free port and waits until it listens; with tls, it
    // serves https with that certificate and key.
    bool start(const std::optional<Tls> &tls = std::nullopt);
    // Stops the service and waits for it to end; the database stays for a later start().
    void stop();
    // Ends the service at once, as a crash would (SIGKILL): nothing of it runs any more.
    void kill();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT/", or https when started with TLS.
    QString baseUrl() const;
    QString databasePath() const;
    // Why start() failed, for QVERIFY2.
    const char *failure() const { return m_failure.constData(); }

    // Runs one command of the service binary against this database ("--db FILE" is added at
    // the end) and waits for it to finish.
    Result command(const QStringList &arguments) const;

    // Path of the service binary under test.
    static QString executable();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_tls = false;
    QByteArray m_failure;
};
