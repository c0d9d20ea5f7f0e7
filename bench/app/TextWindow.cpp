// The start-up yardstick: a Qt Widgets window of the app's size that shows one line of text in
// an embedded TrueType font, as a plain Qt program does it. Prints "painted <peak RSS KiB>" once
// its first frame is painted, then quits.
#include "BenchSupport.h"
#include "FirstPaintProbe.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int id = QFontDatabase::addApplicationFont(u":/fonts/DejaVuSans.ttf"_s);
    QWidget window;
    window.resize(390, 844);
    auto *layout = new QVBoxLayout(&window);
    auto *line = new QLabel(u"Desarrollado por Quillforge"_s);
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(12);
    line->setFont(font);
    layout->addWidget(line, 0, Qt::AlignCenter);
    FirstPaintProbe probe(line, [] {
        std::printf("painted %lld\n", static_cast<long long>(BenchSupport::peakResidentKiB()));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.show();
    return app.exec();
}
