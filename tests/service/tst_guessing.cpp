// Online password guessing: how many guesses are checked when they arrive at once, and how the
// locks that slow a guesser down leave the real customer alone.
#include "ServiceClient.h"
#include "ServiceHarness.h"

#include "models/Requests.h"
#include "models/Responses.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString anaEmail = u"ana@example.com"_s;
const QString anaPassword = u"Ana-Segura1"_s;
const QString betoEmail = u"beto@example.com"_s;
const QString betoPassword = u"Beto-Segura1"_s;

QByteArray loginBody(const QString &email, const QString &password)
{
    return *JsonRecord::encode(LoginRequest{email, password});
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Logins sent at once, each on a client and so a connection of its own.
class Crowd
{
public:
    explicit Crowd(QString baseUrl)
        : m_baseUrl(std::move(baseUrl))
    {}

    QNetworkReply *send(const QString &email, const QString &password)
    {
        m_clients.push_back(std::make_unique<ServiceClient>(m_baseUrl));
        QNetworkReply *reply
            = m_clients.back()->startPost(u"api_login.php"_s, loginBody(email, password));
        m_replies.append(reply);
        return reply;
    }
    bool anyFinishedWith(int status) const
    {
        return std::any_of(m_replies.cbegin(), m_replies.cend(), [&](QNetworkReply *reply) {
            return reply->isFinished() && statusOf(reply) == status;
        });
    }
    bool waitForAll()
    {
        return QTest::qWaitFor(
            [&] {
                return std::all_of(m_replies.cbegin(), m_replies.cend(),
                                   [](QNetworkReply *reply) { return reply->isFinished(); });
            },
            60'000);
    }
    int count(int status) const
    {
        return int(std::count_if(m_replies.cbegin(), m_replies.cend(),
                                 [&](QNetworkReply *reply) { return statusOf(reply) == status; }));
    }

private:
    QString m_baseUrl;
    std::vector<std::unique_ptr<ServiceClient>> m_clients;
    QList<QNetworkReply *> m_replies;
};

} // namespace

class TestGuessing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void concurrentGuessesAreCountedBeforeTheCheck();
    void knownDeviceGetsInWhileTheEmailIsLocked();
    void knownDeviceIsThrottledOnItsOwn();
    void deviceOfAnotherAccountIsNotKnown();
    void failuresOnUnknownEmailsLockOutNobodyElse();

private:
    int attempt(ServiceClient &client, const QString &email, const QString &password);
};

int TestGuessing::attempt(ServiceClient &client, const QString &email, const QString &password)
{
    return client.post(u"api_login.php"_s, loginBody(email, password)).status;
}

void TestGuessing::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestGuessing::concurrentGuessesAreCountedBeforeTheCheck()
{
    // A check that costs a few milliseconds, so that the guesses arrive faster than they are
    // checked, as they do against the real cost.
    // The crowd comes from one address, on as many connections as it has guesses.
    HttpServer::Limits limits;
    limits.connectionsPerAddress = 400;
    ServiceHarness service(2, 8u * 1024 * 1024, limits);
    QVERIFY(service.isReady());
    QVERIFY(ServiceClient(service.baseUrl()).registerCustomer(u"Ana"_s, anaEmail, anaPassword) > 0);

    Crowd crowd(service.baseUrl());
    constexpr int guesses = 149;
    for (int i = 0; i < guesses; ++i)
        crowd.send(anaEmail, u"Mala-Clave%1"_s.arg(i));
    // Once one guess has been turned away the limit is reached, and the right password, still
    // in the same burst, is turned away too.
    QVERIFY(QTest::qWaitFor(
        [&] { return crowd.anyFinishedWith(429) || crowd.count(401) == guesses; }, 60'000));
    QNetworkReply *right = crowd.send(anaEmail, anaPassword);
    QVERIFY(crowd.waitForAll());

    QVERIFY2(crowd.count(401) <= ApiService::failuresPerEmail,
             QByteArray::number(crowd.count(401)).constData());
    QCOMPARE(crowd.count(401) + crowd.count(429), guesses + 1);
    QCOMPARE(statusOf(right), 429);
}

void TestGuessing::knownDeviceGetsInWhileTheEmailIsLocked()
{
    ServiceHarness service;
    QVERIFY(service.isReady());
    ServiceClient phone(service.baseUrl());
    const qint64 ana = phone.registerCustomer(u"Ana"_s, anaEmail, anaPassword);
    QVERIFY(ana > 0);
    QVERIFY(phone.post(u"api_logout.php"_s, "{}").status == 200);
    const QList<QNetworkCookie> cookies = phone.cookies();
    const auto device = std::find_if(cookies.cbegin(), cookies.cend(), [](const auto &cookie) {
        return cookie.name() == "tnv_dispositivo";
    });
    QVERIFY(device != cookies.cend());
    QVERIFY(device->isHttpOnly());
    QCOMPARE(service.count(u"dispositivos"_s), 1);

    // A guesser keeps the e-mail locked, waking up each time the lock runs out.
    ServiceClient guesser(service.baseUrl());
    for (int round = 0; round < 3; ++round) {
        for (int i = 0;
             i < ApiService::failuresPerEmail && attempt(guesser, anaEmail, u"Mala-1"_s) != 429;
             ++i) {
        }
        QCOMPARE(attempt(guesser, anaEmail, anaPassword), 429);
        // The customer's phone gets in all the same, and its success frees nobody else.
        QCOMPARE(phone.login(anaEmail, anaPassword), ana);
        QCOMPARE(attempt(guesser, anaEmail, anaPassword), 429);
        QVERIFY(phone.get(u"api_paquetes.php?user_id="_s + QString::number(ana)).status == 200);
        service.advanceClock(16min);
    }
    // Each sign-in gave the phone a new device cookie in place of its old one.
    QCOMPARE(service.count(u"dispositivos"_s), 1);
}

void TestGuessing::knownDeviceIsThrottledOnItsOwn()
{
    ServiceHarness service;
    QVERIFY(service.isReady());
    ServiceClient phone(service.baseUrl());
    ServiceClient laptop(service.baseUrl());
    const qint64 ana = phone.registerCustomer(u"Ana"_s, anaEmail, anaPassword);
    QCOMPARE(laptop.login(anaEmail, anaPassword), ana);
    for (int i = 0; i < ApiService::failuresPerEmail; ++i)
        QCOMPARE(attempt(phone, anaEmail, u"Mala-1"_s), 401);
    QCOMPARE(attempt(phone, anaEmail, anaPassword), 429);
    QCOMPARE(laptop.login(anaEmail, anaPassword), ana);
    QCOMPARE(ServiceClient(service.baseUrl()).login(anaEmail, anaPassword), ana);
    service.advanceClock(31s);
    QCOMPARE(phone.login(anaEmail, anaPassword), ana);
}

void TestGuessing::deviceOfAnotherAccountIsNotKnown()
{
    ServiceHarness service;
    QVERIFY(service.isReady());
    QVERIFY(ServiceClient(service.baseUrl()).registerCustomer(u"Ana"_s, anaEmail, anaPassword) > 0);
    // The guesser's own account gives it a device cookie, bound to that account only.
    ServiceClient guesser(service.baseUrl());
    QVERIFY(guesser.registerCustomer(u"Beto"_s, betoEmail, betoPassword) > 0);
    for (int i = 0; i < ApiService::failuresPerEmail; ++i)
        QCOMPARE(attempt(guesser, anaEmail, u"Mala-1"_s), 401);
    QCOMPARE(attempt(guesser, anaEmail, anaPassword), 429);
}

void TestGuessing::failuresOnUnknownEmailsLockOutNobodyElse()
{
    // Everyone comes through one proxy, which names each client.
    ServiceHarness service(
        crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, {},
        [](ServiceConfig &config) { config.trustedProxy = QHostAddress(QHostAddress::LocalHost); });
    QVERIFY(service.isReady());
    ServiceClient phone(service.baseUrl());
    phone.setForwardedFor("203.0.113.7");
    const qint64 ana = phone.registerCustomer(u"Ana"_s, anaEmail, anaPassword);
    QVERIFY(ana > 0);
    ServiceClient beto(service.baseUrl());
    beto.setForwardedFor("198.51.100.4");
    QVERIFY(beto.registerCustomer(u"Beto"_s, betoEmail, betoPassword) > 0);

    auto from = [&](const char *address, const QString &email, const QString &password,
                    const QList<QNetworkCookie> &cookies = {}) {
        QNetworkRequest request(QUrl(service.baseUrl() + u"api_login.php"_s));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
        request.setRawHeader("X-Forwarded-For", address);
        if (!cookies.isEmpty())
            request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
        QNetworkAccessManager network;
        QNetworkReply *reply = network.post(request, loginBody(email, password));
        [[maybe_unused]] const bool finished
            = QTest::qWaitFor([&] { return reply->isFinished(); }, 30'000);
        const int status = statusOf(reply);
        delete reply;
        return status;
    };
    for (int i = 0; i < ApiService::failuresPerAddress; ++i)
        QCOMPARE(from("203.0.113.7", u"nadie%1@example.com"_s.arg(i), u"Mala-1"_s), 401);
    QCOMPARE(from("203.0.113.7", betoEmail, betoPassword), 429);
    // Another client behind the same proxy, and the customer's known device on the guesser's
    // own address, get in.
    QCOMPARE(from("198.51.100.4", betoEmail, betoPassword), 200);
    QCOMPARE(from("203.0.113.7", anaEmail, anaPassword), 429);
    QCOMPARE(from("203.0.113.7", anaEmail, anaPassword, phone.cookies()), 200);
}

QTEST_MAIN(TestGuessing)
#include "tst_guessing.moc"
