#include "SessionStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <vector>

namespace {

constexpr const char *userIdKey = "user_id";
constexpr const char *userNombreKey = "user_nombre";
constexpr const char *userEmailKey = "user_email";
constexpr const char *userAvatarKey = "user_avatar";

// The store file is a JSON object, written by QSettings through an atomically replaced file.
// A file that is not a JSON object makes QSettings report a format error.
bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    map = document.object().toVariantMap();
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson();
    return device.write(json) == json.size();
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format
        = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

std::unique_ptr<SessionStore> &sharedInstance()
{
    static std::unique_ptr<SessionStore> store;
    return store;
}

std::vector<std::unique_ptr<SessionStore>> &retiredInstances()
{
    static std::vector<std::unique_ptr<SessionStore>> retired;
    return retired;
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
    if (std::unique_ptr<SessionStore> &store = sharedInstance()) {
        store->m_retired = true;
        retiredInstances().push_back(std::move(store));
    }
}

SessionStore::SessionStore(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(filePath, jsonFormat()))
{
    if (m_settings->status() != QSettings::NoError) {
        // Damaged or unreadable: start from the defaults; the next write makes a new file.
        m_settings.reset();
        QFile::remove(filePath);
        m_settings = std::make_unique<QSettings>(filePath, jsonFormat());
    }
    m_userId.setValue(readUserId());
    m_userNombre.setValue(m_settings->value(QLatin1StringView(userNombreKey)).toString());
    m_userEmail.setValue(m_settings->value(QLatin1StringView(userEmailKey)).toString());
    m_userAvatar.setValue(readUserAvatar());

    m_userIdNotifier = m_userId.addNotifier([this] {
        m_lastPersisted = persistUserId();
        Q_EMIT userIdChanged(m_userId.value());
    });
    m_userNombreNotifier = m_userNombre.addNotifier([this] {
        m_lastPersisted = persistUserNombre();
        Q_EMIT userNombreChanged(m_userNombre.value());
    });
    m_userEmailNotifier = m_userEmail.addNotifier([this] {
        m_lastPersisted = persistUserEmail();
        Q_EMIT userEmailChanged(m_userEmail.value());
    });
    m_userAvatarNotifier = m_userAvatar.addNotifier([this] {
        m_lastPersisted = persistUserAvatar();
        Q_EMIT userAvatarChanged(m_userAvatar.value());
    });
}

SessionStore::~SessionStore() = default;

qint64 SessionStore::readUserId() const
{
    const QVariant value = m_settings->value(QLatin1StringView(userIdKey));
    // JSON numbers come back as doubles or integers; anything not integral reads as absent.
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    if (!ok || (value.typeId() == QMetaType::Double && double(id) != value.toDouble()))
        return 0;
    return id;
}

QByteArray SessionStore::readUserAvatar() const
{
    const QString encoded = m_settings->value(QLatin1StringView(userAvatarKey)).toString();
    auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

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

template <typename T, typename Persist, typename Signal>
bool SessionStore::set(QProperty<T> &property, const T &value, Persist persist, Signal changed)
{
    if (property.value() == value) {
        // Nothing changes for the property to announce; it is an ordinary write all the same.
        const bool persisted = (this->*persist)();
        Q_EMIT(this->*changed)(value);
        return persisted;
    }
    property.setValue(value); // its notifier persists and announces
    return m_lastPersisted;
}

bool SessionStore::setUserId(qint64 value)
{
    return set(m_userId, value, &SessionStore::persistUserId, &SessionStore::userIdChanged);
}

bool SessionStore::setUserNombre(const QString &value)
{
    return set(m_userNombre, value, &SessionStore::persistUserNombre,
               &SessionStore::userNombreChanged);
}

bool SessionStore::setUserEmail(const QString &value)
{
    return set(m_userEmail, value, &SessionStore::persistUserEmail,
               &SessionStore::userEmailChanged);
}

bool SessionStore::setUserAvatar(const QByteArray &value)
{
    return set(m_userAvatar, value, &SessionStore::persistUserAvatar,
               &SessionStore::userAvatarChanged);
}

bool SessionStore::persistUserId()
{
    // Kept as decimal text: a JSON number would lose the digits of ids beyond 2^53.
    return write(userIdKey, QString::number(m_userId.value()));
}

bool SessionStore::persistUserNombre()
{
    return write(userNombreKey, m_userNombre.value());
}

bool SessionStore::persistUserEmail()
{
    return write(userEmailKey, m_userEmail.value());
}

bool SessionStore::persistUserAvatar()
{
    return write(userAvatarKey, QString::fromLatin1(m_userAvatar.value().toBase64()));
}

QString SessionStore::filePath() const
{
    return m_settings->fileName();
}

bool SessionStore::write(const char *key, const QVariant &value)
{
    if (m_retired)
        return false;
    if (m_settings->status() != QSettings::NoError) {
        // QSettings keeps an error status for good once a sync failed. A fresh instance that
        // carries every value in effect lets this write report its own outcome, and brings
        // the values that did not reach the file along with it.
        auto fresh = std::make_unique<QSettings>(m_settings->fileName(), jsonFormat());
        const QStringList keys = m_settings->allKeys();
        for (const QString &existing : keys)
            fresh->setValue(existing, m_settings->value(existing));
        m_settings = std::move(fresh);
    }
    m_settings->setValue(QLatin1StringView(key), value);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
