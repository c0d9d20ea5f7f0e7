#include "core/NetworkSession.h"

#include "core/PersistentCookieJar.h"
#include "core/SessionStore.h"
#include "models/Cookies.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

QPointer<QNetworkAccessManager> &sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

std::optional<std::chrono::milliseconds> &defaultTimeoutOverride()
{
    static std::optional<std::chrono::milliseconds> timeout;
    return timeout;
}

// Keeps the jar following the current session store: the store of a run is replaced only by
// tests, which also replace the manager.
void followSessionStore(QNetworkAccessManager &manager)
{
    static QPointer<SessionStore> followed;
    static QPointer<QNetworkAccessManager> follower;
    SessionStore &store = SessionStore::instance();
    if (followed == &store && follower == &manager)
        return;
    followed = &store;
    follower = &manager;
    QObject::connect(&store, &SessionStore::userIdChanged, &manager, [](qint64 userId) {
        if (userId == 0)
            NetworkSession::forgetCookies();
    });
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

namespace NetworkSession {

QNetworkAccessManager &manager()
{
    QPointer<QNetworkAccessManager> &manager = sharedManager();
    if (!manager) {
        // Deleted while the application object is still whole: as one of its children it would
        // go only after the application's own teardown had begun, and its HTTP thread can still
        // deliver events at that point.
        static const bool routineAdded = [] {
            qAddPostRoutine([] { delete sharedManager().data(); });
            return true;
        }();
        Q_UNUSED(routineAdded);
        manager = new QNetworkAccessManager;
        manager->setCookieJar(new PersistentCookieJar(cookieFilePath(), manager));
    }
    followSessionStore(*manager);
    return *manager;
}

std::chrono::milliseconds defaultTimeout()
{
    return defaultTimeoutOverride().value_or(std::chrono::seconds(60));
}

bool isAllowedDestination(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView("https"))
        return true;
    return scheme == QLatin1StringView("http") && isLoopbackHost(url.host());
}

void prepare(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
}

void guardRedirects(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (isAllowedDestination(target))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    // A reply that announces or brings more than the limit is cut off as soon as that is seen.
    // Progress is reported in large steps, so the last one may already hold the whole body;
    // isWithinLimit() then tells the finished reply apart.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply](qint64 received, qint64 total) {
                         if (received > maxReplyBytes || total > maxReplyBytes)
                             reply->abort();
                     });
}

void watchIdle(QNetworkReply *reply, std::chrono::milliseconds timeout)
{
    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(timeout);
    QObject::connect(idle, &QTimer::timeout, reply, &QNetworkReply::abort);
    const auto moved = [idle] {
        idle->start();
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, moved);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, moved);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, moved);
    QObject::connect(reply, &QNetworkReply::redirected, idle, moved);
    QObject::connect(reply, &QNetworkReply::readyRead, idle, moved);
    QObject::connect(reply, &QNetworkReply::finished, idle, &QTimer::stop);
    idle->start();
}

bool isWithinLimit(const QNetworkReply &reply)
{
    return reply.bytesAvailable() <= maxReplyBytes;
}

void forgetCookies()
{
    if (auto *jar = qobject_cast<PersistentCookieJar *>(manager().cookieJar()))
        jar->clear({QByteArray(Cookies::device)});
}

QString cookieFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QLatin1StringView("/cookies");
}

void resetForTesting()
{
    delete sharedManager().data();
}

void setDefaultTimeoutOverride(std::optional<std::chrono::milliseconds> timeout)
{
    defaultTimeoutOverride() = timeout;
}

} // namespace NetworkSession
