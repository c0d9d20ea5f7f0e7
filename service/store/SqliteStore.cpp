#include "store/SqliteStore.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int busyTimeoutMs = 5000;
QAtomicInteger<quint64> connectionCounter;

QStringList attemptTables()
{
    return {
        uR"sql(CREATE TABLE intentos (
            ambito TEXT NOT NULL,
            clave TEXT NOT NULL,
            momento BIGINT NOT NULL))sql"_s,
        u"CREATE INDEX intentos_clave ON intentos(ambito, clave, momento)"_s,
        u"CREATE INDEX intentos_momento ON intentos(ambito, momento)"_s,
        uR"sql(CREATE TABLE bloqueos (
            ambito TEXT NOT NULL,
            clave TEXT NOT NULL,
            hasta BIGINT NOT NULL,
            PRIMARY KEY (ambito, clave)))sql"_s,
        u"CREATE INDEX bloqueos_hasta ON bloqueos(ambito, hasta)"_s,
    };
}

// Each package's record as the dashboard lists it (StoreRecords::PackageRow), kept by the
// database on every insert and update, whoever writes: the service, the courier's commands or
// SQL by hand. json_quote() escapes as DashboardJson does (bytes that are not UTF-8 go through
// as they are, a NUL byte by its code) but for backspace and form feed, which it writes by
// letter: a row holding one gets no record and is listed from its columns. The listing reads
// the index alone, the record in place of the columns it is made of.
QStringList packageRecords()
{
    const auto record = [](const QString &row) {
        const QStringList columns{u"tracking"_s, u"descripcion"_s, u"estado"_s,
                                  u"fecha_recibido"_s};
        QString all;
        QString text;
        for (const QString &column : columns) {
            const QString value = u"CAST(%1%2 AS TEXT)"_s.arg(row, column);
            all += (all.isEmpty() ? u""_s : u" || "_s) + value;
            text
                += (text.isEmpty() ? u""_s : u" || char(1) || "_s) + u"json_quote(%1)"_s.arg(value);
        }
        return u"CASE WHEN instr(%1, char(8)) = 0 AND instr(%1, char(12)) = 0 THEN "_s.arg(all)
               + text + u" END"_s;
    };
    const QString update = u"UPDATE paquetes SET registro = "_s + record({});
    return {
        u"ALTER TABLE paquetes ADD COLUMN registro TEXT"_s,
        update,
        u"CREATE TRIGGER paquetes_registro_alta AFTER INSERT ON paquetes BEGIN "_s + update
            + u" WHERE id = NEW.id; END"_s,
        // Any change of the row, the record's own included (one written by hand is put right);
        // the condition also ends the trigger's own update should recursive triggers be on.
        u"CREATE TRIGGER paquetes_registro_cambio AFTER UPDATE ON paquetes WHEN NEW.registro "
        "IS NOT "_s
            + record(u"NEW."_s) + u" BEGIN "_s + update + u" WHERE id = NEW.id; END"_s,
        u"CREATE INDEX paquetes_registros ON paquetes(cliente_id, fecha_recibido, id, registro)"_s,
        u"DROP INDEX paquetes_lista"_s,
    };
}

// Each customer's packages by month of arrival (the first seven characters of
// fecha_recibido), with how many there are and a number that goes up on every change to that
// month's rows, kept by the database on every insert, delete and change whoever writes: a
// dashboard reply put together from blocks of a month's packages reads again only the months
// whose number moved (ApiService::appendPackagesByMonth). A month's row stays when its last
// package goes, so its number never starts again for as long as the customer is there.
QStringList packageMonths()
{
    const QString add = u"INSERT INTO paquetes_meses (cliente_id, mes, paquetes, version) "
                        "VALUES (NEW.cliente_id, substr(NEW.fecha_recibido, 1, 7), 1, 1) "
                        "ON CONFLICT (cliente_id, mes) "
                        "DO UPDATE SET paquetes = paquetes + 1, version = version + 1; "_s;
    const QString remove = u"UPDATE paquetes_meses SET paquetes = paquetes - 1, "
                           "version = version + 1 WHERE cliente_id = OLD.cliente_id "
                           "AND mes = substr(OLD.fecha_recibido, 1, 7); "_s;
    return {
        uR"sql(CREATE TABLE paquetes_meses (
            cliente_id INTEGER NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
            mes TEXT NOT NULL,
            paquetes INTEGER NOT NULL,
            version INTEGER NOT NULL,
            PRIMARY KEY (cliente_id, mes)) WITHOUT ROWID)sql"_s,
        u"INSERT INTO paquetes_meses (cliente_id, mes, paquetes, version) "
        "SELECT cliente_id, substr(fecha_recibido, 1, 7), COUNT(*), 1 FROM paquetes "
        "GROUP BY 1, 2"_s,
        u"CREATE TRIGGER paquetes_mes_alta AFTER INSERT ON paquetes BEGIN "_s + add + u"END"_s,
        u"CREATE TRIGGER paquetes_mes_baja AFTER DELETE ON paquetes BEGIN "_s + remove + u"END"_s,
        // What a listing shows of the row, or where or in which order it is listed, changed
        // (the record only follows those columns).
        u"CREATE TRIGGER paquetes_mes_cambio AFTER UPDATE ON paquetes "
        "WHEN NEW.cliente_id IS NOT OLD.cliente_id OR NEW.id IS NOT OLD.id "
        "OR NEW.fecha_recibido IS NOT OLD.fecha_recibido OR NEW.tracking IS NOT OLD.tracking "
        "OR NEW.descripcion IS NOT OLD.descripcion OR NEW.estado IS NOT OLD.estado BEGIN "_s
            + remove + add + u"END"_s,
    };
}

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
        attemptTables(),
        {
            // A customer may be signed in on several devices at once.
            uR"sql(CREATE TABLE sesiones_nuevas (
                token_hash BLOB PRIMARY KEY,
                cliente_id INTEGER NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                expira INTEGER NOT NULL))sql"_s,
            u"INSERT INTO sesiones_nuevas (token_hash, cliente_id, expira) "
            "SELECT token_hash, cliente_id, expira FROM sesiones"_s,
            u"DROP TABLE sesiones"_s,
            u"ALTER TABLE sesiones_nuevas RENAME TO sesiones"_s,
            u"CREATE INDEX sesiones_cliente ON sesiones(cliente_id, expira)"_s,
            u"CREATE INDEX sesiones_expira ON sesiones(expira)"_s,
            uR"sql(CREATE TABLE dispositivos (
                token_hash BLOB PRIMARY KEY,
                cliente_id INTEGER NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                expira INTEGER NOT NULL))sql"_s,
            u"CREATE INDEX dispositivos_cliente ON dispositivos(cliente_id, expira)"_s,
            u"CREATE INDEX dispositivos_expira ON dispositivos(expira)"_s,
            u"CREATE INDEX recuperaciones_expira ON recuperaciones(expira)"_s,
            // When a mail's link runs out: an hour after it was queued.
            u"ALTER TABLE outbox ADD COLUMN expira INTEGER"_s,
            u"UPDATE outbox SET expira = CAST(strftime('%s', creado) AS INTEGER) + 3600"_s,
            u"CREATE INDEX outbox_expira ON outbox(expira)"_s,
        },
        {
            // A customer's packages in the dashboard's order, with every column it shows: the
            // listing reads the index alone, without a look-up in the table per package.
            u"CREATE INDEX paquetes_lista ON paquetes(cliente_id, fecha_recibido, id, tracking, "
            "descripcion, estado)"_s,
            u"DROP INDEX paquetes_cliente"_s,
        },
        // The PostgreSQL store's reply versions; SQLite's own data version serves here.
        {},
        StoreRecords::outboxDelivery(u"INTEGER"_s, u"BLOB"_s),
        {
            // Every state each package and quote reached, and when (seconds since the epoch):
            // the package's page shows it, and the id is where a customer's feed of changes
            // stands. Packages already on file start with the state they have, dated noon UTC
            // of the day they were received.
            uR"sql(CREATE TABLE movimientos (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                cliente_id INTEGER NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                paquete_id INTEGER REFERENCES paquetes(id) ON DELETE CASCADE,
                cotizacion_id INTEGER REFERENCES cotizaciones(id) ON DELETE CASCADE,
                estado TEXT NOT NULL,
                momento INTEGER NOT NULL,
                CHECK ((paquete_id IS NULL) <> (cotizacion_id IS NULL))))sql"_s,
            u"CREATE INDEX movimientos_paquete ON movimientos(paquete_id, momento)"_s,
            u"CREATE INDEX movimientos_cotizacion ON movimientos(cotizacion_id)"_s,
            u"CREATE INDEX movimientos_cliente ON movimientos(cliente_id, id)"_s,
            u"INSERT INTO movimientos (cliente_id, paquete_id, estado, momento) "
            "SELECT cliente_id, id, estado, CAST(strftime('%s', fecha_recibido, '+12 hours') "
            "AS INTEGER) FROM paquetes WHERE strftime('%s', fecha_recibido) IS NOT NULL "
            "ORDER BY id"_s,
            // A customer's pre-alerts, one per tracking number (as trackingKey() writes it),
            // linked to the package once it is received; the invoice, if any, beside it in the
            // database, so that it is written and removed with its pre-alert in one transaction
            // and every instance on the same database reads it.
            uR"sql(CREATE TABLE prealertas (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                cliente_id INTEGER NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                tracking TEXT NOT NULL,
                tienda TEXT NOT NULL,
                valor REAL NOT NULL,
                descripcion TEXT NOT NULL,
                creado INTEGER NOT NULL,
                paquete_id INTEGER UNIQUE REFERENCES paquetes(id) ON DELETE SET NULL,
                UNIQUE (cliente_id, tracking)))sql"_s,
            uR"sql(CREATE TABLE facturas (
                prealerta_id INTEGER PRIMARY KEY REFERENCES prealertas(id) ON DELETE CASCADE,
                nombre TEXT NOT NULL,
                tipo TEXT NOT NULL,
                tamano INTEGER NOT NULL,
                sha256 BLOB NOT NULL,
                contenido BLOB NOT NULL))sql"_s,
        },
        // The e-mail's key (EmailKey), filled and made unique by fillEmailKeys(). The column's
        // own NOCASE uniqueness stays: addresses equal under it have the same key.
        {u"ALTER TABLE clientes ADD COLUMN email_clave TEXT"_s},
        packageRecords(),
        {
            // How many packages each customer has, kept by the database itself on every
            // insert, delete and change of customer, whoever writes: the dashboard asks it
            // before reading a big listing whole, and counting the rows took as long as a
            // seventh of reading them. A count that is off only makes that guess worse.
            uR"sql(CREATE TABLE paquetes_cuentas (
                cliente_id INTEGER PRIMARY KEY REFERENCES clientes(id) ON DELETE CASCADE,
                paquetes INTEGER NOT NULL))sql"_s,
            u"INSERT INTO paquetes_cuentas (cliente_id, paquetes) "
            "SELECT cliente_id, COUNT(*) FROM paquetes GROUP BY cliente_id"_s,
            u"CREATE TRIGGER paquetes_cuenta_alta AFTER INSERT ON paquetes BEGIN "
            "INSERT INTO paquetes_cuentas (cliente_id, paquetes) VALUES (NEW.cliente_id, 1) "
            "ON CONFLICT (cliente_id) DO UPDATE SET paquetes = paquetes + 1; END"_s,
            u"CREATE TRIGGER paquetes_cuenta_baja AFTER DELETE ON paquetes BEGIN "
            "UPDATE paquetes_cuentas SET paquetes = paquetes - 1 "
            "WHERE cliente_id = OLD.cliente_id; END"_s,
            u"CREATE TRIGGER paquetes_cuenta_cambio AFTER UPDATE OF cliente_id ON paquetes "
            "WHEN NEW.cliente_id IS NOT OLD.cliente_id BEGIN "
            "UPDATE paquetes_cuentas SET paquetes = paquetes - 1 "
            "WHERE cliente_id = OLD.cliente_id; "
            "INSERT INTO paquetes_cuentas (cliente_id, paquetes) VALUES (NEW.cliente_id, 1) "
            "ON CONFLICT (cliente_id) DO UPDATE SET paquetes = paquetes + 1; END"_s,
        },
        packageMonths(),
    };
    return steps;
}

} // namespace

// One use of a statement: binds by position (from 1), reads the current row's columns, and
// resets the statement when the use ends.
class SqliteStore::Use
{
public:
    explicit Use(sqlite3_stmt *statement)
        : m_statement(statement)
    {}
    ~Use()
    {
        if (m_statement) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    operator sqlite3_stmt *() const { return m_statement; }

    Use &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    Use &bind(int index, const QString &text)
    {
        if (text.isNull())
            return null(index);
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(m_statement, index, bytes.constData(), int(bytes.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Use &bindText(int index, QByteArrayView bytes)
    {
        sqlite3_bind_text(m_statement, index, bytes.data() ? bytes.data() : "", int(bytes.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Use &blob(int index, const QByteArray &bytes)
    {
        if (bytes.isNull())
            return null(index);
        sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Use &real(int index, double value)
    {
        sqlite3_bind_double(m_statement, index, value);
        return *this;
    }
    Use &null(int index)
    {
        sqlite3_bind_null(m_statement, index);
        return *this;
    }

    int step() { return sqlite3_step(m_statement); }
    bool done() { return step() == SQLITE_DONE; }

    // A column of the current row as the store's UTF-8 text, valid until the next step; empty
    // for NULL.
    QByteArrayView view(int column) const
    {
        const auto *bytes
            = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QByteArrayView(bytes ? bytes : "", sqlite3_column_bytes(m_statement, column));
    }
    QString text(int column) const { return QString::fromUtf8(view(column)); }
    QByteArray bytes(int column) const
    {
        const void *data = sqlite3_column_blob(m_statement, column);
        return data ? QByteArray(static_cast<const char *>(data),
                                 sqlite3_column_bytes(m_statement, column))
                    : QByteArray();
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    sqlite3_stmt *m_statement;
};

namespace {

// A transaction that rolls back unless committed. It takes the write lock at its start: one
// that read first and wrote later could not wait for another writer, only fail.
class Transaction
{
public:
    explicit Transaction(sqlite3 *connection)
        : m_connection(connection)
        , m_open(sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)
                 == SQLITE_OK)
    {}
    ~Transaction()
    {
        if (m_open)
            sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool isOpen() const { return m_open; }
    bool commit()
    {
        if (!m_open)
            return false;
        m_open = false;
        if (sqlite3_exec(m_connection, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

private:
    sqlite3 *m_connection;
    bool m_open;
};

std::string sql(std::string_view first, std::string_view table, std::string_view rest = {},
                std::string_view table2 = {}, std::string_view rest2 = {})
{
    std::string text;
    for (std::string_view part : {first, table, rest, table2, rest2})
        text.append(part);
    return text;
}

} // namespace

SqliteStore::SqliteStore(QString path)
    : m_path(std::move(path))
    , m_serial(qint64(++connectionCounter))
{}

SqliteStore::~SqliteStore()
{
    for (const auto &[text, statement] : m_statements)
        sqlite3_finalize(statement);
    if (m_connection)
        sqlite3_close(m_connection);
    if (m_qtConnection.isValid()) {
        m_qtConnection.close();
        m_qtConnection = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_qtConnectionName);
    }
}

void SqliteStore::configureLibrary()
{
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

bool SqliteStore::open(QString *error)
{
    if (!QFile::exists(m_path)) {
        // Another process or thread may create it at the same moment; then its file is used.
        QFile file(m_path);
        const bool created = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (created ? !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                    : !QFile::exists(m_path)) {
            *error = u"no se pudo crear el archivo de la base de datos"_s;
            return false;
        }
    }
    // No connection is ever used by two threads, so none takes a lock of its own on every
    // call (SQLite's multi-thread mode, for this connection only).
    const int opened = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_connection,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        *error = u"no se pudo abrir la base de datos: "_s
                 + QString::fromUtf8(m_connection ? sqlite3_errmsg(m_connection)
                                                  : sqlite3_errstr(opened));
        return false;
    }
    sqlite3_extended_result_codes(m_connection, 1);
    // Writers of other threads or processes wait their turn instead of failing.
    sqlite3_busy_timeout(m_connection, busyTimeoutMs);
    return configure(error) && migrate(error);
}

bool SqliteStore::configure(QString *error)
{
    // The switch to WAL (once, on a new file; it is then kept in the file) needs the file to
    // itself and does not wait for the busy time-out, so connections opened at the same moment
    // take turns here.
    bool wal = false;
    for (QElapsedTimer waited; !wal && (!waited.isValid() || waited.elapsed() < busyTimeoutMs);) {
        if (!waited.isValid())
            waited.start();
        else
            QThread::msleep(5);
        sqlite3_stmt *raw = nullptr;
        int code = sqlite3_prepare_v2(m_connection, "PRAGMA journal_mode=WAL", -1, &raw, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(raw);
            wal = code == SQLITE_ROW
                  && qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)), "wal")
                         == 0;
        }
        sqlite3_finalize(raw);
        // SQLITE_BUSY and its extended codes have 5 in the low byte.
        const bool busy = !wal && (code & 0xff) == SQLITE_BUSY;
        if (!wal && !busy)
            break;
    }
    if (!wal) {
        *error = u"la base de datos no admite el modo WAL"_s;
        return false;
    }
    if (!exec("PRAGMA synchronous=FULL") || !exec("PRAGMA foreign_keys=ON")) {
        *error = u"no se pudo configurar la base de datos"_s;
        return false;
    }
    return true;
}

bool SqliteStore::exec(const char *text)
{
    return sqlite3_exec(m_connection, text, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int SqliteStore::userVersion()
{
    if (!m_connection)
        return -1;
    Use query(statement("PRAGMA user_version"));
    if (!query || query.step() != SQLITE_ROW)
        return -1;
    return int(query.integer(0));
}

bool SqliteStore::migrate(QString *error)
{
    const QList<QStringList> &steps = migrations();
    Q_ASSERT(steps.size() == schemaVersion);
    // One step per transaction, with the write lock from the start: a second process waits
    // here and then reads the version the first one left, instead of failing halfway through.
    for (;;) {
        if (!exec("BEGIN IMMEDIATE")) {
            *error = u"no se pudo leer el esquema de la base de datos"_s;
            exec("ROLLBACK");
            return false;
        }
        const int current = userVersion();
        if (current < 0 || current > schemaVersion) {
            exec("ROLLBACK");
            *error = current < 0 ? u"no se pudo leer el esquema de la base de datos"_s
                                 : u"la base de datos es de una versión más nueva del servicio"_s;
            return false;
        }
        if (current == schemaVersion)
            return exec("COMMIT");
        bool ok = true;
        for (const QString &step : steps[current]) {
            if (ok)
                ok = exec(step.toUtf8().constData());
        }
        QString refusal;
        if (ok && current + 1 == emailKeyVersion)
            ok = fillEmailKeys(&refusal);
        // PRAGMA takes no bound values; the number is the code's own.
        if (!ok || !exec(("PRAGMA user_version = " + QByteArray::number(current + 1)).constData())
            || !exec("COMMIT")) {
            exec("ROLLBACK");
            *error = refusal.isEmpty() ? u"no se pudo actualizar el esquema de la base de datos"_s
                                       : refusal;
            return false;
        }
    }
}

bool SqliteStore::fillEmailKeys(QString *refusal)
{
    QList<std::pair<qint64, QString>> customers;
    {
        Use query(statement("SELECT id, email FROM clientes ORDER BY id"));
        if (!query)
            return false;
        int step = SQLITE_ROW;
        while ((step = query.step()) == SQLITE_ROW)
            customers.append({query.integer(0), query.text(1)});
        if (step != SQLITE_DONE)
            return false;
    }
    // Two customers of one address are never merged or dropped here: only a person can tell
    // which account is whose.
    *refusal = emailKeyCollisions(customers);
    if (!refusal->isEmpty())
        return false;
    for (const auto &[id, email] : customers) {
        Use fill(statement("UPDATE clientes SET email_clave = ? WHERE id = ?"));
        if (!fill || !fill.bind(1, EmailKey::of(email)).bind(2, id).done())
            return false;
    }
    return exec("CREATE UNIQUE INDEX clientes_email_clave ON clientes(email_clave)");
}

QSqlDatabase &SqliteStore::connection()
{
    if (!m_qtConnection.isValid()) {
        m_qtConnectionName = u"tarnovela-service-sqlite-test-"_s + QString::number(m_serial);
        m_qtConnection = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_qtConnectionName);
        m_qtConnection.setDatabaseName(m_path);
        m_qtConnection.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s
                                         + QString::number(busyTimeoutMs));
        if (m_qtConnection.open()) {
            QSqlQuery query(m_qtConnection);
            query.exec(u"PRAGMA synchronous=FULL"_s);
            query.exec(u"PRAGMA foreign_keys=ON"_s);
        }
    }
    return m_qtConnection;
}

sqlite3_stmt *SqliteStore::statement(std::string_view text)
{
    if (!m_connection)
        return nullptr;
    auto found = m_statements.find(text);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v3(m_connection, text.data(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &prepared, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return nullptr;
    }
    m_statements.emplace(std::string(text), prepared);
    return prepared;
}

bool SqliteStore::isUniqueViolation() const
{
    // SQLITE_CONSTRAINT and its extended codes all have 19 in the low byte.
    return (sqlite3_extended_errcode(m_connection) & 0xff) == SQLITE_CONSTRAINT;
}

Lookup<StoreRecords::Customer> SqliteStore::customerWhere(std::string_view condition, qint64 id,
                                                          const QString *email)
{
    // The condition is one of the fixed ones of the callers below; the value is bound.
    Use query(statement(sql("SELECT id, nombre, email, password_hash, casillero FROM clientes "
                            "WHERE ",
                            condition)));
    if (!query)
        return Lookup<Customer>::failure();
    if (email)
        query.bind(1, *email);
    else
        query.bind(1, id);
    if (const int step = query.step(); step != SQLITE_ROW)
        return step == SQLITE_DONE ? Lookup<Customer>() : Lookup<Customer>::failure();
    Customer customer;
    customer.id = query.integer(0);
    customer.nombre = query.text(1);
    customer.email = query.text(2);
    customer.passwordHash = query.view(3).toByteArray();
    customer.casillero = query.text(4);
    return customer;
}

Lookup<StoreRecords::Customer> SqliteStore::customerByEmail(const QString &email)
{
    const QString key = EmailKey::of(email);
    return customerWhere("email_clave = ?", 0, &key);
}

Lookup<StoreRecords::Customer> SqliteStore::customerById(qint64 id)
{
    return customerWhere("id = ?", id, nullptr);
}

StoreRecords::Outcome SqliteStore::createCustomer(const NewCustomer &customer, qint64 *id)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return Outcome::Failed;
    qint64 newId = 0;
    {
        Use insert(statement("INSERT INTO clientes (nombre, email, email_clave, password_hash, "
                             "direccion, ciudad) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"));
        if (!insert)
            return Outcome::Failed;
        insert.bind(1, customer.nombre).bind(2, customer.email);
        insert.bind(3, EmailKey::of(customer.email)).bindText(4, customer.passwordHash);
        insert.bind(5, customer.direccion).bind(6, customer.ciudad);
        if (insert.step() != SQLITE_ROW)
            return isUniqueViolation() ? Outcome::Conflict : Outcome::Failed;
        newId = insert.integer(0);
        if (!insert.done())
            return Outcome::Failed;
    }
    Use code(statement("UPDATE clientes SET casillero = ? WHERE id = ?"));
    if (!code || !code.bind(1, mailboxCode(newId)).bind(2, newId).done() || !transaction.commit())
        return Outcome::Failed;
    *id = newId;
    return Outcome::Ok;
}

bool SqliteStore::addToken(std::string_view table, qint64 customerId, const QByteArray &tokenHash,
                           qint64 expiresAt, int keep)
{
    // The table is "sesiones" or "dispositivos", named by the callers below.
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return false;
    {
        Use insert(statement(
            sql("INSERT INTO ", table, " (token_hash, cliente_id, expira) VALUES (?, ?, ?)")));
        if (!insert || !insert.blob(1, tokenHash).bind(2, customerId).bind(3, expiresAt).done())
            return false;
    }
    Use trim(statement(sql("DELETE FROM ", table,
                           " WHERE cliente_id = ?1 AND token_hash <> ?2 AND token_hash NOT IN ("
                           "SELECT token_hash FROM ",
                           table,
                           " WHERE cliente_id = ?1 AND token_hash <> ?2 "
                           "ORDER BY expira DESC LIMIT ?3)")));
    if (!trim || !trim.bind(1, customerId).blob(2, tokenHash).bind(3, qint64(keep - 1)).done())
        return false;
    return transaction.commit();
}

bool SqliteStore::addSession(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                             int keep)
{
    return addToken("sesiones", customerId, tokenHash, expiresAt, keep);
}

bool SqliteStore::addDevice(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                            int keep)
{
    return addToken("dispositivos", customerId, tokenHash, expiresAt, keep);
}

Lookup<qint64> SqliteStore::tokenCustomer(std::string_view table, const QByteArray &tokenHash,
                                          qint64 now)
{
    Use query(
        statement(sql("SELECT cliente_id FROM ", table, " WHERE token_hash = ? AND expira > ?")));
    if (!query)
        return Lookup<qint64>::failure();
    sqlite3_bind_blob(query, 1, tokenHash.constData(), int(tokenHash.size()), SQLITE_STATIC);
    query.bind(2, now);
    if (const int step = query.step(); step != SQLITE_ROW)
        return step == SQLITE_DONE ? Lookup<qint64>() : Lookup<qint64>::failure();
    return query.integer(0);
}

bool SqliteStore::endToken(std::string_view table, const QByteArray &tokenHash)
{
    Use query(statement(sql("DELETE FROM ", table, " WHERE token_hash = ?")));
    return query && query.blob(1, tokenHash).done();
}

Lookup<qint64> SqliteStore::deviceCustomer(const QByteArray &tokenHash, qint64 now)
{
    return tokenCustomer("dispositivos", tokenHash, now);
}

bool SqliteStore::endDevice(const QByteArray &tokenHash)
{
    return endToken("dispositivos", tokenHash);
}

Lookup<qint64> SqliteStore::sessionCustomer(const QByteArray &tokenHash, qint64 now)
{
    return tokenCustomer("sesiones", tokenHash, now);
}

bool SqliteStore::endSession(const QByteArray &tokenHash)
{
    return endToken("sesiones", tokenHash);
}

bool SqliteStore::purgeExpired(qint64 now)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return false;
    for (const char *text : {
             "DELETE FROM sesiones WHERE expira <= ?",
             "DELETE FROM dispositivos WHERE expira <= ?",
             "DELETE FROM recuperaciones WHERE usado <> 0 OR expira <= ?",
             // A mail whose link has run out is of no use to anyone, sent or not.
             "DELETE FROM outbox WHERE expira <= ?",
             "DELETE FROM cambios_correo WHERE expira <= ?",
         }) {
        Use query(statement(text));
        if (!query || !query.bind(1, now).done())
            return false;
    }
    return transaction.commit();
}

bool SqliteStore::beginRead()
{
    Use begin(statement("BEGIN"));
    return begin && begin.done();
}

void SqliteStore::endRead()
{
    Use commit(statement("COMMIT"));
    if (!commit || !commit.done())
        exec("ROLLBACK");
}

qint64 SqliteStore::packageCount(qint64 customerId)
{
    Use query(statement(
        "SELECT COALESCE((SELECT paquetes FROM paquetes_cuentas WHERE cliente_id = ?), 0)"));
    if (!query || query.bind(1, customerId).step() != SQLITE_ROW)
        return -1;
    return query.integer(0);
}

int SqliteStore::visitPackagesPage(qint64 customerId, PackageCursor *cursor, int limit,
                                   const PackageVisitor &visit)
{
    // Pages are read by key, not by offset, so each page costs the same and a package that
    // arrives meanwhile neither repeats nor hides another. Reset as soon as the page is read,
    // so no read stays open between pages.
    if (cursor->done)
        return 0;
    Use query(statement(
        cursor->started ? "SELECT registro, fecha_recibido, id FROM paquetes "
                          "WHERE cliente_id = ?1 AND (fecha_recibido, id) < (?2, ?3) "
                          "ORDER BY fecha_recibido DESC, id DESC LIMIT ?4"
                        : "SELECT registro, fecha_recibido, id FROM paquetes "
                          "WHERE cliente_id = ?1 ORDER BY fecha_recibido DESC, id DESC LIMIT ?4"));
    if (!query)
        return -1;
    query.bind(1, customerId);
    if (cursor->started)
        query.bind(2, cursor->fecha).bind(3, cursor->id);
    query.bind(4, qint64(limit));
    int count = 0;
    int step = SQLITE_ROW;
    while ((step = query.step()) == SQLITE_ROW) {
        // Only the last row of a full page says where the next page starts (a short page ends
        // the listing), so no other row's key is read.
        if (++count == limit) {
            cursor->fecha = query.text(1);
            cursor->id = query.integer(2);
            cursor->started = true;
        }
        if (const std::optional<PackageRow> row = packageRecord(query.view(0))) {
            visit(*row);
        } else if (!visitPackageColumns(query.integer(2), visit)) {
            step = SQLITE_ERROR;
            break;
        }
    }
    if (step != SQLITE_DONE)
        return -1;
    cursor->done = count < limit;
    return count;
}

bool SqliteStore::packageMonths(qint64 customerId, std::vector<PackageMonth> *months)
{
    months->clear();
    Use query(statement("SELECT mes, paquetes, version FROM paquetes_meses "
                        "WHERE cliente_id = ? ORDER BY mes DESC"));
    if (!query)
        return false;
    query.bind(1, customerId);
    int step = SQLITE_ROW;
    while ((step = query.step()) == SQLITE_ROW)
        months->push_back({query.view(0).toByteArray(), query.integer(1), query.integer(2)});
    return step == SQLITE_DONE;
}

int SqliteStore::visitPackagesOfMonth(qint64 customerId, QByteArrayView month,
                                      const PackageVisitor &visit)
{
    if (!isListedMonth(month))
        return -1;
    // The month's texts are one range of the listing's index (see monthEnd()).
    Use query(statement("SELECT registro, fecha_recibido, id FROM paquetes "
                        "WHERE cliente_id = ?1 AND fecha_recibido >= ?2 AND fecha_recibido < ?3 "
                        "ORDER BY fecha_recibido DESC, id DESC"));
    if (!query)
        return -1;
    const QByteArray end = monthEnd(month);
    query.bind(1, customerId).bindText(2, month).bindText(3, end);
    int count = 0;
    int step = SQLITE_ROW;
    while ((step = query.step()) == SQLITE_ROW) {
        ++count;
        if (const std::optional<PackageRow> row = packageRecord(query.view(0))) {
            visit(*row);
        } else if (!visitPackageColumns(query.integer(2), visit)) {
            step = SQLITE_ERROR;
            break;
        }
    }
    return step == SQLITE_DONE ? count : -1;
}

bool SqliteStore::visitPackageColumns(qint64 packageId, const PackageVisitor &visit)
{
    Use query(statement(
        "SELECT tracking, descripcion, estado, fecha_recibido FROM paquetes WHERE id = ?"));
    if (!query || query.bind(1, packageId).step() != SQLITE_ROW)
        return false;
    visit(PackageRow{false, query.view(0), query.view(1), query.view(2), query.view(3)});
    return true;
}

int SqliteStore::visitQuotesPage(qint64 customerId, QuoteCursor *cursor, int limit,
                                 const QuoteVisitor &visit)
{
    // By key, as the packages are, and reset once the page is read.
    Use query(statement(cursor->started
                            ? "SELECT tipo, origen, descripcion, marca, modelo, anio, estado, id "
                              "FROM cotizaciones WHERE cliente_id = ?1 AND id < ?2 "
                              "ORDER BY id DESC LIMIT ?3"
                            : "SELECT tipo, origen, descripcion, marca, modelo, anio, estado, id "
                              "FROM cotizaciones WHERE cliente_id = ?1 ORDER BY id DESC LIMIT ?3"));
    if (!query)
        return -1;
    query.bind(1, customerId).bind(3, qint64(limit));
    if (cursor->started)
        query.bind(2, cursor->id);
    int count = 0;
    int step = SQLITE_ROW;
    bool goOn = true;
    QByteArray vehicle;
    while (goOn && (step = query.step()) == SQLITE_ROW) {
        const bool isVehicle = query.view(0) == "auto";
        if (isVehicle)
            vehicle = describeQuote([&](int i) { return query.text(i); }).toUtf8();
        cursor->id = query.integer(7);
        cursor->started = true;
        ++count;
        goOn = visit(query.view(1), isVehicle ? QByteArrayView(vehicle) : query.view(2),
                     query.view(6));
    }
    if (goOn && step != SQLITE_DONE)
        return -1;
    cursor->done = goOn && count < limit;
    return count;
}

std::optional<StoreRecords::ReplyVersion> SqliteStore::replyVersion(qint64)
{
    // Commits of other connections change the data version, and changes made through this one
    // its change count; neither compares with another connection's.
    Use query(statement("PRAGMA data_version"));
    if (!query || query.step() != SQLITE_ROW)
        return std::nullopt;
    return ReplyVersion{m_serial, query.integer(0), sqlite3_total_changes64(m_connection)};
}

Lookup<qint64> SqliteStore::latestChange(qint64 customerId)
{
    Use query(statement("SELECT COALESCE(MAX(id), 0) FROM movimientos WHERE cliente_id = ?"));
    if (!query || query.bind(1, customerId).step() != SQLITE_ROW)
        return Lookup<qint64>::failure();
    return query.integer(0);
}

Lookup<QList<StoreRecords::Change>> SqliteStore::changesAfter(qint64 customerId, qint64 after,
                                                              int limit)
{
    Use query(statement("SELECT m.id, m.cotizacion_id, p.tracking, p.descripcion, c.tipo, "
                        "c.origen, c.descripcion, c.marca, c.modelo, c.anio, m.estado, m.momento "
                        "FROM movimientos m LEFT JOIN paquetes p ON p.id = m.paquete_id "
                        "LEFT JOIN cotizaciones c ON c.id = m.cotizacion_id "
                        "WHERE m.cliente_id = ? AND m.id > ? ORDER BY m.id LIMIT ?"));
    if (!query)
        return Lookup<QList<Change>>::failure();
    query.bind(1, customerId).bind(2, after).bind(3, qint64(limit));
    QList<Change> changes;
    int step = SQLITE_ROW;
    while ((step = query.step()) == SQLITE_ROW) {
        Change change;
        change.id = query.integer(0);
        change.cotizacionId = query.integer(1);
        if (change.cotizacionId == 0) {
            change.tracking = query.text(2);
            change.descripcion = query.text(3);
        } else {
            change.descripcion = describeQuote([&](int i) { return query.text(4 + i); });
        }
        change.estado = query.text(10);
        change.at = query.integer(11);
        changes.append(std::move(change));
    }
    if (step != SQLITE_DONE)
        return Lookup<QList<Change>>::failure();
    return changes;
}

QByteArray SqliteStore::avatar(qint64 customerId, bool *ok)
{
    Use query(statement("SELECT avatar FROM clientes WHERE id = ?"));
    *ok = bool(query);
    if (!*ok)
        return {};
    const int step = query.bind(1, customerId).step();
    *ok = step == SQLITE_ROW || step == SQLITE_DONE;
    return step == SQLITE_ROW ? query.bytes(0) : QByteArray();
}

std::optional<qint64> SqliteStore::addQuote(qint64 customerId, const Quote &quote)
{
    const bool vehicle = quote.tipo == u"auto"_s;
    Use query(statement("INSERT INTO cotizaciones (cliente_id, tipo, origen, destino, peso, "
                        "valor, descripcion, marca, modelo, anio) VALUES (?, ?, "
                        "COALESCE(?, ''), COALESCE(?, ''), ?, ?, COALESCE(?, ''), ?, ?, ?) "
                        "RETURNING id"));
    if (!query)
        return std::nullopt;
    query.bind(1, customerId).bind(2, quote.tipo).bind(3, quote.origen).bind(4, quote.destino);
    if (vehicle) {
        query.null(5).null(6);
        query.bind(8, quote.marca).bind(9, quote.modelo).bind(10, quote.anio);
    } else {
        query.real(5, quote.peso).real(6, quote.valor);
        query.null(8).null(9).null(10);
    }
    query.bind(7, quote.descripcion);
    if (query.step() != SQLITE_ROW)
        return std::nullopt;
    const qint64 id = query.integer(0);
    if (!query.done())
        return std::nullopt;
    return id;
}

StoreRecords::Outcome SqliteStore::updateProfile(qint64 customerId, const ProfileChange &change)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return Outcome::Failed;
    // The column name is one of the fixed names below, never outside text.
    const auto set = [&](std::string_view column, const auto &bindValue) {
        Use query(statement(sql("UPDATE clientes SET ", column, " = ? WHERE id = ?")));
        if (!query)
            return Outcome::Failed;
        bindValue(query);
        query.bind(2, customerId);
        if (query.done())
            return Outcome::Ok;
        return isUniqueViolation() ? Outcome::Conflict : Outcome::Failed;
    };
    Outcome outcome = Outcome::Ok;
    if (change.nombre)
        outcome = set("nombre", [&](Use &q) { q.bind(1, *change.nombre); });
    if (outcome == Outcome::Ok && change.email)
        outcome = set("email", [&](Use &q) { q.bind(1, *change.email); });
    if (outcome == Outcome::Ok && change.email)
        outcome = set("email_clave", [&](Use &q) { q.bind(1, EmailKey::of(*change.email)); });
    if (outcome == Outcome::Ok && change.avatar)
        outcome = set("avatar", [&](Use &q) { q.blob(1, *change.avatar); });
    if (outcome == Outcome::Ok && !transaction.commit())
        outcome = Outcome::Failed;
    return outcome;
}

bool SqliteStore::addPasswordReset(qint64 customerId, const QByteArray &tokenHash, qint64 expiresAt,
                                   const Mail &mail)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return false;
    {
        // A new request replaces any earlier link of the same customer.
        Use drop(statement("DELETE FROM recuperaciones WHERE cliente_id = ?"));
        if (!drop || !drop.bind(1, customerId).done())
            return false;
    }
    {
        Use insert(statement(
            "INSERT INTO recuperaciones (token_hash, cliente_id, expira) VALUES (?, ?, ?)"));
        if (!insert || !insert.blob(1, tokenHash).bind(2, customerId).bind(3, expiresAt).done())
            return false;
    }
    return queueMail(mail, expiresAt) && transaction.commit();
}

bool SqliteStore::queueMail(const Mail &mail, qint64 expiresAt)
{
    Use queue(
        statement("INSERT INTO outbox (destinatario, asunto, cuerpo, expira) VALUES (?, ?, ?, ?)"));
    return queue
           && queue.bind(1, mail.recipient)
                  .bind(2, mail.subject)
                  .bind(3, mail.body)
                  .bind(4, expiresAt)
                  .done();
}

bool SqliteStore::addEmailChange(qint64 customerId, const QString &newEmail,
                                 const QByteArray &approveHash, qint64 expiresAt, const Mail &mail)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return false;
    {
        Use replace(statement("INSERT OR REPLACE INTO cambios_correo (cliente_id, nuevo_email, "
                              "aprobar_hash, confirmar_hash, expira) VALUES (?, ?, ?, NULL, ?)"));
        if (!replace
            || !replace.bind(1, customerId)
                    .bind(2, newEmail)
                    .blob(3, approveHash)
                    .bind(4, expiresAt)
                    .done())
            return false;
    }
    return queueMail(mail, expiresAt) && transaction.commit();
}

std::optional<StoreRecords::EmailChange> SqliteStore::emailChange(const QByteArray &tokenHash,
                                                                  qint64 now, bool *ok)
{
    Use query(statement("SELECT cliente_id, nuevo_email, confirmar_hash = ?1 FROM cambios_correo "
                        "WHERE (aprobar_hash = ?1 AND confirmar_hash IS NULL "
                        "OR confirmar_hash = ?1) AND expira > ?2"));
    *ok = bool(query);
    if (!*ok)
        return std::nullopt;
    const int step = query.blob(1, tokenHash).bind(2, now).step();
    *ok = step == SQLITE_ROW || step == SQLITE_DONE;
    if (step != SQLITE_ROW)
        return std::nullopt;
    return EmailChange{query.integer(0), query.text(1), query.integer(2) != 0};
}

StoreRecords::Outcome SqliteStore::approveEmailChange(const QByteArray &approveHash, qint64 now,
                                                      const QByteArray &confirmHash,
                                                      const Mail &mail)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return Outcome::Failed;
    qint64 expiresAt = 0;
    {
        Use approve(statement("UPDATE cambios_correo SET confirmar_hash = ? "
                              "WHERE aprobar_hash = ? AND confirmar_hash IS NULL AND expira > ? "
                              "RETURNING expira"));
        if (!approve)
            return Outcome::Failed;
        const int step = approve.blob(1, confirmHash).blob(2, approveHash).bind(3, now).step();
        if (step == SQLITE_DONE)
            return Outcome::NotFound;
        if (step != SQLITE_ROW)
            return Outcome::Failed;
        expiresAt = approve.integer(0);
        if (!approve.done())
            return Outcome::Failed;
    }
    return queueMail(mail, expiresAt) && transaction.commit() ? Outcome::Ok : Outcome::Failed;
}

StoreRecords::Outcome SqliteStore::confirmEmailChange(const QByteArray &confirmHash, qint64 now)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return Outcome::Failed;
    qint64 customerId = 0;
    QString newEmail;
    {
        Use find(statement("SELECT cliente_id, nuevo_email FROM cambios_correo "
                           "WHERE confirmar_hash = ? AND expira > ?"));
        if (!find)
            return Outcome::Failed;
        const int step = find.blob(1, confirmHash).bind(2, now).step();
        if (step == SQLITE_DONE)
            return Outcome::NotFound;
        if (step != SQLITE_ROW)
            return Outcome::Failed;
        customerId = find.integer(0);
        newEmail = find.text(1);
    }
    {
        Use change(statement("UPDATE clientes SET email = ?, email_clave = ? WHERE id = ?"));
        if (!change)
            return Outcome::Failed;
        if (!change.bind(1, newEmail).bind(2, EmailKey::of(newEmail)).bind(3, customerId).done())
            return isUniqueViolation() ? Outcome::Conflict : Outcome::Failed;
    }
    // Whoever was signed in, and every link mailed before, belonged to the old address.
    if (!endSessionsAndLinks(customerId))
        return Outcome::Failed;
    return transaction.commit() ? Outcome::Ok : Outcome::Failed;
}

StoreRecords::Outcome SqliteStore::passwordResetPending(const QByteArray &tokenHash, qint64 now)
{
    Use query(statement("SELECT 1 FROM recuperaciones "
                        "WHERE token_hash = ? AND usado = 0 AND expira > ?"));
    if (!query)
        return Outcome::Failed;
    const int step = query.blob(1, tokenHash).bind(2, now).step();
    if (step == SQLITE_ROW)
        return Outcome::Ok;
    return step == SQLITE_DONE ? Outcome::NotFound : Outcome::Failed;
}

StoreRecords::Outcome SqliteStore::consumePasswordReset(const QByteArray &tokenHash, qint64 now,
                                                        const QByteArray &passwordHash)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return Outcome::Failed;
    qint64 customerId = 0;
    {
        Use find(statement("SELECT cliente_id FROM recuperaciones "
                           "WHERE token_hash = ? AND usado = 0 AND expira > ?"));
        if (!find)
            return Outcome::Failed;
        const int step = find.blob(1, tokenHash).bind(2, now).step();
        if (step == SQLITE_DONE)
            return Outcome::NotFound;
        if (step != SQLITE_ROW)
            return Outcome::Failed;
        customerId = find.integer(0);
    }
    Use password(statement("UPDATE clientes SET password_hash = ? WHERE id = ?"));
    if (!password || !password.bindText(1, passwordHash).bind(2, customerId).done())
        return Outcome::Failed;
    if (!endSessionsAndLinks(customerId) || !transaction.commit())
        return Outcome::Failed;
    return Outcome::Ok;
}

bool SqliteStore::endSessionsAndLinks(qint64 customerId)
{
    for (const char *text : {
             "DELETE FROM sesiones WHERE cliente_id = ?",
             "UPDATE recuperaciones SET usado = 1 WHERE cliente_id = ?",
             "DELETE FROM cambios_correo WHERE cliente_id = ?",
         }) {
        Use query(statement(text));
        if (!query || !query.bind(1, customerId).done())
            return false;
    }
    return true;
}

bool SqliteStore::addMovement(std::string_view column, qint64 customerId, qint64 id,
                              const QString &estado, qint64 at)
{
    // The column is "paquete_id" or "cotizacion_id", named by the callers.
    Use insert(statement(sql("INSERT INTO movimientos (cliente_id, ", column,
                             ", estado, momento) VALUES (?, ?, ?, ?)")));
    return insert && insert.bind(1, customerId).bind(2, id).bind(3, estado).bind(4, at).done();
}

StoreRecords::Outcome SqliteStore::receivePackage(const QString &email, const QString &tracking,
                                                  const QString &descripcion, const QString &estado,
                                                  const QString &fecha, qint64 at, bool *prealerted)
{
    *prealerted = false;
    const auto customer = customerByEmail(email);
    if (!customer)
        return customer.failed() ? Outcome::Failed : Outcome::NotFound;
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return Outcome::Failed;
    qint64 packageId = 0;
    {
        Use query(statement("INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                            "fecha_recibido) VALUES (?, ?, COALESCE(?, ''), ?, ?) RETURNING id"));
        if (!query)
            return Outcome::Failed;
        query.bind(1, customer->id).bind(2, tracking).bind(3, descripcion).bind(4, estado);
        if (query.bind(5, fecha).step() != SQLITE_ROW)
            return isUniqueViolation() ? Outcome::Conflict : Outcome::Failed;
        packageId = query.integer(0);
        if (!query.done())
            return Outcome::Failed;
    }
    if (!addMovement("paquete_id", customer->id, packageId, estado, at))
        return Outcome::Failed;
    {
        Use link(statement("UPDATE prealertas SET paquete_id = ? "
                           "WHERE cliente_id = ? AND tracking = ? AND paquete_id IS NULL"));
        if (!link
            || !link.bind(1, packageId).bind(2, customer->id).bind(3, trackingKey(tracking)).done())
            return Outcome::Failed;
    }
    const bool linked = sqlite3_changes64(m_connection) > 0;
    if (!transaction.commit())
        return Outcome::Failed;
    *prealerted = linked;
    return Outcome::Ok;
}

StoreRecords::Outcome SqliteStore::changeState(std::string_view table, std::string_view column,
                                               const QString &estado, qint64 at,
                                               const QString *tracking, qint64 id)
{
    // The table and column are the fixed names of the two callers below.
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return Outcome::Failed;
    const auto bindKey = [&](Use &query, int index) {
        if (tracking)
            query.bind(index, *tracking);
        else
            query.bind(index, id);
    };
    std::string_view key = tracking ? std::string_view("tracking") : std::string_view("id");
    qint64 rowId = 0;
    qint64 customerId = 0;
    {
        Use update(statement(sql("UPDATE ", table, " SET estado = ?1 WHERE ", key,
                                 " = ?2 AND estado IS NOT ?1 RETURNING id, cliente_id")));
        if (!update)
            return Outcome::Failed;
        update.bind(1, estado);
        bindKey(update, 2);
        const int step = update.step();
        if (step == SQLITE_DONE) {
            // Unchanged, or not there at all.
            Use find(statement(sql("SELECT 1 FROM ", table, " WHERE ", key, " = ?")));
            if (!find)
                return Outcome::Failed;
            bindKey(find, 1);
            const int found = find.step();
            if (found == SQLITE_ROW)
                return Outcome::Ok;
            return found == SQLITE_DONE ? Outcome::NotFound : Outcome::Failed;
        }
        if (step != SQLITE_ROW)
            return Outcome::Failed;
        rowId = update.integer(0);
        customerId = update.integer(1);
        if (!update.done())
            return Outcome::Failed;
    }
    if (!addMovement(column, customerId, rowId, estado, at) || !transaction.commit())
        return Outcome::Failed;
    return Outcome::Ok;
}

StoreRecords::Outcome SqliteStore::setPackageState(const QString &tracking, const QString &estado,
                                                   qint64 at)
{
    return changeState("paquetes", "paquete_id", estado, at, &tracking, 0);
}

StoreRecords::Outcome SqliteStore::setQuoteState(qint64 quoteId, const QString &estado, qint64 at)
{
    return changeState("cotizaciones", "cotizacion_id", estado, at, nullptr, quoteId);
}

StoreRecords::Outcome SqliteStore::addPrealert(qint64 customerId, const NewPrealert &prealert)
{
    const QString key = trackingKey(prealert.tracking);
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return Outcome::Failed;
    // The customer's own package of that number, if it came first.
    std::optional<qint64> packageId;
    {
        Use find(statement("SELECT id FROM paquetes "
                           "WHERE cliente_id = ? AND upper(replace(tracking, ' ', '')) = ?"));
        if (!find)
            return Outcome::Failed;
        const int step = find.bind(1, customerId).bind(2, key).step();
        if (step == SQLITE_ROW)
            packageId = find.integer(0);
        else if (step != SQLITE_DONE)
            return Outcome::Failed;
    }
    qint64 prealertId = 0;
    {
        // A pending pre-alert of the same number is replaced, invoice and all; one whose
        // package arrived stays as it was.
        Use upsert(statement(
            "INSERT INTO prealertas (cliente_id, tracking, tienda, valor, descripcion, creado, "
            "paquete_id) VALUES (?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (cliente_id, tracking) DO UPDATE SET tienda = excluded.tienda, "
            "valor = excluded.valor, descripcion = excluded.descripcion, "
            "creado = excluded.creado, paquete_id = excluded.paquete_id "
            "WHERE prealertas.paquete_id IS NULL RETURNING id"));
        if (!upsert)
            return Outcome::Failed;
        upsert.bind(1, customerId).bind(2, key).bind(3, prealert.tienda);
        upsert.real(4, prealert.valor).bind(5, prealert.descripcion).bind(6, prealert.at);
        if (packageId)
            upsert.bind(7, *packageId);
        else
            upsert.null(7);
        const int step = upsert.step();
        if (step == SQLITE_DONE)
            return Outcome::Conflict;
        if (step != SQLITE_ROW)
            return Outcome::Failed;
        prealertId = upsert.integer(0);
        if (!upsert.done())
            return Outcome::Failed;
    }
    {
        Use drop(statement("DELETE FROM facturas WHERE prealerta_id = ?"));
        if (!drop || !drop.bind(1, prealertId).done())
            return Outcome::Failed;
    }
    if (prealert.factura) {
        const Invoice &invoice = *prealert.factura;
        Use insert(statement("INSERT INTO facturas (prealerta_id, nombre, tipo, tamano, sha256, "
                             "contenido) VALUES (?, ?, ?, ?, ?, ?)"));
        if (!insert)
            return Outcome::Failed;
        insert.bind(1, prealertId).bind(2, invoice.nombre).bind(3, invoice.tipo);
        insert.bind(4, qint64(invoice.contenido.size()));
        insert.blob(5, QCryptographicHash::hash(invoice.contenido, QCryptographicHash::Sha256));
        if (!insert.blob(6, invoice.contenido).done())
            return Outcome::Failed;
    }
    return transaction.commit() ? Outcome::Ok : Outcome::Failed;
}

StoreRecords::Outcome SqliteStore::packageDetail(qint64 customerId, const QString &tracking,
                                                 PackageDetail *detail)
{
    // One read transaction, so the history belongs to the package as read.
    const bool scoped = beginRead();
    const auto outcome = [&] {
        qint64 packageId = 0;
        {
            Use query(statement(
                "SELECT p.id, p.tracking, p.descripcion, p.estado, p.fecha_recibido, "
                "a.id IS NOT NULL, f.nombre FROM paquetes p "
                "LEFT JOIN prealertas a ON a.paquete_id = p.id AND a.cliente_id = p.cliente_id "
                "LEFT JOIN facturas f ON f.prealerta_id = a.id "
                "WHERE p.cliente_id = ? AND p.tracking = ?"));
            if (!query)
                return Outcome::Failed;
            const int step = query.bind(1, customerId).bind(2, tracking).step();
            if (step == SQLITE_DONE)
                return Outcome::NotFound;
            if (step != SQLITE_ROW)
                return Outcome::Failed;
            packageId = query.integer(0);
            detail->tracking = query.text(1);
            detail->descripcion = query.text(2);
            detail->estado = query.text(3);
            detail->fechaRecibido = query.text(4);
            detail->prealerta = query.integer(5) != 0;
            if (sqlite3_column_type(query, 6) != SQLITE_NULL)
                detail->facturaNombre = query.text(6);
        }
        Use history(statement("SELECT estado, momento FROM movimientos WHERE paquete_id = ? "
                              "ORDER BY momento DESC, id DESC"));
        if (!history)
            return Outcome::Failed;
        history.bind(1, packageId);
        int step = SQLITE_ROW;
        while ((step = history.step()) == SQLITE_ROW)
            detail->historial.append({history.text(0), history.integer(1)});
        return step == SQLITE_DONE ? Outcome::Ok : Outcome::Failed;
    }();
    if (scoped)
        endRead();
    return outcome;
}

QList<StoreRecords::PrealertEntry> SqliteStore::allPrealerts(bool *ok)
{
    QList<PrealertEntry> list;
    Use query(statement("SELECT a.id, c.email, a.tracking, a.tienda, a.valor, a.descripcion, "
                        "a.creado, a.paquete_id IS NOT NULL, f.nombre, f.tipo, f.tamano "
                        "FROM prealertas a JOIN clientes c ON c.id = a.cliente_id "
                        "LEFT JOIN facturas f ON f.prealerta_id = a.id ORDER BY a.id"));
    *ok = bool(query);
    int step = SQLITE_DONE;
    while (*ok && (step = query.step()) == SQLITE_ROW) {
        list.append({query.integer(0), query.text(1), query.text(2), query.text(3),
                     sqlite3_column_double(query, 4), query.text(5), query.integer(6),
                     query.integer(7) != 0, query.text(8), query.text(9), query.integer(10)});
    }
    *ok = *ok && step == SQLITE_DONE;
    return list;
}

StoreRecords::Outcome SqliteStore::invoice(qint64 prealertId, StoredInvoice *invoice)
{
    Use query(statement("SELECT f.nombre, f.tipo, f.contenido, f.sha256, c.email, a.tracking "
                        "FROM facturas f JOIN prealertas a ON a.id = f.prealerta_id "
                        "JOIN clientes c ON c.id = a.cliente_id WHERE f.prealerta_id = ?"));
    if (!query)
        return Outcome::Failed;
    const int step = query.bind(1, prealertId).step();
    if (step == SQLITE_DONE)
        return Outcome::NotFound;
    if (step != SQLITE_ROW)
        return Outcome::Failed;
    invoice->factura = {query.text(0), query.text(1), query.bytes(2)};
    invoice->sha256 = query.bytes(3);
    invoice->email = query.text(4);
    invoice->tracking = query.text(5);
    return Outcome::Ok;
}

QList<StoreRecords::Mail> SqliteStore::outbox(bool *ok)
{
    QList<Mail> mails;
    Use query(statement("SELECT id, destinatario, asunto, cuerpo, creado FROM outbox "
                        "WHERE enviado IS NULL ORDER BY id"));
    *ok = bool(query);
    int step = SQLITE_DONE;
    while (*ok && (step = query.step()) == SQLITE_ROW)
        mails.append(
            {query.integer(0), query.text(1), query.text(2), query.text(3), query.text(4)});
    *ok = *ok && step == SQLITE_DONE;
    return mails;
}

QList<StoreRecords::Mail> SqliteStore::claimMail(qint64 now, qint64 claimUntil, int limit, bool *ok)
{
    QList<Mail> mails;
    // One statement under SQLite's write lock: no other connection claims the same rows.
    Use query(statement("UPDATE outbox SET reservado = ?1 WHERE id IN (SELECT id FROM outbox "
                        "WHERE enviado IS NULL AND proximo <= ?2 AND reservado <= ?2 "
                        "ORDER BY id LIMIT ?3) "
                        "RETURNING id, destinatario, asunto, cuerpo, creado, intentos"));
    *ok = bool(query);
    if (!*ok)
        return mails;
    query.bind(1, claimUntil).bind(2, now).bind(3, qint64(limit));
    int step = SQLITE_DONE;
    while ((step = query.step()) == SQLITE_ROW)
        mails.append({query.integer(0), query.text(1), query.text(2), query.text(3), query.text(4),
                      int(query.integer(5))});
    *ok = step == SQLITE_DONE;
    std::sort(mails.begin(), mails.end(), [](const Mail &a, const Mail &b) { return a.id < b.id; });
    return mails;
}

bool SqliteStore::mailSent(qint64 id, qint64 now)
{
    Use query(statement("UPDATE outbox SET enviado = ?, reservado = 0 WHERE id = ?"));
    return query && query.bind(1, now).bind(2, id).done();
}

bool SqliteStore::retryMail(qint64 id, qint64 at)
{
    Use query(statement("UPDATE outbox SET intentos = intentos + 1, proximo = ?, reservado = 0 "
                        "WHERE id = ? AND enviado IS NULL"));
    return query && query.bind(1, at).bind(2, id).done();
}

QList<StoreRecords::QuoteEntry> SqliteStore::allQuotes(bool *ok)
{
    QList<QuoteEntry> list;
    Use query(statement("SELECT q.tipo, q.origen, q.descripcion, q.marca, q.modelo, q.anio, "
                        "q.estado, q.id, c.email FROM cotizaciones q "
                        "JOIN clientes c ON c.id = q.cliente_id ORDER BY q.id"));
    *ok = bool(query);
    int step = SQLITE_DONE;
    while (*ok && (step = query.step()) == SQLITE_ROW) {
        const auto column = [&](int i) {
            return query.text(i);
        };
        list.append(
            {query.integer(7), query.text(8), query.text(0), query.text(6), describeQuote(column)});
    }
    *ok = *ok && step == SQLITE_DONE;
    return list;
}

bool SqliteStore::insertAttempt(const QString &scope, const QString &key, qint64 nowMs,
                                qint64 windowStartMs)
{
    {
        Use forget(
            statement("DELETE FROM intentos WHERE ambito = ? AND clave = ? AND momento < ?"));
        if (!forget || !forget.bind(1, scope).bind(2, key).bind(3, windowStartMs).done())
            return false;
    }
    Use insert(statement("INSERT INTO intentos (ambito, clave, momento) VALUES (?, ?, ?)"));
    return insert && insert.bind(1, scope).bind(2, key).bind(3, nowMs).done();
}

std::optional<int> SqliteStore::recordAttempt(const QString &scope, const QString &key,
                                              qint64 nowMs, qint64 windowStartMs)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen() || !holdKey(scope, key)
        || !insertAttempt(scope, key, nowMs, windowStartMs))
        return std::nullopt;
    const std::optional<int> count = attemptsSince(scope, key, windowStartMs);
    if (!count || !transaction.commit())
        return std::nullopt;
    return count;
}

std::optional<qint64> SqliteStore::holdKey(const QString &scope, const QString &key)
{
    // Writing the key's lock row holds it until the end of the transaction, so attempts at the
    // same key, on any connection, are counted one after another.
    Use hold(statement("INSERT INTO bloqueos (ambito, clave, hasta) VALUES (?, ?, 0) "
                       "ON CONFLICT (ambito, clave) DO UPDATE SET hasta = bloqueos.hasta "
                       "RETURNING hasta"));
    if (!hold || hold.bind(1, scope).bind(2, key).step() != SQLITE_ROW)
        return std::nullopt;
    const qint64 until = hold.integer(0);
    if (!hold.done())
        return std::nullopt;
    return until;
}

std::optional<bool> SqliteStore::admitAttempt(const QString &scope, const QString &key,
                                              qint64 nowMs, qint64 windowStartMs,
                                              const std::function<qint64(int)> &lockFor)
{
    Transaction transaction(m_connection);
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

std::optional<int> SqliteStore::attemptsSince(const QString &scope, const QString &key,
                                              qint64 windowStartMs)
{
    Use query(
        statement("SELECT COUNT(*) FROM intentos WHERE ambito = ? AND clave = ? AND momento >= ?"));
    if (!query || query.bind(1, scope).bind(2, key).bind(3, windowStartMs).step() != SQLITE_ROW)
        return std::nullopt;
    return int(query.integer(0));
}

std::optional<qint64> SqliteStore::lockedUntil(const QString &scope, const QString &key)
{
    Use query(statement("SELECT hasta FROM bloqueos WHERE ambito = ? AND clave = ?"));
    if (!query)
        return std::nullopt;
    const int step = query.bind(1, scope).bind(2, key).step();
    if (step == SQLITE_ROW)
        return query.integer(0);
    return step == SQLITE_DONE ? std::optional<qint64>(0) : std::nullopt;
}

bool SqliteStore::lock(const QString &scope, const QString &key, qint64 untilMs)
{
    // A lock only ever grows: of two instances that lock at once, the longer lock stands.
    Use query(statement("INSERT INTO bloqueos (ambito, clave, hasta) VALUES (?, ?, ?) "
                        "ON CONFLICT (ambito, clave) DO UPDATE SET hasta = excluded.hasta "
                        "WHERE excluded.hasta > bloqueos.hasta"));
    return query && query.bind(1, scope).bind(2, key).bind(3, untilMs).done();
}

bool SqliteStore::clearAttempts(const QString &scope, const QString &key)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return false;
    for (const char *text : {"DELETE FROM intentos WHERE ambito = ? AND clave = ?",
                             "DELETE FROM bloqueos WHERE ambito = ? AND clave = ?"}) {
        Use query(statement(text));
        if (!query || !query.bind(1, scope).bind(2, key).done())
            return false;
    }
    return transaction.commit();
}

bool SqliteStore::purgeAttempts(const QString &scope, qint64 beforeMs)
{
    Transaction transaction(m_connection);
    if (!transaction.isOpen())
        return false;
    for (const char *text : {"DELETE FROM intentos WHERE ambito = ? AND momento < ?",
                             "DELETE FROM bloqueos WHERE ambito = ? AND hasta < ?"}) {
        Use query(statement(text));
        if (!query || !query.bind(1, scope).bind(2, beforeMs).done())
            return false;
    }
    return transaction.commit();
}
