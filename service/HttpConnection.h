// One client connection: reads HTTP/1.1 requests one at a time, hands each to the handler and
// writes its reply. Heads and bodies are size-capped before they are buffered; a body larger
// than the limit for its path is refused without being read. While a request is being handled
// nothing more is read, so pipelined requests wait in the socket (whose buffer is bounded).
#pragma once

#include "HttpReply.h"
#include "HttpRequest.h"
#include "HttpResponder.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

class HttpConnection : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const HttpRequest &, HttpResponder)>;
    using BodyLimit = std::function<qint64(const QString &path)>;

    static constexpr qsizetype maxHeadBytes = 16 * 1024;
    static constexpr int idleTimeoutMs = 30'000;

    // Takes ownership of the connected socket.
    HttpConnection(QTcpSocket *socket, Handler handler, BodyLimit bodyLimit, QObject *parent);

    static HttpReply errorReply(int status, const QString &message);
    static HttpReply internalError();

private:
    friend class HttpResponder;

    enum class Head { Incomplete, Complete, Invalid };

    void readAvailable();
    void processBuffer();
    Head parseHead(qsizetype headEnd);
    void sendReply(quint64 serial, HttpReply reply);
    void writeReply(const HttpReply &reply, bool keepAlive);
    void refuse(int status, const QString &message);

    QTcpSocket *m_socket;
    Handler m_handler;
    BodyLimit m_bodyLimit;
    QTimer m_idle;
    QByteArray m_buffer;

    HttpRequest m_request;
    qint64 m_contentLength = 0;
    qsizetype m_headLength = 0;
    bool m_headParsed = false;
    bool m_keepAlive = true;
    bool m_busy = false;
    bool m_closing = false;
    quint64 m_serial = 0;
};
