// The service's endpoints. Every request body is decoded with the app's own request records
// and every reply encoded with its reply records. Requests arrive on the server's threads at
// once, each thread with its own database connection; the dashboard is read there, the POST
// endpoints, which write, run on a small pool of writers, and password hashing on a small pool
// of its own; those threads have their own connections too. Profile changes are read and their
// photos checked on a pool of their own, which touches no database, before they are written.
#pragma once

#include "ServiceConfig.h"
#include "http/HttpReply.h"
#include "http/HttpRequest.h"
#include "http/HttpResponder.h"
#include "models/Cookies.h"
#include "security/LoginThrottle.h"
#include "security/PasswordHasher.h"
#include "security/PhotoCheck.h"
#include "security/PhotoPool.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "http/ReplyCache.h"
#include "store/ServiceDatabase.h"
#include "store/SessionLookups.h"
class ThreadDatabases;
struct PerfilRequest;

class ApiService : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 sessionLifetimeSecs = 30LL * 24 * 3600;
    static constexpr qint64 resetLifetimeSecs = 3600;
    // How long a change of e-mail waits for its approval and confirmation.
    static constexpr qint64 emailChangeLifetimeSecs = 24 * 3600;
    static constexpr QLatin1StringView emailChangeScope{"email-change"};
    static constexpr qint64 bodyLimitBytes = 64 * 1024;
    static constexpr qint64 photoBodyLimitBytes = 8 * 1024 * 1024;
    static constexpr qint64 maxPhotoBytes = PhotoCheck::maxBytes;
    // A pre-alert's body: an invoice of up to 10 MiB in Base64 and the fields around it.
    static constexpr qint64 prealertaBodyLimitBytes = 14 * 1024 * 1024;
    // Pre-alerts a customer may send in an hour, counted before their invoices are checked.
    static constexpr qint64 prealertWindowMs = 60 * 60'000;
    static constexpr QLatin1StringView prealertScope{"prealerta-cliente"};
    static constexpr QLatin1StringView cookieName{Cookies::session.data(),
                                                  qsizetype(Cookies::session.size())};
    // Given to a device at each sign-in. Guesses from a device that signed in to the account
    // before are throttled on its own, so a guesser who keeps the e-mail locked does not keep
    // the customer out of the devices they use.
    static constexpr QLatin1StringView deviceCookieName{Cookies::device.data(),
                                                        qsizetype(Cookies::device.size())};
    static constexpr qint64 deviceLifetimeSecs = 365LL * 24 * 3600;
    // Sessions (and remembered devices) kept per customer; signing in on one more device ends
    // the oldest.
    static constexpr int sessionsPerCustomer = 10;
    // An e-mail from one address is slowed down after failuresPerEmail failures, with delays
    // that double from 30 s up to 4 minutes: never a lock that others' guesses can keep on.
    // An address may be shared by many customers (a NAT, the courier's office), so it may
    // fail more often than one e-mail before it is slowed down.
    static constexpr int failuresPerEmail = 5;
    static constexpr int failuresPerAddress = 20;
    static constexpr int maxHashingThreads = 4;
    // Writers take SQLite's one write lock in turn, so a few threads are all they can use.
    static constexpr int maxWritingThreads = 4;
    // Photo checks take the processor for a while each: a few threads at most, so that the
    // rest of the service keeps its share.
    static constexpr int maxPhotoThreads = 2;
    // Each session look-up thread sends many requests' look-ups at once: a few keep the
    // server's round trips overlapping.
    static constexpr int maxLookupThreads = 4;
    // Dashboards read after such a look-up: each holds a connection to the server.
    static constexpr int maxReadingThreads = 8;
    // Reset links mailed per e-mail inside the window; further requests are answered alike
    // but mail nothing, so nobody can flood a customer's mailbox.
    static constexpr int recoveryMailsPerWindow = 3;
    static constexpr qint64 recoveryWindowMs = 60 * 60'000;
    static constexpr QLatin1StringView recoveryScope{"recovery-email"};
    // The window of the limit on registrations and recovery requests per client address. Past
    // the limit the address is refused outright, before any e-mail is looked at, so it can
    // neither probe which e-mails have an account nor flood mailboxes at speed.
    static constexpr qint64 addressWindowMs = 60 * 60'000;

    // Quotes and vehicle requests: each text at most this many characters (longer is 422), and
    // at most quotesPerWindow of them per customer inside the window (then 429).
    static constexpr int maxQuoteText = 300;
    static constexpr int quotesPerWindow = 30;
    static constexpr qint64 quoteWindowMs = 60 * 60'000;
    static constexpr QLatin1StringView quoteScope{"quote-customer"};

    // The most changes one reply of the feed (api_novedades.php) lists; the rest follow from
    // its cursor.
    static constexpr int changesPerReply = 100;

    ApiService(ThreadDatabases &databases, ServiceConfig config, QObject *parent = nullptr);
    ~ApiService() override;

    void handle(const HttpRequest &request, HttpResponder responder);
    // The server's head check: a customer endpoint without a live session is refused before
    // its body is read.
    std::optional<HttpReply> checkHead(const HttpRequest &request);
    // May be set while requests are served: the listen port is known only once listening.
    void setPublicBaseUrl(const QString &url);
    QString publicBaseUrl() const;
    // The password hashes waiting for a thread or being computed now, those whose client left
    // included until they are skipped.
    int queuedHashes() const;
    static qint64 bodyLimit(const QString &path);
    // The customer's address: the peer, or behind the trusted proxy the address that proxy
    // saw, the last one it appended to X-Forwarded-For.
    QHostAddress clientAddress(const HttpRequest &request) const;
    // The name the client's address counts under in every per-address limit (IPv6 by /64).
    QString addressKey(const HttpRequest &request) const;

    // The registration rule for passwords, also applied to changes and resets.
    static bool passwordAcceptable(const QString &password);

private:
    using Responder = std::shared_ptr<HttpResponder>;

    void registro(const HttpRequest &request, Responder responder);
    void login(const HttpRequest &request, Responder responder);
    void logout(const HttpRequest &request, Responder responder);
    void recuperar(const HttpRequest &request, Responder responder);
    void restablecer(const HttpRequest &request, Responder responder);
    void restablecerPage(const HttpRequest &request, Responder responder);
    void confirmarCorreo(const HttpRequest &request, Responder responder);
    void confirmarCorreoPage(const HttpRequest &request, Responder responder);
    // Stores a change of the customer's e-mail as pending and mails the current address the
    // link that approves it, at most recoveryMailsPerWindow times an hour.
    bool requestEmailChange(const ServiceDatabase::Customer &customer, const QString &newEmail);
    void paquetes(const HttpRequest &request, Responder responder);
    void paquete(const HttpRequest &request, Responder responder);
    void novedades(const HttpRequest &request, Responder responder);
    void prealerta(const HttpRequest &request, Responder responder);
    void avatar(const HttpRequest &request, Responder responder);
    void casillero(const HttpRequest &request, Responder responder);
    void cotizar(const HttpRequest &request, Responder responder);
    void importarAuto(const HttpRequest &request, Responder responder);
    void perfil(const HttpRequest &request, Responder responder);
    // The two later steps of a profile change: its body read and its photo checked, on the
    // photo pool, giving either the refusal to send or the change to write; then the change
    // written, on the writers.
    struct CheckedProfile;
    std::variant<HttpReply, CheckedProfile> checkProfile(const HttpRequest &request,
                                                         qint64 customer);
    void saveProfile(const HttpRequest &request, const Responder &responder,
                     const PerfilRequest &body, const QByteArray &photo);

    // The customer of the request's session cookie, if it holds a live session.
    Lookup<qint64> sessionCustomer(const HttpRequest &request);
    // Empty when the session belongs to userId; otherwise the refusal to send.
    std::optional<HttpReply> refuseUnlessOwner(const HttpRequest &request,
                                               std::optional<qint64> userId);
    std::optional<HttpReply> refuseUnlessOwner(const Lookup<qint64> &customer,
                                               std::optional<qint64> userId);
    // Sends the reply kept for the customer at that version; false when none is.
    bool sendKeptDashboard(qint64 userId, const ReplyCache::Version &version,
                           const Responder &responder);
    // The dashboard from the store's rows, kept under cacheVersion when it is worth keeping:
    // the reply version read before the rows in the same read scope.
    void readDashboard(ServiceDatabase &database, qint64 userId,
                       const std::optional<ReplyCache::Version> &cacheVersion,
                       const Responder &responder);
    enum class ByMonth { Done, NotByMonth, Failed };
    // Appends the customer's whole listing of that many packages, put together from the
    // blocks of its months; appends nothing unless done.
    ByMonth appendPackagesByMonth(ServiceDatabase &database, qint64 userId, qint64 packages,
                                  QByteArray &text);
    // The blocks of the months missing from blocks, read a month at a time, or all of them
    // from one read of the listing.
    ByMonth readMonths(ServiceDatabase &database, qint64 userId,
                       const std::vector<ServiceDatabase::PackageMonth> &months,
                       std::vector<std::shared_ptr<const QByteArray>> &blocks);
    ByMonth readMonthsInOnePass(ServiceDatabase &database, qint64 userId, qint64 packages,
                                const std::vector<ServiceDatabase::PackageMonth> &months,
                                std::vector<std::shared_ptr<const QByteArray>> &blocks);
    std::shared_ptr<const QByteArray>
    keepBlock(qint64 userId, const ServiceDatabase::PackageMonth &month, QByteArray bytes);
    // Starts a new session for the customer beside its newest others, and answers with the
    // login reply, its cookie and a new device cookie, which replaces the device's old one.
    HttpReply startSession(const HttpRequest &request, qint64 customerId, const QString &nombre,
                           const QString &message, const QByteArray &oldDeviceHash = {});
    // The Set-Cookie value that carries a session token; an empty token with age 0 drops it.
    QByteArray sessionCookie(const HttpRequest &request, const QByteArray &token,
                             qint64 maxAgeSecs) const;
    QByteArray cookie(QLatin1StringView name, const HttpRequest &request, const QByteArray &token,
                      qint64 maxAgeSecs) const;

    // Runs a POST endpoint on the writers' pool: a request that waits for the database's write
    // lock then holds a writer thread, never a server thread that also serves the reads of
    // other connections. Refused at once when too many wait already.
    void write(void (ApiService::*endpoint)(const HttpRequest &, Responder),
               const HttpRequest &request, const Responder &responder);
    void onWriters(const Responder &responder, std::function<void()> work);

    // Runs work and then done with its result on the hashing pool, unless the client has gone
    // by the time the work would start. When the pool's queue is full, in all or for the
    // request's address, the request is refused at once instead.
    template <typename Result>
    void offLoop(const HttpRequest &request, const Responder &responder,
                 std::function<Result()> work, std::function<void(Result)> done);

    // Counts the request against its client address's limit in scope; true once the address
    // has gone past it, empty when the store cannot say.
    std::optional<bool> addressOverLimit(const HttpRequest &request, QLatin1StringView scope);
    // Counts one event of key in scope: true once the key has gone past limit inside the
    // window, empty when the store cannot say.
    std::optional<bool> overLimit(QLatin1StringView scope, const QString &key, int limit,
                                  qint64 windowMs);
    // Counts a quote or vehicle request of the customer; the refusal past the hourly limit, or
    // when the store cannot count it.
    std::optional<HttpReply> refuseQuoteOverLimit(qint64 customerId);
    void applyProfile(const Responder &responder, qint64 userId,
                      const ServiceDatabase::ProfileChange &change);
    qint64 nowMs() const;
    // The calling thread's database connection.
    ServiceDatabase &db();

    ThreadDatabases &m_databases;
    // Big dashboards kept between loads, under the store version they were read at.
    ReplyCache m_replies;
    ServiceConfig m_config;
    PasswordHasher m_hasher;
    LoginThrottle m_emailThrottle;
    LoginThrottle m_addressThrottle;
    LoginThrottle m_deviceThrottle;
    QTimer m_housekeeping;
    QThreadPool m_pool;
    QThreadPool m_writers;
    // Dashboards read after their session was looked up off the server's threads.
    QThreadPool m_readers;
    PhotoPool m_photos;
    // Where look-ups are round trips to a server, those of dashboard loads, gathered; null
    // otherwise. Last, so that it stops first: its answers use the members above.
    std::unique_ptr<SessionLookups> m_sessionLookups;
    std::atomic<int> m_writesWaiting{0};
    // When the last dashboard load started, in nanoseconds on m_clock (see
    // ServiceConfig::dashboardAloneAfter).
    QElapsedTimer m_clock;
    std::atomic<qint64> m_lastDashboard{0};
    mutable QMutex m_publicUrlMutex; // guards m_config.publicBaseUrl
    mutable QMutex m_queueMutex;     // guards the two counts below
    int m_queued = 0;                // hashes waiting or running
    QHash<QString, int> m_queuedByAddress;
};
