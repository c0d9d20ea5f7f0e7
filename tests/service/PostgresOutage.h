// A PostgreSQL store going away under the service, as a restart or a fail-over takes it: while
// the outage lasts, the store's database refuses new connections, and every connection to it
// but the test's own has been terminated.
//
//     PostgresOutage outage(testConnection);   // an open connection to the store's database
//     QVERIFY2(outage.begin(), outage.failure());
//     ...                                      // every statement of the service fails
//     outage.end();                            // connections are taken again
#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class PostgresOutage
{
public:
    explicit PostgresOutage(QSqlDatabase connection);
    ~PostgresOutage();
    PostgresOutage(const PostgresOutage &) = delete;
    PostgresOutage &operator=(const PostgresOutage &) = delete;

    // Returns once no other connection to the database is left.
    bool begin();
    void end();
    const char *failure() const { return m_failure.constData(); }

private:
    bool allowConnections(bool allow);

    QSqlDatabase m_connection;
    QString m_adminName;
    QSqlDatabase m_admin;
    QString m_database;
    bool m_active = false;
    QByteArray m_failure;
};
