// A D-Bus session bus of the test's own: a dbus-daemon started as a child process, stopped
// when this object goes. Nothing of the desktop's own session is touched.
//
//     PrivateSessionBus bus;
//     if (!bus.start())
//         QSKIP(bus.failure());                    // or fail, in CI (mustRun())
//     qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());   // before sessionBus()
//     QDBusConnection peer = bus.connect(u"peer"_s);                  // a connection of its own
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>

class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Starts the daemon and waits for its address.
    bool start();
    QString address() const { return m_address; }
    // A new connection to the bus under the given connection name.
    QDBusConnection connect(const QString &name) const;
    // Why start() failed.
    const char *failure() const { return m_failure.constData(); }
    // Whether a missing daemon fails the test rather than skipping it: in CI.
    static bool mustRun() { return !qEnvironmentVariableIsEmpty("CI"); }

private:
    QProcess m_daemon;
    QString m_address;
    QByteArray m_failure;
};
