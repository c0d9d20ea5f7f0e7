// A real SMTP server for a test: Debian's aiosmtpd run by smtp_relay.py on a loopback port,
// storing what it accepts in a Maildir of its own, and stopped with the object.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class SmtpTestServer
{
public:
    // A free port when port is 0; the first refusals messages are refused with 451. With a
    // certificate and key (PEM files) it takes mail only after STARTTLS.
    explicit SmtpTestServer(quint16 port = 0, int refusals = 0, const QString &certificate = {},
                            const QString &key = {});
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    bool isReady() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString url() const;
    // Every message accepted so far, as received, oldest first.
    QList<QByteArray> messages() const;
    // A loopback port nothing listens on at the moment.
    static quint16 freePort();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// One received message taken apart: its header fields (unfolded) and its text, decoded.
struct ReceivedMail
{
    explicit ReceivedMail(const QByteArray &raw);
    QByteArray header(const QByteArray &name) const;
    QString subject() const;
    QString text;
    QList<std::pair<QByteArray, QByteArray>> headers;
};
