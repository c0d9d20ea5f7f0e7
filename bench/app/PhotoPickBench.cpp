// Showing a 48-megapixel photo picked in the profile: the file read and scaled to the copy that
// is sent (on the worker, as the profile does), then shown in the 100-point avatar. Its time
// and peak memory are held against the yardstick of decoding the same file whole, as a plain
// image viewer does. Each measurement runs in a process of its own, so that one peak does not
// hide another; the figures are the medians of five runs.
#include "BenchSupport.h"
#include "ui/AvatarView.h"
#include "views/profile/PhotoLibrary.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int runs = 5;

qint64 residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// One measurement in this process: prints milliseconds and the peak's growth in KiB.
int measure(const QString &mode, const QString &path)
{
    const qint64 before = residentKiB();
    bool shown = false;
    const double ms = BenchSupport::timeMs([&] {
        if (mode == u"--pick"_s) {
            QFuture<std::optional<QByteArray>> sent = PhotoLibrary::load(QUrl::fromLocalFile(path));
            sent.waitForFinished();
            if (sent.resultCount() == 0 || !sent.result())
                return;
            AvatarView avatar(100, SystemColor::Blue);
            avatar.setImageData(*sent.result());
            shown = avatar.hasImage();
        } else {
            QImageReader reader(path);
            reader.setAllocationLimit(0);
            reader.setAutoTransform(true);
            shown = !reader.read().isNull();
        }
    });
    if (!shown)
        return 1;
    std::printf("%f %lld\n", ms, BenchSupport::peakResidentKiB() - before);
    return 0;
}

struct Figures
{
    double ms = 0;
    double peakMiB = 0;
};

Figures run(const QString &mode, const QString &path)
{
    QList<double> ms, peaks;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {mode, path});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "%s failed\n", qPrintable(mode));
            return {};
        }
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        ms.append(out.value(0).toDouble());
        peaks.append(out.value(1).toDouble() / 1024);
    }
    return {BenchSupport::median(ms), BenchSupport::median(peaks)};
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3)
        return measure(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("Showing a picked 48-megapixel photo (8000 x 6000), median of %d runs\n", runs);
    for (const char *format : {"jpg", "png"}) {
        const QString path = dir.filePath(u"photo."_s + QLatin1String(format));
        {
            // A gradient, so that the file compresses like a photo rather than a flat colour.
            QImage photo(8000, 6000, QImage::Format_RGB888);
            for (int y = 0; y < photo.height(); ++y) {
                uchar *line = photo.scanLine(y);
                for (int x = 0; x < photo.width(); ++x) {
                    line[3 * x] = uchar(x * 7 + y);
                    line[3 * x + 1] = uchar(y * 3);
                    line[3 * x + 2] = uchar(x / 32);
                }
            }
            if (!photo.save(path, format, qstrcmp(format, "jpg") == 0 ? 90 : -1))
                return 1;
        }
        const Figures pick = run(u"--pick"_s, path);
        const Figures whole = run(u"--whole"_s, path);
        if (whole.ms <= 0 || whole.peakMiB <= 0)
            return 1;
        std::printf("%s, %lld KiB\n", format, QFileInfo(path).size() / 1024);
        BenchSupport::printRow("  pick shown (read, sent copy, avatar)", pick.ms, "ms", "");
        BenchSupport::printRow("  yardstick: the file decoded whole", whole.ms, "ms", "");
        BenchSupport::printRow("  pick / yardstick, time", pick.ms / whole.ms, "x", "");
        BenchSupport::printRow("  pick, peak memory growth", pick.peakMiB, "MiB", "");
        BenchSupport::printRow("  yardstick, peak memory growth", whole.peakMiB, "MiB", "");
        BenchSupport::printRow("  pick / yardstick, peak memory", pick.peakMiB / whole.peakMiB, "x",
                               "(< 0.25)");
    }
    return 0;
}
