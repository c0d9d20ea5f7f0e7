// Tunables of the service. The defaults are the values it runs with; only tests lower the
// hashing cost and the delays, so that the suite stays quick.
#pragma once

#include "security/InvoiceCheck.h"
#include "security/PhotoCheck.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>

#include <sodium.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

struct ServiceConfig
{
    // Argon2id cost of new password hashes (libsodium's interactive preset: 64 MiB, 2 passes).
    unsigned long long pwhashOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    std::size_t pwhashMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

    // A recovery request is answered no sooner than this after it arrived, whatever the e-mail.
    std::chrono::milliseconds recoveryMinDelay{750};

    // Password hashes waiting or running at once, in all and per client address. Beyond them a
    // request is refused at once (503, or 429 for one address) rather than queued without end
    // behind work that makes everyone else wait.
    int hashQueueLimit = 64;
    int hashesPerAddress = 16;
    // POST requests waiting for a writer thread; beyond this, 503.
    int writeQueueLimit = 512;
    // Profile changes waiting for their photo check or being checked, one per customer;
    // beyond this, 503.
    int photoQueueLimit = 32;
    // Decodes a photo whose header passed; tests hold it to see what waits behind photos.
    std::function<bool(const QByteArray &)> photoCheck = &PhotoCheck::decodes;

    // Where the links of reset e-mails point; ends in "/".
    QString publicBaseUrl;

    // Session cookies carry "Secure" when the service speaks TLS, or when customers reach it
    // through an https public URL.
    bool secureCookies = false;

    // The reverse proxy in front of the service, if any: only a request from that address has
    // its client taken from X-Forwarded-For. The server's limits name the same proxy.
    std::optional<QHostAddress> trustedProxy;

    // Registrations and recovery requests one client address may make in an hour.
    int requestsPerAddress = 20;

    // Pre-alerts one customer may send in an hour, whatever becomes of them.
    int prealertsPerHour = 30;
    // What the child process that parses an invoice's PDF may use.
    InvoiceCheck::Limits invoiceLimits;

    // How often expired sessions, device tokens, reset links and their mail are deleted (also
    // once at the start).
    std::chrono::milliseconds housekeepingInterval{std::chrono::hours(1)};

    // Delivery of the outbox: a failed mail is tried again after mailRetryFirst, doubling with
    // every further failure up to mailRetryMax; the sender looks for due mail at least every
    // mailPollInterval (at once when this instance queues one), and holds the mails it is
    // sending for mailClaim, after which another sender may take them (a sender that died).
    std::chrono::milliseconds mailRetryFirst{std::chrono::seconds(30)};
    std::chrono::milliseconds mailRetryMax{std::chrono::hours(1)};
    std::chrono::milliseconds mailPollInterval{std::chrono::seconds(5)};
    std::chrono::milliseconds mailClaim{std::chrono::minutes(10)};
    // Called after a request queued a mail, from the request's thread.
    std::function<void()> mailQueued;

    // On a store where each look-up is a round trip, dashboard loads that come close together
    // have their sessions looked up together (see SessionLookups); one that comes this long or
    // more after the one before is alone, and looks its session up on its own thread.
    std::chrono::nanoseconds dashboardAloneAfter{std::chrono::milliseconds(1)};

    // The service's idea of now; tests move it forward.
    std::function<QDateTime()> clock = [] {
        return QDateTime::currentDateTimeUtc();
    };
};
