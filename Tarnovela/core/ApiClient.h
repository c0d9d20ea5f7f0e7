// The app's only way to the web service.
//
// Every operation is asynchronous. Its completion is called at most once, always on the main
// thread through its event queue, with the decoded reply record or with nothing; no status code,
// header or transport error ever reaches the caller. When the URL cannot be formed nothing is
// sent and the completion is never called.
//
// A 401 answer to a customer's request (anything but login, registration and recovery) means
// the service holds no session for the customer any more: the session store's "user_id" becomes
// 0, unless another customer has logged in meanwhile, and the reply still reaches the caller.
#pragma once

#include "models/Requests.h"
#include "models/Responses.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ApiClient
{
public:
    ApiClient();

    // The service's base URL, ending in "/"; endpoint names are appended to it.
    const QString baseUrl;

    // POSTs the request record as JSON to the endpoint; the reply is decoded as Reply:
    // post<LoginResponse>(u"api_login.php"_s, request, [](std::optional<LoginResponse> r) {}).
    template <typename Reply, typename Request>
    void post(const QString &endpoint, const Request &request,
              std::function<void(std::optional<Reply>)> completion) const
    {
        sendPost(endpoint, JsonRecord::encode(request),
                 [done = std::move(completion)](std::optional<QByteArray> body) {
                     done(body ? JsonRecord::decode<Reply>(*body) : std::nullopt);
                 });
    }

    // Asks the service to end the session whose cookie the shared session holds now. Nothing
    // waits for it: the reply is not looked at, and a failure is not reported.
    void endSession() const;

    // GETs "api_paquetes.php?user_id=" followed by the id in decimal. A 5xx answer is no
    // dashboard: the completion gets nothing, as when no reply came. The reply is decoded a
    // slice per turn of the main thread's event loop (ReplyDecodeQueue), however long it is.
    // With an owner, nothing runs once the owner is gone, and a reply that comes while an
    // earlier one of the same owner is still being decoded makes that one moot: the completion
    // runs for the later one only.
    void fetchDashboard(qint64 userId, QObject *owner,
                        std::function<void(std::optional<DashboardResponse>)> completion) const;
    void fetchDashboard(qint64 userId,
                        std::function<void(std::optional<DashboardResponse>)> completion) const;

    // GETs "api_paquete.php?tracking=" followed by the tracking number, percent-encoded, so
    // that no character of it can end the query or start another parameter.
    void fetchPaquete(const QString &tracking,
                      std::function<void(std::optional<PaqueteResponse>)> completion) const;

    // GETs "api_novedades.php", with "?desde=" and the cursor when one is given, saying that the
    // reply to that cursor is held (If-None-Match with the cursor's tag). The completion gets
    // nothing for a 304 (no change since the cursor), as for a failed request or a 5xx.
    void fetchNovedades(std::optional<qint64> desde,
                        std::function<void(std::optional<NovedadesResponse>)> completion) const;

    // GETs "api_avatar.php", the signed-in customer's own photo, saying which photo is held
    // (If-None-Match with the tag of its bytes, which the service makes the same way). The
    // completion gets the service's photo only when it sent one that differs; nothing when it
    // has the same photo, none, no session, or when the request fails.
    void fetchAvatar(const QByteArray &held,
                     std::function<void(std::optional<QByteArray>)> completion) const;
    // The tag of a photo's bytes as the service makes it: its SHA-256 digest in hex, quoted.
    static QByteArray avatarTag(const QByteArray &photo);

    // Idle time-out of a POST: the request fails when no data arrives for this long.
    static std::chrono::milliseconds postTimeout();

    // Test hooks: point new clients at a loopback test server, shorten the POST time-out.
    static void setBaseUrlOverride(const std::optional<QString> &url);
    static void setPostTimeoutOverride(std::optional<std::chrono::milliseconds> timeout);
    // Test seams: how many requests the clients have started since the process began, and how
    // many of those are still out: their reply has not come, or their completion has not run
    // yet. Once nothing is out, no completion can come any more.
    static quint64 startedCount();
    static int unfinishedCount();

private:
    using BodyHandler = std::function<void(std::optional<QByteArray>)>;

    void sendPost(const QString &endpoint, const std::optional<QByteArray> &body,
                  BodyHandler onBody) const;
    static void start(QNetworkRequest request, bool isPost, const std::optional<QByteArray> &body,
                      bool forCustomer, BodyHandler onBody);
};
