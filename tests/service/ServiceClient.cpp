#include "ServiceClient.h"

#include "models/Requests.h"
#include "models/Responses.h"

#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

ServiceClient::ServiceClient(QString baseUrl)
    : m_baseUrl(std::move(baseUrl))
{
    m_network.setCookieJar(new QNetworkCookieJar(&m_network));
}

ServiceClient::Reply ServiceClient::post(const QString &endpoint, const QByteArray &body)
{
    return wait(startPost(endpoint, body));
}

QNetworkReply *ServiceClient::startPost(const QString &endpoint, const QByteArray &body)
{
    QNetworkRequest request = this->request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    return m_network.post(request, body);
}

ServiceClient::Reply ServiceClient::get(const QString &endpointWithQuery)
{
    return wait(m_network.get(request(endpointWithQuery)));
}

ServiceClient::Reply ServiceClient::get(const QString &endpointWithQuery,
                                        const QByteArray &ifNoneMatch)
{
    QNetworkRequest request = this->request(endpointWithQuery);
    request.setRawHeader("If-None-Match", ifNoneMatch);
    return wait(m_network.get(request));
}

QNetworkRequest ServiceClient::request(const QString &endpoint) const
{
    QNetworkRequest request(QUrl(m_baseUrl + endpoint));
    if (!m_forwardedFor.isEmpty())
        request.setRawHeader("X-Forwarded-For", m_forwardedFor);
    return request;
}

ServiceClient::Reply ServiceClient::wait(QNetworkReply *reply)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(30'000);
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.setCookieHeader = reply->rawHeader("Set-Cookie");
    result.retryAfter = reply->rawHeader("Retry-After");
    result.etag = reply->rawHeader("ETag");
    result.streamed = reply->rawHeader("Transfer-Encoding").toLower() == "chunked";
    result.cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    reply->deleteLater();
    return result;
}

QList<QNetworkCookie> ServiceClient::cookies() const
{
    return m_network.cookieJar()->cookiesForUrl(QUrl(m_baseUrl));
}

void ServiceClient::setCookies(const QList<QNetworkCookie> &cookies)
{
    auto *jar = new QNetworkCookieJar;
    jar->setCookiesFromUrl(cookies, QUrl(m_baseUrl));
    m_network.setCookieJar(jar);
}

qint64 ServiceClient::registerCustomer(const QString &nombre, const QString &email,
                                       const QString &password)
{
    const Reply reply = post(
        u"api_registro.php"_s,
        *JsonRecord::encode(RegistroRequest{nombre, email, password, u"Calle 1"_s, u"Panamá"_s}));
    const auto decoded = JsonRecord::decode<LoginResponse>(reply.body);
    return isSuccess(decoded) && decoded->id ? decoded->id->toLongLong() : 0;
}

qint64 ServiceClient::login(const QString &email, const QString &password)
{
    const Reply reply
        = post(u"api_login.php"_s, *JsonRecord::encode(LoginRequest{email, password}));
    const auto decoded = JsonRecord::decode<LoginResponse>(reply.body);
    return isSuccess(decoded) && decoded->id ? decoded->id->toLongLong() : 0;
}
