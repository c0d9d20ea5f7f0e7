// The one way to answer a request. It may be kept and used later from any thread (after work
// on another pool); if the request is over by then (its client left, the server stopped), the
// reply is dropped. A responder destroyed without sending answers with a generic server error,
// so no request is left hanging.
#pragma once

#include "http/HttpReply.h"

#include <memory>

struct HttpExchange;

class HttpResponder
{
public:
    explicit HttpResponder(std::shared_ptr<HttpExchange> exchange);
    HttpResponder(HttpResponder &&other) noexcept;
    HttpResponder &operator=(HttpResponder &&other) noexcept;
    HttpResponder(const HttpResponder &) = delete;
    HttpResponder &operator=(const HttpResponder &) = delete;
    ~HttpResponder();

    void send(HttpReply reply);

    // True once nobody waits for the reply any more: the request is over, or its client has
    // closed the connection (or shut down its sending side, as it does when it leaves).
    // Costly work for such a request is not worth starting.
    bool clientGone() const;

private:
    std::shared_ptr<HttpExchange> m_exchange;
};
