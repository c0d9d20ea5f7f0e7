// The main thread's queue of replies decoded in slices: a long reply takes many turns and its
// completion runs once; a later reply of the same owner makes an earlier one moot, also part-way
// through; an owner that goes mid-decode gets nothing; replies without an owner complete in the
// order they came; a completion may end its owner or queue another reply.
#include "core/ReplyDecodeQueue.h"
#include "models/Responses.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray dashboard(int paquetes, const QByteArray &status = "success")
{
    QByteArray json = R"({"status":")" + status + R"(","paquetes":[)";
    for (int i = 0; i < paquetes; ++i) {
        if (i)
            json += ',';
        json += R"({"tracking":"TRK)" + QByteArray::number(i)
                + R"(","descripcion":"Caja","estado":"recibido"})";
    }
    return json + "]}";
}

// What the completions of one test were called with: the "status" of each reply, or "nothing".
struct Calls
{
    QStringList statuses;
    int paquetes = -1;

    std::function<void(std::optional<DashboardResponse>)> record()
    {
        return [this](std::optional<DashboardResponse> reply) {
            statuses.append(reply ? reply->status.value_or(u"?"_s) : u"nothing"_s);
            if (reply && reply->paquetes)
                paquetes = int(reply->paquetes->size());
        };
    }
};

// Runs the event loop until the queue has decoded and freed all it held.
bool waitUntilIdle()
{
    return QTest::qWaitFor([] { return ReplyDecodeQueue::instance().isIdle(); }, 60'000);
}

// Runs a few turns of the event loop: a long reply is still being decoded after them.
void runTurns(int turns)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestReplyDecodeQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QVERIFY(waitUntilIdle()); }

    void longReplyTakesManyTurnsAndCompletesOnce()
    {
        Calls calls;
        QObject owner;
        ReplyDecodeQueue::instance().decode<DashboardResponse>(&owner, dashboard(100'000),
                                                               calls.record());
        runTurns(3);
        QVERIFY(calls.statuses.isEmpty());
        QVERIFY(ReplyDecodeQueue::instance().isDecoding(&owner));
        QTRY_COMPARE_WITH_TIMEOUT(calls.statuses.size(), 1, 60'000);
        QCOMPARE(calls.statuses, QStringList{u"success"_s});
        QCOMPARE(calls.paquetes, 100'000);
        QVERIFY(!ReplyDecodeQueue::instance().isDecoding(&owner));
        QVERIFY(waitUntilIdle());
        QCOMPARE(calls.statuses.size(), 1);
    }

    // The later reply wins whether the earlier one was waiting, part-way or failing; only the
    // later one's completion runs.
    void laterReplyMakesEarlierMoot_data()
    {
        QTest::addColumn<QByteArray>("earlier");
        QTest::addColumn<int>("turnsBetween");
        QTest::addColumn<QByteArray>("later");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("waiting") << dashboard(100'000, "earlier") << 0 << dashboard(2, "later")
                                 << u"later"_s;
        QTest::newRow("part-way") << dashboard(100'000, "earlier") << 3 << dashboard(2, "later")
                                  << u"later"_s;
        QTest::newRow("part-way, later fails")
            << dashboard(100'000, "earlier") << 3 << QByteArray() << u"nothing"_s;
        QTest::newRow("earlier fails part-way")
            << dashboard(100'000, "earlier").replace(R"("TRK90000")", "90000") << 3
            << dashboard(2, "later") << u"later"_s;
    }
    void laterReplyMakesEarlierMoot()
    {
        QFETCH(QByteArray, earlier);
        QFETCH(int, turnsBetween);
        QFETCH(QByteArray, later);
        QFETCH(QString, outcome);
        Calls calls;
        QObject owner;
        Calls otherCalls;
        QObject other;
        ReplyDecodeQueue &queue = ReplyDecodeQueue::instance();
        queue.decode<DashboardResponse>(&owner, earlier, calls.record());
        // Another owner's reply is not made moot by it.
        queue.decode<DashboardResponse>(&other, dashboard(3, "other"), otherCalls.record());
        runTurns(turnsBetween);
        QVERIFY(calls.statuses.isEmpty());
        queue.decode<DashboardResponse>(&owner, later, calls.record());
        QVERIFY(waitUntilIdle());
        QCOMPARE(calls.statuses, QStringList{outcome});
        QCOMPARE(otherCalls.statuses, QStringList{u"other"_s});
    }

    void ownerGoneMidDecodeGetsNothing()
    {
        Calls calls;
        auto owner = std::make_unique<QObject>();
        ReplyDecodeQueue::instance().decode<DashboardResponse>(owner.get(), dashboard(100'000),
                                                               calls.record());
        runTurns(3);
        owner.reset();
        QVERIFY(waitUntilIdle());
        QVERIFY(calls.statuses.isEmpty());
    }

    void unownedRepliesCompleteInOrder()
    {
        Calls calls;
        ReplyDecodeQueue &queue = ReplyDecodeQueue::instance();
        queue.decode<DashboardResponse>(nullptr, dashboard(50'000, "first"), calls.record());
        queue.decode<DashboardResponse>(nullptr, "not json", calls.record());
        queue.decode<DashboardResponse>(nullptr, dashboard(1, "third"), calls.record());
        QVERIFY(waitUntilIdle());
        QCOMPARE(calls.statuses, (QStringList{u"first"_s, u"nothing"_s, u"third"_s}));
    }

    // A completion that ends its owner, and one that queues the next reply of the same owner.
    void completionMayEndOwnerOrQueueAnother()
    {
        ReplyDecodeQueue &queue = ReplyDecodeQueue::instance();
        auto *owner = new QObject;
        bool ended = false;
        queue.decode<DashboardResponse>(owner, dashboard(10),
                                        [&](std::optional<DashboardResponse>) {
                                            delete owner;
                                            ended = true;
                                        });
        QObject again;
        Calls calls;
        queue.decode<DashboardResponse>(
            &again, dashboard(10, "first"), [&](std::optional<DashboardResponse> reply) {
                calls.record()(std::move(reply));
                queue.decode<DashboardResponse>(&again, dashboard(10, "second"), calls.record());
            });
        QVERIFY(waitUntilIdle());
        QVERIFY(ended);
        QCOMPARE(calls.statuses, (QStringList{u"first"_s, u"second"_s}));
    }
};

QTEST_GUILESS_MAIN(TestReplyDecodeQueue)
#include "tst_replydecodequeue.moc"
