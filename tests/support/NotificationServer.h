// A desktop notification server of the test's own on a D-Bus connection: it owns
// org.freedesktop.Notifications, records every Notify and CloseNotification, and sends
// ActionInvoked and NotificationClosed as a desktop does when a notification is clicked.
//
//     NotificationServer server(bus.connect(u"server"_s));
//     QVERIFY2(server.isRegistered(), server.failure());
//     QTRY_COMPARE(server.calls().size(), 1);
//     server.invoke(server.calls().at(0).id);       // a click: "default", then closed
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        uint id = 0; // the id the server gave it
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    explicit NotificationServer(const QDBusConnection &bus, QObject *parent = nullptr);
    ~NotificationServer() override;

    bool isRegistered() const { return m_registered; }
    const char *failure() const { return m_failure.constData(); }
    QList<Call> calls() const { return m_calls; }
    QList<uint> closed() const { return m_closed; }
    void clear();

    // The desktop's answer to a click on the notification: its action, then closed (reason 2).
    void invoke(uint id, const QString &action = QStringLiteral("default"));

public Q_SLOTS:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expire_timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &spec_version);

Q_SIGNALS:
    // The interface's signals, sent on the bus.
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString &action_key);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    // A Notify call was recorded; not on the bus.
    void notified(uint id);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    QByteArray m_failure;
    QList<Call> m_calls;
    QList<uint> m_closed;
    uint m_nextId = 1;
};
