#include "core/SessionFile.h"

#include "core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString userIdKey = u"user_id"_s;
const QString userNombreKey = u"user_nombre"_s;
const QString userEmailKey = u"user_email"_s;
const QString userAvatarKey = u"user_avatar"_s; // the earlier form: Base64 inside the record
const QString avatarFileKey = u"user_avatar_file"_s;

// A record of the earlier form carries the avatar in Base64; beyond this it is no record of ours.
constexpr qint64 maxRecordBytes = 128 * 1024 * 1024;
constexpr qint64 maxAvatarBytes = 64 * 1024 * 1024;
// Integers a JSON number holds exactly, read as a double or not: 2^53.
constexpr qint64 maxExactInteger = qint64(1) << 53;

QString avatarPrefix(const QString &path)
{
    return QFileInfo(path).fileName() + u".avatar-"_s;
}

// Only a name this store makes, in the record's own folder: a hand-edited record cannot point
// the app at any other file.
bool isAvatarName(const QString &path, const QString &name)
{
    const QString prefix = avatarPrefix(path);
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 16)
        return false;
    for (QChar c : QStringView(name).mid(prefix.size())) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

QString siblingPath(const QString &path, const QString &name)
{
    return QFileInfo(path).dir().filePath(name);
}

bool writeDurably(const QString &path, const QByteArray &contents)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // QSaveFile writes a temporary file, syncs it to disk and renames it over the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString strictText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QByteArray readAvatarFile(const QString &path, const QString &name)
{
    QFile file;
    if (!RegularFile::openForReading(file, siblingPath(path, name)) || file.size() > maxAvatarBytes)
        return {};
    return file.read(maxAvatarBytes);
}

} // namespace

namespace SessionFile {

std::optional<qint64> strictUserId(const QJsonValue &value)
{
    if (value.isString()) {
        const QString text = value.toString();
        QStringView digits(text);
        if (digits.startsWith(u'-'))
            digits = digits.mid(1);
        if (digits.isEmpty() || (digits.size() > 1 && digits.front() == u'0')
            || (digits != text && digits == u"0"))
            return std::nullopt;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        bool ok = false;
        const qint64 id = QStringView(text).toLongLong(&ok, 10);
        return ok ? std::optional(id) : std::nullopt;
    }
    if (value.isDouble()) {
        // Only where every integer is exact, whether the parser kept the number as an integer
        // or as a double.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong) {
            const qint64 id = number.toLongLong();
            if (id >= -maxExactInteger && id <= maxExactInteger)
                return id;
            return std::nullopt;
        }
        const double d = value.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= double(maxExactInteger))
            return qint64(d);
    }
    return std::nullopt;
}

std::optional<Record> read(const QString &path)
{
    QFile file;
    if (!RegularFile::openForReading(file, path) || file.size() > maxRecordBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maxRecordBytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    Record record;
    record.userId = strictUserId(object.value(userIdKey)).value_or(0);
    record.userNombre = strictText(object.value(userNombreKey));
    record.userEmail = strictText(object.value(userEmailKey));
    if (object.contains(userAvatarKey)) {
        const QByteArray encoded = strictText(object.value(userAvatarKey)).toLatin1();
        auto decoded
            = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            record.userAvatar = *decoded;
    } else if (const QString name = strictText(object.value(avatarFileKey));
               isAvatarName(path, name)) {
        record.userAvatar = readAvatarFile(path, name);
        if (!record.userAvatar.isEmpty())
            record.avatarFile = name;
    }
    return record;
}

bool writeRecord(const QString &path, const Record &record)
{
    QJsonObject object{{userIdKey, QString::number(record.userId)},
                       {userNombreKey, record.userNombre},
                       {userEmailKey, record.userEmail}};
    if (!record.avatarFile.isEmpty())
        object.insert(avatarFileKey, record.avatarFile);
    else if (!record.userAvatar.isEmpty())
        object.insert(userAvatarKey, QString::fromLatin1(record.userAvatar.toBase64()));
    return writeDurably(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString writeAvatar(const QString &path, const QByteArray &bytes)
{
    const QString name
        = avatarPrefix(path)
          + u"%1"_s.arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    return writeDurably(siblingPath(path, name), bytes) ? name : QString();
}

void removeAvatarsExcept(const QString &path, const QString &keep)
{
    const QFileInfo info(path);
    const QDir dir = info.dir();
    const QStringList names
        = dir.entryList({avatarPrefix(path) + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (name != keep && isAvatarName(path, name))
            QFile::remove(dir.filePath(name));
    }
}

bool writeOwnerOnly(const QString &path, const QByteArray &contents)
{
    return writeDurably(path, contents);
}

} // namespace SessionFile
