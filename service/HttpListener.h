// Accepts connections on one address, in the clear or over TLS, and gives each to an
// HttpConnection that calls the handler for every request.
#pragma once

#include "HttpConnection.h"

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>

#include <optional>

class QTcpServer;

class HttpListener : public QObject
{
    Q_OBJECT

public:
    HttpListener(HttpConnection::Handler handler, HttpConnection::BodyLimit bodyLimit,
                 QObject *parent = nullptr);

    // Starts listening; port 0 picks a free port. With a TLS configuration every connection
    // is TLS. False when the address cannot be bound.
    bool listen(const QHostAddress &address, quint16 port,
                const std::optional<QSslConfiguration> &tls = std::nullopt);
    quint16 port() const;

private:
    void acceptPending();

    HttpConnection::Handler m_handler;
    HttpConnection::BodyLimit m_bodyLimit;
    QTcpServer *m_server = nullptr;
};
