// Online password guessing: how many guesses are checked when they arrive at once, and how the
// locks that slow a guesser down leave the real customer alone.
#include "ServiceClient.h"
#include "ServiceHarness.h"

#include "models/Requests.h"
#include "models/Responses.h"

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
};

void TestGuessing::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestGuessing::concurrentGuessesAreCountedBeforeTheCheck()
{
    // A check that costs a few milliseconds, so that the guesses arrive faster than they are
    // checked, as they do against the real cost.
    ServiceHarness service(2, 8u * 1024 * 1024);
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

QTEST_MAIN(TestGuessing)
#include "tst_guessing.moc"
