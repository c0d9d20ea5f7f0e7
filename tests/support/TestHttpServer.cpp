#include "TestHttpServer.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A request larger than this is not one a test sends; the connection is closed.
constexpr qsizetype maxRequestBytes = 64 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK"_ba;
    case 201:
        return "Created"_ba;
    case 204:
        return "No Content"_ba;
    case 301:
        return "Moved Permanently"_ba;
    case 302:
        return "Found"_ba;
    case 400:
        return "Bad Request"_ba;
    case 401:
        return "Unauthorized"_ba;
    case 403:
        return "Forbidden"_ba;
    case 404:
        return "Not Found"_ba;
    case 500:
        return "Internal Server Error"_ba;
    case 502:
        return "Bad Gateway"_ba;
    case 503:
        return "Service Unavailable"_ba;
    default:
        return "Status"_ba;
    }
}

QByteArray pathKey(const QString &path)
{
    QByteArray key = path.toUtf8();
    const qsizetype query = key.indexOf('?');
    return query < 0 ? key : key.left(query);
}

} // namespace

QByteArray TestHttpServer::Request::pathOnly() const
{
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

QByteArray TestHttpServer::Request::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

int TestHttpServer::Request::headerCount(QByteArrayView name) const
{
    int count = 0;
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

TestHttpServer::Reply TestHttpServer::Reply::silence()
{
    Reply reply;
    reply.kind = Kind::Silence;
    return reply;
}

TestHttpServer::Reply TestHttpServer::Reply::drop(std::chrono::milliseconds after)
{
    Reply reply;
    reply.kind = Kind::Drop;
    reply.delay = after;
    return reply;
}

TestHttpServer::Reply TestHttpServer::Reply::truncated(int status, QByteArray body)
{
    Reply reply{status, std::move(body)};
    reply.kind = Kind::Truncate;
    return reply;
}

TestHttpServer::Reply TestHttpServer::Reply::after(std::chrono::milliseconds wait) const
{
    Reply reply = *this;
    reply.delay = wait;
    return reply;
}

TestHttpServer::Reply TestHttpServer::Reply::withHeader(QByteArray name, QByteArray value) const
{
    Reply reply = *this;
    reply.headers.append({std::move(name), std::move(value)});
    return reply;
}

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

TestHttpServer::~TestHttpServer()
{
    // Sockets are children of m_server; closing it first stops new connections.
    m_server.close();
    for (QTcpSocket *socket : m_connections.keys()) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool TestHttpServer::isListening() const
{
    return m_server.isListening();
}

quint16 TestHttpServer::port() const
{
    return m_server.serverPort();
}

QString TestHttpServer::baseUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(port());
}

QString TestHttpServer::closedPortUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:%1/"_s.arg(port);
}

void TestHttpServer::enqueue(Reply reply)
{
    m_queue.push_back(std::move(reply));
}

void TestHttpServer::enqueue(const QString &path, Reply reply)
{
    m_pathQueues[pathKey(path)].push_back(std::move(reply));
}

void TestHttpServer::setResponder(const QString &path, Responder responder)
{
    if (responder)
        m_pathResponders.insert(pathKey(path), std::move(responder));
    else
        m_pathResponders.remove(pathKey(path));
}

void TestHttpServer::setDefaultResponder(Responder responder)
{
    m_defaultResponder = std::move(responder);
}

bool TestHttpServer::waitForRequests(qsizetype count, std::chrono::milliseconds timeout)
{
    // A running event loop rather than qWaitFor's turns with 10 ms sleeps between them: a body
    // goes to Qt's network thread one 16 KiB chunk per turn of this thread, so each sleep held
    // an upload back (a 13 MB one took 9 s).
    if (m_requests.size() >= count)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TestHttpServer::requestReceived, &loop, [this, count, &loop] {
        if (m_requests.size() >= count)
            loop.quit();
    });
    timer.start(timeout);
    loop.exec();
    return m_requests.size() >= count;
}

int TestHttpServer::openConnections() const
{
    return int(m_connections.size());
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection &connection = *found;
    connection.buffer += socket->readAll();
    if (connection.buffer.size() > maxRequestBytes) {
        socket->abort();
        return;
    }
    if (connection.busy)
        return;

    const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        socket->abort();
        return;
    }
    Request request;
    request.method = requestLine.at(0);
    request.path = requestLine.at(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        QByteArray name = line.left(colon).trimmed();
        QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        request.headers.append({std::move(name), std::move(value)});
    }
    const qsizetype bodyStart = headerEnd + 4;
    if (contentLength < 0 || contentLength > maxRequestBytes) {
        socket->abort();
        return;
    }
    if (connection.buffer.size() - bodyStart < contentLength)
        return;
    request.body = connection.buffer.mid(bodyStart, contentLength);
    connection.buffer.remove(0, bodyStart + contentLength);
    connection.busy = true;
    serve(socket, request);
}

void TestHttpServer::serve(QTcpSocket *socket, const Request &request)
{
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    const Reply reply = answerFor(request);
    if (reply.kind == Reply::Kind::Silence)
        return;
    if (reply.delay.count() > 0) {
        QTimer::singleShot(reply.delay, socket, [this, socket, reply] { send(socket, reply); });
    } else {
        send(socket, reply);
    }
}

void TestHttpServer::send(QTcpSocket *socket, const Reply &reply)
{
    if (reply.kind == Reply::Kind::Drop) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                     + reasonPhrase(reply.status) + "\r\n";
    bool hasContentType = false;
    for (const auto &[name, value] : reply.headers) {
        hasContentType |= name.compare("content-type", Qt::CaseInsensitive) == 0;
        out += name + ": " + value + "\r\n";
    }
    if (!hasContentType)
        out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (reply.kind == Reply::Kind::Truncate) {
        out += "Connection: close\r\n\r\n" + reply.body.left(reply.body.size() / 2);
        socket->write(out);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    out += "Connection: keep-alive\r\n\r\n" + reply.body;
    socket->write(out);
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    found->busy = false;
    // A next request may already be waiting in the buffer.
    if (!found->buffer.isEmpty())
        QMetaObject::invokeMethod(
            socket, [this, socket] { onReadyRead(socket); }, Qt::QueuedConnection);
}

TestHttpServer::Reply TestHttpServer::answerFor(const Request &request)
{
    const QByteArray path = request.pathOnly();
    if (auto queue = m_pathQueues.find(path); queue != m_pathQueues.end() && !queue->empty()) {
        Reply reply = std::move(queue->front());
        queue->pop_front();
        return reply;
    }
    if (auto responder = m_pathResponders.constFind(path); responder != m_pathResponders.cend())
        return (*responder)(request);
    if (!m_queue.empty()) {
        Reply reply = std::move(m_queue.front());
        m_queue.pop_front();
        return reply;
    }
    if (m_defaultResponder)
        return m_defaultResponder(request);
    return Reply{404, {}};
}
