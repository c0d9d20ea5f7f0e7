// The screenshot tour: renders every registered state to <out>/<state>.png, offscreen, at a
// device pixel ratio of 2 unless told otherwise.
//
//     tarnovela_tour [--out DIR] [--scale N] [--list] [NAME-PREFIX...]
#include "TourContext.h"
#include "TourRegistry.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray argumentAfter(int argc, char *argv[], const char *option, const char *fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], option) == 0)
            return argv[i + 1];
    }
    return fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    // The platform and the scale must be chosen before the application exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", argumentAfter(argc, argv, "--scale", "2"));
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");

    Theme::prepareFonts();
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Tarnovela"_s);
    QApplication::setOrganizationName(u"Tarnovela"_s);
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setCursorFlashTime(0);
    Theme::install(app);
    // Customers' names in every script are part of the tour.
    Theme::addSystemFonts();

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Renders the app's screens in their key states to PNG."_s);
    parser.addHelpOption();
    const QCommandLineOption outOption(u"out"_s, u"Folder for the pictures."_s, u"dir"_s,
                                       u"tour"_s);
    const QCommandLineOption scaleOption(u"scale"_s, u"Device pixel ratio."_s, u"ratio"_s, u"2"_s);
    const QCommandLineOption listOption(u"list"_s, u"List the states and stop."_s);
    parser.addOptions({outOption, scaleOption, listOption});
    parser.addPositionalArgument(u"prefix"_s, u"Render only states whose name starts so."_s);
    parser.process(app);

    const QList<TourRegistry::State> states = TourRegistry::states();
    if (parser.isSet(listOption)) {
        for (const TourRegistry::State &state : states)
            std::printf("%s\n", qPrintable(state.name));
        return 0;
    }

    const QDir out(parser.value(outOption));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    const QStringList prefixes = parser.positionalArguments();
    int failures = 0;
    for (const TourRegistry::State &state : states) {
        if (!prefixes.isEmpty()
            && std::none_of(prefixes.begin(), prefixes.end(),
                            [&state](const QString &p) { return state.name.startsWith(p); }))
            continue;
        TourContext tour;
        state.setup(tour);
        const QString file = out.filePath(state.name + u".png"_s);
        if (tour.picture().save(file)) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
