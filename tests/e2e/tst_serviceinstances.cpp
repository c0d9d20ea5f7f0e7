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
    void keptDashboardsFollowEveryChange();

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
    return ServiceCalls::registerCustomer(u"Cliente"_s, email, m_password);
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

void tst_ServiceInstances::keptDashboardsFollowEveryChange()
{
    use(m_first);
    const qint64 id = registerCustomer(u"sara@example.com"_s);
    QVERIFY(id > 0);
    // Enough packages for the dashboard to be kept between loads, received by the courier.
    constexpr int packages = 60;
    for (int i = 0; i < packages; ++i) {
        const auto received = m_first.command(
            {u"receive-package"_s, u"--email"_s, u"sara@example.com"_s, u"--tracking"_s,
             u"SARA-%1"_s.arg(i, 3, 10, QLatin1Char('0')), u"--descripcion"_s, u"Caja"_s,
             u"--fecha"_s, u"2026-01-%1"_s.arg(1 + i % 28, 2, 10, QLatin1Char('0'))});
        QCOMPARE(received.exitCode, 0);
    }
    // Every instance answers a load with what the store holds at that moment, kept or not.
    const auto loadEverywhere = [&](const auto &check) {
        for (int load = 0; load < 2; ++load) {
            for (const ServiceProcess *instance : {&m_first, &m_second}) {
                use(*instance);
                std::optional<DashboardResponse> dashboard;
                if (!fetchDashboard(id, dashboard) || !isSuccess(dashboard) || !dashboard->paquetes
                    || !dashboard->cotizaciones)
                    return false;
                if (!check(*dashboard))
                    return false;
            }
        }
        return true;
    };
    const auto stateOf = [](const DashboardResponse &dashboard, const QString &tracking) {
        for (const auto &package : *dashboard.paquetes) {
            if (package.tracking == tracking)
                return package.estado.value_or(QString());
        }
        return QString();
    };
    QVERIFY(loadEverywhere([&](const DashboardResponse &d) {
        return d.paquetes->size() == packages && d.cotizaciones->isEmpty();
    }));

    // The courier's commands, each a process of its own on the same store.
    QCOMPARE(m_first
                 .command({u"set-package-state"_s, u"--tracking"_s, u"SARA-007"_s, u"--estado"_s,
                           u"entregado"_s})
                 .exitCode,
             0);
    QVERIFY(loadEverywhere(
        [&](const DashboardResponse &d) { return stateOf(d, u"SARA-007"_s) == u"entregado"_s; }));
    QCOMPARE(m_first
                 .command({u"receive-package"_s, u"--email"_s, u"sara@example.com"_s,
                           u"--tracking"_s, u"SARA-NEW"_s, u"--descripcion"_s, u"Sobre"_s})
                 .exitCode,
             0);
    QVERIFY(loadEverywhere(
        [&](const DashboardResponse &d) { return d.paquetes->size() == packages + 1; }));

    // A quote sent through one instance shows on both, and so does its new state.
    use(m_second);
    std::optional<StandardResponse> quote;
    QVERIFY(
        post(u"api_cotizar.php"_s,
             CotizacionRequest{id, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 1, 50, u"Libros"_s},
             quote));
    QVERIFY(isSuccess(quote));
    QVERIFY(loadEverywhere([&](const DashboardResponse &d) {
        return d.cotizaciones->size() == 1 && d.cotizaciones->first().estado == u"pendiente"_s;
    }));
    const auto listed = m_first.command({u"list-quotes"_s});
    QCOMPARE(listed.exitCode, 0);
    QString quoteId;
    for (const QString &line : QString::fromUtf8(listed.out).split(u'\n')) {
        if (line.section(u'\t', 1, 1) == u"sara@example.com"_s)
            quoteId = line.section(u'\t', 0, 0);
    }
    QVERIFY2(!quoteId.isEmpty(), listed.out.constData());
    QCOMPARE(
        m_first
            .command({u"set-quote-state"_s, u"--quote-id"_s, quoteId, u"--estado"_s, u"aprobada"_s})
            .exitCode,
        0);
    QVERIFY(loadEverywhere([&](const DashboardResponse &d) {
        return d.cotizaciones->size() == 1 && d.cotizaciones->first().estado == u"aprobada"_s;
    }));
}

QTEST_MAIN(tst_ServiceInstances)
#include "tst_serviceinstances.moc"
