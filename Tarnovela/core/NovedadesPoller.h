// Asks the service for news of the signed-in customer's packages and quotes
// (api_novedades.php) while the app runs, and tells what is new.
//
// When a customer signs in, or the app starts with one signed in, the first ask is for the
// feed's cursor alone: what happened before is never told. From then on it asks every
// interval() from the cursor it holds, with the cursor's tag, so that an idle poll is answered
// 304. Only one ask is out at a time: an interval that comes while one is out passes. No reply,
// a 304 or a 5xx leave the cursor as it is, and the next interval asks again; a 401 signs the
// customer out, as every 401 of ApiClient does. A sign-out stops the asks, and a reply to an
// ask made for a customer who is no longer the one signed in is dropped.
//
//     NovedadesPoller poller;
//     connect(&poller, &NovedadesPoller::novedades, this, [](const auto &changes) { ... });
#pragma once

#include "models/Responses.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class NovedadesPoller : public QObject
{
    Q_OBJECT

public:
    explicit NovedadesPoller(QObject *parent = nullptr);
    ~NovedadesPoller() override;

    // AppSettings::pollIntervalSeconds, unless a test set another.
    static std::chrono::milliseconds interval();
    static void setIntervalOverride(std::optional<std::chrono::milliseconds> interval);

    // Where the feed stands for the signed-in customer; nothing until the first reply came.
    std::optional<qint64> cursor() const { return m_cursor; }
    // Asks now, unless nobody is signed in or an ask is out already.
    void pollNow() { poll(); }
    // Whether an ask is out now.
    bool isAsking() const { return m_asking; }

Q_SIGNALS:
    // Changes after the cursor held, oldest first, for the customer signed in now.
    void novedades(const QList<NovedadesResponse::Novedad> &changes);
    // An ask was answered, or came to nothing; the cursor is up to date with it.
    void polled();

private:
    void followUserId();
    void poll();
    void apply(qint64 sentFor, quint64 generation, bool withCursor,
               const std::optional<NovedadesResponse> &reply);

    QTimer m_timer;
    qint64 m_userId = 0;
    // Counts the customers signed in, so that a reply knows whether its customer still is.
    quint64 m_generation = 0;
    std::optional<qint64> m_cursor;
    bool m_asking = false;
    // A new customer signed in while an ask for the one before was out: ask once it is back.
    bool m_askWhenBack = false;
};
