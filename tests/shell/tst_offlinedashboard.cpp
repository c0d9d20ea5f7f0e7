// The last dashboard kept for offline use, through the app's screens: a launch with the service
// down shows it with the line that says since when, failed loads keep what is shown, a 401, a
// logout and another customer's login delete it; and the dashboard's refresh triggers, which
// never send a second load while one is in flight.
#include "ServedSession.h"
#include "core/DashboardLoader.h"
#include "core/KeptDashboard.h"
#include "core/SessionStore.h"
#include "shell/PhoneWindow.h"
#include "shell/TarnovaApp.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "ui/Text.h"
#include "views/account/LoginView.h"
#include "views/dashboard/DashboardRefresh.h"
#include "views/dashboard/DashboardView.h"

#include "core/NetworkSession.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = ServedSession::Reply;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

namespace {

const TarnovaApp::Timeline quick{100ms, 250ms, 30ms};

QByteArray dashboardJson(int paquetes, int cotizaciones)
{
    QJsonArray p;
    for (int i = 1; i <= paquetes; ++i)
        p.append(QJsonObject{{u"tracking"_s, u"TRK%1"_s.arg(i)},
                             {u"descripcion"_s, u"Caja %1"_s.arg(i)},
                             {u"estado"_s, u"recibido"_s}});
    QJsonArray c;
    for (int i = 1; i <= cotizaciones; ++i)
        c.append(QJsonObject{{u"origen"_s, u"Origen %1"_s.arg(i)},
                             {u"descripcion"_s, u"Laptop %1"_s.arg(i)},
                             {u"estado"_s, u"pendiente"_s}});
    return QJsonDocument(
               QJsonObject{{u"status"_s, u"success"_s}, {u"paquetes"_s, p}, {u"cotizaciones"_s, c}})
        .toJson(QJsonDocument::Compact);
}

// The texts a user sees under root, in the widget tree's order.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const Text *text : root->findChildren<Text *>()) {
        if (text->isVisibleTo(root) && !text->text().isEmpty())
            texts.append(text->text());
    }
    return texts;
}

// The offline line under the greeting, or an empty text while there is none.
QString offlineLine(const QWidget *root)
{
    for (const QString &text : shownTexts(root)) {
        if (text.startsWith(u"Sin conexión"_s))
            return text;
    }
    return {};
}

// A control a user finds by its label or its accessible name.
template <typename W = QAbstractButton>
W *control(const QWidget *root, const QString &name)
{
    for (W *widget : root->findChildren<W *>()) {
        if (!widget->isVisibleTo(root))
            continue;
        if (widget->accessibleName() == name)
            return widget;
        if constexpr (std::is_same_v<W, QAbstractButton>) {
            if (widget->text() == name)
                return widget;
        } else if constexpr (std::is_same_v<W, QLineEdit>) {
            if (widget->placeholderText() == name)
                return widget;
        }
    }
    return nullptr;
}

// The rows of the list a pushed history screen shows.
QStringList rows(const QWidget *screen)
{
    QStringList texts;
    const auto *list = screen->findChild<QAbstractItemView *>();
    for (int row = 0; list && row < list->model()->rowCount(); ++row)
        texts.append(list->model()->index(row, 0).data().toString());
    return texts;
}

QString hhmm(const QDateTime &time)
{
    return time.toLocalTime().toString(u"HH:mm"_s);
}

} // namespace

class TestOfflineDashboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_served.start()); }
    void init()
    {
        m_served.newUser();
        ApiClient::setBaseUrlOverride(m_served.server().baseUrl());
    }
    void cleanup()
    {
        DashboardRefresh::setBackgroundLimitOverride(std::nullopt);
        NetworkSession::setDefaultTimeoutOverride(std::nullopt);
    }

    void launchWithTheServiceDownShowsTheKeptData()
    {
        const qint64 id = m_served.userId();
        const QDateTime fiveAfterTwo(QDate::currentDate(), QTime(14, 5));
        {
            // What an earlier run kept.
            KeptDashboard earlier(KeptDashboard::instance().filePath());
            earlier.keep(
                id, {*JsonRecord::decode<DashboardResponse>(dashboardJson(60, 4)), fiveAfterTwo});
        }
        ApiClient::setBaseUrlOverride(TestHttpServer::closedPortUrl());

        TarnovaApp app(quick);
        QSignalSpy rootChanged(&app, &TarnovaApp::rootChanged);
        app.start();
        QVERIFY(rootChanged.wait(10000));
        auto *dashboard = qobject_cast<DashboardView *>(app.root());
        QVERIFY(dashboard);
        // At once, before the load has failed: the counts and the first cards of the kept reply.
        QStringList texts = shownTexts(dashboard);
        QVERIFY2(texts.contains(u"60"_s) && texts.contains(u"4"_s), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(u"Tracking: TRK3"_s));
        QVERIFY(!texts.contains(u"Tracking: TRK4"_s));
        QVERIFY(texts.contains(u"Origen: Origen 1"_s));

        // The load fails; the data stays and the line says since when.
        QTRY_COMPARE(offlineLine(dashboard), u"Sin conexión · datos de las 14:05"_s);
        QVERIFY(shownTexts(dashboard).contains(u"Tracking: TRK1"_s));

        // Both lists show it too.
        QTest::mouseClick(control(dashboard, u"Ver todos"_s), Qt::LeftButton);
        QWidget *paquetes = dashboard->findChild<NavigationStack *>()->top();
        QCOMPARE(rows(paquetes).size(), 60);
        QVERIFY(rows(paquetes).first().contains(u"TRK1"_s));
        dashboard->findChild<NavigationStack *>()->pop();
        QTest::mouseClick(control(dashboard, u"Ver todas"_s), Qt::LeftButton);
        QWidget *cotizaciones = dashboard->findChild<NavigationStack *>()->top();
        QCOMPARE(rows(cotizaciones).size(), 4);
        QVERIFY(rows(cotizaciones).first().contains(u"Laptop 1"_s));
    }

    void aLoadWithoutAReplyKeepsTheData_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("busy") << Reply{503, R"({"status":"error","message":"Ocupado"})"};
        QTest::newRow("internal error") << Reply{500, R"({"status":"error","paquetes":[]})"};
        QTest::newRow("dropped") << Reply::drop();
        QTest::newRow("silent") << Reply::silence();
    }
    void aLoadWithoutAReplyKeepsTheData()
    {
        QFETCH(Reply, reply);
        NetworkSession::setDefaultTimeoutOverride(300ms);
        m_served.serve({200, dashboardJson(5, 2)});
        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.resize(390, 844);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(applied.wait(20000));
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(offlineLine(&view), QString());

        m_served.serve(reply);
        m_served.serve(reply); // a dropped request may be sent again
        QTest::keyClick(&view, Qt::Key_F5);
        QVERIFY(applied.wait(20000));
        const QStringList texts = shownTexts(&view);
        QVERIFY(texts.contains(u"5"_s) && texts.contains(u"2"_s));
        QVERIFY(texts.contains(u"Tracking: TRK3"_s));
        const QString line = offlineLine(&view);
        QVERIFY2(line == u"Sin conexión · datos de las "_s + hhmm(before)
                     || line == u"Sin conexión · datos de las "_s + hhmm(after),
                 qPrintable(line));

        // The next reply replaces the data, and the line goes.
        m_served.server().setDefaultResponder([](const TestHttpServer::Request &) {
            return Reply{200, dashboardJson(1, 0)};
        });
        QTRY_VERIFY([&] {
            QTest::keyClick(&view, Qt::Key_F5);
            return offlineLine(&view).isEmpty();
        }());
        QVERIFY(shownTexts(&view).contains(u"1"_s));
        QVERIFY(!shownTexts(&view).contains(u"Tracking: TRK2"_s));
    }

    void aFirstLoadWithoutAReplySaysSo()
    {
        ApiClient::setBaseUrlOverride(TestHttpServer::closedPortUrl());
        DashboardView view;
        view.resize(390, 844);
        view.show();
        QTRY_COMPARE(offlineLine(&view), u"Sin conexión"_s);
    }

    void a401SignsOutAndDeletesTheKeptData()
    {
        const QString file = KeptDashboard::instance().filePath();
        m_served.serve({200, dashboardJson(3, 1)});
        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.resize(390, 844);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QVERIFY(applied.wait(20000));
        QTRY_VERIFY(QFile::exists(file));
        // Its owner's only.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(file) & others, QFile::Permissions());

        m_served.serve({401, R"({"status":"error"})"});
        QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(SessionStore::instance().userId(), 0);
        KeptDashboard::instance().waitForWrites();
        QVERIFY(!QFile::exists(file));
    }

    void logoutDeletesTheKeptData()
    {
        const QString file = KeptDashboard::instance().filePath();
        m_served.serve({200, dashboardJson(3, 1)});
        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.resize(390, 844);
        view.show();
        QVERIFY(applied.wait(20000));
        QTRY_VERIFY(QFile::exists(file));

        QTest::mouseClick(control(&view, u"Cerrar sesión"_s), Qt::LeftButton);
        KeptDashboard::instance().waitForWrites();
        QVERIFY(!QFile::exists(file));
    }

    void aReplyAfterLogoutIsNotKept()
    {
        const QString file = KeptDashboard::instance().filePath();
        m_served.serve(Reply{200, dashboardJson(3, 1)}.after(300ms));
        DashboardView view;
        view.resize(390, 844);
        view.show();
        QTRY_COMPARE(m_served.requests().size(), 1);
        QTest::mouseClick(control(&view, u"Cerrar sesión"_s), Qt::LeftButton);
        // The reply still comes; the loader hears of it, and keeps nothing.
        auto *loader = view.findChild<DashboardLoader *>();
        QTRY_VERIFY(!loader->isLoading());
        KeptDashboard::instance().waitForWrites();
        QVERIFY(!QFile::exists(file));
    }

    void anotherCustomersLoginDeletesTheKeptData()
    {
        const QString file = KeptDashboard::instance().filePath();
        const qint64 first = m_served.userId();
        SessionStore::instance().setUserId(0);
        {
            // What the first customer's last run kept, though nobody is logged in now.
            KeptDashboard earlier(file);
            earlier.keep(first, {*JsonRecord::decode<DashboardResponse>(dashboardJson(2, 0)),
                                 QDateTime::currentDateTimeUtc()});
        }
        QVERIFY(QFile::exists(file));

        const qint64 other = first + 1000;
        m_served.server().enqueue(u"/api_login.php"_s,
                                  {200, QJsonDocument(QJsonObject{{u"status"_s, u"success"_s},
                                                                  {u"id"_s, QString::number(other)},
                                                                  {u"nombre"_s, u"Beatriz"_s}})
                                            .toJson()});
        LoginView login;
        login.resize(390, 844);
        login.show();
        QTest::keyClicks(control<QLineEdit>(&login, u"Correo Electrónico"_s), u"b@example.com"_s);
        QTest::keyClicks(control<QLineEdit>(&login, u"Contraseña"_s), u"secreto"_s);
        QTest::mouseClick(control(&login, u"Iniciar Sesión"_s), Qt::LeftButton);
        QTRY_COMPARE(SessionStore::instance().userId(), other);
        KeptDashboard::instance().waitForWrites();
        QVERIFY(!QFile::exists(file));
    }

    void refreshKeysReloadTheScreenOnShow_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("dashboard, F5") << QString() << int(Qt::Key_F5) << int(Qt::NoModifier);
        QTest::newRow("dashboard, Ctrl+R")
            << QString() << int(Qt::Key_R) << int(Qt::ControlModifier);
        QTest::newRow("dashboard, Ctrl+R while typing a tracking number")
            << u"Número de tracking"_s << int(Qt::Key_R) << int(Qt::ControlModifier);
        QTest::newRow("packages, F5") << u"Ver todos"_s << int(Qt::Key_F5) << int(Qt::NoModifier);
        QTest::newRow("quotes, Ctrl+R")
            << u"Ver todas"_s << int(Qt::Key_R) << int(Qt::ControlModifier);
    }
    void refreshKeysReloadTheScreenOnShow()
    {
        QFETCH(QString, link);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        m_served.server().setDefaultResponder([](const TestHttpServer::Request &) {
            return Reply{200, dashboardJson(2, 2)}.after(400ms);
        });
        DashboardView view;
        view.resize(390, 844);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_COMPARE(m_served.requests().size(), 1);
        // The screen on show, and where the keys go.
        QWidget *shown = &view;
        QWidget *keys = &view;
        auto *field = control<QLineEdit>(&view, link);
        if (field) {
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(field, u"1Z9"_s);
            QVERIFY(field->hasFocus());
            keys = field;
        } else if (!link.isEmpty()) {
            QTRY_VERIFY(!view.findChild<DashboardLoader *>()->isLoading());
            QTest::mouseClick(control(&view, link), Qt::LeftButton);
            shown = keys = view.findChild<NavigationStack *>()->top();
            // Once the slide is over the list is the one screen on show.
            QTRY_VERIFY([&] {
                const QList<Screen *> screens = view.findChildren<Screen *>();
                return std::count_if(screens.cbegin(), screens.cend(),
                                     [](const Screen *s) { return s->isVisible(); })
                       == 1;
            }());
            QTRY_COMPARE(m_served.requests().size(), 2);
        }
        auto *loader = shown->findChild<DashboardLoader *>();
        QVERIFY(loader);
        QTRY_VERIFY(!loader->isLoading());
        const qsizetype before = m_served.requests().size();

        // One load per press, none while one is in flight.
        QTest::keyClick(keys, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(loader->isLoading());
        QTest::keyClick(keys, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::keyClick(keys, Qt::Key_F5);
        QTRY_VERIFY(!loader->isLoading());
        QCOMPARE(m_served.requests().size(), before + 1);
        QTest::keyClick(keys, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(m_served.requests().size(), before + 2);
        if (field)
            QCOMPARE(field->text(), u"1Z9"_s);
        // The dashboard under a list does not reload with it.
        if (shown != &view)
            QVERIFY(!view.findChild<DashboardLoader *>()->isLoading());
    }

    void activationAfterTheBackgroundReloads_data()
    {
        QTest::addColumn<std::chrono::milliseconds>("limit");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("in the background longer than the limit") << 0ms << true;
        QTest::newRow("a moment in the background") << 60000ms << false;
    }
    void activationAfterTheBackgroundReloads()
    {
        QFETCH(std::chrono::milliseconds, limit);
        QFETCH(bool, reloads);
        DashboardRefresh::setBackgroundLimitOverride(limit);
        m_served.server().setDefaultResponder([](const TestHttpServer::Request &) {
            return Reply{200, dashboardJson(1, 1)};
        });
        DashboardView view;
        view.resize(390, 844);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto *loader = view.findChild<DashboardLoader *>();
        QTRY_VERIFY(!loader->isLoading());
        QSignalSpy started(loader, &DashboardLoader::started);

        QWidget elsewhere;
        elsewhere.resize(200, 200);
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_VERIFY(!view.isActiveWindow());
        view.activateWindow();
        QTRY_VERIFY(view.isActiveWindow());
        QCOMPARE(started.size(), reloads ? 1 : 0);
    }

private:
    ServedSession m_served;
};

QTEST_MAIN(TestOfflineDashboard)
#include "tst_offlinedashboard.moc"
