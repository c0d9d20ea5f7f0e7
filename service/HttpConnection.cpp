#include "HttpConnection.h"

#include "models/Responses.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 socketBufferBytes = 256 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return status >= 500 ? "Internal Server Error" : "Error";
    }
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c <= 0x20 || c >= 0x7f || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, Handler handler, BodyLimit bodyLimit,
                               QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
    , m_bodyLimit(std::move(bodyLimit))
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(socketBufferBytes);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { m_socket->abort(); });
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_idle.start();
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        QTimer::singleShot(0, this, &QObject::deleteLater);
    else if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &HttpConnection::readAvailable);
}

HttpReply HttpConnection::errorReply(int status, const QString &message)
{
    HttpReply reply;
    reply.status = status;
    reply.body = JsonRecord::encode(StandardResponse{u"error"_s, message}).value_or(QByteArray());
    return reply;
}

HttpReply HttpConnection::internalError()
{
    return errorReply(500, u"Error interno del servidor"_s);
}

void HttpConnection::readAvailable()
{
    if (m_busy || m_closing)
        return;
    m_idle.start();
    // Read no more than one request can need, so a flood never grows the buffer past the caps.
    const qint64 room = m_headParsed ? m_headLength + m_contentLength - m_buffer.size()
                                     : maxHeadBytes + 1 - m_buffer.size();
    if (room > 0)
        m_buffer.append(m_socket->read(room));
    processBuffer();
}

void HttpConnection::processBuffer()
{
    if (m_busy || m_closing)
        return;
    if (!m_headParsed) {
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (m_buffer.size() > maxHeadBytes)
                refuse(431, u"Encabezados demasiado grandes"_s);
            return;
        }
        if (headEnd + 4 > maxHeadBytes) {
            refuse(431, u"Encabezados demasiado grandes"_s);
            return;
        }
        if (parseHead(headEnd) != Head::Complete)
            return;
    }
    if (m_buffer.size() < m_headLength + m_contentLength) {
        if (m_socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &HttpConnection::readAvailable);
        return;
    }

    m_request.body = m_buffer.mid(m_headLength, m_contentLength);
    m_buffer.remove(0, m_headLength + m_contentLength);
    m_headParsed = false;
    m_busy = true;
    m_idle.stop();
    HttpRequest request = std::move(m_request);
    m_request = {};
    m_handler(request, HttpResponder(this, ++m_serial));
}

HttpConnection::Head HttpConnection::parseHead(qsizetype headEnd)
{
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0])) {
        refuse(400, u"Solicitud mal formada"_s);
        return Head::Invalid;
    }
    const QByteArray &version = requestLine[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        refuse(505, u"Versión de HTTP no admitida"_s);
        return Head::Invalid;
    }

    HttpRequest request;
    request.method = requestLine[0];
    const QByteArray &target = requestLine[1];
    if (!target.startsWith('/')) {
        refuse(400, u"Solicitud mal formada"_s);
        return Head::Invalid;
    }
    const qsizetype question = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(target.left(question < 0 ? target.size() : question));
    if (question >= 0)
        request.query = QUrlQuery(QString::fromLatin1(target.mid(question + 1)));
    request.peer = m_socket->peerAddress();
    request.tls = qobject_cast<QSslSocket *>(m_socket) != nullptr;

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon))) {
            refuse(400, u"Solicitud mal formada"_s);
            return Head::Invalid;
        }
        request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }

    if (!request.header("transfer-encoding").isEmpty()) {
        refuse(411, u"Se requiere Content-Length"_s);
        return Head::Invalid;
    }
    qint64 length = 0;
    int lengthHeaders = 0;
    for (const auto &[name, value] : std::as_const(request.headers)) {
        if (name != "content-length")
            continue;
        bool ok = false;
        length = value.toLongLong(&ok);
        if (!ok || length < 0
            || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })
            || ++lengthHeaders > 1) {
            refuse(400, u"Solicitud mal formada"_s);
            return Head::Invalid;
        }
    }
    if (length > m_bodyLimit(request.path)) {
        refuse(413, u"La solicitud es demasiado grande"_s);
        return Head::Invalid;
    }

    const QByteArray connection = request.header("connection").toLower();
    m_keepAlive
        = version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
    if (request.header("expect").toLower() == "100-continue" && version == "HTTP/1.1")
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");

    m_request = std::move(request);
    m_contentLength = length;
    m_headLength = headEnd + 4;
    m_headParsed = true;
    return Head::Complete;
}

void HttpConnection::sendReply(quint64 serial, HttpReply reply)
{
    if (!m_busy || serial != m_serial || m_closing)
        return;
    m_busy = false;
    const bool keepAlive = m_keepAlive && !reply.close;
    writeReply(reply, keepAlive);
    // Also bounds how long a closing connection may wait for a peer that does not read.
    m_idle.start();
    if (!keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    QTimer::singleShot(0, this, [this] {
        processBuffer();
        if (!m_busy && m_socket->bytesAvailable() > 0)
            readAvailable();
    });
}

void HttpConnection::writeReply(const HttpReply &reply, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                      + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\n";
    head += "X-Content-Type-Options: nosniff\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    m_socket->write(head + reply.body);
}

void HttpConnection::refuse(int status, const QString &message)
{
    m_busy = true;
    m_keepAlive = false;
    sendReply(m_serial, errorReply(status, message));
}
