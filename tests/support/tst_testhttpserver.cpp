// The loopback peer's own rules, which the other tests rely on: the order in which answers
// are chosen, and what it records of each request.
#include "CallbackRecorder.h"
#include "TestHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

using Reply = TestHttpServer::Reply;

class TestTestHttpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersInOrderOfPrecedence()
    {
        TestHttpServer server;
        QVERIFY(server.isListening());
        QCOMPARE(server.baseUrl(), u"http://127.0.0.1:%1/"_s.arg(server.port()));
        server.setDefaultResponder([](const TestHttpServer::Request &) { return Reply{299}; });
        server.enqueue(Reply{201});
        server.enqueue(Reply{202});
        server.enqueue(u"/a.php"_s, Reply{203});
        server.setResponder(u"/a.php?ignored=1"_s, [](const TestHttpServer::Request &request) {
            return Reply{request.path == "/a.php?x=12" ? 204 : 500};
        });

        QCOMPARE(get(server, u"a.php?x=1"_s), 203);  // the path's queue first
        QCOMPARE(get(server, u"a.php?x=12"_s), 204); // then its responder, query ignored
        QCOMPARE(get(server, u"b.php"_s), 201);      // then the shared queue, in order
        QCOMPARE(get(server, u"b.php"_s), 202);
        QCOMPARE(get(server, u"b.php"_s), 299); // then the default responder
        server.setDefaultResponder({});
        QCOMPARE(get(server, u"b.php"_s), 404); // else 404
        QCOMPARE(server.requestCount(), 6);
    }

    void recordsEveryRequest()
    {
        TestHttpServer server;
        QSignalSpy received(&server, &TestHttpServer::requestReceived);
        server.enqueue(Reply{200, "{}"}.withHeader("Set-Cookie", "a=b"));
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(server.baseUrl() + u"api_x.php?user_id=-3"_s));
        request.setRawHeader("X-Probe", "1");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
        QNetworkReply *reply = manager.post(request, R"({"k":"v"})"_ba);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->rawHeader("Set-Cookie"), "a=b");
        QCOMPARE(reply->readAll(), "{}");
        delete reply;

        QCOMPARE(received.size(), 1);
        const TestHttpServer::Request seen = server.requests().constFirst();
        QCOMPARE(seen.method, "POST");
        QCOMPARE(seen.path, "/api_x.php?user_id=-3");
        QCOMPARE(seen.pathOnly(), "/api_x.php");
        QCOMPARE(seen.header("x-probe"), "1");
        QCOMPARE(seen.headerCount("Content-Type"), 1);
        QCOMPARE(seen.body, R"({"k":"v"})");
        server.clearRequests();
        QCOMPARE(server.requestCount(), 0);
    }

    void silenceKeepsTheConnectionOpen()
    {
        TestHttpServer server;
        server.enqueue(Reply::silence());
        QNetworkAccessManager manager;
        manager.setTransferTimeout(300);
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(server.baseUrl())));
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(server.openConnections(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20'000);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        delete reply;
    }

private:
    // The HTTP status of a GET of path, or -1 when no reply came.
    static int get(const TestHttpServer &server, const QString &path)
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(server.baseUrl() + path)));
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20'000))
            return -1;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }
};

QTEST_GUILESS_MAIN(TestTestHttpServer)
#include "tst_testhttpserver.moc"
