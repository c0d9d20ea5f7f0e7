// The road of a package's news to the customer's desktop: the real service, the whole app
// signed in with a short poll interval, a private session bus with a notification server of
// the test's own. The courier receives a package, the app tells it in one notification, and a
// click on the notification opens "Mis Paquetes"; a state the dashboard shows already is not
// told again, and signing out closes what is still open.
#include "NotificationServer.h"
#include "PrivateSessionBus.h"
#include "ServiceCalls.h"
#include "ServiceProcess.h"
#include "core/DashboardLoader.h"
#include "core/DesktopNotifier.h"
#include "core/NovedadesPoller.h"
#include "core/SessionStore.h"
#include "shell/PhoneWindow.h"
#include "shell/TarnovaApp.h"
#include "ui/NavigationStack.h"
#include "ui/Theme.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/MisPaquetesView.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const TarnovaApp::Timeline quick{20ms, 50ms, 10ms};
constexpr int waitMs = int(ServiceCalls::replyTimeout.count());

} // namespace

class tst_NotificationFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void receivedPackageIsNotifiedAndOpensMisPaquetes();
    void stateOnScreenIsNotToldAgain();
    void manyChangesAreToldInOne();

private:
    // Registers a new customer through the app's client and signs the app in as her.
    qint64 signIn(const QString &email);
    bool courier(const QStringList &arguments);
    // A new customer signed in with one package received, and the app started for her: its
    // dashboard once the splash is over and the first ask, for the cursor, was answered.
    DashboardView *startWithPackage(TarnovaApp &app, const QString &email, const QString &tracking);

    PrivateSessionBus m_bus;
    std::unique_ptr<NotificationServer> m_server;
    ServiceProcess m_service;
};

void tst_NotificationFlow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (!m_bus.start()) {
        if (PrivateSessionBus::mustRun())
            QFAIL(m_bus.failure());
        QSKIP(m_bus.failure());
    }
    // The app reaches the session bus on its first notification, after this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    m_server = std::make_unique<NotificationServer>(m_bus.connect(u"notification-server"_s));
    QVERIFY2(m_server->isRegistered(), m_server->failure());
    Theme::install(*qApp);
    QVERIFY2(m_service.start(), m_service.failure());
    ApiClient::setBaseUrlOverride(m_service.baseUrl());
    NavigationStack::setSlideDuration(0ms);
}

void tst_NotificationFlow::init()
{
    ServiceCalls::forgetSession();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    m_server->clear();
    NovedadesPoller::setIntervalOverride(200ms);
}

void tst_NotificationFlow::cleanup()
{
    SessionStore::instance().setUserId(0);
    QTRY_COMPARE_WITH_TIMEOUT(ApiClient::unfinishedCount(), 0, waitMs);
}

void tst_NotificationFlow::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    ApiClient::setBaseUrlOverride(std::nullopt);
    NovedadesPoller::setIntervalOverride(std::nullopt);
    SessionStore::resetInstance();
}

qint64 tst_NotificationFlow::signIn(const QString &email)
{
    const qint64 id = ServiceCalls::registerCustomer(u"Cliente"_s, email, u"Clave-Segura-2026"_s);
    if (id == 0)
        return 0;
    SessionStore::instance().setUserId(id);
    return id;
}

bool tst_NotificationFlow::courier(const QStringList &arguments)
{
    const ServiceProcess::Result result = m_service.command(arguments);
    if (result.exitCode != 0)
        qWarning("%s", result.err.constData());
    return result.exitCode == 0;
}

DashboardView *tst_NotificationFlow::startWithPackage(TarnovaApp &app, const QString &email,
                                                      const QString &tracking)
{
    if (signIn(email) == 0
        || !courier({u"receive-package"_s, u"--email"_s, email, u"--tracking"_s, tracking,
                     u"--descripcion"_s, u"Caja"_s}))
        return nullptr;
    app.start();
    if (!QTest::qWaitFor([&] { return app.poller() && app.poller()->cursor().has_value(); },
                         waitMs))
        return nullptr;
    // Its first load done: a load asked for while one is out is not sent, and the one out may
    // have been answered before a change the test makes next.
    auto *dashboard = qobject_cast<DashboardView *>(app.root());
    auto *loader = dashboard ? dashboard->findChild<DashboardLoader *>() : nullptr;
    if (!loader || !QTest::qWaitFor([&] { return !loader->isLoading(); }, waitMs))
        return nullptr;
    return dashboard;
}

void tst_NotificationFlow::receivedPackageIsNotifiedAndOpensMisPaquetes()
{
    const QString email = u"ana@example.com"_s;
    TarnovaApp app(quick);
    // Received before the app started: the past, never told.
    DashboardView *dashboard = startWithPackage(app, email, u"ANTES-1"_s);
    QVERIFY(dashboard);

    QVERIFY(courier({u"receive-package"_s, u"--email"_s, email, u"--tracking"_s,
                     u"1Z999AA10123456784"_s, u"--descripcion"_s, u"Zapatos deportivos"_s}));
    QVERIFY(QTest::qWaitFor([&] { return !m_server->calls().isEmpty(); }, waitMs));
    // One notification, however many polls follow.
    QSignalSpy polled(app.poller(), &NovedadesPoller::polled);
    QVERIFY(QTest::qWaitFor([&] { return polled.size() >= 2; }, waitMs));
    QCOMPARE(m_server->calls().size(), 1);
    const NotificationServer::Call call = m_server->calls().at(0);
    QCOMPARE(call.appName, u"Tarnovela"_s);
    QCOMPARE(call.summary, u"Tarnovela"_s);
    QCOMPARE(call.body, u"Tu paquete 1Z999AA10123456784 llegó a nuestra bodega en Miami"_s);
    QVERIFY(call.actions.contains(u"default"_s));

    // A click opens the packages list over the dashboard, with the window up.
    auto *navigation = dashboard->findChild<NavigationStack *>();
    QVERIFY(navigation);
    QVERIFY(!qobject_cast<MisPaquetesView *>(navigation->top()));
    QSignalSpy activated(app.notifier(), &DesktopNotifier::activated);
    m_server->invoke(call.id);
    QVERIFY(activated.wait(waitMs));
    QVERIFY(qobject_cast<MisPaquetesView *>(navigation->top()));
    QVERIFY(app.window()->isVisible());
    // A second click does not stack another list.
    const int depth = navigation->depth();
    app.openMisPaquetes();
    QCOMPARE(navigation->depth(), depth);
}

void tst_NotificationFlow::stateOnScreenIsNotToldAgain()
{
    // The app asks only when the test says, so what the dashboard shows is known at each ask.
    NovedadesPoller::setIntervalOverride(1h);
    TarnovaApp app(quick);
    DashboardView *dashboard = startWithPackage(app, u"beto@example.com"_s, u"BETO-1"_s);
    QVERIFY(dashboard);
    QSignalSpy polled(app.poller(), &NovedadesPoller::polled);

    // The customer reloads the dashboard after the change: it shows the new state already.
    QVERIFY(courier(
        {u"set-package-state"_s, u"--tracking"_s, u"BETO-1"_s, u"--estado"_s, u"en tránsito"_s}));
    dashboard->load();
    QVERIFY(QTest::qWaitFor(
        [&] { return dashboard->showsPackageState(u"BETO-1"_s, u"en tránsito"_s); }, waitMs));
    app.poller()->pollNow();
    QVERIFY(polled.wait(waitMs));
    QCOMPARE(m_server->calls().size(), 0);

    // A change the screen does not show is told.
    QVERIFY(courier(
        {u"set-package-state"_s, u"--tracking"_s, u"BETO-1"_s, u"--estado"_s, u"entregado"_s}));
    app.poller()->pollNow();
    QVERIFY(QTest::qWaitFor([&] { return m_server->calls().size() == 1; }, waitMs));
    QCOMPARE(m_server->calls().at(0).body, u"Tu paquete BETO-1 fue entregado"_s);

    // Signing out closes it, and the asks stop.
    const uint id = m_server->calls().at(0).id;
    QTRY_COMPARE(app.notifier()->openCount(), 1);
    SessionStore::instance().setUserId(0);
    QVERIFY(QTest::qWaitFor([&] { return m_server->closed().contains(id); }, waitMs));
}

void tst_NotificationFlow::manyChangesAreToldInOne()
{
    NovedadesPoller::setIntervalOverride(1h);
    const QString email = u"carla@example.com"_s;
    TarnovaApp app(quick);
    QVERIFY(startWithPackage(app, email, u"CARLA-0"_s));
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(courier({u"receive-package"_s, u"--email"_s, email, u"--tracking"_s,
                         u"CARLA-%1"_s.arg(i), u"--descripcion"_s, u"Caja"_s}));
    }
    QSignalSpy polled(app.poller(), &NovedadesPoller::polled);
    app.poller()->pollNow();
    QVERIFY(polled.wait(waitMs));
    QVERIFY(QTest::qWaitFor([&] { return !m_server->calls().isEmpty(); }, waitMs));
    QCOMPARE(m_server->calls().size(), 1);
    QCOMPARE(m_server->calls().at(0).body, u"Tienes 4 novedades en tus paquetes y cotizaciones"_s);
}

QTEST_MAIN(tst_NotificationFlow)
#include "tst_notificationflow.moc"
