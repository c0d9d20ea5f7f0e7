// One HTTP reply: a status, a JSON body and any extra headers (the session cookie).
#pragma once

#include "http/HttpBodySource.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

struct HttpReply
{
    int status = 200;
    QByteArray body;
    // When set, the body is these bytes instead, sent without a copy (see SharedReply).
    std::shared_ptr<const QByteArray> sharedBody;
    // When set, the body comes from here instead, pulled as the client reads.
    std::shared_ptr<HttpBodySource> stream;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    bool close = false; // close the connection after this reply
};
