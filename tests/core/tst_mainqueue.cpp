// Work items on the main thread's queue: later, in order, on the main thread, and dropped with
// their context object.
#include "core/MainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace std::chrono_literals;

class TestMainQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void postRunsLaterInOrder()
    {
        QObject context;
        QList<int> order;
        MainQueue::post(&context, [&] { order.append(1); });
        MainQueue::post(&context, [&] {
            order.append(2);
            // An item posted by an item runs after the ones already waiting.
            MainQueue::post(&context, [&] { order.append(4); });
        });
        MainQueue::post(&context, [&] { order.append(3); });
        QVERIFY(order.isEmpty());
        QTRY_COMPARE(order, (QList<int>{1, 2, 3, 4}));
    }

    void postIsDroppedWithItsContext()
    {
        auto *context = new QObject;
        QObject survivor;
        bool ranDropped = false;
        bool ranSurvivor = false;
        MainQueue::post(context, [&] { ranDropped = true; });
        MainQueue::post(&survivor, [&] { ranSurvivor = true; });
        delete context;
        QTRY_VERIFY(ranSurvivor);
        QVERIFY(!ranDropped);
    }

    void postFromAnotherThreadRunsOnTheMainThread()
    {
        QObject context;
        std::atomic<QThread *> ranOn = nullptr;
        QThread *worker = QThread::create(
            [&] { MainQueue::post(&context, [&] { ranOn = QThread::currentThread(); }); });
        worker->start();
        QVERIFY(worker->wait(10'000));
        delete worker;
        QTRY_VERIFY(ranOn.load() != nullptr);
        QCOMPARE(ranOn.load(), QCoreApplication::instance()->thread());
    }

    void postAfterWaitsWithoutBlocking()
    {
        QObject context;
        bool late = false;
        bool soon = false;
        QElapsedTimer clock;
        clock.start();
        qint64 ranAfter = -1;
        MainQueue::postAfter(&context, 400ms, [&] {
            late = true;
            ranAfter = clock.elapsed();
        });
        MainQueue::post(&context, [&] { soon = true; });
        QTRY_VERIFY(soon);
        QVERIFY(!late || ranAfter >= 390);
        QTRY_VERIFY_WITH_TIMEOUT(late, 20'000);
        QVERIFY2(ranAfter >= 390, QByteArray::number(ranAfter).constData());
    }

    void postAfterIsDroppedWithItsContext()
    {
        auto *context = new QObject;
        QPointer<QObject> guard(context);
        QObject survivor;
        bool ranDropped = false;
        bool ranSurvivor = false;
        MainQueue::postAfter(context, 50ms, [&] { ranDropped = true; });
        MainQueue::postAfter(&survivor, 150ms, [&] { ranSurvivor = true; });
        delete context;
        QTRY_VERIFY(ranSurvivor);
        QVERIFY(!ranDropped);
        QVERIFY(!guard);
    }
};

QTEST_GUILESS_MAIN(TestMainQueue)
#include "tst_mainqueue.moc"
