#include "shell/TarnovaApp.h"

#include "ui/Theme.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Theme::prepareFonts();
    QApplication app(argc, argv);
    TarnovaApp::configureApplication(app);

    TarnovaApp tarnova;
    tarnova.start();
    return app.exec();
}
