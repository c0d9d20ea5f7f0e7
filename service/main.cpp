// tarnovela-service: the courier's web service for the Tarnovela app.
#include "ServiceCli.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return ServiceCli::run(QCoreApplication::arguments());
}
