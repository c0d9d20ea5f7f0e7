#include "http/HttpServer.h"

#include "http/BodyBudget.h"
#include "http/ClientAddress.h"
#include "http/ConnectionDeadlines.h"
#include "http/HttpExchange.h"

#include "models/Responses.h"

#include <QThread>
#include <QUrl>

#include <microhttpd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c <= 0x20 || c >= 0x7f || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

// Field values may hold visible characters, spaces and tabs, and nothing else below 0x20 or
// DEL: a bare CR or a NUL would let the next hop split the head differently.
bool isFieldValue(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
    });
}

struct HeaderScan
{
    QList<QPair<QByteArray, QByteArray>> *headers;
    bool valid = true;
    // Where each field's name starts and its value ends, in the library's copy of the head.
    std::vector<std::pair<const char *, const char *>> spans;
};

// The library reads the head in place and ends each name and value with a NUL of its own,
// written over the line's CR LF; a value with a NUL of the client's in it is cut short there,
// and the rest of its line silently dropped. So anything but one or two of those NULs between
// one field's value and the next field's name (four before the end of the head, which is
// headSize bytes from the method on) is text the service was not shown: the head is refused.
// A whole head always fits the connection's first read buffer, so every field lies within it,
// in order; only a folded line (obs-fold: a line that begins with a space or a tab, continuing
// the one before) is rebuilt by the library in a copy elsewhere, with its text joined to the
// field's name and its value lost. So a field out of place is refused as well.
bool headHoldsOnlyWhatWasRead(const HeaderScan &scan, const char *method, std::size_t headSize)
{
    const char *const end = method + headSize;
    const auto gapEnd = [&](std::size_t i) {
        return i + 1 < scan.spans.size() ? scan.spans[i + 1].first : end;
    };
    for (std::size_t i = 0; i < scan.spans.size(); ++i) {
        if (scan.spans[i].first < method || scan.spans[i].second > gapEnd(i) || gapEnd(i) > end)
            return false;
    }
    for (std::size_t i = 0; i < scan.spans.size(); ++i) {
        const char *const from = scan.spans[i].second;
        const char *const to = gapEnd(i);
        if (to - from > (i + 1 == scan.spans.size() ? 4 : 2)
            || std::any_of(from, to, [](char c) { return c != '\0'; }))
            return false;
    }
    return true;
}

MHD_Result collectHeader(void *cls, MHD_ValueKind, const char *key, std::size_t keySize,
                         const char *value, std::size_t valueSize)
{
    auto *scan = static_cast<HeaderScan *>(cls);
    const QByteArrayView name(key, qsizetype(keySize));
    const QByteArrayView text(value ? value : "", value ? qsizetype(valueSize) : 0);
    // A NUL inside a name or value shows as a C string shorter than its stated size.
    if (!key || std::strlen(key) != keySize || (value && std::strlen(value) != valueSize)
        || !isToken(name) || !isFieldValue(text)) {
        scan->valid = false;
        return MHD_NO;
    }
    scan->headers->append({name.toByteArray().toLower(), text.toByteArray().trimmed()});
    scan->spans.emplace_back(key, value ? value + valueSize : key + keySize);
    return MHD_YES;
}

ssize_t readStream(void *cls, uint64_t, char *buffer, std::size_t max)
{
    auto &source = *static_cast<std::shared_ptr<HttpBodySource> *>(cls);
    const qsizetype count = source->read(buffer, qsizetype(std::min<std::size_t>(max, 1 << 30)));
    if (count < 0)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    if (count == 0)
        return MHD_CONTENT_READER_END_OF_STREAM;
    return count;
}

void freeSharedBody(void *cls)
{
    delete static_cast<std::shared_ptr<const QByteArray> *>(cls);
}

void freeStream(void *cls)
{
    delete static_cast<std::shared_ptr<HttpBodySource> *>(cls);
}

ConnectionDeadlines::Entry *entryOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info
        = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionDeadlines::Entry *>(info->socket_context) : nullptr;
}

void logNothing(void *, const char *, va_list) {}

} // namespace

struct HttpServerCallbacks
{
    using Slot = std::shared_ptr<HttpExchange>;

    static MHD_Result queue(MHD_Connection *connection, HttpReply reply)
    {
        MHD_Response *response = nullptr;
        if (reply.stream) {
            response = MHD_create_response_from_callback(
                MHD_SIZE_UNKNOWN, 64 * 1024, &readStream,
                new std::shared_ptr<HttpBodySource>(std::move(reply.stream)), &freeStream);
        } else if (reply.sharedBody) {
            // The library only reads the bytes; they stay held until it lets go of them.
            auto *holder = new std::shared_ptr<const QByteArray>(std::move(reply.sharedBody));
            response = MHD_create_response_from_buffer_with_free_callback_cls(
                std::size_t((*holder)->size()), const_cast<char *>((*holder)->constData()),
                &freeSharedBody, holder);
            if (!response)
                delete holder;
        } else {
            response = MHD_create_response_from_buffer(std::size_t(reply.body.size()),
                                                       reply.body.data(), MHD_RESPMEM_MUST_COPY);
        }
        if (!response)
            return MHD_NO;
        bool ok = MHD_add_response_header(response, "Content-Type", reply.contentType.constData())
                  && MHD_add_response_header(response, "Cache-Control", "no-store")
                  && MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        for (const auto &[name, value] : std::as_const(reply.headers))
            ok = ok && MHD_add_response_header(response, name.constData(), value.constData());
        if (reply.close)
            ok = ok && MHD_add_response_header(response, "Connection", "close");
        const MHD_Result queued
            = ok ? MHD_queue_response(connection, unsigned(reply.status), response) : MHD_NO;
        MHD_destroy_response(response);
        return queued;
    }

    static MHD_Result refuse(MHD_Connection *connection, int status, const QString &message)
    {
        HttpReply reply = HttpServer::errorReply(status, message);
        reply.close = true;
        return queue(connection, std::move(reply));
    }

    // The head is complete: check it before a byte of the body is read.
    static MHD_Result begin(HttpServer &server, MHD_Connection *connection, const char *method,
                            HttpExchange &exchange)
    {
        ConnectionDeadlines::Entry *entry = entryOf(connection);
        const MHD_ConnectionInfo *fd
            = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        const MHD_ConnectionInfo *head
            = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        const MHD_ConnectionInfo *peer
            = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        if (!entry || !fd || !head || !peer)
            return MHD_NO;
        server.m_deadlines->setIdle(entry, false);
        exchange.connection = connection;
        exchange.fd = fd->connect_fd;
        if (head->header_size > std::size_t(HttpServer::maxHeadBytes))
            return refuse(connection, 431, u"Encabezados demasiado grandes"_s);

        HttpRequest &request = exchange.request;
        request.method = QByteArray(method);
        const QByteArray target = std::exchange(entry->target, {});
        if (!isToken(request.method) || !target.startsWith('/'))
            return refuse(connection, 400, u"Solicitud mal formada"_s);
        const qsizetype question = target.indexOf('?');
        request.path
            = QUrl::fromPercentEncoding(target.left(question < 0 ? target.size() : question));
        if (question >= 0)
            request.query = QUrlQuery(QString::fromLatin1(target.mid(question + 1)));
        request.peer = QHostAddress(peer->client_addr);
        request.tls = server.m_tls;

        HeaderScan scan{&request.headers, true, {}};
        MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &collectHeader, &scan);
        if (!scan.valid || !headHoldsOnlyWhatWasRead(scan, method, head->header_size))
            return refuse(connection, 400, u"Solicitud mal formada"_s);
        // Bodies come with a length only: any transfer coding, even an empty one, is refused,
        // so no two readers of this request can disagree on where it ends.
        int lengths = 0;
        for (const auto &[name, value] : std::as_const(request.headers)) {
            if (name == "transfer-encoding")
                return refuse(connection, 411, u"Se requiere Content-Length"_s);
            if (name != "content-length")
                continue;
            bool ok = false;
            exchange.length = value.toLongLong(&ok);
            if (!ok || value.isEmpty() || ++lengths > 1
                || !std::all_of(value.begin(), value.end(),
                                [](char c) { return c >= '0' && c <= '9'; }))
                return refuse(connection, 400, u"Solicitud mal formada"_s);
        }
        if (exchange.length > server.m_bodyLimit(request.path))
            return refuse(connection, 413, u"La solicitud es demasiado grande"_s);
        const HttpServer::Limits &limits = server.m_limits;
        const std::optional<QHostAddress> client = ClientAddress::of(request, limits.trustedProxy);
        if (!client)
            return refuse(connection, 400, u"Solicitud mal formada"_s);

        // A refusal with the body unread ends the connection: what follows is not a request.
        if (server.m_headCheck) {
            if (std::optional<HttpReply> refusal = server.m_headCheck(request)) {
                refusal->close = refusal->close || exchange.length > 0;
                return queue(connection, std::move(*refusal));
            }
        }
        if (exchange.length > 0) {
            exchange.bodyPlace
                = server.m_bodies->reserve(ClientAddress::key(*client), exchange.length);
            if (!exchange.bodyPlace) {
                HttpReply busy = HttpServer::busy();
                busy.close = true;
                return queue(connection, std::move(busy));
            }
            request.body.reserve(exchange.length);
        }

        entry->deadline = exchange.length == 0
                              ? 0
                              : ConnectionDeadlines::now() + limits.bodyDeadline.count()
                                    + exchange.length * 1000 / std::max<qint64>(1, limits.bodyRate);
        return MHD_YES;
    }

    static MHD_Result dispatch(HttpServer &server, MHD_Connection *connection, const Slot &slot)
    {
        HttpExchange &exchange = *slot;
        exchange.dispatched = true;
        if (ConnectionDeadlines::Entry *entry = entryOf(connection))
            entry->deadline = 0;
        if (exchange.request.body.size() != exchange.length)
            return MHD_NO;
        server.m_handler(exchange.request, HttpResponder(slot));
        if (std::optional<HttpReply> reply = take(exchange))
            return queue(connection, std::move(*reply));
        // The reply comes later: the request waits, known to stop(), which answers it if the
        // server stops first.
        {
            const std::lock_guard lock(server.m_suspendedMutex);
            if (server.m_stopping)
                return refuse(connection, 503, u"El servicio se está deteniendo"_s);
            server.m_waiting.insert(slot);
        }
        std::optional<HttpReply> reply;
        {
            const std::lock_guard lock(exchange.mutex);
            if (exchange.reply) {
                reply = std::move(exchange.reply);
                exchange.reply.emplace();
            } else {
                MHD_suspend_connection(connection);
                exchange.suspended = true;
            }
        }
        if (!reply)
            return MHD_YES;
        forget(server, slot);
        return queue(connection, std::move(*reply));
    }

    // The reply, if it has come; a later one is then dropped.
    static std::optional<HttpReply> take(HttpExchange &exchange)
    {
        const std::lock_guard lock(exchange.mutex);
        if (!exchange.reply)
            return std::nullopt;
        std::optional<HttpReply> reply = std::move(exchange.reply);
        exchange.reply.emplace();
        return reply;
    }

    static void forget(HttpServer &server, const Slot &slot)
    {
        const std::lock_guard lock(server.m_suspendedMutex);
        server.m_waiting.erase(slot);
    }

    // Once the server is stopping it takes no new connection; the listening socket stays with
    // the library until it stops, since taking it back from running workers is not safe.
    static MHD_Result onAccept(void *cls, const sockaddr *, socklen_t)
    {
        return static_cast<HttpServer *>(cls)->m_stopping ? MHD_NO : MHD_YES;
    }

    static MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *,
                                const char *method, const char *, const char *data,
                                std::size_t *size, void **context)
    {
        auto &server = *static_cast<HttpServer *>(cls);
        auto *slot = static_cast<Slot *>(*context);
        if (!slot) {
            slot = new Slot(std::make_shared<HttpExchange>());
            *context = slot;
            return begin(server, connection, method, **slot);
        }
        HttpExchange &exchange = **slot;
        if (!exchange.dispatched) {
            if (*size == 0)
                return dispatch(server, connection, *slot);
            if (exchange.request.body.size() + qint64(*size) > exchange.length)
                return MHD_NO;
            exchange.request.body.append(data, qsizetype(*size));
            *size = 0;
            return MHD_YES;
        }
        // Resumed: the reply has come.
        std::optional<HttpReply> reply = take(exchange);
        forget(server, *slot);
        return reply ? queue(connection, std::move(*reply)) : MHD_NO;
    }

    static void onCompleted(void *cls, MHD_Connection *connection, void **context,
                            MHD_RequestTerminationCode)
    {
        auto &server = *static_cast<HttpServer *>(cls);
        if (auto *slot = static_cast<Slot *>(*context)) {
            {
                const std::lock_guard lock((*slot)->mutex);
                (*slot)->finished = true;
            }
            forget(server, *slot);
            delete slot;
            *context = nullptr;
        }
        if (ConnectionDeadlines::Entry *entry = entryOf(connection)) {
            entry->deadline = server.headDeadline();
            server.m_deadlines->setIdle(entry, true);
        }
    }

    static void onConnection(void *cls, MHD_Connection *connection, void **context,
                             MHD_ConnectionNotificationCode code)
    {
        auto &server = *static_cast<HttpServer *>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo *fd
                = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo *peer
                = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            // The proxy's connections carry many clients: only the total caps them.
            const QHostAddress address = peer ? QHostAddress(peer->client_addr) : QHostAddress();
            const std::optional<QHostAddress> &proxy = server.m_limits.trustedProxy;
            const QString key
                = proxy && address.isEqual(*proxy) ? QString() : ClientAddress::key(address);
            *context
                = server.m_deadlines->add(fd ? fd->connect_fd : -1, server.headDeadline(), key);
        } else if (*context) {
            server.m_deadlines->remove(static_cast<ConnectionDeadlines::Entry *>(*context));
            *context = nullptr;
        }
    }

    static void *onTarget(void *, const char *uri, MHD_Connection *connection)
    {
        if (ConnectionDeadlines::Entry *entry = entryOf(connection))
            entry->target = QByteArray(uri);
        return nullptr;
    }
};

HttpServer::HttpServer(Handler handler, BodyLimit bodyLimit)
    : HttpServer(std::move(handler), std::move(bodyLimit), Limits())
{}

HttpServer::HttpServer(Handler handler, BodyLimit bodyLimit, Limits limits)
    : m_handler(std::move(handler))
    , m_bodyLimit(std::move(bodyLimit))
    , m_limits(limits)
{}

HttpServer::~HttpServer()
{
    stop();
}

HttpReply HttpServer::errorReply(int status, const QString &message)
{
    HttpReply reply;
    reply.status = status;
    reply.body = JsonRecord::encode(StandardResponse{u"error"_s, message}).value_or(QByteArray());
    return reply;
}

HttpReply HttpServer::busy()
{
    HttpReply reply
        = errorReply(503, u"El servicio está ocupado. Intenta de nuevo en unos segundos."_s);
    reply.headers.append({QByteArray("Retry-After"), QByteArray("2")});
    return reply;
}

HttpReply HttpServer::internalError()
{
    static const HttpReply reply
        = errorReply(500, u"Error interno del servidor. Intenta de nuevo más tarde."_s);
    return reply;
}

qint64 HttpServer::headDeadline() const
{
    return ConnectionDeadlines::now() + m_limits.headDeadline.count();
}

bool HttpServer::listen(const QHostAddress &address, quint16 port, const std::optional<Tls> &tls)
{
    stop();
    m_stopping = false;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd < 0)
        return false;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0
        || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0) {
        ::close(fd);
        return false;
    }
    m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);

    m_threads = m_limits.threads > 0 ? m_limits.threads : std::max(1, QThread::idealThreadCount());
    // Keep descriptors for the database files, the event loops and the listening socket, so
    // the service still works with every connection slot taken.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const qint64 spare = qint64(files.rlim_cur) - 32 - 8 * m_threads;
    m_connectionLimit = int(std::clamp<qint64>(spare, m_threads, m_limits.maxConnections));

    const std::chrono::milliseconds sweep
        = std::clamp(std::min(m_limits.headDeadline, m_limits.bodyDeadline) / 4,
                     std::chrono::milliseconds(10), std::chrono::milliseconds(250));
    // Room is kept above the shedding mark for the connections that arrive while idle ones
    // are being closed.
    const ConnectionDeadlines::Caps caps{m_limits.connectionsPerAddress,
                                         m_connectionLimit
                                             - std::max(m_threads, m_connectionLimit / 16)};
    m_deadlines = std::make_unique<ConnectionDeadlines>(sweep, caps);
    m_bodies = std::make_shared<BodyBudget>(m_limits.bodyBudget, m_limits.bodyBudgetPerAddress);

    unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (v6)
        flags |= MHD_USE_IPv6;
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, m_threads, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, m_connectionLimit, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, intptr_t(m_limits.idleTimeout.count()), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(m_limits.memoryPerConnection), nullptr},
        {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&logNothing), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&HttpServerCallbacks::onCompleted),
         this},
        {MHD_OPTION_NOTIFY_CONNECTION,
         reinterpret_cast<intptr_t>(&HttpServerCallbacks::onConnection), this},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&HttpServerCallbacks::onTarget),
         this},
    };
    m_tls = tls.has_value();
    if (tls) {
        flags |= MHD_USE_TLS;
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0,
                           const_cast<char *>(tls->certificateChainPem.constData())});
        options.push_back(
            {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(tls->privateKeyPem.constData())});
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0,
                           const_cast<char *>("NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2")});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});

    m_daemon = MHD_start_daemon(flags, 0, &HttpServerCallbacks::onAccept, this,
                                &HttpServerCallbacks::onRequest, this, MHD_OPTION_ARRAY,
                                options.data(), MHD_OPTION_END);
    if (!m_daemon) {
        ::close(fd);
        m_deadlines.reset();
        m_port = 0;
        return false;
    }
    return true;
}

void HttpServer::stop()
{
    if (!m_daemon)
        return;
    std::set<std::shared_ptr<HttpExchange>> waiting;
    {
        const std::lock_guard lock(m_suspendedMutex);
        m_stopping = true;
        waiting = m_waiting;
    }
    for (const auto &exchange : waiting) {
        const std::lock_guard lock(exchange->mutex);
        if (!exchange->reply)
            exchange->reply = errorReply(503, u"El servicio se está deteniendo"_s);
        if (exchange->suspended) {
            exchange->suspended = false;
            MHD_resume_connection(exchange->connection);
        }
    }
    // Give the resumed connections a moment to take their reply before all are closed.
    for (int i = 0; i < 200; ++i) {
        {
            const std::lock_guard lock(m_suspendedMutex);
            if (m_waiting.empty())
                break;
        }
        QThread::msleep(5);
    }
    MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
    m_deadlines.reset();
    m_port = 0;
}
