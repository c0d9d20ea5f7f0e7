#include "core/NovedadesPoller.h"

#include "core/ApiClient.h"
#include "core/AppSettings.h"
#include "core/MainQueue.h"
#include "core/SessionStore.h"

#include <QPointer>

namespace {

std::optional<std::chrono::milliseconds> &intervalOverride()
{
    static std::optional<std::chrono::milliseconds> interval;
    return interval;
}

} // namespace

NovedadesPoller::NovedadesPoller(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &NovedadesPoller::poll);
    connect(&SessionStore::instance(), &SessionStore::userIdChanged, this,
            &NovedadesPoller::followUserId);
    followUserId();
}

NovedadesPoller::~NovedadesPoller() = default;

std::chrono::milliseconds NovedadesPoller::interval()
{
    return intervalOverride().value_or(std::chrono::seconds(AppSettings::pollIntervalSeconds));
}

void NovedadesPoller::setIntervalOverride(std::optional<std::chrono::milliseconds> interval)
{
    intervalOverride() = interval;
}

void NovedadesPoller::followUserId()
{
    const qint64 userId = SessionStore::instance().userId();
    if (userId == m_userId)
        return;
    m_userId = userId;
    ++m_generation;
    m_cursor.reset();
    m_timer.stop();
    if (userId == 0)
        return;
    m_timer.setInterval(interval());
    m_timer.start();
    if (m_asking)
        m_askWhenBack = true;
    else
        poll();
}

void NovedadesPoller::poll()
{
    if (m_userId == 0 || m_asking)
        return;
    m_asking = true;
    const bool withCursor = m_cursor.has_value();
    ApiClient().fetchNovedades(m_cursor, [poller = QPointer(this), sentFor = m_userId,
                                          generation = m_generation,
                                          withCursor](std::optional<NovedadesResponse> reply) {
        if (poller)
            poller->apply(sentFor, generation, withCursor, reply);
    });
}

void NovedadesPoller::apply(qint64 sentFor, quint64 generation, bool withCursor,
                            const std::optional<NovedadesResponse> &reply)
{
    m_asking = false;
    const bool current = generation == m_generation && sentFor == m_userId
                         && SessionStore::instance().userId() == sentFor;
    if (!current) {
        if (std::exchange(m_askWhenBack, false))
            poll();
        return;
    }
    if (isSuccess(reply) && reply->cursor && *reply->cursor >= 0) {
        const qint64 held = m_cursor.value_or(0);
        QList<NovedadesResponse::Novedad> changes;
        // Only an ask from a cursor tells changes; each at most once, however the reply orders
        // or repeats them.
        if (withCursor && reply->novedades) {
            qint64 last = held;
            for (const NovedadesResponse::Novedad &novedad : *reply->novedades) {
                if (novedad.id && *novedad.id > last && *novedad.id <= *reply->cursor) {
                    last = *novedad.id;
                    changes.append(novedad);
                }
            }
        }
        m_cursor = *reply->cursor;
        if (!changes.isEmpty())
            Q_EMIT novedades(changes);
        // More follow: ask for them at once rather than an interval later.
        if (withCursor && reply->mas.value_or(false) && !changes.isEmpty())
            MainQueue::post(this, [this] { poll(); });
    }
    Q_EMIT polled();
}
