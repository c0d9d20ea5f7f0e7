// The domain API over one engine's database, as the endpoints see it through ServiceDatabase.
// Each engine has a class of its own that owns all of its SQL: SqliteStore (a file, through
// SQLite's own API) and PostgresStore (a server that several instances share, through Qt's
// driver and, for the dashboard's reads, libpq). Nothing outside store/ knows which one it
// talks to.
#pragma once

#include "models/Responses.h"
#include "text/EmailKey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

// What a look-up found: a value, nothing (there is none), or failed() when the store could
// not be asked (a full disk, a lost connection). Reads as an optional of the value, so a
// caller that must tell the two kinds of nothing apart asks failed().
template <typename T>
class Lookup : public std::optional<T>
{
public:
    using std::optional<T>::optional;
    static Lookup failure()
    {
        Lookup lookup;
        lookup.m_failed = true;
        return lookup;
    }
    bool failed() const { return m_failed; }

private:
    bool m_failed = false;
};

// The records the store reads and writes; ServiceDatabase and every store share them.
struct StoreRecords
{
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
        std::optional<QByteArray> avatar;
    };

    struct Mail
    {
        qint64 id = 0;
        QString recipient;
        QString subject;
        QString body;
        QString created;
        int attempts = 0; // failed deliveries so far
    };

    // A change of e-mail a link stands for: approved once the current address said yes.
    struct EmailChange
    {
        qint64 customerId = 0;
        QString newEmail;
        bool approved = false;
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

    // Where a listing of a customer's packages stands: past the last package it returned;
    // done once a page came short, as nothing was left past it then.
    struct PackageCursor
    {
        bool started = false;
        QString fecha;
        qint64 id = 0;
        bool done = false;
    };

    // What a customer's dashboard was read from: while a load finds the same version, the
    // reply made then is still the one its reads would make. Only versions of the same scope
    // compare: on SQLite that is one connection (its data version and change count), on
    // PostgreSQL the whole database (a counter that every write to the customer's rows bumps
    // in the same transaction).
    struct ReplyVersion
    {
        qint64 scope = 0;
        qint64 first = 0;
        qint64 second = 0;
        bool operator==(const ReplyVersion &) const = default;
    };

    // A live session's customer, with the version that customer's dashboard is read from.
    struct SessionVersion
    {
        qint64 customer = 0;
        ReplyVersion version;
    };

    // One package as the dashboard lists it. Each row keeps its record: its four fields as the
    // JSON string literals DashboardJson writes for them (quotes included), one after the other
    // with the byte 0x01 between, which no literal holds. The database writes it on every
    // change of the row, whoever makes it, and the listing's index holds it, so the listing
    // hands the literals on as they are (encoded). A row whose record is missing or not of
    // that shape (a text the engine's SQL escapes otherwise) comes with its columns' text.
    struct PackageRow
    {
        bool encoded = false;
        QByteArrayView tracking;
        QByteArrayView descripcion;
        QByteArrayView estado;
        QByteArrayView fecha;
    };
    using PackageVisitor = std::function<void(const PackageRow &row)>;

    static constexpr char packageRecordSeparator = '\x01';
    // The row of a stored record; nothing when it is not one.
    static std::optional<PackageRow> packageRecord(QByteArrayView record)
    {
        PackageRow row{true, {}, {}, {}, {}};
        for (QByteArrayView *field : {&row.tracking, &row.descripcion, &row.estado, &row.fecha}) {
            // memchr() itself: the view's indexOf() costs as much again around it, on every
            // field of every package of a listing.
            const auto *found = record.isEmpty()
                                    ? nullptr
                                    : static_cast<const char *>(std::memchr(
                                        record.data(), packageRecordSeparator, record.size()));
            const bool last = field == &row.fecha;
            if (last != (found == nullptr))
                return std::nullopt;
            const qsizetype end = last ? record.size() : found - record.data();
            if (end < 2 || record.front() != '"' || record[end - 1] != '"')
                return std::nullopt;
            *field = record.first(end);
            if (!last)
                record = record.sliced(end + 1);
        }
        return row;
    }

    // The customer's packages that arrived in one month: the first seven characters of their
    // fecha_recibido, how many there are, and the month's version, which goes up with every
    // change to those packages (never back, while the customer is there).
    struct PackageMonth
    {
        QByteArray month;
        qint64 packages = 0;
        qint64 version = 0;
    };

    // Whether a month is of the form "YYYY-MM" (digits), the months a listing is read by.
    static bool isListedMonth(QByteArrayView month)
    {
        if (month.size() != 7 || month[4] != '-')
            return false;
        for (const qsizetype i : {0, 1, 2, 3, 5, 6}) {
            if (month[i] < '0' || month[i] > '9')
                return false;
        }
        return true;
    }
    // The smallest text past every text that starts with such a month.
    static QByteArray monthEnd(QByteArrayView month)
    {
        QByteArray end = month.toByteArray();
        ++end.back();
        return end;
    }

    // Where a listing of a customer's quotes stands: past the quote of that id, newest first;
    // done once no quote is left after it.
    struct QuoteCursor
    {
        bool started = false;
        qint64 id = 0;
        bool done = false;
    };
    // One quote as the dashboard shows it; answers whether to go on with the next.
    using QuoteVisitor = std::function<bool(QByteArrayView origen, QByteArrayView descripcion,
                                            QByteArrayView estado)>;

    // One state a package or a quote reached, and when: seconds since the epoch.
    struct Movement
    {
        QString estado;
        qint64 at = 0;
    };

    // One entry of a customer's feed of changes: a state one of the customer's packages or
    // quotes reached. The id is the feed's cursor; at is seconds since the epoch.
    struct Change
    {
        qint64 id = 0;
        qint64 cotizacionId = 0; // 0 for a package
        QString tracking;        // empty for a quote
        QString descripcion;
        QString estado;
        qint64 at = 0;
    };

    // A shop's invoice as the customer sent it: its file name (data, never a path), its type
    // ("application/pdf", "image/jpeg", "image/png") and its bytes, checked before they get here.
    struct Invoice
    {
        QString nombre;
        QString tipo;
        QByteArray contenido;
    };

    // A customer's word that a package is on its way to the warehouse. The tracking number is
    // the key it is matched by (trackingKey()).
    struct NewPrealert
    {
        QString tracking;
        QString tienda;
        double valor = 0;
        QString descripcion;
        std::optional<Invoice> factura;
        qint64 at = 0;
    };

    // One of the customer's packages with its whole story.
    struct PackageDetail
    {
        QString tracking;
        QString descripcion;
        QString estado;
        QString fechaRecibido;
        QList<Movement> historial; // newest first
        bool prealerta = false;
        std::optional<QString> facturaNombre;
    };

    // A pre-alert as the courier's list shows it.
    struct PrealertEntry
    {
        qint64 id = 0;
        QString email;
        QString tracking;
        QString tienda;
        double valor = 0;
        QString descripcion;
        qint64 creado = 0;
        bool recibido = false; // linked to its package
        QString facturaNombre; // empty without invoice
        QString facturaTipo;
        qint64 facturaBytes = 0;
    };

    // An invoice on file, with the SHA-256 of its bytes taken when it was stored.
    struct StoredInvoice
    {
        Invoice factura;
        QByteArray sha256;
        QString email;
        QString tracking;
    };

    static constexpr int schemaVersion = 12;
    // The step that gives every customer the key of the e-mail (EmailKey), which look-ups and
    // uniqueness use from then on. Each store fills the keys in code, and refuses the step
    // while two customers' addresses share a key: one of them must get another e-mail first.
    static constexpr int emailKeyVersion = 9;

    // Why the e-mail keys cannot be made unique: every group of customers (id and e-mail)
    // whose addresses share a key; empty when none do.
    static QString emailKeyCollisions(const QList<std::pair<qint64, QString>> &customers)
    {
        using namespace Qt::Literals::StringLiterals;
        std::map<QString, QStringList> byKey;
        for (const auto &[id, email] : customers)
            byKey[EmailKey::of(email)].append(u"%1 (%2)"_s.arg(QString::number(id), email));
        QStringList groups;
        for (const auto &[key, named] : byKey) {
            if (named.size() > 1)
                groups.append(named.join(u", "_s));
        }
        if (groups.isEmpty())
            return {};
        return u"no se puede actualizar la base de datos: estos clientes tienen el mismo correo "
               "escrito de otra forma: "_s
               + groups.join(u"; "_s)
               + u". Dale otro correo a todos menos uno de cada grupo (UPDATE clientes SET "
                 "email = ... WHERE id = ...) y vuelve a abrirla."_s;
    }

    // The migration step that lets the outbox be sent, in each engine's integer type: when a
    // mail was sent, how often it was tried, when it is due again, until when a sender holds it.
    // Also the e-mail changes that wait for the current address's approval (aprobar_hash) and
    // then the new address's confirmation (confirmar_hash, set once approved).
    static QStringList outboxDelivery(const QString &integer, const QString &blob)
    {
        using namespace Qt::Literals::StringLiterals;
        return {
            u"CREATE TABLE cambios_correo (cliente_id "_s + integer
                + u" PRIMARY KEY REFERENCES clientes(id) ON DELETE CASCADE, "
                  "nuevo_email TEXT NOT NULL, aprobar_hash "_s
                + blob + u" NOT NULL UNIQUE, confirmar_hash "_s + blob + u" UNIQUE, expira "_s
                + integer + u" NOT NULL)"_s,
            u"CREATE INDEX cambios_correo_expira ON cambios_correo(expira)"_s,
            u"ALTER TABLE outbox ADD COLUMN enviado "_s + integer,
            u"ALTER TABLE outbox ADD COLUMN intentos "_s + integer + u" NOT NULL DEFAULT 0"_s,
            u"ALTER TABLE outbox ADD COLUMN proximo "_s + integer + u" NOT NULL DEFAULT 0"_s,
            u"ALTER TABLE outbox ADD COLUMN reservado "_s + integer + u" NOT NULL DEFAULT 0"_s,
            u"CREATE INDEX outbox_pendientes ON outbox(proximo, id) WHERE enviado IS NULL"_s,
        };
    }
};

class Store : public StoreRecords
{
public:
    virtual ~Store() = default;

    virtual bool open(QString *error) = 0;
    virtual void reconnectIfLost() = 0;
    virtual int userVersion() = 0;
    // A Qt connection to the same database, for tests that look at the rows themselves.
    virtual QSqlDatabase &connection() = 0;
    virtual bool isPostgres() const = 0;

    virtual Lookup<Customer> customerByEmail(const QString &email) = 0;
    virtual Lookup<Customer> customerById(qint64 id) = 0;
    virtual Outcome createCustomer(const NewCustomer &customer, qint64 *id) = 0;
    virtual bool addSession(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                            int keep)
        = 0;
    virtual bool addDevice(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                           int keep)
        = 0;
    virtual Lookup<qint64> deviceCustomer(const QByteArray &tokenHash, qint64 now) = 0;
    virtual bool endDevice(const QByteArray &tokenHash) = 0;
    virtual bool purgeExpired(qint64 now) = 0;
    virtual Lookup<qint64> sessionCustomer(const QByteArray &tokenHash, qint64 now) = 0;
    virtual bool endSession(const QByteArray &tokenHash) = 0;

    // One read transaction from begin to end, where that is cheaper than one per statement.
    virtual bool beginRead() = 0;
    virtual void endRead() = 0;
    virtual qint64 packageCount(qint64 customerId) = 0;
    virtual int visitPackagesPage(qint64 customerId, PackageCursor *cursor, int limit,
                                  const PackageVisitor &visit)
        = 0;
    virtual int visitQuotesPage(qint64 customerId, QuoteCursor *cursor, int limit,
                                const QuoteVisitor &visit)
        = 0;
    // Says that the first page of the customer's quotes will be followed by the first page of
    // limit packages: a store whose reads are round trips may read that page along with the
    // quotes. Holds until the next read scope or read of packages.
    virtual void expectPackagesPage(qint64 customerId, int limit)
    {
        Q_UNUSED(customerId);
        Q_UNUSED(limit);
    }
    // The months of the customer's packages, newest first (months left without packages
    // among them); false on failure.
    virtual bool packageMonths(qint64 customerId, std::vector<PackageMonth> *months) = 0;
    // The customer's packages of a month of the form "YYYY-MM", as a listing lists them
    // (newest first); the number visited, or -1 on failure.
    virtual int visitPackagesOfMonth(qint64 customerId, QByteArrayView month,
                                     const PackageVisitor &visit)
        = 0;
    virtual std::optional<ReplyVersion> replyVersion(qint64 customerId) = 0;
    // The sessions of several tokens at once, each with its customer's reply version:
    // (*found)[i] for tokenHashes[i], empty when it has no live session; false when the store
    // could not be asked. One look-up and one version read each unless a store does better.
    virtual bool sessionVersions(std::span<const QByteArray> tokenHashes, qint64 now,
                                 std::vector<std::optional<SessionVersion>> *found)
    {
        found->assign(tokenHashes.size(), std::nullopt);
        for (std::size_t i = 0; i < tokenHashes.size(); ++i) {
            const Lookup<qint64> customer = sessionCustomer(tokenHashes[i], now);
            if (customer.failed())
                return false;
            if (!customer)
                continue;
            const std::optional<ReplyVersion> version = replyVersion(*customer);
            if (!version)
                return false;
            (*found)[i] = SessionVersion{*customer, *version};
        }
        return true;
    }
    // The fewest packages of a dashboard whose reply is worth keeping.
    virtual int keptRepliesFrom() const = 0;
    // The id of the customer's newest change, 0 when there is none: one look into an index.
    virtual Lookup<qint64> latestChange(qint64 customerId) = 0;
    // The customer's changes after the given id, oldest first, at most limit of them.
    virtual Lookup<QList<Change>> changesAfter(qint64 customerId, qint64 after, int limit) = 0;
    // The customer's photo as stored (image file bytes), empty when there is none.
    virtual QByteArray avatar(qint64 customerId, bool *ok) = 0;
    virtual std::optional<qint64> addQuote(qint64 customerId, const Quote &quote) = 0;
    virtual Outcome updateProfile(qint64 customerId, const ProfileChange &change) = 0;

    virtual bool addPasswordReset(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                                  const Mail &mail)
        = 0;
    virtual Outcome passwordResetPending(const QByteArray &tokenHash, qint64 now) = 0;
    virtual Outcome consumePasswordReset(const QByteArray &tokenHash, qint64 now,
                                         const QByteArray &passwordHash)
        = 0;

    // Replaces any pending e-mail change of the customer and queues the mail that asks the
    // current address to approve it.
    virtual bool addEmailChange(qint64 customerId, const QString &newEmail,
                                const QByteArray &approveHash, qint64 expiresAt, const Mail &mail)
        = 0;
    // The pending change whose approval or confirmation link this is, while it lasts.
    virtual std::optional<EmailChange> emailChange(const QByteArray &tokenHash, qint64 now,
                                                   bool *ok)
        = 0;
    // Approves the change of the approval link, gives it its confirmation link and queues the
    // mail to the new address; NotFound when that link was used or has run out meanwhile.
    virtual Outcome approveEmailChange(const QByteArray &approveHash, qint64 now,
                                       const QByteArray &confirmHash, const Mail &mail)
        = 0;
    // Makes the new address the customer's, ends every session and every open link of the
    // customer; NotFound for an unknown or expired link, Conflict when the address was taken.
    virtual Outcome confirmEmailChange(const QByteArray &confirmHash, qint64 now) = 0;

    // at is when the state was reached, for the history. prealerted, when given, tells whether
    // a pending pre-alert of the customer was linked to the package.
    virtual Outcome receivePackage(const QString &email, const QString &tracking,
                                   const QString &descripcion, const QString &estado,
                                   const QString &fecha, qint64 at, bool *prealerted)
        = 0;
    virtual Outcome setPackageState(const QString &tracking, const QString &estado, qint64 at) = 0;
    virtual Outcome setQuoteState(qint64 quoteId, const QString &estado, qint64 at) = 0;
    virtual Outcome addPrealert(qint64 customerId, const NewPrealert &prealert) = 0;
    virtual Outcome packageDetail(qint64 customerId, const QString &tracking, PackageDetail *detail)
        = 0;
    virtual QList<PrealertEntry> allPrealerts(bool *ok) = 0;
    virtual Outcome invoice(qint64 prealertId, StoredInvoice *invoice) = 0;
    virtual QList<Mail> outbox(bool *ok) = 0;
    virtual QList<Mail> claimMail(qint64 now, qint64 claimUntil, int limit, bool *ok) = 0;
    virtual bool mailSent(qint64 id, qint64 now) = 0;
    virtual bool retryMail(qint64 id, qint64 at) = 0;
    virtual QList<QuoteEntry> allQuotes(bool *ok) = 0;

    virtual std::optional<int> recordAttempt(const QString &scope, const QString &key, qint64 nowMs,
                                             qint64 windowStartMs)
        = 0;
    virtual std::optional<int> attemptsSince(const QString &scope, const QString &key,
                                             qint64 windowStartMs)
        = 0;
    virtual std::optional<bool> admitAttempt(const QString &scope, const QString &key, qint64 nowMs,
                                             qint64 windowStartMs,
                                             const std::function<qint64(int)> &lockFor)
        = 0;
    virtual std::optional<qint64> lockedUntil(const QString &scope, const QString &key) = 0;
    virtual bool lock(const QString &scope, const QString &key, qint64 untilMs) = 0;
    virtual bool clearAttempts(const QString &scope, const QString &key) = 0;
    virtual bool purgeAttempts(const QString &scope, qint64 beforeMs) = 0;

    // What a tracking number is matched by: without white space, Latin letters upper-cased, as
    // customers type it one way and the warehouse's scanner reads it another.
    static QString trackingKey(const QString &tracking)
    {
        QString key;
        key.reserve(tracking.size());
        for (const QChar c : tracking) {
            if (c.isSpace())
                continue;
            key.append(c >= u'a' && c <= u'z' ? QChar(c.unicode() - 'a' + 'A') : c);
        }
        return key;
    }
    static QString mailboxCode(qint64 customerId)
    {
        return QStringLiteral("TNV-%1").arg(customerId, 6, 10, QLatin1Char('0'));
    }
    // The description a customer sees: the contents, or for a vehicle its make, model and
    // year. column(i) gives the text of tipo, origen, descripcion, marca, modelo, anio for i =
    // 0 to 5.
    template <typename Column>
    static QString describeQuote(const Column &column)
    {
        if (column(0) != QLatin1String("auto"))
            return column(2);
        QStringList parts;
        for (int i = 3; i <= 5; ++i) {
            const QString part = column(i).trimmed();
            if (!part.isEmpty())
                parts.append(part);
        }
        return QString::fromUtf8("Vehículo: ") + parts.join(u' ');
    }
};
