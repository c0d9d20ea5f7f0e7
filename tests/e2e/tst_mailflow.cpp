// The real service with --smtp against a real SMTP server (aiosmtpd): a customer who forgot the
// password asks for a link, finds it in the mailbox and sets a new password with it; without
// --smtp the service says that it sends no mail.
#include "ServiceClient.h"
#include "ServiceProcess.h"
#include "SmtpTestServer.h"
#include "TestCertificates.h"
#include "store/ServiceDatabase.h"

#include "models/Requests.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_MailFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void recoveryLinkArrivesAndResetsThePassword();
    void withoutRelayServeSaysMailIsOff();
    void relayCertificateIsVerified_data();
    void relayCertificateIsVerified();
};

void tst_MailFlow::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
    QStandardPaths::setTestModeEnabled(true);
}

void tst_MailFlow::recoveryLinkArrivesAndResetsThePassword()
{
    SmtpTestServer relay;
    QVERIFY(relay.isReady());
    ServiceProcess service;
    service.setExtraArguments(
        {u"--smtp"_s, relay.url(), u"--mail-from"_s, u"no-responder@tarnovela.com"_s});
    QVERIFY2(service.start(), service.failure());
    QVERIFY(service.readLine().startsWith("correo: se envía por 127.0.0.1:"));

    const QString email = u"marta.núñez@example.com"_s;
    ServiceClient customer(service.baseUrl());
    const qint64 id = customer.registerCustomer(u"Marta Núñez"_s, email, u"Clave-Vieja1"_s);
    QVERIFY(id > 0);
    QCOMPARE(
        customer.post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{email})).status,
        200);

    QTRY_COMPARE_WITH_TIMEOUT(relay.messages().size(), 1, 30'000);
    const ReceivedMail mail(relay.messages().first());
    QCOMPARE(mail.header("x-envelope-to"), email.toUtf8());
    QCOMPARE(mail.header("from"), "Tarnovela <no-responder@tarnovela.com>"_ba);
    QCOMPARE(mail.subject(), u"Cambia tu contraseña de Tarnovela"_s);
    QVERIFY(!mail.header("message-id").isEmpty());
    QVERIFY(
        QDateTime::fromString(QString::fromLatin1(mail.header("date")), Qt::RFC2822Date).isValid());
    QVERIFY(mail.text.contains(u"Hola Marta Núñez"_s));
    const QRegularExpressionMatch link
        = QRegularExpression(QRegularExpression::escape(service.baseUrl())
                             + u"restablecer\\?token=([A-Za-z0-9_-]{43})"_s)
              .match(mail.text);
    QVERIFY2(link.hasMatch(), qPrintable(mail.text));

    // The sent mail has left the outbox.
    QTRY_VERIFY_WITH_TIMEOUT(service.command({u"outbox"_s}).out.isEmpty(), 10'000);

    ServiceClient browser(service.baseUrl());
    QCOMPARE(browser
                 .post(u"api_restablecer.php"_s, R"({"token":")"_ba + link.captured(1).toLatin1()
                                                     + R"(","password":"Clave-Nueva2"})")
                 .status,
             200);
    QCOMPARE(ServiceClient(service.baseUrl()).login(email, u"Clave-Nueva2"_s), id);
    QCOMPARE(ServiceClient(service.baseUrl()).login(email, u"Clave-Vieja1"_s), 0);
    QCOMPARE(relay.messages().size(), 1);
}

void tst_MailFlow::withoutRelayServeSaysMailIsOff()
{
    ServiceProcess service;
    QVERIFY2(service.start(), service.failure());
    QVERIFY(service.readLine().startsWith("correo: NO se envía"));
}

void tst_MailFlow::relayCertificateIsVerified_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate of the trusted authority") << true;
    QTest::newRow("self-signed certificate") << false;
}

void tst_MailFlow::relayCertificateIsVerified()
{
    // The relay takes mail only over STARTTLS; the service trusts the test authority alone.
    QFETCH(bool, trusted);
    TestCertificates certificates;
    QVERIFY2(certificates.isValid(), certificates.failure());
    QTemporaryDir dir;
    QFile authority(dir.filePath(u"ca.pem"_s));
    QVERIFY(authority.open(QIODevice::WriteOnly));
    authority.write(certificates.authority().toPem());
    authority.close();
    SmtpTestServer relay(0, 0,
                         trusted ? certificates.serverCertificateFile()
                                 : certificates.untrustedCertificateFile(),
                         trusted ? certificates.serverKeyFile() : certificates.untrustedKeyFile());
    QVERIFY(relay.isReady());
    ServiceProcess service;
    service.setExtraArguments({u"--smtp"_s, relay.url(), u"--mail-from"_s,
                               u"no-responder@tarnovela.com"_s, u"--smtp-ca"_s,
                               authority.fileName()});
    QVERIFY2(service.start(), service.failure());

    const QString email = u"tls@example.com"_s;
    QVERIFY(ServiceClient(service.baseUrl()).registerCustomer(u"Tomás"_s, email, u"Clave-1234"_s)
            > 0);
    QCOMPARE(ServiceClient(service.baseUrl())
                 .post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{email}))
                 .status,
             200);
    if (trusted) {
        QTRY_COMPARE_WITH_TIMEOUT(relay.messages().size(), 1, 30'000);
        return;
    }
    // The attempt failed at the handshake: counted, the mail kept, nothing received.
    ServiceDatabase db;
    QVERIFY(db.open(service.storeLocation()));
    const auto attempts = [&] {
        QSqlQuery query(db.connection());
        return query.exec(u"SELECT intentos FROM outbox"_s) && query.next() ? query.value(0).toInt()
                                                                            : -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(attempts() >= 1, 30'000);
    QCOMPARE(relay.messages().size(), 0);
    QVERIFY(service.command({u"outbox"_s}).out.contains(email.toUtf8()));
}

QTEST_GUILESS_MAIN(tst_MailFlow)
#include "tst_mailflow.moc"
