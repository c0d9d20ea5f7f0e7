#include "store/PostgresStore.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

QAtomicInteger<quint64> connectionCounter;

// A transaction that rolls back unless committed. It takes the write lock at its start: one
// that read first and wrote later could not wait for another writer, only fail.
class Transaction
{
public:
    Transaction(QSqlDatabase &db, const PostgresDialect &dialect)
        : m_db(db)
        , m_open(QSqlQuery(db).exec(dialect.beginWrite()))
    {}
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    bool isOpen() const { return m_open; }
    // On PostgreSQL a failed statement aborts the transaction, and a prepared statement cannot
    // be freed until it has ended: a caller ends it here while its statements still live.
    void rollback()
    {
        if (m_open)
            m_db.rollback();
        m_open = false;
    }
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

// The query holds tipo, origen, descripcion, marca, modelo, anio from column first on.
QString quoteDescription(const QSqlQuery &query, int first)
{
    return Store::describeQuote([&](int i) { return query.value(first + i).toString(); });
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

using Pipeline = PostgresPipeline;

constexpr Pipeline::Type tokenTypes[] = {Pipeline::byteaType, Pipeline::int8Type};
constexpr Pipeline::Type customerTypes[] = {Pipeline::int8Type};
constexpr Pipeline::Type firstPageTypes[] = {Pipeline::int8Type, Pipeline::int4Type};
constexpr Pipeline::Type nextPageTypes[]
    = {Pipeline::int8Type, Pipeline::textType, Pipeline::int8Type, Pipeline::int4Type};

// The customer's reply version comes along with the session in the same round trip (see
// m_sessionVersion).
constexpr Pipeline::Statement sessionLookup{
    "tnv_sesion",
    "SELECT t.cliente_id, COALESCE(v.version, 0) FROM sesiones t "
    "LEFT JOIN versiones v ON v.cliente_id = t.cliente_id "
    "WHERE t.token_hash = $1 AND t.expira > $2",
    tokenTypes};
constexpr Pipeline::Statement deviceLookup{
    "tnv_dispositivo",
    "SELECT t.cliente_id, COALESCE(v.version, 0) FROM dispositivos t "
    "LEFT JOIN versiones v ON v.cliente_id = t.cliente_id "
    "WHERE t.token_hash = $1 AND t.expira > $2",
    tokenTypes};
// Many requests' sessions in one statement: the token hashes in hex, comma-separated, made an
// array once, so that each is found through the key's index; the rows name their hash.
constexpr Pipeline::Type tokenListTypes[] = {Pipeline::textType, Pipeline::int8Type};
constexpr Pipeline::Statement sessionsLookup{
    "tnv_sesiones",
    "SELECT t.token_hash, t.cliente_id, COALESCE(v.version, 0) FROM sesiones t "
    "LEFT JOIN versiones v ON v.cliente_id = t.cliente_id "
    "WHERE t.token_hash = ANY (ARRAY(SELECT decode(h, 'hex') "
    "FROM unnest(string_to_array($1, ',')) AS h)) AND t.expira > $2",
    tokenListTypes};
constexpr Pipeline::Statement replyVersionRead{
    "tnv_version", "SELECT COALESCE((SELECT version FROM versiones WHERE cliente_id = $1), 0)",
    customerTypes};
constexpr Pipeline::Statement packageCountRead{
    "tnv_paquetes_cuenta",
    "SELECT COALESCE((SELECT paquetes FROM paquetes_cuentas WHERE cliente_id = $1), 0)",
    customerTypes};
// Pages are read by key, not by offset, so each page costs the same and a package that arrives
// meanwhile neither repeats nor hides another.
constexpr Pipeline::Statement firstPackagePage{
    "tnv_registros_primera",
    "SELECT registro, fecha_recibido, id FROM paquetes "
    "WHERE cliente_id = $1 ORDER BY fecha_recibido DESC, id DESC LIMIT $2",
    firstPageTypes};
constexpr Pipeline::Statement nextPackagePage{
    "tnv_registros_siguiente",
    "SELECT registro, fecha_recibido, id FROM paquetes "
    "WHERE cliente_id = $1 AND (fecha_recibido, id) < ($2, $3) "
    "ORDER BY fecha_recibido DESC, id DESC LIMIT $4",
    nextPageTypes};
constexpr Pipeline::Type nextQuotePageTypes[]
    = {Pipeline::int8Type, Pipeline::int8Type, Pipeline::int4Type};
constexpr Pipeline::Statement firstQuotePage{
    "tnv_cotizaciones_primera",
    "SELECT tipo, origen, descripcion, marca, modelo, anio, estado, id FROM cotizaciones "
    "WHERE cliente_id = $1 ORDER BY id DESC LIMIT $2",
    firstPageTypes};
constexpr Pipeline::Statement nextQuotePage{
    "tnv_cotizaciones_siguiente",
    "SELECT tipo, origen, descripcion, marca, modelo, anio, estado, id FROM cotizaciones "
    "WHERE cliente_id = $1 AND id < $2 ORDER BY id DESC LIMIT $3",
    nextQuotePageTypes};
// Goes before a page of packages, in the same round trip and transaction: a customer holding
// most of the table's rows (a big customer of a young database) is otherwise read from the
// table and sorted, which took two to three times as long as the index's own order.
constexpr Pipeline::Statement pageByIndex{
    "tnv_paquetes_por_indice", "SELECT set_config('enable_sort', 'off', true)", {}};
constexpr Pipeline::Statement packageMonthsRead{
    "tnv_paquetes_meses",
    "SELECT mes, paquetes, version FROM paquetes_meses WHERE cliente_id = $1 "
    "ORDER BY mes DESC",
    customerTypes};
// A month's texts are one range of the listing's index (see monthEnd()) in any collation that
// orders digits as digits; the prefix is asked as well, so no other text is ever listed.
constexpr Pipeline::Type monthTypes[]
    = {Pipeline::int8Type, Pipeline::textType, Pipeline::textType};
constexpr Pipeline::Statement monthPackages{
    "tnv_registros_mes",
    "SELECT registro, fecha_recibido, id FROM paquetes "
    "WHERE cliente_id = $1 AND fecha_recibido >= $2 AND fecha_recibido < $3 "
    "AND left(fecha_recibido, 7) = $2 ORDER BY fecha_recibido DESC, id DESC",
    monthTypes};
std::vector<StoreRecords::PackageMonth> monthsOf(const PostgresPipeline::Rows &found)
{
    std::vector<StoreRecords::PackageMonth> months;
    months.reserve(found.count());
    for (int row = 0; row < found.count(); ++row)
        months.push_back(
            {found.bytes(row, 0).toByteArray(), found.int8(row, 1), found.int8(row, 2)});
    return months;
}
// A package from its columns, for a row whose record is not one.
constexpr Pipeline::Statement packageColumns{
    "tnv_paquete_columnas",
    "SELECT tracking, descripcion, estado, fecha_recibido FROM paquetes WHERE id = $1",
    customerTypes};

} // namespace

PostgresStore::PostgresStore(QString url)
    : m_connectionName(u"tarnovela-service-pg-"_s + QString::number(++connectionCounter))
    , m_dialect(std::move(url))
{}

PostgresStore::~PostgresStore()
{
    m_prepared.clear();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool PostgresStore::open(QString *error)
{
    m_pipeline.reset();
    if (!m_dialect.prepare(m_connectionName, &m_db, error))
        return false;
    if (!m_db.open()) {
        // The driver's text names neither the password nor the whole location.
        *error = u"no se pudo abrir la base de datos: "_s + m_db.lastError().text();
        return false;
    }
    return m_dialect.configure(m_db, error) && migrate(error);
}

void PostgresStore::reconnectIfLost()
{
    if (!m_db.isValid() || (m_db.isOpen() && !m_dialect.connectionLost(m_db)))
        return;
    if (m_lastReconnect.isValid() && m_lastReconnect.elapsed() < 1000)
        return;
    m_lastReconnect.start();
    m_prepared.clear();
    m_pipeline.reset();
    m_db.close();
    QString error;
    if (m_db.open())
        m_dialect.configure(m_db, &error) && migrate(&error);
}

int PostgresStore::userVersion()
{
    return m_dialect.schemaVersion(m_db);
}

bool PostgresStore::migrate(QString *error)
{
    const QList<QStringList> &steps = m_dialect.migrations();
    Q_ASSERT(steps.size() == schemaVersion);
    // One step per transaction. The version is read again inside each one, after the schema
    // lock is held: another process may have migrated in the meantime.
    for (;;) {
        if (!m_dialect.beginSchemaChange(m_db)) {
            *error = u"no se pudo leer el esquema de la base de datos"_s;
            run(u"ROLLBACK"_s);
            return false;
        }
        const int current = m_dialect.schemaVersion(m_db);
        if (current < 0 || current > schemaVersion) {
            run(u"ROLLBACK"_s);
            *error = current < 0 ? u"no se pudo leer el esquema de la base de datos"_s
                                 : u"la base de datos es de una versión más nueva del servicio"_s;
            return false;
        }
        if (current == schemaVersion)
            return run(u"COMMIT"_s);
        bool ok = true;
        for (const QString &statement : steps[current]) {
            if (ok)
                ok = run(statement);
        }
        QString refusal;
        if (ok && current + 1 == emailKeyVersion)
            ok = fillEmailKeys(&refusal);
        if (!ok || !m_dialect.setSchemaVersion(m_db, current + 1) || !run(u"COMMIT"_s)) {
            run(u"ROLLBACK"_s);
            *error = refusal.isEmpty() ? u"no se pudo actualizar el esquema de la base de datos"_s
                                       : refusal;
            return false;
        }
    }
}

bool PostgresStore::fillEmailKeys(QString *refusal)
{
    QList<std::pair<qint64, QString>> customers;
    {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.exec(u"SELECT id, email FROM clientes ORDER BY id"_s))
            return false;
        while (query.next())
            customers.append({query.value(0).toLongLong(), query.value(1).toString()});
    }
    // Two customers of one address are never merged or dropped here: only a person can tell
    // which account is whose.
    *refusal = emailKeyCollisions(customers);
    if (!refusal->isEmpty())
        return false;
    QSqlQuery fill(m_db);
    if (!fill.prepare(u"UPDATE clientes SET email_clave = ? WHERE id = ?"_s))
        return false;
    for (const auto &[id, email] : customers) {
        fill.bindValue(0, EmailKey::of(email));
        fill.bindValue(1, id);
        if (!fill.exec())
            return false;
    }
    return run(u"CREATE UNIQUE INDEX clientes_email_clave ON clientes(email_clave)"_s)
           && run(u"ALTER TABLE clientes ALTER COLUMN email_clave SET NOT NULL"_s)
           && run(u"DROP INDEX clientes_email"_s);
}

bool PostgresStore::run(const QString &sql)
{
    QSqlQuery query(m_db);
    return query.exec(sql);
}

bool PostgresStore::isUniqueViolation(const QSqlQuery &query) const
{
    return m_dialect.isUniqueViolation(query.lastError());
}

static StoreRecords::Customer customerFrom(const QSqlQuery &query)
{
    StoreRecords::Customer customer;
    customer.id = query.value(0).toLongLong();
    customer.nombre = query.value(1).toString();
    customer.email = query.value(2).toString();
    customer.passwordHash = query.value(3).toByteArray();
    customer.casillero = query.value(4).toString();
    return customer;
}

QSqlQuery *PostgresStore::prepared(const QString &sql)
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

std::optional<std::vector<PostgresPipeline::Rows>>
PostgresStore::pipelined(std::initializer_list<PostgresPipeline::Use> uses)
{
    return m_pipeline.run(PostgresDialect::handle(m_db), uses);
}

Lookup<PostgresStore::Customer> PostgresStore::customerWhere(const QString &condition,
                                                             const QVariant &value)
{
    // The condition is one of the fixed ones of the callers below; the value is bound.
    const StatementUse query(prepared(
        u"SELECT id, nombre, email, password_hash, casillero FROM clientes WHERE "_s + condition));
    if (!query)
        return Lookup<Customer>::failure();
    query->bindValue(0, value);
    if (!query->exec())
        return Lookup<Customer>::failure();
    if (!query->next())
        return Lookup<Customer>();
    return customerFrom(*query);
}

Lookup<PostgresStore::Customer> PostgresStore::customerByEmail(const QString &email)
{
    return customerWhere(u"email_clave = ?"_s, EmailKey::of(email));
}

Lookup<PostgresStore::Customer> PostgresStore::customerById(qint64 id)
{
    return customerWhere(u"id = ?"_s, id);
}

PostgresStore::Outcome PostgresStore::createCustomer(const NewCustomer &customer, qint64 *id)
{
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return Outcome::Failed;
    QSqlQuery insert(m_db);
    insert.prepare(u"INSERT INTO clientes (nombre, email, email_clave, password_hash, direccion, "
                   "ciudad) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"_s);
    insert.addBindValue(customer.nombre);
    insert.addBindValue(customer.email);
    insert.addBindValue(EmailKey::of(customer.email));
    insert.addBindValue(QString::fromLatin1(customer.passwordHash));
    insert.addBindValue(customer.direccion);
    insert.addBindValue(customer.ciudad);
    if (!insert.exec()) {
        const Outcome failed = isUniqueViolation(insert) ? Outcome::Conflict : Outcome::Failed;
        transaction.rollback();
        return failed;
    }
    if (!insert.next())
        return Outcome::Failed;
    const qint64 newId = insert.value(0).toLongLong();
    insert.finish();
    QSqlQuery code(m_db);
    code.prepare(u"UPDATE clientes SET casillero = ? WHERE id = ?"_s);
    code.addBindValue(mailboxCode(newId));
    code.addBindValue(newId);
    if (!code.exec() || !transaction.commit())
        return Outcome::Failed;
    *id = newId;
    return Outcome::Ok;
}

bool PostgresStore::addToken(const QString &table, qint64 customerId, const QByteArray &tokenHash,
                             qint64 expiresAt, int keep)
{
    // The table is "sesiones" or "dispositivos", named by the callers below.
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return false;
    QSqlQuery insert(m_db);
    insert.prepare(u"INSERT INTO "_s + table
                   + u" (token_hash, cliente_id, expira) VALUES (?, ?, ?)"_s);
    insert.addBindValue(tokenHash);
    insert.addBindValue(customerId);
    insert.addBindValue(expiresAt);
    QSqlQuery trim(m_db);
    trim.prepare(u"DELETE FROM "_s + table
                 + u" WHERE cliente_id = ? AND token_hash <> ? AND token_hash NOT IN ("
                   "SELECT token_hash FROM "_s
                 + table
                 + u" WHERE cliente_id = ? AND token_hash <> ? ORDER BY expira DESC LIMIT ?)"_s);
    trim.addBindValue(customerId);
    trim.addBindValue(tokenHash);
    trim.addBindValue(customerId);
    trim.addBindValue(tokenHash);
    trim.addBindValue(keep - 1);
    return insert.exec() && trim.exec() && transaction.commit();
}

bool PostgresStore::addSession(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                               int keep)
{
    return addToken(u"sesiones"_s, customerId, tokenHash, expiresAt, keep);
}

bool PostgresStore::addDevice(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                              int keep)
{
    return addToken(u"dispositivos"_s, customerId, tokenHash, expiresAt, keep);
}

Lookup<qint64> PostgresStore::tokenCustomer(const QString &table, const QByteArray &tokenHash,
                                            qint64 now)
{
    // The table is "sesiones" or "dispositivos", named by the callers below.
    m_sessionVersion.reset();
    const Pipeline::Values values = Pipeline::Values().bytes(tokenHash).int8(now);
    const auto rows = pipelined({{table == u"sesiones"_s ? sessionLookup : deviceLookup, values}});
    if (!rows)
        return Lookup<qint64>::failure();
    const Pipeline::Rows &found = rows->front();
    if (found.count() == 0)
        return Lookup<qint64>();
    const qint64 customer = found.int8(0, 0);
    m_sessionVersion = std::pair{customer, found.int8(0, 1)};
    return customer;
}

bool PostgresStore::sessionVersions(std::span<const QByteArray> tokenHashes, qint64 now,
                                    std::vector<std::optional<SessionVersion>> *found)
{
    m_sessionVersion.reset();
    found->assign(tokenHashes.size(), std::nullopt);
    if (tokenHashes.empty())
        return true;
    QByteArray list;
    list.reserve(qsizetype(tokenHashes.size()) * 65);
    for (const QByteArray &hash : tokenHashes) {
        if (!list.isEmpty())
            list += ',';
        list += hash.toHex();
    }
    const Pipeline::Values values = Pipeline::Values().bytes(list).int8(now);
    const auto rows = pipelined({{sessionsLookup, values}});
    if (!rows)
        return false;
    QMultiHash<QByteArrayView, std::size_t> positions;
    positions.reserve(qsizetype(tokenHashes.size()));
    for (std::size_t i = 0; i < tokenHashes.size(); ++i)
        positions.insert(QByteArrayView(tokenHashes[i]), i);
    const Pipeline::Rows &sessions = rows->front();
    for (int row = 0; row < sessions.count(); ++row) {
        const SessionVersion session{sessions.int8(row, 1),
                                     ReplyVersion{0, sessions.int8(row, 2), 0}};
        const QByteArrayView hash = sessions.bytes(row, 0);
        for (auto it = positions.constFind(hash); it != positions.cend() && it.key() == hash; ++it)
            (*found)[*it] = session;
    }
    return true;
}

bool PostgresStore::endToken(const QString &table, const QByteArray &tokenHash)
{
    QSqlQuery query(m_db);
    query.prepare(u"DELETE FROM "_s + table + u" WHERE token_hash = ?"_s);
    query.addBindValue(tokenHash);
    return query.exec();
}

Lookup<qint64> PostgresStore::deviceCustomer(const QByteArray &tokenHash, qint64 now)
{
    return tokenCustomer(u"dispositivos"_s, tokenHash, now);
}

bool PostgresStore::endDevice(const QByteArray &tokenHash)
{
    return endToken(u"dispositivos"_s, tokenHash);
}

bool PostgresStore::purgeExpired(qint64 now)
{
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return false;
    for (const QString &sql : {
             u"DELETE FROM sesiones WHERE expira <= ?"_s,
             u"DELETE FROM dispositivos WHERE expira <= ?"_s,
             u"DELETE FROM recuperaciones WHERE usado <> 0 OR expira <= ?"_s,
             // A mail whose link has run out is of no use to anyone, sent or not.
             u"DELETE FROM outbox WHERE expira <= ?"_s,
             u"DELETE FROM cambios_correo WHERE expira <= ?"_s,
         }) {
        QSqlQuery query(m_db);
        query.prepare(sql);
        query.addBindValue(now);
        if (!query.exec())
            return false;
    }
    return transaction.commit();
}

Lookup<qint64> PostgresStore::sessionCustomer(const QByteArray &tokenHash, qint64 now)
{
    return tokenCustomer(u"sesiones"_s, tokenHash, now);
}

bool PostgresStore::endSession(const QByteArray &tokenHash)
{
    return endToken(u"sesiones"_s, tokenHash);
}

qint64 PostgresStore::packageCount(qint64 customerId)
{
    if (const auto read = std::exchange(m_firstPageCount, std::nullopt);
        read && read->first == customerId)
        return read->second;
    const Pipeline::Values values = Pipeline::Values().int8(customerId);
    const auto rows = pipelined({{packageCountRead, values}});
    return rows && rows->front().count() == 1 ? rows->front().int8(0, 0) : -1;
}

void PostgresStore::expectPackagesPage(qint64 customerId, int limit)
{
    m_expectedPage = ExpectedPage{customerId, limit, std::nullopt};
}

int PostgresStore::visitPackagesPage(qint64 customerId, PackageCursor *cursor, int limit,
                                     const PackageVisitor &visit)
{
    m_firstPageCount.reset();
    m_firstPageMonths.reset();
    std::optional<ExpectedPage> expected = std::exchange(m_expectedPage, std::nullopt);
    if (cursor->done)
        return 0;
    std::optional<std::vector<Pipeline::Rows>> rows;
    const Pipeline::Values none;
    const bool first = !cursor->started;
    if (first && expected && expected->rows && expected->customerId == customerId
        && expected->limit == limit) {
        rows = std::move(expected->rows);
    } else if (!first) {
        const QByteArray fecha = cursor->fecha.toUtf8();
        const Pipeline::Values values
            = Pipeline::Values().int8(customerId).bytes(fecha).int8(cursor->id).int4(limit);
        rows = pipelined({{pageByIndex, none}, {nextPackagePage, values}});
    } else {
        // The count goes along: a full first page is followed by the question how many there
        // are in all.
        const Pipeline::Values values = Pipeline::Values().int8(customerId).int4(limit);
        const Pipeline::Values customer = Pipeline::Values().int8(customerId);
        rows = pipelined(
            {{pageByIndex, none}, {firstPackagePage, values}, {packageCountRead, customer}});
    }
    if (!rows)
        return -1;
    if (first && (*rows)[2].count() == 1)
        m_firstPageCount = std::pair{customerId, (*rows)[2].int8(0, 0)};
    // An announced page came with the months, which a full one is followed by.
    if (first && rows->size() > 3)
        m_firstPageMonths = std::pair{customerId, monthsOf((*rows)[3])};
    const Pipeline::Rows &page = (*rows)[1];
    const int count = page.count();
    if (!visitListedRows(page, visit))
        return -1;
    if (count > 0) {
        cursor->fecha = QString::fromUtf8(page.bytes(count - 1, 1));
        cursor->id = page.int8(count - 1, 2);
        cursor->started = true;
    }
    cursor->done = count < limit;
    return count;
}

bool PostgresStore::packageMonths(qint64 customerId, std::vector<PackageMonth> *months)
{
    // Read with the first page of this read scope already, one round trip fewer; used once.
    if (auto read = std::exchange(m_firstPageMonths, std::nullopt);
        read && read->first == customerId) {
        *months = std::move(read->second);
        return true;
    }
    const auto rows = pipelined({{packageMonthsRead, Pipeline::Values().int8(customerId)}});
    if (!rows) {
        months->clear();
        return false;
    }
    *months = monthsOf(rows->front());
    return true;
}

int PostgresStore::visitPackagesOfMonth(qint64 customerId, QByteArrayView month,
                                        const PackageVisitor &visit)
{
    if (!isListedMonth(month))
        return -1;
    const QByteArray end = monthEnd(month);
    const Pipeline::Values values = Pipeline::Values().int8(customerId).bytes(month).bytes(end);
    const auto rows = pipelined({{pageByIndex, {}}, {monthPackages, values}});
    if (!rows || !visitListedRows((*rows)[1], visit))
        return -1;
    return (*rows)[1].count();
}

bool PostgresStore::visitListedRows(const PostgresPipeline::Rows &rows, const PackageVisitor &visit)
{
    // The text is the server's UTF-8, handed on as it came.
    for (int row = 0; row < rows.count(); ++row) {
        if (const std::optional<PackageRow> record = packageRecord(rows.bytes(row, 0))) {
            visit(*record);
            continue;
        }
        const auto columns
            = pipelined({{packageColumns, Pipeline::Values().int8(rows.int8(row, 2))}});
        if (!columns || columns->front().count() != 1)
            return false;
        const Pipeline::Rows &package = columns->front();
        visit(PackageRow{false, package.bytes(0, 0), package.bytes(0, 1), package.bytes(0, 2),
                         package.bytes(0, 3)});
    }
    return true;
}

Lookup<qint64> PostgresStore::latestChange(qint64 customerId)
{
    const StatementUse query(
        prepared(u"SELECT COALESCE(MAX(id), 0) FROM movimientos WHERE cliente_id = ?"_s));
    if (!query)
        return Lookup<qint64>::failure();
    query->bindValue(0, customerId);
    if (!query->exec() || !query->next())
        return Lookup<qint64>::failure();
    return query->value(0).toLongLong();
}

// A change's id is drawn inside the transaction that writes it, after that transaction's
// update of the package or quote has bumped the customer's row in versiones, whose lock every
// other writer of the customer's rows waits for: the customer's ids are drawn in the order the
// changes commit, so a reader past an id never misses a change committed later below it.
Lookup<QList<StoreRecords::Change>> PostgresStore::changesAfter(qint64 customerId, qint64 after,
                                                                int limit)
{
    const StatementUse query(
        prepared(u"SELECT m.id, m.cotizacion_id, p.tracking, p.descripcion, c.tipo, c.origen, "
                 "c.descripcion, c.marca, c.modelo, c.anio, m.estado, m.momento "
                 "FROM movimientos m LEFT JOIN paquetes p ON p.id = m.paquete_id "
                 "LEFT JOIN cotizaciones c ON c.id = m.cotizacion_id "
                 "WHERE m.cliente_id = ? AND m.id > ? ORDER BY m.id LIMIT ?"_s));
    if (!query)
        return Lookup<QList<Change>>::failure();
    query->bindValue(0, customerId);
    query->bindValue(1, after);
    query->bindValue(2, limit);
    if (!query->exec())
        return Lookup<QList<Change>>::failure();
    QList<Change> changes;
    while (query->next()) {
        Change change;
        change.id = query->value(0).toLongLong();
        if (query->isNull(1)) {
            change.tracking = query->value(2).toString();
            change.descripcion = query->value(3).toString();
        } else {
            change.cotizacionId = query->value(1).toLongLong();
            change.descripcion = quoteDescription(*query, 4);
        }
        change.estado = query->value(10).toString();
        change.at = query->value(11).toLongLong();
        changes.append(std::move(change));
    }
    return changes;
}

QByteArray PostgresStore::avatar(qint64 customerId, bool *ok)
{
    const StatementUse query(prepared(u"SELECT avatar FROM clientes WHERE id = ?"_s));
    *ok = bool(query);
    if (!*ok)
        return {};
    query->bindValue(0, customerId);
    *ok = query->exec();
    return *ok && query->next() ? query->value(0).toByteArray() : QByteArray();
}

int PostgresStore::visitQuotesPage(qint64 customerId, QuoteCursor *cursor, int limit,
                                   const QuoteVisitor &visit)
{
    // By key, as the packages are; a page is one round trip of at most limit rows, which
    // carries the first page of packages too when the caller said it comes next.
    std::optional<std::vector<Pipeline::Rows>> rows;
    if (cursor->started) {
        m_expectedPage.reset();
        const Pipeline::Values values
            = Pipeline::Values().int8(customerId).int8(cursor->id).int4(limit);
        rows = pipelined({{nextQuotePage, values}});
    } else if (m_expectedPage && m_expectedPage->customerId == customerId
               && !m_expectedPage->rows) {
        const Pipeline::Values values = Pipeline::Values().int8(customerId).int4(limit);
        const Pipeline::Values packages
            = Pipeline::Values().int8(customerId).int4(m_expectedPage->limit);
        const Pipeline::Values customer = Pipeline::Values().int8(customerId);
        const Pipeline::Values none;
        rows = pipelined({{firstQuotePage, values},
                          {pageByIndex, none},
                          {firstPackagePage, packages},
                          {packageCountRead, customer},
                          {packageMonthsRead, customer}});
        if (rows) {
            std::vector<Pipeline::Rows> page;
            std::move(rows->begin() + 1, rows->end(), std::back_inserter(page));
            m_expectedPage->rows = std::move(page);
        } else {
            m_expectedPage.reset();
        }
    } else {
        m_expectedPage.reset();
        const Pipeline::Values values = Pipeline::Values().int8(customerId).int4(limit);
        rows = pipelined({{firstQuotePage, values}});
    }
    if (!rows)
        return -1;
    const Pipeline::Rows &quotes = rows->front();
    int count = 0;
    bool goOn = true;
    for (int row = 0; goOn && row < quotes.count(); ++row) {
        const auto text = [&](int column) {
            return quotes.bytes(row, column);
        };
        cursor->id = quotes.int8(row, 7);
        cursor->started = true;
        ++count;
        // The text is the server's UTF-8, handed on as it came; a vehicle's is put together.
        QByteArray vehicle;
        if (text(0) == "auto")
            vehicle = describeQuote([&](int i) { return QString::fromUtf8(text(i)); }).toUtf8();
        goOn = visit(text(1), vehicle.isNull() ? text(2) : QByteArrayView(vehicle), text(6));
    }
    cursor->done = goOn && count < limit;
    return count;
}

QList<PostgresStore::QuoteEntry> PostgresStore::allQuotes(bool *ok)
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

std::optional<qint64> PostgresStore::addQuote(qint64 customerId, const Quote &quote)
{
    const bool vehicle = quote.tipo == u"auto"_s;
    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO cotizaciones (cliente_id, tipo, origen, destino, peso, valor, "
                  "descripcion, marca, modelo, anio) "
                  "VALUES (?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, ?, COALESCE(?, ''), ?, ?, ?) "
                  "RETURNING id"_s);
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
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

PostgresStore::Outcome PostgresStore::updateProfile(qint64 customerId, const ProfileChange &change)
{
    Transaction transaction(m_db, m_dialect);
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
        const Outcome failed = isUniqueViolation(query) ? Outcome::Conflict : Outcome::Failed;
        transaction.rollback();
        return failed;
    };
    Outcome outcome = Outcome::Ok;
    if (change.nombre)
        outcome = set(u"nombre"_s, *change.nombre);
    if (outcome == Outcome::Ok && change.email)
        outcome = set(u"email"_s, *change.email);
    if (outcome == Outcome::Ok && change.email)
        outcome = set(u"email_clave"_s, EmailKey::of(*change.email));
    if (outcome == Outcome::Ok && change.avatar)
        outcome = set(u"avatar"_s, *change.avatar);
    if (outcome == Outcome::Ok && !transaction.commit())
        outcome = Outcome::Failed;
    return outcome;
}

bool PostgresStore::addPasswordReset(qint64 customerId, const QByteArray &tokenHash,
                                     qint64 expiresAt, const Mail &mail)
{
    Transaction transaction(m_db, m_dialect);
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
    return drop.exec() && insert.exec() && queueMail(mail, expiresAt) && transaction.commit();
}

bool PostgresStore::queueMail(const Mail &mail, qint64 expiresAt)
{
    QSqlQuery queue(m_db);
    queue.prepare(
        u"INSERT INTO outbox (destinatario, asunto, cuerpo, expira) VALUES (?, ?, ?, ?)"_s);
    queue.addBindValue(mail.recipient);
    queue.addBindValue(mail.subject);
    queue.addBindValue(mail.body);
    queue.addBindValue(expiresAt);
    return queue.exec();
}

bool PostgresStore::addEmailChange(qint64 customerId, const QString &newEmail,
                                   const QByteArray &approveHash, qint64 expiresAt,
                                   const Mail &mail)
{
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return false;
    QSqlQuery replace(m_db);
    replace.prepare(u"INSERT INTO cambios_correo (cliente_id, nuevo_email, aprobar_hash, "
                    "confirmar_hash, expira) VALUES (?, ?, ?, NULL, ?) "
                    "ON CONFLICT (cliente_id) DO UPDATE SET nuevo_email = EXCLUDED.nuevo_email, "
                    "aprobar_hash = EXCLUDED.aprobar_hash, confirmar_hash = NULL, "
                    "expira = EXCLUDED.expira"_s);
    replace.addBindValue(customerId);
    replace.addBindValue(newEmail);
    replace.addBindValue(approveHash);
    replace.addBindValue(expiresAt);
    return replace.exec() && queueMail(mail, expiresAt) && transaction.commit();
}

std::optional<StoreRecords::EmailChange> PostgresStore::emailChange(const QByteArray &tokenHash,
                                                                    qint64 now, bool *ok)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(u"SELECT cliente_id, nuevo_email, confirmar_hash IS NOT DISTINCT FROM ? "
                  "FROM cambios_correo WHERE (aprobar_hash = ? AND confirmar_hash IS NULL "
                  "OR confirmar_hash = ?) AND expira > ?"_s);
    query.addBindValue(tokenHash);
    query.addBindValue(tokenHash);
    query.addBindValue(tokenHash);
    query.addBindValue(now);
    *ok = query.exec();
    if (!*ok || !query.next())
        return std::nullopt;
    return EmailChange{query.value(0).toLongLong(), query.value(1).toString(),
                       query.value(2).toBool()};
}

StoreRecords::Outcome PostgresStore::approveEmailChange(const QByteArray &approveHash, qint64 now,
                                                        const QByteArray &confirmHash,
                                                        const Mail &mail)
{
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return Outcome::Failed;
    QSqlQuery approve(m_db);
    approve.prepare(u"UPDATE cambios_correo SET confirmar_hash = ? "
                    "WHERE aprobar_hash = ? AND confirmar_hash IS NULL AND expira > ? "
                    "RETURNING expira"_s);
    approve.addBindValue(confirmHash);
    approve.addBindValue(approveHash);
    approve.addBindValue(now);
    if (!approve.exec())
        return Outcome::Failed;
    if (!approve.next())
        return Outcome::NotFound;
    const qint64 expiresAt = approve.value(0).toLongLong();
    approve.finish();
    return queueMail(mail, expiresAt) && transaction.commit() ? Outcome::Ok : Outcome::Failed;
}

StoreRecords::Outcome PostgresStore::confirmEmailChange(const QByteArray &confirmHash, qint64 now)
{
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return Outcome::Failed;
    QSqlQuery find(m_db);
    find.prepare(u"SELECT cliente_id, nuevo_email FROM cambios_correo "
                 "WHERE confirmar_hash = ? AND expira > ? FOR UPDATE"_s);
    find.addBindValue(confirmHash);
    find.addBindValue(now);
    if (!find.exec())
        return Outcome::Failed;
    if (!find.next())
        return Outcome::NotFound;
    const qint64 customerId = find.value(0).toLongLong();
    const QString newEmail = find.value(1).toString();
    find.finish();
    QSqlQuery change(m_db);
    change.prepare(u"UPDATE clientes SET email = ?, email_clave = ? WHERE id = ?"_s);
    change.addBindValue(newEmail);
    change.addBindValue(EmailKey::of(newEmail));
    change.addBindValue(customerId);
    if (!change.exec()) {
        const Outcome failed = isUniqueViolation(change) ? Outcome::Conflict : Outcome::Failed;
        transaction.rollback();
        return failed;
    }
    // Whoever was signed in, and every link mailed before, belonged to the old address.
    if (!endSessionsAndLinks(customerId))
        return Outcome::Failed;
    return transaction.commit() ? Outcome::Ok : Outcome::Failed;
}

PostgresStore::Outcome PostgresStore::passwordResetPending(const QByteArray &tokenHash, qint64 now)
{
    const StatementUse query(prepared(u"SELECT 1 FROM recuperaciones "
                                      "WHERE token_hash = ? AND usado = 0 AND expira > ?"_s));
    if (!query)
        return Outcome::Failed;
    query->bindValue(0, tokenHash);
    query->bindValue(1, now);
    if (!query->exec())
        return Outcome::Failed;
    return query->next() ? Outcome::Ok : Outcome::NotFound;
}

PostgresStore::Outcome PostgresStore::consumePasswordReset(const QByteArray &tokenHash, qint64 now,
                                                           const QByteArray &passwordHash)
{
    Transaction transaction(m_db, m_dialect);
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

    QSqlQuery password(m_db);
    password.prepare(u"UPDATE clientes SET password_hash = ? WHERE id = ?"_s);
    password.addBindValue(QString::fromLatin1(passwordHash));
    password.addBindValue(customerId);
    if (!password.exec() || !endSessionsAndLinks(customerId) || !transaction.commit())
        return Outcome::Failed;
    return Outcome::Ok;
}

bool PostgresStore::endSessionsAndLinks(qint64 customerId)
{
    for (const QString &sql : {
             u"DELETE FROM sesiones WHERE cliente_id = ?"_s,
             u"UPDATE recuperaciones SET usado = 1 WHERE cliente_id = ?"_s,
             u"DELETE FROM cambios_correo WHERE cliente_id = ?"_s,
         }) {
        QSqlQuery query(m_db);
        query.prepare(sql);
        query.addBindValue(customerId);
        if (!query.exec())
            return false;
    }
    return true;
}

bool PostgresStore::addMovement(const QString &column, qint64 customerId, qint64 id,
                                const QString &estado, qint64 at)
{
    // The column is "paquete_id" or "cotizacion_id", named by the callers.
    QSqlQuery insert(m_db);
    insert.prepare(u"INSERT INTO movimientos (cliente_id, "_s + column
                   + u", estado, momento) VALUES (?, ?, ?, ?)"_s);
    insert.addBindValue(customerId);
    insert.addBindValue(id);
    insert.addBindValue(estado);
    insert.addBindValue(at);
    return insert.exec();
}

PostgresStore::Outcome PostgresStore::receivePackage(const QString &email, const QString &tracking,
                                                     const QString &descripcion,
                                                     const QString &estado, const QString &fecha,
                                                     qint64 at, bool *prealerted)
{
    *prealerted = false;
    const auto customer = customerByEmail(email);
    if (!customer)
        return customer.failed() ? Outcome::Failed : Outcome::NotFound;
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return Outcome::Failed;
    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                  "fecha_recibido) VALUES (?, ?, COALESCE(?, ''), ?, ?) RETURNING id"_s);
    query.addBindValue(customer->id);
    query.addBindValue(tracking);
    query.addBindValue(descripcion);
    query.addBindValue(estado);
    query.addBindValue(fecha);
    if (!query.exec() || !query.next()) {
        const Outcome failed = isUniqueViolation(query) ? Outcome::Conflict : Outcome::Failed;
        transaction.rollback();
        return failed;
    }
    const qint64 packageId = query.value(0).toLongLong();
    query.finish();
    QSqlQuery link(m_db);
    link.prepare(u"UPDATE prealertas SET paquete_id = ? "
                 "WHERE cliente_id = ? AND tracking = ? AND paquete_id IS NULL"_s);
    link.addBindValue(packageId);
    link.addBindValue(customer->id);
    link.addBindValue(trackingKey(tracking));
    if (!addMovement(u"paquete_id"_s, customer->id, packageId, estado, at) || !link.exec()) {
        transaction.rollback();
        return Outcome::Failed;
    }
    const bool linked = link.numRowsAffected() > 0;
    if (!transaction.commit())
        return Outcome::Failed;
    *prealerted = linked;
    return Outcome::Ok;
}

PostgresStore::Outcome PostgresStore::changeState(const QString &table, const QString &column,
                                                  const QString &key, const QVariant &value,
                                                  const QString &estado, qint64 at)
{
    // The table and columns are the fixed names of the two callers below.
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return Outcome::Failed;
    QSqlQuery update(m_db);
    update.prepare(u"UPDATE "_s + table + u" SET estado = ? WHERE "_s + key
                   + u" = ? AND estado IS DISTINCT FROM ? RETURNING id, cliente_id"_s);
    update.addBindValue(estado);
    update.addBindValue(value);
    update.addBindValue(estado);
    if (!update.exec()) {
        transaction.rollback();
        return Outcome::Failed;
    }
    if (!update.next()) {
        // Unchanged, or not there at all.
        QSqlQuery find(m_db);
        find.prepare(u"SELECT 1 FROM "_s + table + u" WHERE "_s + key + u" = ?"_s);
        find.addBindValue(value);
        if (!find.exec()) {
            transaction.rollback();
            return Outcome::Failed;
        }
        return find.next() ? Outcome::Ok : Outcome::NotFound;
    }
    const qint64 rowId = update.value(0).toLongLong();
    const qint64 customerId = update.value(1).toLongLong();
    update.finish();
    if (!addMovement(column, customerId, rowId, estado, at)) {
        transaction.rollback();
        return Outcome::Failed;
    }
    return transaction.commit() ? Outcome::Ok : Outcome::Failed;
}

PostgresStore::Outcome PostgresStore::setPackageState(const QString &tracking,
                                                      const QString &estado, qint64 at)
{
    return changeState(u"paquetes"_s, u"paquete_id"_s, u"tracking"_s, tracking, estado, at);
}

PostgresStore::Outcome PostgresStore::setQuoteState(qint64 quoteId, const QString &estado,
                                                    qint64 at)
{
    return changeState(u"cotizaciones"_s, u"cotizacion_id"_s, u"id"_s, quoteId, estado, at);
}

PostgresStore::Outcome PostgresStore::addPrealert(qint64 customerId, const NewPrealert &prealert)
{
    const QString key = trackingKey(prealert.tracking);
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return Outcome::Failed;
    // The customer's own package of that number, if it came first.
    QSqlQuery find(m_db);
    find.prepare(u"SELECT id FROM paquetes "
                 "WHERE cliente_id = ? AND upper(replace(tracking, ' ', '')) = ?"_s);
    find.addBindValue(customerId);
    find.addBindValue(key);
    if (!find.exec()) {
        transaction.rollback();
        return Outcome::Failed;
    }
    const QVariant packageId = find.next() ? find.value(0) : QVariant();
    find.finish();
    // A pending pre-alert of the same number is replaced, invoice and all; one whose package
    // arrived stays as it was.
    QSqlQuery upsert(m_db);
    upsert.prepare(
        u"INSERT INTO prealertas (cliente_id, tracking, tienda, valor, descripcion, creado, "
        "paquete_id) VALUES (?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (cliente_id, tracking) DO UPDATE SET tienda = excluded.tienda, "
        "valor = excluded.valor, descripcion = excluded.descripcion, "
        "creado = excluded.creado, paquete_id = excluded.paquete_id "
        "WHERE prealertas.paquete_id IS NULL RETURNING id"_s);
    upsert.addBindValue(customerId);
    upsert.addBindValue(key);
    upsert.addBindValue(prealert.tienda);
    upsert.addBindValue(prealert.valor);
    upsert.addBindValue(prealert.descripcion);
    upsert.addBindValue(prealert.at);
    upsert.addBindValue(packageId.isValid() ? QVariant(packageId.toLongLong())
                                            : QVariant(QMetaType::fromType<qint64>()));
    if (!upsert.exec()) {
        transaction.rollback();
        return Outcome::Failed;
    }
    if (!upsert.next())
        return Outcome::Conflict;
    const qint64 prealertId = upsert.value(0).toLongLong();
    upsert.finish();
    QSqlQuery drop(m_db);
    drop.prepare(u"DELETE FROM facturas WHERE prealerta_id = ?"_s);
    drop.addBindValue(prealertId);
    QSqlQuery insert(m_db);
    if (prealert.factura) {
        const Invoice &invoice = *prealert.factura;
        insert.prepare(u"INSERT INTO facturas (prealerta_id, nombre, tipo, tamano, sha256, "
                       "contenido) VALUES (?, ?, ?, ?, ?, ?)"_s);
        insert.addBindValue(prealertId);
        insert.addBindValue(invoice.nombre);
        insert.addBindValue(invoice.tipo);
        insert.addBindValue(qint64(invoice.contenido.size()));
        insert.addBindValue(
            QCryptographicHash::hash(invoice.contenido, QCryptographicHash::Sha256));
        insert.addBindValue(invoice.contenido);
    }
    if (!drop.exec() || (prealert.factura && !insert.exec())) {
        transaction.rollback();
        return Outcome::Failed;
    }
    return transaction.commit() ? Outcome::Ok : Outcome::Failed;
}

PostgresStore::Outcome PostgresStore::packageDetail(qint64 customerId, const QString &tracking,
                                                    PackageDetail *detail)
{
    // One statement, so the history belongs to the package as read: the rows of the package
    // come with each of its movements, newest first (or once, with none).
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(u"SELECT p.tracking, p.descripcion, p.estado, p.fecha_recibido, "
                  "a.id IS NOT NULL, f.nombre, m.estado, m.momento FROM paquetes p "
                  "LEFT JOIN prealertas a ON a.paquete_id = p.id AND a.cliente_id = p.cliente_id "
                  "LEFT JOIN facturas f ON f.prealerta_id = a.id "
                  "LEFT JOIN movimientos m ON m.paquete_id = p.id "
                  "WHERE p.cliente_id = ? AND p.tracking = ? "
                  "ORDER BY m.momento DESC, m.id DESC"_s);
    query.addBindValue(customerId);
    query.addBindValue(tracking);
    if (!query.exec())
        return Outcome::Failed;
    bool found = false;
    while (query.next()) {
        if (!found) {
            found = true;
            detail->tracking = query.value(0).toString();
            detail->descripcion = query.value(1).toString();
            detail->estado = query.value(2).toString();
            detail->fechaRecibido = query.value(3).toString();
            detail->prealerta = query.value(4).toBool();
            if (!query.isNull(5))
                detail->facturaNombre = query.value(5).toString();
        }
        if (!query.isNull(7))
            detail->historial.append({query.value(6).toString(), query.value(7).toLongLong()});
    }
    return found ? Outcome::Ok : Outcome::NotFound;
}

QList<PostgresStore::PrealertEntry> PostgresStore::allPrealerts(bool *ok)
{
    QList<PrealertEntry> list;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    *ok = query.exec(u"SELECT a.id, c.email, a.tracking, a.tienda, a.valor, a.descripcion, "
                     "a.creado, a.paquete_id IS NOT NULL, f.nombre, f.tipo, f.tamano "
                     "FROM prealertas a JOIN clientes c ON c.id = a.cliente_id "
                     "LEFT JOIN facturas f ON f.prealerta_id = a.id ORDER BY a.id"_s);
    while (*ok && query.next()) {
        list.append(
            {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
             query.value(3).toString(), query.value(4).toDouble(), query.value(5).toString(),
             query.value(6).toLongLong(), query.value(7).toBool(), query.value(8).toString(),
             query.value(9).toString(), query.value(10).toLongLong()});
    }
    return list;
}

PostgresStore::Outcome PostgresStore::invoice(qint64 prealertId, StoredInvoice *invoice)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(u"SELECT f.nombre, f.tipo, f.contenido, f.sha256, c.email, a.tracking "
                  "FROM facturas f JOIN prealertas a ON a.id = f.prealerta_id "
                  "JOIN clientes c ON c.id = a.cliente_id WHERE f.prealerta_id = ?"_s);
    query.addBindValue(prealertId);
    if (!query.exec())
        return Outcome::Failed;
    if (!query.next())
        return Outcome::NotFound;
    invoice->factura
        = {query.value(0).toString(), query.value(1).toString(), query.value(2).toByteArray()};
    invoice->sha256 = query.value(3).toByteArray();
    invoice->email = query.value(4).toString();
    invoice->tracking = query.value(5).toString();
    return Outcome::Ok;
}

QList<PostgresStore::Mail> PostgresStore::outbox(bool *ok)
{
    QList<Mail> mails;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    *ok = query.exec(u"SELECT id, destinatario, asunto, cuerpo, creado FROM outbox "
                     "WHERE enviado IS NULL ORDER BY id"_s);
    while (*ok && query.next()) {
        mails.append({query.value(0).toLongLong(), query.value(1).toString(),
                      query.value(2).toString(), query.value(3).toString(),
                      query.value(4).toString()});
    }
    return mails;
}

QList<PostgresStore::Mail> PostgresStore::claimMail(qint64 now, qint64 claimUntil, int limit,
                                                    bool *ok)
{
    QList<Mail> mails;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Rows another instance is claiming at this moment are skipped, not waited for, and each
    // row is handed to one claimer only.
    query.prepare(u"UPDATE outbox SET reservado = ? WHERE id IN (SELECT id FROM outbox "
                  "WHERE enviado IS NULL AND proximo <= ? AND reservado <= ? "
                  "ORDER BY id LIMIT ? FOR UPDATE SKIP LOCKED) "
                  "RETURNING id, destinatario, asunto, cuerpo, creado, intentos"_s);
    query.addBindValue(claimUntil);
    query.addBindValue(now);
    query.addBindValue(now);
    query.addBindValue(limit);
    *ok = query.exec();
    while (*ok && query.next()) {
        mails.append({query.value(0).toLongLong(), query.value(1).toString(),
                      query.value(2).toString(), query.value(3).toString(),
                      query.value(4).toString(), query.value(5).toInt()});
    }
    std::sort(mails.begin(), mails.end(), [](const Mail &a, const Mail &b) { return a.id < b.id; });
    return mails;
}

bool PostgresStore::mailSent(qint64 id, qint64 now)
{
    QSqlQuery query(m_db);
    query.prepare(u"UPDATE outbox SET enviado = ?, reservado = 0 WHERE id = ?"_s);
    query.addBindValue(now);
    query.addBindValue(id);
    return query.exec();
}

bool PostgresStore::retryMail(qint64 id, qint64 at)
{
    QSqlQuery query(m_db);
    query.prepare(u"UPDATE outbox SET intentos = intentos + 1, proximo = ?, reservado = 0 "
                  "WHERE id = ? AND enviado IS NULL"_s);
    query.addBindValue(at);
    query.addBindValue(id);
    return query.exec();
}

bool PostgresStore::insertAttempt(const QString &scope, const QString &key, qint64 nowMs,
                                  qint64 windowStartMs)
{
    const StatementUse forget(
        prepared(u"DELETE FROM intentos WHERE ambito = ? AND clave = ? AND momento < ?"_s));
    const StatementUse insert(
        prepared(u"INSERT INTO intentos (ambito, clave, momento) VALUES (?, ?, ?)"_s));
    if (!forget || !insert)
        return false;
    forget->bindValue(0, scope);
    forget->bindValue(1, key);
    forget->bindValue(2, windowStartMs);
    insert->bindValue(0, scope);
    insert->bindValue(1, key);
    insert->bindValue(2, nowMs);
    return forget->exec() && insert->exec();
}

std::optional<int> PostgresStore::recordAttempt(const QString &scope, const QString &key,
                                                qint64 nowMs, qint64 windowStartMs)
{
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen() || !holdKey(scope, key)
        || !insertAttempt(scope, key, nowMs, windowStartMs))
        return std::nullopt;
    const std::optional<int> count = attemptsSince(scope, key, windowStartMs);
    if (!count || !transaction.commit())
        return std::nullopt;
    return count;
}

std::optional<qint64> PostgresStore::holdKey(const QString &scope, const QString &key)
{
    // Writing the key's lock row holds it until the end of the transaction, so attempts at the
    // same key, on any connection, are counted one after another.
    const StatementUse hold(
        prepared(u"INSERT INTO bloqueos (ambito, clave, hasta) VALUES (?, ?, 0) "
                 "ON CONFLICT (ambito, clave) DO UPDATE SET hasta = bloqueos.hasta "
                 "RETURNING hasta"_s));
    if (!hold)
        return std::nullopt;
    hold->bindValue(0, scope);
    hold->bindValue(1, key);
    if (!hold->exec() || !hold->next())
        return std::nullopt;
    return hold->value(0).toLongLong();
}

std::optional<bool> PostgresStore::admitAttempt(const QString &scope, const QString &key,
                                                qint64 nowMs, qint64 windowStartMs,
                                                const std::function<qint64(int)> &lockFor)
{
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return std::nullopt;
    const std::optional<qint64> lockedUntil = holdKey(scope, key);
    if (!lockedUntil)
        return std::nullopt;
    if (nowMs < *lockedUntil)
        return transaction.commit() ? std::optional<bool>(false) : std::nullopt;
    if (!insertAttempt(scope, key, nowMs, windowStartMs))
        return std::nullopt;
    const std::optional<int> count = attemptsSince(scope, key, windowStartMs);
    if (!count)
        return std::nullopt;
    if (const qint64 lockMs = lockFor(*count); lockMs > 0 && !lock(scope, key, nowMs + lockMs))
        return std::nullopt;
    return transaction.commit() ? std::optional<bool>(true) : std::nullopt;
}

std::optional<int> PostgresStore::attemptsSince(const QString &scope, const QString &key,
                                                qint64 windowStartMs)
{
    const StatementUse query(prepared(
        u"SELECT COUNT(*) FROM intentos WHERE ambito = ? AND clave = ? AND momento >= ?"_s));
    if (!query)
        return std::nullopt;
    query->bindValue(0, scope);
    query->bindValue(1, key);
    query->bindValue(2, windowStartMs);
    if (!query->exec() || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

std::optional<qint64> PostgresStore::lockedUntil(const QString &scope, const QString &key)
{
    const StatementUse query(
        prepared(u"SELECT hasta FROM bloqueos WHERE ambito = ? AND clave = ?"_s));
    if (!query)
        return std::nullopt;
    query->bindValue(0, scope);
    query->bindValue(1, key);
    if (!query->exec())
        return std::nullopt;
    return query->next() ? query->value(0).toLongLong() : 0;
}

bool PostgresStore::lock(const QString &scope, const QString &key, qint64 untilMs)
{
    // A lock only ever grows: of two instances that lock at once, the longer lock stands.
    const StatementUse query(
        prepared(u"INSERT INTO bloqueos (ambito, clave, hasta) VALUES (?, ?, ?) "
                 "ON CONFLICT (ambito, clave) DO UPDATE SET hasta = excluded.hasta "
                 "WHERE excluded.hasta > bloqueos.hasta"_s));
    if (!query)
        return false;
    query->bindValue(0, scope);
    query->bindValue(1, key);
    query->bindValue(2, untilMs);
    return query->exec();
}

bool PostgresStore::clearAttempts(const QString &scope, const QString &key)
{
    return deleteAttempts(u"clave = ?"_s, u"clave = ?"_s, scope, key);
}

bool PostgresStore::purgeAttempts(const QString &scope, qint64 beforeMs)
{
    return deleteAttempts(u"momento < ?"_s, u"hasta < ?"_s, scope, beforeMs);
}

bool PostgresStore::deleteAttempts(const QString &attemptsWhere, const QString &locksWhere,
                                   const QString &scope, const QVariant &value)
{
    Transaction transaction(m_db, m_dialect);
    if (!transaction.isOpen())
        return false;
    // The conditions are the fixed ones of the two callers above.
    for (const auto &[table, condition] :
         {std::pair{u"intentos"_s, attemptsWhere}, std::pair{u"bloqueos"_s, locksWhere}}) {
        const StatementUse query(
            prepared(u"DELETE FROM "_s + table + u" WHERE ambito = ? AND "_s + condition));
        if (!query)
            return false;
        query->bindValue(0, scope);
        query->bindValue(1, value);
        if (!query->exec())
            return false;
    }
    return transaction.commit();
}

bool PostgresStore::beginRead()
{
    // Each statement is a transaction of its own: the reply version is read before the rows,
    // so a kept reply is never older than the version it is kept under. A version read before
    // the scope began is no longer the one to use.
    m_sessionVersion.reset();
    m_firstPageCount.reset();
    m_firstPageMonths.reset();
    m_expectedPage.reset();
    return false;
}

void PostgresStore::endRead() {}

std::optional<StoreRecords::ReplyVersion> PostgresStore::replyVersion(qint64 customerId)
{
    // Bumped by triggers in the transaction of every write to the customer's rows, whoever
    // makes it: any instance, or the courier's commands. The session look-up of this read
    // scope has read it already, one round trip fewer; it is used once.
    if (const auto read = std::exchange(m_sessionVersion, std::nullopt);
        read && read->first == customerId)
        return ReplyVersion{0, read->second, 0};
    const Pipeline::Values values = Pipeline::Values().int8(customerId);
    const auto rows = pipelined({{replyVersionRead, values}});
    if (!rows || rows->front().count() != 1)
        return std::nullopt;
    return ReplyVersion{0, rows->front().int8(0, 0), 0};
}
