// The desktop's notifications over a private session bus with a notification server of the
// test's own: what a notification carries, that a click on one of ours (and only ours) is
// told, that closeAll() closes ours, and that without a server or without a bus nothing breaks
// and nothing is logged.
#include "NotificationServer.h"
#include "PrivateSessionBus.h"
#include "core/DesktopNotifier.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class tst_DesktopNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void notificationCarriesTheApp();
    void clickOnOursIsTold();
    void closeAllClosesOurs();
    void withoutServerNothingHappens();
    void withoutBusNothingHappens();
    void withoutSessionNothingHappens();

private:
    // A server and a notifier, each on a connection of its own.
    bool serve();

    PrivateSessionBus m_bus;
    int m_connections = 0;
    std::unique_ptr<NotificationServer> m_server;
    std::unique_ptr<DesktopNotifier> m_notifier;
};

void tst_DesktopNotifier::initTestCase()
{
    if (!m_bus.start()) {
        if (PrivateSessionBus::mustRun())
            QFAIL(m_bus.failure());
        QSKIP(m_bus.failure());
    }
}

bool tst_DesktopNotifier::serve()
{
    m_notifier.reset();
    m_server
        = std::make_unique<NotificationServer>(m_bus.connect(u"server-%1"_s.arg(++m_connections)));
    m_notifier = std::make_unique<DesktopNotifier>(m_bus.connect(u"app-%1"_s.arg(++m_connections)));
    return m_server->isRegistered();
}

void tst_DesktopNotifier::cleanup()
{
    m_notifier.reset();
    m_server.reset();
}

void tst_DesktopNotifier::init()
{
    // Nothing the notifier does may log, with or without a server.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void tst_DesktopNotifier::notificationCarriesTheApp()
{
    QVERIFY(serve());
    NotificationServer &server = *m_server;
    DesktopNotifier &notifier = *m_notifier;
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    notifier.notify(u"Tarnovela"_s, u"Tu paquete <b>A&B</b> fue entregado"_s);
    QVERIFY(answered.wait(5000));
    QCOMPARE(server.calls().size(), 1);
    const NotificationServer::Call call = server.calls().at(0);
    QCOMPARE(answered.at(0).at(0).toUInt(), call.id);
    QCOMPARE(call.appName, u"Tarnovela"_s);
    QCOMPARE(call.appIcon, u"com.tarnovela.Tarnovela"_s);
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.summary, u"Tarnovela"_s);
    // A server that reads markup shows the text as it is.
    QCOMPARE(call.body, u"Tu paquete &lt;b&gt;A&amp;B&lt;/b&gt; fue entregado"_s);
    QCOMPARE(call.actions.size(), 2);
    QCOMPARE(call.actions.at(0), u"default"_s);
    QCOMPARE(call.hints.value(u"desktop-entry"_s).toString(), u"com.tarnovela.Tarnovela"_s);
    QCOMPARE(notifier.openCount(), 1);
}

void tst_DesktopNotifier::clickOnOursIsTold()
{
    QVERIFY(serve());
    NotificationServer &server = *m_server;
    DesktopNotifier &notifier = *m_notifier;
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    notifier.notify(u"Tarnovela"_s, u"uno"_s);
    QVERIFY(answered.wait(5000));
    const uint ours = server.calls().at(0).id;

    // Another app's notification, and another action of ours, are not a click on ours.
    server.invoke(ours + 100);
    Q_EMIT server.ActionInvoked(ours, u"otra"_s);
    // Ours: told once, and once it is closed a late signal of the same id is not.
    server.invoke(ours);
    QVERIFY(activated.wait(5000));
    QTRY_COMPARE(notifier.openCount(), 0);
    server.invoke(ours);
    notifier.notify(u"Tarnovela"_s, u"dos"_s);
    QTRY_COMPARE(answered.size(), 2); // every signal before this answer has been handled
    QCOMPARE(activated.size(), 1);
}

void tst_DesktopNotifier::closeAllClosesOurs()
{
    QVERIFY(serve());
    NotificationServer &server = *m_server;
    DesktopNotifier &notifier = *m_notifier;
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    notifier.notify(u"Tarnovela"_s, u"uno"_s);
    notifier.notify(u"Tarnovela"_s, u"dos"_s);
    QTRY_COMPARE(answered.size(), 2);
    notifier.closeAll();
    QTRY_COMPARE(server.closed().size(), 2);
    QCOMPARE(notifier.openCount(), 0);

    // One still on its way when all are closed is closed once the server has shown it.
    server.clear();
    notifier.notify(u"Tarnovela"_s, u"tres"_s);
    notifier.closeAll();
    QTRY_COMPARE(answered.size(), 3);
    QTRY_COMPARE(server.closed().size(), 1);
    QCOMPARE(server.closed().at(0), server.calls().at(0).id);
    QCOMPARE(notifier.openCount(), 0);
}

void tst_DesktopNotifier::withoutServerNothingHappens()
{
    DesktopNotifier notifier(m_bus.connect(u"app-%1"_s.arg(++m_connections)));
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    notifier.notify(u"Tarnovela"_s, u"uno"_s);
    QVERIFY(answered.wait(5000));
    QCOMPARE(answered.at(0).at(0).toUInt(), 0u);
    QCOMPARE(notifier.openCount(), 0);
    notifier.closeAll();
    QCOMPARE(activated.size(), 0);
}

void tst_DesktopNotifier::withoutBusNothingHappens()
{
    // A bus address where nothing listens, as on a machine without a desktop session.
    DesktopNotifier notifier(
        QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"nowhere"_s));
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    notifier.notify(u"Tarnovela"_s, u"uno"_s);
    notifier.closeAll();
    QTest::qWait(50);
    QCOMPARE(answered.size(), 0);
    QCOMPARE(notifier.openCount(), 0);
}

void tst_DesktopNotifier::withoutSessionNothingHappens()
{
    // No session bus at all: nothing in the environment names one. Nothing before this test
    // asked for the session bus, which Qt looks for once per process.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    DesktopNotifier notifier;
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);
    notifier.notify(u"Tarnovela"_s, u"uno"_s);
    notifier.closeAll();
    QTest::qWait(50);
    QCOMPARE(answered.size(), 0);
    QCOMPARE(notifier.openCount(), 0);
}

QTEST_GUILESS_MAIN(tst_DesktopNotifier)
#include "tst_desktopnotifier.moc"
