// One HTTP reply: a status, a JSON body and any extra headers (the session cookie).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

struct HttpReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    bool close = false; // close the connection after this reply
};
