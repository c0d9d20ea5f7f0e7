// Registration through the app's own screens against a real tarnovela-service: from the login
// screen to the registration screen, onto the dashboard, out again, and back in with the new
// account; and the service's refusal of an e-mail already registered, shown as it stands.
#include "DashboardParts.h"
#include "ServiceCalls.h"
#include "ServiceProcess.h"
#include "TypeText.h"
#include "core/SessionStore.h"
#include "shell/TarnovaApp.h"
#include "ui/NavigationStack.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/forms/CustomSecureField.h"
#include "ui/forms/CustomTextField.h"
#include "views/account/LoginView.h"
#include "views/account/RegistroView.h"
#include "views/dashboard/DashboardView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const TarnovaApp::Timeline quick{20ms, 50ms, 10ms};
constexpr int replyWait = int(std::chrono::milliseconds(ServiceCalls::replyTimeout).count());

template <typename Screen>
Screen *rootAs(const TarnovaApp &app)
{
    return qobject_cast<Screen *>(app.root());
}

} // namespace

class TestRegistrationFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void registerLandsOnTheDashboardAndLogsInAgain();
    void takenEmailShowsTheServiceRefusal();

private:
    // Starts the app, opens registration from the login screen, fills it and sends it.
    RegistroView *registerThroughTheScreens(TarnovaApp &app, const QString &nombre,
                                            const QString &email);

    ServiceProcess m_service;
    const QString m_password = u"Clave-Nueva-2026"_s;
};

void TestRegistrationFlow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Theme::install(*qApp);
    QVERIFY2(m_service.start(), m_service.failure());
    ApiClient::setBaseUrlOverride(m_service.baseUrl());
}

void TestRegistrationFlow::init()
{
    ServiceCalls::forgetSession();
    SessionStore::resetInstance();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
}

void TestRegistrationFlow::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    ApiClient::setBaseUrlOverride(std::nullopt);
    SessionStore::resetInstance();
}

RegistroView *TestRegistrationFlow::registerThroughTheScreens(TarnovaApp &app,
                                                              const QString &nombre,
                                                              const QString &email)
{
    app.start();
    if (!QTest::qWaitFor([&app] { return rootAs<LoginView>(app) != nullptr; }, 10000))
        return nullptr;
    LoginView *login = rootAs<LoginView>(app);
    QTest::mouseClick(login->registroLink(), Qt::LeftButton);
    auto *view = qobject_cast<RegistroView *>(login->navigation()->top());
    if (!view)
        return nullptr;
    typeText(view->nomField()->input(), nombre);
    typeText(view->emailField()->input(), email);
    typeText(view->direccionField()->input(), u"Vía España 12"_s);
    typeText(view->ciudadField()->input(), u"Panamá"_s);
    typeText(view->passField()->input(), u" "_s + m_password + u" "_s);
    QTest::mouseClick(view->registrarButton(), Qt::LeftButton);
    return view;
}

void TestRegistrationFlow::registerLandsOnTheDashboardAndLogsInAgain()
{
    TarnovaApp app(quick);
    QVERIFY(registerThroughTheScreens(app, u"  Lucía Núñez "_s, u" lucia@example.com\u00A0"_s));

    // The session write alone swaps the root: the login stack, registration included, goes.
    QTRY_VERIFY_WITH_TIMEOUT(rootAs<DashboardView>(app), replyWait);
    SessionStore &session = SessionStore::instance();
    const qint64 id = session.userId();
    QVERIFY(id > 0);
    QCOMPARE(session.userNombre(), u"Lucía Núñez"_s);
    QCOMPARE(session.userEmail(), u"lucia@example.com"_s);
    DashboardView *dashboard = rootAs<DashboardView>(app);
    QTRY_VERIFY_WITH_TIMEOUT(DashboardParts::greeting(dashboard).contains(u"Lucía Núñez"_s), 10000);

    QTest::mouseClick(DashboardParts::logoutButton(dashboard), Qt::LeftButton);
    QTRY_VERIFY(rootAs<LoginView>(app));
    QCOMPARE(session.userId(), qint64(0));

    // The stored password is the trimmed one.
    ServiceCalls::forgetSession();
    LoginView *login = rootAs<LoginView>(app);
    typeText(login->emailField()->input(), u"lucia@example.com"_s);
    typeText(login->passField()->input(), m_password);
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rootAs<DashboardView>(app), replyWait);
    QCOMPARE(session.userId(), id);
    QCOMPARE(session.userNombre(), u"Lucía Núñez"_s);
}

void TestRegistrationFlow::takenEmailShowsTheServiceRefusal()
{
    std::optional<LoginResponse> first;
    QVERIFY(ServiceCalls::post(u"api_registro.php"_s,
                               RegistroRequest{u"Primera Persona"_s, u"tomado@example.com"_s,
                                               m_password, u"Calle 1"_s, u"Colón"_s},
                               first));
    QVERIFY(isSuccess(first));
    ServiceCalls::forgetSession();

    TarnovaApp app(quick);
    RegistroView *registro
        = registerThroughTheScreens(app, u"Segunda Persona"_s, u"tomado@example.com"_s);
    QVERIFY(registro);

    QTRY_COMPARE_WITH_TIMEOUT(registro->messageLine()->text(), u"Ese correo ya está registrado"_s,
                              replyWait);
    QVERIFY(registro->messageLine()->isVisible());
    QVERIFY(rootAs<LoginView>(app));
    QCOMPARE(SessionStore::instance().userId(), qint64(0));
}

QTEST_MAIN(TestRegistrationFlow)
#include "tst_registrationflow.moc"
