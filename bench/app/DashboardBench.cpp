// Decoding a dashboard reply with 10,000 and 100,000 packages, and applying it to a dashboard on
// screen: the assignment and the next frame as the event loop makes it (layout and repaint of
// what changed: the counts and the six cards), which together must fit in one 16 ms frame.
// Each apply replaces the reply applied before it.
#include "BenchSupport.h"
#include "app/PhoneWindow.h"
#include "app/TarnovaApp.h"
#include "views/dashboard/DashboardView.h"

#include "ApiClient.h"

#include <QApplication>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TarnovaApp::configureApplication(app);
    QStandardPaths::setTestModeEnabled(true);
    // No service: the dashboard's own load forms no URL and sends nothing.
    ApiClient::setBaseUrlOverride(QStringLiteral("no service"));

    PhoneWindow window;
    auto *dashboard = new DashboardView;
    window.setRoot(dashboard);
    window.show();
    QCoreApplication::processEvents();

    const int runs = 9;
    std::printf("Dashboard reply, median of %d runs\n", runs);
    for (const int count : {10'000, 100'000}) {
        const QByteArray replies[2]
            = {BenchSupport::dashboardJson(count, 3), BenchSupport::dashboardJson(count - 1, 2)};
        QList<double> decodeMs, applyMs;
        for (int i = 0; i < runs; ++i) {
            std::optional<DashboardResponse> reply;
            decodeMs.append(BenchSupport::timeMs(
                [&] { reply = JsonRecord::decode<DashboardResponse>(replies[i % 2]); }));
            if (!reply || !reply->paquetes || reply->paquetes->size() < count - 1) {
                std::fprintf(stderr, "the reply did not decode\n");
                return 1;
            }
            applyMs.append(BenchSupport::timeMs([&] {
                dashboard->setData(std::move(reply));
                QCoreApplication::processEvents();
            }));
        }
        const QByteArray size = QByteArray::number(replies[0].size() / 1024) + " KiB";
        BenchSupport::printRow(
            ("decode " + QByteArray::number(count) + " packages (" + size + ")").constData(),
            BenchSupport::median(decodeMs), "ms", "");
        BenchSupport::printRow(
            ("apply " + QByteArray::number(count) + " packages to the dashboard").constData(),
            BenchSupport::median(applyMs), "ms", "goal: within 16 ms");
    }
    return 0;
}
