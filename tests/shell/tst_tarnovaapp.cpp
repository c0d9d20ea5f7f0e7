// The app's launch and root routing: the splash and its timeline, the first root chosen from
// "user_id", and the swaps on login and logout.
#include "ServedSession.h"
#include "TestImages.h"
#include "shell/PhoneWindow.h"
#include "shell/TarnovaApp.h"
#include "ui/AssetImage.h"
#include "ui/AvatarView.h"
#include "ui/CrossFade.h"
#include "ui/Text.h"
#include "views/account/LoginView.h"
#include "views/dashboard/DashboardView.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = ServedSession::Reply;

namespace {

// Short enough for tests, in the same proportions as the real timeline.
const TarnovaApp::Timeline quick{100ms, 250ms, 30ms};

template <typename Screen>
bool shows(const TarnovaApp &app)
{
    return qobject_cast<Screen *>(app.root()) != nullptr;
}

} // namespace

class TestTarnovaApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_served.start()); }
    void init() { m_served.newUser(); }

    void timelineDefaults()
    {
        const TarnovaApp::Timeline timeline;
        QCOMPARE(timeline.logoAnimation, 1000ms);
        QCOMPARE(timeline.splashDuration, 2500ms);
        QCOMPARE(timeline.fadeToRoot, 300ms);
    }

    void firstLaunchShowsTheSplashThenTheLogin()
    {
        m_served.forgetSession();
        TarnovaApp app;
        QSignalSpy rootChanged(&app, &TarnovaApp::rootChanged);
        app.start();

        // The first instant: one window of the phone's size with the splash, as tall as the
        // screen allows with a title bar; the logo is invisible at 80 % of its 160-point frame.
        QVERIFY(app.window()->isVisible());
        const QRect available = app.window()->screen()->availableGeometry();
        const int room = available.height() - PhoneWindow::assumedFrame.top()
                         - PhoneWindow::assumedFrame.bottom();
        QCOMPARE(app.window()->size(), QSize(390, std::min(844, room)));
        QVERIFY(available.contains(app.window()->geometry()));
        QVERIFY(app.showSplash());
        QVERIFY(app.splash());
        QCOMPARE(app.root(), app.splash());
        QCOMPARE(app.logoOpacity(), 0.0);
        QCOMPARE(app.logoScale(), 0.8);
        QCOMPARE(app.logo()->opacity(), 0.0);
        QCOMPARE(app.logo()->scale(), 0.8);
        QCOMPARE(app.logo()->size(), QSize(160, 160));
        QCOMPARE(app.logo()->name(), u"tarnova_logo"_s);
        QVERIFY(app.logo()->isValid());

        // Then, with the real timeline: the logo settles, the splash gives way to the login.
        QVERIFY(rootChanged.wait(10000));
        QCOMPARE(rootChanged.size(), 1);
        QVERIFY(!app.showSplash());
        QVERIFY(shows<LoginView>(app));
        QCOMPARE(app.logoOpacity(), 1.0);
        QCOMPARE(app.logoScale(), 1.0);
        // The root fades in under the splash's last picture.
        QCOMPARE(app.window()->findChildren<CrossFade *>().size(), 1);
        QTRY_VERIFY(app.window()->findChildren<CrossFade *>().isEmpty());
        QVERIFY(m_served.requestsOf(0).isEmpty());
    }

    void logoAnimationEndsFullyOpaqueAtFullSize()
    {
        TarnovaApp app(TarnovaApp::Timeline{50ms, 10000ms, 30ms});
        app.start();
        QTRY_COMPARE(app.logoOpacity(), 1.0);
        QCOMPARE(app.logoScale(), 1.0);
        QCOMPARE(app.logo()->opacity(), 1.0);
        QCOMPARE(app.logo()->scale(), 1.0);
        QVERIFY(app.showSplash());
    }

    void storedIdChoosesTheRoot_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("dashboard");
        QTest::newRow("0: nobody") << qint64(0) << false;
        QTest::newRow("positive") << qint64(7) << true;
        QTest::newRow("-1") << qint64(-1) << true;
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << true;
    }
    void storedIdChoosesTheRoot()
    {
        QFETCH(qint64, userId);
        QFETCH(bool, dashboard);
        SessionStore::instance().setUserId(userId);
        m_served.server().clearRequests();
        TarnovaApp app(quick);
        QSignalSpy rootChanged(&app, &TarnovaApp::rootChanged);
        // Nothing is requested while the splash shows.
        int requestsDuringSplash = -1;
        connect(&app, &TarnovaApp::rootChanged, this,
                [&] { requestsDuringSplash = int(m_served.requestsOf(userId).size()); });
        app.start();
        QTRY_COMPARE_WITH_TIMEOUT(rootChanged.size(), 1, 10000);
        QCOMPARE(requestsDuringSplash, 0);
        QCOMPARE(shows<DashboardView>(app), dashboard);
        QCOMPARE(shows<LoginView>(app), !dashboard);
        // The dashboard loads once it is shown.
        if (dashboard)
            QTRY_COMPARE(m_served.requestsOf(userId).size(), 1);
    }

    void loginAndLogoutSwapTheRootAtOnce()
    {
        m_served.forgetSession();
        const qint64 id = m_served.userId();
        m_served.server().setResponder(u"/api_login.php"_s, [id](const TestHttpServer::Request &) {
            return Reply{200, QJsonDocument(QJsonObject{{u"status"_s, u"success"_s},
                                                        {u"id"_s, QString::number(id)},
                                                        {u"nombre"_s, u"Ana"_s}})
                                  .toJson()};
        });
        SessionStore &session = SessionStore::instance();
        session.setUserAvatar(TestImages::png(QSize(8, 8), Qt::blue));
        session.setUserEmail(u"ana@example.com"_s); // hers: she logged in here before

        TarnovaApp app(quick);
        QSignalSpy rootChanged(&app, &TarnovaApp::rootChanged);
        app.start();
        QVERIFY(rootChanged.wait(10000));
        QTRY_VERIFY(app.window()->findChildren<CrossFade *>().isEmpty());
        auto *login = qobject_cast<LoginView *>(app.root());
        QVERIFY(login);

        // The login completion writes id, name and e-mail; then the dashboard replaces the
        // login screen, at once and without the splash.
        login->bindableEmail().setValue(u"ana@example.com"_s);
        login->bindablePass().setValue(u"secreto"_s);
        login->login();
        QVERIFY(rootChanged.wait(10000));
        auto *dashboard = qobject_cast<DashboardView *>(app.root());
        QVERIFY(dashboard);
        QCOMPARE(session.userId(), id);
        QCOMPARE(session.userEmail(), u"ana@example.com"_s);
        QVERIFY(!app.splash());
        QVERIFY(app.window()->findChildren<CrossFade *>().isEmpty());
        QCOMPARE(dashboard->greeting()->text(), u"Hola, Ana"_s);
        // Her avatar, stored before this login, shows.
        QVERIFY(dashboard->avatar()->hasImage());

        // Logout: the login screen at once; name, e-mail and avatar stay in the session.
        QTest::mouseClick(dashboard->logoutButton(), Qt::LeftButton);
        QVERIFY(rootChanged.wait(10000));
        QVERIFY(shows<LoginView>(app));
        QVERIFY(!app.splash());
        QVERIFY(app.window()->findChildren<CrossFade *>().isEmpty());
        // The keyboard starts again on the login screen: its first field has the focus.
        QWidget *focused = app.window()->focusWidget();
        QVERIFY(focused && app.root()->isAncestorOf(focused));
        QCOMPARE(focused->window(), app.window());
        QCOMPARE(session.userId(), 0);
        QCOMPARE(session.userNombre(), u"Ana"_s);
        QCOMPARE(session.userEmail(), u"ana@example.com"_s);
        QCOMPARE(session.userAvatar(), TestImages::png(QSize(8, 8), Qt::blue));
        QCOMPARE(rootChanged.size(), 3);
        m_served.server().setResponder(u"/api_login.php"_s, {});
    }

    void anotherNonZeroIdKeepsTheDashboard()
    {
        TarnovaApp app(quick);
        QSignalSpy rootChanged(&app, &TarnovaApp::rootChanged);
        app.start();
        QVERIFY(rootChanged.wait(10000));
        QWidget *dashboard = app.root();
        QVERIFY(qobject_cast<DashboardView *>(dashboard));
        SessionStore::instance().setUserId(m_served.userId() + 1);
        QTest::qWait(50);
        QCOMPARE(app.root(), dashboard);
        QCOMPARE(rootChanged.size(), 1);
    }

    void writesDuringTheSplashWaitForItsEnd()
    {
        m_served.forgetSession();
        TarnovaApp app(quick);
        QSignalSpy rootChanged(&app, &TarnovaApp::rootChanged);
        app.start();
        SessionStore::instance().setUserId(9);
        // Delivers the app's queued reaction to the write, but fires no timer: the splash
        // cannot have ended, however slow the machine.
        QCoreApplication::sendPostedEvents();
        QVERIFY(app.showSplash());
        QCOMPARE(rootChanged.size(), 0);
        // The choice is made from the id at the splash's end.
        QVERIFY(rootChanged.wait(10000));
        QVERIFY(shows<DashboardView>(app));
    }

private:
    ServedSession m_served;
};

QTEST_MAIN(TestTarnovaApp)
#include "tst_tarnovaapp.moc"
