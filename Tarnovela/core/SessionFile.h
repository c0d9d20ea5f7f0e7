// The session's files. The record is a small JSON object that is replaced as a whole on every
// write: "user_id" as decimal text, "user_nombre" and "user_email" as text, and "user_avatar_file",
// the name of the file beside it that holds the avatar's bytes. The avatar lives apart so that
// a write of a text key costs the same whatever picture is stored. Each file is written to a
// temporary file, synced to disk and then renamed over the old one, and is readable by its owner
// only. A new avatar goes to a file of a new name, which the record names once it is on disk, so
// a record never names a half-written picture.
//
// Records written before the avatar moved out hold it in "user_avatar" as Base64; they are still
// read, and the next write moves the picture out.
//
// Reads are strict: a value that is not in the form the store writes reads as the key's default,
// so a damaged or hand-edited record can never yield another customer's id.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QJsonValue;

namespace SessionFile {

struct Record
{
    qint64 userId = 0;
    QString userNombre;
    QString userEmail;
    QByteArray userAvatar;
    // The file that holds userAvatar; empty when it is held nowhere but in the record itself
    // (a record of the earlier form) or when there is no avatar.
    QString avatarFile;
};

// The record at path, or nullopt when there is none or it is not a JSON object (unreadable,
// damaged, too large): the defaults then apply.
std::optional<Record> read(const QString &path);

// Writes the record, naming avatarFile, or, while that is empty, with userAvatar inside in the
// earlier form (nothing when it is empty too); whether it reached the disk.
bool writeRecord(const QString &path, const Record &record);
// Writes bytes to a new avatar file beside path; its name, or an empty text when it failed.
QString writeAvatar(const QString &path, const QByteArray &bytes);
// Removes the avatar files beside path other than keep.
void removeAvatarsExcept(const QString &path, const QString &keep);

// Writes contents to path as the session's files are written: to a temporary file, synced to
// disk, renamed over the old one, readable by its owner only; whether it reached the disk.
bool writeOwnerOnly(const QString &path, const QByteArray &contents);

// "user_id" as the store writes it: decimal text, an optional minus sign, no leading zeros,
// within 64 bits; an integral JSON number within 2^53 is taken too. Anything else is nullopt.
std::optional<qint64> strictUserId(const QJsonValue &value);

} // namespace SessionFile
