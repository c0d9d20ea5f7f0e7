// A loopback HTTP/1.1 peer for tests: it listens on 127.0.0.1 on a free port, records every
// request it receives and answers each one as the test tells it to.
//
//     TestHttpServer server;                              // listening once constructed
//     ApiClient::setBaseUrlOverride(server.baseUrl());    // "http://127.0.0.1:PORT/"
//     server.enqueue({200, R"({"status":"success"})"});   // the next request's answer
//     server.enqueue(TestHttpServer::Reply::silence());   // then: accept, never answer
//     server.setResponder(u"/api_login.php"_s, [](const TestHttpServer::Request &r) {
//         return TestHttpServer::Reply{200, r.body};     // every login request: echo
//     });
//     QVERIFY(server.waitForRequests(2));
//     QCOMPARE(server.requests().at(0).method, "POST");
//
// Which answer a request gets, first match wins:
//   1. the oldest reply queued for its path with enqueue(path, reply) (used once);
//   2. the responder set for its path with setResponder(path, fn) (used for every request);
//   3. the oldest reply queued with enqueue(reply) (used once);
//   4. the default responder, setDefaultResponder(fn); unless set: 404 with an empty body.
// A path is matched without its query: "/api_paquetes.php" serves "/api_paquetes.php?user_id=7".
//
// Kinds of answer (Reply::kind):
//   Answer    a full HTTP reply with the status, headers and body, after Reply::delay;
//   Silence   the connection stays open and nothing is ever sent (a client time-out ends it);
//   Drop      the connection is closed without a byte of reply, after Reply::delay;
//   Truncate  status line, headers and half of the body are sent with the full
//             Content-Length, then the connection is closed.
// Note that Qt's HTTP client resends a request once or twice on a fresh connection when a kept
// alive connection is closed before any reply, so after a Drop the server may record the same
// request more than once; the client's caller still hears of it once.
//
// The server lives on the thread that created it (the test's main thread) and only works while
// that thread runs its event loop (QTRY_*, QSignalSpy::wait, waitForRequests).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <deque>
#include <functional>
#include <utility>

class QTcpSocket;

class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;                                // "GET", "POST", ...
        QByteArray path;                                  // with its query: "/a.php?user_id=7"
        QList<std::pair<QByteArray, QByteArray>> headers; // in the order received
        QByteArray body;

        // The path without its query.
        QByteArray pathOnly() const;
        // The value of a header (name case-insensitive); empty when absent.
        QByteArray header(QByteArrayView name) const;
        // How often a header occurs (name case-insensitive).
        int headerCount(QByteArrayView name) const;
        bool hasHeader(QByteArrayView name) const { return headerCount(name) > 0; }
    };

    struct Reply
    {
        enum class Kind { Answer, Silence, Drop, Truncate };

        Reply() = default;
        Reply(int replyStatus, QByteArray replyBody = {})
            : status(replyStatus)
            , body(std::move(replyBody))
        {}

        int status = 200;
        QByteArray body;
        std::chrono::milliseconds delay{0};
        Kind kind = Kind::Answer;
        // Sent after the status line; Content-Length and Connection are always added, and
        // Content-Type "application/json" unless given here.
        QList<std::pair<QByteArray, QByteArray>> headers;

        static Reply silence();
        static Reply drop(std::chrono::milliseconds after = {});
        static Reply truncated(int status, QByteArray body);
        Reply after(std::chrono::milliseconds wait) const;
        Reply withHeader(QByteArray name, QByteArray value) const;
    };

    using Responder = std::function<Reply(const Request &)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT/", ready for ApiClient::setBaseUrlOverride.
    QString baseUrl() const;
    // A base URL on a loopback port where nothing listens: every request is refused.
    static QString closedPortUrl();

    void enqueue(Reply reply);
    void enqueue(const QString &path, Reply reply);
    void setResponder(const QString &path, Responder responder);
    void setDefaultResponder(Responder responder);

    // Every request received so far, oldest first.
    QList<Request> requests() const { return m_requests; }
    qsizetype requestCount() const { return m_requests.size(); }
    void clearRequests() { m_requests.clear(); }

    // Runs the event loop until at least count requests have arrived or the time-out passes.
    bool waitForRequests(qsizetype count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Connections currently open (a silent or slow reply keeps its connection).
    int openConnections() const;

Q_SIGNALS:
    void requestReceived(const TestHttpServer::Request &request);

private:
    struct Connection
    {
        QByteArray buffer;
        bool busy = false; // a request is being answered; later bytes wait their turn
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void serve(QTcpSocket *socket, const Request &request);
    void send(QTcpSocket *socket, const Reply &reply);
    Reply answerFor(const Request &request);

    QTcpServer m_server;
    QList<Request> m_requests;
    QHash<QByteArray, std::deque<Reply>> m_pathQueues;
    QHash<QByteArray, Responder> m_pathResponders;
    std::deque<Reply> m_queue;
    Responder m_defaultResponder;
    QHash<QTcpSocket *, Connection> m_connections;
};
