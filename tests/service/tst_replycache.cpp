// The dashboard replies kept between loads: found only at the version they were kept under,
// one per customer and scope, the least recently used dropped first; the parts of replies
// beside them, one per customer and name, each at its own version.
#include "http/ReplyCache.h"
#include "http/SharedReply.h"

#include <QTest>

class TestReplyCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foundOnlyAtItsVersion();
    void leastRecentlyUsedGoesFirst();
    void partsAreKeptBesideReplies();
};

namespace {

std::shared_ptr<const QByteArray> body(const char *text)
{
    return SharedReply::make(QByteArray(text));
}

} // namespace

void TestReplyCache::foundOnlyAtItsVersion()
{
    ReplyCache cache;
    const ReplyCache::Version v1{7, 1, 0};
    const ReplyCache::Version v2{7, 2, 0};
    const ReplyCache::Version otherScope{8, 1, 0};
    cache.keep(1, v1, body("uno"));
    cache.keep(2, v1, body("dos"));
    cache.keep(1, otherScope, body("uno en otra"));
    QCOMPARE(*cache.find(1, v1), "uno");
    QCOMPARE(*cache.find(2, v1), "dos");
    QCOMPARE(*cache.find(1, otherScope), "uno en otra");
    QVERIFY(!cache.find(3, v1));
    // Asked at a newer version, the old body is dropped: it is not found at its own again.
    QVERIFY(!cache.find(1, v2));
    QVERIFY(!cache.find(1, v1));
    QCOMPARE(*cache.find(1, otherScope), "uno en otra");
    // A body kept again replaces the customer's one of that scope.
    cache.keep(2, v2, body("dos nuevo"));
    QVERIFY(cache.find(2, v2));
    QCOMPARE(*cache.find(2, v2), "dos nuevo");
    QCOMPARE(*cache.find(1, otherScope), "uno en otra");
}

void TestReplyCache::leastRecentlyUsedGoesFirst()
{
    ReplyCache cache;
    const ReplyCache::Version version{1, 1, 0};
    const qint64 full = qint64(ReplyCache::maxEntries);
    for (qint64 customer = 1; customer <= full; ++customer)
        cache.keep(customer, version, body("x"));
    // The first one kept was used since; the second was not, and makes room for one more.
    QVERIFY(cache.find(1, version));
    cache.keep(full + 1, version, body("y"));
    QVERIFY(cache.find(1, version));
    QVERIFY(!cache.find(2, version));
    QVERIFY(cache.find(3, version));
    QVERIFY(cache.find(full + 1, version));
}

void TestReplyCache::partsAreKeptBesideReplies()
{
    ReplyCache cache;
    const ReplyCache::Version version{0, 5, 0};
    cache.keep(1, version, body("respuesta"));
    cache.keepPart(1, "2026-01", 5, body("enero"));
    cache.keepPart(1, "2026-02", 3, body("febrero"));
    cache.keepPart(2, "2026-01", 5, body("enero de otro"));
    // A part's version is its own: the reply at the same numbers is another entry.
    QCOMPARE(*cache.find(1, version), "respuesta");
    QCOMPARE(*cache.findPart(1, "2026-01", 5), "enero");
    QCOMPARE(*cache.findPart(2, "2026-01", 5), "enero de otro");
    QVERIFY(!cache.findPart(1, "2026-03", 5));
    // Asked at another version, the part is dropped, and only that part.
    QVERIFY(!cache.findPart(1, "2026-02", 4));
    QVERIFY(!cache.findPart(1, "2026-02", 3));
    QCOMPARE(*cache.findPart(1, "2026-01", 5), "enero");
    QCOMPARE(*cache.find(1, version), "respuesta");
    // A whole reply of a new version leaves the parts alone.
    cache.keep(1, ReplyCache::Version{0, 6, 0}, body("otra respuesta"));
    QCOMPARE(*cache.findPart(1, "2026-01", 5), "enero");
    // Parts and replies make room for each other, least recently used first.
    const qint64 full = qint64(ReplyCache::maxEntries);
    for (qint64 customer = 10; customer < 10 + full - 3; ++customer)
        cache.keepPart(customer, "2026-01", 1, body("x"));
    QVERIFY(cache.findPart(1, "2026-01", 5));
    cache.keepPart(9, "2026-01", 1, body("y"));
    QVERIFY(!cache.findPart(2, "2026-01", 5));
    QVERIFY(cache.findPart(1, "2026-01", 5));
    QVERIFY(cache.find(1, ReplyCache::Version{0, 6, 0}));
}

QTEST_GUILESS_MAIN(TestReplyCache)
#include "tst_replycache.moc"
