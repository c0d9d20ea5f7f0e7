// The service's guards as the app meets them across the wire: sessions bind a customer to their
// own "user_id", requests without a session are refused, recovery does not tell who is
// registered, failed logins are throttled, oversized bodies are refused, and the session cookie
// outlives a restart of the app's network layer.
#include "ServiceCalls.h"
#include "ServiceProcess.h"
#include "TestImages.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using ServiceCalls::fetchDashboard;
using ServiceCalls::post;

namespace {

struct Customer
{
    qint64 id = 0;
    QString nombre;
    QString email;
    QString password;
};

// What one customer endpoint answered.
struct Outcome
{
    bool came = false;    // the completion was called
    bool replied = false; // with a reply record
    std::optional<QString> status;
    bool carriesData = false; // the reply holds a customer's data
};

QString pngBase64(QSize size = QSize(8, 8))
{
    return QString::fromLatin1(TestImages::png(size).toBase64());
}

// Calls one customer endpoint for userId with a request that would change that customer's
// data if the service let it through.
Outcome callEndpoint(const QString &endpoint, qint64 userId)
{
    Outcome outcome;
    const auto take = [&outcome](bool came, const auto &reply) {
        outcome.came = came;
        outcome.replied = reply.has_value();
        if (reply)
            outcome.status = reply->status;
    };
    if (endpoint == u"api_paquetes.php") {
        std::optional<DashboardResponse> reply;
        take(fetchDashboard(userId, reply), reply);
        outcome.carriesData = reply && (reply->paquetes || reply->cotizaciones || reply->avatar);
    } else if (endpoint == u"api_casillero.php") {
        std::optional<CasilleroResponse> reply;
        take(post(endpoint, CasilleroRequest{QString::number(userId)}, reply), reply);
        outcome.carriesData = reply && reply->nombreCompleto;
    } else if (endpoint == u"api_cotizar.php") {
        std::optional<StandardResponse> reply;
        take(post(endpoint,
                  CotizacionRequest{userId, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 3, 80,
                                    u"Intruso"_s},
                  reply),
             reply);
    } else if (endpoint == u"api_auto.php") {
        std::optional<StandardResponse> reply;
        take(post(endpoint, AutoRequest{userId, u"Ford"_s, u"Fiesta"_s, u"2015"_s, u"Intruso"_s},
                  reply),
             reply);
    } else if (endpoint == u"api_perfil.php") {
        std::optional<StandardResponse> reply;
        take(post(endpoint,
                  PerfilRequest{userId, u"Intruso"_s, u"intruso@example.com"_s,
                                u"Clave-Del-Intruso-1"_s, pngBase64()},
                  reply),
             reply);
    }
    return outcome;
}

void addEndpointRows()
{
    QTest::addColumn<QString>("endpoint");
    for (const char *endpoint : {"api_paquetes.php", "api_casillero.php", "api_cotizar.php",
                                 "api_auto.php", "api_perfil.php"})
        QTest::newRow(endpoint) << QString::fromLatin1(endpoint);
}

// The app's session cookies for the service; the device cookie beside them is not one.
QList<QNetworkCookie> sessionCookies(const QUrl &url)
{
    QList<QNetworkCookie> cookies = NetworkSession::manager().cookieJar()->cookiesForUrl(url);
    cookies.removeIf([](const QNetworkCookie &cookie) { return cookie.name() != "tnv_sesion"; });
    return cookies;
}

} // namespace

class tst_ServiceSecurity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void otherCustomersIdReadsAndChangesNothing_data();
    void otherCustomersIdReadsAndChangesNothing();
    void requestWithoutSessionIsRefused_data();
    void requestWithoutSessionIsRefused();
    void loginReplacesSession();
    void sessionCookieIsGuarded();
    void sessionSurvivesNetworkRestart();
    void recoveryAnswersAlike();
    void oversizedBodyIsRefused();
    void invalidPhotoIsRefused_data();
    void invalidPhotoIsRefused();
    void malformedBodyGetsErrorReply();
    void failedLoginsAreThrottled();

private:
    bool registerCustomer(Customer &customer);
    bool logIn(const Customer &customer);
    // Checks, from the victim's own session, that the victim's data is as registered.
    void verifyUntouched(const Customer &customer);

    ServiceProcess m_service;
    Customer m_victim;
    Customer m_intruder;
};

void tst_ServiceSecurity::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_service.start(), m_service.failure());
    ApiClient::setBaseUrlOverride(m_service.baseUrl());

    m_victim = {0, u"Victoria Ríos"_s, u"victoria@example.com"_s, u"Clave-De-Victoria-1"_s};
    m_intruder = {0, u"Iván Ortega"_s, u"ivan@example.com"_s, u"Clave-De-Ivan-1"_s};
    ServiceCalls::forgetSession();
    QVERIFY(registerCustomer(m_victim));
    ServiceCalls::forgetSession();
    QVERIFY(registerCustomer(m_intruder));
    QVERIFY(m_victim.id != m_intruder.id);
}

void tst_ServiceSecurity::init()
{
    ServiceCalls::forgetSession();
}

void tst_ServiceSecurity::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    ApiClient::setBaseUrlOverride(std::nullopt);
}

bool tst_ServiceSecurity::registerCustomer(Customer &customer)
{
    std::optional<LoginResponse> reply;
    if (!post(u"api_registro.php"_s,
              RegistroRequest{customer.nombre, customer.email, customer.password, u"Calle 50"_s,
                              u"Panamá"_s},
              reply)
        || !isSuccess(reply) || !reply->id)
        return false;
    customer.id = reply->id->toLongLong();
    return customer.id > 0;
}

bool tst_ServiceSecurity::logIn(const Customer &customer)
{
    std::optional<LoginResponse> reply;
    return post(u"api_login.php"_s, LoginRequest{customer.email, customer.password}, reply)
           && isSuccess(reply) && reply->id == QString::number(customer.id);
}

void tst_ServiceSecurity::verifyUntouched(const Customer &customer)
{
    ServiceCalls::forgetSession();
    std::optional<LoginResponse> login;
    QVERIFY(post(u"api_login.php"_s, LoginRequest{customer.email, customer.password}, login));
    // Logging in with the e-mail and password as registered also shows that neither changed.
    QVERIFY2(isSuccess(login), "the customer's e-mail or password was changed");
    QCOMPARE(login->nombre, customer.nombre);

    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(customer.id, dashboard));
    QVERIFY(isSuccess(dashboard));
    QVERIFY(dashboard->cotizaciones);
    QVERIFY2(dashboard->cotizaciones->isEmpty(), "a quote was added for the customer");
    QVERIFY2(!dashboard->avatar || dashboard->avatar->isEmpty(), "the customer's photo was set");

    std::optional<CasilleroResponse> casillero;
    QVERIFY(
        post(u"api_casillero.php"_s, CasilleroRequest{QString::number(customer.id)}, casillero));
    QVERIFY(isSuccess(casillero));
    QVERIFY(casillero->nombreCompleto && casillero->nombreCompleto->contains(customer.nombre));
}

void tst_ServiceSecurity::otherCustomersIdReadsAndChangesNothing_data()
{
    addEndpointRows();
}

void tst_ServiceSecurity::otherCustomersIdReadsAndChangesNothing()
{
    QFETCH(QString, endpoint);
    QVERIFY(logIn(m_intruder));

    const Outcome outcome = callEndpoint(endpoint, m_victim.id);
    QVERIFY(outcome.came);
    QVERIFY(outcome.replied);
    QCOMPARE(outcome.status, u"error"_s);
    QVERIFY2(!outcome.carriesData, "the reply carries the other customer's data");

    verifyUntouched(m_victim);

    // The same session still works for its own customer.
    QVERIFY(logIn(m_intruder));
    std::optional<DashboardResponse> own;
    QVERIFY(fetchDashboard(m_intruder.id, own));
    QVERIFY(isSuccess(own));
}

void tst_ServiceSecurity::requestWithoutSessionIsRefused_data()
{
    addEndpointRows();
}

void tst_ServiceSecurity::requestWithoutSessionIsRefused()
{
    QFETCH(QString, endpoint);
    const Outcome outcome = callEndpoint(endpoint, m_victim.id);
    QVERIFY(outcome.came);
    QVERIFY(outcome.replied);
    QCOMPARE(outcome.status, u"error"_s);
    QVERIFY(!outcome.carriesData);
    verifyUntouched(m_victim);
}

void tst_ServiceSecurity::loginReplacesSession()
{
    QVERIFY(logIn(m_victim));
    const QUrl url(m_service.baseUrl());
    const QList<QNetworkCookie> first = sessionCookies(url);
    QCOMPARE(first.size(), 1);

    QVERIFY(logIn(m_victim));
    const QList<QNetworkCookie> second = sessionCookies(url);
    QCOMPARE(second.size(), 1);
    QVERIFY(first.first().value() != second.first().value());

    // The earlier token no longer opens anything.
    ServiceCalls::forgetSession();
    NetworkSession::manager().cookieJar()->setCookiesFromUrl(first, url);
    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(m_victim.id, dashboard));
    QVERIFY(dashboard);
    QCOMPARE(dashboard->status, u"error"_s);

    NetworkSession::manager().cookieJar()->setCookiesFromUrl(second, url);
    QVERIFY(fetchDashboard(m_victim.id, dashboard));
    QVERIFY(isSuccess(dashboard));
}

void tst_ServiceSecurity::sessionCookieIsGuarded()
{
    QVERIFY(logIn(m_victim));
    const QList<QNetworkCookie> cookies = sessionCookies(QUrl(m_service.baseUrl()));
    QCOMPARE(cookies.size(), 1);
    const QNetworkCookie &cookie = cookies.first();
    QVERIFY(cookie.isHttpOnly());
    QCOMPARE(cookie.sameSitePolicy(), QNetworkCookie::SameSite::Strict);
    QVERIFY(!cookie.isSessionCookie());
    const qint64 lifetime = QDateTime::currentDateTimeUtc().secsTo(cookie.expirationDate());
    QVERIFY2(lifetime > 29 * 86400 && lifetime <= 30 * 86400,
             qPrintable(QString::number(lifetime)));
    // A token of at least 128 bits, in whatever text form.
    QVERIFY(cookie.value().size() >= 22);
    // Plain http on loopback: not Secure, or the app could not send it back (TLS is checked
    // with the https service).
    QVERIFY(!cookie.isSecure());
}

void tst_ServiceSecurity::sessionSurvivesNetworkRestart()
{
    QVERIFY(logIn(m_victim));

    // A fresh network layer, as at the next launch of the app: the cookie comes from its file.
    NetworkSession::resetForTesting();
    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(m_victim.id, dashboard));
    QVERIFY(isSuccess(dashboard));

    // Without the file there is no session, so it was the stored cookie that carried it.
    ServiceCalls::forgetSession();
    QVERIFY(fetchDashboard(m_victim.id, dashboard));
    QVERIFY(dashboard);
    QCOMPARE(dashboard->status, u"error"_s);
}

void tst_ServiceSecurity::recoveryAnswersAlike()
{
    const ServiceProcess::Result before = m_service.command({u"outbox"_s});
    QCOMPARE(before.exitCode, 0);

    std::optional<StandardResponse> known;
    QVERIFY(post(u"api_recuperar.php"_s, RecuperarRequest{m_victim.email}, known));
    std::optional<StandardResponse> unknown;
    QVERIFY(post(u"api_recuperar.php"_s, RecuperarRequest{u"nadie.aqui@example.com"_s}, unknown));
    QVERIFY(isSuccess(known));
    QVERIFY(unknown);
    QCOMPARE(unknown->status, known->status);
    QCOMPARE(unknown->message, known->message);

    // Only the registered address got a reset e-mail, and it carries no password.
    const ServiceProcess::Result after = m_service.command({u"outbox"_s});
    QCOMPARE(after.exitCode, 0);
    QCOMPARE(after.out.count(m_victim.email.toUtf8()),
             before.out.count(m_victim.email.toUtf8()) + 1);
    QVERIFY(!after.out.contains("nadie.aqui@example.com"));
    QVERIFY(!after.out.contains(m_victim.password.toUtf8()));

    // Asking for a reset changes nothing by itself: the password still works.
    QVERIFY(logIn(m_victim));
}

void tst_ServiceSecurity::oversizedBodyIsRefused()
{
    // A registration far beyond any sensible size of its record.
    const QString email = u"grande@example.com"_s;
    std::optional<LoginResponse> reply;
    QVERIFY(post(u"api_registro.php"_s,
                 RegistroRequest{QString(qsizetype(1) << 20, u'A'), email, u"Clave-Grande-1"_s,
                                 u"Calle 1"_s, u"Panamá"_s},
                 reply));
    // The service answers with an error or drops the connection; either way nothing is stored.
    QVERIFY(!isSuccess(reply));
    if (reply)
        QCOMPARE(reply->status, u"error"_s);
    std::optional<LoginResponse> login;
    QVERIFY(post(u"api_login.php"_s, LoginRequest{email, u"Clave-Grande-1"_s}, login));
    QVERIFY(!isSuccess(login));

    // A profile update with a photo larger than the profile endpoint takes.
    QVERIFY(logIn(m_victim));
    std::optional<StandardResponse> profile;
    QVERIFY(post(
        u"api_perfil.php"_s,
        PerfilRequest{m_victim.id, u"Nombre Nuevo"_s, {}, {}, QString(qsizetype(12) << 20, u'Q')},
        profile));
    QVERIFY(!isSuccess(profile));
    verifyUntouched(m_victim);
}

void tst_ServiceSecurity::invalidPhotoIsRefused_data()
{
    QTest::addColumn<QString>("avatar");
    QTest::newRow("not base64") << u"¿esto es una foto?"_s;
    QTest::newRow("not an image") << QString::fromLatin1(QByteArray("texto plano").toBase64());
    QTest::newRow("too many pixels") << pngBase64(QSize(5000, 2));
}

void tst_ServiceSecurity::invalidPhotoIsRefused()
{
    QFETCH(QString, avatar);
    QVERIFY(logIn(m_victim));
    std::optional<StandardResponse> reply;
    QVERIFY(post(u"api_perfil.php"_s, PerfilRequest{m_victim.id, u"Nombre Nuevo"_s, {}, {}, avatar},
                 reply));
    QVERIFY(reply);
    QCOMPARE(reply->status, u"error"_s);
    // Refused as a whole: the name that came with the photo is not taken either.
    verifyUntouched(m_victim);
}

void tst_ServiceSecurity::malformedBodyGetsErrorReply()
{
    // A quote with no body at all (its weight cannot be written as JSON), and a login record
    // where a registration is expected.
    QVERIFY(logIn(m_victim));
    std::optional<StandardResponse> noBody;
    QVERIFY(post(u"api_cotizar.php"_s,
                 CotizacionRequest{m_victim.id, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, qQNaN(),
                                   1, u"x"_s},
                 noBody));
    QVERIFY(!isSuccess(noBody));
    std::optional<LoginResponse> wrongRecord;
    QVERIFY(post(u"api_registro.php"_s, LoginRequest{u"x@example.com"_s, u"Clave-1234"_s},
                 wrongRecord));
    QVERIFY(!isSuccess(wrongRecord));
    verifyUntouched(m_victim);

    // Both are refused with a reply record; the service answers HTTP 400, whose body the client
    // still drops (Qt reports that status as ProtocolInvalidOperationError).
    QVERIFY(noBody && wrongRecord);
    QCOMPARE(noBody->status, u"error"_s);
    QCOMPARE(wrongRecord->status, u"error"_s);
}

void tst_ServiceSecurity::failedLoginsAreThrottled()
{
    // A service of its own: the lock also holds for this client address.
    ServiceProcess service;
    QVERIFY2(service.start(), service.failure());
    ApiClient::setBaseUrlOverride(service.baseUrl());
    const auto restore
        = qScopeGuard([this] { ApiClient::setBaseUrlOverride(m_service.baseUrl()); });

    Customer owner{0, u"Olga Pinto"_s, u"olga@example.com"_s, u"Clave-De-Olga-1"_s};
    QVERIFY(registerCustomer(owner));
    ServiceCalls::forgetSession();

    // Ten wrong guesses in a row; after them not even the right password gets in.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::optional<LoginResponse> reply;
        QVERIFY(post(u"api_login.php"_s, LoginRequest{owner.email, u"intento-%1"_s.arg(attempt)},
                     reply));
        QVERIFY(reply);
        QCOMPARE(reply->status, u"error"_s);
        QVERIFY(!reply->id);
    }
    std::optional<LoginResponse> right;
    QVERIFY(post(u"api_login.php"_s, LoginRequest{owner.email, owner.password}, right));
    QVERIFY(right);
    QCOMPARE(right->status, u"error"_s);
    QVERIFY(right->message && !right->message->isEmpty());
    QVERIFY(!right->id);
}

QTEST_MAIN(tst_ServiceSecurity)
#include "tst_servicesecurity.moc"
