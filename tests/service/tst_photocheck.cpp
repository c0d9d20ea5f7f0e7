// The photo check refuses what would be costly to decode before decoding it.
#include "TestImages.h"
#include "security/PhotoCheck.h"

#include <QTest>

class tst_PhotoCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scanCount_data();
    void scanCount();
    void headerAcceptable_data();
    void headerAcceptable();
    void manyScansAreRefusedWithoutDecoding();
};

void tst_PhotoCheck::scanCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("scans");

    // The encoder's progressive script for three components has ten scans.
    QTest::newRow("baseline") << TestImages::jpeg(QSize(64, 64), false) << 1;
    QTest::newRow("progressive") << TestImages::jpeg(QSize(64, 64), true) << 10;
    QTest::newRow("progressive plus 30") << TestImages::jpegWithExtraScans(QSize(64, 64), 30) << 40;
    QTest::newRow("not a jpeg") << QByteArray("\x89PNG\r\n\x1a\n") << -1;
    QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2) << -1;
    QTest::newRow("segment longer than the file")
        << QByteArray("\xFF\xD8\xFF\xE0\x40\x00", 6) << -1;
    QTest::newRow("garbage between segments")
        << QByteArray("\xFF\xD8\xFF\xE0\x00\x02xx\xFF\xD9", 10) << -1;
}

void tst_PhotoCheck::scanCount()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, scans);
    QCOMPARE(PhotoCheck::jpegScanCount(bytes), scans);
}

void tst_PhotoCheck::headerAcceptable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("acceptable");

    const QSize size(64, 64);
    QTest::newRow("png") << TestImages::png(size) << true;
    QTest::newRow("baseline jpeg") << TestImages::jpeg(size, false) << true;
    QTest::newRow("progressive jpeg") << TestImages::jpeg(size, true) << true;
    QTest::newRow("jpeg with too many scans")
        << TestImages::jpegWithExtraScans(size, PhotoCheck::maxJpegScans) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("no soy una imagen") << false;
}

void tst_PhotoCheck::headerAcceptable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, acceptable);
    QCOMPARE(PhotoCheck::headerAcceptable(bytes), acceptable);
    if (acceptable)
        QVERIFY(PhotoCheck::decodes(bytes));
}

// A large progressive image with hundreds of repeated scans is refused from its markers; the
// check reads no pixel, so it stays cheap whatever the scans would cost a decoder.
void tst_PhotoCheck::manyScansAreRefusedWithoutDecoding()
{
    const QByteArray crafted = TestImages::jpegWithExtraScans(QSize(1024, 1024), 500);
    QVERIFY(crafted.size() < PhotoCheck::maxBytes);
    QCOMPARE(PhotoCheck::jpegScanCount(crafted) > PhotoCheck::maxJpegScans, true);
    QVERIFY(!PhotoCheck::headerAcceptable(crafted));
}

QTEST_GUILESS_MAIN(tst_PhotoCheck)
#include "tst_photocheck.moc"
