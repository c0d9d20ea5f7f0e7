#include "HttpListener.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

HttpListener::HttpListener(HttpConnection::Handler handler, HttpConnection::BodyLimit bodyLimit,
                           QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_bodyLimit(std::move(bodyLimit))
{}

bool HttpListener::listen(const QHostAddress &address, quint16 port,
                          const std::optional<QSslConfiguration> &tls)
{
    delete m_server;
    if (tls) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpListener::acceptPending);
    if (!m_server->listen(address, port)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

quint16 HttpListener::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void HttpListener::acceptPending()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (socket)
            new HttpConnection(socket, m_handler, m_bodyLimit, this);
    }
}
