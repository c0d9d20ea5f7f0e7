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
#include <type_traits>

class QObject;

namespace ApiClientDetail {

template <typename A>
using ReplyOf = typename std::remove_cvref_t<A>::value_type;

// The reply record a completion callback takes: void(std::optional<Reply>), as a lambda (also
// mutable or noexcept), a function object, a function or a function pointer.
template <typename F>
struct CallbackSignature : CallbackSignature<decltype(&F::operator())>
{};
template <typename R, typename A>
struct CallbackSignature<R(A)>
{
    using type = ReplyOf<A>;
};
template <typename R, typename A>
struct CallbackSignature<R (*)(A)> : CallbackSignature<R(A)>
{};
template <typename R, typename A>
struct CallbackSignature<R (*)(A) noexcept> : CallbackSignature<R(A)>
{};
template <typename C, typename R, typename A>
struct CallbackSignature<R (C::*)(A)> : CallbackSignature<R(A)>
{};
template <typename C, typename R, typename A>
struct CallbackSignature<R (C::*)(A) const> : CallbackSignature<R(A)>
{};
template <typename C, typename R, typename A>
struct CallbackSignature<R (C::*)(A) noexcept> : CallbackSignature<R(A)>
{};
template <typename C, typename R, typename A>
struct CallbackSignature<R (C::*)(A) const noexcept> : CallbackSignature<R(A)>
{};

template <typename F>
struct CallbackReply : CallbackSignature<std::remove_cvref_t<F>>
{};

} // namespace ApiClientDetail

class ApiClient
{
public:
    ApiClient();

    // The service's base URL, ending in "/"; endpoint names are appended to it.
    const QString baseUrl;

    // POSTs the request record as JSON to the endpoint. The reply record is the one the
    // completion takes: post("api_login.php", request, [](std::optional<LoginResponse> r) {}).
    template <typename Request, typename Completion>
    void post(const QString &endpoint, const Request &request, Completion &&completion) const
    {
        using Reply = typename ApiClientDetail::CallbackReply<Completion>::type;
        sendPost(endpoint, JsonRecord::encode(request),
                 [done = std::function<void(std::optional<Reply>)>(
                      std::forward<Completion>(completion))](std::optional<QByteArray> body) {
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

private:
    using BodyHandler = std::function<void(std::optional<QByteArray>)>;

    void sendPost(const QString &endpoint, const std::optional<QByteArray> &body,
                  BodyHandler onBody) const;
    static void start(QNetworkRequest request, bool isPost, const std::optional<QByteArray> &body,
                      bool forCustomer, BodyHandler onBody);
};
