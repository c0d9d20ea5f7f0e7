// The service's storage: migrations, connection settings, constraints, and what survives a
// reopen.
#include "ServiceDatabase.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace

class TestServiceDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void migratesAnEmptyFile_data();
    void migratesAnEmptyFile();
    void unusableFilesAreRefused_data();
    void unusableFilesAreRefused();
    void dataSurvivesReopening();
    void constraintsHold();
    void listsAreNewestFirst();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(u"service.db"_s); }
};

void TestServiceDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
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
    if (createFirst) {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ServiceDatabase db;
    QVERIFY2(db.open(path()), qPrintable(db.error()));
    QCOMPARE(db.userVersion(), ServiceDatabase::schemaVersion);
    QCOMPARE(pragma(db, u"journal_mode"_s).toString(), u"wal"_s);
    QCOMPARE(pragma(db, u"foreign_keys"_s).toInt(), 1);
    QCOMPARE(pragma(db, u"synchronous"_s).toInt(), 2); // FULL
    for (const QString &table : {u"clientes"_s, u"sesiones"_s, u"paquetes"_s, u"cotizaciones"_s,
                                 u"recuperaciones"_s, u"outbox"_s}) {
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(u"SELECT COUNT(*) FROM "_s + table));
    }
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
    if (contents.isEmpty()) {
        ServiceDatabase db;
        QVERIFY(db.open(path()));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(u"PRAGMA user_version = "_s + QString::number(userVersion)));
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
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (!contents.isEmpty())
        QCOMPARE(file.readAll(), before); // left as it was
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
    QCOMPARE(db.packages(id, &ok).size(), 1);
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
    QCOMPARE(db.packages(id, &ok).first().estado, sneaky);
    QVERIFY(db.customerById(id));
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
    const auto packages = db.packages(id, &ok);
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

QTEST_GUILESS_MAIN(TestServiceDatabase)
#include "tst_servicedatabase.moc"
