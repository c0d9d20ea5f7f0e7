#include "mail/OutboxSender.h"

#include "mail/MailMessage.h"
#include "store/ServiceDatabase.h"

#include <algorithm>

namespace {

// Mails claimed in one round; each is sent before the next round claims more.
constexpr int mailsPerRound = 5;

} // namespace

OutboxSender::OutboxSender(QString databaseLocation, SmtpSettings settings, ServiceConfig config)
    : m_location(std::move(databaseLocation))
    , m_relay(std::move(settings))
    , m_config(std::move(config))
{}

OutboxSender::~OutboxSender()
{
    stop();
}

bool OutboxSender::start(QString *error)
{
    m_db = std::make_unique<ServiceDatabase>();
    if (!m_db->open(m_location)) {
        *error = m_db->error();
        m_db.reset();
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void OutboxSender::wake()
{
    const QMutexLocker lock(&m_mutex);
    m_woken = true;
    m_wake.wakeAll();
}

void OutboxSender::stop()
{
    m_stopping = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
}

qint64 OutboxSender::nowMs() const
{
    return m_config.clock().toMSecsSinceEpoch();
}

qint64 OutboxSender::retryDelayMs(int failures) const
{
    qint64 delay = m_config.mailRetryFirst.count();
    for (int i = 1; i < failures && delay < m_config.mailRetryMax.count(); ++i)
        delay *= 2;
    return std::min<qint64>(delay, m_config.mailRetryMax.count());
}

int OutboxSender::deliverDue(ServiceDatabase &db)
{
    const qint64 now = nowMs();
    bool ok = false;
    const QList<ServiceDatabase::Mail> mails
        = db.claimMail(now, now + m_config.mailClaim.count(), mailsPerRound, &ok);
    if (!ok)
        return -1;
    int sent = 0;
    for (const ServiceDatabase::Mail &mail : mails) {
        const std::optional<QByteArray> message
            = MailMessage::compose(mail, m_relay.settings().from, m_config.clock());
        QString error;
        if (message && !m_stopping && m_relay.send(mail.recipient, *message, &m_stopping, &error)) {
            // Should this fail, the mail goes again once its claim runs out: a repeat, with
            // the same Message-ID, rather than a loss.
            if (db.mailSent(mail.id, nowMs()))
                ++sent;
        } else {
            db.retryMail(mail.id, nowMs() + retryDelayMs(mail.attempts + 1));
        }
    }
    return sent;
}

void OutboxSender::run()
{
    while (!m_stopping) {
        m_db->reconnectIfLost();
        // A full round may have left more due mail behind it.
        bool more = false;
        do {
            more = deliverDue(*m_db) >= mailsPerRound;
        } while (more && !m_stopping);
        const QMutexLocker lock(&m_mutex);
        if (!m_woken && !m_stopping)
            m_wake.wait(&m_mutex, QDeadlineTimer(m_config.mailPollInterval));
        m_woken = false;
    }
}
