// The reply of "api_avatar.php": the signed-in customer's own photo as its image file, with a
// strong entity tag made from its bytes, so that a client that holds the same photo is told
// 304 and sent nothing.
//
//     GET /api_avatar.php            200, the image, ETag: "…"
//     If-None-Match: "…"             304 while the photo stays the same
#pragma once

#include "http/HttpReply.h"

#include <QByteArray>
#include <QByteArrayView>

namespace AvatarReply {

// The tag of a photo's bytes, quotes included: a SHA-256 digest in hex.
QByteArray entityTag(QByteArrayView photo);

// Whether an If-None-Match header value names the tag (or is "*").
bool matches(QByteArrayView ifNoneMatch, QByteArrayView tag);

// 200 with the photo, or 304 when ifNoneMatch names it; the photo must not be empty.
HttpReply reply(const QByteArray &photo, QByteArrayView ifNoneMatch);

} // namespace AvatarReply
