// Sends the outbox through the SMTP relay, on a thread of its own with its own database
// connection. Each round claims the mails that are due (see ServiceDatabase::claimMail), so
// that several instances on one database never hand the same mail over together; a mail is
// marked sent only once the relay accepted it, and a failed one is tried again later with a
// delay that doubles up to a ceiling. Mail stays in the database until then, so a restart loses
// none: a mail claimed by a sender that died is taken again once its claim has run out.
#pragma once

#include "ServiceConfig.h"
#include "mail/SmtpRelay.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <thread>

class ServiceDatabase;

class OutboxSender
{
public:
    OutboxSender(QString databaseLocation, SmtpSettings settings, ServiceConfig config);
    ~OutboxSender();
    OutboxSender(const OutboxSender &) = delete;
    OutboxSender &operator=(const OutboxSender &) = delete;

    // Starts the thread; false when its database could not be opened.
    bool start(QString *error);
    // Looks for due mail now rather than at the next poll. Safe from any thread.
    void wake();
    void stop();

    // One round on the given connection: the mails due now are claimed and sent. The number
    // the relay accepted, or -1 when the store failed.
    int deliverDue(ServiceDatabase &db);
    // How long a mail that has failed this many times waits before the next attempt.
    qint64 retryDelayMs(int failures) const;

private:
    void run();
    qint64 nowMs() const;

    QString m_location;
    SmtpRelay m_relay;
    ServiceConfig m_config;
    std::atomic<bool> m_stopping{false};
    QMutex m_mutex; // guards m_woken
    QWaitCondition m_wake;
    bool m_woken = false;
    std::unique_ptr<ServiceDatabase> m_db;
    std::thread m_thread;
};
