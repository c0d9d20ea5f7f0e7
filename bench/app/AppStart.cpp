// The app as the tarnovela executable starts it, with a probe: prints "painted <peak RSS KiB>"
// once the first splash frame is painted, then quits. The session lives in the test location.
//
//     bench_app_start               first launch: nobody logged in
//     bench_app_start --dashboard   a stored user: waits for the dashboard to show a reply
//                                   from a loopback service, then reports
#include "BenchSupport.h"
#include "FirstPaintProbe.h"
#include "TestHttpServer.h"
#include "core/SessionStore.h"
#include "shell/PhoneWindow.h"
#include "shell/TarnovaApp.h"
#include "ui/Theme.h"
#include "views/dashboard/DashboardView.h"

#include "core/ApiClient.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace {

void report()
{
    std::printf("painted %lld\n", static_cast<long long>(BenchSupport::peakResidentKiB()));
    std::fflush(stdout);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char *argv[])
{
    Theme::prepareFonts();
    QApplication app(argc, argv);
    TarnovaApp::configureApplication(app);
    QStandardPaths::setTestModeEnabled(true);
    const bool dashboard = app.arguments().contains(QStringLiteral("--dashboard"));

    std::unique_ptr<TestHttpServer> service;
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    if (dashboard) {
        service = std::make_unique<TestHttpServer>();
        service->setDefaultResponder([](const TestHttpServer::Request &) {
            return TestHttpServer::Reply{200, BenchSupport::dashboardJson(5, 3)};
        });
        ApiClient::setBaseUrlOverride(service->baseUrl());
        SessionStore::instance().setUserId(1);
        SessionStore::instance().setUserNombre(QStringLiteral("Ana Pérez"));
    }

    // The dashboard run only cares for what the dashboard holds, not for the splash's time.
    TarnovaApp tarnova
        = dashboard ? TarnovaApp(TarnovaApp::Timeline{50ms, 100ms, 30ms}) : TarnovaApp();
    std::unique_ptr<FirstPaintProbe> probe;
    if (!dashboard) {
        probe = std::make_unique<FirstPaintProbe>(tarnova.splash(), report);
    } else {
        QObject::connect(&tarnova, &TarnovaApp::rootChanged, &tarnova, [&tarnova](QWidget *root) {
            auto *view = qobject_cast<DashboardView *>(root);
            if (!view)
                return;
            QObject::connect(view, &DashboardView::dataApplied, view, [&tarnova] {
                // Once the fade is over and the dashboard has painted its reply.
                QTimer::singleShot(200ms, &tarnova, [&tarnova] {
                    tarnova.window()->repaint();
                    report();
                });
            });
        });
    }
    tarnova.start();
    const int result = app.exec();
    QFile::remove(SessionStore::instance().filePath());
    return result;
}
