// Cookies of the shared session: stored from replies, sent back, and the persistent ones kept
// in an owner-only file across a restart of the session.
#include "ApiClient.h"
#include "CallbackRecorder.h"
#include "NetworkSession.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

using Reply = TestHttpServer::Reply;

class TestCookiePersistence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_server.isListening());
        ApiClient::setBaseUrlOverride(m_server.baseUrl());
    }
    void init()
    {
        NetworkSession::resetForTesting();
        QFile::remove(NetworkSession::cookieFilePath());
        m_server.clearRequests();
    }
    void cleanupTestCase()
    {
        NetworkSession::resetForTesting();
        QFile::remove(NetworkSession::cookieFilePath());
        ApiClient::setBaseUrlOverride(std::nullopt);
    }

    void cookiesAreSentBackAndPersistentOnesSurviveARestart()
    {
        m_server.enqueue(Reply{200, R"({"status":"success"})"}
                             .withHeader("Set-Cookie", "sid=abc123; Max-Age=3600; Path=/; HttpOnly")
                             .withHeader("Set-Cookie", "tmp=1; Path=/"));
        m_server.enqueue({200, "{}"});
        login();
        login();
        QCOMPARE(m_server.requestCount(), 2);
        QVERIFY(!m_server.requests().at(0).hasHeader("Cookie"));
        const QByteArray sent = m_server.requests().at(1).header("Cookie");
        QVERIFY2(sent.contains("sid=abc123"), sent.constData());
        QVERIFY2(sent.contains("tmp=1"), sent.constData());

        const QFileInfo file(NetworkSession::cookieFilePath());
        QVERIFY(file.exists());
        // Readable and writable by its owner, by nobody else.
        QCOMPARE(file.permissions() & (QFile::ReadOwner | QFile::WriteOwner),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(
            file.permissions()
                & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFileDevice::Permissions());
        QCOMPARE(QFileInfo(file.absolutePath()).permissions()
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                 QFileDevice::Permissions());
        QFile contents(file.absoluteFilePath());
        QVERIFY(contents.open(QIODevice::ReadOnly));
        const QByteArray stored = contents.readAll();
        QVERIFY(stored.contains("abc123"));
        QVERIFY2(!stored.contains("tmp="), stored.constData()); // a session cookie stays in memory

        NetworkSession::resetForTesting(); // as a new launch of the app
        m_server.enqueue({200, "{}"});
        login();
        const QByteArray afterRestart = m_server.requests().at(2).header("Cookie");
        QVERIFY2(afterRestart.contains("sid=abc123"), afterRestart.constData());
        QVERIFY2(!afterRestart.contains("tmp=1"), afterRestart.constData());
    }

    void anExpiredCookieIsForgottenOnFile()
    {
        m_server.enqueue(
            Reply{200, "{}"}.withHeader("Set-Cookie", "sid=old; Max-Age=3600; Path=/"));
        m_server.enqueue(Reply{200, "{}"}.withHeader("Set-Cookie", "sid=; Max-Age=0; Path=/"));
        m_server.enqueue({200, "{}"});
        login();
        login();
        NetworkSession::resetForTesting();
        login();
        QVERIFY(!m_server.requests().at(2).header("Cookie").contains("sid="));
        QFile contents(NetworkSession::cookieFilePath());
        QVERIFY(contents.open(QIODevice::ReadOnly));
        QVERIFY(!contents.readAll().contains("sid"));
    }

    void damagedCookieFileIsNoCrash_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("garbage") << QByteArray("\0\1\2;;==\n\xff\xfe", 10);
        QTest::newRow("no domain") << "sid=abc; expires=Fri, 01 Jan 2100 00:00:00 GMT"_ba;
        QTest::newRow("huge") << QByteArray(2 * 1024 * 1024, 'a');
    }
    void damagedCookieFileIsNoCrash()
    {
        QFETCH(QByteArray, contents);
        const QString path = NetworkSession::cookieFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        m_server.enqueue({200, "{}"});
        login();
        QVERIFY(!m_server.requests().constFirst().hasHeader("Cookie"));
    }

private:
    void login()
    {
        CallbackRecorder<std::optional<LoginResponse>> done;
        ApiClient().post(u"api_login.php"_s, LoginRequest{u"a@b.pa"_s, u"pw"_s}, done.callback());
        QVERIFY(done.waitForCount(1));
    }

    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(TestCookiePersistence)
#include "tst_cookiepersistence.moc"
