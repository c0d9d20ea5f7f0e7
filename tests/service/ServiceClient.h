// A customer's HTTP client for tests: its own cookie jar, so each instance is one session, and
// synchronous calls that wait for the reply while the event loop runs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QString>

#include <optional>

class ServiceClient
{
public:
    struct Reply
    {
        int status = 0; // 0 when no HTTP reply came
        QByteArray body;
        QList<QNetworkCookie> cookies; // set by this reply
        QByteArray setCookieHeader;
        bool streamed = false; // sent in chunks, with no length ahead
        QByteArray retryAfter = {};
        QByteArray etag = {};
    };

    explicit ServiceClient(QString baseUrl);

    Reply post(const QString &endpoint, const QByteArray &body);
    // Starts a POST without waiting; the reply belongs to this client's network manager.
    class QNetworkReply *startPost(const QString &endpoint, const QByteArray &body);
    Reply get(const QString &endpointWithQuery);
    // The same, with an If-None-Match header naming a tag the client holds.
    Reply get(const QString &endpointWithQuery, const QByteArray &ifNoneMatch);
    QList<QNetworkCookie> cookies() const;
    void setCookies(const QList<QNetworkCookie> &cookies);
    // Sent as X-Forwarded-For with every request, as a proxy in front of the service would.
    void setForwardedFor(const QByteArray &client) { m_forwardedFor = client; }

    // Registers and so starts this client's session; the customer id, or 0.
    qint64 registerCustomer(const QString &nombre, const QString &email, const QString &password);
    qint64 login(const QString &email, const QString &password);

private:
    Reply wait(class QNetworkReply *reply);
    QNetworkRequest request(const QString &endpoint) const;

    QString m_baseUrl;
    QByteArray m_forwardedFor;
    QNetworkAccessManager m_network;
};
