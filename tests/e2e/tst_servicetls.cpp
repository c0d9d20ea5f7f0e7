// The app's ApiClient over HTTPS to the real service: with a certificate from an authority the
// client trusts it gets through and its session cookie is Secure; with a certificate nobody
// vouches for, or one for another name, it gets an absent reply and sends nothing in the clear.
// Silent connections do not keep real clients from their handshakes.
#include "RawClient.h"
#include "ServiceCalls.h"
#include "ServiceProcess.h"
#include "TestCertificates.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTest>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using ServiceCalls::fetchDashboard;
using ServiceCalls::post;

class tst_ServiceTls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void trustedCertificateGetsThrough();
    void untrustedServiceGivesAbsentReply_data();
    void untrustedServiceGivesAbsentReply();
    void silentConnectionsDoNotHoldUpTls();

private:
    std::unique_ptr<TestCertificates> m_certificates;
};

void tst_ServiceTls::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(QSslSocket::supportsSsl(), "this Qt has no TLS backend");
    m_certificates = std::make_unique<TestCertificates>();
    QVERIFY2(m_certificates->isValid(), m_certificates->failure());

    // The client trusts the test authority and nothing else; it is set before the shared
    // network manager exists, so every request of the app picks it up.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({m_certificates->authority()});
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void tst_ServiceTls::init()
{
    ServiceCalls::forgetSession();
}

void tst_ServiceTls::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    ApiClient::setBaseUrlOverride(std::nullopt);
}

void tst_ServiceTls::trustedCertificateGetsThrough()
{
    ServiceProcess service;
    QVERIFY2(service.start(ServiceProcess::Tls{m_certificates->serverCertificateFile(),
                                               m_certificates->serverKeyFile()}),
             service.failure());
    QVERIFY(service.baseUrl().startsWith(u"https://127.0.0.1:"_s));
    ApiClient::setBaseUrlOverride(service.baseUrl());

    std::optional<LoginResponse> registered;
    QVERIFY(post(u"api_registro.php"_s,
                 RegistroRequest{u"Teresa Luna"_s, u"teresa@example.com"_s, u"Clave-Tls-2026"_s,
                                 u"Calle 3"_s, u"David"_s},
                 registered));
    QVERIFY(isSuccess(registered));
    QVERIFY(registered->id);
    const qint64 id = registered->id->toLongLong();

    // The session's cookie and the device's, both kept to TLS.
    const QList<QNetworkCookie> cookies
        = NetworkSession::manager().cookieJar()->cookiesForUrl(QUrl(service.baseUrl()));
    QCOMPARE(cookies.size(), 2);
    for (const QNetworkCookie &cookie : cookies) {
        QVERIFY(cookie.isSecure());
        QVERIFY(cookie.isHttpOnly());
    }

    // The session cookie goes back over TLS, also from a fresh network layer.
    NetworkSession::resetForTesting();
    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(isSuccess(dashboard));

    std::optional<StandardResponse> quote;
    QVERIFY(post(
        u"api_cotizar.php"_s,
        CotizacionRequest{id, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 4, 250, u"Computadora"_s},
        quote));
    QVERIFY(isSuccess(quote));
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(dashboard && dashboard->cotizaciones);
    QCOMPARE(dashboard->cotizaciones->size(), 1);
    QCOMPARE(dashboard->cotizaciones->first().estado, u"pendiente"_s);
}

void tst_ServiceTls::untrustedServiceGivesAbsentReply_data()
{
    QTest::addColumn<bool>("selfSigned");
    QTest::addColumn<QString>("host");
    QTest::newRow("self-signed certificate") << true << u"127.0.0.1"_s;
    QTest::newRow("trusted certificate for another name") << false << u"localhost"_s;
}

void tst_ServiceTls::untrustedServiceGivesAbsentReply()
{
    QFETCH(bool, selfSigned);
    QFETCH(QString, host);
    ServiceProcess service;
    const ServiceProcess::Tls tls
        = selfSigned ? ServiceProcess::Tls{m_certificates->untrustedCertificateFile(),
                                           m_certificates->untrustedKeyFile()}
                     : ServiceProcess::Tls{m_certificates->serverCertificateFile(),
                                           m_certificates->serverKeyFile()};
    QVERIFY2(service.start(tls), service.failure());
    ApiClient::setBaseUrlOverride(u"https://%1:%2/"_s.arg(host).arg(service.port()));

    std::optional<LoginResponse> registered;
    QVERIFY(post(u"api_registro.php"_s,
                 RegistroRequest{u"Ulises Paz"_s, u"ulises@example.com"_s, u"Clave-Tls-2026"_s,
                                 u"Calle 4"_s, u"Chitré"_s},
                 registered));
    QVERIFY(!registered);
    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(1, dashboard));
    QVERIFY(!dashboard);

    // Nothing reached the service: the customer does not exist when asked over a trusted path.
    if (selfSigned)
        return;
    ApiClient::setBaseUrlOverride(service.baseUrl());
    std::optional<LoginResponse> login;
    QVERIFY(post(u"api_login.php"_s, LoginRequest{u"ulises@example.com"_s, u"Clave-Tls-2026"_s},
                 login));
    QVERIFY(login);
    QCOMPARE(login->status, u"error"_s);
}

void tst_ServiceTls::silentConnectionsDoNotHoldUpTls()
{
    ServiceProcess service;
    QVERIFY2(service.start(ServiceProcess::Tls{m_certificates->serverCertificateFile(),
                                               m_certificates->serverKeyFile()}),
             service.failure());
    ApiClient::setBaseUrlOverride(service.baseUrl());

    // Some say nothing at all, some begin a handshake and stop.
    std::vector<RawClient> silent = RawClient::many(service.port(), 300, 3);
    for (std::size_t i = 0; i < silent.size(); i += 2)
        QVERIFY(silent[i].send("\x16\x03\x01\x02\x00\x01"));

    std::optional<LoginResponse> registered;
    QVERIFY(post(u"api_registro.php"_s,
                 RegistroRequest{u"Wanda Ríos"_s, u"wanda@example.com"_s, u"Clave-Segura-1"_s,
                                 u"Calle 6"_s, u"Santiago"_s},
                 registered));
    QVERIFY(isSuccess(registered));
    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(registered->id->toLongLong(), dashboard));
    QVERIFY(isSuccess(dashboard));
}

QTEST_MAIN(tst_ServiceTls)
#include "tst_servicetls.moc"
