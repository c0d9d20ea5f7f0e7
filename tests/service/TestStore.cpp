#include "TestStore.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

QAtomicInteger<int> storeCounter;

QString serverUrl()
{
    return qEnvironmentVariable("TARNOVELA_TEST_POSTGRES");
}

// Runs one statement on the server's maintenance database, on a connection of its own.
QString onServer(const QString &statement)
{
    const QString name = u"teststore-admin-"_s + QString::number(++storeCounter);
    QString error;
    {
        const QUrl url(serverUrl());
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setHostName(url.host());
        db.setPort(url.port(-1));
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(statement))
                error = query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

bool TestStore::usesPostgres()
{
    return qEnvironmentVariable("TARNOVELA_TEST_STORE") == u"postgresql"_s;
}

QString TestStore::unavailable()
{
    if (!usesPostgres())
        return {};
    if (serverUrl().isEmpty())
        return u"no PostgreSQL test server: run the suite through scripts/with-test-postgres.sh"_s;
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s))
        return u"Qt's PostgreSQL driver is missing (scripts/setup.sh installs it)"_s;
    return {};
}

bool TestStore::mustRun()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

TestStore::TestStore()
    : m_postgres(usesPostgres())
{
    if (!m_postgres) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            m_failure = "no temporary folder for the database";
        m_location = m_dir->filePath(u"service.db"_s);
        return;
    }
    if (const QString why = unavailable(); !why.isEmpty()) {
        m_failure = why.toUtf8();
        return;
    }
    // A name of our own making, so it can stand in the statement.
    m_databaseName = u"tnv_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++storeCounter);
    if (const QString error = onServer(u"CREATE DATABASE "_s + m_databaseName); !error.isEmpty()) {
        m_failure = "could not create the test database: " + error.toUtf8();
        m_databaseName.clear();
        return;
    }
    QUrl url(serverUrl());
    url.setPath(u'/' + m_databaseName);
    m_location = url.toString();
}

TestStore::~TestStore()
{
    // Services of the test may still hold connections; FORCE ends them.
    if (!m_databaseName.isEmpty())
        onServer(u"DROP DATABASE IF EXISTS "_s + m_databaseName + u" WITH (FORCE)"_s);
}
