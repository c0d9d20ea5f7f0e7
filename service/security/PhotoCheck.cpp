#include "security/PhotoCheck.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QList>

namespace {

bool allowedFormat(const QByteArray &format)
{
    static const QList<QByteArray> formats = {"png", "jpeg", "jpg", "webp", "gif", "bmp"};
    return formats.contains(format.toLower());
}

quint8 byteAt(const QByteArray &bytes, qsizetype index)
{
    return static_cast<quint8>(bytes.at(index));
}

} // namespace

namespace PhotoCheck {

int jpegScanCount(const QByteArray &bytes)
{
    if (bytes.size() < 4 || byteAt(bytes, 0) != 0xFF || byteAt(bytes, 1) != 0xD8)
        return -1;
    int scans = 0;
    qsizetype at = 2;
    while (at + 1 < bytes.size()) {
        if (byteAt(bytes, at) != 0xFF)
            return -1;
        const quint8 marker = byteAt(bytes, at + 1);
        if (marker == 0xFF) { // fill byte before a marker
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0xD9) // end of image
            return scans;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        if (at + 1 >= bytes.size())
            return -1;
        const qsizetype length = (qsizetype(byteAt(bytes, at)) << 8) | byteAt(bytes, at + 1);
        if (length < 2 || at + length > bytes.size())
            return -1;
        at += length;
        if (marker != 0xDA)
            continue;
        ++scans;
        // Entropy-coded data runs to the next marker other than a stuffed zero or a restart.
        while (at + 1 < bytes.size()) {
            if (byteAt(bytes, at) == 0xFF) {
                const quint8 next = byteAt(bytes, at + 1);
                if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF)
                    break;
                at += next == 0xFF ? 1 : 2;
                continue;
            }
            ++at;
        }
    }
    // No end-of-image marker: decoders accept a truncated file, so count what is there.
    return scans;
}

bool headerAcceptable(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || !allowedFormat(reader.format()))
        return false;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > maxSide
        || size.height() > maxSide) {
        return false;
    }
    if (reader.format() == "jpeg" || reader.format() == "jpg") {
        const int scans = jpegScanCount(bytes);
        return scans >= 1 && scans <= maxJpegScans;
    }
    return true;
}

bool decodes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The dimensions first, from the header alone.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide)
        return false;
    // A JPEG decoder scales as it decodes: at an eighth of each side it still reads every scan
    // of the file, which is what tells a sound file from a broken one, but skips most of the
    // transforms and of the pixels' memory. Other formats are decoded at their size.
    const QByteArray format = reader.format();
    QSize decoded = size;
    if (format == "jpeg" || format == "jpg") {
        decoded = QSize((size.width() + 7) / 8, (size.height() + 7) / 8);
        reader.setScaledSize(decoded);
    }
    reader.setAllocationLimit(int(4LL * maxSide * maxSide / (1024 * 1024) + 1));
    const QImage image = reader.read();
    return !image.isNull() && image.size() == decoded;
}

} // namespace PhotoCheck
