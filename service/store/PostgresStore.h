// The store on a PostgreSQL database that several instances share (see PostgresDialect for the
// URL and the schema), through Qt's driver: every statement binds its values, and the hot ones
// are prepared once per connection. The dashboard's reads (the session with the reply version,
// the package pages and their count) go straight through libpq on the same connection
// (PostgresPipeline).
#pragma once

#include "store/PostgresDialect.h"
#include "store/PostgresPipeline.h"
#include "store/Store.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QVariant>

#include <map>
#include <optional>
#include <utility>

class PostgresStore final : public Store
{
public:
    explicit PostgresStore(QString url);
    ~PostgresStore() override;

    bool open(QString *error) override;
    void reconnectIfLost() override;
    int userVersion() override;
    QSqlDatabase &connection() override { return m_db; }
    bool isPostgres() const override { return true; }

    Lookup<Customer> customerByEmail(const QString &email) override;
    Lookup<Customer> customerById(qint64 id) override;
    Outcome createCustomer(const NewCustomer &customer, qint64 *id) override;
    bool addSession(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                    int keep) override;
    bool addDevice(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                   int keep) override;
    Lookup<qint64> deviceCustomer(const QByteArray &tokenHash, qint64 now) override;
    bool endDevice(const QByteArray &tokenHash) override;
    bool purgeExpired(qint64 now) override;
    Lookup<qint64> sessionCustomer(const QByteArray &tokenHash, qint64 now) override;
    bool endSession(const QByteArray &tokenHash) override;

    bool beginRead() override;
    void endRead() override;
    qint64 packageCount(qint64 customerId) override;
    int visitPackagesPage(qint64 customerId, PackageCursor *cursor, int limit,
                          const PackageVisitor &visit) override;
    int visitQuotesPage(qint64 customerId, QuoteCursor *cursor, int limit,
                        const QuoteVisitor &visit) override;
    bool packageMonths(qint64 customerId, std::vector<PackageMonth> *months) override;
    int visitPackagesOfMonth(qint64 customerId, QByteArrayView month,
                             const PackageVisitor &visit) override;
    void expectPackagesPage(qint64 customerId, int limit) override;
    std::optional<ReplyVersion> replyVersion(qint64 customerId) override;
    bool sessionVersions(std::span<const QByteArray> tokenHashes, qint64 now,
                         std::vector<std::optional<SessionVersion>> *found) override;
    // Every read is a round trip to the server: a kept reply of any size saves all but one.
    int keptRepliesFrom() const override { return 0; }
    QByteArray avatar(qint64 customerId, bool *ok) override;
    Lookup<qint64> latestChange(qint64 customerId) override;
    Lookup<QList<Change>> changesAfter(qint64 customerId, qint64 after, int limit) override;
    std::optional<qint64> addQuote(qint64 customerId, const Quote &quote) override;
    Outcome updateProfile(qint64 customerId, const ProfileChange &change) override;

    bool addPasswordReset(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                          const Mail &mail) override;
    Outcome passwordResetPending(const QByteArray &tokenHash, qint64 now) override;
    Outcome consumePasswordReset(const QByteArray &tokenHash, qint64 now,
                                 const QByteArray &passwordHash) override;

    Outcome receivePackage(const QString &email, const QString &tracking,
                           const QString &descripcion, const QString &estado, const QString &fecha,
                           qint64 at, bool *prealerted) override;
    Outcome setPackageState(const QString &tracking, const QString &estado, qint64 at) override;
    Outcome setQuoteState(qint64 quoteId, const QString &estado, qint64 at) override;
    Outcome addPrealert(qint64 customerId, const NewPrealert &prealert) override;
    Outcome packageDetail(qint64 customerId, const QString &tracking,
                          PackageDetail *detail) override;
    QList<PrealertEntry> allPrealerts(bool *ok) override;
    Outcome invoice(qint64 prealertId, StoredInvoice *invoice) override;
    QList<Mail> outbox(bool *ok) override;
    bool addEmailChange(qint64 customerId, const QString &newEmail, const QByteArray &approveHash,
                        qint64 expiresAt, const Mail &mail) override;
    std::optional<EmailChange> emailChange(const QByteArray &tokenHash, qint64 now,
                                           bool *ok) override;
    Outcome approveEmailChange(const QByteArray &approveHash, qint64 now,
                               const QByteArray &confirmHash, const Mail &mail) override;
    Outcome confirmEmailChange(const QByteArray &confirmHash, qint64 now) override;
    QList<Mail> claimMail(qint64 now, qint64 claimUntil, int limit, bool *ok) override;
    bool mailSent(qint64 id, qint64 now) override;
    bool retryMail(qint64 id, qint64 at) override;
    QList<QuoteEntry> allQuotes(bool *ok) override;

    std::optional<int> recordAttempt(const QString &scope, const QString &key, qint64 nowMs,
                                     qint64 windowStartMs) override;
    std::optional<int> attemptsSince(const QString &scope, const QString &key,
                                     qint64 windowStartMs) override;
    std::optional<bool> admitAttempt(const QString &scope, const QString &key, qint64 nowMs,
                                     qint64 windowStartMs,
                                     const std::function<qint64(int)> &lockFor) override;
    std::optional<qint64> lockedUntil(const QString &scope, const QString &key) override;
    bool lock(const QString &scope, const QString &key, qint64 untilMs) override;
    bool clearAttempts(const QString &scope, const QString &key) override;
    bool purgeAttempts(const QString &scope, qint64 beforeMs) override;

private:
    bool migrate(QString *error);
    // The code of the e-mail key step, inside its transaction; refusal says why it cannot be.
    bool fillEmailKeys(QString *refusal);
    bool run(const QString &sql);
    Lookup<qint64> tokenCustomer(const QString &table, const QByteArray &tokenHash, qint64 now);
    bool endToken(const QString &table, const QByteArray &tokenHash);
    bool addToken(const QString &table, qint64 customerId, const QByteArray &tokenHash,
                  qint64 expiresAt, int keep);
    bool isUniqueViolation(const QSqlQuery &query) const;
    // Ends every session of the customer and every open reset or e-mail change link, inside
    // the caller's transaction: after a new password or a new e-mail, nothing of before serves.
    bool endSessionsAndLinks(qint64 customerId);
    // Queues a mail inside the caller's transaction; it is dropped when its link runs out.
    bool queueMail(const Mail &mail, qint64 expiresAt);
    Lookup<Customer> customerWhere(const QString &condition, const QVariant &value);
    std::optional<qint64> holdKey(const QString &scope, const QString &key);
    bool insertAttempt(const QString &scope, const QString &key, qint64 nowMs,
                       qint64 windowStartMs);
    bool addMovement(const QString &column, qint64 customerId, qint64 id, const QString &estado,
                     qint64 at);
    Outcome changeState(const QString &table, const QString &column, const QString &key,
                        const QVariant &value, const QString &estado, qint64 at);
    bool deleteAttempts(const QString &attemptsWhere, const QString &locksWhere,
                        const QString &scope, const QVariant &value);
    // A statement of the hot paths, prepared once for this connection. Each use binds every
    // value by position and resets the statement when done (see StatementUse in the source),
    // so no read stays open between requests.
    QSqlQuery *prepared(const QString &sql);
    // Visits listed rows (record, fecha_recibido, id), each from its record, or from its
    // columns where the record is not one; false on failure.
    bool visitListedRows(const PostgresPipeline::Rows &rows, const PackageVisitor &visit);
    // Runs statements through libpq on the driver's connection (see PostgresPipeline).
    std::optional<std::vector<PostgresPipeline::Rows>>
    pipelined(std::initializer_list<PostgresPipeline::Use> uses);

    QString m_connectionName;
    PostgresDialect m_dialect;
    QSqlDatabase m_db;
    // A node-based map: a statement in use keeps its address while others are added.
    std::map<QString, QSqlQuery> m_prepared;
    QElapsedTimer m_lastReconnect;
    // The customer and reply version that the last session or device look-up read, until a
    // read scope begins or replyVersion() takes it: a dashboard load, which begins a scope and
    // then checks its session, then needs no round trip of its own for the version.
    std::optional<std::pair<qint64, qint64>> m_sessionVersion;
    // The same for the count of the customer's packages, read with their first page: a
    // dashboard load asks for it when that page is full.
    std::optional<std::pair<qint64, qint64>> m_firstPageCount;
    // The same for the months of the customer's packages, read with an announced first page.
    std::optional<std::pair<qint64, std::vector<PackageMonth>>> m_firstPageMonths;
    // The first page of packages that expectPackagesPage() announced, and then the rows read
    // for it along with the first page of quotes (in the order visitPackagesPage() reads them),
    // for the first visitPackagesPage() of that customer and limit.
    struct ExpectedPage
    {
        qint64 customerId = 0;
        int limit = 0;
        std::optional<std::vector<PostgresPipeline::Rows>> rows;
    };
    std::optional<ExpectedPage> m_expectedPage;
    PostgresPipeline m_pipeline;
};
