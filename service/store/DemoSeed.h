// The demo customer that a fresh installation is seeded with, so the app can be tried at once.
#pragma once

#include <QString>

class PasswordHasher;
class ServiceDatabase;

class DemoSeed
{
public:
    static constexpr QLatin1StringView email{"demo@tarnovela.com"};
    static constexpr QLatin1StringView password{"Demo-2026"};

    // Adds whatever of the demo data is missing; running it again changes nothing.
    static bool seed(ServiceDatabase &db, const PasswordHasher &hasher, QString *summary);
};
