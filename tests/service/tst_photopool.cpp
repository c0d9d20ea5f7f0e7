#include "security/PhotoPool.h"

#include <QTest>

#include <latch>
#include <semaphore>
#include <utility>

namespace {

constexpr auto nothing = [](PhotoPool::Place) {
};

// Work for a customer that holds its place on a pool thread until released.
class Blocker
{
public:
    Blocker(PhotoPool &pool, qint64 customer)
        : admission(pool.start(customer, [this](PhotoPool::Place) {
            m_running.count_down();
            m_release.acquire();
        }))
    {
        if (admission == PhotoPool::Admission::Queued)
            m_running.wait();
    }
    // A test that stops early still lets the pool finish.
    ~Blocker() { release(); }
    void release()
    {
        if (!std::exchange(m_released, true))
            m_release.release();
    }

private:
    // Made before the work starts, which uses them.
    std::binary_semaphore m_release{0};
    std::latch m_running{1};
    bool m_released = false;

public:
    const PhotoPool::Admission admission;
};

} // namespace

class TestPhotoPool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placeIsHeldUntilDropped();
    void placeGivenBackBeforeTheWorkEnds();
    void queueIsBounded();
};

// While a customer's work holds its place, a second one for the same customer is refused; another
// customer's is not.
void TestPhotoPool::placeIsHeldUntilDropped()
{
    PhotoPool pool(2, 8);
    Blocker blocker(pool, 1);
    QCOMPARE(blocker.admission, PhotoPool::Admission::Queued);
    QCOMPARE(pool.start(1, nothing), PhotoPool::Admission::OneAlready);
    QCOMPARE(pool.start(2, nothing), PhotoPool::Admission::Queued);
    blocker.release();
    pool.stop();
    QCOMPARE(pool.start(1, nothing), PhotoPool::Admission::Queued);
}

// The work answers the customer after dropping its place; the customer's next change, sent on
// that answer while the work is still winding up, must be taken.
void TestPhotoPool::placeGivenBackBeforeTheWorkEnds()
{
    PhotoPool pool(1, 8);
    std::binary_semaphore answered(0);
    std::binary_semaphore finish(0);
    QCOMPARE(pool.start(7,
                        [&](PhotoPool::Place place) {
                            place.reset();
                            answered.release();
                            finish.acquire();
                        }),
             PhotoPool::Admission::Queued);
    answered.acquire();
    QCOMPARE(pool.start(7, nothing), PhotoPool::Admission::Queued);
    finish.release();
    pool.stop();
}

// Past the limit of waiting and running work, every customer is told the pool is full; once the
// work has run, every place is free again.
void TestPhotoPool::queueIsBounded()
{
    PhotoPool pool(1, 3);
    Blocker blocker(pool, 1);
    QCOMPARE(blocker.admission, PhotoPool::Admission::Queued);
    QCOMPARE(pool.start(2, nothing), PhotoPool::Admission::Queued);
    QCOMPARE(pool.start(3, nothing), PhotoPool::Admission::Queued);
    QCOMPARE(pool.start(4, nothing), PhotoPool::Admission::Full);
    blocker.release();
    pool.stop();
    for (qint64 customer : {1, 2, 3, 4}) {
        QCOMPARE(pool.start(customer, nothing), PhotoPool::Admission::Queued);
        pool.stop();
    }
}

QTEST_GUILESS_MAIN(TestPhotoPool)
#include "tst_photopool.moc"
