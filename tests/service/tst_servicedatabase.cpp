// The service's storage: migrations, connection settings, constraints, and what survives a
// reopen, on either store.
#include "PreviousSchema.h"
#include "StoredPackages.h"
#include "TestStore.h"
#include "api/DashboardJson.h"
#include "api/DashboardStream.h"
#include "store/ServiceDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace {

QVariant pragma(ServiceDatabase &db, const QString &name)
{
    QSqlQuery query(db.connection());
    if (!query.exec(u"PRAGMA "_s + name) || !query.next())
        return {};
    return query.value(0);
}

qint64 addCustomer(ServiceDatabase &db, const QString &email)
{
    qint64 id = 0;
    const auto outcome = db.createCustomer(
        {u"Cliente"_s, email, "$argon2id$stub"_ba, u"Calle 1"_s, u"Panamá"_s}, &id);
    return outcome == ServiceDatabase::Outcome::Ok ? id : 0;
}

// Ana and Bea, with the packages given (tracking, date) from the service, in a store taken
// back by undo when one is given: their ids, 0 when a step failed.
using Undo = bool (*)(QSqlDatabase &db, bool postgres, QString *error);
std::pair<qint64, qint64> twoCustomers(const QString &location, bool postgres,
                                       const QList<std::tuple<QString, QString, QString>> &packages,
                                       Undo undo)
{
    ServiceDatabase db;
    if (!db.open(location))
        return {};
    const qint64 ana = addCustomer(db, u"ana@example.com"_s);
    const qint64 bea = addCustomer(db, u"bea@example.com"_s);
    for (const auto &[email, tracking, fecha] : packages) {
        if (db.receivePackage(email, tracking, u"Libros"_s, u"recibido"_s, fecha)
            != ServiceDatabase::Outcome::Ok)
            return {};
    }
    QString error;
    if (undo && !undo(db.connection(), postgres, &error))
        return {};
    db.connection().close();
    return {ana, bea};
}

// Runs the statements with %1 and %2 standing for the two ids; the first that failed, or an
// empty text.
QString runWithIds(QSqlQuery &query, const QStringList &statements, qint64 first, qint64 second)
{
    for (const QString &statement : statements) {
        const QString sql = QString(statement)
                                .replace(u"%1"_s, QString::number(first))
                                .replace(u"%2"_s, QString::number(second));
        if (!query.exec(sql))
            return sql;
    }
    return {};
}

// How many rows of the table belong to no customer; -1 when it could not be asked.
int rowsOfGoneCustomers(QSqlQuery &query, const QString &table)
{
    if (!query.exec(
            u"SELECT COUNT(*) FROM %1 WHERE cliente_id NOT IN (SELECT id FROM clientes)"_s.arg(
                table))
        || !query.next())
        return -1;
    return query.value(0).toInt();
}

} // namespace

class TestServiceDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void migratesAnEmptyFile_data();
    void migratesAnEmptyFile();
    void unusableFilesAreRefused_data();
    void unusableFilesAreRefused();
    void dataSurvivesReopening();
    void constraintsHold();
    void emailIsOneAccountHoweverWritten_data();
    void emailIsOneAccountHoweverWritten();
    void upgradeGivesEveryCustomerAnEmailKey();
    void upgradeRefusesCustomersOfOneAddress();
    void listsAreNewestFirst();
    void quotesArePagedByKey_data();
    void quotesArePagedByKey();
    void announcedPackagesPageIsThePageReadAlone_data();
    void announcedPackagesPageIsThePageReadAlone();
    void packageRecordsAreTheDashboardsText_data();
    void packageRecordsAreTheDashboardsText();
    void packageCountsFollowEveryWrite_data();
    void packageCountsFollowEveryWrite();
    void packageMonthsFollowEveryWrite_data();
    void packageMonthsFollowEveryWrite();
    void dashboardReadsAnswerAfterAnyOtherRead_data();
    void dashboardReadsAnswerAfterAnyOtherRead();
    void instancesStartingTogetherMigrateOnce();
    void servingNeedsNoRightToCreateTables();
    void droppedConnectionIsOpenedAgain();
    void attemptsAreCountedPerScopeAndKey();
    void attemptsArrivingTogetherAreCountedOneByOne();
    void badLocationsAreRefusedWithoutEchoingThem_data();
    void badLocationsAreRefusedWithoutEchoingThem();

private:
    std::unique_ptr<TestStore> m_store;
    QString path() const { return m_store->location(); }
};

void TestServiceDatabase::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
}

void TestServiceDatabase::init()
{
    m_store = std::make_unique<TestStore>();
    QVERIFY2(m_store->isValid(), m_store->failure());
}

void TestServiceDatabase::migratesAnEmptyFile_data()
{
    QTest::addColumn<bool>("createFirst");
    QTest::newRow("no file yet") << false;
    QTest::newRow("zero-byte file") << true;
}

void TestServiceDatabase::migratesAnEmptyFile()
{
    QFETCH(bool, createFirst);
    if (createFirst && m_store->isPostgres())
        QSKIP("a file of its own is SQLite's");
    if (createFirst) {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ServiceDatabase db;
    QVERIFY2(db.open(path()), qPrintable(db.error()));
    QCOMPARE(db.userVersion(), ServiceDatabase::schemaVersion);
    for (const QString &table : {u"clientes"_s, u"sesiones"_s, u"paquetes"_s, u"cotizaciones"_s,
                                 u"recuperaciones"_s, u"outbox"_s, u"intentos"_s, u"bloqueos"_s,
                                 u"movimientos"_s, u"prealertas"_s, u"facturas"_s}) {
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(u"SELECT COUNT(*) FROM "_s + table));
    }
    if (m_store->isPostgres()) {
        // One row per step, each applied once.
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(u"SELECT COUNT(*), MAX(version) FROM migraciones"_s) && query.next());
        QCOMPARE(query.value(0).toInt(), ServiceDatabase::schemaVersion);
        QCOMPARE(query.value(1).toInt(), ServiceDatabase::schemaVersion);
        return;
    }
    QCOMPARE(pragma(db, u"journal_mode"_s).toString(), u"wal"_s);
    QCOMPARE(pragma(db, u"foreign_keys"_s).toInt(), 1);
    QCOMPARE(pragma(db, u"synchronous"_s).toInt(), 2); // FULL
    if (!createFirst) {
        const auto permissions = QFile::permissions(path());
        QVERIFY(!(permissions & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    }
}

void TestServiceDatabase::unusableFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("userVersion"); // set on a valid database when contents is empty

    QTest::newRow("not a database") << "this is not SQLite, just text\n"_ba.repeated(50) << 0;
    QTest::newRow("newer schema") << QByteArray() << ServiceDatabase::schemaVersion + 1;
}

void TestServiceDatabase::unusableFilesAreRefused()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, userVersion);
    if (!contents.isEmpty() && m_store->isPostgres())
        QSKIP("a file of its own is SQLite's");
    if (contents.isEmpty()) {
        ServiceDatabase db;
        QVERIFY(db.open(path()));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(m_store->isPostgres()
                               ? u"INSERT INTO migraciones (version) VALUES (%1)"_s.arg(userVersion)
                               : u"PRAGMA user_version = "_s + QString::number(userVersion)));
    } else {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    const QByteArray before = [&] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ServiceDatabase db;
    QVERIFY(!db.open(path()));
    QVERIFY(!db.error().isEmpty());
    if (!contents.isEmpty()) {
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before); // left as it was
    }
}

void TestServiceDatabase::dataSurvivesReopening()
{
    qint64 id = 0;
    {
        ServiceDatabase db;
        QVERIFY(db.open(path()));
        id = addCustomer(db, u"ana@example.com"_s);
        QVERIFY(id > 0);
        QVERIFY(db.receivePackage(u"ana@example.com"_s, u"T1"_s, u"Caja"_s, u"recibido"_s,
                                  u"2026-03-01"_s)
                == ServiceDatabase::Outcome::Ok);
    }
    ServiceDatabase db;
    QVERIFY(db.open(path()));
    QCOMPARE(db.userVersion(), ServiceDatabase::schemaVersion);
    const auto customer = db.customerById(id);
    QVERIFY(customer);
    QCOMPARE(customer->casillero, ServiceDatabase::mailboxCode(id));
    QCOMPARE(ServiceDatabase::mailboxCode(7), u"TNV-000007"_s);
    bool ok = false;
    QCOMPARE(storedPackages(db, id, &ok).size(), 1);
    QVERIFY(ok);
}

void TestServiceDatabase::constraintsHold()
{
    ServiceDatabase db;
    QVERIFY(db.open(path()));
    const qint64 id = addCustomer(db, u"ana@example.com"_s);
    QVERIFY(id > 0);
    // E-mails are unique regardless of letter case.
    qint64 other = 0;
    QCOMPARE(db.createCustomer({u"Otra"_s, u"ANA@example.com"_s, "$argon2id$x"_ba, u"c"_s, u"c"_s},
                               &other),
             ServiceDatabase::Outcome::Conflict);
    // Foreign keys are enforced.
    QSqlQuery orphan(db.connection());
    orphan.prepare(u"INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                   "fecha_recibido) VALUES (?, 'X', 'd', 'e', 'f')"_s);
    orphan.addBindValue(id + 100);
    QVERIFY(!orphan.exec());
    // A tracking number is recorded once.
    QCOMPARE(
        db.receivePackage(u"ana@example.com"_s, u"T1"_s, u"a"_s, u"recibido"_s, u"2026-01-01"_s),
        ServiceDatabase::Outcome::Ok);
    QCOMPARE(
        db.receivePackage(u"ana@example.com"_s, u"T1"_s, u"b"_s, u"recibido"_s, u"2026-01-02"_s),
        ServiceDatabase::Outcome::Conflict);
    QCOMPARE(
        db.receivePackage(u"nadie@example.com"_s, u"T2"_s, u"b"_s, u"recibido"_s, u"2026-01-02"_s),
        ServiceDatabase::Outcome::NotFound);
    // Text that looks like SQL is stored as text.
    const QString sneaky = u"x'); DROP TABLE clientes; --"_s;
    QCOMPARE(db.setPackageState(u"T1"_s, sneaky), ServiceDatabase::Outcome::Ok);
    bool ok = false;
    QCOMPARE(storedPackages(db, id, &ok).first().estado, sneaky);
    QVERIFY(db.customerById(id));
}

void TestServiceDatabase::emailIsOneAccountHoweverWritten_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("same");

    QTest::newRow("capitals") << u"Ana@Example.com"_s << u"ana@example.com"_s << true;
    QTest::newRow("accented capital") << u"ÁNA@example.com"_s << u"ána@EXAMPLE.com"_s << true;
    QTest::newRow("sharp s") << u"straße@example.com"_s << u"STRASSE@example.com"_s << true;
    QTest::newRow("full-width") << u"ana@example.com"_s << u"Ａｎａ@example.com"_s << true;
    QTest::newRow("accent against none") << u"ána@example.com"_s << u"ana@example.com"_s << false;
    QTest::newRow("another domain") << u"ana@example.com"_s << u"ana@example.org"_s << false;
}

// Finding a customer, registering one and the courier's commands all go by the key; the
// address stays as it was typed.
void TestServiceDatabase::emailIsOneAccountHoweverWritten()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, same);
    ServiceDatabase db;
    QVERIFY2(db.open(path()), qPrintable(db.error()));
    const qint64 id = addCustomer(db, stored);
    QVERIFY(id > 0);

    const auto found = db.customerByEmail(typed);
    QVERIFY(!found.failed());
    QCOMPARE(bool(found), same);
    if (same) {
        QCOMPARE(found->id, id);
        QCOMPARE(found->email, stored);
    }
    QCOMPARE(db.receivePackage(typed, u"T1"_s, u"Caja"_s, u"recibido"_s, u"2026-03-01"_s),
             same ? ServiceDatabase::Outcome::Ok : ServiceDatabase::Outcome::NotFound);
    qint64 other = 0;
    QCOMPARE(db.createCustomer({u"Otra"_s, typed, "$argon2id$x"_ba, u"c"_s, u"c"_s}, &other),
             same ? ServiceDatabase::Outcome::Conflict : ServiceDatabase::Outcome::Ok);
    if (!same) {
        QCOMPARE(db.customerByEmail(typed)->id, other);
        QCOMPARE(db.customerByEmail(stored)->id, id);
    }
}

void TestServiceDatabase::upgradeGivesEveryCustomerAnEmailKey()
{
    QString failed;
    const QList<qint64> ids = PreviousSchema::beforeEmailKeys(
        path(), m_store->isPostgres(), {u"Ana.Pérez@Example.com"_s, u"beto@example.com"_s},
        &failed);
    QVERIFY2(ids.size() == 2, qPrintable(failed));
    ServiceDatabase db;
    QVERIFY2(db.open(path()), qPrintable(db.error()));
    QCOMPARE(db.userVersion(), ServiceDatabase::schemaVersion);
    const auto found = db.customerByEmail(u"ANA.PÉREZ@example.COM"_s);
    QVERIFY(found);
    QCOMPARE(found->id, ids[0]);
    QCOMPARE(found->email, u"Ana.Pérez@Example.com"_s);
    QCOMPARE(db.customerByEmail(u"Beto@Example.com"_s)->id, ids[1]);
    qint64 other = 0;
    QCOMPARE(db.createCustomer({u"Otra"_s, u"BETO@example.com"_s, "$argon2id$x"_ba, u"c"_s, u"c"_s},
                               &other),
             ServiceDatabase::Outcome::Conflict);
}

void TestServiceDatabase::upgradeRefusesCustomersOfOneAddress()
{
    // Two addresses the older store told apart and the key does not.
    const QStringList emails{u"ana@example.com"_s, u"STRASSE@example.com"_s,
                             u"straße@example.com"_s};
    QString failed;
    const QList<qint64> ids
        = PreviousSchema::beforeEmailKeys(path(), m_store->isPostgres(), emails, &failed);
    QVERIFY2(ids.size() == 3, qPrintable(failed));
    const auto customers = [&](ServiceDatabase &db) {
        QSqlQuery query(db.connection());
        QStringList stored;
        if (query.exec(u"SELECT email FROM clientes ORDER BY id"_s)) {
            while (query.next())
                stored.append(query.value(0).toString());
        }
        return stored;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        ServiceDatabase db;
        QVERIFY(!db.open(path()));
        // The message names both customers, and no one else.
        const QRegularExpression named(
            u"\\b%1 \\(STRASSE@example.com\\), %2 \\(straße@example.com\\)"_s.arg(ids[1]).arg(
                ids[2]));
        QVERIFY2(named.match(db.error()).hasMatch(), qPrintable(db.error()));
        QVERIFY2(!db.error().contains(emails[0]), qPrintable(db.error()));
        // Nothing was changed, merged or dropped, and the store stays a step behind.
        QCOMPARE(db.userVersion(), ServiceDatabase::emailKeyVersion - 1);
        QCOMPARE(customers(db), emails);
        db.connection().close();
    }

    {
        // The documented way out: one of them gets another address by hand.
        ServiceDatabase db;
        db.open(path());
        QSqlQuery query(db.connection());
        query.prepare(u"UPDATE clientes SET email = 'strasse.2@example.com' WHERE id = ?"_s);
        query.addBindValue(ids[2]);
        QVERIFY(query.exec());
        db.connection().close();
    }
    ServiceDatabase db;
    QVERIFY2(db.open(path()), qPrintable(db.error()));
    QCOMPARE(db.userVersion(), ServiceDatabase::schemaVersion);
    QCOMPARE(db.customerByEmail(u"straße@example.com"_s)->id, ids[1]);
    QCOMPARE(db.customerByEmail(u"STRASSE.2@example.com"_s)->id, ids[2]);
}

void TestServiceDatabase::listsAreNewestFirst()
{
    ServiceDatabase db;
    QVERIFY(db.open(path()));
    const qint64 id = addCustomer(db, u"ana@example.com"_s);
    for (const auto &[tracking, fecha] :
         {std::pair{u"OLD"_s, u"2025-12-01"_s}, std::pair{u"NEW"_s, u"2026-02-01"_s},
          std::pair{u"MID"_s, u"2026-01-01"_s}}) {
        QCOMPARE(db.receivePackage(u"ana@example.com"_s, tracking, u"d"_s, u"recibido"_s, fecha),
                 ServiceDatabase::Outcome::Ok);
    }
    ServiceDatabase::Quote first;
    first.tipo = u"aereo"_s;
    first.descripcion = u"primera"_s;
    ServiceDatabase::Quote second;
    second.tipo = u"auto"_s;
    second.origen = u"Copart"_s;
    second.marca = u"Kia"_s;
    second.modelo = u"Rio"_s;
    second.anio = u"2020"_s;
    const auto firstId = db.addQuote(id, first);
    QVERIFY(firstId && db.addQuote(id, second));
    QCOMPARE(db.setQuoteState(*firstId, u"aprobada"_s), ServiceDatabase::Outcome::Ok);
    QCOMPARE(db.setQuoteState(*firstId + 100, u"x"_s), ServiceDatabase::Outcome::NotFound);

    bool ok = false;
    const auto packages = storedPackages(db, id, &ok);
    QVERIFY(ok);
    QCOMPARE(packages.size(), 3);
    QCOMPARE(packages.at(0).tracking, u"NEW"_s);
    QCOMPARE(packages.at(2).tracking, u"OLD"_s);
    const auto quotes = db.quotes(id, &ok);
    QVERIFY(ok);
    QCOMPARE(quotes.size(), 2);
    QCOMPARE(quotes.at(0).origen, u"Copart"_s);
    QCOMPARE(quotes.at(0).descripcion, u"Vehículo: Kia Rio 2020"_s);
    QCOMPARE(quotes.at(0).estado, u"pendiente"_s);
    QCOMPARE(quotes.at(1).estado, u"aprobada"_s);
}

void TestServiceDatabase::quotesArePagedByKey_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("stopAfter"); // quotes a visit takes before it asks to stop; 0: never

    QTest::newRow("pages of one") << 1 << 0;
    QTest::newRow("pages of three") << 3 << 0;
    QTest::newRow("pages of exactly all") << 7 << 0;
    QTest::newRow("one page") << 100 << 0;
    QTest::newRow("stopped after two") << 100 << 2;
    QTest::newRow("stopped after three in pages of three") << 3 << 3;
}

// Page after page, every quote comes once, newest first, wherever the pages or the visitor
// stop; one that arrives meanwhile is newer than the cursor and neither repeats nor hides one.
void TestServiceDatabase::quotesArePagedByKey()
{
    QFETCH(int, limit);
    QFETCH(int, stopAfter);
    ServiceDatabase db;
    QVERIFY(db.open(path()));
    const qint64 id = addCustomer(db, u"ana@example.com"_s);
    const qint64 other = addCustomer(db, u"beto@example.com"_s);
    ServiceDatabase::Quote quote;
    quote.tipo = u"aereo"_s;
    QStringList expected;
    for (int i = 0; i < 7; ++i) {
        quote.descripcion = u"cotización %1"_s.arg(i);
        QVERIFY(db.addQuote(id, quote));
        QVERIFY(db.addQuote(other, quote));
        expected.prepend(quote.descripcion);
    }

    QStringList seen;
    ServiceDatabase::QuoteCursor cursor;
    int pages = 0;
    while (!cursor.done && pages++ < 20) {
        int taken = 0;
        const int count = db.visitQuotesPage(
            id, &cursor, limit, [&](QByteArrayView, QByteArrayView descripcion, QByteArrayView) {
                seen.append(QString::fromUtf8(descripcion));
                return stopAfter == 0 || ++taken < stopAfter;
            });
        QVERIFY(count >= 0 && count <= limit);
        if (pages == 1) {
            quote.descripcion = u"llegó durante la lectura"_s;
            QVERIFY(db.addQuote(id, quote));
        }
    }
    QVERIFY(cursor.done);
    QCOMPARE(seen, expected);
}

void TestServiceDatabase::announcedPackagesPageIsThePageReadAlone_data()
{
    // expectPackagesPage() for a customer and limit (0: Ana, 1: Bea), then Ana's quotes in
    // pages of quoteLimit, then Ana's packages in pages of three.
    QTest::addColumn<int>("announcedFor");
    QTest::addColumn<int>("announcedLimit");
    QTest::addColumn<int>("quoteLimit");
    QTest::addColumn<bool>("packageArrivesBetween");
    QTest::newRow("as announced") << 0 << 3 << 10 << false;
    QTest::newRow("as announced, a package arriving after the quotes") << 0 << 3 << 10 << true;
    QTest::newRow("announced for another limit") << 0 << 4 << 10 << false;
    QTest::newRow("announced for another customer") << 1 << 3 << 10 << false;
    QTest::newRow("quotes in several pages") << 0 << 3 << 1 << false;
}

// A first page of packages announced before the quotes are read lists what reading it alone
// would list, whatever was announced.
void TestServiceDatabase::announcedPackagesPageIsThePageReadAlone()
{
    QFETCH(int, announcedFor);
    QFETCH(int, announcedLimit);
    QFETCH(int, quoteLimit);
    QFETCH(bool, packageArrivesBetween);
    ServiceDatabase db;
    QVERIFY(db.open(path()));
    const qint64 ana = addCustomer(db, u"ana@example.com"_s);
    const qint64 bea = addCustomer(db, u"bea@example.com"_s);
    ServiceDatabase::Quote quote;
    quote.tipo = u"auto"_s;
    quote.marca = u"Toyota"_s;
    QVERIFY(db.addQuote(ana, quote));
    quote.tipo = u"aereo"_s;
    quote.descripcion = u"Libros"_s;
    QVERIFY(db.addQuote(ana, quote));
    for (const auto &[email, prefix, month] :
         {std::tuple{u"ana@example.com"_s, u"A"_s, u"2026-01"_s},
          std::tuple{u"bea@example.com"_s, u"B"_s, u"2026-02"_s}}) {
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(db.receivePackage(email, prefix + QString::number(i), u"Ropa"_s, u"recibido"_s,
                                       u"%1-0%2"_s.arg(month).arg(i)),
                     ServiceDatabase::Outcome::Ok);
    }

    const ServiceDatabase::ReadScope scope(db);
    db.expectPackagesPage(announcedFor == 0 ? ana : bea, announcedLimit);
    QStringList quotes;
    ServiceDatabase::QuoteCursor quoteCursor;
    for (int pages = 0; !quoteCursor.done && pages < 5; ++pages) {
        QVERIFY(db.visitQuotesPage(ana, &quoteCursor, quoteLimit,
                                   [&](QByteArrayView, QByteArrayView descripcion, QByteArrayView) {
                                       quotes.append(QString::fromUtf8(descripcion));
                                       return true;
                                   })
                >= 0);
    }
    QCOMPARE(quotes, (QStringList{u"Libros"_s, u"Vehículo: Toyota"_s}));
    if (packageArrivesBetween) {
        ServiceDatabase other;
        QVERIFY(other.open(path()));
        QCOMPARE(other.receivePackage(u"ana@example.com"_s, u"A9"_s, u"Nuevo"_s, u"recibido"_s,
                                      u"2026-01-09"_s),
                 ServiceDatabase::Outcome::Ok);
    }
    QStringList listed;
    ServiceDatabase::PackageCursor cursor;
    for (int pages = 0; !cursor.done && pages < 5; ++pages) {
        const int count = db.visitPackagesPage(ana, &cursor, 3, [&](const auto &row) {
            listed.append(packageOf(row).tracking.value_or(QString()));
        });
        QVERIFY(count >= 0 && count <= 3);
        if (pages > 0)
            continue;
        // So are the months, which may come with the first page: each customer's own.
        for (const auto &[id, month] :
             {std::pair{bea, "2026-02"_ba}, std::pair{ana, "2026-01"_ba}}) {
            std::vector<ServiceDatabase::PackageMonth> months;
            QVERIFY(db.packageMonths(id, &months));
            QCOMPARE(months.size(), std::size_t(1));
            QCOMPARE(months.front().month, month);
            QVERIFY(months.front().packages == 5 || (id == ana && packageArrivesBetween));
        }
    }
    // The first page may be read with the quotes, before the newcomer arrived; the pages go
    // on from it by key, so none is listed twice or left out but the newcomer.
    QStringList expected{u"A5"_s, u"A4"_s, u"A3"_s, u"A2"_s, u"A1"_s};
    if (packageArrivesBetween && listed.size() == 6)
        expected.prepend(u"A9"_s);
    QCOMPARE(listed, expected);
}

void TestServiceDatabase::packageRecordsAreTheDashboardsText_data()
{
    QTest::addColumn<QByteArray>("text");
    // How the text got into the row: "service" (receivePackage), "insert" or "update" (SQL by
    // hand), "upgrade" (a row of before the records, then the schema step), "lost" (the record
    // itself gone), "forged" (the record set by hand).
    QTest::addColumn<QString>("how");
    // Whether the row's own record is what is listed, rather than its columns encoded again.
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("sqliteOnly"); // PostgreSQL's text holds neither NUL nor bad UTF-8

    const QByteArray mixed
        = "Caja \"frágil\" \\ a/b </script> \n\r\t \x01\x1f\x7f ñ 📦 \u2028\u2029";
    QTest::newRow("plain") << "Ropa y zapatos"_ba << u"service"_s << true << false;
    QTest::newRow("every escape, by the service") << mixed << u"service"_s << true << false;
    QTest::newRow("every escape, inserted by hand") << mixed << u"insert"_s << true << false;
    QTest::newRow("every escape, updated by hand") << mixed << u"update"_s << true << false;
    QTest::newRow("every escape, upgraded") << mixed << u"upgrade"_s << true << false;
    QTest::newRow("escapes written out as text")
        << R"(\b \f \u0008 \\b \" \n)"_ba << u"insert"_s << true << false;
    // SQLite's json_quote() writes these two by letter, as DashboardJson does not.
    const bool postgres = TestStore::usesPostgres();
    QTest::newRow("backspace and form feed") << "a\bb\fc"_ba << u"insert"_s << postgres << false;
    QTest::newRow("backspace, upgraded") << "a\bb"_ba << u"upgrade"_s << postgres << false;
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << u"insert"_s << true << true;
    QTest::newRow("not UTF-8") << "a\xff b \xc3"_ba << u"update"_s << true << true;
    QTest::newRow("record lost") << mixed << u"lost"_s << false << false;
    QTest::newRow("record forged") << mixed << u"forged"_s << true << true;
}

// Whoever writes a package, the dashboard lists it as DashboardJson writes its columns, byte
// for byte, and from the row's own record wherever the engine escapes the same way.
void TestServiceDatabase::packageRecordsAreTheDashboardsText()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, how);
    QFETCH(bool, kept);
    QFETCH(bool, sqliteOnly);
    const bool postgres = m_store->isPostgres();
    if (sqliteOnly && postgres)
        QSKIP("PostgreSQL's text cannot hold it");
    qint64 id = 0;
    {
        ServiceDatabase db;
        QVERIFY(db.open(path()));
        id = addCustomer(db, u"ana@example.com"_s);
        // Text as exact bytes, in each engine's SQL.
        const QString bytes
            = postgres ? u"convert_from(decode('%1', 'hex'), 'UTF8')"_s : u"CAST(X'%1' AS TEXT)"_s;
        const QString value = bytes.arg(QString::fromLatin1(text.toHex()));
        QSqlQuery query(db.connection());
        if (how == u"service"_s) {
            QCOMPARE(db.receivePackage(u"ana@example.com"_s, u"T1"_s, QString::fromUtf8(text),
                                       u"en tránsito"_s, u"2026-01-02"_s),
                     ServiceDatabase::Outcome::Ok);
        } else {
            QVERIFY(query.exec(u"INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                               "fecha_recibido) VALUES (%1, 'T1', %2, 'en tránsito', "
                               "'2026-01-02')"_s.arg(id)
                                   .arg(how == u"update"_s ? u"'antes'"_s : value)));
        }
        // A second package, so that the listing has a row before and after.
        QCOMPARE(db.receivePackage(u"ana@example.com"_s, u"T2"_s, u"Libros"_s, u"recibido"_s,
                                   u"2026-01-01"_s),
                 ServiceDatabase::Outcome::Ok);
        if (how == u"update"_s)
            QVERIFY(query.exec(
                u"UPDATE paquetes SET descripcion = %1 WHERE tracking = 'T1'"_s.arg(value)));
        if (how == u"forged"_s)
            QVERIFY(query.exec(u"UPDATE paquetes SET registro = '{}' WHERE tracking = 'T1'"_s));
        QString error;
        if (how == u"upgrade"_s)
            QVERIFY2(PreviousSchema::undoPackageRecords(db.connection(), postgres, &error),
                     qPrintable(error));
        if (how == u"lost"_s) {
            const QStringList lose
                = postgres ? QStringList{u"ALTER TABLE paquetes ALTER COLUMN registro DROP "
                                         "EXPRESSION"_s,
                                         u"UPDATE paquetes SET registro = NULL"_s}
                           : QStringList{u"DROP TRIGGER paquetes_registro_cambio"_s,
                                         u"UPDATE paquetes SET registro = NULL"_s};
            for (const QString &statement : lose)
                QVERIFY2(query.exec(statement), qPrintable(statement));
        }
        db.connection().close();
    }

    ServiceDatabase db;
    QVERIFY2(db.open(path()), qPrintable(db.error()));
    QCOMPARE(db.userVersion(), ServiceDatabase::schemaVersion);
    QByteArray expected;
    QSqlQuery columns(db.connection());
    const QString raw = postgres ? u"convert_to(%1, 'UTF8')"_s : u"CAST(%1 AS BLOB)"_s;
    QVERIFY(columns.exec(u"SELECT %1, %2, %3, %4 FROM paquetes ORDER BY fecha_recibido DESC"_s.arg(
        raw.arg(u"tracking"_s), raw.arg(u"descripcion"_s), raw.arg(u"estado"_s),
        raw.arg(u"fecha_recibido"_s))));
    for (bool first = true; columns.next(); first = false) {
        DashboardJson::appendPackage(expected, columns.value(0).toByteArray(),
                                     columns.value(1).toByteArray(), columns.value(2).toByteArray(),
                                     columns.value(3).toByteArray(), first);
    }
    QVERIFY(expected.contains("\"tracking\":\"T1\""));
    columns.finish();

    QByteArray listed;
    QList<bool> fromRecord;
    ServiceDatabase::PackageCursor cursor;
    const int count = db.visitPackagesPage(id, &cursor, 10, [&](const auto &row) {
        DashboardStream::appendPackage(listed, row, listed.isEmpty());
        fromRecord.append(row.encoded);
    });
    QCOMPARE(count, 2);
    QCOMPARE(listed, expected);
    QCOMPARE(fromRecord.first(), kept);
}

void TestServiceDatabase::packageCountsFollowEveryWrite_data()
{
    // Statements run after each of the two customers got two packages from the service; %1 is
    // Ana's id, %2 Bea's. "upgrade" takes the store back to before the counts first.
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("upgrade");
    const QString insert = u"INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                           "fecha_recibido) VALUES "_s;
    QTest::newRow("through the service") << QStringList() << false;
    QTest::newRow("several inserted by hand at once")
        << QStringList{insert
                       + u"(%1, 'M1', 'a', 'recibido', '2026-01-03'), "
                         "(%1, 'M2', 'b', 'recibido', '2026-01-03'), "
                         "(%2, 'M3', 'c', 'recibido', '2026-01-03')"_s}
        << false;
    QTest::newRow("one deleted") << QStringList{u"DELETE FROM paquetes WHERE tracking = 'A1'"_s}
                                 << false;
    QTest::newRow("deleted from both at once")
        << QStringList{u"DELETE FROM paquetes WHERE tracking IN ('A1', 'B1', 'B2')"_s} << false;
    QTest::newRow("one moved to the other customer")
        << QStringList{u"UPDATE paquetes SET cliente_id = %2 WHERE tracking = 'A1'"_s} << false;
    QTest::newRow("moved both ways at once")
        << QStringList{insert + u"(%1, 'A3', 'c', 'recibido', '2026-01-03')"_s,
                       u"UPDATE paquetes SET cliente_id = CASE cliente_id WHEN %1 THEN %2 "
                       "ELSE %1 END"_s}
        << false;
    QTest::newRow("other columns changed")
        << QStringList{u"UPDATE paquetes SET estado = 'entregado', tracking = tracking || 'X'"_s}
        << false;
    QTest::newRow("a customer deleted")
        << QStringList{u"DELETE FROM clientes WHERE id = %2"_s} << false;
    QTest::newRow("all deleted, then one again")
        << QStringList{u"DELETE FROM paquetes"_s,
                       insert + u"(%2, 'B9', 'c', 'recibido', '2026-01-03')"_s}
        << false;
    QTest::newRow("upgraded") << QStringList() << true;
    QTest::newRow("upgraded, then inserted by hand")
        << QStringList{insert + u"(%1, 'M1', 'a', 'recibido', '2026-01-03')"_s} << true;
}

// However packages are written, the store's count of a customer's packages is the number of
// rows they have.
void TestServiceDatabase::packageCountsFollowEveryWrite()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, upgrade);
    const auto [ana, bea] = twoCustomers(path(), m_store->isPostgres(),
                                         {{u"ana@example.com"_s, u"A1"_s, u"2026-01-01"_s},
                                          {u"ana@example.com"_s, u"A2"_s, u"2026-01-02"_s},
                                          {u"bea@example.com"_s, u"B1"_s, u"2026-01-01"_s},
                                          {u"bea@example.com"_s, u"B2"_s, u"2026-01-02"_s}},
                                         upgrade ? PreviousSchema::undoPackageCounts : nullptr);
    QVERIFY(ana > 0 && bea > 0);

    ServiceDatabase db;
    QVERIFY2(db.open(path()), qPrintable(db.error()));
    QCOMPARE(db.userVersion(), ServiceDatabase::schemaVersion);
    QSqlQuery query(db.connection());
    const QString failed = runWithIds(query, statements, ana, bea);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    for (const qint64 id : {ana, bea}) {
        QVERIFY(query.exec(u"SELECT COUNT(*) FROM paquetes WHERE cliente_id = %1"_s.arg(id)));
        QVERIFY(query.next());
        QCOMPARE(db.packageCount(id), query.value(0).toLongLong());
    }
    // No count is kept for a customer who is not there any more.
    QCOMPARE(rowsOfGoneCustomers(query, u"paquetes_cuentas"_s), 0);
}

namespace {

// Each month of the customer's listing as its packages' fields, read through the listing
// itself (the truth) or through the store's months and visitPackagesOfMonth().
using MonthListings = QMap<QString, QStringList>;

QString fieldsOf(const DashboardResponse::Paquete &package)
{
    return QStringList{package.tracking.value_or(u"-"_s), package.descripcion.value_or(u"-"_s),
                       package.estado.value_or(u"-"_s), package.fecha_recibido.value_or(u"-"_s)}
        .join(u'|');
}

MonthListings listedMonths(ServiceDatabase &db, qint64 customer)
{
    bool ok = false;
    MonthListings months;
    for (const DashboardResponse::Paquete &package : storedPackages(db, customer, &ok))
        months[package.fecha_recibido.value_or(QString()).left(7)].append(fieldsOf(package));
    return ok ? months : MonthListings{{u"failed"_s, {}}};
}

} // namespace

void TestServiceDatabase::packageMonthsFollowEveryWrite_data()
{
    // Statements run after Ana got A1 and A2 in January and A3 in February, and Bea B1 in
    // January and B2 in March, from the service; %1 is Ana's id, %2 Bea's. "upgrade" takes
    // the store back to before the months first; "prepare" runs before the months are read.
    QTest::addColumn<QStringList>("prepare");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("upgrade");
    const QString insert = u"INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                           "fecha_recibido) VALUES "_s;
    QTest::newRow("through the service") << QStringList() << QStringList() << false;
    QTest::newRow("several inserted by hand at once")
        << QStringList()
        << QStringList{insert
                       + u"(%1, 'M1', 'a', 'recibido', '2026-01-09'), "
                         "(%1, 'M2', 'b', 'recibido', '2026-05-01'), "
                         "(%2, 'M3', 'c', 'recibido', '2026-03-02')"_s}
        << false;
    QTest::newRow("one deleted") << QStringList()
                                 << QStringList{u"DELETE FROM paquetes WHERE tracking = 'A1'"_s}
                                 << false;
    QTest::newRow("deleted from both at once")
        << QStringList()
        << QStringList{u"DELETE FROM paquetes WHERE tracking IN ('A1', 'A3', 'B2')"_s} << false;
    QTest::newRow("one moved to another month")
        << QStringList()
        << QStringList{u"UPDATE paquetes SET fecha_recibido = '2026-02-20' "
                       "WHERE tracking = 'A1'"_s}
        << false;
    QTest::newRow("one moved within its month")
        << QStringList()
        << QStringList{u"UPDATE paquetes SET fecha_recibido = '2026-01-30' "
                       "WHERE tracking = 'A1'"_s}
        << false;
    QTest::newRow("one moved to the other customer")
        << QStringList()
        << QStringList{u"UPDATE paquetes SET cliente_id = %2 WHERE tracking = 'A3'"_s} << false;
    QTest::newRow("moved both ways at once")
        << QStringList()
        << QStringList{u"UPDATE paquetes SET cliente_id = CASE cliente_id WHEN %1 THEN %2 "
                       "ELSE %1 END"_s}
        << false;
    QTest::newRow("a state changed")
        << QStringList()
        << QStringList{u"UPDATE paquetes SET estado = 'entregado' WHERE tracking = 'B1'"_s}
        << false;
    QTest::newRow("an id changed, so the order of a day")
        << QStringList{insert + u"(%1, 'A4', 'd', 'recibido', '2026-01-02')"_s}
        << QStringList{u"UPDATE paquetes SET id = -id WHERE tracking = 'A4'"_s} << false;

    QTest::newRow("a date of another form")
        << QStringList()
        << QStringList{u"UPDATE paquetes SET fecha_recibido = 'ayer' WHERE tracking = 'A3'"_s}
        << false;
    QTest::newRow("a customer deleted")
        << QStringList() << QStringList{u"DELETE FROM clientes WHERE id = %2"_s} << false;
    QTest::newRow("all deleted, then one again")
        << QStringList()
        << QStringList{u"DELETE FROM paquetes"_s,
                       insert + u"(%1, 'A9', 'c', 'recibido', '2026-01-03')"_s}
        << false;
    QTest::newRow("upgraded") << QStringList() << QStringList() << true;
    QTest::newRow("upgraded, then inserted by hand")
        << QStringList() << QStringList{insert + u"(%1, 'M1', 'a', 'recibido', '2026-02-03')"_s}
        << true;
}

// However packages are written, the store's months hold each customer's packages, each month
// read alone lists them as the whole listing does, and a month whose listing changed has a
// newer version: a block kept under the old one is never taken for it.
void TestServiceDatabase::packageMonthsFollowEveryWrite()
{
    QFETCH(QStringList, prepare);
    QFETCH(QStringList, statements);
    QFETCH(bool, upgrade);
    const bool postgres = m_store->isPostgres();
    if (postgres && statements.join(u' ').contains(u"SET id"_s))
        QSKIP("PostgreSQL gives ids itself and lets no statement change one");
    const auto [ana, bea] = twoCustomers(path(), postgres,
                                         {{u"ana@example.com"_s, u"A1"_s, u"2026-01-01"_s},
                                          {u"ana@example.com"_s, u"A2"_s, u"2026-01-02"_s},
                                          {u"ana@example.com"_s, u"A3"_s, u"2026-02-01"_s},
                                          {u"bea@example.com"_s, u"B1"_s, u"2026-01-05"_s},
                                          {u"bea@example.com"_s, u"B2"_s, u"2026-03-01"_s}},
                                         upgrade ? PreviousSchema::undoPackageMonths : nullptr);
    QVERIFY(ana > 0 && bea > 0);

    ServiceDatabase db;
    QVERIFY2(db.open(path()), qPrintable(db.error()));
    QCOMPARE(db.userVersion(), ServiceDatabase::schemaVersion);
    QSqlQuery query(db.connection());
    QString failed = runWithIds(query, prepare, ana, bea);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QMap<std::pair<qint64, QString>, std::pair<QStringList, qint64>> before;
    for (const qint64 id : {ana, bea}) {
        std::vector<ServiceDatabase::PackageMonth> months;
        QVERIFY(db.packageMonths(id, &months));
        const MonthListings listed = listedMonths(db, id);
        for (const ServiceDatabase::PackageMonth &month : months)
            before[{id, QString::fromUtf8(month.month)}]
                = {listed.value(QString::fromUtf8(month.month)), month.version};
    }
    failed = runWithIds(query, statements, ana, bea);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    for (const qint64 id : {ana, bea}) {
        std::vector<ServiceDatabase::PackageMonth> months;
        QVERIFY(db.packageMonths(id, &months));
        const MonthListings listed = listedMonths(db, id);
        MonthListings byMonth;
        QStringList order;
        for (const ServiceDatabase::PackageMonth &month : months) {
            const QString name = QString::fromUtf8(month.month);
            order.append(name);
            QStringList read;
            if (ServiceDatabase::isListedMonth(month.month)) {
                const int count = db.visitPackagesOfMonth(
                    id, month.month, [&](const ServiceDatabase::PackageRow &row) {
                        read.append(fieldsOf(packageOf(row)));
                    });
                QCOMPARE(count, read.size());
            } else {
                read = listed.value(name); // not read by month: the listing is read whole
            }
            QCOMPARE(month.packages, qint64(read.size()));
            if (!read.isEmpty())
                byMonth[name] = read;
            const auto old = before.constFind({id, name});
            if (old != before.cend() && old->first != read)
                QVERIFY2(month.version > old->second, qPrintable(name));
        }
        QCOMPARE(byMonth, listed);
        QStringList newestFirst = order;
        std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
        QCOMPARE(order, newestFirst);
    }
    // No month is kept for a customer who is not there any more.
    QCOMPARE(rowsOfGoneCustomers(query, u"paquetes_meses"_s), 0);
}

void TestServiceDatabase::dashboardReadsAnswerAfterAnyOtherRead_data()
{
    // The reads before the dashboard's, on the same connection: those of the courier's
    // commands and of the other endpoints, some of which hand their rows over one at a time.
    QTest::addColumn<int>("before");
    QTest::newRow("nothing") << 0;
    QTest::newRow("every quote") << 1;
    QTest::newRow("a package with its history") << 2;
    QTest::newRow("the outbox") << 3;
    QTest::newRow("a customer by id") << 4;
    QTest::newRow("a write") << 5;
}

void TestServiceDatabase::dashboardReadsAnswerAfterAnyOtherRead()
{
    QFETCH(int, before);
    ServiceDatabase db;
    QVERIFY(db.open(path()));
    const qint64 id = addCustomer(db, u"ana@example.com"_s);
    QVERIFY(id > 0);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray session(32, '\x01');
    QVERIFY(db.addSession(id, session, now + 3600, 5));
    // Seven packages over four days, three on one of them: pages of three meet inside that day.
    const QStringList days{u"2026-01-04"_s, u"2026-01-02"_s, u"2026-01-02"_s, u"2026-01-01"_s,
                           u"2026-01-02"_s, u"2026-01-03"_s, u"2026-01-01"_s};
    for (int i = 0; i < days.size(); ++i) {
        QCOMPARE(db.receivePackage(u"ana@example.com"_s, u"T%1"_s.arg(i),
                                   u"Café y ñandú nº %1"_s.arg(i), u"en tránsito"_s, days[i]),
                 ServiceDatabase::Outcome::Ok);
    }
    QCOMPARE(db.setPackageState(u"T0"_s, u"en aduana"_s), ServiceDatabase::Outcome::Ok);
    ServiceDatabase::Quote quote;
    quote.tipo = u"aereo"_s;
    quote.descripcion = u"ropa"_s;
    QVERIFY(db.addQuote(id, quote) && db.addQuote(id, quote));
    QVERIFY(db.addPasswordReset(id, QByteArray(32, '\x02'), now + 3600,
                                {0, u"ana@example.com"_s, u"Asunto"_s, u"Cuerpo"_s, {}, 0}));

    // An earlier load on the connection, so this one finds its statements ready.
    QCOMPARE(db.sessionCustomer(session, now).value_or(0), id);
    ServiceDatabase::PackageCursor earlier;
    QCOMPARE(db.visitPackagesPage(id, &earlier, 3, [](auto...) {}), 3);
    QCOMPARE(db.visitPackagesPage(id, &earlier, 3, [](auto...) {}), 3);

    bool ok = false;
    ServiceDatabase::PackageDetail detail;
    switch (before) {
    case 1:
        QCOMPARE(db.allQuotes(&ok).size(), 2);
        break;
    case 2:
        QCOMPARE(db.packageDetail(id, u"T0"_s, &detail), ServiceDatabase::Outcome::Ok);
        QCOMPARE(detail.historial.size(), 2);
        break;
    case 3:
        QCOMPARE(db.outbox(&ok).size(), 1);
        break;
    case 4:
        QVERIFY(db.customerById(id));
        break;
    case 5:
        QCOMPARE(db.setPackageState(u"T1"_s, u"recibido"_s), ServiceDatabase::Outcome::Ok);
        break;
    }

    const ServiceDatabase::ReadScope scope(db);
    const Lookup<qint64> customer = db.sessionCustomer(session, now);
    QVERIFY(!customer.failed());
    QCOMPARE(customer.value_or(0), id);
    const Lookup<qint64> stranger = db.sessionCustomer(QByteArray(32, '\x03'), now);
    QVERIFY(!stranger.failed() && !stranger);
    QVERIFY(db.replyVersion(id));
    // The quotes come between, as on the dashboard.
    QCOMPARE(db.quotes(id, &ok).size(), 2);
    QVERIFY(ok);

    QStringList read;
    QStringList texts;
    ServiceDatabase::PackageCursor cursor;
    const auto visit = [&](const ServiceDatabase::PackageRow &row) {
        const DashboardResponse::Paquete package = packageOf(row);
        read.append(*package.tracking);
        texts.append(*package.descripcion + u'|' + *package.estado + u'|'
                     + *package.fecha_recibido);
    };
    QCOMPARE(db.visitPackagesPage(id, &cursor, 3, visit), 3);
    QCOMPARE(db.packageCount(id), 7);
    QCOMPARE(db.visitPackagesPage(id, &cursor, 3, visit), 3);
    QCOMPARE(db.visitPackagesPage(id, &cursor, 3, visit), 1);
    QCOMPARE(db.visitPackagesPage(id, &cursor, 3, visit), 0);
    // Newest day first, and within a day the package filed last.
    QCOMPARE(read, (QStringList{u"T0"_s, u"T5"_s, u"T4"_s, u"T2"_s, u"T1"_s, u"T6"_s, u"T3"_s}));
    QCOMPARE(texts.first(), u"Café y ñandú nº 0|en aduana|2026-01-04"_s);
    QCOMPARE(texts.last(), u"Café y ñandú nº 3|en tránsito|2026-01-01"_s);
    QCOMPARE(db.packageCount(id + 1), 0);
}

void TestServiceDatabase::instancesStartingTogetherMigrateOnce()
{
    // Each instance opens the empty store on a thread of its own, all at once.
    constexpr int instances = 6;
    QList<QFuture<QString>> opened;
    for (int i = 0; i < instances; ++i) {
        opened.append(QtConcurrent::run([location = path()] {
            ServiceDatabase db;
            if (!db.open(location))
                return db.error();
            return db.userVersion() == ServiceDatabase::schemaVersion ? QString()
                                                                      : u"wrong version"_s;
        }));
    }
    for (QFuture<QString> &future : opened)
        QCOMPARE(future.result(), QString());

    ServiceDatabase db;
    QVERIFY(db.open(path()));
    QVERIFY(addCustomer(db, u"ana@example.com"_s) > 0);
    if (m_store->isPostgres()) {
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(u"SELECT COUNT(*) FROM migraciones"_s) && query.next());
        QCOMPARE(query.value(0).toInt(), ServiceDatabase::schemaVersion);
    }
}

void TestServiceDatabase::servingNeedsNoRightToCreateTables()
{
    if (!m_store->isPostgres())
        QSKIP("roles are PostgreSQL's");
    // The owner migrates; the instances then run as a role that may only use the tables.
    ServiceDatabase owner;
    QVERIFY(owner.open(path()));
    const QString role = u"tnv_servicio_%1"_s.arg(QCoreApplication::applicationPid());
    QSqlQuery admin(owner.connection());
    QVERIFY(admin.exec(u"CREATE ROLE "_s + role + u" LOGIN"_s));
    const auto dropRole = qScopeGuard([&] {
        admin.exec(u"DROP OWNED BY "_s + role);
        admin.exec(u"DROP ROLE "_s + role);
    });
    QVERIFY(admin.exec(u"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO "_s
                       + role));
    QVERIFY(admin.exec(u"REVOKE CREATE ON SCHEMA public FROM PUBLIC"_s));

    QUrl url(path());
    url.setUserName(role);
    {
        ServiceDatabase limited;
        QVERIFY2(limited.open(url.toString()), qPrintable(limited.error()));
        QVERIFY(addCustomer(limited, u"ana@example.com"_s) > 0);
        QVERIFY(limited.recordAttempt(u"s"_s, u"k"_s, 1, 0));
        // It cannot create, so it could not have migrated an empty database.
        QSqlQuery create(limited.connection());
        QVERIFY(!create.exec(u"CREATE TABLE x (y INTEGER)"_s));
    }
}

void TestServiceDatabase::droppedConnectionIsOpenedAgain()
{
    if (!m_store->isPostgres())
        QSKIP("a SQLite file does not drop its connections");
    ServiceDatabase db;
    QVERIFY(db.open(path()));
    const qint64 id = addCustomer(db, u"ana@example.com"_s);
    QVERIFY(db.customerById(id));
    db.reconnectIfLost(); // a live connection stays as it is
    QSqlQuery pid(db.connection());
    QVERIFY(pid.exec(u"SELECT pg_backend_pid()"_s) && pid.next());
    const qint64 backend = pid.value(0).toLongLong();

    // The server ends the connection, as a restart or a fail-over would.
    ServiceDatabase admin;
    QVERIFY(admin.open(path()));
    QSqlQuery end(admin.connection());
    QVERIFY(end.exec(u"SELECT pg_terminate_backend(%1, 5000)"_s.arg(backend)) && end.next());
    QVERIFY(end.value(0).toBool());

    db.reconnectIfLost();
    const auto customer = db.customerById(id);
    QVERIFY(customer);
    QCOMPARE(customer->email, u"ana@example.com"_s);
    QVERIFY(db.recordAttempt(u"s"_s, u"k"_s, 1, 0));
}

void TestServiceDatabase::attemptsAreCountedPerScopeAndKey()
{
    // Two connections, as two instances of the service would hold.
    ServiceDatabase first;
    ServiceDatabase second;
    QVERIFY(first.open(path()));
    QVERIFY(second.open(path()));
    const QString scope = u"s"_s;
    QCOMPARE(first.recordAttempt(scope, u"k"_s, 1000, 0), 1);
    QCOMPARE(second.recordAttempt(scope, u"k"_s, 2000, 0), 2);
    QCOMPARE(second.recordAttempt(u"other"_s, u"k"_s, 2000, 0), 1);
    QCOMPARE(first.recordAttempt(scope, u"j"_s, 2000, 0), 1);
    // Only events inside the window count, and the older ones of the key are forgotten.
    QCOMPARE(first.recordAttempt(scope, u"k"_s, 3000, 1500), 2);
    QCOMPARE(second.attemptsSince(scope, u"k"_s, 0), 2);

    QCOMPARE(first.lockedUntil(scope, u"k"_s), 0);
    QVERIFY(first.lock(scope, u"k"_s, 9000));
    QVERIFY(second.lock(scope, u"k"_s, 5000)); // a shorter lock does not shorten it
    QCOMPARE(second.lockedUntil(scope, u"k"_s), 9000);
    QCOMPARE(second.lockedUntil(u"other"_s, u"k"_s), 0);

    QVERIFY(second.clearAttempts(scope, u"k"_s));
    QCOMPARE(first.lockedUntil(scope, u"k"_s), 0);
    QCOMPARE(first.attemptsSince(scope, u"k"_s, 0), 0);
    QCOMPARE(first.attemptsSince(u"other"_s, u"k"_s, 0), 1);

    QVERIFY(first.lock(scope, u"j"_s, 4000));
    QVERIFY(first.purgeAttempts(scope, 4500));
    QCOMPARE(first.lockedUntil(scope, u"j"_s), 0);
    QCOMPARE(first.attemptsSince(scope, u"j"_s, 0), 0);
    QCOMPARE(first.attemptsSince(u"other"_s, u"k"_s, 0), 1); // another scope's stay
}

void TestServiceDatabase::attemptsArrivingTogetherAreCountedOneByOne()
{
    // Connections on threads of their own, as the instances' request threads, count at one key
    // at once: each attempt must see a count of its own, none twice.
    constexpr int connections = 6;
    constexpr int attemptsEach = 5;
    QList<QFuture<QList<int>>> counted;
    for (int i = 0; i < connections; ++i) {
        counted.append(QtConcurrent::run([location = path()] {
            QList<int> counts;
            ServiceDatabase db;
            if (!db.open(location))
                return counts;
            for (int attempt = 0; attempt < attemptsEach; ++attempt)
                counts.append(db.recordAttempt(u"s"_s, u"k"_s, 1000 + attempt, 0).value_or(-1));
            return counts;
        }));
    }
    QList<int> all;
    for (QFuture<QList<int>> &future : counted)
        all += future.result();
    std::sort(all.begin(), all.end());
    QList<int> expected;
    for (int count = 1; count <= connections * attemptsEach; ++count)
        expected.append(count);
    QCOMPARE(all, expected);
}

void TestServiceDatabase::badLocationsAreRefusedWithoutEchoingThem_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("nobody listens")
        << u"postgresql://ana:s3cr3t-pw@127.0.0.1:1/tarnovela?connect_timeout=5"_s;
    QTest::newRow("parameter with a semicolon")
        << u"postgresql://ana:s3cr3t-pw@127.0.0.1:1/db?application_name=a;host=x"_s;
    QTest::newRow("parameter name not a word")
        << u"postgresql://ana:s3cr3t-pw@127.0.0.1:1/db?a%20b=1"_s;
    QTest::newRow("path with a folder") << u"postgresql://ana:s3cr3t-pw@127.0.0.1:1/a/b"_s;
    QTest::newRow("folder that does not exist") << u"/nonexistent/s3cr3t-pw/service.db"_s;
}

void TestServiceDatabase::badLocationsAreRefusedWithoutEchoingThem()
{
    QFETCH(QString, location);
    ServiceDatabase db;
    QVERIFY(!db.open(location));
    QVERIFY(!db.error().isEmpty());
    QVERIFY2(!db.error().contains(u"s3cr3t"_s), qPrintable(db.error()));
}

QTEST_GUILESS_MAIN(TestServiceDatabase)
#include "tst_servicedatabase.moc"
