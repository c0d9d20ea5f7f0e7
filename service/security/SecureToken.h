// Random bearer tokens (sessions, password resets) and the digest under which they are stored.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace SecureToken {

// 256 random bits as URL-safe Base64 without padding (43 characters).
QByteArray generate();

// The 32-byte BLAKE2b digest of a token; only this is ever stored.
QByteArray digest(QByteArrayView token);

} // namespace SecureToken
