// The service's HTTP/1.1 server, on libmicrohttpd: a pool of threads, each running its own
// event loop over its share of the connections and calling the handler for every request on
// that thread. The library parses every byte a client sends, caps connections in total and per
// client address (IPv6 by /64), bounds each connection's memory and closes idle ones, those
// idle longest first once the connections near their cap; on top of that, heads and bodies are
// size-capped before they are read (413 for a body over the limit of its path, without reading
// it), the handler's head check may refuse a request before its body is read (a customer
// endpoint without a session), every body takes its place in a budget of memory, in all and
// per client address, before it is read (503 when there is no room), a request's head and body
// must arrive within deadlines however slowly they trickle, and a handler may answer later from
// another thread (the connection then waits, suspended, outside the event loop). One request is
// served at a time per connection and a reply is written only as fast as its client reads, so
// pipelined requests and slow readers cost a bounded buffer, never a queue of replies.
#pragma once

#include "http/HttpReply.h"
#include "http/HttpRequest.h"
#include "http/HttpResponder.h"

#include <QHostAddress>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

struct MHD_Daemon;
struct MHD_Connection;
struct HttpExchange;
class BodyBudget;
class ConnectionDeadlines;

class HttpServer
{
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponder)>;
    using BodyLimit = std::function<qint64(const QString &path)>;
    // Called once a request's head is complete and checked, before a byte of its body is read:
    // a reply to refuse the request with, or none to go on.
    using HeadCheck = std::function<std::optional<HttpReply>(const HttpRequest &)>;

    struct Limits
    {
        int threads = 0; // 0: one per core
        // Further capped below the process's descriptor limit, with room for the database.
        int maxConnections = 8192;
        // Well below the total, so that a few addresses cannot take every connection; an
        // app holds a handful. The trusted proxy is not capped by address.
        int connectionsPerAddress = 32;
        std::chrono::seconds idleTimeout{30};
        // From the moment a connection is ready for a request (accepted, or its previous
        // reply sent) to the end of the request's head; this includes a TLS handshake.
        std::chrono::milliseconds headDeadline{30'000};
        // A body has this long after its head, plus the time its length needs at bodyRate.
        std::chrono::milliseconds bodyDeadline{10'000};
        qint64 bodyRate = 64 * 1024; // bytes per second
        std::size_t memoryPerConnection = 64 * 1024;
        // Bytes of request bodies held at once, in all and per client address. Reading a
        // photo's body takes a few times its size again while it is decoded, on each of the
        // few threads that do it: with this budget the whole stays within 256 MiB.
        qint64 bodyBudget = 192LL * 1024 * 1024;
        qint64 bodyBudgetPerAddress = 16LL * 1024 * 1024;
        // The reverse proxy in front of the service, if any: a request from it counts as the
        // client it names in X-Forwarded-For, and one naming none is refused (400).
        std::optional<QHostAddress> trustedProxy;
    };

    struct Tls
    {
        QByteArray certificateChainPem;
        QByteArray privateKeyPem;
    };

    static constexpr qsizetype maxHeadBytes = 16 * 1024;

    HttpServer(Handler handler, BodyLimit bodyLimit);
    HttpServer(Handler handler, BodyLimit bodyLimit, Limits limits);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Set before listening.
    void setHeadCheck(HeadCheck check) { m_headCheck = std::move(check); }

    // Starts listening; port 0 picks a free port. With TLS every connection is TLS. False when
    // the address cannot be bound or the server cannot start.
    bool listen(const QHostAddress &address, quint16 port, const std::optional<Tls> &tls = {});
    quint16 port() const { return m_port; }
    int threadCount() const { return m_threads; }
    int connectionLimit() const { return m_connectionLimit; }

    // Stops accepting, answers every request still waiting for its reply with 503, and closes
    // all connections. Replies sent later are dropped.
    void stop();

    static HttpReply errorReply(int status, const QString &message);
    static HttpReply internalError();
    // 503 with Retry-After: the service has no room for the request now.
    static HttpReply busy();

private:
    friend struct HttpServerCallbacks;

    qint64 headDeadline() const;

    Handler m_handler;
    BodyLimit m_bodyLimit;
    HeadCheck m_headCheck;
    Limits m_limits;
    std::shared_ptr<BodyBudget> m_bodies;
    MHD_Daemon *m_daemon = nullptr;
    std::unique_ptr<ConnectionDeadlines> m_deadlines;
    quint16 m_port = 0;
    int m_threads = 1;
    int m_connectionLimit = 0;
    bool m_tls = false;

    std::mutex m_suspendedMutex;
    std::set<std::shared_ptr<HttpExchange>> m_waiting; // dispatched, reply not yet queued
    std::atomic<bool> m_stopping{false};
};
