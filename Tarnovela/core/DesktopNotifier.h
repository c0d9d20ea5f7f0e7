// The desktop's notifications (org.freedesktop.Notifications on the session bus): each is sent
// as the app, "Tarnovela", with its icon and desktop entry, and offers the default action, so
// that a click on it tells activated(). Nothing waits for the desktop: calls are asynchronous
// and their answers looked at on the main thread. Without a session bus, or without a
// notification server on it, nothing is shown and nothing is reported or logged.
//
//     DesktopNotifier notifier;                    // the session bus, reached on first use
//     notifier.notify(u"Tarnovela"_s, u"Tu paquete 1Z999AA10123456784 llegó a Panamá"_s);
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // The app's desktop entry and icon, as installed.
    static constexpr QLatin1StringView desktopEntry{"com.tarnovela.Tarnovela"};

    // Uses the session bus, connected to on the first notification.
    explicit DesktopNotifier(QObject *parent = nullptr);
    // Uses the given connection (a test's private bus).
    explicit DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    void notify(const QString &summary, const QString &body);
    // Closes the notifications this notifier sent that are still open.
    void closeAll();
    // The notifications sent and still open, by the server's ids.
    int openCount() const { return int(m_open.size()); }

Q_SIGNALS:
    // The default action of one of this notifier's notifications was invoked.
    void activated();
    // The server answered a notify() (with its id) or refused it (0); for tests.
    void answered(uint id);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    bool ensureBus();
    void close(uint id);

    std::optional<QDBusConnection> m_bus;
    bool m_listening = false;
    QSet<uint> m_open;
    // Counts the calls of closeAll(), so that a notification answered after one is closed.
    quint64 m_epoch = 0;
};
