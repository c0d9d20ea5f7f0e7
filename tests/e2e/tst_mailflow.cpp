// The real service with --smtp against a real SMTP server (aiosmtpd): a customer who forgot the
// password asks for a link, finds it in the mailbox and sets a new password with it; without
// --smtp the service says that it sends no mail.
#include "ServiceClient.h"
#include "ServiceProcess.h"
#include "SmtpTestServer.h"

#include "models/Requests.h"

#include <QRegularExpression>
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

QTEST_GUILESS_MAIN(tst_MailFlow)
#include "tst_mailflow.moc"
