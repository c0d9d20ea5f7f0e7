// One request on its way through the server: what the connection's thread has read of it, and
// the reply, which any thread may deliver. The mutex guards the fields below it; the request
// fields are touched only by the thread that serves the connection.
#pragma once

#include "http/HttpReply.h"
#include "http/HttpRequest.h"

#include <memory>
#include <mutex>
#include <optional>

struct MHD_Connection;

struct HttpExchange
{
    MHD_Connection *connection = nullptr;
    int fd = -1;

    HttpRequest request;
    qint64 length = 0;
    bool dispatched = false;
    // The body's place in the server's budget, given back when the exchange ends.
    std::shared_ptr<void> bodyPlace;

    std::mutex mutex;
    std::optional<HttpReply> reply;
    bool suspended = false; // waiting for its reply off the connection's thread
    bool finished = false;  // the request is over: a reply arriving now goes nowhere
};
