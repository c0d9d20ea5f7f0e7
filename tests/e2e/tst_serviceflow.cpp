// A customer's road through the real service, with the app's own ApiClient: registration,
// login, the dashboard, a package received by the warehouse, a quote, a vehicle import, the
// mailbox name and a profile update that leaves the e-mail alone.
#include "PostgresOutage.h"
#include "ServiceCalls.h"
#include "ServiceProcess.h"
#include "TestImages.h"
#include "core/SessionStore.h"
#include "store/ServiceDatabase.h"
#include "views/dashboard/DashboardView.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using ServiceCalls::fetchDashboard;
using ServiceCalls::post;

class tst_ServiceFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void registerThenLogIn();
    void registrationRefusesTakenEmail();
    void registrationJudgesThePassword_data();
    void registrationJudgesThePassword();
    void loginRefusesWrongCredentials_data();
    void loginRefusesWrongCredentials();
    void receivedPackageShowsOnDashboard();
    void quoteStartsPending();
    void listsAreNewestFirst();
    void invalidQuoteIsRefused_data();
    void invalidQuoteIsRefused();
    void vehicleImportIsAccepted();
    void mailboxCarriesFullName();
    void profileWithEmptyEmailKeepsIt();
    void profilePhotoIsStoredButNotSentWithDashboard();
    void acknowledgedWritesSurviveServiceCrash();
    void logoutEndsTheSessionOnTheService();
    void sessionOutlastsAStoreOutage();

private:
    // Registers a new customer under a fresh e-mail and leaves their session in the jar.
    qint64 registerCustomer(const QString &nombre, QString *email = nullptr);
    qint64 quoteCount(qint64 userId);

    ServiceProcess m_service;
    int m_customers = 0;
    const QString m_password = u"Clave-Segura-2026"_s;
};

void tst_ServiceFlow::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_service.start(), m_service.failure());
    ApiClient::setBaseUrlOverride(m_service.baseUrl());
}

void tst_ServiceFlow::init()
{
    ServiceCalls::forgetSession();
}

void tst_ServiceFlow::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    ApiClient::setBaseUrlOverride(std::nullopt);
}

qint64 tst_ServiceFlow::registerCustomer(const QString &nombre, QString *email)
{
    const QString address = u"cliente%1@example.com"_s.arg(++m_customers);
    if (email)
        *email = address;
    std::optional<LoginResponse> reply;
    if (!post(
            u"api_registro.php"_s,
            RegistroRequest{nombre, address, m_password, u"Calle 50, Edificio Sol"_s, u"Panamá"_s},
            reply)
        || !isSuccess(reply) || !reply->id)
        return 0;
    return reply->id->toLongLong();
}

qint64 tst_ServiceFlow::quoteCount(qint64 userId)
{
    std::optional<DashboardResponse> dashboard;
    if (!fetchDashboard(userId, dashboard) || !isSuccess(dashboard) || !dashboard->cotizaciones)
        return -1;
    return dashboard->cotizaciones->size();
}

void tst_ServiceFlow::registerThenLogIn()
{
    std::optional<LoginResponse> registered;
    QVERIFY(post(u"api_registro.php"_s,
                 RegistroRequest{u"Ana Pérez"_s, u"ana@example.com"_s, m_password,
                                 u"Vía España 12"_s, u"Panamá"_s},
                 registered));
    QVERIFY(isSuccess(registered));
    QCOMPARE(registered->nombre, u"Ana Pérez"_s);
    QVERIFY(registered->id);
    bool isNumber = false;
    const qint64 id = registered->id->toLongLong(&isNumber);
    QVERIFY(isNumber && id > 0);

    // A new customer has an empty dashboard, and registration alone opened the session.
    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(isSuccess(dashboard));
    QVERIFY(dashboard->paquetes && dashboard->paquetes->isEmpty());
    QVERIFY(dashboard->cotizaciones && dashboard->cotizaciones->isEmpty());

    ServiceCalls::forgetSession();
    std::optional<LoginResponse> login;
    QVERIFY(post(u"api_login.php"_s, LoginRequest{u"ana@example.com"_s, m_password}, login));
    QVERIFY(isSuccess(login));
    QCOMPARE(login->id, registered->id);
    QCOMPARE(login->nombre, u"Ana Pérez"_s);
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(isSuccess(dashboard));
}

void tst_ServiceFlow::registrationRefusesTakenEmail()
{
    QString email;
    const qint64 first = registerCustomer(u"Primera Persona"_s, &email);
    QVERIFY(first > 0);
    ServiceCalls::forgetSession();

    std::optional<LoginResponse> second;
    QVERIFY(post(
        u"api_registro.php"_s,
        RegistroRequest{u"Segunda Persona"_s, email, u"Otra-Clave-99"_s, u"Calle 1"_s, u"Colón"_s},
        second));
    QVERIFY(second);
    QCOMPARE(second->status, u"error"_s);
    QVERIFY(second->message && !second->message->isEmpty());
    QVERIFY(!second->id);

    // The first owner keeps the address and the password.
    std::optional<LoginResponse> login;
    QVERIFY(post(u"api_login.php"_s, LoginRequest{email, m_password}, login));
    QVERIFY(isSuccess(login));
    QCOMPARE(login->id, QString::number(first));
    QCOMPARE(login->nombre, u"Primera Persona"_s);
}

void tst_ServiceFlow::registrationJudgesThePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("capital and special, long enough") << u"Clave-segura"_s << true;
    QTest::newRow("capital and special, too short") << u"Clave-1"_s << false;
    QTest::newRow("no capital") << u"clave-segura"_s << false;
    QTest::newRow("inner space counts as special") << u"Clave segura"_s << true;
    QTest::newRow("combining mark is a word character") << u"Claveseguré\u0301"_s << false;
    QTest::newRow("connector punctuation too") << u"Claveseg\u203Fura"_s << false;
    QTest::newRow("superscript counts as special") << u"Clavesegura²"_s << true;
}

void tst_ServiceFlow::registrationJudgesThePassword()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    const QString email = u"clave%1@example.com"_s.arg(++m_customers);
    std::optional<LoginResponse> reply;
    QVERIFY(post(u"api_registro.php"_s,
                 RegistroRequest{u"Eva Ríos"_s, email, password, u"Calle 3"_s, u"David"_s}, reply));
    QVERIFY(reply);
    QCOMPARE(isSuccess(reply), accepted);
}

void tst_ServiceFlow::loginRefusesWrongCredentials_data()
{
    QTest::addColumn<bool>("knownEmail");
    QTest::newRow("wrong password") << true;
    QTest::newRow("unknown e-mail") << false;
}

void tst_ServiceFlow::loginRefusesWrongCredentials()
{
    QFETCH(bool, knownEmail);
    QString email;
    QVERIFY(registerCustomer(u"Carlos Ruiz"_s, &email) > 0);
    ServiceCalls::forgetSession();

    std::optional<LoginResponse> login;
    QVERIFY(post(u"api_login.php"_s,
                 knownEmail ? LoginRequest{email, u"no-es-la-clave"_s}
                            : LoginRequest{u"nadie@example.com"_s, m_password},
                 login));
    QVERIFY(login);
    QCOMPARE(login->status, u"error"_s);
    QVERIFY(login->message && !login->message->isEmpty());
    QVERIFY(!login->id);
}

void tst_ServiceFlow::receivedPackageShowsOnDashboard()
{
    QString email;
    const qint64 id = registerCustomer(u"Diana Lom"_s, &email);
    QVERIFY(id > 0);

    const ServiceProcess::Result received
        = m_service.command({u"receive-package"_s, u"--email"_s, email, u"--tracking"_s,
                             u"1Z999AA10123456784"_s, u"--descripcion"_s, u"Zapatos deportivos"_s,
                             u"--estado"_s, u"en tránsito"_s, u"--fecha"_s, u"2026-12-01"_s});
    QVERIFY2(received.exitCode == 0, received.err.constData());

    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(isSuccess(dashboard));
    QVERIFY(dashboard->paquetes);
    QCOMPARE(dashboard->paquetes->size(), 1);
    const DashboardResponse::Paquete &paquete = dashboard->paquetes->first();
    QCOMPARE(paquete.tracking, u"1Z999AA10123456784"_s);
    QCOMPARE(paquete.descripcion, u"Zapatos deportivos"_s);
    QCOMPARE(paquete.estado, u"en tránsito"_s);
    QVERIFY(paquete.fecha_recibido && paquete.fecha_recibido->contains(u"2026-12-01"_s));

    // The warehouse moves it on; the customer sees the new state.
    const ServiceProcess::Result moved
        = m_service.command({u"set-package-state"_s, u"--tracking"_s, u"1Z999AA10123456784"_s,
                             u"--estado"_s, u"entregado"_s});
    QVERIFY2(moved.exitCode == 0, moved.err.constData());
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(dashboard && dashboard->paquetes && dashboard->paquetes->size() == 1);
    QCOMPARE(dashboard->paquetes->first().estado, u"entregado"_s);
}

void tst_ServiceFlow::quoteStartsPending()
{
    const qint64 id = registerCustomer(u"Elena Soto"_s);
    QVERIFY(id > 0);

    std::optional<StandardResponse> reply;
    QVERIFY(post(u"api_cotizar.php"_s,
                 CotizacionRequest{id, u"maritimo"_s, u"Miami, USA"_s, u"Panamá"_s, 2.5, 100,
                                   u"Repuestos de bicicleta"_s},
                 reply));
    QVERIFY(isSuccess(reply));

    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(isSuccess(dashboard));
    QVERIFY(dashboard->cotizaciones);
    QCOMPARE(dashboard->cotizaciones->size(), 1);
    const DashboardResponse::Cotizacion &cotizacion = dashboard->cotizaciones->first();
    QCOMPARE(cotizacion.estado, u"pendiente"_s);
    QCOMPARE(cotizacion.origen, u"Miami, USA"_s);
    QCOMPARE(cotizacion.descripcion, u"Repuestos de bicicleta"_s);
}

void tst_ServiceFlow::listsAreNewestFirst()
{
    QString email;
    const qint64 id = registerCustomer(u"Laura Quirós"_s, &email);
    QVERIFY(id > 0);
    for (const auto &[tracking, fecha] :
         {std::pair{u"TBA-OLD"_s, u"2026-11-02"_s}, std::pair{u"TBA-NEW"_s, u"2026-12-03"_s}}) {
        const ServiceProcess::Result received
            = m_service.command({u"receive-package"_s, u"--email"_s, email, u"--tracking"_s,
                                 tracking, u"--descripcion"_s, u"Caja"_s, u"--fecha"_s, fecha});
        QVERIFY2(received.exitCode == 0, received.err.constData());
    }
    for (const QString &descripcion : {u"Primera"_s, u"Segunda"_s}) {
        std::optional<StandardResponse> reply;
        QVERIFY(post(
            u"api_cotizar.php"_s,
            CotizacionRequest{id, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 1, 10, descripcion},
            reply));
        QVERIFY(isSuccess(reply));
    }

    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(isSuccess(dashboard) && dashboard->paquetes && dashboard->cotizaciones);
    QCOMPARE(dashboard->paquetes->size(), 2);
    QCOMPARE(dashboard->paquetes->at(0).tracking, u"TBA-NEW"_s);
    QCOMPARE(dashboard->paquetes->at(1).tracking, u"TBA-OLD"_s);
    QCOMPARE(dashboard->cotizaciones->size(), 2);
    QCOMPARE(dashboard->cotizaciones->at(0).descripcion, u"Segunda"_s);
    QCOMPARE(dashboard->cotizaciones->at(1).descripcion, u"Primera"_s);
}

void tst_ServiceFlow::invalidQuoteIsRefused_data()
{
    QTest::addColumn<double>("peso");
    QTest::addColumn<double>("valor");
    QTest::newRow("negative weight") << -1.0 << 100.0;
    QTest::newRow("negative value") << 2.0 << -0.5;
    // What the untouched form sends.
    QTest::newRow("zero weight and value") << 0.0 << 0.0;
    QTest::newRow("zero value") << 2.0 << 0.0;
    // Not a number cannot be written as JSON: the app sends the request without a body.
    QTest::newRow("weight not a number") << std::numeric_limits<double>::quiet_NaN() << 100.0;
    QTest::newRow("value infinite") << 2.0 << std::numeric_limits<double>::infinity();
}

void tst_ServiceFlow::invalidQuoteIsRefused()
{
    QFETCH(double, peso);
    QFETCH(double, valor);
    const qint64 id = registerCustomer(u"Fabio Gil"_s);
    QVERIFY(id > 0);

    std::optional<StandardResponse> reply;
    QVERIFY(post(
        u"api_cotizar.php"_s,
        CotizacionRequest{id, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, peso, valor, u"Libros"_s},
        reply));
    QVERIFY(!isSuccess(reply));
    QCOMPARE(quoteCount(id), 0);

    // The refusal is a reply record; without a body the service answers HTTP 400, whose body
    // the client still drops (Qt reports that status as ProtocolInvalidOperationError).
    QVERIFY(reply);
    QCOMPARE(reply->status, u"error"_s);
}

void tst_ServiceFlow::vehicleImportIsAccepted()
{
    const qint64 id = registerCustomer(u"Gina Paz"_s);
    QVERIFY(id > 0);
    const qint64 before = quoteCount(id);
    QVERIFY(before >= 0);

    std::optional<StandardResponse> reply;
    QVERIFY(post(u"api_auto.php"_s,
                 AutoRequest{id, u"Toyota"_s, u"Corolla"_s, u"2019"_s, u"Copart Miami"_s}, reply));
    QVERIFY(isSuccess(reply));
    QCOMPARE(quoteCount(id), before + 1);
}

void tst_ServiceFlow::mailboxCarriesFullName()
{
    const qint64 id = registerCustomer(u"Héctor Núñez"_s);
    QVERIFY(id > 0);

    std::optional<CasilleroResponse> reply;
    QVERIFY(post(u"api_casillero.php"_s, CasilleroRequest{QString::number(id)}, reply));
    QVERIFY(isSuccess(reply));
    QVERIFY(reply->nombreCompleto);
    QVERIFY2(reply->nombreCompleto->contains(u"Héctor Núñez"_s),
             qPrintable(*reply->nombreCompleto));
}

void tst_ServiceFlow::profileWithEmptyEmailKeepsIt()
{
    QString email;
    const qint64 id = registerCustomer(u"Irene Vega"_s, &email);
    QVERIFY(id > 0);

    // What the profile editor sends when only the name was changed.
    std::optional<StandardResponse> reply;
    QVERIFY(
        post(u"api_perfil.php"_s, PerfilRequest{id, u"Irene V. Castillo"_s, {}, {}, {}}, reply));
    QVERIFY(isSuccess(reply));

    ServiceCalls::forgetSession();
    std::optional<LoginResponse> login;
    QVERIFY(post(u"api_login.php"_s, LoginRequest{email, m_password}, login));
    QVERIFY(isSuccess(login));
    QCOMPARE(login->id, QString::number(id));
    QCOMPARE(login->nombre, u"Irene V. Castillo"_s);
}

void tst_ServiceFlow::profilePhotoIsStoredButNotSentWithDashboard()
{
    const qint64 id = registerCustomer(u"Karla Ibarra"_s);
    QVERIFY(id > 0);
    const QByteArray png = TestImages::png(QSize(16, 16), Qt::darkBlue);
    QVERIFY(!png.isEmpty());

    std::optional<StandardResponse> reply;
    QVERIFY(post(u"api_perfil.php"_s,
                 PerfilRequest{id, u"Karla Ibarra"_s, {}, {}, QString::fromLatin1(png.toBase64())},
                 reply));
    QVERIFY(isSuccess(reply));

    {
        // A connection of the test's own to the service's store.
        ServiceDatabase db;
        QVERIFY2(db.open(m_service.storeLocation()), qPrintable(db.error()));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(u"SELECT avatar FROM clientes WHERE id = %1"_s.arg(id)));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toByteArray(), png);
    }

    // No screen reads the photo from the dashboard, so it is not sent with every load.
    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(isSuccess(dashboard));
    QVERIFY(!dashboard->avatar);
}

void tst_ServiceFlow::acknowledgedWritesSurviveServiceCrash()
{
    QString email;
    const qint64 id = registerCustomer(u"Julio Mora"_s, &email);
    QVERIFY(id > 0);
    std::optional<StandardResponse> reply;
    QVERIFY(
        post(u"api_cotizar.php"_s,
             CotizacionRequest{id, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 1, 50, u"Audífonos"_s},
             reply));
    QVERIFY(isSuccess(reply));

    m_service.kill();
    QVERIFY2(m_service.start(), m_service.failure());
    ApiClient::setBaseUrlOverride(m_service.baseUrl());

    // The session, the customer and the quote were all on disk before the replies went out.
    QCOMPARE(quoteCount(id), 1);
    ServiceCalls::forgetSession();
    std::optional<LoginResponse> login;
    QVERIFY(post(u"api_login.php"_s, LoginRequest{email, m_password}, login));
    QVERIFY(isSuccess(login));
    QCOMPARE(login->id, QString::number(id));
}

void tst_ServiceFlow::logoutEndsTheSessionOnTheService()
{
    const qint64 id = registerCustomer(u"Rosa Díaz"_s);
    QVERIFY(id > 0);
    const QUrl base(m_service.baseUrl());
    QNetworkCookieJar *jar = NetworkSession::manager().cookieJar();
    const QList<QNetworkCookie> session = jar->cookiesForUrl(base);
    QVERIFY(!session.isEmpty());
    SessionStore::instance().setUserId(id);

    DashboardView().logout();
    QCOMPARE(SessionStore::instance().userId(), 0);
    // Only the device cookie, which opens no session, stays, in memory and on file.
    const QList<QNetworkCookie> kept = jar->cookiesForUrl(base);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().name(), "tnv_dispositivo"_ba);
    for (const QNetworkCookie &cookie : session) {
        QFile file(NetworkSession::cookieFilePath());
        if (cookie.name() == "tnv_sesion" && file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains(cookie.value()));
    }

    // A copy of the cookie taken before the logout opens nothing once the service has heard.
    std::optional<DashboardResponse> dashboard;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QNetworkCookie &cookie : session)
                jar->insertCookie(cookie);
            return fetchDashboard(id, dashboard) && dashboard && dashboard->status
                   && *dashboard->status == u"error"_s && !dashboard->paquetes;
        }(),
        20000);
    QCOMPARE(SessionStore::instance().userId(), 0);
}

void tst_ServiceFlow::sessionOutlastsAStoreOutage()
{
    if (!m_service.store()->isPostgres())
        QSKIP("a SQLite file does not go away under the service");
    const qint64 id = registerCustomer(u"Olga Ruiz"_s);
    QVERIFY(id > 0);
    SessionStore::instance().setUserId(id);
    ServiceDatabase store;
    QVERIFY2(store.open(m_service.storeLocation()), qPrintable(store.error()));

    {
        PostgresOutage outage(store.connection());
        QVERIFY2(outage.begin(), outage.failure());
        // The dashboard's answer holds nothing to show; a quote's tells its failure.
        std::optional<DashboardResponse> dashboard;
        QVERIFY(fetchDashboard(id, dashboard));
        QVERIFY(!dashboard);
        std::optional<StandardResponse> reply;
        QVERIFY(post(
            u"api_cotizar.php"_s,
            CotizacionRequest{id, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 1, 50, u"Libros"_s},
            reply));
        QVERIFY(reply && !isSuccess(reply));
        QCOMPARE(SessionStore::instance().userId(), id);
    }

    // Once the store is back (the service opens its connections again at most once a second)
    // the same session serves, without a new login.
    std::optional<DashboardResponse> dashboard;
    QVERIFY(QTest::qWaitFor([&] { return fetchDashboard(id, dashboard) && isSuccess(dashboard); },
                            20'000));
    QCOMPARE(SessionStore::instance().userId(), id);
    QCOMPARE(quoteCount(id), 0);
}

QTEST_MAIN(tst_ServiceFlow)
#include "tst_serviceflow.moc"
