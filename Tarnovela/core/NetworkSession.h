// The one HTTP session shared by every request of the app: a network access manager living on
// the main thread, with a cookie jar that keeps persistent cookies across launches. When the
// session store's "user_id" becomes 0 the jar is emptied, file and all: nobody is logged in, so
// no cookie of the service's session may outlive it.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace NetworkSession {

// The shared manager, created on first use.
QNetworkAccessManager &manager();

// The idle time-out of a request that sets none of its own: 60 seconds.
std::chrono::milliseconds defaultTimeout();

// Whether the app may talk to this URL: https anywhere, plain http only to loopback.
bool isAllowedDestination(const QUrl &url);

// Replies larger than this are cut off and count as a transport failure.
inline constexpr qint64 maxReplyBytes = 64 * 1024 * 1024;

// Per request settings of the session: redirects are followed only to allowed destinations.
void prepare(QNetworkRequest &request);
// Watches a started reply: refuses redirects elsewhere and aborts oversized replies.
void guardRedirects(QNetworkReply *reply);
// Aborts a started reply once nothing has moved for the idle time-out: no bytes sent or
// received, no headers, no redirect. One watch covers the request and every request its
// redirects make, which Qt's own transfer time-out does not.
void watchIdle(QNetworkReply *reply, std::chrono::milliseconds timeout);
// Whether a finished reply's body is within maxReplyBytes; a larger one counts as a failure.
bool isWithinLimit(const QNetworkReply &reply);

// Empties the shared session's cookie jar and its file. The service's device cookie stays: it
// opens no session, it only tells the service that this device has signed in to an account
// before, so that guesses from elsewhere cannot lock its customer out of it.
void forgetCookies();

// Where persistent cookies are kept: a file in the app's data folder, readable by its owner only.
QString cookieFilePath();

// Test hooks: drop the manager (the next use builds a new one, reloading the cookie file), and
// set the default idle time-out.
void resetForTesting();
void setDefaultTimeoutOverride(std::optional<std::chrono::milliseconds> timeout);

} // namespace NetworkSession
