// The poll for news of the signed-in customer against a loopback peer: a cursor-only ask at
// sign-in, then asks from the cursor with its tag; changes are told once and only from a
// cursor; failures keep the cursor; one ask at a time; a 401 signs out; a sign-out stops the
// asks and a late reply is dropped.
#include "TestHttpServer.h"
#include "core/ApiClient.h"
#include "core/NovedadesPoller.h"
#include "core/SessionStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

namespace {

constexpr auto shortInterval = 150ms;

QByteArray feed(qint64 cursor, const QByteArray &novedades = "[]", bool mas = false)
{
    return R"({"status":"success","cursor":)" + QByteArray::number(cursor) + R"(,"mas":)"
           + (mas ? "true" : "false") + R"(,"novedades":)" + novedades + '}';
}

QByteArray change(qint64 id, const char *tracking, const char *estado)
{
    return R"({"id":)" + QByteArray::number(id) + R"(,"tracking":")" + tracking
           + R"(","descripcion":"Caja","estado":")" + estado
           + R"(","fecha":"2026-03-14T14:30:00Z"})";
}

} // namespace

class tst_NovedadesPoller : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startsFromNowThenAsksFromTheCursor();
    void failuresKeepTheCursor_data();
    void failuresKeepTheCursor();
    void oneAskAtATime();
    void unauthorizedSignsOut();
    void signOutStopsAndDropsLateReply();
    void moreFollowAtOnce();

private:
    // The asks that reached the feed, oldest first.
    QList<TestHttpServer::Request> asks() const;
    bool waitForAsks(qsizetype count);

    std::unique_ptr<TestHttpServer> m_server;
};

void tst_NovedadesPoller::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    NovedadesPoller::setIntervalOverride(shortInterval);
}

void tst_NovedadesPoller::init()
{
    m_server = std::make_unique<TestHttpServer>();
    ApiClient::setBaseUrlOverride(m_server->baseUrl());
    SessionStore::instance().setUserId(0);
}

void tst_NovedadesPoller::cleanup()
{
    SessionStore::instance().setUserId(0);
    QTRY_COMPARE(ApiClient::unfinishedCount(), 0);
    m_server.reset();
    QFile::remove(SessionStore::instance().filePath());
}

void tst_NovedadesPoller::cleanupTestCase()
{
    ApiClient::setBaseUrlOverride(std::nullopt);
    NovedadesPoller::setIntervalOverride(std::nullopt);
}

QList<TestHttpServer::Request> tst_NovedadesPoller::asks() const
{
    QList<TestHttpServer::Request> list;
    for (const TestHttpServer::Request &request : m_server->requests()) {
        if (request.pathOnly() == "/api_novedades.php")
            list.append(request);
    }
    return list;
}

bool tst_NovedadesPoller::waitForAsks(qsizetype count)
{
    return QTest::qWaitFor([&] { return asks().size() >= count; }, 10'000);
}

void tst_NovedadesPoller::startsFromNowThenAsksFromTheCursor()
{
    QByteArrayList served;
    m_server->setResponder(u"/api_novedades.php"_s, [&](const TestHttpServer::Request &request) {
        served.append(request.path);
        if (!request.path.contains("desde="))
            return Reply{200, feed(7, "[" + change(6, "OLD", "entregado") + "]")};
        if (request.path.endsWith("desde=7"))
            return Reply{
                200,
                feed(9, "[" + change(8, "1Z9", "en tránsito") + "," + change(9, "1Z9", "entregado")
                            + ","
                            // told already, or past the cursor: not told
                            + change(7, "1Z9", "recibido") + "," + change(12, "1Z9", "x") + "]")};
        return Reply{304};
    });
    NovedadesPoller poller;
    QSignalSpy told(&poller, &NovedadesPoller::novedades);
    QSignalSpy polled(&poller, &NovedadesPoller::polled);
    QVERIFY(!poller.cursor());
    QVERIFY(asks().isEmpty()); // nobody signed in

    SessionStore::instance().setUserId(42);
    QVERIFY(polled.wait(5000));
    // The first ask has no cursor and no tag; whatever it lists is the past.
    QCOMPARE(asks().at(0).path, "/api_novedades.php");
    QVERIFY(!asks().at(0).hasHeader("If-None-Match"));
    QCOMPARE(poller.cursor(), std::optional<qint64>(7));
    QCOMPARE(told.size(), 0);

    QVERIFY(QTest::qWaitFor([&] { return told.size() == 1; }, 5000));
    const auto changes = told.at(0).at(0).value<QList<NovedadesResponse::Novedad>>();
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0).estado, u"en tránsito"_s);
    QCOMPARE(changes.at(1).estado, u"entregado"_s);
    QCOMPARE(asks().at(1).path, "/api_novedades.php?desde=7");
    QCOMPARE(asks().at(1).header("If-None-Match"), "\"7\"");
    QCOMPARE(poller.cursor(), std::optional<qint64>(9));

    // Idle: 304, nothing told, the cursor stays and the tag goes along.
    QVERIFY(waitForAsks(4));
    QCOMPARE(asks().at(3).header("If-None-Match"), "\"9\"");
    QCOMPARE(told.size(), 1);
    QCOMPARE(poller.cursor(), std::optional<qint64>(9));
}

void tst_NovedadesPoller::failuresKeepTheCursor_data()
{
    QTest::addColumn<Reply>("failure");
    QTest::newRow("server error") << Reply{503, R"({"status":"error","message":"x"})"};
    QTest::newRow("no reply") << Reply::drop();
    QTest::newRow("not json") << Reply{200, "<html>"};
    QTest::newRow("negative cursor") << Reply{200, feed(-1)};
    QTest::newRow("no cursor") << Reply{200, R"({"status":"success","novedades":[]})"};
}

void tst_NovedadesPoller::failuresKeepTheCursor()
{
    QFETCH(Reply, failure);
    m_server->enqueue(u"/api_novedades.php"_s, Reply{200, feed(5)});
    m_server->enqueue(u"/api_novedades.php"_s, failure);
    m_server->setResponder(u"/api_novedades.php"_s, [](const TestHttpServer::Request &) {
        return Reply{200, feed(6, "[" + change(6, "1Z", "entregado") + "]")};
    });
    SessionStore::instance().setUserId(43);
    NovedadesPoller poller;
    QSignalSpy told(&poller, &NovedadesPoller::novedades);
    QVERIFY(QTest::qWaitFor([&] { return told.size() == 1; }, 5000));
    // The ask after the failure starts from the same cursor, and the change is told once.
    const QList<TestHttpServer::Request> list = asks();
    QCOMPARE(list.constLast().path, "/api_novedades.php?desde=5");
    QCOMPARE(poller.cursor(), std::optional<qint64>(6));
    QCOMPARE(SessionStore::instance().userId(), 43);
}

void tst_NovedadesPoller::oneAskAtATime()
{
    // Each reply takes several intervals: the intervals that pass meanwhile ask nothing.
    m_server->setResponder(u"/api_novedades.php"_s, [](const TestHttpServer::Request &) {
        return Reply{200, feed(1)}.after(shortInterval * 3);
    });
    SessionStore::instance().setUserId(44);
    NovedadesPoller poller;
    QSignalSpy polled(&poller, &NovedadesPoller::polled);
    // How many asks were out as each one arrived.
    qsizetype mostOut = 0;
    QObject watch;
    connect(m_server.get(), &TestHttpServer::requestReceived, &watch,
            [&] { mostOut = std::max(mostOut, asks().size() - polled.size()); });
    QVERIFY(QTest::qWaitFor([&] { return polled.size() >= 2; }, 10'000));
    QCOMPARE(mostOut, 1);
}

void tst_NovedadesPoller::unauthorizedSignsOut()
{
    m_server->enqueue(u"/api_novedades.php"_s, Reply{200, feed(3)});
    m_server->setResponder(u"/api_novedades.php"_s, [](const TestHttpServer::Request &) {
        return Reply{401, R"({"status":"error","message":"Inicia sesión para continuar"})"};
    });
    SessionStore::instance().setUserId(45);
    NovedadesPoller poller;
    QTRY_COMPARE(SessionStore::instance().userId(), 0);
    const qsizetype asked = asks().size();
    QCOMPARE(asked, 2);
    // Signed out: no more asks, and the cursor is forgotten.
    QTest::qWait(int(shortInterval.count()) * 3);
    QCOMPARE(asks().size(), asked);
    QVERIFY(!poller.cursor());
}

void tst_NovedadesPoller::signOutStopsAndDropsLateReply()
{
    m_server->enqueue(u"/api_novedades.php"_s, Reply{200, feed(3)});
    m_server->setResponder(u"/api_novedades.php"_s, [](const TestHttpServer::Request &) {
        return Reply{200, feed(4, "[" + change(4, "1Z", "entregado") + "]")}.after(300ms);
    });
    SessionStore::instance().setUserId(46);
    NovedadesPoller poller;
    QSignalSpy told(&poller, &NovedadesPoller::novedades);
    QVERIFY(waitForAsks(2)); // the ask from the cursor is out, its reply slow
    SessionStore::instance().setUserId(0);
    QTRY_COMPARE(ApiClient::unfinishedCount(), 0);
    QTest::qWait(int(shortInterval.count()) * 3);
    QCOMPARE(told.size(), 0);
    QCOMPARE(asks().size(), 2);

    // The next customer starts from now, with an ask of his own.
    m_server->enqueue(u"/api_novedades.php"_s, Reply{200, feed(20)});
    SessionStore::instance().setUserId(47);
    QVERIFY(waitForAsks(3));
    QVERIFY(!asks().at(2).path.contains("desde"));
    QTRY_COMPARE(poller.cursor(), std::optional<qint64>(20));
    QCOMPARE(told.size(), 0);
}

void tst_NovedadesPoller::moreFollowAtOnce()
{
    NovedadesPoller::setIntervalOverride(1h);
    m_server->enqueue(u"/api_novedades.php"_s, Reply{200, feed(0)});
    m_server->enqueue(u"/api_novedades.php"_s,
                      Reply{200, feed(1, "[" + change(1, "A", "entregado") + "]", true)});
    m_server->enqueue(u"/api_novedades.php"_s,
                      Reply{200, feed(2, "[" + change(2, "B", "entregado") + "]")});
    SessionStore::instance().setUserId(48);
    NovedadesPoller poller;
    QSignalSpy told(&poller, &NovedadesPoller::novedades);
    NovedadesPoller::setIntervalOverride(shortInterval);
    QTRY_COMPARE(poller.cursor(), std::optional<qint64>(0));
    // An interval is an hour here: after this ask, only a reply that says more follow asks
    // again before it.
    poller.pollNow();
    QTRY_COMPARE(told.size(), 2);
    QCOMPARE(asks().size(), 3);
    QCOMPARE(asks().at(2).path, "/api_novedades.php?desde=1");
    QCOMPARE(poller.cursor(), std::optional<qint64>(2));
}

QTEST_GUILESS_MAIN(tst_NovedadesPoller)
#include "tst_novedadespoller.moc"
