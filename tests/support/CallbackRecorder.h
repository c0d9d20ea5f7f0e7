// Records the calls of a completion callback, for tests of asynchronous code.
//
//     CallbackRecorder<std::optional<LoginResponse>> done;
//     ApiClient().post<LoginResponse>(u"api_login.php"_s, request, done.callback());
//     QVERIFY(done.waitForCount(1));
//     QVERIFY(done.allOnMainThread());
//     QVERIFY(!done.last());               // the value of the latest call
//
// The callbacks share their record with the recorder, so a callback that runs after the
// recorder is gone does no harm.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>

template <typename Value>
class CallbackRecorder
{
public:
    // A callback void(Value) that records each call.
    auto callback() const
    {
        return [calls = m_calls](Value value) {
            calls->append({std::move(value),
                           QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    }

    qsizetype count() const { return m_calls->size(); }
    const Value &at(qsizetype i) const { return m_calls->at(i).value; }
    const Value &last() const { return m_calls->constLast().value; }
    bool allOnMainThread() const
    {
        for (const Call &call : *m_calls) {
            if (!call.onMainThread)
                return false;
        }
        return true;
    }

    // Runs the event loop until at least count calls were made or the time-out passes.
    bool waitForCount(qsizetype count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        const auto calls = m_calls;
        return QTest::qWaitFor([calls, count] { return calls->size() >= count; },
                               int(timeout.count()));
    }

private:
    struct Call
    {
        Value value;
        bool onMainThread;
    };
    std::shared_ptr<QList<Call>> m_calls = std::make_shared<QList<Call>>();
};
