#include "PrivateSessionBus.h"

#include <QDeadlineTimer>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateSessionBus::start()
{
    const QString daemon = u"/usr/bin/dbus-daemon"_s;
    if (!QFileInfo(daemon).isExecutable()) {
        m_failure = "no dbus-daemon here";
        return false;
    }
    m_daemon.setProgram(daemon);
    m_daemon.setArguments(
        {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(10'000)) {
        m_failure = "dbus-daemon did not start: " + m_daemon.errorString().toUtf8();
        return false;
    }
    const QDeadlineTimer deadline(10'000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired()) {
        if (!m_daemon.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    if (m_address.isEmpty()) {
        m_failure = "dbus-daemon told no address: " + m_daemon.readAllStandardError();
        return false;
    }
    return true;
}

QDBusConnection PrivateSessionBus::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}
