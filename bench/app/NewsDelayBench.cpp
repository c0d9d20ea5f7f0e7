// How long a customer waits for the desktop notification of a package the courier received:
// from the end of the courier's receive-package command to the Notify call that reaches a
// notification server on a private session bus, through a real tarnovela-service and the
// whole app signed in.
//
// With the app's own timer the delay is the wait for the next poll, spread over one interval,
// plus the poll's round trip and the notification: it is given beside the interval, with two
// intervals of the tests' order (the default, minutes long, follows the same ratio). Then the
// reaction alone, a poll started right after the command, beside a plain idle poll of the same
// feed (a 304) timed in the same run.
//
//     bench_news_delay [SAMPLES]        default 12 per case
#include "BenchSupport.h"
#include "NotificationServer.h"
#include "PrivateSessionBus.h"
#include "ServiceProcess.h"
#include "core/ApiClient.h"
#include "core/AppSettings.h"
#include "core/NovedadesPoller.h"
#include "core/SessionStore.h"
#include "shell/TarnovaApp.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int waitMs = 30'000;

struct Stats
{
    double median = 0;
    double low = 0;
    double high = 0;
};

Stats statsOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return {BenchSupport::median(values), values.value(0), values.value(values.size() - 1)};
}

class Bench
{
public:
    bool start();
    // Receives a new package and measures until its notification arrives, in ms; -1 on failure.
    // With poll, a poll is started as soon as the command is done.
    double oneDelay(TarnovaApp &app, bool poll);
    // One idle poll (304) of the feed through the app's client, in ms.
    double idlePoll(qint64 cursor);
    // Signs the customer out and in again, so that the poller takes the interval set now.
    bool signInAgain(TarnovaApp &app);

    PrivateSessionBus bus;
    std::unique_ptr<NotificationServer> server;
    ServiceProcess service;
    qint64 userId = 0;
    int packages = 0;
};

bool Bench::start()
{
    if (!bus.start()) {
        std::fprintf(stderr, "no private session bus: %s\n", bus.failure());
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    server = std::make_unique<NotificationServer>(bus.connect(u"bench-server"_s));
    if (!server->isRegistered() || !service.start()) {
        std::fprintf(stderr, "no notification server or service: %s %s\n", server->failure(),
                     service.failure());
        return false;
    }
    ApiClient::setBaseUrlOverride(service.baseUrl());
    bool done = false;
    ApiClient().post<LoginResponse>(u"api_registro.php"_s,
                                    RegistroRequest{u"Cliente"_s, u"bench@example.com"_s,
                                                    u"Clave-Segura-2026"_s, u"Calle 50"_s,
                                                    u"Panamá"_s},
                                    [&](std::optional<LoginResponse> reply) {
                                        done = true;
                                        if (isSuccess(reply) && reply->id)
                                            userId = reply->id->toLongLong();
                                    });
    if (!QTest::qWaitFor([&] { return done; }, waitMs) || userId == 0)
        return false;
    SessionStore::instance().setUserId(userId);
    return true;
}

double Bench::oneDelay(TarnovaApp &app, bool poll)
{
    const qsizetype before = server->calls().size();
    const ServiceProcess::Result result = service.command(
        {u"receive-package"_s, u"--email"_s, u"bench@example.com"_s, u"--tracking"_s,
         u"BENCH-%1"_s.arg(++packages), u"--descripcion"_s, u"Caja"_s});
    if (result.exitCode != 0)
        return -1;
    QElapsedTimer timer;
    timer.start();
    if (poll)
        app.poller()->pollNow();
    // An event loop that ends on the call itself, so that the time is not rounded to the
    // steps of a polling wait.
    QEventLoop loop;
    QObject::connect(server.get(), &NotificationServer::notified, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    if (server->calls().size() == before)
        loop.exec();
    if (server->calls().size() == before)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double Bench::idlePoll(qint64 cursor)
{
    bool done = false;
    QEventLoop loop;
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    ApiClient().fetchNovedades(cursor, [&](std::optional<NovedadesResponse>) {
        done = true;
        loop.quit();
    });
    loop.exec();
    return done ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

bool Bench::signInAgain(TarnovaApp &app)
{
    // Signing out empties the cookie jar: a login gives the app a session again.
    SessionStore::instance().setUserId(0);
    bool done = false;
    ApiClient().post<LoginResponse>(
        u"api_login.php"_s, LoginRequest{u"bench@example.com"_s, u"Clave-Segura-2026"_s},
        [&](std::optional<LoginResponse> reply) { done = isSuccess(reply); });
    if (!QTest::qWaitFor([&] { return done; }, waitMs))
        return false;
    SessionStore::instance().setUserId(userId);
    return QTest::qWaitFor([&] { return app.poller()->cursor().has_value(); }, waitMs);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(SessionStore::instance().filePath());
    Theme::install(application);
    const int samples = argc > 1 ? std::max(1, atoi(argv[1])) : 12;

    Bench bench;
    if (!bench.start())
        return 1;
    TarnovaApp app(TarnovaApp::Timeline{0ms, 10ms, 0ms});
    app.start();
    if (!QTest::qWaitFor([&] { return app.poller() && app.poller()->cursor(); }, waitMs))
        return 1;

    std::printf("From receive-package to the notification, %d samples each "
                "(default interval: %d s)\n",
                samples, AppSettings::pollIntervalSeconds);
    for (const auto interval : {200ms, 1000ms}) {
        NovedadesPoller::setIntervalOverride(interval);
        if (!bench.signInAgain(app)) {
            std::fprintf(stderr, "no cursor after signing in again\n");
            return 1;
        }
        QList<double> delays;
        for (int i = 0; i < samples; ++i) {
            // At a random moment of the interval, as a courier's scan comes: the sample
            // before ended just after a poll.
            QTest::qWait(int(QRandomGenerator::global()->bounded(qint64(interval.count()))));
            const double delay = bench.oneDelay(app, false);
            if (delay < 0) {
                std::fprintf(stderr, "no notification came\n");
                return 1;
            }
            delays.append(delay);
        }
        const Stats stats = statsOf(delays);
        const double ms = double(interval.count());
        std::printf("  interval %5.0f ms: delay median %6.1f ms (%.2f of the interval), "
                    "spread %.1f-%.1f ms (%.2f-%.2f)\n",
                    ms, stats.median, stats.median / ms, stats.low, stats.high, stats.low / ms,
                    stats.high / ms);
    }

    // The reaction alone, beside an idle poll of the same feed.
    NovedadesPoller::setIntervalOverride(1h);
    if (!bench.signInAgain(app))
        return 1;
    QList<double> reactions;
    QList<double> idle;
    for (int i = 0; i < samples; ++i) {
        const double reaction = bench.oneDelay(app, true);
        if (reaction < 0)
            return 1;
        reactions.append(reaction);
        const double poll = QTest::qWaitFor([&] { return !app.poller()->isAsking(); }, waitMs)
                                ? bench.idlePoll(*app.poller()->cursor())
                                : -1;
        if (poll < 0)
            return 1;
        idle.append(poll);
    }
    const Stats reaction = statsOf(reactions);
    const Stats yardstick = statsOf(idle);
    std::printf("  poll right after the command: median %.1f ms, spread %.1f-%.1f ms; "
                "an idle poll (304) %.1f ms, spread %.1f-%.1f ms: ratio %.1f\n",
                reaction.median, reaction.low, reaction.high, yardstick.median, yardstick.low,
                yardstick.high, reaction.median / yardstick.median);
    std::printf("  so with the default interval: up to %d s, about %d s on average, plus the "
                "reaction\n",
                AppSettings::pollIntervalSeconds, AppSettings::pollIntervalSeconds / 2);
    SessionStore::instance().setUserId(0);
    QFile::remove(SessionStore::instance().filePath());
    return 0;
}
