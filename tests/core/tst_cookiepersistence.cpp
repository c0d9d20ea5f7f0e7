// Cookies of the shared session: stored from replies, sent back, the persistent ones kept in an
// owner-only file across a restart of the session, and all of them forgotten, file and all,
// when nobody is logged in any more.
#include "CallbackRecorder.h"
#include "TestHttpServer.h"
#include "core/ApiClient.h"
#include "core/NetworkSession.h"
#include "core/SessionStore.h"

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
        // Nothing left to keep: no file.
        QVERIFY(!QFile::exists(NetworkSession::cookieFilePath()));
    }

    void logoutEndsTheSessionAndForgetsTheCookies()
    {
        m_server.enqueue(u"/api_login.php"_s,
                         Reply{200, R"({"status":"success","id":"5"})"}
                             .withHeader("Set-Cookie", "tnv_sesion=tok; Max-Age=3600; Path=/")
                             .withHeader("Set-Cookie", "tmp=1; Path=/"));
        // A service that never answers the logout: the logout does not wait for it.
        m_server.enqueue(u"/api_logout.php"_s, Reply::silence());
        m_server.enqueue(u"/api_login.php"_s, Reply{200, "{}"});
        login();
        SessionStore &session = SessionStore::instance();
        session.setUserId(5);
        QVERIFY(QFile::exists(NetworkSession::cookieFilePath()));

        ApiClient().endSession();
        session.setUserId(0);
        QVERIFY(!QFile::exists(NetworkSession::cookieFilePath()));
        QVERIFY(m_server.waitForRequests(2));
        const TestHttpServer::Request logout = m_server.requests().at(1);
        QCOMPARE(logout.method, "POST");
        QCOMPARE(logout.path, "/api_logout.php");
        QVERIFY2(logout.header("Cookie").contains("tnv_sesion=tok"),
                 logout.header("Cookie").constData());

        // Neither the persistent cookie nor the one in memory goes out again.
        login();
        QVERIFY(!m_server.requests().at(2).hasHeader("Cookie"));
        NetworkSession::resetForTesting();
        QVERIFY(!QFile::exists(NetworkSession::cookieFilePath()));
    }

    // The device cookie opens no session; the service uses it to tell this device's guesses
    // from a stranger's, so it outlives a logout, on file too.
    void logoutKeepsOnlyTheDeviceCookie()
    {
        m_server.enqueue(
            u"/api_login.php"_s,
            Reply{200, R"({"status":"success","id":"5"})"}
                .withHeader("Set-Cookie", "tnv_sesion=tok; Max-Age=3600; Path=/; HttpOnly")
                .withHeader("Set-Cookie", "tnv_dispositivo=dev; Max-Age=3600; Path=/; HttpOnly"));
        m_server.enqueue(u"/api_logout.php"_s, Reply{200, "{}"});
        m_server.enqueue(u"/api_login.php"_s, Reply{200, "{}"});
        login();
        SessionStore &session = SessionStore::instance();
        session.setUserId(5);

        ApiClient().endSession();
        session.setUserId(0);
        QVERIFY(m_server.waitForRequests(2));
        NetworkSession::resetForTesting(); // as at the next launch: only the file is left
        login();
        const QByteArray sent = m_server.requests().at(2).header("Cookie");
        QVERIFY2(sent.contains("tnv_dispositivo=dev"), sent.constData());
        QVERIFY2(!sent.contains("tnv_sesion"), sent.constData());
    }

    void anyWriteOfNobodyForgetsTheCookies()
    {
        // A login that writes 0 (a reply without a usable id) leaves no cookie behind either.
        m_server.enqueue(Reply{200, "{}"}.withHeader("Set-Cookie", "sid=x; Max-Age=60; Path=/"));
        m_server.enqueue({200, "{}"});
        login();
        SessionStore::instance().setUserId(0);
        login();
        QVERIFY(!m_server.requests().at(1).hasHeader("Cookie"));
        QVERIFY(!QFile::exists(NetworkSession::cookieFilePath()));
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
        ApiClient().post<LoginResponse>(u"api_login.php"_s, LoginRequest{u"a@b.pa"_s, u"pw"_s},
                                        done.callback());
        QVERIFY(done.waitForCount(1));
    }

    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(TestCookiePersistence)
#include "tst_cookiepersistence.moc"
