// Photos as cameras and phones make them: large, and stored sideways with an EXIF orientation.
#include "ui/ImageDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int longSide = 1024;
constexpr qint64 maxBytes = 5 * 1024 * 1024;

// An image whose left half is red and right half blue, written with an optional orientation.
QByteArray encoded(QSize size, const char *format, QImageIOHandler::Transformations turn = {},
                   QImage::Format pixels = QImage::Format_RGB888)
{
    QImage image(size, pixels);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(turn);
    writer.setQuality(90);
    if (!writer.write(image))
        qWarning("cannot write the test image");
    return bytes;
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qBlue(pixel) < 60;
}

} // namespace

class TestImageDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cameraPhotoShowsAtTheSizeShown()
    {
        // 24 megapixels: decoded whole it is past the decoder's allocation limit.
        const QByteArray photo = encoded({6000, 4000}, "jpeg");
        const std::optional<QImage> image = ImageDecoder::decode(photo, QSize(400, 400));
        QVERIFY(image);
        QVERIFY(std::min(image->width(), image->height()) >= 400);
        QVERIFY(image->width() <= 6000 / 4);
        QCOMPARE(image->width() * 2, image->height() * 3);
    }

    void sentCopy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ownBytes");
        QTest::addColumn<QSize>("sentSize");
        QTest::addColumn<bool>("redOnTop");

        QTest::newRow("small PNG as it is")
            << encoded({300, 200}, "png") << true << QSize(300, 200) << false;
        QTest::newRow("small JPEG as it is")
            << encoded({1024, 768}, "jpeg") << true << QSize(1024, 768) << false;
        QTest::newRow("24 MP JPEG")
            << encoded({6000, 4000}, "jpeg") << false << QSize(1024, 683) << false;
        QTest::newRow("portrait taken sideways")
            << encoded({4000, 3000}, "jpeg", QImageIOHandler::TransformationRotate90) << false
            << QSize(768, 1024) << true;
        QTest::newRow("large PNG with an alpha channel")
            << encoded({3000, 1500}, "png", {}, QImage::Format_ARGB32) << false << QSize(1024, 512)
            << false;
        QTest::newRow("a format the service refuses")
            << encoded({200, 200}, "ppm") << false << QSize(200, 200) << false;
    }
    void sentCopy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ownBytes);
        QFETCH(QSize, sentSize);
        QFETCH(bool, redOnTop);
        QVERIFY(!bytes.isEmpty());

        const std::optional<QByteArray> sent = ImageDecoder::uploadable(bytes, longSide, maxBytes);
        QVERIFY(sent);
        QCOMPARE(*sent == bytes, ownBytes);
        QBuffer buffer(const_cast<QByteArray *>(&*sent));
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        if (!ownBytes) {
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            // The copy is upright itself: no orientation is left for the reader to apply.
            QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
        }
        const QImage image = reader.read();
        QCOMPARE(image.size(), sentSize);
        if (redOnTop) {
            // Red was the left half as stored; turned a quarter clockwise it is the top.
            QVERIFY(isRed(image.pixel(image.width() / 2, image.height() / 4)));
            QVERIFY(!isRed(image.pixel(image.width() / 2, image.height() * 3 / 4)));
        } else {
            QVERIFY(isRed(image.pixel(image.width() / 4, image.height() / 2)));
            QVERIFY(!isRed(image.pixel(image.width() * 3 / 4, image.height() / 2)));
        }
    }

    void notAnImage()
    {
        QVERIFY(!ImageDecoder::uploadable("GIF89a, or so it says", longSide, maxBytes));
        QVERIFY(!ImageDecoder::uploadable({}, longSide, maxBytes));
        QVERIFY(!ImageDecoder::decode("\x89PNG\r\n\x1a\n broken", QSize(100, 100)));
    }
};

QTEST_GUILESS_MAIN(TestImageDecoder)
#include "tst_imagedecoder.moc"
