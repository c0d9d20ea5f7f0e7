#include "HttpResponder.h"

#include "HttpConnection.h"

#include <utility>

HttpResponder::HttpResponder(HttpConnection *connection, quint64 serial)
    : m_connection(connection)
    , m_serial(serial)
{}

HttpResponder::HttpResponder(HttpResponder &&other) noexcept
    : m_connection(std::move(other.m_connection))
    , m_serial(other.m_serial)
    , m_sent(std::exchange(other.m_sent, true))
{}

HttpResponder &HttpResponder::operator=(HttpResponder &&other) noexcept
{
    if (this != &other) {
        if (!m_sent)
            send(HttpConnection::internalError());
        m_connection = std::move(other.m_connection);
        m_serial = other.m_serial;
        m_sent = std::exchange(other.m_sent, true);
    }
    return *this;
}

HttpResponder::~HttpResponder()
{
    if (!m_sent)
        send(HttpConnection::internalError());
}

void HttpResponder::send(HttpReply reply)
{
    if (m_sent)
        return;
    m_sent = true;
    if (m_connection)
        m_connection->sendReply(m_serial, std::move(reply));
}
