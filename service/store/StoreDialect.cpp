#include "store/StoreDialect.h"

#include "store/PostgresDialect.h"
#include "store/SqliteDialect.h"

using namespace Qt::Literals::StringLiterals;

QStringList StoreDialect::attemptTables()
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

std::unique_ptr<StoreDialect> StoreDialect::forLocation(const QString &location)
{
    if (PostgresDialect::isUrl(location))
        return std::make_unique<PostgresDialect>(location);
    return std::make_unique<SqliteDialect>(location);
}
