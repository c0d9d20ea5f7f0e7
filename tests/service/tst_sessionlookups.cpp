// Sessions looked up many at once: the store's statement for several tokens, and the threads
// that gather dashboard loads' look-ups into it, on either store.
#include "PostgresOutage.h"
#include "TestStore.h"
#include "store/ServiceDatabase.h"
#include "store/SessionLookups.h"
#include "store/ThreadDatabases.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

qint64 addCustomer(ServiceDatabase &db, const QString &email)
{
    qint64 id = 0;
    const auto outcome = db.createCustomer(
        {u"Cliente"_s, email, "$argon2id$stub"_ba, u"Calle 1"_s, u"Panamá"_s}, &id);
    return outcome == ServiceDatabase::Outcome::Ok ? id : 0;
}

const QByteArray anaToken(32, '\x0a');
const QByteArray betoToken(32, '\x0b');
const QByteArray expiredToken(32, '\x0c');
const QByteArray unknownToken(32, '\x0d');

} // namespace

class TestSessionLookups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void manyTokensInOneStatement();
    void lookupsFromManyThreadsGetTheirOwnAnswers();
    void lookupsWaitingTogetherShareOneStatement();
    void stoppedLookupsFail();
    void unreachableStoreFails();

private:
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<ServiceDatabase> m_database;
    qint64 m_ana = 0;
    qint64 m_beto = 0;
    qint64 m_now = 0;
};

void TestSessionLookups::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
}

void TestSessionLookups::init()
{
    m_store = std::make_unique<TestStore>(TestStore::Schema::Current);
    QVERIFY2(m_store->isValid(), m_store->failure());
    m_database = std::make_unique<ServiceDatabase>();
    ServiceDatabase &db = *m_database;
    QVERIFY2(db.open(m_store->location()), qPrintable(db.error()));
    m_ana = addCustomer(db, u"ana@example.com"_s);
    m_beto = addCustomer(db, u"beto@example.com"_s);
    QVERIFY(m_ana > 0 && m_beto > 0);
    m_now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(db.addSession(m_ana, anaToken, m_now + 3600, 5));
    QVERIFY(db.addSession(m_beto, betoToken, m_now + 3600, 5));
    QVERIFY(db.addSession(m_beto, expiredToken, m_now - 1, 5));
}

void TestSessionLookups::manyTokensInOneStatement()
{
    ServiceDatabase &db = *m_database;
    // A token asked twice is answered twice; the expired and the unknown get nothing.
    const std::vector<QByteArray> tokens{anaToken, unknownToken, betoToken, expiredToken, anaToken};
    std::vector<std::optional<ServiceDatabase::SessionVersion>> found;
    QVERIFY(db.sessionVersions(tokens, m_now, &found));
    QCOMPARE(found.size(), tokens.size());
    QVERIFY(found[0] && found[2] && found[4]);
    QVERIFY(!found[1] && !found[3]);
    QCOMPARE(found[0]->customer, m_ana);
    QCOMPARE(found[2]->customer, m_beto);
    QCOMPARE(found[4]->customer, m_ana);
    // The version is the one a dashboard load of the customer reads.
    QVERIFY(found[0]->version == db.replyVersion(m_ana));
    QVERIFY(found[2]->version == db.replyVersion(m_beto));

    // A package of Ana's changes her version.
    const ServiceDatabase::ReplyVersion before = found[0]->version;
    QCOMPARE(db.receivePackage(u"ana@example.com"_s, u"T1"_s, u"Zapatos"_s, u"recibido"_s,
                               u"2026-01-02"_s),
             ServiceDatabase::Outcome::Ok);
    QVERIFY(db.sessionVersions(tokens, m_now, &found));
    QVERIFY(found[0] && !(found[0]->version == before));
    QVERIFY(found[0]->version == found[4]->version);

    // Later than the session lasts, nobody.
    QVERIFY(db.sessionVersions(tokens, m_now + 7200, &found));
    QVERIFY(std::none_of(found.begin(), found.end(), [](const auto &f) { return f.has_value(); }));
    QVERIFY(db.sessionVersions({}, m_now, &found));
    QVERIFY(found.empty());
}

void TestSessionLookups::lookupsFromManyThreadsGetTheirOwnAnswers()
{
    ThreadDatabases databases(m_store->location());
    SessionLookups lookups(databases, 2);
    constexpr int threads = 8;
    constexpr int perThread = 60;
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < threads; ++t) {
        askers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const int kind = (t + i) % 3;
                const QByteArray &token = kind == 0   ? anaToken
                                          : kind == 1 ? betoToken
                                                      : unknownToken;
                const qint64 expected = kind == 0 ? m_ana : kind == 1 ? m_beto : 0;
                lookups.lookUp(token, m_now, [&, expected](const SessionLookups::Found &found) {
                    const bool right
                        = !found.failed()
                          && (expected ? found && found->customer == expected : !found);
                    if (!right)
                        ++wrong;
                    ++answered;
                });
            }
        });
    }
    for (std::thread &asker : askers)
        asker.join();
    QVERIFY(QTest::qWaitFor([&] { return answered.load() == threads * perThread; }, 10'000));
    QCOMPARE(wrong.load(), 0);
    QVERIFY(lookups.statements() >= 1);
    QVERIFY(lookups.statements() <= quint64(threads * perThread));
}

void TestSessionLookups::lookupsWaitingTogetherShareOneStatement()
{
    if (!m_store->isPostgres())
        QSKIP("gathered where each look-up is a round trip to a server");
    ThreadDatabases databases(m_store->location());
    SessionLookups lookups(databases, 1);
    std::atomic<int> answered{0};
    const auto count = [&](const SessionLookups::Found &found) {
        if (found && found->customer == m_ana)
            ++answered;
    };
    // Once, so that the thread has its connection; then its next statement waits for a lock
    // that another connection holds, while more look-ups arrive.
    lookups.lookUp(anaToken, m_now, count);
    QVERIFY(QTest::qWaitFor([&] { return answered.load() == 1; }, 10'000));
    QSqlQuery holder(m_database->connection());
    QVERIFY(holder.exec(u"BEGIN"_s));
    QVERIFY(holder.exec(u"LOCK TABLE sesiones IN ACCESS EXCLUSIVE MODE"_s));
    lookups.lookUp(anaToken, m_now, count);
    QVERIFY(QTest::qWaitFor([&] { return lookups.statements() == 2; }, 10'000));
    constexpr int waiting = 40;
    for (int i = 0; i < waiting; ++i)
        lookups.lookUp(i % 2 ? anaToken : betoToken, m_now, count);
    QVERIFY(holder.exec(u"COMMIT"_s));
    QVERIFY(QTest::qWaitFor([&] { return answered.load() == 2 + waiting / 2; }, 10'000));
    QCOMPARE(lookups.statements(), quint64(3));
}

void TestSessionLookups::stoppedLookupsFail()
{
    ThreadDatabases databases(m_store->location());
    SessionLookups lookups(databases, 1);
    lookups.stop();
    bool failed = false;
    lookups.lookUp(anaToken, m_now,
                   [&](const SessionLookups::Found &found) { failed = found.failed(); });
    QVERIFY(failed);
}

void TestSessionLookups::unreachableStoreFails()
{
    if (!m_store->isPostgres())
        QSKIP("a SQLite file is not away");
    ThreadDatabases databases(m_store->location());
    SessionLookups lookups(databases, 1);
    std::mutex mutex;
    std::optional<SessionLookups::Found> answer;
    const auto ask = [&] {
        {
            const std::lock_guard lock(mutex);
            answer.reset();
        }
        lookups.lookUp(anaToken, m_now, [&](const SessionLookups::Found &found) {
            const std::lock_guard lock(mutex);
            answer = found;
        });
        bool done = QTest::qWaitFor(
            [&] {
                const std::lock_guard lock(mutex);
                return answer.has_value();
            },
            10'000);
        const std::lock_guard lock(mutex);
        return done ? answer : std::nullopt;
    };
    // Once so that the thread has its connection, then while the server is away.
    std::optional<SessionLookups::Found> found = ask();
    QVERIFY(found && *found && (*found)->customer == m_ana);
    PostgresOutage outage(m_database->connection());
    QVERIFY2(outage.begin(), outage.failure());
    found = ask();
    QVERIFY(found && found->failed());
    outage.end();
    // The connection is opened again at most once a second.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const std::optional<SessionLookups::Found> again = ask();
            return again && *again && (*again)->customer == m_ana;
        },
        10'000));
}

QTEST_GUILESS_MAIN(TestSessionLookups)
#include "tst_sessionlookups.moc"
