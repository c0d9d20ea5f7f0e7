// The lock that slows down password guessing: when it starts, how it grows, where it stops.
#include "LoginThrottle.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestLoginThrottle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lockFollowsFailures_data();
    void lockFollowsFailures();
    void oldFailuresAreForgotten();
    void resetAndKeysAreIndependent();
};

void TestLoginThrottle::lockFollowsFailures_data()
{
    QTest::addColumn<int>("failures");       // one per second, starting at 0 s
    QTest::addColumn<qint64>("lockedUntil"); // -1: never locked

    QTest::newRow("four: not locked") << 4 << qint64(-1);
    QTest::newRow("five: first lock") << 5 << qint64(4'000 + 30'000);
    QTest::newRow("six: doubled") << 6 << qint64(5'000 + 60'000);
    QTest::newRow("eight: eight times") << 8 << qint64(7'000 + 240'000);
    QTest::newRow("twenty: ceiling") << 20 << qint64(19'000 + 900'000);
}

void TestLoginThrottle::lockFollowsFailures()
{
    QFETCH(int, failures);
    QFETCH(qint64, lockedUntil);
    LoginThrottle throttle;
    for (int i = 0; i < failures; ++i)
        throttle.recordFailure(u"k"_s, i * 1000);
    const qint64 last = (failures - 1) * 1000;
    if (lockedUntil < 0) {
        QVERIFY(!throttle.isLocked(u"k"_s, last));
        return;
    }
    QVERIFY(throttle.isLocked(u"k"_s, last));
    QVERIFY(throttle.isLocked(u"k"_s, lockedUntil - 1));
    QVERIFY(!throttle.isLocked(u"k"_s, lockedUntil));
}

void TestLoginThrottle::oldFailuresAreForgotten()
{
    LoginThrottle throttle;
    for (int i = 0; i < 4; ++i)
        throttle.recordFailure(u"k"_s, i);
    // Fifteen minutes later the four no longer count.
    throttle.recordFailure(u"k"_s, 15 * 60'000 + 10);
    QVERIFY(!throttle.isLocked(u"k"_s, 15 * 60'000 + 11));
}

void TestLoginThrottle::resetAndKeysAreIndependent()
{
    LoginThrottle throttle;
    for (int i = 0; i < 5; ++i)
        throttle.recordFailure(u"a"_s, i);
    QVERIFY(throttle.isLocked(u"a"_s, 10));
    QVERIFY(!throttle.isLocked(u"b"_s, 10));
    throttle.reset(u"a"_s);
    QVERIFY(!throttle.isLocked(u"a"_s, 10));
}

QTEST_GUILESS_MAIN(TestLoginThrottle)
#include "tst_loginthrottle.moc"
