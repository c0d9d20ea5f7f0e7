// The lock that slows down password guessing: when it starts, how it grows, where it stops, and
// that every connection to one store sees the same counts.
#include "TestStore.h"
#include "security/LoginThrottle.h"
#include "store/ServiceDatabase.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestLoginThrottle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void lockFollowsFailures_data();
    void lockFollowsFailures();
    void oldFailuresAreForgotten();
    void resetAndKeysAreIndependent();
    void instancesShareCountsAndLocks();
    void admittedAttemptsCountBeforeTheirOutcome();

private:
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<ServiceDatabase> m_db;
};

void TestLoginThrottle::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
}

void TestLoginThrottle::init()
{
    m_store = std::make_unique<TestStore>();
    QVERIFY2(m_store->isValid(), m_store->failure());
    m_db = std::make_unique<ServiceDatabase>();
    QVERIFY2(m_db->open(m_store->location()), qPrintable(m_db->error()));
}

void TestLoginThrottle::cleanup()
{
    m_db.reset();
    m_store.reset();
}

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
    const LoginThrottle throttle(u"t"_s);
    for (int i = 0; i < failures; ++i)
        QVERIFY(throttle.recordFailure(*m_db, u"k"_s, i * 1000));
    const qint64 last = (failures - 1) * 1000;
    if (lockedUntil < 0) {
        QVERIFY(throttle.isLocked(*m_db, u"k"_s, last) == false);
        return;
    }
    QVERIFY(throttle.isLocked(*m_db, u"k"_s, last) == true);
    QVERIFY(throttle.isLocked(*m_db, u"k"_s, lockedUntil - 1) == true);
    QVERIFY(throttle.isLocked(*m_db, u"k"_s, lockedUntil) == false);
}

void TestLoginThrottle::oldFailuresAreForgotten()
{
    const LoginThrottle throttle(u"t"_s);
    for (int i = 0; i < 4; ++i)
        throttle.recordFailure(*m_db, u"k"_s, i);
    // Fifteen minutes later the four no longer count.
    throttle.recordFailure(*m_db, u"k"_s, 15 * 60'000 + 10);
    QVERIFY(throttle.isLocked(*m_db, u"k"_s, 15 * 60'000 + 11) == false);
    QCOMPARE(m_db->attemptsSince(u"t"_s, u"k"_s, 0), 1);
}

void TestLoginThrottle::resetAndKeysAreIndependent()
{
    const LoginThrottle throttle(u"t"_s);
    const LoginThrottle otherScope(u"u"_s);
    for (int i = 0; i < 5; ++i)
        throttle.recordFailure(*m_db, u"a"_s, i);
    QVERIFY(throttle.isLocked(*m_db, u"a"_s, 10) == true);
    QVERIFY(throttle.isLocked(*m_db, u"b"_s, 10) == false);
    QVERIFY(otherScope.isLocked(*m_db, u"a"_s, 10) == false);
    QVERIFY(throttle.reset(*m_db, u"a"_s));
    QVERIFY(throttle.isLocked(*m_db, u"a"_s, 10) == false);
}

void TestLoginThrottle::instancesShareCountsAndLocks()
{
    // Failures alternate between two connections, as between two instances of the service.
    ServiceDatabase other;
    QVERIFY(other.open(m_store->location()));
    const LoginThrottle throttle(u"t"_s);
    for (int i = 0; i < 5; ++i)
        QVERIFY(throttle.recordFailure(i % 2 ? other : *m_db, u"k"_s, i));
    QVERIFY(throttle.isLocked(other, u"k"_s, 10) == true);
    QVERIFY(throttle.isLocked(*m_db, u"k"_s, 10) == true);
    QVERIFY(throttle.reset(other, u"k"_s));
    QVERIFY(throttle.isLocked(*m_db, u"k"_s, 10) == false);
}

void TestLoginThrottle::admittedAttemptsCountBeforeTheirOutcome()
{
    // Attempts admitted by two connections in turn, none of them ended yet.
    ServiceDatabase other;
    QVERIFY(other.open(m_store->location()));
    const LoginThrottle throttle(u"t"_s);
    for (int i = 0; i < 5; ++i)
        QVERIFY(throttle.admit(i % 2 ? other : *m_db, u"k"_s, i) == true);
    QVERIFY(throttle.admit(*m_db, u"k"_s, 10) == false);
    QVERIFY(throttle.admit(other, u"k"_s, 10) == false);
    QVERIFY(throttle.admit(*m_db, u"j"_s, 10) == true);
    // A refused attempt is not counted: the lock is still the first one.
    QVERIFY(throttle.admit(*m_db, u"k"_s, 4 + 30'000) == true);
    QVERIFY(throttle.admit(*m_db, u"k"_s, 4 + 30'001) == false);
    QVERIFY(throttle.reset(other, u"k"_s));
    QVERIFY(throttle.admit(*m_db, u"k"_s, 30'002) == true);
}

QTEST_GUILESS_MAIN(TestLoginThrottle)
#include "tst_loginthrottle.moc"
