#include "core/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString service = u"org.freedesktop.Notifications"_s;
const QString path = u"/org/freedesktop/Notifications"_s;
const QString interface = u"org.freedesktop.Notifications"_s;

// Servers that read markup in a body would take "<" or "&" of a description as markup.
QString escapedBody(const QString &body)
{
    return body.toHtmlEscaped();
}

constexpr qsizetype maxOpen = 256;

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::ensureBus()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected())
        return false;
    if (!m_listening) {
        m_listening = true;
        m_bus->connect(service, path, interface, u"ActionInvoked"_s, this,
                       SLOT(onActionInvoked(uint, QString)));
        m_bus->connect(service, path, interface, u"NotificationClosed"_s, this,
                       SLOT(onClosed(uint, uint)));
    }
    return true;
}

void DesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (!ensureBus())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, u"Notify"_s);
    const QVariantMap hints{
        {u"desktop-entry"_s, QString(desktopEntry)},
        {u"urgency"_s, QVariant::fromValue(uchar(1))},
    };
    call << u"Tarnovela"_s << uint(0) << QString(desktopEntry) << summary << escapedBody(body)
         << QStringList{u"default"_s, u"Ver mis paquetes"_s} << hints << int(-1);
    // No service on the bus is an error answer, which is dropped like any other.
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, epoch = m_epoch](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                finished->deleteLater();
                const uint id = reply.isValid() ? reply.value() : 0;
                // Shown after closeAll() was asked for: closed at once too.
                if (id != 0 && epoch != m_epoch) {
                    close(id);
                    Q_EMIT answered(id);
                    return;
                }
                // A server that never says which it closed leaves ids behind: keep a bounded few.
                if (m_open.size() >= maxOpen)
                    m_open.clear();
                if (id != 0)
                    m_open.insert(id);
                Q_EMIT answered(id);
            });
}

void DesktopNotifier::close(uint id)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(service, path, interface, u"CloseNotification"_s);
    call << id;
    m_bus->asyncCall(call);
}

void DesktopNotifier::closeAll()
{
    if (!m_bus || !m_bus->isConnected())
        return;
    ++m_epoch;
    for (const uint id : std::as_const(m_open))
        close(id);
    m_open.clear();
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    // Other apps' notifications come by the same signal.
    if (action == u"default"_s && m_open.contains(id))
        Q_EMIT activated();
}

void DesktopNotifier::onClosed(uint id, uint)
{
    m_open.remove(id);
}
