// The package history with 100,000 rows whose texts wrap (every third row has a tracking number
// and a description too long for one line): from the push of the screen with its rows to its
// first painted frame, one scroll frame (a wheel notch, repainted) and a jump across the list.
// The yardstick, timed the same way in the same run, is Qt's own list view over the same number
// of one-line strings, every row of one height.
#include "BenchSupport.h"
#include "shell/PhoneWindow.h"
#include "shell/TarnovaApp.h"
#include "ui/NavigationStack.h"
#include "ui/Theme.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/MisPaquetesView.h"
#include "views/dashboard/PaqueteListModel.h"

#include "core/ApiClient.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStringListModel>

#include <cstdio>

int main(int argc, char *argv[])
{
    Theme::prepareFonts();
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
    QList<DashboardResponse::Paquete> paquetes = *reply->paquetes;
    for (qsizetype i = 0; i < paquetes.size(); i += 3) {
        paquetes[i].tracking = QStringLiteral("1ZA1012345678400%1").arg(i, 7, 10, QLatin1Char('0'));
        paquetes[i].descripcion
            = QStringLiteral(
                  "Paquete número %1 de la tienda: dos pares de zapatos deportivos, una chaqueta "
                  "impermeable y un juego de cargadores para el teléfono")
                  .arg(i);
    }

    // The list is timed in place, not sliding in.
    NavigationStack::setSlideDuration(std::chrono::milliseconds(0));
    PhoneWindow window;
    auto *dashboard = new DashboardView;
    window.setRoot(dashboard);
    window.show();
    QCoreApplication::processEvents();
    auto *navigation = dashboard->findChild<NavigationStack *>();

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
    const int notch = bar->singleStep() * QApplication::wheelScrollLines();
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

    // The yardstick: a plain list view of one-line strings in a window of the same size.
    QStringList lines;
    lines.reserve(count);
    for (const DashboardResponse::Paquete &paquete : std::as_const(paquetes))
        lines.append(paquete.tracking.value_or(QString()));
    QWidget plainWindow;
    plainWindow.resize(window.size());
    plainWindow.show();
    QList<double> plainOpenMs;
    QListView *plain = nullptr;
    QStringListModel plainModel;
    for (int i = 0; i < runs; ++i) {
        delete plain;
        plainModel.setStringList({});
        QCoreApplication::processEvents();
        plainOpenMs.append(BenchSupport::timeMs([&] {
            plain = new QListView(&plainWindow);
            plain->setUniformItemSizes(true);
            plain->setGeometry(plainWindow.rect());
            plain->setModel(&plainModel);
            plainModel.setStringList(lines);
            plain->show();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            plainWindow.repaint();
        }));
    }
    QScrollBar *plainBar = plain->verticalScrollBar();
    plain->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plainBar->setSingleStep(bar->singleStep());
    QList<double> plainScrollMs;
    for (int i = 0; i < 200; ++i) {
        plainScrollMs.append(BenchSupport::timeMs([&] {
            plainBar->setValue(plainBar->value() + notch);
            plain->viewport()->repaint();
        }));
    }

    std::printf("Package history with %d rows\n", count);
    BenchSupport::printRow("open the list to its first painted frame (median of 9)",
                           BenchSupport::median(openMs), "ms", "goal: under 100 ms");
    BenchSupport::printRow("one scroll frame, a wheel notch (median of 200)",
                           BenchSupport::median(scrollMs), "ms", "goal: under 8 ms");
    BenchSupport::printRow("one scroll frame, slowest of 200",
                           *std::max_element(scrollMs.begin(), scrollMs.end()), "ms",
                           "goal: under 16 ms");
    BenchSupport::printRow("one jump across the list (median of 20)", BenchSupport::median(jumpMs),
                           "ms", "");
    BenchSupport::printRow("yardstick: plain list view, open (median of 9)",
                           BenchSupport::median(plainOpenMs), "ms", "");
    BenchSupport::printRow("yardstick: plain list view, scroll frame (median of 200)",
                           BenchSupport::median(plainScrollMs), "ms", "");
    BenchSupport::printRow("ratio open / yardstick open",
                           BenchSupport::median(openMs) / BenchSupport::median(plainOpenMs), "x",
                           "");
    BenchSupport::printRow("ratio scroll frame / yardstick scroll frame",
                           BenchSupport::median(scrollMs) / BenchSupport::median(plainScrollMs),
                           "x", "");
    BenchSupport::printRow("ratio slowest scroll frame / yardstick median",
                           *std::max_element(scrollMs.begin(), scrollMs.end())
                               / BenchSupport::median(plainScrollMs),
                           "x", "");
    return 0;
}
