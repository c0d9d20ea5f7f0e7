// The one way to answer a request. It may be kept and used later (after work on another
// thread); if the connection is gone by then, the reply is dropped. A responder destroyed
// without sending answers with a generic server error, so no request is left hanging.
#pragma once

#include "HttpReply.h"

#include <QPointer>

class HttpConnection;

class HttpResponder
{
public:
    HttpResponder(HttpConnection *connection, quint64 serial);
    HttpResponder(HttpResponder &&other) noexcept;
    HttpResponder &operator=(HttpResponder &&other) noexcept;
    HttpResponder(const HttpResponder &) = delete;
    HttpResponder &operator=(const HttpResponder &) = delete;
    ~HttpResponder();

    void send(HttpReply reply);

private:
    QPointer<HttpConnection> m_connection;
    quint64 m_serial = 0;
    bool m_sent = false;
};
