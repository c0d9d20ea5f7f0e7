// The service behind a reverse proxy: whose address counts as the customer's, where reset links
// point, and when cookies carry Secure.
#include "RawClient.h"
#include "ServiceClient.h"
#include "ServiceHarness.h"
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
    void requestFromTheProxyMustNameItsClient_data();
    void requestFromTheProxyMustNameItsClient();
    void oneIpv6NetworkCountsAsOneClient();
    void publicUrlNamesLinksAndSecuresCookies();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
};

void TestProxyOptions::clientAddress_data()
{
    QTest::addColumn<QString>("trustedProxy"); // empty: none
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QByteArrayList>("forwardedFor"); // one value per line
    QTest::addColumn<QString>("client");

    QTest::newRow("no proxy set: the header is ignored")
        << QString() << u"198.51.100.7"_s << QByteArrayList{"203.0.113.5"} << u"198.51.100.7"_s;
    QTest::newRow("from the proxy")
        << u"10.0.0.2"_s << u"10.0.0.2"_s << QByteArrayList{"203.0.113.5"} << u"203.0.113.5"_s;
    QTest::newRow("from the proxy, a forged hop first")
        << u"10.0.0.2"_s << u"10.0.0.2"_s << QByteArrayList{"1.2.3.4, 203.0.113.5"}
        << u"203.0.113.5"_s;
    // A proxy that adds a line of its own after the client's, as HAProxy does.
    QTest::newRow("from the proxy, a forged line first")
        << u"10.0.0.2"_s << u"10.0.0.2"_s << QByteArrayList{"1.2.3.4", "203.0.113.5"}
        << u"203.0.113.5"_s;
    QTest::newRow("from the proxy, forged hops on a line before its own")
        << u"10.0.0.2"_s << u"10.0.0.2"_s
        << QByteArrayList{"1.2.3.4, 5.6.7.8", "9.9.9.9, 203.0.113.5"} << u"203.0.113.5"_s;
    QTest::newRow("from the proxy, IPv6 client")
        << u"10.0.0.2"_s << u"10.0.0.2"_s << QByteArrayList{"2001:db8::5"} << u"2001:db8::5"_s;
    QTest::newRow("from elsewhere: the header is not the proxy's")
        << u"10.0.0.2"_s << u"198.51.100.7"_s << QByteArrayList{"203.0.113.5"} << u"198.51.100.7"_s;
}

void TestProxyOptions::clientAddress()
{
    QFETCH(QString, trustedProxy);
    QFETCH(QString, peer);
    QFETCH(QByteArrayList, forwardedFor);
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
    for (const QByteArray &line : std::as_const(forwardedFor))
        request.headers.append({"x-forwarded-for", line});
    QCOMPARE(api.clientAddress(request), QHostAddress(client));
}

void TestProxyOptions::requestFromTheProxyMustNameItsClient_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("no header") << QByteArray() << "400"_ba;
    QTest::newRow("not an address") << "X-Forwarded-For: unknown\r\n"_ba
                                    << "400"_ba;
    QTest::newRow("the proxy's entry empty") << "X-Forwarded-For: 1.2.3.4,\r\n"_ba
                                             << "400"_ba;
    QTest::newRow("a client") << "X-Forwarded-For: 203.0.113.5\r\n"_ba
                              << "404"_ba;
}

// Were such requests let in, every client whose proxy left the header out would count as the
// proxy: one address for all of them.
void TestProxyOptions::requestFromTheProxyMustNameItsClient()
{
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, status);
    ServiceHarness service(
        crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, {},
        [](ServiceConfig &config) { config.trustedProxy = QHostAddress(QHostAddress::LocalHost); });
    QVERIFY(service.isReady());
    RawClient proxy(service.port());
    QVERIFY(proxy.send("GET /nada HTTP/1.1\r\nHost: x\r\n" + lines + "Connection: close\r\n\r\n"));
    const QByteArray answer = proxy.readUntilClosed();
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status + ' '), answer.left(80).constData());
}

// Addresses of one IPv6 /64, the block one subscriber gets, count as one client: rotating
// through them gains a guesser nothing.
void TestProxyOptions::oneIpv6NetworkCountsAsOneClient()
{
    ServiceHarness service(
        crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, {},
        [](ServiceConfig &config) { config.trustedProxy = QHostAddress(QHostAddress::LocalHost); });
    QVERIFY(service.isReady());
    const auto attempt = [&](const QByteArray &client, int i) {
        ServiceClient from(service.baseUrl());
        from.setForwardedFor(client);
        return from
            .post(u"api_login.php"_s,
                  u"{\"email\":\"nadie%1@example.com\",\"password\":\"Mala-1\"}"_s.arg(i).toUtf8())
            .status;
    };
    for (int i = 0; i < ApiService::failuresPerAddress; ++i)
        QCOMPARE(attempt("2001:db8:1:2::" + QByteArray::number(i + 1, 16), i), 401);
    QCOMPARE(attempt("2001:db8:1:2:ffff:ffff:ffff:ffff", 100), 429);
    QCOMPARE(attempt("2001:db8:1:3::1", 101), 401);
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
