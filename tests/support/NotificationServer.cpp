#include "NotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString serviceName = u"org.freedesktop.Notifications"_s;
const QString objectPath = u"/org/freedesktop/Notifications"_s;

} // namespace

NotificationServer::NotificationServer(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) {
        m_failure = "not connected to the bus: " + m_bus.lastError().message().toUtf8();
        return;
    }
    if (!m_bus.registerObject(objectPath, this,
                              QDBusConnection::ExportAllSlots
                                  | QDBusConnection::ExportAllSignals)) {
        m_failure = "the object could not be registered";
        return;
    }
    if (!m_bus.registerService(serviceName)) {
        m_failure = "the name could not be owned: " + m_bus.lastError().message().toUtf8();
        return;
    }
    m_registered = true;
}

NotificationServer::~NotificationServer()
{
    if (m_registered)
        m_bus.unregisterService(serviceName);
    m_bus.unregisterObject(objectPath);
}

void NotificationServer::clear()
{
    m_calls.clear();
    m_closed.clear();
}

void NotificationServer::invoke(uint id, const QString &action)
{
    Q_EMIT ActionInvoked(id, action);
    Q_EMIT NotificationClosed(id, 2);
}

uint NotificationServer::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                                const QString &summary, const QString &body,
                                const QStringList &actions, const QVariantMap &hints,
                                int expire_timeout)
{
    const uint id = replaces_id != 0 ? replaces_id : m_nextId++;
    m_calls.append(
        {id, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
    Q_EMIT notified(id);
    return id;
}

void NotificationServer::CloseNotification(uint id)
{
    m_closed.append(id);
    Q_EMIT NotificationClosed(id, 3);
}

QStringList NotificationServer::GetCapabilities()
{
    return {u"actions"_s, u"body"_s, u"body-markup"_s};
}

QString NotificationServer::GetServerInformation(QString &vendor, QString &version,
                                                 QString &spec_version)
{
    vendor = u"Tarnovela tests"_s;
    version = u"1"_s;
    spec_version = u"1.2"_s;
    return u"test-notifications"_s;
}
