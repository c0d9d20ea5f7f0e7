// The threads that check and decode profile photos, apart from those of logins, registrations
// and quotes, which never wait behind a photo. The queue is bounded, and a customer has one
// photo in it at a time; the threads run at a lower priority than the rest of the service, so
// that decoding yields the processor to the requests that wait for it.
#pragma once

#include <QSet>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>

class PhotoPool
{
public:
    enum class Admission {
        Queued,
        Full,      // the queue is full
        OneAlready // the customer has a photo queued or being checked
    };

    PhotoPool(int threads, int queueLimit);
    ~PhotoPool();
    PhotoPool(const PhotoPool &) = delete;
    PhotoPool &operator=(const PhotoPool &) = delete;

    // The customer's place on the pool, given back when the last copy is dropped.
    using Place = std::shared_ptr<void>;

    // Runs work on the pool for the customer. The work holds the place and gives it back by
    // dropping it, at the latest when it ends, and before it answers the customer.
    Admission start(qint64 customer, std::function<void(Place)> work);
    // Drops what waits and waits for what runs.
    void stop();

private:
    const int m_queueLimit;
    QThreadPool m_pool;
    std::mutex m_mutex;
    QSet<qint64> m_customers; // with a photo waiting or running
};
