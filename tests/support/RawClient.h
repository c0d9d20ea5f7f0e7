// A blocking raw TCP client for tests that must speak to a server byte by byte: it can
// connect from any loopback source address (127.0.0.0/8 all reach loopback), send exactly the
// bytes given, and read until the peer closes.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
#include <vector>

class RawClient
{
public:
    RawClient(quint16 port, const char *source = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0
            || ::connect(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            close();
        }
    }
    ~RawClient() { close(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;
    RawClient(RawClient &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {}

    // count connections from the addresses 127.0.subnet.1, .2, ..., thirty from each, so
    // that none exceeds a server's cap per address.
    static std::vector<RawClient> many(quint16 port, int count, int subnet)
    {
        std::vector<RawClient> clients;
        clients.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const QByteArray source
                = "127.0." + QByteArray::number(subnet) + '.' + QByteArray::number(1 + i / 30);
            clients.emplace_back(port, source.constData());
        }
        return clients;
    }

    bool isOpen() const { return m_fd >= 0; }
    // Ends the connection in both directions, waking a send blocked on it.
    void shutdown()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool send(QByteArrayView bytes)
    {
        qsizetype sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            const ssize_t n
                = ::send(m_fd, bytes.data() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return m_fd >= 0;
    }

    // Everything that arrives until the service closes the connection or timeoutMs pass with
    // nothing arriving.
    QByteArray readUntilClosed(int timeoutMs = 10'000)
    {
        QByteArray answer;
        while (receive(answer, timeoutMs)) {
        }
        return answer;
    }

    // Reads until what has arrived holds needle, the peer closes, or timeoutMs pass; what
    // arrived.
    QByteArray readUntil(QByteArrayView needle, int timeoutMs = 10'000)
    {
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        while (!answer.contains(needle) && clock.elapsed() < timeoutMs
               && receive(answer, int(timeoutMs - clock.elapsed()) + 1)) {
        }
        return answer;
    }

    // Whether the service has closed the connection, waiting at most timeoutMs.
    bool closedWithin(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        m_closedByPeer = false;
        while (!m_closedByPeer && clock.elapsed() < timeoutMs)
            readUntilClosed(int(timeoutMs - clock.elapsed()) + 1);
        return m_closedByPeer;
    }

private:
    // Appends what arrives within timeoutMs; false when nothing did or the peer closed.
    bool receive(QByteArray &answer, int timeoutMs)
    {
        char buffer[64 * 1024];
        pollfd ready{m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&ready, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            m_closedByPeer = true;
            return false;
        }
        answer.append(buffer, n);
        return true;
    }

    int m_fd = -1;
    bool m_closedByPeer = false;
};
