// A store as the service before the e-mail keys left it, for tests of the upgrade: a current
// store taken back a step, with customers added the way that service added them.
//
//     QString error;
//     const QList<qint64> ids = PreviousSchema::beforeEmailKeys(
//         store.location(), store.isPostgres(), {u"Ana@example.com"_s}, &error);
//     QVERIFY2(!ids.isEmpty(), qPrintable(error));
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace PreviousSchema {

// Creates or upgrades the store at location, drops the key column and its index, puts back
// PostgreSQL's index on lower(email), records the schema one step older and adds a customer
// for each e-mail, stored exactly as given. Their ids in order; empty, with the reason in
// error, when a step failed.
QList<qint64> beforeEmailKeys(const QString &location, bool postgres, const QStringList &emails,
                              QString *error);
// The same on a connection to a current store, without customers: for a test that takes the
// store further back. False with the failed statement in error.
bool undoEmailKeys(QSqlDatabase &db, bool postgres, QString *error);
// Takes a current store back to before the packages' months: the table and what keeps it go.
// False with the failed statement in error.
bool undoPackageMonths(QSqlDatabase &db, bool postgres, QString *error);
// Takes a current store back to before the customers' package counts: the table and what
// keeps it go. False with the failed statement in error.
bool undoPackageCounts(QSqlDatabase &db, bool postgres, QString *error);
// Takes a current store back to before the packages' kept records: the column, its triggers
// and its index go, the listing's index of the columns comes back. False with the failed
// statement in error.
bool undoPackageRecords(QSqlDatabase &db, bool postgres, QString *error);

} // namespace PreviousSchema
