#include "core/ApiClient.h"

#include "core/AppSettings.h"
#include "core/NetworkSession.h"
#include "core/ReplyDecodeQueue.h"
#include "core/SessionStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <atomic>

namespace {

std::optional<QString> &baseUrlOverride()
{
    static std::optional<QString> url;
    return url;
}

std::optional<std::chrono::milliseconds> &postTimeoutOverride()
{
    static std::optional<std::chrono::milliseconds> timeout;
    return timeout;
}

std::atomic<quint64> startedRequests{0};
std::atomic<int> unfinishedRequests{0};

// The URL of one request, or nothing when the text is no URL the app may talk to: an
// absolute http or https URL with a host, http only to a loopback address.
std::optional<QUrl> requestUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !NetworkSession::isAllowedDestination(url))
        return std::nullopt;
    return url;
}

// Whether the reply carried a whole body from the service: an HTTP reply with any status. Qt
// reports 4xx and 5xx statuses as content, server or (for 400) invalid-operation errors; all
// other errors are transport failures (no connection, time-out, TLS failure, a dropped
// connection, a malformed reply) that carry no body.
bool deliveredBody(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const auto error = reply.error();
    return error == QNetworkReply::NoError || error == QNetworkReply::ProtocolInvalidOperationError
           || (error >= QNetworkReply::ContentAccessDenied
               && error <= QNetworkReply::UnknownContentError)
           || (error >= QNetworkReply::InternalServerError
               && error <= QNetworkReply::UnknownServerError);
}

// The endpoints that a customer without a session uses; every other one needs the session.
bool isForCustomer(const QString &endpoint)
{
    return endpoint != QLatin1StringView("api_login.php")
           && endpoint != QLatin1StringView("api_registro.php")
           && endpoint != QLatin1StringView("api_recuperar.php")
           && endpoint != QLatin1StringView("api_logout.php");
}

} // namespace

ApiClient::ApiClient()
    : baseUrl(baseUrlOverride().value_or(AppSettings::baseUrl.toString()))
{}

std::chrono::milliseconds ApiClient::postTimeout()
{
    return postTimeoutOverride().value_or(std::chrono::seconds(60));
}

void ApiClient::setBaseUrlOverride(const std::optional<QString> &url)
{
    baseUrlOverride() = url;
}

void ApiClient::setPostTimeoutOverride(std::optional<std::chrono::milliseconds> timeout)
{
    postTimeoutOverride() = timeout;
}

quint64 ApiClient::startedCount()
{
    return startedRequests.load();
}

int ApiClient::unfinishedCount()
{
    return unfinishedRequests.load();
}

void ApiClient::sendPost(const QString &endpoint, const std::optional<QByteArray> &body,
                         BodyHandler onBody) const
{
    const auto url = requestUrl(baseUrl + endpoint);
    if (!url)
        return;
    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    start(std::move(request), true, body, isForCustomer(endpoint), std::move(onBody));
}

void ApiClient::endSession() const
{
    const auto url = requestUrl(baseUrl + QLatin1StringView("api_logout.php"));
    if (!url)
        return;
    QNetworkAccessManager &manager = NetworkSession::manager();
    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The cookie goes as it is now: a logout empties the jar right after this call.
    const QList<QNetworkCookie> cookies = manager.cookieJar()->cookiesForUrl(*url);
    if (!cookies.isEmpty())
        request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    NetworkSession::prepare(request);
    QNetworkReply *reply = manager.post(request, QByteArrayLiteral("{}"));
    ++startedRequests;
    ++unfinishedRequests;
    NetworkSession::guardRedirects(reply);
    NetworkSession::watchIdle(reply, postTimeout());
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        reply->deleteLater();
        --unfinishedRequests;
    });
}

void ApiClient::fetchDashboard(
    qint64 userId, std::function<void(std::optional<DashboardResponse>)> completion) const
{
    fetchDashboard(userId, nullptr, std::move(completion));
}

void ApiClient::fetchDashboard(
    qint64 userId, QObject *owner,
    std::function<void(std::optional<DashboardResponse>)> completion) const
{
    const auto url = requestUrl(baseUrl + QLatin1StringView("api_paquetes.php?user_id=")
                                + QString::number(userId));
    if (!url)
        return;
    start(QNetworkRequest(*url), false, std::nullopt, true,
          [owned = owner != nullptr, owner = QPointer(owner),
           done = std::move(completion)](std::optional<QByteArray> body) {
              if (owned && !owner)
                  return;
              // A missing body goes through the queue as well, as one that does not decode:
              // it too makes an earlier reply moot, and keeps its place among the others.
              ReplyDecodeQueue::instance().decode<DashboardResponse>(
                  owner, std::move(body).value_or(QByteArray()), done);
          });
}

void ApiClient::fetchPaquete(const QString &tracking,
                             std::function<void(std::optional<PaqueteResponse>)> completion) const
{
    const auto url = requestUrl(baseUrl + QLatin1StringView("api_paquete.php?tracking=")
                                + QString::fromLatin1(QUrl::toPercentEncoding(tracking)));
    if (!url)
        return;
    start(QNetworkRequest(*url), false, std::nullopt, true,
          [done = std::move(completion)](std::optional<QByteArray> body) {
              done(body ? JsonRecord::decode<PaqueteResponse>(*body) : std::nullopt);
          });
}

void ApiClient::fetchNovedades(
    std::optional<qint64> desde,
    std::function<void(std::optional<NovedadesResponse>)> completion) const
{
    QString text = baseUrl + QLatin1StringView("api_novedades.php");
    if (desde)
        text += QLatin1StringView("?desde=") + QString::number(*desde);
    const auto url = requestUrl(text);
    if (!url)
        return;
    QNetworkRequest request(*url);
    if (desde)
        request.setRawHeader("If-None-Match", '"' + QByteArray::number(*desde) + '"');
    start(std::move(request), false, std::nullopt, true,
          [done = std::move(completion)](std::optional<QByteArray> body) {
              done(body ? JsonRecord::decode<NovedadesResponse>(*body) : std::nullopt);
          });
}

void ApiClient::fetchAvatar(const QByteArray &held,
                            std::function<void(std::optional<QByteArray>)> completion) const
{
    const auto url = requestUrl(baseUrl + QLatin1StringView("api_avatar.php"));
    if (!url)
        return;
    QNetworkRequest request(*url);
    if (!held.isEmpty())
        request.setRawHeader("If-None-Match", avatarTag(held));
    NetworkSession::prepare(request);
    QNetworkReply *reply = NetworkSession::manager().get(request);
    NetworkSession::guardRedirects(reply);
    NetworkSession::watchIdle(reply, NetworkSession::defaultTimeout());
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, held, done = std::move(completion)] {
            std::optional<QByteArray> photo;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::NoError && status == 200
                && NetworkSession::isWithinLimit(*reply)) {
                if (QByteArray bytes = reply->readAll(); !bytes.isEmpty() && bytes != held)
                    photo = std::move(bytes);
            }
            reply->deleteLater();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done, photo = std::move(photo)] { done(photo); },
                Qt::QueuedConnection);
        });
}

QByteArray ApiClient::avatarTag(const QByteArray &photo)
{
    return '"' + QCryptographicHash::hash(photo, QCryptographicHash::Sha256).toHex() + '"';
}

void ApiClient::start(QNetworkRequest request, bool isPost, const std::optional<QByteArray> &body,
                      bool forCustomer, BodyHandler onBody)
{
    const qint64 sentFor = forCustomer ? SessionStore::instance().userId() : 0;
    QNetworkAccessManager &manager = NetworkSession::manager();
    NetworkSession::prepare(request);
    QNetworkReply *reply
        = isPost ? manager.post(request, body.value_or(QByteArray())) : manager.get(request);
    ++startedRequests;
    ++unfinishedRequests;
    NetworkSession::guardRedirects(reply);
    NetworkSession::watchIdle(reply, isPost ? postTimeout() : NetworkSession::defaultTimeout());
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, sentFor, isPost, onBody = std::move(onBody)] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A GET reads what the service holds: a 5xx answer holds none of it, whatever its
            // body says, and reaches the caller as no reply.
            const bool serviceFailed = !isPost && status >= 500;
            std::optional<QByteArray> data;
            if (deliveredBody(*reply) && NetworkSession::isWithinLimit(*reply) && !serviceFailed)
                data = JsonRecord::readForDecoding(*reply);
            const bool sessionGone = sentFor != 0 && status == 401;
            reply->deleteLater();
            // Decoding and the completion run in a later turn of the main thread's
            // event loop.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [onBody, sessionGone, sentFor, data = std::move(data)] {
                    if (sessionGone) {
                        SessionStore &session = SessionStore::instance();
                        // A late answer to the customer before does not end the
                        // session of the one logged in now.
                        if (session.userId() == sentFor)
                            session.setUserId(0);
                    }
                    onBody(data);
                    --unfinishedRequests;
                },
                Qt::QueuedConnection);
        });
}
