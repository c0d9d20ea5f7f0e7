#include "http/ClientAddress.h"

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace ClientAddress {

std::optional<QHostAddress> of(const HttpRequest &request,
                               const std::optional<QHostAddress> &trustedProxy)
{
    if (!trustedProxy || !request.peer.isEqual(*trustedProxy, QHostAddress::TolerantConversion))
        return request.peer;
    // Several lines of one field are one list, in order: only the proxy's own last entry is
    // its word.
    QByteArray last;
    for (const auto &[name, value] : request.headers) {
        if (name == "x-forwarded-for")
            last = value.split(',').last().trimmed();
    }
    const QHostAddress client(QString::fromLatin1(last));
    if (last.isEmpty() || client.isNull())
        return std::nullopt;
    return client;
}

QString key(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memset(bytes.c + 8, 0, 8);
    return QHostAddress(bytes).toString() + "/64"_L1;
}

} // namespace ClientAddress
