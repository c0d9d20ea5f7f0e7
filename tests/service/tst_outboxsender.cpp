// The outbox's sender against a real SMTP server (aiosmtpd): a recovery request ends in the
// customer's mailbox with a link that resets the password; a relay that is down, or that
// refuses, gets the mail later, once, and the mail is never lost meanwhile; senders sharing one
// database never send the same mail twice.
#include "ServiceClient.h"
#include "ServiceHarness.h"
#include "SmtpTestServer.h"
#include "mail/OutboxSender.h"

#include "models/Requests.h"
#include "models/Responses.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString anaEmail = u"ana.pérez@example.com"_s;
const QString anaPassword = u"Clave-Segura1"_s;

// A clock the test moves by hand.
struct TestClock
{
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(QDateTime::currentDateTimeUtc());
    void advance(std::chrono::milliseconds by) { *now = now->addMSecs(by.count()); }
};

ServiceConfig senderConfig(const TestClock &clock)
{
    ServiceConfig config;
    config.clock = [now = clock.now] {
        return *now;
    };
    config.mailRetryFirst = std::chrono::seconds(10);
    config.mailRetryMax = std::chrono::seconds(40);
    config.mailPollInterval = std::chrono::milliseconds(10);
    return config;
}

SmtpSettings relayAt(quint16 port)
{
    SmtpSettings settings;
    settings.relay = QUrl(u"smtp://127.0.0.1:%1"_s.arg(port));
    settings.from = u"no-responder@tarnovela.com"_s;
    settings.timeout = std::chrono::seconds(10);
    return settings;
}

} // namespace

class TestOutboxSender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void recoveryMailResetsThePassword();
    void relayDownThenUpDeliversOnce();
    void refusingRelayIsRetriedNeverLostNeverTwice();
    void retryDelaysDoubleUpToTheCeiling();
    void sendersSharingTheDatabaseSendEachMailOnce();

private:
    // Asks for a reset link for Ana; the mail then waits in the outbox.
    void requestRecovery();
    int attempts();

    std::unique_ptr<ServiceHarness> m_service;
};

void TestOutboxSender::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
}

void TestOutboxSender::init()
{
    m_service = std::make_unique<ServiceHarness>();
    QVERIFY(m_service->isReady());
    ServiceClient client(m_service->baseUrl());
    QVERIFY(client.registerCustomer(u"Ana Pérez"_s, anaEmail, anaPassword) > 0);
}

void TestOutboxSender::cleanup()
{
    m_service.reset();
}

void TestOutboxSender::requestRecovery()
{
    ServiceClient client(m_service->baseUrl());
    QCOMPARE(
        client.post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{anaEmail})).status,
        200);
}

int TestOutboxSender::attempts()
{
    QSqlQuery query(m_service->db().connection());
    if (!query.exec(u"SELECT intentos FROM outbox"_s) || !query.next())
        return -1;
    return query.value(0).toInt();
}

void TestOutboxSender::recoveryMailResetsThePassword()
{
    SmtpTestServer relay;
    QVERIFY(relay.isReady());
    TestClock clock;
    OutboxSender sender(m_service->store().location(), relayAt(relay.port()), senderConfig(clock));
    QString error;
    QVERIFY2(sender.start(&error), qPrintable(error));
    requestRecovery();

    // The sender's own thread delivers it.
    QTRY_COMPARE_WITH_TIMEOUT(relay.messages().size(), 1, 20'000);
    const ReceivedMail mail(relay.messages().first());
    QCOMPARE(mail.header("x-envelope-to"), anaEmail.toUtf8());
    QCOMPARE(mail.header("to"), '<' + anaEmail.toUtf8() + '>');
    QCOMPARE(mail.header("from"), "Tarnovela <no-responder@tarnovela.com>"_ba);
    QCOMPARE(mail.subject(), u"Cambia tu contraseña de Tarnovela"_s);
    QVERIFY(mail.header("content-type").contains("charset=UTF-8"));
    QVERIFY(QRegularExpression(u"^<tnv\\.[0-9]+\\.[0-9a-f]+@tarnovela\\.com>$"_s)
                .match(QString::fromLatin1(mail.header("message-id")))
                .hasMatch());
    const QDateTime date
        = QDateTime::fromString(QString::fromLatin1(mail.header("date")), Qt::RFC2822Date);
    QVERIFY2(date.isValid(), mail.header("date").constData());
    QVERIFY(qAbs(date.secsTo(*clock.now)) <= 1);
    QVERIFY(mail.text.contains(u"Hola Ana Pérez"_s));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bool ok = false;
            return m_service->db().outbox(&ok).isEmpty() && ok;
        }(),
        10'000);

    // The link in the mail is the one that resets the password.
    const QRegularExpressionMatch link
        = QRegularExpression(u"(http://\\S+/)restablecer\\?token=([A-Za-z0-9_-]+)"_s)
              .match(mail.text);
    QVERIFY2(link.hasMatch(), qPrintable(mail.text));
    QCOMPARE(link.captured(1), m_service->baseUrl());
    ServiceClient browser(m_service->baseUrl());
    const auto page = browser.get(u"restablecer?token="_s + link.captured(2));
    QCOMPARE(page.status, 200);
    const auto reset
        = browser.post(u"api_restablecer.php"_s, R"({"token":")"_ba + link.captured(2).toLatin1()
                                                     + R"(","password":"Nueva-Clave2"})");
    QCOMPARE(reset.status, 200);
    QVERIFY(ServiceClient(m_service->baseUrl()).login(anaEmail, u"Nueva-Clave2"_s) > 0);
    QCOMPARE(ServiceClient(m_service->baseUrl()).login(anaEmail, anaPassword), 0);
}

void TestOutboxSender::relayDownThenUpDeliversOnce()
{
    requestRecovery();
    bool ok = false;
    QCOMPARE(m_service->db().outbox(&ok).size(), 1);
    const quint16 port = SmtpTestServer::freePort();
    TestClock clock;
    OutboxSender sender(m_service->store().location(), relayAt(port), senderConfig(clock));

    // Nothing listens: the mail stays, counted once, and is not due again at once.
    QCOMPARE(sender.deliverDue(m_service->db()), 0);
    QCOMPARE(attempts(), 1);
    QCOMPARE(sender.deliverDue(m_service->db()), 0);
    QCOMPARE(attempts(), 1);

    SmtpTestServer relay(port);
    QVERIFY(relay.isReady());
    QCOMPARE(sender.deliverDue(m_service->db()), 0); // still waiting out its delay
    QCOMPARE(relay.messages().size(), 0);
    clock.advance(std::chrono::seconds(10));
    QCOMPARE(sender.deliverDue(m_service->db()), 1);
    clock.advance(std::chrono::hours(1) - std::chrono::minutes(1));
    QCOMPARE(sender.deliverDue(m_service->db()), 0);
    QCOMPARE(relay.messages().size(), 1);
    QVERIFY(m_service->db().outbox(&ok).isEmpty());
    QVERIFY(ok);
}

void TestOutboxSender::refusingRelayIsRetriedNeverLostNeverTwice()
{
    requestRecovery();
    SmtpTestServer relay(0, 3);
    QVERIFY(relay.isReady());
    TestClock clock;
    OutboxSender sender(m_service->store().location(), relayAt(relay.port()), senderConfig(clock));
    for (int refusal = 1; refusal <= 3; ++refusal) {
        QCOMPARE(sender.deliverDue(m_service->db()), 0);
        QCOMPARE(attempts(), refusal);
        bool ok = false;
        QCOMPARE(m_service->db().outbox(&ok).size(), 1);
        clock.advance(std::chrono::milliseconds(sender.retryDelayMs(refusal)));
    }
    QCOMPARE(sender.deliverDue(m_service->db()), 1);
    for (int round = 0; round < 3; ++round) {
        clock.advance(std::chrono::minutes(15));
        QCOMPARE(sender.deliverDue(m_service->db()), 0);
    }
    QCOMPARE(relay.messages().size(), 1);
    QCOMPARE(ReceivedMail(relay.messages().first()).header("x-envelope-to"), anaEmail.toUtf8());
}

void TestOutboxSender::retryDelaysDoubleUpToTheCeiling()
{
    TestClock clock;
    const OutboxSender sender(m_service->store().location(), relayAt(1), senderConfig(clock));
    QCOMPARE(sender.retryDelayMs(1), 10'000);
    QCOMPARE(sender.retryDelayMs(2), 20'000);
    QCOMPARE(sender.retryDelayMs(3), 40'000);
    QCOMPARE(sender.retryDelayMs(30), 40'000);
}

void TestOutboxSender::sendersSharingTheDatabaseSendEachMailOnce()
{
    // More mails than one round takes, for two senders at once, each with its own connection,
    // as two instances on one database have.
    constexpr int mails = 12;
    for (int i = 0; i < mails; ++i) {
        const QString email = u"cliente%1@example.com"_s.arg(i);
        QVERIFY(
            ServiceClient(m_service->baseUrl()).registerCustomer(u"Cliente"_s, email, anaPassword)
            > 0);
        QCOMPARE(ServiceClient(m_service->baseUrl())
                     .post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{email}))
                     .status,
                 200);
    }
    SmtpTestServer relay;
    QVERIFY(relay.isReady());
    TestClock clock;
    OutboxSender first(m_service->store().location(), relayAt(relay.port()), senderConfig(clock));
    OutboxSender second(m_service->store().location(), relayAt(relay.port()), senderConfig(clock));
    const auto drain = [&](OutboxSender &sender) {
        ServiceDatabase db;
        if (!db.open(m_service->store().location()))
            return;
        while (sender.deliverDue(db) > 0) {
        }
    };
    std::thread one([&] { drain(first); });
    std::thread two([&] { drain(second); });
    one.join();
    two.join();
    QCOMPARE(relay.messages().size(), mails);
    QStringList recipients;
    for (const QByteArray &raw : relay.messages())
        recipients.append(QString::fromUtf8(ReceivedMail(raw).header("x-envelope-to")));
    recipients.removeDuplicates();
    QCOMPARE(recipients.size(), mails);
}

QTEST_GUILESS_MAIN(TestOutboxSender)
#include "tst_outboxsender.moc"
