// Synchronous calls of the app's ApiClient for end-to-end tests, and the reset of the app's
// network layer between customers.
//
//     std::optional<LoginResponse> login;
//     QVERIFY(ServiceCalls::post(u"api_login.php"_s, LoginRequest{email, password}, login));
//     QVERIFY(isSuccess(login));
//
// post() and fetchDashboard() run the event loop until the completion came and return whether it
// came; the reply record (or its absence) is left in the last argument.
#pragma once

#include "CallbackRecorder.h"
#include "core/ApiClient.h"
#include "core/NetworkSession.h"
#include "models/Requests.h"
#include "models/Responses.h"

#include <QFile>

#include <chrono>
#include <optional>

namespace ServiceCalls {

// Generous, so that a slow machine (or a sanitizer build) does not fail a test.
inline constexpr std::chrono::milliseconds replyTimeout = std::chrono::seconds(90);

template <typename Request, typename Reply>
bool post(const QString &endpoint, const Request &request, std::optional<Reply> &reply)
{
    CallbackRecorder<std::optional<Reply>> done;
    ApiClient().post<Reply>(endpoint, request, done.callback());
    if (!done.waitForCount(1, replyTimeout))
        return false;
    reply = done.last();
    return true;
}

inline bool fetchDashboard(qint64 userId, std::optional<DashboardResponse> &reply)
{
    CallbackRecorder<std::optional<DashboardResponse>> done;
    ApiClient().fetchDashboard(userId, done.callback());
    if (!done.waitForCount(1, replyTimeout))
        return false;
    reply = done.last();
    return true;
}

// Registers a customer through the service (which also opens a session in the cookie jar);
// the new customer's id, or 0 when the registration failed.
inline qint64 registerCustomer(const QString &nombre, const QString &email, const QString &password)
{
    std::optional<LoginResponse> reply;
    if (!post(QStringLiteral("api_registro.php"),
              RegistroRequest{nombre, email, password, QStringLiteral("Calle 50"),
                              QStringLiteral("Panamá")},
              reply)
        || !isSuccess(reply) || !reply->id)
        return 0;
    return reply->id->toLongLong();
}

// Forgets every cookie, in memory and on disk: the next request goes out without a session.
inline void forgetSession()
{
    NetworkSession::resetForTesting();
    QFile::remove(NetworkSession::cookieFilePath());
}

} // namespace ServiceCalls
