// Throw-away TLS material for tests, made with the openssl tool in a temporary folder: a test
// certificate authority with a server certificate for 127.0.0.1 that it signed, and a second,
// self-signed server certificate for 127.0.0.1 that nothing trusts.
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

class TestCertificates
{
public:
    // Generates everything; check isValid() (and failure()) afterwards.
    TestCertificates();

    bool isValid() const { return m_valid; }
    const char *failure() const { return m_failure.constData(); }

    // The test authority, to be trusted by the client.
    QSslCertificate authority() const;
    // A server certificate for IP address 127.0.0.1 signed by the authority, and its key.
    QString serverCertificateFile() const;
    QString serverKeyFile() const;
    // A self-signed certificate for 127.0.0.1 from no trusted authority, and its key.
    QString untrustedCertificateFile() const;
    QString untrustedKeyFile() const;

private:
    bool openssl(const QStringList &arguments);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    bool m_valid = false;
    QByteArray m_failure;
};
