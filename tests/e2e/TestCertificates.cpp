#include "TestCertificates.h"

#include <QFile>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid()) {
        m_failure = "no temporary folder";
        return;
    }
    QFile extensions(path(u"server.ext"_s));
    if (!extensions.open(QIODevice::WriteOnly)
        || extensions.write("basicConstraints = critical, CA:FALSE\n"
                            "keyUsage = critical, digitalSignature, keyEncipherment\n"
                            "extendedKeyUsage = serverAuth\n"
                            "subjectAltName = IP:127.0.0.1\n")
               < 0) {
        m_failure = "cannot write the extensions file";
        return;
    }
    extensions.close();

    const QStringList newKey{u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s};
    m_valid = openssl(QStringList{u"req"_s, u"-x509"_s}
                      << newKey
                      << QStringList{u"-keyout"_s, path(u"ca.key"_s), u"-out"_s, path(u"ca.pem"_s),
                                     u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=Tarnovela Test CA"_s,
                                     u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s,
                                     u"-addext"_s, u"keyUsage=critical,keyCertSign,cRLSign"_s})
              && openssl(QStringList{u"req"_s}
                         << newKey
                         << QStringList{u"-keyout"_s, path(u"server.key"_s), u"-out"_s,
                                        path(u"server.csr"_s), u"-subj"_s, u"/CN=127.0.0.1"_s})
              && openssl({u"x509"_s, u"-req"_s, u"-in"_s, path(u"server.csr"_s), u"-CA"_s,
                          path(u"ca.pem"_s), u"-CAkey"_s, path(u"ca.key"_s), u"-CAcreateserial"_s,
                          u"-out"_s, path(u"server.pem"_s), u"-days"_s, u"2"_s, u"-extfile"_s,
                          path(u"server.ext"_s)})
              && openssl(QStringList{u"req"_s, u"-x509"_s}
                         << newKey
                         << QStringList{u"-keyout"_s, path(u"untrusted.key"_s), u"-out"_s,
                                        path(u"untrusted.pem"_s), u"-days"_s, u"2"_s, u"-subj"_s,
                                        u"/CN=127.0.0.1"_s, u"-addext"_s,
                                        u"subjectAltName=IP:127.0.0.1"_s})
              && !authority().isNull();
    if (!m_valid && m_failure.isEmpty())
        m_failure = "the test authority cannot be read";
}

bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    process.start(u"openssl"_s, arguments);
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_failure = "openssl " + arguments.first().toUtf8() + " failed: "
                    + process.errorString().toUtf8() + ' ' + process.readAllStandardError();
        return false;
    }
    return true;
}

QSslCertificate TestCertificates::authority() const
{
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromPath(path(u"ca.pem"_s), QSsl::Pem);
    return certificates.size() == 1 ? certificates.first() : QSslCertificate();
}

QString TestCertificates::serverCertificateFile() const
{
    return path(u"server.pem"_s);
}

QString TestCertificates::serverKeyFile() const
{
    return path(u"server.key"_s);
}

QString TestCertificates::untrustedCertificateFile() const
{
    return path(u"untrusted.pem"_s);
}

QString TestCertificates::untrustedKeyFile() const
{
    return path(u"untrusted.key"_s);
}
