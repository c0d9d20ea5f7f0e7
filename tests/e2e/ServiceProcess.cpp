#include "ServiceProcess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int startTimeoutMs = 30'000;
constexpr int commandTimeoutMs = 60'000;

} // namespace

ServiceProcess::ServiceProcess()
    : ServiceProcess(std::make_shared<TestStore>())
{}

ServiceProcess::ServiceProcess(std::shared_ptr<TestStore> store)
    : m_store(std::move(store))
{}

ServiceProcess::~ServiceProcess()
{
    stop();
}

QString ServiceProcess::executable()
{
    return QString::fromUtf8(TARNOVELA_SERVICE_EXECUTABLE);
}

QString ServiceProcess::baseUrl() const
{
    return (m_tls ? u"https://127.0.0.1:%1/"_s : u"http://127.0.0.1:%1/"_s).arg(m_port);
}

bool ServiceProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool ServiceProcess::start(const std::optional<Tls> &tls)
{
    stop();
    m_failure.clear();
    if (!m_store->isValid()) {
        m_failure = m_store->failure();
        return false;
    }
    QStringList arguments{u"serve"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--db"_s, storeLocation()};
    // A suite registers many customers from loopback on one service.
    arguments << u"--requests-per-address"_s << u"1000"_s;
    if (tls)
        arguments << u"--tls-cert"_s << tls->certificateFile << u"--tls-key"_s << tls->keyFile;
    m_tls = tls.has_value();

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setProgram(executable());
    m_process->setArguments(arguments + m_extraArguments);
    if (m_fileLimit > 0) {
        m_process->setChildProcessModifier([limit = rlim_t(m_fileLimit)] {
            const rlimit files{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    }
    m_process->start();
    if (!m_process->waitForStarted(startTimeoutMs)) {
        m_failure = "the service binary did not start: " + m_process->errorString().toUtf8();
        m_process.reset();
        return false;
    }

    // The first line of output names the address it listens on: "listening on 127.0.0.1:PORT".
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running
           && !deadline.hasExpired())
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
    static const QRegularExpression listening(
        u"^listening on (?:https?://)?127\\.0\\.0\\.1:(\\d+)/?$"_s);
    const QRegularExpressionMatch match = listening.match(line);
    const uint port = match.hasMatch() ? match.captured(1).toUInt() : 0;
    if (port == 0 || port > 65535) {
        m_failure = "the service did not report its port; first line: " + line.toUtf8()
                    + "; errors: " + m_process->readAllStandardError();
        stop();
        return false;
    }
    m_port = quint16(port);
    return true;
}

void ServiceProcess::stop()
{
    if (!m_process)
        return;
    m_stoppedCleanly = false;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (m_process->waitForFinished(startTimeoutMs)) {
            m_stoppedCleanly
                = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
        } else {
            m_process->kill();
            m_process->waitForFinished(startTimeoutMs);
        }
    }
    m_process.reset();
    m_port = 0;
}

void ServiceProcess::kill()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(startTimeoutMs);
    }
    stop();
}

QByteArray ServiceProcess::readLine(int timeoutMs)
{
    if (!m_process)
        return {};
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running
           && !deadline.hasExpired())
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    return m_process->readLine().trimmed();
}

ServiceProcess::Result ServiceProcess::command(const QStringList &arguments) const
{
    QProcess process;
    process.start(executable(), QStringList(arguments) << u"--db"_s << storeLocation());
    Result result;
    if (!process.waitForFinished(commandTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}
