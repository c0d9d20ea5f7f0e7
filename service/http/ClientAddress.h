// Who a request comes from, as every per-address limit counts it. The peer of the connection,
// or, for a request through the trusted reverse proxy, the client that proxy names: the last
// entry of all X-Forwarded-For lines taken together, which is the one the proxy appended
// (entries before it are whatever the client sent). Limits count an IPv4 client by its
// address and an IPv6 client by its /64 network, the block one subscriber gets, so rotating
// addresses within it gains nothing.
#pragma once

#include "http/HttpRequest.h"

#include <QHostAddress>
#include <QString>

#include <optional>

namespace ClientAddress {

// The request's client; none for a request from the proxy that does not name one.
std::optional<QHostAddress> of(const HttpRequest &request,
                               const std::optional<QHostAddress> &trustedProxy);

// The name under which per-address limits count the address: "198.51.100.7" for IPv4 (also
// when mapped into IPv6), "2001:db8:1:2::/64" for IPv6.
QString key(const QHostAddress &address);

} // namespace ClientAddress
