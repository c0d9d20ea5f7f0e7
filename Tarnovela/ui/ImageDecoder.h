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

    // The first frame of the bytes, upright (EXIF orientation applied), or nothing when they
    // are not an image within the limits. With a box size, a larger image is decoded at about
    // the size that fills the box (JPEG scales while it decodes), so a camera's photo costs
    // what is shown of it, not its 24 or 48 megapixels.
    static std::optional<QImage> decode(const QByteArray &bytes, QSize fill = {});

    // What a picked photo sends: its own bytes when they are a JPEG, PNG, WebP, GIF or BMP of
    // at most longSide pixels on its long side and maxBytes bytes; otherwise an upright JPEG
    // copy scaled to longSide. Nothing when the bytes are not an image. Meant for a worker
    // thread: a format that cannot scale while decoding is decoded whole, within the largest
    // side the decoder accepts.
    static std::optional<QByteArray> uploadable(const QByteArray &bytes, int longSide,
                                                qint64 maxBytes);

    // The image scaled to fill side × side pixels (aspect ratio kept, overflow cut off) and
    // clipped to a circle, on a transparent ground.
    static QImage circle(const QImage &image, int side);
};
