// The embedded store: one SQLite file, in WAL mode with full syncs (a write that returned has
// reached the disk), foreign keys on, and the schema version in user_version. Its own
// connection, opened through SQLite's API, with every statement prepared once and kept: Qt's
// rows cost more than the queries on the hot paths.
#pragma once

#include "store/Store.h"

#include <map>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class SqliteStore final : public Store
{
public:
    explicit SqliteStore(QString path);
    ~SqliteStore() override;

    // Turns off SQLite's global memory statistics, whose lock every allocation of every
    // connection takes: with a connection per thread it serialises the readers. Only has an
    // effect before the process's first connection is opened. (Each connection is opened in
    // SQLite's multi-thread mode, as no connection is ever used by two threads.)
    static void configureLibrary();

    bool open(QString *error) override;
    void reconnectIfLost() override {} // a file does not go away under an open connection
    int userVersion() override;
    QSqlDatabase &connection() override;
    bool isPostgres() const override { return false; }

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
    std::optional<ReplyVersion> replyVersion(qint64 customerId) override;
    // A short dashboard costs less to read again from the file than to keep.
    int keptRepliesFrom() const override { return 50; }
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

    class Use;

private:
    bool configure(QString *error);
    bool migrate(QString *error);
    // The code of the e-mail key step, inside its transaction; refusal says why it cannot be.
    bool fillEmailKeys(QString *refusal);
    bool exec(const char *sql);
    // A statement prepared once for this connection; null if it does not prepare. Each use
    // resets it when done (Use in the source), so no read stays open between requests.
    sqlite3_stmt *statement(std::string_view sql);
    // Visits one package from its columns: for a row whose stored record is not one.
    bool visitPackageColumns(qint64 packageId, const PackageVisitor &visit);
    Lookup<qint64> tokenCustomer(std::string_view table, const QByteArray &tokenHash, qint64 now);
    bool endToken(std::string_view table, const QByteArray &tokenHash);
    bool addToken(std::string_view table, qint64 customerId, const QByteArray &tokenHash,
                  qint64 expiresAt, int keep);
    bool isUniqueViolation() const;
    // Ends every session of the customer and every open reset or e-mail change link, inside
    // the caller's transaction: after a new password or a new e-mail, nothing of before serves.
    bool endSessionsAndLinks(qint64 customerId);
    // Queues a mail inside the caller's transaction; it is dropped when its link runs out.
    bool queueMail(const Mail &mail, qint64 expiresAt);
    Lookup<Customer> customerWhere(std::string_view condition, qint64 id, const QString *email);
    std::optional<qint64> holdKey(const QString &scope, const QString &key);
    bool insertAttempt(const QString &scope, const QString &key, qint64 nowMs,
                       qint64 windowStartMs);
    bool addMovement(std::string_view column, qint64 customerId, qint64 id, const QString &estado,
                     qint64 at);
    Outcome changeState(std::string_view table, std::string_view column, const QString &estado,
                        qint64 at, const QString *tracking, qint64 id);

    QString m_path;
    const qint64 m_serial;
    sqlite3 *m_connection = nullptr;
    std::map<std::string, sqlite3_stmt *, std::less<>> m_statements;
    // Opened only when a test asks for connection().
    QString m_qtConnectionName;
    QSqlDatabase m_qtConnection;
};
