// The app's whole persistent state: the logged-in user's id, name, e-mail and avatar picture.
//
// Each write is persisted at once and then announced through the key's change signal, on the
// main thread. A read returns the key's default while the key has never been written; writing
// the default is an ordinary write. A store file that cannot be read or is damaged counts as
// empty, and the next write replaces it.
//
// Every key is also a bindable property: a binding that reads a key follows it, and a write
// through the bindable is a store write like the setter's.
//
//     m_greeting->bindableText().setBinding(
//         [] { return u"Hola, "_s + SessionStore::instance().userNombre(); });
//     new CustomTextField(u"Nombre"_s, SessionStore::instance().bindableUserNombre(), false);
#pragma once

#include <QBindable>
#include <QByteArray>
#include <QObject>
#include <QProperty>
#include <QString>

#include <memory>

class SessionStore : public QObject
{
    Q_OBJECT

public:
    // The store of the installation, in the app's data folder.
    static SessionStore &instance();
    // Test hook: delete the instance; the next instance() reads the file anew, as after a
    // restart. Nothing may still hold the deleted one's bindables then.
    static void resetInstance();

    explicit SessionStore(const QString &filePath, QObject *parent = nullptr);
    ~SessionStore() override;

    qint64 userId() const;         // "user_id", 0 when absent: nobody is logged in
    QString userNombre() const;    // "user_nombre", empty when absent
    QString userEmail() const;     // "user_email", empty when absent
    QByteArray userAvatar() const; // "user_avatar": image file bytes, empty when absent

    // Each returns whether the value reached the file; the value is in effect either way.
    bool setUserId(qint64 value);
    bool setUserNombre(const QString &value);
    bool setUserEmail(const QString &value);
    bool setUserAvatar(const QByteArray &value);

    QBindable<qint64> bindableUserId() { return QBindable<qint64>(&m_userId); }
    QBindable<QString> bindableUserNombre() { return QBindable<QString>(&m_userNombre); }
    QBindable<QString> bindableUserEmail() { return QBindable<QString>(&m_userEmail); }
    QBindable<QByteArray> bindableUserAvatar() { return QBindable<QByteArray>(&m_userAvatar); }

    QString filePath() const;

Q_SIGNALS:
    void userIdChanged(qint64 value);
    void userNombreChanged(const QString &value);
    void userEmailChanged(const QString &value);
    void userAvatarChanged(const QByteArray &value);

private:
    template <typename T, typename Signal>
    bool set(QProperty<T> &property, const T &value, Signal changed);
    // Writes the record with every key in effect, and the avatar's file first when it changed.
    bool persist();

    const QString m_filePath;
    // What the last persisting of a change gave, for the setter that made it.
    bool m_lastPersisted = true;
    // The avatar's file that the record on disk names, and whether it holds m_userAvatar.
    QString m_avatarFile;
    bool m_avatarOnFile = true;
    // Avatar files other than m_avatarFile may be left over.
    bool m_sweepPending = false;

    QProperty<qint64> m_userId;
    QProperty<QString> m_userNombre;
    QProperty<QString> m_userEmail;
    QProperty<QByteArray> m_userAvatar;
    // Each change of a key, by a setter or through its bindable, is persisted and announced.
    QPropertyNotifier m_userIdNotifier;
    QPropertyNotifier m_userNombreNotifier;
    QPropertyNotifier m_userEmailNotifier;
    QPropertyNotifier m_userAvatarNotifier;
};
