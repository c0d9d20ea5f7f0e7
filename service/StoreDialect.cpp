#include "StoreDialect.h"

#include "PostgresDialect.h"
#include "SqliteDialect.h"

std::unique_ptr<StoreDialect> StoreDialect::forLocation(const QString &location)
{
    if (PostgresDialect::isUrl(location))
        return std::make_unique<PostgresDialect>(location);
    return std::make_unique<SqliteDialect>(location);
}
