#include "app/TarnovaApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TarnovaApp::configureApplication(app);

    TarnovaApp tarnova;
    tarnova.start();
    return app.exec();
}
