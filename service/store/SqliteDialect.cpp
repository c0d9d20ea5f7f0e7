#include "store/SqliteDialect.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int busyTimeoutMs = 5000;
}

SqliteDialect::SqliteDialect(QString path)
    : m_path(std::move(path))
{}

bool SqliteDialect::prepare(const QString &connectionName, QSqlDatabase *db, QString *error)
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
    *db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName);
    db->setDatabaseName(m_path);
    // Writers of other threads or processes wait their turn instead of failing.
    db->setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s + QString::number(busyTimeoutMs));
    return true;
}

bool SqliteDialect::configure(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    // The switch to WAL (once, on a new file; it is then kept in the file) needs the file to
    // itself and does not wait for the busy time-out, so connections opened at the same moment
    // take turns here.
    bool wal = false;
    for (QElapsedTimer waited; !wal && (!waited.isValid() || waited.elapsed() < busyTimeoutMs);) {
        if (!waited.isValid())
            waited.start();
        else
            QThread::msleep(5);
        wal = query.exec(u"PRAGMA journal_mode=WAL"_s) && query.next()
              && query.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) == 0;
        // SQLITE_BUSY and its extended codes have 5 in the low byte.
        const bool busy = !wal && (query.lastError().nativeErrorCode().toInt() & 0xff) == 5;
        query.finish();
        if (!wal && !busy)
            break;
    }
    if (!wal) {
        *error = u"la base de datos no admite el modo WAL"_s;
        return false;
    }
    if (!query.exec(u"PRAGMA synchronous=FULL"_s) || !query.exec(u"PRAGMA foreign_keys=ON"_s)) {
        *error = u"no se pudo configurar la base de datos"_s;
        return false;
    }
    return true;
}

bool SqliteDialect::connectionLost(const QSqlDatabase &) const
{
    return false; // a file does not go away under an open connection
}

const QList<QStringList> &SqliteDialect::migrations() const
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
    };
    return steps;
}

bool SqliteDialect::beginSchemaChange(QSqlDatabase &db)
{
    // The write lock from the start: a second process waits here and then reads the version
    // the first one left, instead of failing halfway through a step.
    QSqlQuery query(db);
    return query.exec(beginWrite());
}

int SqliteDialect::schemaVersion(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next())
        return -1;
    return query.value(0).toInt();
}

bool SqliteDialect::setSchemaVersion(QSqlDatabase &db, int version)
{
    // PRAGMA takes no bound values; the number is the code's own.
    QSqlQuery query(db);
    return query.exec(u"PRAGMA user_version = "_s + QString::number(version));
}

QString SqliteDialect::beginWrite() const
{
    return u"BEGIN IMMEDIATE"_s;
}

bool SqliteDialect::isUniqueViolation(const QSqlError &error) const
{
    // SQLITE_CONSTRAINT and its extended codes all have 19 in the low byte.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == 19;
}

QString SqliteDialect::emailEquals() const
{
    // The column's NOCASE collation makes the comparison, and its unique index serves it.
    return u"email = ?"_s;
}
