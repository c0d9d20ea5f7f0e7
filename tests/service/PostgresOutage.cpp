#include "PostgresOutage.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
QAtomicInteger<int> outages;
}

PostgresOutage::PostgresOutage(QSqlDatabase connection)
    : m_connection(std::move(connection))
    , m_adminName(u"postgres-outage-"_s + QString::number(++outages))
{}

PostgresOutage::~PostgresOutage()
{
    end();
    if (m_admin.isValid()) {
        m_admin.close();
        m_admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_adminName);
    }
}

bool PostgresOutage::begin()
{
    QSqlQuery query(m_connection);
    if (!query.exec(u"SELECT current_database()"_s) || !query.next()) {
        m_failure = query.lastError().text().toUtf8();
        return false;
    }
    m_database = query.value(0).toString();
    // A database's connections are refused from a connection to another one.
    m_admin = QSqlDatabase::cloneDatabase(m_connection, m_adminName);
    m_admin.setDatabaseName(u"postgres"_s);
    if (!m_admin.open()) {
        m_failure = m_admin.lastError().text().toUtf8();
        return false;
    }
    m_active = allowConnections(false);
    const QString others = u"FROM pg_stat_activity WHERE datname = current_database() "
                           "AND pid <> pg_backend_pid()"_s;
    if (!m_active || !query.exec(u"SELECT pg_terminate_backend(pid) "_s + others)) {
        if (m_failure.isEmpty())
            m_failure = query.lastError().text().toUtf8();
        return false;
    }
    const bool gone = QTest::qWaitFor(
        [&] {
            return query.exec(u"SELECT COUNT(*) "_s + others) && query.next()
                   && query.value(0).toInt() == 0;
        },
        10'000);
    if (!gone)
        m_failure = "the other connections to the database did not end";
    return gone;
}

void PostgresOutage::end()
{
    if (m_active)
        m_active = !allowConnections(true);
}

bool PostgresOutage::allowConnections(bool allow)
{
    // The name is the test store's own.
    QSqlQuery query(m_admin);
    if (query.exec(u"ALTER DATABASE \"%1\" ALLOW_CONNECTIONS %2"_s.arg(
            m_database, allow ? u"true"_s : u"false"_s)))
        return true;
    m_failure = query.lastError().text().toUtf8();
    return false;
}
