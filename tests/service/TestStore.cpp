#include "TestStore.h"

#include "store/PostgresDialect.h"
#include "store/ServiceDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

QAtomicInteger<int> storeCounter;

QString serverUrl()
{
    return qEnvironmentVariable("TARNOVELA_TEST_POSTGRES");
}

// Runs one statement on the server's maintenance database, on a connection of its own; tells
// whether it gave a row, when asked.
QString onServer(const QString &statement, bool *gaveRow = nullptr)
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
            else if (gaveRow)
                *gaveRow = query.next();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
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
    // A name of our own making, so it can stand in the statement.
    QString copied;
    if (schema == Schema::Current) {
        QString error;
        const QString from = schemaTemplate(&error);
        if (from.isEmpty()) {
            m_failure = "could not make the test databases' template: " + error.toUtf8();
            return;
        }
        copied = u" TEMPLATE "_s + from;
    }
    m_databaseName = u"tnv_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++storeCounter);
    if (const QString error = onServer(u"CREATE DATABASE "_s + m_databaseName + copied);
        !error.isEmpty()) {
        m_failure = "could not create the test database: " + error.toUtf8();
        m_databaseName.clear();
        return;
    }
    m_location = databaseUrl(m_databaseName);
}

TestStore::~TestStore()
{
    // Services of the test may still hold connections; FORCE ends them.
    if (!m_databaseName.isEmpty())
        onServer(u"DROP DATABASE IF EXISTS "_s + m_databaseName + u" WITH (FORCE)"_s);
}
