// The service's store: a SQLite file (SqliteStore), or a PostgreSQL database that several
// instances share (PostgresStore), behind one domain API; callers never
// learn which. Opening it brings the schema to the current version by running the missing
// migration steps in order. Every statement binds its values; no outside text is ever
// spliced into SQL. One object is one connection, to be used from one thread; each thread that
// serves requests opens its own.
#pragma once

#include "store/Store.h"

#include <QString>

#include <memory>

class ServiceDatabase : public StoreRecords
{
public:
    ServiceDatabase();
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase &) = delete;
    ServiceDatabase &operator=(const ServiceDatabase &) = delete;

    // Opens a postgresql:// URL, or a SQLite file (created if needed, readable by the owner
    // only), and migrates. False with an explanation in error() when the store cannot be used.
    bool open(const QString &location);
    QString error() const { return m_error; }
    // Opens the connection again when the server has dropped it, so that only the calls that
    // were under way when it went fail; a server that is still away is tried again at most
    // once a second. Cheap enough to call before every request.
    void reconnectIfLost();
    int userVersion() const;
    // A Qt connection to the same database, for tests that look at the rows themselves.
    QSqlDatabase &connection();

    // While it lives, the reads of this connection are one read transaction where that is
    // cheaper (SQLite: one transaction instead of one each). Elsewhere each statement stays a
    // transaction of its own.
    class ReadScope
    {
    public:
        explicit ReadScope(ServiceDatabase &database);
        ~ReadScope();
        ReadScope(const ReadScope &) = delete;
        ReadScope &operator=(const ReadScope &) = delete;

    private:
        ServiceDatabase &m_database;
        bool m_open = false;
    };

    // Each look-up tells "not there" from failed(), when the store could not be asked.
    Lookup<Customer> customerByEmail(const QString &email);
    Lookup<Customer> customerById(qint64 id);
    // The new customer's id, Conflict when the e-mail is taken.
    Outcome createCustomer(const NewCustomer &customer, qint64 *id);

    // Starts a session (or records a device that has signed in), keeping the customer's newest
    // keep of them, this one included, and ending older ones.
    bool addSession(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt, int keep);
    bool addDevice(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt, int keep);
    // The customer a device token was given to, while it lasts.
    Lookup<qint64> deviceCustomer(const QByteArray &tokenHash, qint64 now);
    bool endDevice(const QByteArray &tokenHash);
    // Deletes expired sessions and device tokens, used or expired reset links and mail whose
    // link has run out; false only when the database failed.
    bool purgeExpired(qint64 now);
    Lookup<qint64> sessionCustomer(const QByteArray &tokenHash, qint64 now);
    // Ends the session of the token, if there is one; false only when the database failed.
    bool endSession(const QByteArray &tokenHash);

    // How many packages the customer has; -1 on failure.
    qint64 packageCount(qint64 customerId);
    // The next page of at most limit packages, newest first, handed to visit a
    // package at a time as the store's own UTF-8 text (valid only during the call), so a big
    // listing is written out without conversions; moves the cursor past it. The number of
    // packages visited, or -1 on failure; a page shorter than the limit is the last.
    int visitPackagesPage(qint64 customerId, PackageCursor *cursor, int limit,
                          const PackageVisitor &visit);
    // The next quotes past the cursor, newest first, at most limit of them, handed to visit as
    // the store's UTF-8 text (valid only during the call) until it answers false; moves the
    // cursor past the last one visited and marks it done when none is left. The number of
    // quotes visited, or -1 on failure.
    int visitQuotesPage(qint64 customerId, QuoteCursor *cursor, int limit,
                        const QuoteVisitor &visit);
    // The months of the customer's packages, newest first, and the packages of one of them
    // (see Store::packageMonths and Store::visitPackagesOfMonth).
    bool packageMonths(qint64 customerId, std::vector<PackageMonth> *months);
    int visitPackagesOfMonth(qint64 customerId, QByteArrayView month, const PackageVisitor &visit);
    // The first page of quotes will be followed by the first page of limit packages (see
    // Store::expectPackagesPage).
    void expectPackagesPage(qint64 customerId, int limit);
    // All the customer's quotes at once, for a caller that needs few of them or all of them.
    QList<DashboardResponse::Cotizacion> quotes(qint64 customerId, bool *ok);
    // The version the customer's dashboard is read from (see StoreRecords::ReplyVersion):
    // read first, inside the ReadScope of the reads a reply is made of.
    std::optional<ReplyVersion> replyVersion(qint64 customerId);
    // The sessions of several tokens in one go, each with its customer's reply version (see
    // Store::sessionVersions).
    bool sessionVersions(std::span<const QByteArray> tokenHashes, qint64 now,
                         std::vector<std::optional<SessionVersion>> *found);
    // Whether every look-up is a round trip to a server: a thread that waits for one serves
    // nothing meanwhile, so look-ups are worth gathering (see SessionLookups).
    bool waitsOnServer() const;
    // The fewest packages of a dashboard whose reply is worth keeping on this store.
    int keptRepliesFrom() const { return m_store ? m_store->keptRepliesFrom() : 0; }
    // The customer's photo as stored (image file bytes), empty when there is none.
    QByteArray avatar(qint64 customerId, bool *ok);
    // The customer's feed of changes, which the courier's commands write: the id of the newest
    // change (0 when there is none), and the changes after an id, oldest first.
    Lookup<qint64> latestChange(qint64 customerId);
    Lookup<QList<Change>> changesAfter(qint64 customerId, qint64 after, int limit);
    std::optional<qint64> addQuote(qint64 customerId, const Quote &quote);
    Outcome updateProfile(qint64 customerId, const ProfileChange &change);

    bool addPasswordReset(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                          const Mail &mail);
    // Ok while the token may still be used, NotFound for an unknown, used or expired one.
    Outcome passwordResetPending(const QByteArray &tokenHash, qint64 now);
    // Marks the token used and sets the password; NotFound for an unknown, used or expired one.
    Outcome consumePasswordReset(const QByteArray &tokenHash, qint64 now,
                                 const QByteArray &passwordHash);

    // E-mail changes: see Store. The account's e-mail changes only once both links were used.
    bool addEmailChange(qint64 customerId, const QString &newEmail, const QByteArray &approveHash,
                        qint64 expiresAt, const Mail &mail);
    std::optional<EmailChange> emailChange(const QByteArray &tokenHash, qint64 now, bool *ok);
    Outcome approveEmailChange(const QByteArray &approveHash, qint64 now,
                               const QByteArray &confirmHash, const Mail &mail);
    Outcome confirmEmailChange(const QByteArray &confirmHash, qint64 now);

    // Records the package with its first state in its history, and links the customer's pending
    // pre-alert of the same tracking number (see trackingKey()); prealerted, when given, tells
    // whether there was one. The state is dated now, or for a package received on an earlier
    // day (a late entry, the demo's seed) noon UTC of that day, the same day all over the
    // Americas.
    Outcome receivePackage(const QString &email, const QString &tracking,
                           const QString &descripcion, const QString &estado, const QString &fecha,
                           bool *prealerted = nullptr);
    // Change the state and record the change, dated now, in the history that the package's page
    // and the customer's feed of changes read. The state a package or quote already has is no
    // change: Ok, and nothing recorded.
    Outcome setPackageState(const QString &tracking, const QString &estado);
    Outcome setQuoteState(qint64 quoteId, const QString &estado);

    // Files a pre-alert, with its invoice if it has one. A second one of the same tracking
    // number by the same customer replaces the first while its package has not arrived;
    // Conflict once it has. A pre-alert of a package the customer already has is linked to it
    // at once.
    Outcome addPrealert(qint64 customerId, const NewPrealert &prealert);
    // The customer's own package of that tracking number, with its history and whether a
    // pre-alert and an invoice are on file; NotFound when the customer has none of that number,
    // whoever else may.
    Outcome packageDetail(qint64 customerId, const QString &tracking, PackageDetail *detail);
    // Every pre-alert, oldest first, for the courier.
    QList<PrealertEntry> allPrealerts(bool *ok);
    // The invoice of a pre-alert, for the courier; NotFound when it has none.
    Outcome invoice(qint64 prealertId, StoredInvoice *invoice);

    // The mails not sent yet, oldest first.
    QList<Mail> outbox(bool *ok);
    // Up to limit unsent mails whose next attempt is due at now and that no sender holds,
    // now held by this caller until claimUntil (both in ms since the epoch): however many
    // instances share the database, each mail is handed to one sender at a time.
    QList<Mail> claimMail(qint64 now, qint64 claimUntil, int limit, bool *ok);
    // The relay accepted the mail: it is never handed out again.
    bool mailSent(qint64 id, qint64 now);
    // The attempt failed: counted, released, and due again at the given ms since the epoch.
    bool retryMail(qint64 id, qint64 at);
    QList<QuoteEntry> allQuotes(bool *ok);

    static QString mailboxCode(qint64 customerId) { return Store::mailboxCode(customerId); }

    // Counted events per scope and key (failed logins of an e-mail, requests of an address):
    // records one at nowMs and answers how many the key has since windowStartMs, this one
    // included. Older events of the key are forgotten.
    std::optional<int> recordAttempt(const QString &scope, const QString &key, qint64 nowMs,
                                     qint64 windowStartMs);
    std::optional<int> attemptsSince(const QString &scope, const QString &key,
                                     qint64 windowStartMs);
    // Records an event as recordAttempt() does unless the key is locked at nowMs, and then
    // locks it for lockFor(its count) ms, if that is not 0, all at once for every connection:
    // true when recorded, false when locked.
    std::optional<bool> admitAttempt(const QString &scope, const QString &key, qint64 nowMs,
                                     qint64 windowStartMs,
                                     const std::function<qint64(int)> &lockFor);
    // Until when the key is locked, in ms since the epoch; 0 when it is not.
    std::optional<qint64> lockedUntil(const QString &scope, const QString &key);
    bool lock(const QString &scope, const QString &key, qint64 untilMs);
    // Forgets the key's events and lock.
    bool clearAttempts(const QString &scope, const QString &key);
    // Forgets the scope's events before beforeMs and its locks that ended before it.
    bool purgeAttempts(const QString &scope, qint64 beforeMs);

private:
    std::unique_ptr<Store> m_store;
    QString m_error;
};
