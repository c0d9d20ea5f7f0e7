// Hands one message at a time to the configured SMTP relay through libcurl: smtp:// with
// STARTTLS, which is required unless the relay is on a loopback address (then used when
// offered), or smtps:// with TLS from the start. Certificates and host names are always
// verified. The credentials, if any, are sent only as the relay asks for them and are never
// written anywhere.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <optional>

struct SmtpSettings
{
    QUrl relay;   // smtp://HOST:PORT or smtps://HOST:PORT
    QString from; // the envelope sender and the From address
    QString user;
    QString password;
    QString caFile; // trusted roots in place of the system's, if set
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};

    // Empty when the relay URL can be used; otherwise why not, for the command line.
    static std::optional<QString> check(const QUrl &relay);
    static bool isLoopback(const QUrl &relay);
    // The user on the first line of the file and the password on the second; false when the
    // file cannot be read or has no user.
    bool readCredentials(const QString &path, QString *error);
};

class SmtpRelay
{
public:
    explicit SmtpRelay(SmtpSettings settings);

    // True once the relay accepted the message for the recipient. A transfer under way is
    // given up when *stop becomes true.
    bool send(const QString &recipient, const QByteArray &message, const std::atomic<bool> *stop,
              QString *error) const;

    const SmtpSettings &settings() const { return m_settings; }

private:
    SmtpSettings m_settings;
};
