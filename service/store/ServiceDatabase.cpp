#include "store/ServiceDatabase.h"

#include "store/PostgresDialect.h"
#include "store/PostgresStore.h"
#include "store/SqliteStore.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

ServiceDatabase::ServiceDatabase() = default;
ServiceDatabase::~ServiceDatabase() = default;

bool ServiceDatabase::open(const QString &location)
{
    if (PostgresDialect::isUrl(location))
        m_store = std::make_unique<PostgresStore>(location);
    else
        m_store = std::make_unique<SqliteStore>(location);
    return m_store->open(&m_error);
}

void ServiceDatabase::reconnectIfLost()
{
    if (m_store)
        m_store->reconnectIfLost();
}

int ServiceDatabase::userVersion() const
{
    return m_store ? m_store->userVersion() : -1;
}

QSqlDatabase &ServiceDatabase::connection()
{
    static QSqlDatabase none;
    return m_store ? m_store->connection() : none;
}

ServiceDatabase::ReadScope::ReadScope(ServiceDatabase &database)
    : m_database(database)
    // A scope that fails to begin leaves each statement a transaction of its own.
    , m_open(database.m_store && database.m_store->beginRead())
{}

ServiceDatabase::ReadScope::~ReadScope()
{
    if (m_open)
        m_database.m_store->endRead();
}

Lookup<ServiceDatabase::Customer> ServiceDatabase::customerByEmail(const QString &email)
{
    if (!m_store)
        return Lookup<Customer>::failure();
    return m_store->customerByEmail(email);
}

Lookup<ServiceDatabase::Customer> ServiceDatabase::customerById(qint64 id)
{
    if (!m_store)
        return Lookup<Customer>::failure();
    return m_store->customerById(id);
}

ServiceDatabase::Outcome ServiceDatabase::createCustomer(const NewCustomer &customer, qint64 *id)
{
    if (!m_store)
        return Outcome::Failed;
    return m_store->createCustomer(customer, id);
}

bool ServiceDatabase::addSession(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                                 int keep)
{
    if (!m_store)
        return false;
    return m_store->addSession(customerId, tokenHash, expiresAt, keep);
}

bool ServiceDatabase::addDevice(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                                int keep)
{
    if (!m_store)
        return false;
    return m_store->addDevice(customerId, tokenHash, expiresAt, keep);
}

Lookup<qint64> ServiceDatabase::deviceCustomer(const QByteArray &tokenHash, qint64 now)
{
    if (!m_store)
        return Lookup<qint64>::failure();
    return m_store->deviceCustomer(tokenHash, now);
}

bool ServiceDatabase::endDevice(const QByteArray &tokenHash)
{
    if (!m_store)
        return false;
    return m_store->endDevice(tokenHash);
}

bool ServiceDatabase::purgeExpired(qint64 now)
{
    if (!m_store)
        return false;
    return m_store->purgeExpired(now);
}

Lookup<qint64> ServiceDatabase::sessionCustomer(const QByteArray &tokenHash, qint64 now)
{
    if (!m_store)
        return Lookup<qint64>::failure();
    return m_store->sessionCustomer(tokenHash, now);
}

bool ServiceDatabase::endSession(const QByteArray &tokenHash)
{
    if (!m_store)
        return false;
    return m_store->endSession(tokenHash);
}

bool ServiceDatabase::sessionVersions(std::span<const QByteArray> tokenHashes, qint64 now,
                                      std::vector<std::optional<SessionVersion>> *found)
{
    if (!m_store)
        return false;
    return m_store->sessionVersions(tokenHashes, now, found);
}

bool ServiceDatabase::waitsOnServer() const
{
    return m_store && m_store->isPostgres();
}

qint64 ServiceDatabase::packageCount(qint64 customerId)
{
    if (!m_store)
        return -1;
    return m_store->packageCount(customerId);
}

int ServiceDatabase::visitPackagesPage(qint64 customerId, PackageCursor *cursor, int limit,
                                       const PackageVisitor &visit)
{
    if (!m_store)
        return -1;
    return m_store->visitPackagesPage(customerId, cursor, limit, visit);
}

int ServiceDatabase::visitQuotesPage(qint64 customerId, QuoteCursor *cursor, int limit,
                                     const QuoteVisitor &visit)
{
    if (!m_store)
        return -1;
    return m_store->visitQuotesPage(customerId, cursor, limit, visit);
}

bool ServiceDatabase::packageMonths(qint64 customerId, std::vector<PackageMonth> *months)
{
    return m_store && m_store->packageMonths(customerId, months);
}

int ServiceDatabase::visitPackagesOfMonth(qint64 customerId, QByteArrayView month,
                                          const PackageVisitor &visit)
{
    if (!m_store)
        return -1;
    return m_store->visitPackagesOfMonth(customerId, month, visit);
}

void ServiceDatabase::expectPackagesPage(qint64 customerId, int limit)
{
    if (m_store)
        m_store->expectPackagesPage(customerId, limit);
}

Lookup<qint64> ServiceDatabase::latestChange(qint64 customerId)
{
    return m_store ? m_store->latestChange(customerId) : Lookup<qint64>::failure();
}

Lookup<QList<ServiceDatabase::Change>> ServiceDatabase::changesAfter(qint64 customerId,
                                                                     qint64 after, int limit)
{
    return m_store ? m_store->changesAfter(customerId, after, limit)
                   : Lookup<QList<Change>>::failure();
}

QList<DashboardResponse::Cotizacion> ServiceDatabase::quotes(qint64 customerId, bool *ok)
{
    QList<DashboardResponse::Cotizacion> list;
    QuoteCursor cursor;
    const auto visit
        = [&](QByteArrayView origen, QByteArrayView descripcion, QByteArrayView estado) {
              list.append({QString::fromUtf8(origen), QString::fromUtf8(descripcion),
                           QString::fromUtf8(estado)});
              return true;
          };
    *ok = true;
    while (*ok && !cursor.done)
        *ok = visitQuotesPage(customerId, &cursor, 500, visit) >= 0;
    return list;
}

std::optional<ServiceDatabase::ReplyVersion> ServiceDatabase::replyVersion(qint64 customerId)
{
    if (!m_store)
        return std::nullopt;
    return m_store->replyVersion(customerId);
}

QByteArray ServiceDatabase::avatar(qint64 customerId, bool *ok)
{
    if (!m_store) {
        *ok = false;
        return {};
    }
    return m_store->avatar(customerId, ok);
}

std::optional<qint64> ServiceDatabase::addQuote(qint64 customerId, const Quote &quote)
{
    if (!m_store)
        return std::nullopt;
    return m_store->addQuote(customerId, quote);
}

ServiceDatabase::Outcome ServiceDatabase::updateProfile(qint64 customerId,
                                                        const ProfileChange &change)
{
    if (!m_store)
        return Outcome::Failed;
    return m_store->updateProfile(customerId, change);
}

bool ServiceDatabase::addPasswordReset(qint64 customerId, const QByteArray &tokenHash,
                                       qint64 expiresAt, const Mail &mail)
{
    if (!m_store)
        return false;
    return m_store->addPasswordReset(customerId, tokenHash, expiresAt, mail);
}

ServiceDatabase::Outcome ServiceDatabase::passwordResetPending(const QByteArray &tokenHash,
                                                               qint64 now)
{
    if (!m_store)
        return Outcome::Failed;
    return m_store->passwordResetPending(tokenHash, now);
}

ServiceDatabase::Outcome ServiceDatabase::consumePasswordReset(const QByteArray &tokenHash,
                                                               qint64 now,
                                                               const QByteArray &passwordHash)
{
    if (!m_store)
        return Outcome::Failed;
    return m_store->consumePasswordReset(tokenHash, now, passwordHash);
}

ServiceDatabase::Outcome ServiceDatabase::receivePackage(const QString &email,
                                                         const QString &tracking,
                                                         const QString &descripcion,
                                                         const QString &estado,
                                                         const QString &fecha, bool *prealerted)
{
    if (prealerted)
        *prealerted = false;
    if (!m_store)
        return Outcome::Failed;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate day = QDate::fromString(fecha, Qt::ISODate);
    const qint64 at = day.isValid() && day < now.date()
                          ? QDateTime(day, QTime(12, 0), Qt::UTC).toSecsSinceEpoch()
                          : now.toSecsSinceEpoch();
    bool linked = false;
    const Outcome outcome
        = m_store->receivePackage(email, tracking, descripcion, estado, fecha, at, &linked);
    if (prealerted)
        *prealerted = linked;
    return outcome;
}

ServiceDatabase::Outcome ServiceDatabase::setPackageState(const QString &tracking,
                                                          const QString &estado)
{
    if (!m_store)
        return Outcome::Failed;
    return m_store->setPackageState(tracking, estado, QDateTime::currentSecsSinceEpoch());
}

ServiceDatabase::Outcome ServiceDatabase::setQuoteState(qint64 quoteId, const QString &estado)
{
    if (!m_store)
        return Outcome::Failed;
    return m_store->setQuoteState(quoteId, estado, QDateTime::currentSecsSinceEpoch());
}

ServiceDatabase::Outcome ServiceDatabase::addPrealert(qint64 customerId,
                                                      const NewPrealert &prealert)
{
    if (!m_store)
        return Outcome::Failed;
    return m_store->addPrealert(customerId, prealert);
}

ServiceDatabase::Outcome ServiceDatabase::packageDetail(qint64 customerId, const QString &tracking,
                                                        PackageDetail *detail)
{
    if (!m_store)
        return Outcome::Failed;
    return m_store->packageDetail(customerId, tracking, detail);
}

QList<ServiceDatabase::PrealertEntry> ServiceDatabase::allPrealerts(bool *ok)
{
    if (!m_store) {
        *ok = false;
        return {};
    }
    return m_store->allPrealerts(ok);
}

ServiceDatabase::Outcome ServiceDatabase::invoice(qint64 prealertId, StoredInvoice *invoice)
{
    if (!m_store)
        return Outcome::Failed;
    return m_store->invoice(prealertId, invoice);
}

QList<ServiceDatabase::Mail> ServiceDatabase::outbox(bool *ok)
{
    if (!m_store) {
        *ok = false;
        return {};
    }
    return m_store->outbox(ok);
}

bool ServiceDatabase::addEmailChange(qint64 customerId, const QString &newEmail,
                                     const QByteArray &approveHash, qint64 expiresAt,
                                     const Mail &mail)
{
    return m_store && m_store->addEmailChange(customerId, newEmail, approveHash, expiresAt, mail);
}

std::optional<ServiceDatabase::EmailChange>
ServiceDatabase::emailChange(const QByteArray &tokenHash, qint64 now, bool *ok)
{
    if (!m_store) {
        *ok = false;
        return std::nullopt;
    }
    return m_store->emailChange(tokenHash, now, ok);
}

ServiceDatabase::Outcome ServiceDatabase::approveEmailChange(const QByteArray &approveHash,
                                                             qint64 now,
                                                             const QByteArray &confirmHash,
                                                             const Mail &mail)
{
    return m_store ? m_store->approveEmailChange(approveHash, now, confirmHash, mail)
                   : Outcome::Failed;
}

ServiceDatabase::Outcome ServiceDatabase::confirmEmailChange(const QByteArray &confirmHash,
                                                             qint64 now)
{
    return m_store ? m_store->confirmEmailChange(confirmHash, now) : Outcome::Failed;
}

QList<ServiceDatabase::Mail> ServiceDatabase::claimMail(qint64 now, qint64 claimUntil, int limit,
                                                        bool *ok)
{
    if (!m_store) {
        *ok = false;
        return {};
    }
    return m_store->claimMail(now, claimUntil, limit, ok);
}

bool ServiceDatabase::mailSent(qint64 id, qint64 now)
{
    return m_store && m_store->mailSent(id, now);
}

bool ServiceDatabase::retryMail(qint64 id, qint64 at)
{
    return m_store && m_store->retryMail(id, at);
}

QList<ServiceDatabase::QuoteEntry> ServiceDatabase::allQuotes(bool *ok)
{
    if (!m_store) {
        *ok = false;
        return {};
    }
    return m_store->allQuotes(ok);
}

std::optional<int> ServiceDatabase::recordAttempt(const QString &scope, const QString &key,
                                                  qint64 nowMs, qint64 windowStartMs)
{
    if (!m_store)
        return std::nullopt;
    return m_store->recordAttempt(scope, key, nowMs, windowStartMs);
}

std::optional<int> ServiceDatabase::attemptsSince(const QString &scope, const QString &key,
                                                  qint64 windowStartMs)
{
    if (!m_store)
        return std::nullopt;
    return m_store->attemptsSince(scope, key, windowStartMs);
}

std::optional<bool> ServiceDatabase::admitAttempt(const QString &scope, const QString &key,
                                                  qint64 nowMs, qint64 windowStartMs,
                                                  const std::function<qint64(int)> &lockFor)
{
    if (!m_store)
        return std::nullopt;
    return m_store->admitAttempt(scope, key, nowMs, windowStartMs, lockFor);
}

std::optional<qint64> ServiceDatabase::lockedUntil(const QString &scope, const QString &key)
{
    if (!m_store)
        return std::nullopt;
    return m_store->lockedUntil(scope, key);
}

bool ServiceDatabase::lock(const QString &scope, const QString &key, qint64 untilMs)
{
    if (!m_store)
        return false;
    return m_store->lock(scope, key, untilMs);
}

bool ServiceDatabase::clearAttempts(const QString &scope, const QString &key)
{
    if (!m_store)
        return false;
    return m_store->clearAttempts(scope, key);
}

bool ServiceDatabase::purgeAttempts(const QString &scope, qint64 beforeMs)
{
    if (!m_store)
        return false;
    return m_store->purgeAttempts(scope, beforeMs);
}
