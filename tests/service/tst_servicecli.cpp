// tarnovela-service as a process: its usage errors, the demo seed, the warehouse commands and
// the serve command's first line and orderly stop.
#include "PreviousSchema.h"
#include "StoredPackages.h"
#include "store/DemoSeed.h"
#include "store/ServiceDatabase.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run runService(const QStringList &arguments)
{
    QProcess process;
    process.start(QString::fromUtf8(TARNOVELA_SERVICE_EXECUTABLE), arguments);
    Run run;
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestServiceCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void badCommandLinePrintsUsage_data();
    void badCommandLinePrintsUsage();
    void seedDemoIsIdempotent();
    void warehouseCommands();
    void listingsKeepCustomerTextOnOneLine_data();
    void listingsKeepCustomerTextOnOneLine();
    void outboxKeepsLinesButNoControlSequences();
    void servePrintsItsPortAndStopsOnSigterm();
    void unreachableDatabaseIsReportedWithoutItsPassword_data();
    void unreachableDatabaseIsReportedWithoutItsPassword();
    void storeWithOneAddressTwiceIsNotServed();

private:
    QString db() const { return m_dir->filePath(u"service.db"_s); }
    qint64 count(const QString &table);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestServiceCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

qint64 TestServiceCli::count(const QString &table)
{
    ServiceDatabase database;
    if (!database.open(db()))
        return -1;
    bool ok = false;
    const auto customer = database.customerByEmail(DemoSeed::email);
    if (!customer)
        return 0;
    if (table == u"paquetes"_s)
        return storedPackages(database, customer->id, &ok).size();
    return database.quotes(customer->id, &ok).size();
}

void TestServiceCli::badCommandLinePrintsUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("no command") << QStringList{} << u"falta la orden"_s;
    QTest::newRow("unknown command") << QStringList{u"borrar-todo"_s} << u"borrar-todo"_s;
    QTest::newRow("unknown flag") << QStringList{u"outbox"_s, u"--db"_s, u"x"_s, u"--todo"_s,
                                                 u"1"_s}
                                  << u"--todo"_s;
    QTest::newRow("flag without value") << QStringList{u"serve"_s, u"--listen"_s} << u"--listen"_s;
    QTest::newRow("missing flag") << QStringList{u"serve"_s, u"--db"_s, u"x"_s} << u"--listen"_s;
    QTest::newRow("repeated flag")
        << QStringList{u"outbox"_s, u"--db"_s, u"x"_s, u"--db"_s, u"y"_s} << u"--db"_s;
    QTest::newRow("stray argument") << QStringList{u"outbox"_s, u"db"_s} << u"db"_s;
    QTest::newRow("bad listen address")
        << QStringList{u"serve"_s, u"--listen"_s, u"localhost"_s, u"--db"_s, u"x"_s}
        << u"--listen"_s;
    QTest::newRow("key without certificate")
        << QStringList{u"serve"_s, u"--listen"_s,  u"127.0.0.1:0"_s, u"--db"_s,
                       u"x"_s,     u"--tls-key"_s, u"k.pem"_s}
        << u"--tls-cert"_s;
    const QStringList serve{u"serve"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--db"_s, u"x"_s};
    QTest::newRow("relay not smtp")
        << serve + QStringList{u"--smtp"_s, u"http://127.0.0.1:25"_s, u"--mail-from"_s, u"a@b.c"_s}
        << u"--smtp"_s;
    QTest::newRow("password in the relay URL")
        << serve
               + QStringList{u"--smtp"_s, u"smtp://ana:secreta@mail.example.com:587"_s,
                             u"--mail-from"_s, u"a@b.c"_s}
        << u"--smtp-credentials"_s;
    QTest::newRow("relay without sender")
        << serve + QStringList{u"--smtp"_s, u"smtp://127.0.0.1:25"_s} << u"--mail-from"_s;
    QTest::newRow("sender that breaks a header")
        << serve
               + QStringList{u"--smtp"_s, u"smtp://127.0.0.1:25"_s, u"--mail-from"_s,
                             u"a@b.c\r\nBcc: x@y.z"_s}
        << u"--mail-from"_s;
    QTest::newRow("sender without relay")
        << serve + QStringList{u"--mail-from"_s, u"a@b.c"_s} << u"--smtp"_s;
    QTest::newRow("no connections per address")
        << serve + QStringList{u"--connections-per-address"_s, u"0"_s}
        << u"--connections-per-address"_s;
    QTest::newRow("hourly requests not a number")
        << serve + QStringList{u"--requests-per-address"_s, u"muchas"_s}
        << u"--requests-per-address"_s;
    QTest::newRow("bad quote id")
        << QStringList{u"set-quote-state"_s, u"--db"_s, u"x"_s, u"--quote-id"_s, u"uno"_s,
                       u"--estado"_s,        u"listo"_s}
        << u"--quote-id"_s;
    QTest::newRow("bad date") << QStringList{u"receive-package"_s,
                                             u"--db"_s,
                                             u"x"_s,
                                             u"--email"_s,
                                             u"a@b.c"_s,
                                             u"--tracking"_s,
                                             u"T"_s,
                                             u"--descripcion"_s,
                                             u"d"_s,
                                             u"--fecha"_s,
                                             u"31/12/2026"_s}
                              << u"--fecha"_s;
    QTest::newRow("bad pre-alert id")
        << QStringList{u"show-invoice"_s, u"--db"_s, u"x"_s, u"--prealert-id"_s, u"-3"_s}
        << u"--prealert-id"_s;
}

void TestServiceCli::badCommandLinePrintsUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    const Run run = runService(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
    QVERIFY(run.err.contains(u"Uso: tarnovela-service"_s));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(u"x"_s)); // nothing was created on the way
}

void TestServiceCli::seedDemoIsIdempotent()
{
    const Run first = runService({u"seed-demo"_s, u"--db"_s, db()});
    QCOMPARE(first.exitCode, 0);
    QVERIFY(first.out.contains(DemoSeed::email));
    const qint64 packages = count(u"paquetes"_s);
    const qint64 quotes = count(u"cotizaciones"_s);
    QVERIFY(packages >= 4);
    QVERIFY(quotes >= 2);

    const Run second = runService({u"seed-demo"_s, u"--db"_s, db()});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(count(u"paquetes"_s), packages);
    QCOMPARE(count(u"cotizaciones"_s), quotes);

    ServiceDatabase database;
    QVERIFY(database.open(db()));
    const auto demo = database.customerByEmail(DemoSeed::email);
    QVERIFY(demo && demo->passwordHash.startsWith("$argon2id$"));
    bool ok = false;
    QStringList states;
    for (const auto &package : storedPackages(database, demo->id, &ok))
        states.append(*package.estado);
    states.removeDuplicates();
    QVERIFY(states.size() >= 4);
}

void TestServiceCli::warehouseCommands()
{
    QCOMPARE(runService({u"seed-demo"_s, u"--db"_s, db()}).exitCode, 0);
    const Run received
        = runService({u"receive-package"_s, u"--db"_s, db(), u"--email"_s, DemoSeed::email,
                      u"--tracking"_s, u"NUEVO-1"_s, u"--descripcion"_s, u"Cafetera"_s,
                      u"--estado"_s, u"recibido"_s, u"--fecha"_s, u"2099-01-01"_s});
    QCOMPARE(received.exitCode, 0);
    QCOMPARE(runService({u"set-package-state"_s, u"--db"_s, db(), u"--tracking"_s, u"NUEVO-1"_s,
                         u"--estado"_s, u"en tránsito"_s})
                 .exitCode,
             0);
    {
        ServiceDatabase database;
        QVERIFY(database.open(db()));
        bool ok = false;
        const auto packages
            = storedPackages(database, database.customerByEmail(DemoSeed::email)->id, &ok);
        QCOMPARE(packages.first().tracking, u"NUEVO-1"_s); // newest first
        QCOMPARE(packages.first().estado, u"en tránsito"_s);
        QCOMPARE(packages.first().descripcion, u"Cafetera"_s);
    }

    const Run unknownCustomer
        = runService({u"receive-package"_s, u"--db"_s, db(), u"--email"_s, u"nadie@example.com"_s,
                      u"--tracking"_s, u"X"_s, u"--descripcion"_s, u"d"_s});
    QCOMPARE(unknownCustomer.exitCode, 1);
    QVERIFY(!unknownCustomer.err.isEmpty());
    QCOMPARE(runService({u"set-package-state"_s, u"--db"_s, db(), u"--tracking"_s, u"NO-EXISTE"_s,
                         u"--estado"_s, u"x"_s})
                 .exitCode,
             1);
    const Run listed = runService({u"list-quotes"_s, u"--db"_s, db()});
    QCOMPARE(listed.exitCode, 0);
    const QStringList firstQuote = listed.out.split(u'\n').first().split(u'\t');
    QCOMPARE(firstQuote.size(), 5);
    QCOMPARE(firstQuote.at(1), DemoSeed::email);
    QCOMPARE(runService({u"set-quote-state"_s, u"--db"_s, db(), u"--quote-id"_s, firstQuote.at(0),
                         u"--estado"_s, u"aprobada"_s})
                 .exitCode,
             0);
    QVERIFY(runService({u"list-quotes"_s, u"--db"_s, db()})
                .out.startsWith(firstQuote.at(0) + u'\t' + DemoSeed::email + u'\t'
                                + firstQuote.at(2) + u"\taprobada\t"_s));
    QCOMPARE(runService({u"set-quote-state"_s, u"--db"_s, db(), u"--quote-id"_s, u"999"_s,
                         u"--estado"_s, u"aprobada"_s})
                 .exitCode,
             1);
    const Run outbox = runService({u"outbox"_s, u"--db"_s, db()});
    QCOMPARE(outbox.exitCode, 0);
    QVERIFY(outbox.out.isEmpty());
}

void TestServiceCli::listingsKeepCustomerTextOnOneLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("columns");
    QTest::newRow("pre-alerts") << u"list-prealerts"_s << 9;
    QTest::newRow("quotes") << u"list-quotes"_s << 5;
}

// What customers typed is listed as it is, but on one line: a tab, a line break or an escape
// sequence in it neither adds a row or column nor reaches the courier's terminal.
void TestServiceCli::listingsKeepCustomerTextOnOneLine()
{
    QFETCH(QString, command);
    QFETCH(int, columns);
    const QString tienda = u"Tienda\tfalsa\x1b[2J"_s;
    const QString descripcion = u"dos\nlíneas\u2028más\r\x1b]0;título\x07"_s;
    {
        ServiceDatabase database;
        QVERIFY(database.open(db()));
        qint64 id = 0;
        QCOMPARE(
            database.createCustomer({u"Ana"_s, u"ana@example.com"_s, "x", u"C"_s, u"P"_s}, &id),
            ServiceDatabase::Outcome::Ok);
        ServiceDatabase::NewPrealert prealert;
        prealert.tracking = u"1Z 999"_s;
        prealert.tienda = tienda;
        prealert.descripcion = descripcion;
        prealert.valor = 12.5;
        QCOMPARE(database.addPrealert(id, prealert), ServiceDatabase::Outcome::Ok);
        ServiceDatabase::Quote quote;
        quote.tipo = u"aereo"_s;
        quote.origen = tienda;
        quote.destino = u"Panamá"_s;
        quote.peso = 1;
        quote.valor = 10;
        quote.descripcion = descripcion;
        QVERIFY(database.addQuote(id, quote));
    }
    const Run listed = runService({command, u"--db"_s, db()});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out.count(u'\n'), 1);
    QVERIFY(!listed.out.contains(QChar(0x1b)));
    QVERIFY(!listed.out.contains(QChar(0x07)));
    QVERIFY(!listed.out.contains(u'\r'));
    const QStringList fields = listed.out.trimmed().split(u'\t');
    QCOMPARE(fields.size(), columns);
    QVERIFY2(fields.last().startsWith(u"dos líneas más"_s), qPrintable(fields.last()));
    if (command != u"list-prealerts"_s)
        return;
    QCOMPARE(fields[2], u"1Z999"_s);
    QCOMPARE(fields[3], u"pendiente"_s);
    QCOMPARE(fields[6], u"12.50"_s);
    QCOMPARE(fields[7], u"sin factura"_s);

    // A pre-alert without invoice has none to show.
    const Run shown
        = runService({u"show-invoice"_s, u"--db"_s, db(), u"--prealert-id"_s, fields[0]});
    QCOMPARE(shown.exitCode, 1);
    QVERIFY2(shown.err.contains(u"no tiene factura"_s), qPrintable(shown.err));
}

// A queued mail is shown with its lines, and nothing a customer typed into it (a name, say)
// reaches the terminal as a control sequence.
void TestServiceCli::outboxKeepsLinesButNoControlSequences()
{
    {
        ServiceDatabase database;
        QVERIFY(database.open(db()));
        qint64 id = 0;
        QCOMPARE(database.createCustomer(
                     {u"Ana\x1b[2J"_s, u"ana@example.com"_s, "x", u"C"_s, u"P"_s}, &id),
                 ServiceDatabase::Outcome::Ok);
        ServiceDatabase::Mail mail;
        mail.recipient = u"ana@example.com"_s;
        mail.subject = u"Cambia tu contraseña\r\nBcc: x@y.z"_s;
        mail.body = u"Hola, Ana\x1b[2J\x1b]0;título\x07:\nPrimera línea\nSegunda línea"_s;
        QVERIFY(database.addPasswordReset(id, QByteArray(32, 'h'),
                                          QDateTime::currentSecsSinceEpoch() + 3600, mail));
    }
    const Run shown = runService({u"outbox"_s, u"--db"_s, db()});
    QCOMPARE(shown.exitCode, 0);
    QVERIFY(!shown.out.contains(QChar(0x1b)));
    QVERIFY(!shown.out.contains(QChar(0x07)));
    QVERIFY(!shown.out.contains(u'\r'));
    const QStringList lines = shown.out.split(u'\n');
    QVERIFY2(lines.contains(u"Asunto: Cambia tu contraseña  Bcc: x@y.z"_s), qPrintable(shown.out));
    QVERIFY(lines.contains(u"Primera línea"_s));
    QVERIFY(lines.contains(u"Segunda línea"_s));
}

void TestServiceCli::servePrintsItsPortAndStopsOnSigterm()
{
    QProcess service;
    service.start(QString::fromUtf8(TARNOVELA_SERVICE_EXECUTABLE),
                  {u"serve"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--db"_s, db()});
    QVERIFY(service.waitForStarted(30'000));
    QVERIFY(QTest::qWaitFor([&] { return service.canReadLine(); }, 60'000));
    const QString line = QString::fromUtf8(service.readLine()).trimmed();
    const auto match = QRegularExpression(u"^listening on 127\\.0\\.0\\.1:(\\d+)$"_s).match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    const quint16 port = match.captured(1).toUShort();
    QVERIFY(port > 0);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(10'000));
    socket.write(
        "GET /api_paquetes.php?user_id=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(10'000))
        answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 401 "), answer.constData());

    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    QVERIFY(service.waitForFinished(30'000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    // The second line says that, without --smtp, no mail is sent; nothing comes after it.
    QVERIFY(service.readLine().startsWith("correo: NO se envía (falta --smtp)"));
    QVERIFY(service.readAllStandardOutput().isEmpty());
    QVERIFY(service.readAllStandardError().isEmpty()); // and nothing logged
}

void TestServiceCli::unreachableDatabaseIsReportedWithoutItsPassword_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Nothing listens on port 1.
    const QString url = u"postgresql://ana:Clave%2Fs3creta@127.0.0.1:1/tarnovela"_s;
    QTest::newRow("serve") << QStringList{u"serve"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--db"_s,
                                          url};
    QTest::newRow("outbox") << QStringList{u"outbox"_s, u"--db"_s, url};
}

void TestServiceCli::unreachableDatabaseIsReportedWithoutItsPassword()
{
    QFETCH(QStringList, arguments);
    const Run run = runService(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!run.err.isEmpty());
    for (const QString &secret : {u"s3creta"_s, u"Clave"_s}) {
        QVERIFY2(!run.err.contains(secret), qPrintable(run.err));
        QVERIFY(!run.out.contains(secret));
    }
}

// An older store where two customers' addresses differ only in how they are written: the
// service will not start on it, and says which customers to look at.
void TestServiceCli::storeWithOneAddressTwiceIsNotServed()
{
    QString failed;
    const QList<qint64> ids = PreviousSchema::beforeEmailKeys(
        db(), false, {u"ÉLIDA@example.com"_s, u"élida@example.com"_s}, &failed);
    QVERIFY2(ids.size() == 2, qPrintable(failed));
    const Run served = runService({u"serve"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--db"_s, db()});
    QCOMPARE(served.exitCode, 1);
    QVERIFY(served.out.isEmpty()); // it never listened
    QVERIFY2(served.err.contains(
                 u"%1 (ÉLIDA@example.com), %2 (élida@example.com)"_s.arg(ids[0]).arg(ids[1])),
             qPrintable(served.err));
    // The courier's commands refuse it as well, and change nothing.
    QCOMPARE(
        runService({u"receive-package"_s, u"--db"_s, db(), u"--email"_s, u"élida@example.com"_s,
                    u"--tracking"_s, u"X"_s, u"--descripcion"_s, u"d"_s})
            .exitCode,
        1);
}

QTEST_GUILESS_MAIN(TestServiceCli)
#include "tst_servicecli.moc"
