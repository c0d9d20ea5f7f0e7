#include "core/SessionStore.h"

#include "core/SessionFile.h"

#include <QFile>
#include <QStandardPaths>

namespace {

std::unique_ptr<SessionStore> &sharedInstance()
{
    static std::unique_ptr<SessionStore> store;
    return store;
}

} // namespace

SessionStore &SessionStore::instance()
{
    std::unique_ptr<SessionStore> &store = sharedInstance();
    if (!store) {
        store = std::make_unique<SessionStore>(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QLatin1StringView("/session.json"));
    }
    return *store;
}

void SessionStore::resetInstance()
{
    sharedInstance().reset();
}

SessionStore::SessionStore(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    // A damaged or unreadable record counts as empty; the next write replaces it.
    if (const std::optional<SessionFile::Record> record = SessionFile::read(m_filePath)) {
        m_userId.setValue(record->userId);
        m_userNombre.setValue(record->userNombre);
        m_userEmail.setValue(record->userEmail);
        m_userAvatar.setValue(record->userAvatar);
        m_avatarFile = record->avatarFile;
        // Pictures of a write that was cut short before its record named them.
        m_sweepPending = true;
    }

    m_userIdNotifier = m_userId.addNotifier([this] {
        m_lastPersisted = persist();
        Q_EMIT userIdChanged(m_userId.value());
    });
    m_userNombreNotifier = m_userNombre.addNotifier([this] {
        m_lastPersisted = persist();
        Q_EMIT userNombreChanged(m_userNombre.value());
    });
    m_userEmailNotifier = m_userEmail.addNotifier([this] {
        m_lastPersisted = persist();
        Q_EMIT userEmailChanged(m_userEmail.value());
    });
    m_userAvatarNotifier = m_userAvatar.addNotifier([this] {
        m_avatarOnFile = false;
        m_lastPersisted = persist() && m_avatarOnFile;
        Q_EMIT userAvatarChanged(m_userAvatar.value());
    });
}

SessionStore::~SessionStore() = default;

qint64 SessionStore::userId() const
{
    return m_userId.value();
}

QString SessionStore::userNombre() const
{
    return m_userNombre.value();
}

QString SessionStore::userEmail() const
{
    return m_userEmail.value();
}

QByteArray SessionStore::userAvatar() const
{
    return m_userAvatar.value();
}

template <typename T, typename Signal>
bool SessionStore::set(QProperty<T> &property, const T &value, Signal changed)
{
    if (property.value() == value) {
        // Nothing changes for the property to announce; it is an ordinary write all the same.
        const bool persisted = persist() && m_avatarOnFile;
        Q_EMIT(this->*changed)(value);
        return persisted;
    }
    property.setValue(value); // its notifier persists and announces
    return m_lastPersisted;
}

bool SessionStore::setUserId(qint64 value)
{
    return set(m_userId, value, &SessionStore::userIdChanged);
}

bool SessionStore::setUserNombre(const QString &value)
{
    return set(m_userNombre, value, &SessionStore::userNombreChanged);
}

bool SessionStore::setUserEmail(const QString &value)
{
    return set(m_userEmail, value, &SessionStore::userEmailChanged);
}

bool SessionStore::setUserAvatar(const QByteArray &value)
{
    return set(m_userAvatar, value, &SessionStore::userAvatarChanged);
}

QString SessionStore::filePath() const
{
    return m_filePath;
}

bool SessionStore::persist()
{
    if (!m_avatarOnFile) {
        // The picture goes to a file of its own first; the record names it once it is there.
        const QByteArray avatar = m_userAvatar.value();
        const QString name
            = avatar.isEmpty() ? QString() : SessionFile::writeAvatar(m_filePath, avatar);
        if (avatar.isEmpty() || !name.isEmpty()) {
            m_avatarFile = name;
            m_avatarOnFile = true;
            m_sweepPending = true;
        }
        // Otherwise the record keeps naming what the disk holds, and the next write tries again.
    }
    SessionFile::Record record;
    record.userId = m_userId.value();
    record.userNombre = m_userNombre.value();
    record.userEmail = m_userEmail.value();
    record.avatarFile = m_avatarFile;
    if (!SessionFile::writeRecord(m_filePath, record))
        return false;
    if (m_sweepPending) {
        SessionFile::removeAvatarsExcept(m_filePath, m_avatarFile);
        m_sweepPending = false;
    }
    return true;
}
