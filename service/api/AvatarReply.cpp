#include "api/AvatarReply.h"

#include <QCryptographicHash>

namespace AvatarReply {

namespace {

QByteArray contentType(const QByteArray &photo)
{
    if (photo.startsWith("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (photo.startsWith("\xff\xd8\xff"))
        return "image/jpeg";
    if (photo.startsWith("GIF87a") || photo.startsWith("GIF89a"))
        return "image/gif";
    if (photo.startsWith("RIFF") && photo.mid(8, 4) == "WEBP")
        return "image/webp";
    if (photo.startsWith("BM"))
        return "image/bmp";
    return "application/octet-stream";
}

} // namespace

QByteArray entityTag(QByteArrayView photo)
{
    return '"' + QCryptographicHash::hash(photo, QCryptographicHash::Sha256).toHex() + '"';
}

bool matches(QByteArrayView ifNoneMatch, QByteArrayView tag)
{
    for (const QByteArray &part : ifNoneMatch.toByteArray().split(',')) {
        QByteArray candidate = part.trimmed();
        if (candidate == "*")
            return true;
        // A weak comparison, as If-None-Match asks: "W/" does not matter.
        if (candidate.startsWith("W/"))
            candidate = candidate.mid(2);
        if (candidate == tag)
            return true;
    }
    return false;
}

HttpReply reply(const QByteArray &photo, QByteArrayView ifNoneMatch)
{
    HttpReply result;
    const QByteArray tag = entityTag(photo);
    // The client keeps the photo itself (the server tells caches to store nothing) and asks
    // with the tag of what it holds.
    result.headers.append({"ETag", tag});
    result.contentType = contentType(photo);
    if (!ifNoneMatch.isEmpty() && matches(ifNoneMatch, tag)) {
        result.status = 304;
        return result;
    }
    result.body = photo;
    return result;
}

} // namespace AvatarReply
