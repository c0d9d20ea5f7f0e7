// A PostgreSQL database shared by any number of service instances, named by a URL:
//     postgresql://USER@HOST:PORT/DBNAME?sslmode=verify-full
// Whatever the URL leaves out comes from libpq's own environment (PGHOST, PGUSER, PGPASSWORD,
// ...) and password file, so a password need not appear on a command line. The schema
// version lives in the table migraciones; each step runs under a transaction-scoped advisory
// lock, so instances that start together migrate once.
#pragma once

#include "store/StoreDialect.h"

#include <QUrl>

class PostgresDialect : public StoreDialect
{
public:
    static bool isUrl(const QString &location);

    explicit PostgresDialect(QString url);

    bool prepare(const QString &connectionName, QSqlDatabase *db, QString *error) override;
    bool configure(QSqlDatabase &db, QString *error) override;
    bool connectionLost(const QSqlDatabase &db) const override;
    const QList<QStringList> &migrations() const override;
    bool beginSchemaChange(QSqlDatabase &db) override;
    int schemaVersion(const QSqlDatabase &db) override;
    bool setSchemaVersion(QSqlDatabase &db, int version) override;
    QString beginWrite() const override;
    bool isUniqueViolation(const QSqlError &error) const override;
    QString emailEquals() const override;

private:
    QString m_url;
};
