#include "http/HttpResponder.h"

#include "http/HttpExchange.h"
#include "http/HttpServer.h"

#include <microhttpd.h>
#include <poll.h>

#include <utility>

HttpResponder::HttpResponder(std::shared_ptr<HttpExchange> exchange)
    : m_exchange(std::move(exchange))
{}

HttpResponder::HttpResponder(HttpResponder &&other) noexcept
    : m_exchange(std::move(other.m_exchange))
{}

HttpResponder &HttpResponder::operator=(HttpResponder &&other) noexcept
{
    if (this != &other) {
        if (m_exchange)
            send(HttpServer::internalError());
        m_exchange = std::move(other.m_exchange);
    }
    return *this;
}

HttpResponder::~HttpResponder()
{
    if (m_exchange)
        send(HttpServer::internalError());
}

void HttpResponder::send(HttpReply reply)
{
    const std::shared_ptr<HttpExchange> exchange = std::exchange(m_exchange, nullptr);
    if (!exchange)
        return;
    const std::lock_guard lock(exchange->mutex);
    if (exchange->finished || exchange->reply)
        return;
    exchange->reply = std::move(reply);
    if (exchange->suspended) {
        exchange->suspended = false;
        MHD_resume_connection(exchange->connection);
    }
}

bool HttpResponder::clientGone() const
{
    if (!m_exchange)
        return true;
    // Held while polling: the server closes the socket only after marking the request over.
    const std::lock_guard lock(m_exchange->mutex);
    if (m_exchange->finished || m_exchange->reply)
        return true;
    pollfd probe{m_exchange->fd, POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}
