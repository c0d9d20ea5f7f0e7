// The service's store: a SQLite file, or a PostgreSQL database that several instances share
// (see StoreDialect). Opening it brings the schema to the current version by running the
// missing migration steps in order. Every statement binds its values; no outside text is ever
// spliced into SQL. One object is one connection, to be used from one thread; each thread that
// serves requests opens its own.
#pragma once

#include "store/StoreDialect.h"

#include "models/Responses.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class ServiceDatabase
{
public:
    struct Customer
    {
        qint64 id = 0;
        QString nombre;
        QString email;
        QByteArray passwordHash;
        QString casillero;
    };

    struct NewCustomer
    {
        QString nombre;
        QString email;
        QByteArray passwordHash;
        QString direccion;
        QString ciudad;
    };

    struct Quote
    {
        QString tipo; // "aereo", "maritimo" or "auto"
        QString origen;
        QString destino;
        double peso = 0;
        double valor = 0;
        QString descripcion;
        QString marca;
        QString modelo;
        QString anio;
    };

    struct ProfileChange
    {
        std::optional<QString> nombre;
        std::optional<QString> email;
        std::optional<QByteArray> passwordHash;
        std::optional<QByteArray> avatar;
    };

    struct Mail
    {
        qint64 id = 0;
        QString recipient;
        QString subject;
        QString body;
        QString created;
    };

    struct QuoteEntry
    {
        qint64 id = 0;
        QString email;
        QString tipo;
        QString estado;
        QString descripcion;
    };

    enum class Outcome { Ok, Conflict, NotFound, Failed };

    static constexpr int schemaVersion = 5;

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
    QSqlDatabase &connection() { return m_db; }

    std::optional<Customer> customerByEmail(const QString &email);
    std::optional<Customer> customerById(qint64 id);
    // The new customer's id, Conflict when the e-mail is taken.
    Outcome createCustomer(const NewCustomer &customer, qint64 *id);

    // Starts a session (or records a device that has signed in), keeping the customer's newest
    // keep of them, this one included, and ending older ones.
    bool addSession(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt, int keep);
    bool addDevice(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt, int keep);
    // The customer a device token was given to, while it lasts.
    std::optional<qint64> deviceCustomer(const QByteArray &tokenHash, qint64 now);
    bool endDevice(const QByteArray &tokenHash);
    // Deletes expired sessions and device tokens, used or expired reset links and mail whose
    // link has run out; false only when the database failed.
    bool purgeExpired(qint64 now);
    std::optional<qint64> sessionCustomer(const QByteArray &tokenHash, qint64 now);
    // Ends the session of the token, if there is one; false only when the database failed.
    bool endSession(const QByteArray &tokenHash);

    // Where a listing of a customer's packages stands: past the last package it returned.
    struct PackageCursor
    {
        bool started = false;
        QString fecha;
        qint64 id = 0;
    };

    // While it lives, the reads of this connection are one read transaction: they see one state
    // of the store, and on SQLite they pay for one transaction instead of one each. Elsewhere
    // each statement stays a transaction of its own.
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

    QList<DashboardResponse::Paquete> packages(qint64 customerId, bool *ok);
    // How many packages the customer has; -1 on failure.
    qint64 packageCount(qint64 customerId);
    // The next page of at most limit packages, in the order of packages(), and moves the
    // cursor past it. A page shorter than the limit is the last.
    QList<DashboardResponse::Paquete> packagesPage(qint64 customerId, PackageCursor *cursor,
                                                   int limit, bool *ok);
    // The same page, handed to visit a package at a time as the store's own UTF-8 text (valid
    // only during the call), so a big listing is written out without conversions. The number
    // of packages visited, or -1 on failure.
    using PackageVisitor = std::function<void(QByteArrayView tracking, QByteArrayView descripcion,
                                              QByteArrayView estado, QByteArrayView fecha)>;
    int visitPackagesPage(qint64 customerId, PackageCursor *cursor, int limit,
                          const PackageVisitor &visit);
    QList<DashboardResponse::Cotizacion> quotes(qint64 customerId, bool *ok);
    // Replies made from this connection's reads, kept for as long as the store stays as it was
    // when they were read: a big customer's dashboard is then not read again on every load.
    // Only on SQLite, where a connection can tell whether anyone changed the store; both are
    // used inside a ReadScope, the same one as the reads a kept reply is made of.
    bool keepsReplies() const;
    std::shared_ptr<const QByteArray> keptReply(qint64 customerId);
    void keepReply(qint64 customerId, std::shared_ptr<const QByteArray> reply);
    // The customer's photo as stored (image file bytes), empty when there is none.
    QByteArray avatar(qint64 customerId, bool *ok);
    std::optional<qint64> addQuote(qint64 customerId, const Quote &quote);
    Outcome updateProfile(qint64 customerId, const ProfileChange &change);

    bool addPasswordReset(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                          const Mail &mail);
    // Ok while the token may still be used, NotFound for an unknown, used or expired one.
    Outcome passwordResetPending(const QByteArray &tokenHash, qint64 now);
    // Marks the token used and sets the password; NotFound for an unknown, used or expired one.
    Outcome consumePasswordReset(const QByteArray &tokenHash, qint64 now,
                                 const QByteArray &passwordHash);

    Outcome receivePackage(const QString &email, const QString &tracking,
                           const QString &descripcion, const QString &estado, const QString &fecha);
    Outcome setPackageState(const QString &tracking, const QString &estado);
    Outcome setQuoteState(qint64 quoteId, const QString &estado);
    QList<Mail> outbox(bool *ok);
    QList<QuoteEntry> allQuotes(bool *ok);

    static QString mailboxCode(qint64 customerId);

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
    bool migrate();
    bool run(const QString &sql);
    std::optional<qint64> tokenCustomer(const QString &table, const QByteArray &tokenHash,
                                        qint64 now);
    bool endToken(const QString &table, const QByteArray &tokenHash);
    bool addToken(const QString &table, qint64 customerId, const QByteArray &tokenHash,
                  qint64 expiresAt, int keep);
    bool isUniqueViolation(const QSqlQuery &query) const;
    std::optional<Customer> customerWhere(const QString &condition, const QVariant &value);
    // Records one event of the key and forgets its events before the window.
    // Inside a transaction: holds the key against other connections until it ends, and answers
    // until when the key is locked (0 when it is not).
    std::optional<qint64> holdKey(const QString &scope, const QString &key);
    bool insertAttempt(const QString &scope, const QString &key, qint64 nowMs,
                       qint64 windowStartMs);
    bool deleteAttempts(const QString &attemptsWhere, const QString &locksWhere,
                        const QString &scope, const QVariant &value);

    // A statement of the hot paths, prepared once for this connection. Each use binds every
    // value by position and resets the statement when done (see StatementUse in the source),
    // so no read stays open between requests.
    QSqlQuery *prepared(const QString &sql);
    // The connection underneath when the store is SQLite, else null.
    sqlite3 *sqliteConnection() const;
    // A statement straight on SQLite, prepared once for this connection; null if the store is
    // not SQLite or the statement does not prepare. Each use resets it when done (SqliteUse).
    sqlite3_stmt *sqliteStatement(std::string_view sql);
    void finalizeSqliteStatements();

    QString m_connectionName;
    std::unique_ptr<StoreDialect> m_dialect;
    QSqlDatabase m_db;
    // A node-based map: a statement in use keeps its address while others are added.
    std::map<QString, QSqlQuery> m_prepared;
    std::map<std::string, sqlite3_stmt *, std::less<>> m_sqliteStatements;

    // Changes whenever the store may have changed: commits of other connections (SQLite's
    // data version) and changes made through this one.
    struct StoreVersion
    {
        qint64 committedElsewhere = 0;
        qint64 changedHere = 0;
        bool operator==(const StoreVersion &) const = default;
    };
    std::optional<StoreVersion> storeVersion();
    struct KeptReply
    {
        qint64 customerId;
        StoreVersion version;
        std::shared_ptr<const QByteArray> reply;
    };
    static constexpr int keptReplyCount = 4;
    QList<KeptReply> m_keptReplies; // the most recently used first
    QString m_error;
    QElapsedTimer m_lastReconnect;
};
