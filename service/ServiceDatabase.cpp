#include "ServiceDatabase.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each step brings the schema from version N to N + 1. Steps are only ever appended.
const QList<QStringList> &migrations()
{
    static const QList<QStringList> steps = {
        {
            uR"sql(CREATE TABLE clientes (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                nombre TEXT NOT NULL,
                email TEXT NOT NULL UNIQUE COLLATE NOCASE,
                password_hash TEXT NOT NULL,
                direccion TEXT NOT NULL,
                ciudad TEXT NOT NULL,
                casillero TEXT UNIQUE,
                avatar BLOB,
                creado TEXT NOT NULL DEFAULT (datetime('now'))))sql"_s,
            uR"sql(CREATE TABLE sesiones (
                cliente_id INTEGER PRIMARY KEY REFERENCES clientes(id) ON DELETE CASCADE,
                token_hash BLOB NOT NULL UNIQUE,
                expira INTEGER NOT NULL))sql"_s,
            uR"sql(CREATE TABLE paquetes (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                cliente_id INTEGER NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                tracking TEXT NOT NULL UNIQUE,
                descripcion TEXT NOT NULL,
                estado TEXT NOT NULL,
                fecha_recibido TEXT NOT NULL))sql"_s,
            u"CREATE INDEX paquetes_cliente ON paquetes(cliente_id, fecha_recibido)"_s,
            uR"sql(CREATE TABLE cotizaciones (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                cliente_id INTEGER NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                tipo TEXT NOT NULL,
                origen TEXT NOT NULL,
                destino TEXT NOT NULL,
                peso REAL,
                valor REAL,
                descripcion TEXT NOT NULL,
                marca TEXT,
                modelo TEXT,
                anio TEXT,
                estado TEXT NOT NULL DEFAULT 'pendiente',
                creado TEXT NOT NULL DEFAULT (datetime('now'))))sql"_s,
            u"CREATE INDEX cotizaciones_cliente ON cotizaciones(cliente_id)"_s,
        },
        {
            uR"sql(CREATE TABLE recuperaciones (
                token_hash BLOB PRIMARY KEY,
                cliente_id INTEGER NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                expira INTEGER NOT NULL,
                usado INTEGER NOT NULL DEFAULT 0))sql"_s,
            u"CREATE INDEX recuperaciones_cliente ON recuperaciones(cliente_id)"_s,
            uR"sql(CREATE TABLE outbox (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                destinatario TEXT NOT NULL,
                asunto TEXT NOT NULL,
                cuerpo TEXT NOT NULL,
                creado TEXT NOT NULL DEFAULT (datetime('now'))))sql"_s,
        },
    };
    return steps;
}

QAtomicInteger<quint64> connectionCounter;

// A transaction that rolls back unless committed. It takes the write lock at its start: one
// that read first and wrote later could not wait for another writer, only fail.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase &db)
        : m_db(db)
        , m_open(QSqlQuery(db).exec(u"BEGIN IMMEDIATE"_s))
    {}
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    bool isOpen() const { return m_open; }
    bool commit()
    {
        if (!m_open)
            return false;
        m_open = false;
        return m_db.commit();
    }

private:
    QSqlDatabase &m_db;
    bool m_open;
};

bool isConstraintError(const QSqlQuery &query)
{
    // SQLITE_CONSTRAINT and its extended codes all have 19 in the low byte.
    bool ok = false;
    const int code = query.lastError().nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == 19;
}

// The description a customer sees: the contents, or for a vehicle its make, model and year.
// The query holds tipo, origen, descripcion, marca, modelo, anio from column first on.
QString quoteDescription(const QSqlQuery &query, int first)
{
    if (query.value(first).toString() != u"auto"_s)
        return query.value(first + 2).toString();
    QStringList parts;
    for (int column = first + 3; column <= first + 5; ++column) {
        const QString part = query.value(column).toString().trimmed();
        if (!part.isEmpty())
            parts.append(part);
    }
    return u"Vehículo: "_s + parts.join(u' ');
}

// One use of a prepared statement: reset when the use ends, so that an unread row does not keep
// a read transaction open.
class StatementUse
{
public:
    explicit StatementUse(QSqlQuery *statement)
        : m_statement(statement)
    {}
    ~StatementUse()
    {
        if (m_statement)
            m_statement->finish();
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    QSqlQuery *operator->() const { return m_statement; }
    QSqlQuery &operator*() const { return *m_statement; }

private:
    QSqlQuery *m_statement;
};

} // namespace

ServiceDatabase::ServiceDatabase()
    : m_connectionName(u"tarnovela-service-"_s + QString::number(++connectionCounter))
{}

ServiceDatabase::~ServiceDatabase()
{
    m_prepared.clear();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool ServiceDatabase::open(const QString &path)
{
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            m_error = u"no se pudo crear el archivo de la base de datos"_s;
            return false;
        }
    }
    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
    if (!m_db.open()) {
        m_error = u"no se pudo abrir la base de datos: "_s + m_db.lastError().text();
        return false;
    }
    return configure() && migrate();
}

bool ServiceDatabase::configure()
{
    QSqlQuery query(m_db);
    if (!query.exec(u"PRAGMA journal_mode=WAL"_s) || !query.next()
        || query.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) != 0) {
        m_error = u"la base de datos no admite el modo WAL"_s;
        return false;
    }
    if (!run(u"PRAGMA synchronous=FULL"_s) || !run(u"PRAGMA foreign_keys=ON"_s)) {
        m_error = u"no se pudo configurar la base de datos"_s;
        return false;
    }
    return true;
}

int ServiceDatabase::userVersion() const
{
    QSqlQuery query(m_db);
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next())
        return -1;
    return query.value(0).toInt();
}

bool ServiceDatabase::migrate()
{
    const int current = userVersion();
    if (current < 0) {
        m_error = u"el archivo no es una base de datos válida"_s;
        return false;
    }
    if (current > schemaVersion) {
        m_error = u"la base de datos es de una versión más nueva del servicio"_s;
        return false;
    }
    const QList<QStringList> &steps = migrations();
    for (int version = current; version < schemaVersion; ++version) {
        Transaction transaction(m_db);
        bool ok = transaction.isOpen();
        for (const QString &statement : steps[version]) {
            if (ok)
                ok = run(statement);
        }
        // PRAGMA takes no bound values; the number is the code's own constant.
        if (!ok || !run(u"PRAGMA user_version = "_s + QString::number(version + 1))
            || !transaction.commit()) {
            m_error = u"no se pudo actualizar el esquema de la base de datos"_s;
            return false;
        }
    }
    return true;
}

bool ServiceDatabase::run(const QString &sql)
{
    QSqlQuery query(m_db);
    return query.exec(sql);
}

QString ServiceDatabase::mailboxCode(qint64 customerId)
{
    return u"TNV-%1"_s.arg(customerId, 6, 10, QLatin1Char('0'));
}

static ServiceDatabase::Customer customerFrom(const QSqlQuery &query)
{
    ServiceDatabase::Customer customer;
    customer.id = query.value(0).toLongLong();
    customer.nombre = query.value(1).toString();
    customer.email = query.value(2).toString();
    customer.passwordHash = query.value(3).toByteArray();
    customer.casillero = query.value(4).toString();
    return customer;
}

QSqlQuery *ServiceDatabase::prepared(const QString &sql)
{
    auto found = m_prepared.find(sql);
    if (found == m_prepared.end()) {
        QSqlQuery statement(m_db);
        statement.setForwardOnly(true);
        if (!statement.prepare(sql))
            return nullptr;
        found = m_prepared.emplace(sql, std::move(statement)).first;
    }
    return &found->second;
}

std::optional<ServiceDatabase::Customer> ServiceDatabase::customerWhere(const QString &column,
                                                                        const QVariant &value)
{
    // The column is "email" or "id", named by the callers below; the value is bound.
    const StatementUse query(
        prepared(u"SELECT id, nombre, email, password_hash, casillero FROM clientes WHERE "_s
                 + column + u" = ?"_s));
    if (!query)
        return std::nullopt;
    query->bindValue(0, value);
    if (!query->exec() || !query->next())
        return std::nullopt;
    return customerFrom(*query);
}

std::optional<ServiceDatabase::Customer> ServiceDatabase::customerByEmail(const QString &email)
{
    return customerWhere(u"email"_s, email);
}

std::optional<ServiceDatabase::Customer> ServiceDatabase::customerById(qint64 id)
{
    return customerWhere(u"id"_s, id);
}

ServiceDatabase::Outcome ServiceDatabase::createCustomer(const NewCustomer &customer, qint64 *id)
{
    Transaction transaction(m_db);
    if (!transaction.isOpen())
        return Outcome::Failed;
    QSqlQuery insert(m_db);
    insert.prepare(u"INSERT INTO clientes (nombre, email, password_hash, direccion, ciudad) "
                   "VALUES (?, ?, ?, ?, ?)"_s);
    insert.addBindValue(customer.nombre);
    insert.addBindValue(customer.email);
    insert.addBindValue(QString::fromLatin1(customer.passwordHash));
    insert.addBindValue(customer.direccion);
    insert.addBindValue(customer.ciudad);
    if (!insert.exec())
        return isConstraintError(insert) ? Outcome::Conflict : Outcome::Failed;
    const qint64 newId = insert.lastInsertId().toLongLong();
    QSqlQuery code(m_db);
    code.prepare(u"UPDATE clientes SET casillero = ? WHERE id = ?"_s);
    code.addBindValue(mailboxCode(newId));
    code.addBindValue(newId);
    if (!code.exec() || !transaction.commit())
        return Outcome::Failed;
    *id = newId;
    return Outcome::Ok;
}

bool ServiceDatabase::replaceSession(qint64 customerId, const QByteArray &tokenHash,
                                     qint64 expiresAt)
{
    QSqlQuery query(m_db);
    query.prepare(u"INSERT OR REPLACE INTO sesiones (cliente_id, token_hash, expira) "
                  "VALUES (?, ?, ?)"_s);
    query.addBindValue(customerId);
    query.addBindValue(tokenHash);
    query.addBindValue(expiresAt);
    return query.exec();
}

std::optional<qint64> ServiceDatabase::sessionCustomer(const QByteArray &tokenHash, qint64 now)
{
    const StatementUse query(
        prepared(u"SELECT cliente_id FROM sesiones WHERE token_hash = ? AND expira > ?"_s));
    if (!query)
        return std::nullopt;
    query->bindValue(0, tokenHash);
    query->bindValue(1, now);
    if (!query->exec() || !query->next())
        return std::nullopt;
    return query->value(0).toLongLong();
}

bool ServiceDatabase::endSession(const QByteArray &tokenHash)
{
    QSqlQuery query(m_db);
    query.prepare(u"DELETE FROM sesiones WHERE token_hash = ?"_s);
    query.addBindValue(tokenHash);
    return query.exec();
}

QList<DashboardResponse::Paquete> ServiceDatabase::packages(qint64 customerId, bool *ok)
{
    constexpr int pageSize = 1000;
    QList<DashboardResponse::Paquete> list;
    PackageCursor cursor;
    *ok = true;
    while (*ok) {
        const QList<DashboardResponse::Paquete> page
            = packagesPage(customerId, &cursor, pageSize, ok);
        list += page;
        if (page.size() < pageSize)
            break;
    }
    return list;
}

QList<DashboardResponse::Paquete>
ServiceDatabase::packagesPage(qint64 customerId, PackageCursor *cursor, int limit, bool *ok)
{
    QList<DashboardResponse::Paquete> list;
    // Pages are read by key, not by offset, so each page costs the same and a package that
    // arrives meanwhile neither repeats nor hides another.
    const StatementUse query(prepared(
        cursor->started ? u"SELECT tracking, descripcion, estado, fecha_recibido, id FROM paquetes "
                          "WHERE cliente_id = ? AND (fecha_recibido, id) < (?, ?) "
                          "ORDER BY fecha_recibido DESC, id DESC LIMIT ?"_s
                        : u"SELECT tracking, descripcion, estado, fecha_recibido, id FROM paquetes "
                          "WHERE cliente_id = ? ORDER BY fecha_recibido DESC, id DESC LIMIT ?"_s));
    *ok = bool(query);
    if (!*ok)
        return list;
    int position = 0;
    query->bindValue(position++, customerId);
    if (cursor->started) {
        query->bindValue(position++, cursor->fecha);
        query->bindValue(position++, cursor->id);
    }
    query->bindValue(position, limit);
    *ok = query->exec();
    list.reserve(limit);
    while (*ok && query->next()) {
        list.append({query->value(0).toString(), query->value(1).toString(),
                     query->value(2).toString(), query->value(3).toString()});
        cursor->fecha = query->value(3).toString();
        cursor->id = query->value(4).toLongLong();
        cursor->started = true;
    }
    return list;
}

QByteArray ServiceDatabase::avatar(qint64 customerId, bool *ok)
{
    const StatementUse query(prepared(u"SELECT avatar FROM clientes WHERE id = ?"_s));
    *ok = bool(query);
    if (!*ok)
        return {};
    query->bindValue(0, customerId);
    *ok = query->exec();
    return *ok && query->next() ? query->value(0).toByteArray() : QByteArray();
}

QList<DashboardResponse::Cotizacion> ServiceDatabase::quotes(qint64 customerId, bool *ok)
{
    QList<DashboardResponse::Cotizacion> list;
    const StatementUse query(prepared(u"SELECT tipo, origen, descripcion, marca, modelo, anio, "
                                      "estado FROM cotizaciones WHERE cliente_id = ? "
                                      "ORDER BY id DESC"_s));
    *ok = bool(query);
    if (!*ok)
        return list;
    query->bindValue(0, customerId);
    *ok = query->exec();
    while (*ok && query->next())
        list.append(
            {query->value(1).toString(), quoteDescription(*query, 0), query->value(6).toString()});
    return list;
}

QList<ServiceDatabase::QuoteEntry> ServiceDatabase::allQuotes(bool *ok)
{
    QList<QuoteEntry> list;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    *ok = query.exec(u"SELECT q.tipo, q.origen, q.descripcion, q.marca, q.modelo, q.anio, "
                     "q.estado, q.id, c.email FROM cotizaciones q "
                     "JOIN clientes c ON c.id = q.cliente_id ORDER BY q.id"_s);
    while (*ok && query.next()) {
        list.append({query.value(7).toLongLong(), query.value(8).toString(),
                     query.value(0).toString(), query.value(6).toString(),
                     quoteDescription(query, 0)});
    }
    return list;
}

std::optional<qint64> ServiceDatabase::addQuote(qint64 customerId, const Quote &quote)
{
    const bool vehicle = quote.tipo == u"auto"_s;
    QSqlQuery query(m_db);
    query.prepare(
        u"INSERT INTO cotizaciones (cliente_id, tipo, origen, destino, peso, valor, "
        "descripcion, marca, modelo, anio) "
        "VALUES (?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, ?, COALESCE(?, ''), ?, ?, ?)"_s);
    query.addBindValue(customerId);
    query.addBindValue(quote.tipo);
    query.addBindValue(quote.origen);
    query.addBindValue(quote.destino);
    query.addBindValue(vehicle ? QVariant() : QVariant(quote.peso));
    query.addBindValue(vehicle ? QVariant() : QVariant(quote.valor));
    query.addBindValue(quote.descripcion);
    query.addBindValue(vehicle ? QVariant(quote.marca) : QVariant());
    query.addBindValue(vehicle ? QVariant(quote.modelo) : QVariant());
    query.addBindValue(vehicle ? QVariant(quote.anio) : QVariant());
    if (!query.exec())
        return std::nullopt;
    return query.lastInsertId().toLongLong();
}

ServiceDatabase::Outcome ServiceDatabase::updateProfile(qint64 customerId,
                                                        const ProfileChange &change)
{
    Transaction transaction(m_db);
    if (!transaction.isOpen())
        return Outcome::Failed;
    auto set = [&](const QString &column, const QVariant &value) {
        QSqlQuery query(m_db);
        // The column name is one of the fixed names below, never outside text.
        query.prepare(u"UPDATE clientes SET "_s + column + u" = ? WHERE id = ?"_s);
        query.addBindValue(value);
        query.addBindValue(customerId);
        if (query.exec())
            return Outcome::Ok;
        return isConstraintError(query) ? Outcome::Conflict : Outcome::Failed;
    };
    Outcome outcome = Outcome::Ok;
    if (change.nombre)
        outcome = set(u"nombre"_s, *change.nombre);
    if (outcome == Outcome::Ok && change.email)
        outcome = set(u"email"_s, *change.email);
    if (outcome == Outcome::Ok && change.passwordHash)
        outcome = set(u"password_hash"_s, QString::fromLatin1(*change.passwordHash));
    if (outcome == Outcome::Ok && change.avatar)
        outcome = set(u"avatar"_s, *change.avatar);
    if (outcome == Outcome::Ok && !transaction.commit())
        outcome = Outcome::Failed;
    return outcome;
}

bool ServiceDatabase::addPasswordReset(qint64 customerId, const QByteArray &tokenHash,
                                       qint64 expiresAt, const Mail &mail)
{
    Transaction transaction(m_db);
    if (!transaction.isOpen())
        return false;
    // A new request replaces any earlier link of the same customer.
    QSqlQuery drop(m_db);
    drop.prepare(u"DELETE FROM recuperaciones WHERE cliente_id = ?"_s);
    drop.addBindValue(customerId);
    QSqlQuery insert(m_db);
    insert.prepare(u"INSERT INTO recuperaciones (token_hash, cliente_id, expira) "
                   "VALUES (?, ?, ?)"_s);
    insert.addBindValue(tokenHash);
    insert.addBindValue(customerId);
    insert.addBindValue(expiresAt);
    QSqlQuery queue(m_db);
    queue.prepare(u"INSERT INTO outbox (destinatario, asunto, cuerpo) VALUES (?, ?, ?)"_s);
    queue.addBindValue(mail.recipient);
    queue.addBindValue(mail.subject);
    queue.addBindValue(mail.body);
    return drop.exec() && insert.exec() && queue.exec() && transaction.commit();
}

ServiceDatabase::Outcome ServiceDatabase::consumePasswordReset(const QByteArray &tokenHash,
                                                               qint64 now,
                                                               const QByteArray &passwordHash)
{
    Transaction transaction(m_db);
    if (!transaction.isOpen())
        return Outcome::Failed;
    QSqlQuery find(m_db);
    find.prepare(u"SELECT cliente_id FROM recuperaciones "
                 "WHERE token_hash = ? AND usado = 0 AND expira > ?"_s);
    find.addBindValue(tokenHash);
    find.addBindValue(now);
    if (!find.exec())
        return Outcome::Failed;
    if (!find.next())
        return Outcome::NotFound;
    const qint64 customerId = find.value(0).toLongLong();
    find.finish();

    QSqlQuery used(m_db);
    used.prepare(u"UPDATE recuperaciones SET usado = 1 WHERE token_hash = ?"_s);
    used.addBindValue(tokenHash);
    QSqlQuery password(m_db);
    password.prepare(u"UPDATE clientes SET password_hash = ? WHERE id = ?"_s);
    password.addBindValue(QString::fromLatin1(passwordHash));
    password.addBindValue(customerId);
    // Whoever held the old password is signed out.
    QSqlQuery signOut(m_db);
    signOut.prepare(u"DELETE FROM sesiones WHERE cliente_id = ?"_s);
    signOut.addBindValue(customerId);
    if (!used.exec() || !password.exec() || !signOut.exec() || !transaction.commit())
        return Outcome::Failed;
    return Outcome::Ok;
}

ServiceDatabase::Outcome ServiceDatabase::receivePackage(const QString &email,
                                                         const QString &tracking,
                                                         const QString &descripcion,
                                                         const QString &estado,
                                                         const QString &fecha)
{
    const auto customer = customerByEmail(email);
    if (!customer)
        return Outcome::NotFound;
    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                  "fecha_recibido) VALUES (?, ?, COALESCE(?, ''), ?, ?)"_s);
    query.addBindValue(customer->id);
    query.addBindValue(tracking);
    query.addBindValue(descripcion);
    query.addBindValue(estado);
    query.addBindValue(fecha);
    if (!query.exec())
        return isConstraintError(query) ? Outcome::Conflict : Outcome::Failed;
    return Outcome::Ok;
}

ServiceDatabase::Outcome ServiceDatabase::setPackageState(const QString &tracking,
                                                          const QString &estado)
{
    QSqlQuery query(m_db);
    query.prepare(u"UPDATE paquetes SET estado = ? WHERE tracking = ?"_s);
    query.addBindValue(estado);
    query.addBindValue(tracking);
    if (!query.exec())
        return Outcome::Failed;
    return query.numRowsAffected() > 0 ? Outcome::Ok : Outcome::NotFound;
}

ServiceDatabase::Outcome ServiceDatabase::setQuoteState(qint64 quoteId, const QString &estado)
{
    QSqlQuery query(m_db);
    query.prepare(u"UPDATE cotizaciones SET estado = ? WHERE id = ?"_s);
    query.addBindValue(estado);
    query.addBindValue(quoteId);
    if (!query.exec())
        return Outcome::Failed;
    return query.numRowsAffected() > 0 ? Outcome::Ok : Outcome::NotFound;
}

QList<ServiceDatabase::Mail> ServiceDatabase::outbox(bool *ok)
{
    QList<Mail> mails;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    *ok = query.exec(u"SELECT id, destinatario, asunto, cuerpo, creado FROM outbox ORDER BY id"_s);
    while (*ok && query.next()) {
        mails.append({query.value(0).toLongLong(), query.value(1).toString(),
                      query.value(2).toString(), query.value(3).toString(),
                      query.value(4).toString()});
    }
    return mails;
}
