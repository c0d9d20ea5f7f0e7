// A fresh, empty store for one test. A suite runs against SQLite by default: a file in a
// temporary folder. With TARNOVELA_TEST_STORE=postgresql it runs against the throw-away server
// that scripts/with-test-postgres.sh starts and names in TARNOVELA_TEST_POSTGRES: each store is
// then a new database on it, dropped again when this object goes.
//
//     void TestX::initTestCase() { TARNOVELA_REQUIRE_TEST_STORE(); }
//     TestStore store;
//     QVERIFY2(store.isValid(), store.failure());
//     db.open(store.location());
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestStore
{
public:
    // Empty: as a first start finds it. Current: on PostgreSQL a copy of a database migrated
    // once per server (made by the first suite that asks, named after the migrations it ran),
    // so a suite that makes many stores does not migrate each; a SQLite file starts empty
    // either way, its migration being cheap.
    enum class Schema { Empty, Current };
    explicit TestStore(Schema schema = Schema::Empty);
    ~TestStore();
    TestStore(const TestStore &) = delete;
    TestStore &operator=(const TestStore &) = delete;

    static bool usesPostgres();
    // Why this suite's store cannot be had; empty when it can.
    static QString unavailable();
    // In CI a missing server fails the suite; elsewhere it is skipped.
    static bool mustRun();

    bool isValid() const { return m_failure.isEmpty(); }
    const char *failure() const { return m_failure.constData(); }
    bool isPostgres() const { return m_postgres; }
    // What --db takes: the file's path, or the database's postgresql:// URL.
    QString location() const { return m_location; }
    // The SQLite file; empty on PostgreSQL.
    QString filePath() const { return m_postgres ? QString() : m_location; }

private:
    bool m_postgres = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_location;
    QString m_databaseName;
    QByteArray m_failure;
};

#define TARNOVELA_REQUIRE_TEST_STORE()                                                             \
    do {                                                                                           \
        const QString why = TestStore::unavailable();                                              \
        if (!why.isEmpty()) {                                                                      \
            if (TestStore::mustRun())                                                              \
                QFAIL(qPrintable(why));                                                            \
            QSKIP(qPrintable(why));                                                                \
        }                                                                                          \
    } while (false)
