// The command line of tarnovela-service: serving the API and the staff's commands.
#pragma once

#include <QStringList>

class ServiceCli
{
public:
    // Runs the command named in arguments (the program name first) and returns the exit code.
    // Needs a QCoreApplication; "serve" runs its event loop until SIGINT or SIGTERM.
    static int run(const QStringList &arguments);

    static QString usage();
};
