// A PostgreSQL database shared by any number of service instances, named by a URL:
//     postgresql://USER@HOST:PORT/DBNAME?sslmode=verify-full
// Whatever the URL leaves out comes from libpq's own environment (PGHOST, PGUSER, PGPASSWORD,
// ...) and password file, so a password need not appear on a command line. The schema
// version lives in the table migraciones; each step runs under a transaction-scoped advisory
// lock, so instances that start together migrate once.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QUrl>

class QSqlError;
struct pg_conn;

class PostgresDialect
{
public:
    static bool isUrl(const QString &location);

    explicit PostgresDialect(QString url);

    bool prepare(const QString &connectionName, QSqlDatabase *db, QString *error);
    bool configure(QSqlDatabase &db, QString *error);
    bool connectionLost(const QSqlDatabase &db) const;
    const QList<QStringList> &migrations() const;
    bool beginSchemaChange(QSqlDatabase &db);
    int schemaVersion(const QSqlDatabase &db);
    bool setSchemaVersion(QSqlDatabase &db, int version);
    QString beginWrite() const;
    bool isUniqueViolation(const QSqlError &error) const;
    static QStringList attemptTables();
    // libpq's connection under Qt's driver; null when there is none.
    static pg_conn *handle(const QSqlDatabase &db);

private:
    QString m_url;
};
