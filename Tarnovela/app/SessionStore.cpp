#include "SessionStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>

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
    , m_settings(std::make_unique<QSettings>(filePath, jsonFormat()))
{
    if (m_settings->status() != QSettings::NoError) {
        // Damaged or unreadable: start from the defaults; the next write makes a new file.
        m_settings.reset();
        QFile::remove(filePath);
        m_settings = std::make_unique<QSettings>(filePath, jsonFormat());
    }
}

SessionStore::~SessionStore() = default;

qint64 SessionStore::userId() const
{
    const QVariant value = m_settings->value(QLatin1StringView(userIdKey));
    // JSON numbers come back as doubles or integers; anything not integral reads as absent.
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    if (!ok || (value.typeId() == QMetaType::Double && double(id) != value.toDouble()))
        return 0;
    return id;
}

QString SessionStore::userNombre() const
{
    return m_settings->value(QLatin1StringView(userNombreKey)).toString();
}

QString SessionStore::userEmail() const
{
    return m_settings->value(QLatin1StringView(userEmailKey)).toString();
}

QByteArray SessionStore::userAvatar() const
{
    const QString encoded = m_settings->value(QLatin1StringView(userAvatarKey)).toString();
    auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

bool SessionStore::setUserId(qint64 value)
{
    // Kept as decimal text: a JSON number would lose the digits of ids beyond 2^53.
    const bool persisted = write(userIdKey, QString::number(value));
    Q_EMIT userIdChanged(value);
    return persisted;
}

bool SessionStore::setUserNombre(const QString &value)
{
    const bool persisted = write(userNombreKey, value);
    Q_EMIT userNombreChanged(value);
    return persisted;
}

bool SessionStore::setUserEmail(const QString &value)
{
    const bool persisted = write(userEmailKey, value);
    Q_EMIT userEmailChanged(value);
    return persisted;
}

bool SessionStore::setUserAvatar(const QByteArray &value)
{
    const bool persisted = write(userAvatarKey, QString::fromLatin1(value.toBase64()));
    Q_EMIT userAvatarChanged(value);
    return persisted;
}

QString SessionStore::text(TextKey key) const
{
    return key == TextKey::UserNombre ? userNombre() : userEmail();
}

bool SessionStore::setText(TextKey key, const QString &value)
{
    return key == TextKey::UserNombre ? setUserNombre(value) : setUserEmail(value);
}

void SessionStore::bindText(QLineEdit *input, TextKey key)
{
    input->setText(text(key));
    connect(input, &QLineEdit::textEdited, this,
            [this, key](const QString &value) { setText(key, value); });
    auto show = [input](const QString &value) {
        if (input->text() != value)
            input->setText(value);
    };
    if (key == TextKey::UserNombre)
        connect(this, &SessionStore::userNombreChanged, input, show);
    else
        connect(this, &SessionStore::userEmailChanged, input, show);
}

QString SessionStore::filePath() const
{
    return m_settings->fileName();
}

bool SessionStore::write(const char *key, const QVariant &value)
{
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
