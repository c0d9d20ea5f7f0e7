#include "SmtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

SmtpTestServer::SmtpTestServer(quint16 port, int refusals, const QString &certificate,
                               const QString &key)
{
    m_process.setProgram(u"/usr/bin/python3"_s);
    QStringList arguments{QString::fromUtf8(TARNOVELA_SMTP_RELAY_SCRIPT), QString::number(port),
                          m_dir.filePath(u"maildir"_s), QString::number(refusals)};
    if (!certificate.isEmpty())
        arguments << certificate << key;
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10'000))
        return;
    // The first line is the port it listens on.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(10'000);
    bool ok = false;
    const uint listening = m_process.readLine().trimmed().toUInt(&ok);
    if (ok && listening > 0 && listening <= 65535)
        m_port = quint16(listening);
}

SmtpTestServer::~SmtpTestServer()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5'000)) {
        m_process.kill();
        m_process.waitForFinished(5'000);
    }
}

QString SmtpTestServer::url() const
{
    return u"smtp://127.0.0.1:%1"_s.arg(m_port);
}

QList<QByteArray> SmtpTestServer::messages() const
{
    QList<QByteArray> list;
    QDir folder(m_dir.filePath(u"maildir/new"_s));
    // Maildir names begin with the time of delivery.
    const QStringList names = folder.entryList(QDir::Files, QDir::Time | QDir::Reversed);
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            list.append(file.readAll());
    }
    return list;
}

quint16 SmtpTestServer::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

ReceivedMail::ReceivedMail(const QByteArray &raw)
{
    QByteArray unix = raw;
    unix.replace("\r\n", "\n");
    const qsizetype end = unix.indexOf("\n\n");
    const QByteArray head = unix.left(end);
    for (const QByteArray &line : head.split('\n')) {
        if ((line.startsWith(' ') || line.startsWith('\t')) && !headers.isEmpty()) {
            headers.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    QByteArray body = end < 0 ? QByteArray() : unix.mid(end + 2);
    if (header("content-transfer-encoding").toLower() == "base64")
        body = QByteArray::fromBase64(body.replace('\n', ""));
    this->text = QString::fromUtf8(body).replace(u"\r\n"_s, u"\n"_s);
}

QByteArray ReceivedMail::header(const QByteArray &name) const
{
    const auto found = std::find_if(headers.begin(), headers.end(),
                                    [&](const auto &field) { return field.first == name; });
    return found == headers.end() ? QByteArray() : found->second;
}

QString ReceivedMail::subject() const
{
    // Encoded words of RFC 2047 in base64 only, as the service writes them.
    static const QRegularExpression word(u"=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="_s,
                                         QRegularExpression::CaseInsensitiveOption);
    QByteArray decoded;
    auto matches = word.globalMatch(QString::fromLatin1(header("subject")));
    while (matches.hasNext())
        decoded += QByteArray::fromBase64(matches.next().captured(1).toLatin1());
    return QString::fromUtf8(decoded);
}
