// What the service accepts as a profile photo, checked in two steps: the header alone (cheap),
// then a decode with an allocation limit, scaled down where the format allows.
//
// A progressive JPEG is decoded once per scan over the whole image, so a small file with many
// scans costs far more than its size suggests; such files are refused from their markers,
// before any decoding.
#pragma once

#include <QByteArray>

namespace PhotoCheck {

inline constexpr qint64 maxBytes = 5 * 1024 * 1024;
inline constexpr int maxSide = 4096;
// An encoder's progressive script has about ten scans; twice that leaves room for others.
inline constexpr int maxJpegScans = 20;

// A known format (PNG, JPEG, WebP, GIF, BMP) whose stated size is within the limits and, for a
// JPEG, with no more scans than allowed. Reads no pixel.
bool headerAcceptable(const QByteArray &bytes);

// Decodes the whole file within the allocation limit; a JPEG at an eighth of each side.
bool decodes(const QByteArray &bytes);

// The number of scans (start-of-scan markers) of a JPEG file, counted from its markers without
// decoding; -1 when the bytes are not a well-formed JPEG marker stream.
int jpegScanCount(const QByteArray &bytes);

} // namespace PhotoCheck
