// The embedded store: one SQLite file, in WAL mode with full syncs (a write that returned has
// reached the disk), foreign keys on, and the schema version in user_version.
#pragma once

#include "store/StoreDialect.h"

class SqliteDialect : public StoreDialect
{
public:
    explicit SqliteDialect(QString path);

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
    QString m_path;
};
