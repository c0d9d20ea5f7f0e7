// ApiClient against a loopback peer: what goes on the wire, and what reaches the completion.
#include "CallbackRecorder.h"
#include "TestHttpServer.h"
#include "core/ApiClient.h"
#include "core/NetworkSession.h"
#include "core/SessionStore.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

using Reply = TestHttpServer::Reply;
using StandardResult = CallbackRecorder<std::optional<StandardResponse>>;
using DashboardResult = CallbackRecorder<std::optional<DashboardResponse>>;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

namespace {

// A loopback port on which nothing listens: bound for a moment, then released.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs the event loop until no request of the client is out any more: no completion can come
// after that, so a count of completions then is final.
bool nothingOut()
{
    return QTest::qWaitFor([] { return ApiClient::unfinishedCount() == 0; }, 20'000);
}

} // namespace

class TestApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_server.isListening());
    }
    void init()
    {
        ApiClient::setBaseUrlOverride(m_server.baseUrl());
        ApiClient::setPostTimeoutOverride(std::nullopt);
        NetworkSession::setDefaultTimeoutOverride(std::nullopt);
        m_server.clearRequests();
    }
    void cleanupTestCase() { ApiClient::setBaseUrlOverride(std::nullopt); }

    void defaultTimeoutsAreSixtySeconds()
    {
        QCOMPARE(ApiClient::postTimeout(), std::chrono::milliseconds(60s));
        QCOMPARE(NetworkSession::defaultTimeout(), std::chrono::milliseconds(60s));
    }

    void postDeliversByBody_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QString>("status");

        QTest::newRow("200 valid")
            << Reply{200, R"({"status":"success","message":"ok"})"} << true << u"success"_s;
        QTest::newRow("500 valid body")
            << Reply{500, R"({"status":"error"})"} << true << u"error"_s;
        QTest::newRow("404 valid body") << Reply{404, R"({"status":"nf"})"} << true << u"nf"_s;
        for (int status : {201, 400, 401, 403, 409, 413, 418, 422, 429, 502, 503}) {
            QTest::addRow("%d valid body", status)
                << Reply{status, R"({"status":"error"})"} << true << u"error"_s;
        }
        QTest::newRow("empty object") << Reply{200, "{}"} << true << QString();
        QTest::newRow("all null") << Reply{200, R"({"status":null,"message":null})"} << true
                                  << QString();
        QTest::newRow("unlisted keys") << Reply{200, R"({"x":[1],"status":"s"})"} << true << u"s"_s;
        QTest::newRow("200 empty body") << Reply{200, {}} << false << QString();
        QTest::newRow("500 empty body") << Reply{500, {}} << false << QString();
        QTest::newRow("plain text") << Reply{200, "Internal error"} << false << QString();
        QTest::newRow("json array")
            << Reply{200, R"([{"status":"success"}])"} << false << QString();
        QTest::newRow("json string") << Reply{200, R"("success")"} << false << QString();
        QTest::newRow("wrong type") << Reply{200, R"({"status":1})"} << false << QString();
        QTest::newRow("html") << Reply{200, "<html></html>"}.withHeader("Content-Type", "text/html")
                              << false << QString();
        QTest::newRow("delayed") << Reply{200, R"({"status":"late"})"}.after(300ms) << true
                                 << u"late"_s;
        QTest::newRow("dropped") << Reply::drop() << false << QString();
        QTest::newRow("dropped later") << Reply::drop(200ms) << false << QString();
        QTest::newRow("truncated")
            << Reply::truncated(200, R"({"status":"success"})") << false << QString();
    }
    void postDeliversByBody()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, delivered);
        QFETCH(QString, status);
        m_server.setDefaultResponder([reply](const TestHttpServer::Request &) { return reply; });

        StandardResult done;
        ApiClient().post<StandardResponse>(u"api_cotizar.php"_s, RecuperarRequest{u"a@b.pa"_s},
                                           done.callback());
        QVERIFY(done.waitForCount(1));
        QVERIFY(nothingOut());
        QCOMPARE(done.count(), 1);
        QVERIFY(done.allOnMainThread());
        QCOMPARE(done.last().has_value(), delivered);
        if (delivered)
            QCOMPARE(done.last()->status.value_or(QString()), status);
        m_server.setDefaultResponder({});
    }

    void postSendsMethodHeadersAndBody()
    {
        m_server.enqueue({200, "{}"});
        StandardResult done;
        ApiClient().post<StandardResponse>(u"api_login.php"_s, LoginRequest{u"ana@x.pa"_s, u"pw"_s},
                                           done.callback());
        QVERIFY(done.waitForCount(1));
        QCOMPARE(m_server.requestCount(), 1);
        const TestHttpServer::Request request = m_server.requests().constFirst();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.path, "/api_login.php");
        QCOMPARE(request.headerCount("Content-Type"), 1);
        QCOMPARE(request.header("Content-Type"), "application/json");
        // Nothing of the client's own beyond the content type: no authorization, no cookies
        // before the service set any, no custom headers.
        for (const auto &[name, value] : request.headers) {
            const QByteArray lower = name.toLower();
            QVERIFY2(lower == "content-type" || lower == "content-length" || lower == "host"
                         || lower == "connection" || lower == "accept-encoding"
                         || lower == "accept-language" || lower == "user-agent",
                     name.constData());
        }
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body, (QJsonObject{{u"email"_s, u"ana@x.pa"_s}, {u"password"_s, u"pw"_s}}));
    }

    void dashboardIsPlainGet()
    {
        m_server.enqueue({200, R"({"paquetes":[]})"});
        DashboardResult done;
        ApiClient().fetchDashboard(7, done.callback());
        QVERIFY(done.waitForCount(1));
        const TestHttpServer::Request request = m_server.requests().constFirst();
        QCOMPARE(request.method, "GET");
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.hasHeader("Content-Type"));
        QVERIFY(request.header("Content-Length").toInt() == 0);
        QVERIFY(done.last());
        QVERIFY(done.last()->paquetes);
        QVERIFY(done.last()->paquetes->isEmpty());
    }

    void dashboardUrl_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("7") << qint64(7) << "/api_paquetes.php?user_id=7"_ba;
        QTest::newRow("-3") << qint64(-3) << "/api_paquetes.php?user_id=-3"_ba;
        QTest::newRow("0") << qint64(0) << "/api_paquetes.php?user_id=0"_ba;
        QTest::newRow("max") << std::numeric_limits<qint64>::max()
                             << "/api_paquetes.php?user_id=9223372036854775807"_ba;
        QTest::newRow("min") << std::numeric_limits<qint64>::min()
                             << "/api_paquetes.php?user_id=-9223372036854775808"_ba;
    }
    void dashboardUrl()
    {
        QFETCH(qint64, userId);
        QFETCH(QByteArray, path);
        m_server.enqueue({200, "{}"});
        DashboardResult done;
        ApiClient().fetchDashboard(userId, done.callback());
        QVERIFY(done.waitForCount(1));
        QCOMPARE(m_server.requests().constFirst().path, path);
    }

    void dashboardRejectsWrongTypes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("estado number in one cotizacion")
            << R"({"cotizaciones":[{"estado":"ok"},{"estado":3}]})"_ba << false;
        QTest::newRow("tracking number in one paquete")
            << R"({"paquetes":[{"tracking":"A1"},{"tracking":12}]})"_ba << false;
        QTest::newRow("paquetes object") << R"({"paquetes":{}})"_ba << false;
        QTest::newRow("paquete not object") << R"({"paquetes":["A1"]})"_ba << false;
        QTest::newRow("paquete without tracking")
            << R"({"paquetes":[{"estado":"En bodega"}]})"_ba << true;
    }
    void dashboardRejectsWrongTypes()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, delivered);
        m_server.enqueue({200, body});
        DashboardResult done;
        ApiClient().fetchDashboard(1, done.callback());
        QVERIFY(done.waitForCount(1));
        QCOMPARE(done.last().has_value(), delivered);
    }

    void unreachableHostCallsBackOnceWithNothing()
    {
        ApiClient::setBaseUrlOverride(u"http://127.0.0.1:%1/"_s.arg(closedPort()));
        StandardResult posted;
        DashboardResult fetched;
        ApiClient().post<StandardResponse>(u"api_auto.php"_s, AutoRequest{1, {}, {}, {}, {}},
                                           posted.callback());
        ApiClient().fetchDashboard(1, fetched.callback());
        QVERIFY(posted.waitForCount(1));
        QVERIFY(fetched.waitForCount(1));
        QVERIFY(nothingOut());
        QCOMPARE(posted.count(), 1);
        QCOMPARE(fetched.count(), 1);
        QVERIFY(posted.allOnMainThread());
        QVERIFY(fetched.allOnMainThread());
        QVERIFY(!posted.last());
        QVERIFY(!fetched.last());
    }

    // The POST ends on its own idle time-out, the GET on the session's default one; both are
    // shortened here, their 60-second defaults are checked above.
    void silenceEndsInNothingAfterTheTimeout_data()
    {
        QTest::addColumn<bool>("isPost");
        QTest::newRow("POST") << true;
        QTest::newRow("GET") << false;
    }
    void silenceEndsInNothingAfterTheTimeout()
    {
        QFETCH(bool, isPost);
        if (isPost)
            ApiClient::setPostTimeoutOverride(400ms);
        else
            NetworkSession::setDefaultTimeoutOverride(400ms);
        m_server.enqueue(Reply::silence());
        CallbackRecorder<bool> done;
        auto record = done.callback();
        QElapsedTimer clock;
        clock.start();
        if (isPost) {
            ApiClient().post<StandardResponse>(
                u"api_perfil.php"_s, PerfilRequest{1, {}, {}, {}, {}},
                [record](std::optional<StandardResponse> r) { record(r.has_value()); });
        } else {
            ApiClient().fetchDashboard(
                5, [record](std::optional<DashboardResponse> r) { record(r.has_value()); });
        }
        QVERIFY(m_server.waitForRequests(1));
        QVERIFY(done.waitForCount(1));
        QVERIFY(clock.elapsed() >= 350); // ended by the time-out (a coarse timer), not by the peer
        QVERIFY(nothingOut());
        QCOMPARE(done.count(), 1);
        QVERIFY(!done.last());
    }

    void twoSendsMakeTwoRequestsAndTwoCallbacks()
    {
        m_server.enqueue({200, R"({"status":"first"})"});
        m_server.enqueue({200, R"({"status":"second"})"});
        StandardResult done;
        const CotizacionRequest request{3,   u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s,
                                        2.5, 100,        u"ropa"_s};
        ApiClient().post<StandardResponse>(u"api_cotizar.php"_s, request, done.callback());
        ApiClient().post<StandardResponse>(u"api_cotizar.php"_s, request, done.callback());
        QVERIFY(done.waitForCount(2));
        QVERIFY(nothingOut());
        QCOMPARE(done.count(), 2);
        QCOMPARE(m_server.requestCount(), 2);
        QCOMPARE(m_server.requests().at(0).body, m_server.requests().at(1).body);
        QStringList statuses{done.at(0)->status.value_or(QString()),
                             done.at(1)->status.value_or(QString())};
        statuses.sort();
        QCOMPARE(statuses, (QStringList{u"first"_s, u"second"_s}));
    }

    void nonFinitePesoSendsNoBody_data()
    {
        QTest::addColumn<double>("peso");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }
    void nonFinitePesoSendsNoBody()
    {
        QFETCH(double, peso);
        m_server.enqueue({200, R"({"status":"error"})"});
        StandardResult done;
        ApiClient().post<StandardResponse>(
            u"api_cotizar.php"_s, CotizacionRequest{3, u"aereo"_s, u"o"_s, u"d"_s, peso, 1, u"x"_s},
            done.callback());
        QVERIFY(done.waitForCount(1));
        const TestHttpServer::Request request = m_server.requests().constFirst();
        QCOMPARE(request.method, "POST");
        QVERIFY(request.body.isEmpty());
        QCOMPARE(request.header("Content-Type"), "application/json");
        QVERIFY(done.last());
    }

    void userIdTypesOnTheWire()
    {
        m_server.setDefaultResponder([](const TestHttpServer::Request &) {
            return Reply{200, "{}"};
        });
        CallbackRecorder<std::optional<CasilleroResponse>> casillero;
        StandardResult autoDone;
        ApiClient().post<CasilleroResponse>(u"api_casillero.php"_s, CasilleroRequest{u"42"_s},
                                            casillero.callback());
        QVERIFY(casillero.waitForCount(1));
        ApiClient().post<StandardResponse>(
            u"api_auto.php"_s, AutoRequest{42, u"Toyota"_s, u"Hilux"_s, u"2020"_s, u"Copart"_s},
            autoDone.callback());
        QVERIFY(autoDone.waitForCount(1));
        m_server.setDefaultResponder({});
        const auto first = QJsonDocument::fromJson(m_server.requests().at(0).body).object();
        const auto second = QJsonDocument::fromJson(m_server.requests().at(1).body).object();
        QVERIFY(first.value(u"user_id"_s).isString());
        QCOMPARE(first.value(u"user_id"_s).toString(), u"42"_s);
        QVERIFY(second.value(u"user_id"_s).isDouble());
        QCOMPARE(second.value(u"user_id"_s).toInteger(), 42);
        QVERIFY(m_server.requests().at(1).body.contains("\"user_id\":42"));
    }

    void completionMayBeAnyCallable()
    {
        m_server.setDefaultResponder([](const TestHttpServer::Request &) {
            return Reply{200, R"({"nombre":"Ana"})"};
        });
        static int functionCalls = 0;
        functionCalls = 0;
        void (*function)(std::optional<LoginResponse>) = [](std::optional<LoginResponse> r) {
            functionCalls += r && r->nombre == u"Ana"_s;
        };
        int lambdaCalls = 0;
        const LoginRequest request{u"a"_s, u"b"_s};
        ApiClient().post<LoginResponse>(u"api_login.php"_s, request, function);
        ApiClient().post<LoginResponse>(
            u"api_login.php"_s, request,
            [&lambdaCalls](const std::optional<LoginResponse> &r) mutable noexcept {
                lambdaCalls += r.has_value();
            });
        std::function<void(std::optional<LoginResponse>)> wrapped
            = [&lambdaCalls](std::optional<LoginResponse> r) {
                  lambdaCalls += r.has_value();
              };
        ApiClient().post<LoginResponse>(u"api_login.php"_s, request, wrapped);
        QTRY_COMPARE(functionCalls + lambdaCalls, 3);
        m_server.setDefaultResponder({});
    }

    void redirectsOnlyToAllowedDestinations_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("same loopback peer") << "/elsewhere.php"_ba << true;
        QTest::newRow("cleartext elsewhere") << "http://example.com/api_login.php"_ba << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/x"_ba << false;
    }
    void redirectsOnlyToAllowedDestinations()
    {
        QFETCH(QByteArray, location);
        QFETCH(bool, delivered);
        m_server.enqueue(u"/api_login.php"_s, Reply{302}.withHeader("Location", location));
        m_server.enqueue(u"/elsewhere.php"_s, Reply{200, R"({"status":"moved"})"});
        CallbackRecorder<std::optional<LoginResponse>> done;
        ApiClient().post<LoginResponse>(u"api_login.php"_s, LoginRequest{u"a"_s, u"b"_s},
                                        done.callback());
        QVERIFY(done.waitForCount(1));
        QVERIFY(nothingOut());
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.last().has_value(), delivered);
        if (delivered)
            QCOMPARE(*done.last()->status, u"moved"_s);
        m_server.clearRequests();
    }

    // A 401 to a customer's request ends the session; login, registration and recovery keep
    // their own handling of it. The reply reaches the completion either way.
    void unauthorizedEndsTheSessionOfCustomers_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("userIdAfter");
        QTest::newRow("dashboard, 401") << QString() << 401 << qint64(0);
        QTest::newRow("quote, 401") << u"api_cotizar.php"_s << 401 << qint64(0);
        QTest::newRow("vehicle, 401") << u"api_auto.php"_s << 401 << qint64(0);
        QTest::newRow("mailbox, 401") << u"api_casillero.php"_s << 401 << qint64(0);
        QTest::newRow("profile, 401") << u"api_perfil.php"_s << 401 << qint64(0);
        QTest::newRow("quote, 403") << u"api_cotizar.php"_s << 403 << qint64(21);
        QTest::newRow("quote, 500") << u"api_cotizar.php"_s << 500 << qint64(21);
        QTest::newRow("login, 401") << u"api_login.php"_s << 401 << qint64(21);
        QTest::newRow("registration, 401") << u"api_registro.php"_s << 401 << qint64(21);
        QTest::newRow("recovery, 401") << u"api_recuperar.php"_s << 401 << qint64(21);
    }
    void unauthorizedEndsTheSessionOfCustomers()
    {
        QFETCH(QString, endpoint);
        QFETCH(int, status);
        SessionStore &session = SessionStore::instance();
        session.setUserId(21);
        const QByteArray body = R"({"status":"error","message":"Inicia sesión para continuar"})";
        m_server.enqueue(Reply{status, body});
        CallbackRecorder<std::optional<QString>> done;
        auto record = done.callback();
        if (endpoint.isEmpty()) {
            ApiClient().fetchDashboard(21, [record](std::optional<DashboardResponse> r) {
                record(r ? r->status : std::nullopt);
            });
        } else {
            ApiClient().post<StandardResponse>(endpoint, RecuperarRequest{u"x"_s},
                                               [record](std::optional<StandardResponse> r) {
                                                   record(r ? r->status : std::nullopt);
                                               });
        }
        QVERIFY(done.waitForCount(1));
        QCOMPARE(done.last(), std::optional(u"error"_s));
        QTEST(session.userId(), "userIdAfter");
        session.setUserId(0);
    }

    void lateUnauthorizedLeavesTheNextCustomerIn()
    {
        SessionStore &session = SessionStore::instance();
        session.setUserId(30);
        m_server.enqueue(Reply{401, R"({"status":"error"})"}.after(300ms));
        DashboardResult done;
        ApiClient().fetchDashboard(30, done.callback());
        QVERIFY(m_server.waitForRequests(1));
        session.setUserId(31); // logged out and in again meanwhile
        QVERIFY(done.waitForCount(1));
        QCOMPARE(session.userId(), 31);
        session.setUserId(0);
    }

    // Qt's own transfer time-out is not carried over to the request a redirect makes; the
    // client's idle watch covers it.
    void redirectedSilenceEndsAfterTheTimeout_data()
    {
        QTest::addColumn<bool>("isPost");
        QTest::addColumn<int>("status");
        QTest::newRow("POST, 307") << true << 307;
        QTest::newRow("POST, 302") << true << 302;
        QTest::newRow("GET, 302") << false << 302;
        QTest::newRow("GET, 307") << false << 307;
    }
    void redirectedSilenceEndsAfterTheTimeout()
    {
        QFETCH(bool, isPost);
        QFETCH(int, status);
        ApiClient::setPostTimeoutOverride(500ms);
        NetworkSession::setDefaultTimeoutOverride(500ms);
        TestHttpServer silent;
        silent.enqueue(Reply::silence());
        const Reply moved
            = Reply{status}.withHeader("Location", silent.baseUrl().toUtf8() + "api_perfil.php");
        m_server.enqueue(isPost ? u"/api_perfil.php"_s : u"/api_paquetes.php"_s, moved);

        CallbackRecorder<bool> done;
        auto record = done.callback();
        QElapsedTimer clock;
        clock.start();
        if (isPost) {
            ApiClient().post<StandardResponse>(
                u"api_perfil.php"_s, PerfilRequest{1, {}, {}, {}, {}},
                [record](std::optional<StandardResponse> r) { record(r.has_value()); });
        } else {
            ApiClient().fetchDashboard(
                5, [record](std::optional<DashboardResponse> r) { record(r.has_value()); });
        }
        QVERIFY(silent.waitForRequests(1, 10s));
        QVERIFY(done.waitForCount(1, 10s));
        QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()).constData());
        QVERIFY(nothingOut());
        QCOMPARE(done.count(), 1);
        QVERIFY(!done.last());
        m_server.clearRequests();
    }

    void oversizedReplyDeliversNothing()
    {
        QByteArray huge = "{\"status\":\"success\",\"message\":\""_ba;
        huge.append(NetworkSession::maxReplyBytes + 1024, 'x');
        huge.append("\"}");
        m_server.enqueue({200, huge});
        StandardResult done;
        ApiClient().post<StandardResponse>(u"api_recuperar.php"_s, RecuperarRequest{u"x"_s},
                                           done.callback());
        QVERIFY(done.waitForCount(1, std::chrono::seconds(60)));
        QVERIFY(!done.last());
    }

    void malformedUrlSendsNothingAndNeverCallsBack_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("no scheme") << u"127.0.0.1/"_s;
        QTest::newRow("cleartext elsewhere") << u"http://example.com/"_s;
        QTest::newRow("bad port") << u"http://127.0.0.1:99999/"_s;
        QTest::newRow("empty") << QString();
    }
    void malformedUrlSendsNothingAndNeverCallsBack()
    {
        QFETCH(QString, base);
        ApiClient::setBaseUrlOverride(base);
        StandardResult posted;
        DashboardResult fetched;
        const quint64 started = ApiClient::startedCount();
        ApiClient().post<StandardResponse>(u"api_login.php"_s, LoginRequest{}, posted.callback());
        ApiClient().fetchDashboard(1, fetched.callback());
        QCOMPARE(ApiClient::startedCount(), started);
        QCoreApplication::processEvents(); // what the calls may have posted
        QCOMPARE(posted.count(), 0);
        QCOMPARE(fetched.count(), 0);
        QCOMPARE(m_server.requestCount(), 0);
    }

    void lateCompletionOfAGoneScreenDoesNoHarm()
    {
        m_server.enqueue(Reply{200, R"({"status":"success"})"}.after(200ms));
        auto *screen = new QObject;
        QPointer<QObject> guard(screen);
        bool applied = false;
        StandardResult done;
        auto record = done.callback();
        ApiClient().post<StandardResponse>(
            u"api_recuperar.php"_s, RecuperarRequest{u"x"_s},
            [guard, &applied, record](std::optional<StandardResponse> reply) {
                record(reply);
                if (guard)
                    applied = true;
            });
        delete screen;
        QVERIFY(done.waitForCount(1));
        QVERIFY(!applied);
    }

private:
    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
