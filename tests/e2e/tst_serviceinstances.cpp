// Two instances of the real service on one store, as behind a load balancer: a customer may
// reach either one with any request, and what one instance wrote or decided holds on the other.
#include "ServiceCalls.h"
#include "ServiceProcess.h"
#include "store/ServiceDatabase.h"

#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using ServiceCalls::fetchDashboard;
using ServiceCalls::post;

class tst_ServiceInstances : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void registeredOnOneLogsInOnTheOther();
    void sessionStartedOnOneIsValidOnTheOther();
    void failuresOnOneLockTheEmailOnTheOther();
    void instancesOutliveDroppedConnections();

private:
    // Sends the app's next requests to this instance. The session cookie belongs to the host,
    // not to the port, so it goes along to either instance.
    void use(const ServiceProcess &instance) { ApiClient::setBaseUrlOverride(instance.baseUrl()); }
    std::optional<LoginResponse> login(const QString &email, const QString &password);
    qint64 registerCustomer(const QString &email);

    ServiceProcess m_first;
    ServiceProcess m_second{m_first.store()};
    const QString m_password = u"Clave-Segura-2026"_s;
};

void tst_ServiceInstances::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_first.start(), m_first.failure());
    QVERIFY2(m_second.start(), m_second.failure());
    QVERIFY(m_first.port() != m_second.port());
}

void tst_ServiceInstances::init()
{
    ServiceCalls::forgetSession();
}

void tst_ServiceInstances::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    ApiClient::setBaseUrlOverride(std::nullopt);
}

std::optional<LoginResponse> tst_ServiceInstances::login(const QString &email,
                                                         const QString &password)
{
    std::optional<LoginResponse> reply;
    if (!post(u"api_login.php"_s, LoginRequest{email, password}, reply))
        return std::nullopt;
    return reply;
}

qint64 tst_ServiceInstances::registerCustomer(const QString &email)
{
    std::optional<LoginResponse> reply;
    if (!post(u"api_registro.php"_s,
              RegistroRequest{u"Cliente"_s, email, m_password, u"Calle 50"_s, u"Panamá"_s}, reply)
        || !isSuccess(reply) || !reply->id)
        return 0;
    return reply->id->toLongLong();
}

void tst_ServiceInstances::registeredOnOneLogsInOnTheOther()
{
    use(m_first);
    const qint64 id = registerCustomer(u"ana@example.com"_s);
    QVERIFY(id > 0);
    ServiceCalls::forgetSession();

    use(m_second);
    // The e-mail is taken on the other instance too, in any letter case.
    std::optional<LoginResponse> again;
    QVERIFY(post(u"api_registro.php"_s,
                 RegistroRequest{u"Otra"_s, u"ANA@example.com"_s, m_password, u"c"_s, u"c"_s},
                 again));
    QVERIFY(again && !isSuccess(again));
    const auto reply = login(u"ana@example.com"_s, m_password);
    QVERIFY(isSuccess(reply));
    QCOMPARE(reply->id, QString::number(id));
}

void tst_ServiceInstances::sessionStartedOnOneIsValidOnTheOther()
{
    use(m_first);
    const qint64 id = registerCustomer(u"beto@example.com"_s);
    QVERIFY(id > 0);
    ServiceCalls::forgetSession();
    QVERIFY(isSuccess(login(u"beto@example.com"_s, m_password)));

    // A quote sent through the second instance shows on the dashboard of the first.
    use(m_second);
    std::optional<StandardResponse> quote;
    QVERIFY(
        post(u"api_cotizar.php"_s,
             CotizacionRequest{id, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 2.5, 100, u"Libros"_s},
             quote));
    QVERIFY(isSuccess(quote));
    use(m_first);
    std::optional<DashboardResponse> dashboard;
    QVERIFY(fetchDashboard(id, dashboard));
    QVERIFY(isSuccess(dashboard));
    QVERIFY(dashboard->cotizaciones);
    QCOMPARE(dashboard->cotizaciones->size(), 1);

    // Without the session neither instance answers.
    ServiceCalls::forgetSession();
    for (const ServiceProcess *instance : {&m_first, &m_second}) {
        use(*instance);
        QVERIFY(fetchDashboard(id, dashboard));
        QVERIFY(!isSuccess(dashboard));
    }
}

void tst_ServiceInstances::failuresOnOneLockTheEmailOnTheOther()
{
    use(m_first);
    QVERIFY(registerCustomer(u"olga@example.com"_s) > 0);
    QVERIFY(registerCustomer(u"pablo@example.com"_s) > 0);
    ServiceCalls::forgetSession();

    // Wrong guesses spread over both instances, as a balancer spreads them.
    for (int attempt = 0; attempt < 6; ++attempt) {
        use(attempt % 2 ? m_second : m_first);
        const auto reply = login(u"olga@example.com"_s, u"intento-%1"_s.arg(attempt));
        QVERIFY(reply && !isSuccess(reply));
    }
    // Now the right password is refused on both, while another customer still gets in.
    for (const ServiceProcess *instance : {&m_first, &m_second}) {
        use(*instance);
        const auto locked = login(u"olga@example.com"_s, m_password);
        QVERIFY(locked && !isSuccess(locked));
        QVERIFY(!locked->id);
        QVERIFY(isSuccess(login(u"pablo@example.com"_s, m_password)));
    }
}

void tst_ServiceInstances::instancesOutliveDroppedConnections()
{
    if (!m_first.store()->isPostgres())
        QSKIP("a SQLite file does not drop its connections");
    use(m_first);
    const qint64 id = registerCustomer(u"rosa@example.com"_s);
    QVERIFY(id > 0);

    // The server ends every connection of the instances, as a restart or a fail-over would.
    ServiceDatabase admin;
    QVERIFY2(admin.open(m_first.storeLocation()), qPrintable(admin.error()));
    QSqlQuery end(admin.connection());
    QVERIFY(end.exec(u"SELECT COUNT(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity "
                     "WHERE datname = current_database() AND pid <> pg_backend_pid()"_s)
            && end.next());
    QVERIFY(end.value(0).toInt() >= 2);

    // Each instance opens its connections again as they are next used; no request fails.
    for (int round = 0; round < 3; ++round) {
        for (const ServiceProcess *instance : {&m_first, &m_second}) {
            use(*instance);
            std::optional<DashboardResponse> dashboard;
            QVERIFY(fetchDashboard(id, dashboard));
            QVERIFY2(isSuccess(dashboard), qPrintable(u"round %1"_s.arg(round)));
        }
    }
    ServiceCalls::forgetSession();
    use(m_second);
    QVERIFY(isSuccess(login(u"rosa@example.com"_s, m_password)));
}

QTEST_MAIN(tst_ServiceInstances)
#include "tst_serviceinstances.moc"
