// The reference for the start-up benchmarks: an empty Qt Widgets window of the app's size.
// Prints "painted <peak RSS KiB>" once its first frame is painted, then quits.
#include "BenchSupport.h"
#include "FirstPaintProbe.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(390, 844);
    FirstPaintProbe probe(&window, [] {
        std::printf("painted %lld\n", static_cast<long long>(BenchSupport::peakResidentKiB()));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.show();
    return app.exec();
}
