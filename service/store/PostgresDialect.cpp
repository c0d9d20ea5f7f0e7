#include "store/PostgresDialect.h"

#include "store/Store.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QVariant>

#include <libpq-fe.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Any constant shared by every instance: it names the lock that serialises migrations.
constexpr qint64 schemaLockKey = 0x74'6e'76'5f'73'63'68'65;

// A libpq connection parameter as Qt's driver passes it on: single-quoted, with quotes and
// backslashes escaped. The driver splits its options at ';', so a value holding one is refused.
std::optional<QString> connectOption(const QString &key, const QString &value)
{
    static const QRegularExpression keyPattern(u"^[a-z_]{1,64}$"_s);
    if (!keyPattern.match(key).hasMatch() || value.contains(u';'))
        return std::nullopt;
    QString quoted = value;
    quoted.replace(u'\\', u"\\\\"_s).replace(u'\'', u"\\'"_s);
    return key + u"='"_s + quoted + u'\'';
}

void ignoreNotice(void *, const char *) {}

// A package's record (StoreRecords::PackageRow) as an SQL expression over its columns: each a
// string literal escaped as DashboardJson escapes (the backslash and the quote with a
// backslash, line feed, carriage return and tab by letter, every other control character by
// its code, u00 and two hex digits after the backslash, everything else as it is), joined by
// chr(1). PostgreSQL's to_json() writes backspace and form feed by letter, and is not
// IMMUTABLE, which a generated column needs; replace() and chr() are. The backslash is chr(92),
// so the text means the same whatever the server's string settings. Text holds no NUL.
QString packageRecordSql()
{
    const auto code = [](int c) {
        return u"chr("_s + QString::number(c) + u')';
    };
    const QString backslash = code(92);
    QStringList literals;
    for (const QString &column :
         {u"tracking"_s, u"descripcion"_s, u"estado"_s, u"fecha_recibido"_s}) {
        QString text
            = u"replace(replace(%1, %2, %2 || %2), '\"', %2 || '\"')"_s.arg(column, backslash);
        for (int c = 1; c < 0x20; ++c) {
            const QString letter = c == '\n'   ? u"n"_s
                                   : c == '\r' ? u"r"_s
                                   : c == '\t' ? u"t"_s
                                               : u"u%1"_s.arg(c, 4, 16, QLatin1Char('0'));
            text = u"replace(%1, %2, %3 || '%4')"_s.arg(text, code(c), backslash, letter);
        }
        literals.append(u"'\"' || "_s + text + u" || '\"'"_s);
    }
    return literals.join(u" || chr(1) || "_s);
}

} // namespace

// Qt's driver hands the connection out under the name of its struct.
PGconn *PostgresDialect::handle(const QSqlDatabase &db)
{
    const QVariant value = db.driver() ? db.driver()->handle() : QVariant();
    if (!value.isValid()
        || (qstrcmp(value.typeName(), "PGconn*") != 0
            && qstrcmp(value.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(value.constData());
}

QStringList PostgresDialect::attemptTables()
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

bool PostgresDialect::isUrl(const QString &location)
{
    return location.startsWith(u"postgresql://"_s) || location.startsWith(u"postgres://"_s);
}

PostgresDialect::PostgresDialect(QString url)
    : m_url(std::move(url))
{}

bool PostgresDialect::prepare(const QString &connectionName, QSqlDatabase *db, QString *error)
{
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s)) {
        *error = u"falta el controlador PostgreSQL de Qt (paquete libqt6sql6-psql)"_s;
        return false;
    }
    const QUrl url(m_url, QUrl::StrictMode);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (!url.isValid() || path.contains(u'/') || !url.fragment().isEmpty()) {
        *error = u"la dirección de PostgreSQL no es válida"_s;
        return false;
    }
    QStringList options;
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        const auto option = connectOption(key, value);
        if (!option) {
            *error = u"la dirección de PostgreSQL tiene un parámetro no válido"_s;
            return false;
        }
        options.append(*option);
    }
    *db = QSqlDatabase::addDatabase(u"QPSQL"_s, connectionName);
    db->setHostName(url.host(QUrl::FullyDecoded));
    db->setPort(url.port(-1));
    db->setDatabaseName(path);
    db->setUserName(url.userName(QUrl::FullyDecoded));
    db->setPassword(url.password(QUrl::FullyDecoded));
    db->setConnectOptions(options.join(u';'));
    return true;
}

bool PostgresDialect::configure(QSqlDatabase &db, QString *error)
{
    // Stored times are whole seconds or milliseconds since the epoch; only the text columns
    // "creado" depend on a time zone, and they are written in UTC.
    // libpq prints the server's notices on stderr, the last words of a dropped connection
    // among them; the service prints nothing of its own accord.
    if (PGconn *connection = handle(db))
        PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
    QSqlQuery query(db);
    if (!query.exec(u"SET TIME ZONE 'UTC'; SET client_min_messages = warning"_s)) {
        *error = u"no se pudo configurar la base de datos"_s;
        return false;
    }
    return true;
}

bool PostgresDialect::connectionLost(const QSqlDatabase &db) const
{
    PGconn *connection = handle(db);
    // A dropped connection has the server's last message and then its end of file waiting in
    // the socket; reading them (which never blocks) turns the status bad. A read takes what is
    // there at the moment, so the end may take a second one.
    for (int read = 0; read < 2; ++read) {
        if (!connection || !PQconsumeInput(connection) || PQstatus(connection) == CONNECTION_BAD)
            return true;
    }
    return false;
}

const QList<QStringList> &PostgresDialect::migrations() const
{
    // The same schema as the SQLite store's, step by step: identity columns for AUTOINCREMENT,
    // BYTEA for BLOB, a unique index on lower(email) for the NOCASE column, and a UTC text
    // timestamp of the same shape as SQLite's datetime('now').
    static const QString createdNow
        = u"TEXT NOT NULL DEFAULT (to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'))"_s;
    static const QList<QStringList> steps = {
        {
            uR"sql(CREATE TABLE clientes (
                id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                nombre TEXT NOT NULL,
                email TEXT NOT NULL,
                password_hash TEXT NOT NULL,
                direccion TEXT NOT NULL,
                ciudad TEXT NOT NULL,
                casillero TEXT UNIQUE,
                avatar BYTEA,
                creado )sql"_s
                + createdNow + u")"_s,
            u"CREATE UNIQUE INDEX clientes_email ON clientes (lower(email))"_s,
            uR"sql(CREATE TABLE sesiones (
                cliente_id BIGINT PRIMARY KEY REFERENCES clientes(id) ON DELETE CASCADE,
                token_hash BYTEA NOT NULL UNIQUE,
                expira BIGINT NOT NULL))sql"_s,
            uR"sql(CREATE TABLE paquetes (
                id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                cliente_id BIGINT NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                tracking TEXT NOT NULL UNIQUE,
                descripcion TEXT NOT NULL,
                estado TEXT NOT NULL,
                fecha_recibido TEXT NOT NULL))sql"_s,
            u"CREATE INDEX paquetes_cliente ON paquetes(cliente_id, fecha_recibido)"_s,
            uR"sql(CREATE TABLE cotizaciones (
                id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                cliente_id BIGINT NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                tipo TEXT NOT NULL,
                origen TEXT NOT NULL,
                destino TEXT NOT NULL,
                peso DOUBLE PRECISION,
                valor DOUBLE PRECISION,
                descripcion TEXT NOT NULL,
                marca TEXT,
                modelo TEXT,
                anio TEXT,
                estado TEXT NOT NULL DEFAULT 'pendiente',
                creado )sql"_s
                + createdNow + u")"_s,
            u"CREATE INDEX cotizaciones_cliente ON cotizaciones(cliente_id)"_s,
        },
        {
            uR"sql(CREATE TABLE recuperaciones (
                token_hash BYTEA PRIMARY KEY,
                cliente_id BIGINT NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                expira BIGINT NOT NULL,
                usado INTEGER NOT NULL DEFAULT 0))sql"_s,
            u"CREATE INDEX recuperaciones_cliente ON recuperaciones(cliente_id)"_s,
            uR"sql(CREATE TABLE outbox (
                id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                destinatario TEXT NOT NULL,
                asunto TEXT NOT NULL,
                cuerpo TEXT NOT NULL,
                creado )sql"_s
                + createdNow + u")"_s,
        },
        attemptTables(),
        {
            // A customer may be signed in on several devices at once.
            u"ALTER TABLE sesiones DROP CONSTRAINT sesiones_pkey"_s,
            u"ALTER TABLE sesiones ADD PRIMARY KEY (token_hash)"_s,
            u"CREATE INDEX sesiones_cliente ON sesiones(cliente_id, expira)"_s,
            u"CREATE INDEX sesiones_expira ON sesiones(expira)"_s,
            uR"sql(CREATE TABLE dispositivos (
                token_hash BYTEA PRIMARY KEY,
                cliente_id BIGINT NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                expira BIGINT NOT NULL))sql"_s,
            u"CREATE INDEX dispositivos_cliente ON dispositivos(cliente_id, expira)"_s,
            u"CREATE INDEX dispositivos_expira ON dispositivos(expira)"_s,
            u"CREATE INDEX recuperaciones_expira ON recuperaciones(expira)"_s,
            // When a mail's link runs out: an hour after it was queued.
            u"ALTER TABLE outbox ADD COLUMN expira BIGINT"_s,
            u"UPDATE outbox SET expira = "
            "CAST(EXTRACT(EPOCH FROM CAST(creado || '+00' AS TIMESTAMPTZ)) AS BIGINT) + 3600"_s,
            u"CREATE INDEX outbox_expira ON outbox(expira)"_s,
        },
        {
            // A customer's packages in the dashboard's order, with every column it shows.
            u"CREATE INDEX paquetes_lista ON paquetes(cliente_id, fecha_recibido, id) "
            "INCLUDE (tracking, descripcion, estado)"_s,
            u"DROP INDEX paquetes_cliente"_s,
        },
        {
            // A customer's reply version: every write to the rows a dashboard shows bumps it in
            // its own transaction, whichever instance or command makes it, so a reply kept under
            // a version is the one the rows still make while the version stands.
            uR"sql(CREATE TABLE versiones (
                cliente_id BIGINT PRIMARY KEY,
                version BIGINT NOT NULL))sql"_s,
            uR"sql(CREATE FUNCTION versiones_avanzar(cliente BIGINT) RETURNS void
                LANGUAGE sql AS $$
                INSERT INTO versiones (cliente_id, version) VALUES (cliente, 1)
                ON CONFLICT (cliente_id) DO UPDATE SET version = versiones.version + 1
                $$)sql"_s,
            uR"sql(CREATE FUNCTION versiones_fila() RETURNS trigger LANGUAGE plpgsql AS $$
                BEGIN
                    IF TG_TABLE_NAME = 'clientes' THEN
                        PERFORM versiones_avanzar(OLD.id);
                    ELSE
                        IF TG_OP <> 'INSERT' THEN
                            PERFORM versiones_avanzar(OLD.cliente_id);
                        END IF;
                        IF TG_OP <> 'DELETE' AND (TG_OP = 'INSERT'
                                                  OR NEW.cliente_id <> OLD.cliente_id) THEN
                            PERFORM versiones_avanzar(NEW.cliente_id);
                        END IF;
                    END IF;
                    RETURN NULL;
                END $$)sql"_s,
            u"CREATE TRIGGER paquetes_version AFTER INSERT OR UPDATE OR DELETE ON paquetes "
            "FOR EACH ROW EXECUTE FUNCTION versiones_fila()"_s,
            u"CREATE TRIGGER cotizaciones_version AFTER INSERT OR UPDATE OR DELETE ON cotizaciones "
            "FOR EACH ROW EXECUTE FUNCTION versiones_fila()"_s,
            u"CREATE TRIGGER clientes_version AFTER UPDATE ON clientes "
            "FOR EACH ROW EXECUTE FUNCTION versiones_fila()"_s,
        },
        StoreRecords::outboxDelivery(u"BIGINT"_s, u"BYTEA"_s),
        {
            // Every state each package and quote reached, and when (seconds since the epoch):
            // the package's page shows it, and the id is where a customer's feed of changes
            // stands. Packages already on file start with the state they have, dated noon UTC
            // of the day they were received (none for a date that does not read as one).
            uR"sql(CREATE TABLE movimientos (
                id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                cliente_id BIGINT NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                paquete_id BIGINT REFERENCES paquetes(id) ON DELETE CASCADE,
                cotizacion_id BIGINT REFERENCES cotizaciones(id) ON DELETE CASCADE,
                estado TEXT NOT NULL,
                momento BIGINT NOT NULL,
                CHECK ((paquete_id IS NULL) <> (cotizacion_id IS NULL))))sql"_s,
            u"CREATE INDEX movimientos_paquete ON movimientos(paquete_id, momento)"_s,
            u"CREATE INDEX movimientos_cotizacion ON movimientos(cotizacion_id)"_s,
            u"CREATE INDEX movimientos_cliente ON movimientos(cliente_id, id)"_s,
            uR"sql(CREATE FUNCTION pg_temp.mediodia(fecha TEXT) RETURNS BIGINT
                LANGUAGE plpgsql AS $$
                BEGIN
                    RETURN CAST(EXTRACT(EPOCH FROM CAST(fecha || ' 12:00:00+00' AS TIMESTAMPTZ))
                                AS BIGINT);
                EXCEPTION WHEN others THEN
                    RETURN NULL;
                END $$)sql"_s,
            u"INSERT INTO movimientos (cliente_id, paquete_id, estado, momento) "
            "SELECT cliente_id, id, estado, pg_temp.mediodia(fecha_recibido) FROM paquetes "
            "WHERE pg_temp.mediodia(fecha_recibido) IS NOT NULL ORDER BY id"_s,
            u"DROP FUNCTION pg_temp.mediodia(TEXT)"_s,
            // A customer's pre-alerts, one per tracking number (as trackingKey() writes it),
            // linked to the package once it is received; the invoice, if any, beside it in the
            // database, so that it is written and removed with its pre-alert in one transaction
            // and every instance reads it.
            uR"sql(CREATE TABLE prealertas (
                id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                cliente_id BIGINT NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                tracking TEXT NOT NULL,
                tienda TEXT NOT NULL,
                valor DOUBLE PRECISION NOT NULL,
                descripcion TEXT NOT NULL,
                creado BIGINT NOT NULL,
                paquete_id BIGINT UNIQUE REFERENCES paquetes(id) ON DELETE SET NULL,
                UNIQUE (cliente_id, tracking)))sql"_s,
            uR"sql(CREATE TABLE facturas (
                prealerta_id BIGINT PRIMARY KEY REFERENCES prealertas(id) ON DELETE CASCADE,
                nombre TEXT NOT NULL,
                tipo TEXT NOT NULL,
                tamano BIGINT NOT NULL,
                sha256 BYTEA NOT NULL,
                contenido BYTEA NOT NULL))sql"_s,
        },
        // The e-mail's key (EmailKey), filled and made unique by the store's fillEmailKeys(),
        // which also drops the index on lower(email) that the key's own index replaces.
        {u"ALTER TABLE clientes ADD COLUMN email_clave TEXT"_s},
        {
            // Each package's record as the dashboard lists it, written by the server itself on
            // every insert and update, whoever writes; the listing's index holds it, so the
            // listing reads the index alone, the record in place of the columns it is made of.
            u"ALTER TABLE paquetes ADD COLUMN registro TEXT GENERATED ALWAYS AS ("_s
                + packageRecordSql() + u") STORED"_s,
            u"CREATE INDEX paquetes_registros ON paquetes(cliente_id, fecha_recibido, id) "
            "INCLUDE (registro)"_s,
            u"DROP INDEX paquetes_lista"_s,
        },
        {
            // How many packages each customer has, kept by the server itself for every
            // statement that inserts, deletes or moves packages, whoever writes: the dashboard
            // asks it with its first page, and counting the rows of a big customer meant a
            // scan. A count that is off only makes the dashboard's guess of its size worse.
            uR"sql(CREATE TABLE paquetes_cuentas (
                cliente_id BIGINT PRIMARY KEY REFERENCES clientes(id) ON DELETE CASCADE,
                paquetes BIGINT NOT NULL))sql"_s,
            u"INSERT INTO paquetes_cuentas (cliente_id, paquetes) "
            "SELECT cliente_id, COUNT(*) FROM paquetes GROUP BY cliente_id"_s,
            // Once per statement, from the rows it changed. A deleted customer's count goes
            // with the customer, so a delete only lowers counts that are there.
            uR"sql(CREATE FUNCTION paquetes_contar() RETURNS trigger LANGUAGE plpgsql AS $$
                BEGIN
                    IF TG_OP = 'INSERT' THEN
                        INSERT INTO paquetes_cuentas AS c (cliente_id, paquetes)
                        SELECT cliente_id, COUNT(*) FROM despues GROUP BY cliente_id
                        ON CONFLICT (cliente_id)
                        DO UPDATE SET paquetes = c.paquetes + EXCLUDED.paquetes;
                    ELSIF TG_OP = 'DELETE' THEN
                        UPDATE paquetes_cuentas c SET paquetes = c.paquetes - b.n
                        FROM (SELECT cliente_id, COUNT(*) AS n FROM antes GROUP BY cliente_id) b
                        WHERE c.cliente_id = b.cliente_id;
                    ELSE
                        UPDATE paquetes_cuentas c SET paquetes = c.paquetes + m.n
                        FROM (SELECT cliente_id, SUM(n) AS n
                              FROM (SELECT cliente_id, 1 AS n FROM despues
                                    UNION ALL SELECT cliente_id, -1 FROM antes) t
                              GROUP BY cliente_id HAVING SUM(n) < 0) m
                        WHERE c.cliente_id = m.cliente_id;
                        INSERT INTO paquetes_cuentas AS c (cliente_id, paquetes)
                        SELECT cliente_id, SUM(n)
                        FROM (SELECT cliente_id, 1 AS n FROM despues
                              UNION ALL SELECT cliente_id, -1 FROM antes) t
                        GROUP BY cliente_id HAVING SUM(n) > 0
                        ON CONFLICT (cliente_id)
                        DO UPDATE SET paquetes = c.paquetes + EXCLUDED.paquetes;
                    END IF;
                    RETURN NULL;
                END $$)sql"_s,
            u"CREATE TRIGGER paquetes_cuenta_alta AFTER INSERT ON paquetes "
            "REFERENCING NEW TABLE AS despues FOR EACH STATEMENT "
            "EXECUTE FUNCTION paquetes_contar()"_s,
            u"CREATE TRIGGER paquetes_cuenta_baja AFTER DELETE ON paquetes "
            "REFERENCING OLD TABLE AS antes FOR EACH STATEMENT "
            "EXECUTE FUNCTION paquetes_contar()"_s,
            u"CREATE TRIGGER paquetes_cuenta_cambio AFTER UPDATE ON paquetes "
            "REFERENCING OLD TABLE AS antes NEW TABLE AS despues FOR EACH STATEMENT "
            "EXECUTE FUNCTION paquetes_contar()"_s,
        },
        {
            // Each customer's packages by month of arrival (the first seven characters of
            // fecha_recibido), with how many there are and a number that goes up on every
            // change to that month's rows, kept by the server for every statement that writes
            // packages, whoever writes: a dashboard reply put together from blocks of a
            // month's packages reads again only the months whose number moved. A month's row
            // stays when its last package goes, so its number never starts again for as long
            // as the customer is there. Months compare byte by byte, so the key's own order
            // is the listing's.
            uR"sql(CREATE TABLE paquetes_meses (
                cliente_id BIGINT NOT NULL REFERENCES clientes(id) ON DELETE CASCADE,
                mes TEXT COLLATE "C" NOT NULL,
                paquetes BIGINT NOT NULL,
                version BIGINT NOT NULL,
                PRIMARY KEY (cliente_id, mes)))sql"_s,
            u"INSERT INTO paquetes_meses (cliente_id, mes, paquetes, version) "
            "SELECT cliente_id, left(fecha_recibido, 7), COUNT(*), 1 FROM paquetes "
            "GROUP BY 1, 2"_s,
            // Once per statement and month, from the rows it changed: a month that only lost
            // packages is there already, unless its customer went with them.
            uR"sql(CREATE FUNCTION paquetes_por_mes() RETURNS trigger LANGUAGE plpgsql AS $$
                BEGIN
                    IF TG_OP = 'DELETE' THEN
                        UPDATE paquetes_meses m
                        SET paquetes = m.paquetes - b.n, version = m.version + 1
                        FROM (SELECT cliente_id, left(fecha_recibido, 7) AS mes, COUNT(*) AS n
                              FROM antes GROUP BY 1, 2) b
                        WHERE m.cliente_id = b.cliente_id AND m.mes = b.mes;
                        RETURN NULL;
                    END IF;
                    IF TG_OP = 'UPDATE' THEN
                        UPDATE paquetes_meses m
                        SET paquetes = m.paquetes + c.n, version = m.version + 1
                        FROM (SELECT cliente_id, mes, SUM(n) AS n
                              FROM (SELECT cliente_id, left(fecha_recibido, 7) AS mes, 1 AS n
                                    FROM despues
                                    UNION ALL SELECT cliente_id, left(fecha_recibido, 7), -1
                                    FROM antes) t
                              GROUP BY 1, 2 HAVING SUM(n) <= 0) c
                        WHERE m.cliente_id = c.cliente_id AND m.mes = c.mes;
                        INSERT INTO paquetes_meses AS m (cliente_id, mes, paquetes, version)
                        SELECT cliente_id, mes, SUM(n), 1
                        FROM (SELECT cliente_id, left(fecha_recibido, 7) AS mes, 1 AS n
                              FROM despues
                              UNION ALL SELECT cliente_id, left(fecha_recibido, 7), -1
                              FROM antes) t
                        GROUP BY 1, 2 HAVING SUM(n) > 0
                        ON CONFLICT (cliente_id, mes) DO UPDATE
                        SET paquetes = m.paquetes + EXCLUDED.paquetes, version = m.version + 1;
                        RETURN NULL;
                    END IF;
                    INSERT INTO paquetes_meses AS m (cliente_id, mes, paquetes, version)
                    SELECT cliente_id, left(fecha_recibido, 7), COUNT(*), 1
                    FROM despues GROUP BY 1, 2
                    ON CONFLICT (cliente_id, mes) DO UPDATE
                    SET paquetes = m.paquetes + EXCLUDED.paquetes, version = m.version + 1;
                    RETURN NULL;
                END $$)sql"_s,
            u"CREATE TRIGGER paquetes_mes_alta AFTER INSERT ON paquetes "
            "REFERENCING NEW TABLE AS despues FOR EACH STATEMENT "
            "EXECUTE FUNCTION paquetes_por_mes()"_s,
            u"CREATE TRIGGER paquetes_mes_baja AFTER DELETE ON paquetes "
            "REFERENCING OLD TABLE AS antes FOR EACH STATEMENT "
            "EXECUTE FUNCTION paquetes_por_mes()"_s,
            u"CREATE TRIGGER paquetes_mes_cambio AFTER UPDATE ON paquetes "
            "REFERENCING OLD TABLE AS antes NEW TABLE AS despues FOR EACH STATEMENT "
            "EXECUTE FUNCTION paquetes_por_mes()"_s,
        },
    };
    return steps;
}

bool PostgresDialect::beginSchemaChange(QSqlDatabase &db)
{
    // The table is made only when missing: a user allowed to use the tables but not to create
    // any may still start an instance on a current schema.
    QSqlQuery query(db);
    return query.exec(u"BEGIN"_s)
           && query.exec(u"SELECT pg_advisory_xact_lock("_s + QString::number(schemaLockKey) + u')')
           && query.exec(u"SELECT to_regclass('migraciones') IS NOT NULL"_s) && query.next()
           && (query.value(0).toBool()
               || query.exec(u"CREATE TABLE migraciones ("
                             "version INTEGER PRIMARY KEY, "
                             "aplicada TIMESTAMPTZ NOT NULL DEFAULT now())"_s));
}

int PostgresDialect::schemaVersion(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(u"SELECT to_regclass('migraciones') IS NOT NULL"_s) || !query.next())
        return -1;
    if (!query.value(0).toBool())
        return 0;
    if (!query.exec(u"SELECT COALESCE(MAX(version), 0) FROM migraciones"_s) || !query.next())
        return -1;
    return query.value(0).toInt();
}

bool PostgresDialect::setSchemaVersion(QSqlDatabase &db, int version)
{
    QSqlQuery query(db);
    query.prepare(u"INSERT INTO migraciones (version) VALUES (?)"_s);
    query.addBindValue(version);
    return query.exec();
}

QString PostgresDialect::beginWrite() const
{
    // Rows are locked one by one as they are written; nothing to take up front.
    return u"BEGIN"_s;
}

bool PostgresDialect::isUniqueViolation(const QSqlError &error) const
{
    return error.nativeErrorCode() == u"23505"_s;
}
