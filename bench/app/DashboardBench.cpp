// A live dashboard fetch of 10,000 and of 100,000 packages from a loopback service: the longest
// stall of the UI thread from the request to the frame after the reply is applied (reading,
// decoding, applying, painting and the release of the reply it replaced), against the time
// Qt's QJsonDocument::fromJson alone takes to parse the same bytes in the same run.
//
// The stall is the longest gap between two turns of the event loop, as a timer that fires on
// every turn sees it. The service runs on a thread of its own, so that sending the reply is no
// work of the UI thread. Each fetch answers another reply than the one before it, so that every
// apply replaces, and releases, a reply as large.
#include "BenchSupport.h"
#include "TestHttpServer.h"
#include "core/SessionStore.h"
#include "shell/PhoneWindow.h"
#include "shell/TarnovaApp.h"
#include "ui/Theme.h"
#include "views/dashboard/DashboardView.h"

#include "core/ApiClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Counts the longest gap between turns of the event loop while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        m_beat.setInterval(0);
        QObject::connect(&m_beat, &QTimer::timeout, &m_beat, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }

    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_beat.start();
    }

    // The longest stall since start, in milliseconds.
    double stop()
    {
        m_beat.stop();
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }

private:
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop for a while.
void runFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    Theme::prepareFonts();
    QApplication app(argc, argv);
    TarnovaApp::configureApplication(app);
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    SessionStore::instance().setUserId(1);

    // The service, on its own thread, answers with whichever reply is current.
    QThread serviceThread;
    serviceThread.start();
    QObject serviceContext;
    serviceContext.moveToThread(&serviceThread);
    std::unique_ptr<TestHttpServer> service;
    QByteArray replies[2];
    std::atomic<int> current = 0;
    QMetaObject::invokeMethod(
        &serviceContext,
        [&] {
            service = std::make_unique<TestHttpServer>();
            service->setDefaultResponder([&](const TestHttpServer::Request &) {
                return TestHttpServer::Reply{200, replies[current.load()]};
            });
        },
        Qt::BlockingQueuedConnection);
    ApiClient::setBaseUrlOverride(service->baseUrl());

    PhoneWindow window;
    auto *dashboard = new DashboardView;
    window.setRoot(dashboard);
    window.show();
    runFor(200ms);

    const int runs = 9;
    std::printf("Live dashboard fetch, median of %d runs\n", runs);
    bool failed = false;
    for (const int count : {10'000, 100'000}) {
        replies[0] = BenchSupport::dashboardJson(count, 3);
        replies[1] = BenchSupport::dashboardJson(count - 1, 2, 1);
        QList<double> stallMs, qtParseMs, decodeMs;
        for (int i = 0; i < runs; ++i) {
            current = i % 2;
            qtParseMs.append(
                BenchSupport::timeMs([&] { QJsonDocument::fromJson(replies[i % 2]).isObject(); }));
            std::optional<DashboardResponse> decoded;
            decodeMs.append(BenchSupport::timeMs(
                [&] { decoded = JsonRecord::decode<DashboardResponse>(replies[i % 2]); }));
            decoded.reset();

            StallMeter meter;
            QEventLoop applied;
            const auto connection = QObject::connect(dashboard, &DashboardView::dataApplied,
                                                     &applied, &QEventLoop::quit);
            QTimer::singleShot(20s, &applied, &QEventLoop::quit);
            meter.start();
            dashboard->load();
            applied.exec();
            QObject::disconnect(connection);
            // The frame that shows the reply, and the release of the one it replaced.
            runFor(250ms);
            stallMs.append(meter.stop());

            const auto &shown = dashboard->data();
            if (!shown || !shown->paquetes || shown->paquetes->size() != count - i % 2) {
                std::fprintf(stderr, "the dashboard did not show the reply\n");
                failed = true;
                break;
            }
        }
        const double stall = BenchSupport::median(stallMs);
        const double qtParse = BenchSupport::median(qtParseMs);
        const QByteArray size = QByteArray::number(replies[0].size() / 1024) + " KiB";
        const QByteArray packages = QByteArray::number(count) + " packages";
        BenchSupport::printRow(
            ("QJsonDocument::fromJson alone, " + packages + " (" + size + ")").constData(), qtParse,
            "ms", "");
        BenchSupport::printRow(("the app's decoder alone, " + packages).constData(),
                               BenchSupport::median(decodeMs), "ms", "");
        BenchSupport::printRow(("longest UI-thread stall, " + packages).constData(), stall, "ms",
                               "");
        const auto [fewest, most] = std::minmax_element(stallMs.cbegin(), stallMs.cend());
        const QByteArray spread = "runs " + QByteArray::number(*fewest, 'f', 2) + " to "
                                  + QByteArray::number(*most, 'f', 2) + " ms";
        const QByteArray goal
            = QByteArray(count >= 100'000 ? "goal: at most 0.15; " : "goal: at most 0.3; ")
              + spread;
        BenchSupport::printRow(("ratio stall / fromJson, " + packages).constData(), stall / qtParse,
                               "x", goal.constData());
    }

    QMetaObject::invokeMethod(
        &serviceContext, [&] { service.reset(); }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    QFile::remove(SessionStore::instance().filePath());
    return failed ? 1 : 0;
}
