// Reply bodies decoded on the main thread a slice at a time, a slice per turn of its event
// loop, so that a long reply never holds up a frame: each turn decodes for at most
// sliceLength, and a completion runs once its whole record is ready, in a turn of its own.
//
// Bodies are decoded one after another in the order they came, so completions keep that order.
// A body may have an owner: nothing of it runs once the owner is gone, and a later body of the
// same owner makes it moot, so that its completion never runs. What a decoding given up had
// read is freed a slice at a time as well.
#pragma once

#include "models/SlicedDecode.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ReplyDecodeQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::microseconds sliceLength{1000};

    // The main thread's queue.
    static ReplyDecodeQueue &instance();

    // Decodes the body as Reply, then calls the completion with the record, or with nothing
    // when the body does not decode as one. The owner may be null.
    template <JsonRecordType Reply>
    void decode(QObject *owner, QByteArray body,
                std::function<void(std::optional<Reply>)> completion)
    {
        enqueue(owner, std::make_unique<Decode<Reply>>(std::move(body), std::move(completion)));
    }

    // Whether a body of the owner is waiting or being decoded.
    bool isDecoding(const QObject *owner) const;
    // Whether anything is left to decode or to free.
    bool isIdle() const;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    using Clock = std::chrono::steady_clock;

    class Job
    {
    public:
        virtual ~Job() = default;
        virtual bool readUntil(Clock::time_point deadline) = 0;
        virtual void complete() = 0;
        virtual bool discardUntil(Clock::time_point deadline) = 0;
    };

    template <JsonRecordType Reply>
    class Decode final : public Job
    {
    public:
        Decode(QByteArray body, std::function<void(std::optional<Reply>)> completion)
            : m_decoding(std::move(body))
            , m_completion(std::move(completion))
        {}
        bool readUntil(Clock::time_point deadline) override
        {
            return m_decoding.readUntil(deadline);
        }
        void complete() override
        {
            // Moved out first: the completion may end what owns this.
            auto completion = std::move(m_completion);
            completion(m_decoding.take());
        }
        bool discardUntil(Clock::time_point deadline) override
        {
            return m_decoding.discardUntil(deadline);
        }

    private:
        JsonRecord::SlicedDecode<Reply> m_decoding;
        std::function<void(std::optional<Reply>)> m_completion;
    };

    struct Entry
    {
        QPointer<QObject> owner;
        bool owned = false;
        std::unique_ptr<Job> job;
    };

    explicit ReplyDecodeQueue(QObject *parent);
    void enqueue(QObject *owner, std::unique_ptr<Job> job);
    void retire(std::unique_ptr<Job> job);

    std::deque<Entry> m_entries;
    // Decodings given up or done, still to be freed.
    std::vector<std::unique_ptr<Job>> m_retired;
    QBasicTimer m_timer;
};
