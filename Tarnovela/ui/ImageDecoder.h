// Decoding image-file bytes (the avatar, a picked photo) with a cap on what decoding may
// allocate, so that a hostile or broken file gives "not an image" instead of exhausting memory.
//
//     std::optional<QImage> image = ImageDecoder::decode(SessionStore::instance().userAvatar());
#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

class ImageDecoder
{
public:
    // Most a decoded image may take, in megabytes, and its largest side in pixels.
    static constexpr int allocationLimitMB = 64;
    static constexpr int maximumSide = 8192;

    // The first frame of the bytes, or nothing when they are not an image within the limits.
    static std::optional<QImage> decode(const QByteArray &bytes);

    // The image scaled to fill side × side pixels (aspect ratio kept, overflow cut off) and
    // clipped to a circle, on a transparent ground.
    static QImage circle(const QImage &image, int side);
};
