// The service behind a reverse proxy: whose address counts as the customer's, where reset links
// point, and when cookies carry Secure.
#include "ServiceClient.h"
#include "api/ApiService.h"
#include "store/DemoSeed.h"
#include "store/ServiceDatabase.h"
#include "store/ThreadDatabases.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

class TestProxyOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientAddress_data();
    void clientAddress();
    void publicUrlNamesLinksAndSecuresCookies();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
};

void TestProxyOptions::clientAddress_data()
{
    QTest::addColumn<QString>("trustedProxy"); // empty: none
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QByteArray>("forwardedFor"); // empty: no header
    QTest::addColumn<QString>("client");

    QTest::newRow("no proxy set: the header is ignored")
        << QString() << u"198.51.100.7"_s << "203.0.113.5"_ba << u"198.51.100.7"_s;
    QTest::newRow("from the proxy")
        << u"10.0.0.2"_s << u"10.0.0.2"_s << "203.0.113.5"_ba << u"203.0.113.5"_s;
    QTest::newRow("from the proxy, a forged hop first")
        << u"10.0.0.2"_s << u"10.0.0.2"_s << "1.2.3.4, 203.0.113.5"_ba << u"203.0.113.5"_s;
    QTest::newRow("from the proxy, IPv6 client")
        << u"10.0.0.2"_s << u"10.0.0.2"_s << "2001:db8::5"_ba << u"2001:db8::5"_s;
    QTest::newRow("from elsewhere: the header is not the proxy's")
        << u"10.0.0.2"_s << u"198.51.100.7"_s << "203.0.113.5"_ba << u"198.51.100.7"_s;
    QTest::newRow("from the proxy without the header")
        << u"10.0.0.2"_s << u"10.0.0.2"_s << QByteArray() << u"10.0.0.2"_s;
    QTest::newRow("from the proxy, not an address")
        << u"10.0.0.2"_s << u"10.0.0.2"_s << "unknown"_ba << u"10.0.0.2"_s;
}

void TestProxyOptions::clientAddress()
{
    QFETCH(QString, trustedProxy);
    QFETCH(QString, peer);
    QFETCH(QByteArray, forwardedFor);
    QFETCH(QString, client);

    QTemporaryDir dir;
    ServiceDatabase db;
    QVERIFY(db.open(dir.filePath(u"service.db"_s)));
    ThreadDatabases databases(dir.filePath(u"service.db"_s));
    ServiceConfig config;
    if (!trustedProxy.isEmpty())
        config.trustedProxy = QHostAddress(trustedProxy);
    const ApiService api(databases, config);

    HttpRequest request;
    request.peer = QHostAddress(peer);
    if (!forwardedFor.isEmpty())
        request.headers.append({"x-forwarded-for", forwardedFor});
    QCOMPARE(api.clientAddress(request), QHostAddress(client));
}

// Behind a TLS-terminating proxy the service speaks plain http on loopback, yet customers reach
// it through https: links and cookies follow the public URL.
void TestProxyOptions::publicUrlNamesLinksAndSecuresCookies()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(u"service.db"_s);
    QProcess service;
    service.start(QString::fromUtf8(TARNOVELA_SERVICE_EXECUTABLE),
                  {u"serve"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--db"_s, db, u"--public-url"_s,
                   u"https://api.tarnovela.example/v1/"_s, u"--trusted-proxy"_s, u"127.0.0.1"_s});
    QVERIFY(service.waitForStarted(30'000));
    QVERIFY(QTest::qWaitFor([&] { return service.canReadLine(); }, 60'000));
    const auto match = QRegularExpression(u"^listening on 127\\.0\\.0\\.1:(\\d+)$"_s)
                           .match(QString::fromUtf8(service.readLine()).trimmed());
    QVERIFY(match.hasMatch());
    ServiceClient client(u"http://127.0.0.1:%1/"_s.arg(match.captured(1)));
    client.setForwardedFor("203.0.113.5");

    const ServiceClient::Reply registered = client.post(
        u"api_registro.php"_s,
        R"({"nombre":"Ana Pérez","email":"ana@example.com","password":"Secreta-2026",)"
        R"("direccion":"Calle 50","ciudad":"Panamá"})"_ba);
    QCOMPARE(registered.status, 200);
    QVERIFY2(registered.setCookieHeader.contains("; Secure"),
             registered.setCookieHeader.constData());

    QCOMPARE(client.post(u"api_recuperar.php"_s, R"({"email":"ana@example.com"})"_ba).status, 200);
    QProcess outbox;
    outbox.start(QString::fromUtf8(TARNOVELA_SERVICE_EXECUTABLE), {u"outbox"_s, u"--db"_s, db});
    QVERIFY(outbox.waitForFinished(60'000));
    const QByteArray mail = outbox.readAllStandardOutput();
    QVERIFY2(mail.contains("https://api.tarnovela.example/v1/restablecer?"), mail.constData());
    QVERIFY(!mail.contains("127.0.0.1"));

    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    QVERIFY(service.waitForFinished(30'000));
    QCOMPARE(service.exitCode(), 0);
}

void TestProxyOptions::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("public URL without a slash")
        << QStringList{u"--public-url"_s, u"https://api.example.com"_s};
    QTest::newRow("public URL not http")
        << QStringList{u"--public-url"_s, u"ftp://api.example.com/"_s};
    QTest::newRow("public URL with a query")
        << QStringList{u"--public-url"_s, u"https://api.example.com/?a=b"_s};
    QTest::newRow("proxy not an address") << QStringList{u"--trusted-proxy"_s, u"proxy"_s};
}

void TestProxyOptions::badOptionsAreRefused()
{
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    QProcess service;
    service.start(QString::fromUtf8(TARNOVELA_SERVICE_EXECUTABLE),
                  QStringList{u"serve"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--db"_s,
                              dir.filePath(u"service.db"_s)}
                      + options);
    QVERIFY(service.waitForFinished(60'000));
    QCOMPARE(service.exitCode(), 2);
    QVERIFY(service.readAllStandardError().contains(options.first().toUtf8()));
}

QTEST_GUILESS_MAIN(TestProxyOptions)
#include "tst_proxyoptions.moc"
