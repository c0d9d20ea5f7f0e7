// Cold start and peak memory: the app against a window of the same size that shows one line of
// text in an embedded TrueType font (the yardstick), and against an empty window.
//
// Each child process prints "painted <peak RSS KiB>" when its first frame is painted; the time
// is taken from just before the process is started to that line. The children take turns so
// that all see the same state of the machine's caches.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <optional>

namespace {

struct Sample
{
    double ms = 0;
    qint64 peakKiB = 0;
};

std::optional<Sample> runOnce(const QString &program, const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    if (!child.waitForStarted(10000))
        return std::nullopt;
    QByteArray output;
    while (!output.contains('\n')) {
        if (!child.waitForReadyRead(20000))
            break;
        output += child.readAllStandardOutput();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(20000);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    const QList<QByteArray> words = output.trimmed().split(' ');
    if (words.value(0) != "painted")
        return std::nullopt;
    return Sample{ms, words.value(1).toLongLong()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString empty = dir + QStringLiteral("/bench_empty_window");
    const QString text = dir + QStringLiteral("/bench_text_window");
    const QString tarnovela = dir + QStringLiteral("/bench_app_start");
    const int runs = 15;

    QList<double> emptyMs, textMs, appMs, textKiB, appKiB, dashboardKiB;
    for (int i = 0; i < runs; ++i) {
        const auto e = runOnce(empty, {});
        const auto t = runOnce(text, {});
        const auto a = runOnce(tarnovela, {});
        if (!e || !t || !a) {
            std::fprintf(stderr, "a child did not report its first frame\n");
            return 1;
        }
        emptyMs.append(e->ms);
        textMs.append(t->ms);
        appMs.append(a->ms);
        textKiB.append(double(t->peakKiB));
        appKiB.append(double(a->peakKiB));
    }
    for (int i = 0; i < 5; ++i) {
        const auto d = runOnce(tarnovela, {QStringLiteral("--dashboard")});
        if (!d) {
            std::fprintf(stderr, "the app did not report the dashboard\n");
            return 1;
        }
        dashboardKiB.append(double(d->peakKiB));
    }

    using BenchSupport::median;
    using BenchSupport::printRow;
    std::printf("Start-up, median of %d runs each\n", runs);
    printRow("empty window: start to first painted frame", median(emptyMs), "ms", "");
    printRow("text window: start to first painted frame", median(textMs), "ms", "");
    printRow("tarnovela: start to first painted splash frame", median(appMs), "ms", "");
    printRow("ratio tarnovela / text window", median(appMs) / median(textMs), "x",
             "goal: at most 1.15");
    printRow("ratio tarnovela / empty window", median(appMs) / median(emptyMs), "x", "");
    std::printf("Peak memory (VmHWM), median of %d runs (the dashboard: 5)\n", runs);
    printRow("text window after its first frame", median(textKiB) / 1024, "MiB", "");
    printRow("tarnovela after its first splash frame", median(appKiB) / 1024, "MiB", "");
    printRow("tarnovela showing the dashboard", median(dashboardKiB) / 1024, "MiB", "");
    printRow("ratio tarnovela showing the dashboard / text window",
             median(dashboardKiB) / median(textKiB), "x", "goal: at most 1.3");
    return 0;
}
