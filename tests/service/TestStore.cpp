#include "TestStore.h"

#include "store/PostgresDialect.h"
#include "store/ServiceDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QUrl>

#include <mutex>
#include <utility>

#include <libpq-fe.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QAtomicInteger<int> storeCounter;

QString serverUrl()
{
    return qEnvironmentVariable("TARNOVELA_TEST_POSTGRES");
}

// A connection of the suite's to the server's maintenance database, which makes or drops the
// stores. A drop is sent without waiting for it, and the next copy of the current schema is
// made while a test runs, so neither holds up the tests; each is waited for before the
// connection's next statement, and before the suite exits.
class ServerConnection
{
public:
    ~ServerConnection()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_connection)
            return;
        finishPending();
        if (!m_ahead.isEmpty())
            runLocked(u"DROP DATABASE IF EXISTS "_s + m_ahead + u" WITH (FORCE)"_s);
        PQfinish(m_connection);
    }

    // Stores are made on one connection and dropped on another, so a drop sent as a test ends
    // does not hold up the copy that the next test takes.
    static ServerConnection &maker()
    {
        static ServerConnection connection;
        return connection;
    }
    static ServerConnection &dropper()
    {
        static ServerConnection connection;
        return connection;
    }

    // Runs one statement and waits for it; tells whether it gave a row, when asked.
    QString run(const QString &statement, bool *gaveRow = nullptr)
    {
        const std::lock_guard lock(m_mutex);
        return runLocked(statement, gaveRow);
    }

    void dropLater(const QString &database)
    {
        const std::lock_guard lock(m_mutex);
        if (!connected().isEmpty())
            return;
        finishPending();
        // Services of the test may still hold connections; FORCE ends them.
        sendLocked(u"DROP DATABASE IF EXISTS "_s + database + u" WITH (FORCE)"_s);
    }

    // A new database copied from the template, made ahead when it could be.
    QString copy(const QString &from, const QString &name, QString *made)
    {
        const std::lock_guard lock(m_mutex);
        if (QString error = connected(); !error.isEmpty())
            return error;
        finishPending();
        if (!m_ahead.isEmpty() && m_aheadFrom == from) {
            *made = std::exchange(m_ahead, QString());
        } else {
            if (QString error = runLocked(u"CREATE DATABASE "_s + name + u" TEMPLATE "_s + from);
                !error.isEmpty())
                return error;
            *made = name;
        }
        m_ahead = name + u"_next"_s;
        m_aheadFrom = from;
        m_aheadSent = sendLocked(u"CREATE DATABASE "_s + m_ahead + u" TEMPLATE "_s + from);
        if (!m_aheadSent)
            m_ahead.clear();
        return {};
    }

private:
    QString connected()
    {
        if (!m_connection)
            m_connection = PQconnectdb(serverUrl().toUtf8().constData());
        if (PQstatus(m_connection) == CONNECTION_OK)
            return {};
        const QString error = QString::fromUtf8(PQerrorMessage(m_connection));
        PQfinish(m_connection);
        m_connection = nullptr;
        return error.isEmpty() ? u"no connection to the test server"_s : error;
    }

    bool sendLocked(const QString &statement)
    {
        m_pending = PQsendQuery(m_connection, statement.toUtf8().constData());
        return m_pending;
    }

    // Waits for what was sent without waiting. A copy made ahead that failed is forgotten.
    void finishPending()
    {
        if (!m_pending)
            return;
        m_pending = false;
        bool failed = false;
        while (PGresult *result = PQgetResult(m_connection)) {
            failed = failed || PQresultStatus(result) == PGRES_FATAL_ERROR;
            PQclear(result);
        }
        if (failed && m_aheadSent)
            m_ahead.clear();
        m_aheadSent = false;
    }

    QString runLocked(const QString &statement, bool *gaveRow = nullptr)
    {
        if (QString error = connected(); !error.isEmpty())
            return error;
        finishPending();
        PGresult *result = PQexec(m_connection, statement.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        QString error;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            error = QString::fromUtf8(PQresultErrorMessage(result));
        else if (gaveRow)
            *gaveRow = PQntuples(result) > 0;
        PQclear(result);
        return error;
    }

    std::mutex m_mutex;
    PGconn *m_connection = nullptr;
    bool m_pending = false;
    bool m_aheadSent = false; // what is pending is the copy made ahead
    QString m_ahead;          // made ahead, or being made

    QString m_aheadFrom;
};

QString onServer(const QString &statement, bool *gaveRow = nullptr)
{
    return ServerConnection::maker().run(statement, gaveRow);
}

QString databaseUrl(const QString &name)
{
    QUrl url(serverUrl());
    url.setPath(u'/' + name);
    return url.toString();
}

// The database every store of the current schema is copied from, named after the migrations
// that made it. Made under a name of this process's own and renamed once complete, so no suite
// copies one half made (or one that another suite is still connected to); of two suites that
// make it at once, the one that renames first wins and the other drops its own.
QString schemaTemplate(QString *error)
{
    static std::mutex mutex;
    static QString made;
    const std::lock_guard lock(mutex);
    if (!made.isEmpty())
        return made;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QStringList &step : PostgresDialect(QString()).migrations()) {
        for (const QString &statement : step)
            hash.addData(statement.toUtf8().append('\0'));
    }
    const QString name = u"tnv_plantilla_"_s + QString::fromLatin1(hash.result().toHex().left(16));
    const QString building
        = name + u"_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++storeCounter);
    bool there = false;
    // The names are of our own making, so they can stand in the statements.
    if (const QString failed
        = onServer(u"SELECT 1 FROM pg_database WHERE datname = '"_s + name + u'\'', &there);
        !failed.isEmpty()) {
        *error = failed;
        return {};
    }
    if (there) {
        made = name;
        return made;
    }
    if (const QString failed = onServer(u"CREATE DATABASE "_s + building); !failed.isEmpty()) {
        *error = failed;
        return {};
    }
    {
        ServiceDatabase db;
        if (!db.open(databaseUrl(building))) {
            *error = db.error();
            onServer(u"DROP DATABASE IF EXISTS "_s + building + u" WITH (FORCE)"_s);
            return {};
        }
    }
    if (!onServer(u"ALTER DATABASE "_s + building + u" RENAME TO "_s + name).isEmpty())
        onServer(u"DROP DATABASE IF EXISTS "_s + building + u" WITH (FORCE)"_s);
    made = name;
    return made;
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

TestStore::TestStore(Schema schema)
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
    // A name of our own making, so it can stand in the statements.
    const QString name = u"tnv_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++storeCounter);
    QString error;
    if (schema == Schema::Current) {
        const QString from = schemaTemplate(&error);
        if (from.isEmpty()) {
            m_failure = "could not make the test databases' template: " + error.toUtf8();
            return;
        }
        error = ServerConnection::maker().copy(from, name, &m_databaseName);
    } else {
        error = onServer(u"CREATE DATABASE "_s + name);
        if (error.isEmpty())
            m_databaseName = name;
    }
    if (!error.isEmpty()) {
        m_failure = "could not create the test database: " + error.toUtf8();
        return;
    }
    m_location = databaseUrl(m_databaseName);
}

TestStore::~TestStore()
{
    if (!m_databaseName.isEmpty())
        ServerConnection::dropper().dropLater(m_databaseName);
}
