// The app's whole persistent state: the logged-in user's id, name, e-mail and avatar picture.
//
// Each write is persisted at once and then announced through the key's change signal, on the
// main thread. A read returns the key's default while the key has never been written; writing
// the default is an ordinary write. A store file that cannot be read or is damaged counts as
// empty, and the next write replaces it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLineEdit;
class QSettings;

class SessionStore : public QObject
{
    Q_OBJECT

public:
    enum class TextKey { UserNombre, UserEmail };

    // The store of the installation, in the app's data folder.
    static SessionStore &instance();
    // Test hook: forget the instance; the next instance() reads the file anew, as after a restart.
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

    QString text(TextKey key) const;
    bool setText(TextKey key, const QString &value);

    // Binds a text key two-way to an input: every edit writes the key, every write of the key
    // shows in the input.
    void bindText(QLineEdit *input, TextKey key);

    QString filePath() const;

Q_SIGNALS:
    void userIdChanged(qint64 value);
    void userNombreChanged(const QString &value);
    void userEmailChanged(const QString &value);
    void userAvatarChanged(const QByteArray &value);

private:
    bool write(const char *key, const QVariant &value);

    std::unique_ptr<QSettings> m_settings;
};
