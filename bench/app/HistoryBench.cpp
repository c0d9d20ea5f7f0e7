// The package history with 100,000 rows: from the push of the screen with its rows to its first
// painted frame, and the time of one scroll frame (a wheel notch of three rows, repainted).
#include "BenchSupport.h"
#include "app/NavigationStack.h"
#include "app/PhoneWindow.h"
#include "app/TarnovaApp.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/MisPaquetesView.h"
#include "views/dashboard/PaqueteListModel.h"

#include "ApiClient.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TarnovaApp::configureApplication(app);
    QStandardPaths::setTestModeEnabled(true);
    ApiClient::setBaseUrlOverride(QStringLiteral("no service"));

    const int count = 100'000;
    const auto reply = JsonRecord::decode<DashboardResponse>(BenchSupport::dashboardJson(count, 0));
    if (!reply || !reply->paquetes) {
        std::fprintf(stderr, "the reply did not decode\n");
        return 1;
    }
    const QList<DashboardResponse::Paquete> paquetes = *reply->paquetes;

    PhoneWindow window;
    auto *dashboard = new DashboardView;
    window.setRoot(dashboard);
    window.show();
    QCoreApplication::processEvents();
    NavigationStack *navigation = dashboard->navigation();

    const int runs = 9;
    QList<double> openMs;
    MisPaquetesView *list = nullptr;
    for (int i = 0; i < runs; ++i) {
        if (list) {
            navigation->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        openMs.append(BenchSupport::timeMs([&] {
            list = new MisPaquetesView;
            navigation->push(list);
            list->setPaquetes(paquetes);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            window.repaint();
        }));
        if (list->model()->rowCount() != count) {
            std::fprintf(stderr, "the list does not hold every package\n");
            return 1;
        }
    }

    QScrollBar *bar = list->list()->verticalScrollBar();
    const int notch = 3 * list->list()->sizeHintForRow(0);
    QList<double> scrollMs;
    for (int i = 0; i < 200; ++i) {
        scrollMs.append(BenchSupport::timeMs([&] {
            bar->setValue(bar->value() + notch);
            list->list()->viewport()->repaint();
        }));
    }
    QList<double> jumpMs;
    for (int i = 1; i <= 20; ++i) {
        jumpMs.append(BenchSupport::timeMs([&] {
            bar->setValue(bar->maximum() / 21 * i);
            list->list()->viewport()->repaint();
        }));
    }

    std::printf("Package history with %d rows\n", count);
    BenchSupport::printRow("open the list to its first painted frame (median of 9)",
                           BenchSupport::median(openMs), "ms", "goal: under 100 ms");
    BenchSupport::printRow("one scroll frame, a wheel notch (median of 200)",
                           BenchSupport::median(scrollMs), "ms", "goal: under 8 ms");
    BenchSupport::printRow("one scroll frame, slowest of 200",
                           *std::max_element(scrollMs.begin(), scrollMs.end()), "ms", "");
    BenchSupport::printRow("one jump across the list (median of 20)", BenchSupport::median(jumpMs),
                           "ms", "");
    return 0;
}
