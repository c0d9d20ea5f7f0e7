// What differs between the stores the service runs on: how a connection is opened and set up,
// the schema's steps in each SQL dialect, where the schema version is kept, how a unique
// violation is reported and how an e-mail is compared. Everything else is the same SQL.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class QSqlError;

class StoreDialect
{
public:
    virtual ~StoreDialect() = default;

    // The dialect for a --db value: a postgresql:// URL, or else the path of a SQLite file.
    static std::unique_ptr<StoreDialect> forLocation(const QString &location);

    // Adds the connection under name, ready to open. False, with error set, when the location
    // cannot be used; the error never repeats the location, which may hold a password.
    virtual bool prepare(const QString &connectionName, QSqlDatabase *db, QString *error) = 0;
    // Settings of an open connection.
    virtual bool configure(QSqlDatabase &db, QString *error) = 0;
    // Whether the server has dropped the open connection (restarted, failed over, or an
    // administrator ended it). Reads what the server sent, but never waits.
    virtual bool connectionLost(const QSqlDatabase &db) const = 0;

    // Step N brings the schema from version N to N + 1; steps are only ever appended.
    virtual const QList<QStringList> &migrations() const = 0;
    // Starts the transaction of one migration step; no other connection migrates until it
    // ends.
    virtual bool beginSchemaChange(QSqlDatabase &db) = 0;
    // The schema's version, 0 for an empty store, -1 when it cannot be read.
    virtual int schemaVersion(const QSqlDatabase &db) = 0;
    virtual bool setSchemaVersion(QSqlDatabase &db, int version) = 0;

    // Starts a transaction that will write. It holds the write lock from its start where the
    // store has one lock for all writers, so that it waits for another writer instead of
    // failing when it comes to write.
    virtual QString beginWrite() const = 0;
    virtual bool isUniqueViolation(const QSqlError &error) const = 0;
    // A condition on the customers' e-mail column, equal to one bound value in any letter case.
    virtual QString emailEquals() const = 0;

protected:
    // The step that adds the counted attempts and the locks, which both dialects write alike.
    static QStringList attemptTables();
};
