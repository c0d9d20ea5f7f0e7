// "api_avatar.php": the signed-in customer's own photo, and 304 while the client holds it.
#include "ServiceClient.h"
#include "ServiceHarness.h"
#include "TestImages.h"
#include "api/ApiService.h"
#include "api/AvatarReply.h"
#include "models/JsonRecord.h"
#include "models/Requests.h"
#include "security/SecureToken.h"
#include "store/ServiceDatabase.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Got
{
    int status = 0;
    QByteArray body;
    QByteArray etag;
    QByteArray contentType;
};

// A GET of the photo with the session's cookie (none when token is empty).
Got getAvatar(const QString &baseUrl, const QByteArray &token, const QByteArray &ifNoneMatch = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl + u"api_avatar.php"_s));
    if (!token.isEmpty())
        request.setRawHeader("Cookie", QByteArray(ApiService::cookieName.data()) + '=' + token);
    if (!ifNoneMatch.isEmpty())
        request.setRawHeader("If-None-Match", ifNoneMatch);
    QNetworkReply *reply = network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000))
        return {};
    Got got{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeader("ETag"), reply->rawHeader("Content-Type")};
    reply->deleteLater();
    return got;
}

} // namespace

class TestAvatarEndpoint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<ServiceHarness>();
        QVERIFY(m_service->isReady());
        m_anaToken = signIn(u"ana@correo.com"_s, &m_anaId);
        m_betoToken = signIn(u"beto@correo.com"_s, &m_betoId);
    }
    void cleanup() { m_service.reset(); }

    void ownPhotoWithItsTag()
    {
        const QByteArray photo = TestImages::png(QSize(64, 48));
        setPhoto(m_anaId, m_anaToken, photo);

        const Got got = getAvatar(m_service->baseUrl(), m_anaToken);
        QCOMPARE(got.status, 200);
        QCOMPARE(got.body, photo);
        QCOMPARE(got.contentType, QByteArray("image/png"));
        QCOMPARE(got.etag, AvatarReply::entityTag(photo));

        // Beto has no photo: he is never given Ana's.
        const Got other = getAvatar(m_service->baseUrl(), m_betoToken);
        QCOMPARE(other.status, 404);
        QVERIFY(!other.body.contains(photo));
    }

    void conditional_data()
    {
        QTest::addColumn<QByteArray>("ifNoneMatch");
        QTest::addColumn<int>("status");
        const QByteArray tag = AvatarReply::entityTag(TestImages::png(QSize(64, 48)));
        QTest::newRow("the same photo") << tag << 304;
        QTest::newRow("weak form") << "W/" + tag << 304;
        QTest::newRow("in a list") << R"("0000", )" + tag << 304;
        QTest::newRow("any") << QByteArray("*") << 304;
        QTest::newRow("an older photo") << AvatarReply::entityTag("older") << 200;
        QTest::newRow("tag without quotes") << tag.mid(1, tag.size() - 2) << 200;
    }
    void conditional()
    {
        QFETCH(QByteArray, ifNoneMatch);
        QFETCH(int, status);
        const QByteArray photo = TestImages::png(QSize(64, 48));
        setPhoto(m_anaId, m_anaToken, photo);
        const Got got = getAvatar(m_service->baseUrl(), m_anaToken, ifNoneMatch);
        QCOMPARE(got.status, status);
        QCOMPARE(got.body, status == 200 ? photo : QByteArray());
        QCOMPARE(got.etag, AvatarReply::entityTag(photo));
    }

    void refusedWithoutASession_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("no cookie") << QByteArray();
        QTest::newRow("unknown token") << SecureToken::generate();
    }
    void refusedWithoutASession()
    {
        QFETCH(QByteArray, token);
        setPhoto(m_anaId, m_anaToken, TestImages::png(QSize(64, 48)));
        const Got got = getAvatar(m_service->baseUrl(), token);
        QCOMPARE(got.status, 401);
        QVERIFY(got.etag.isEmpty());
    }

private:
    QByteArray signIn(const QString &email, qint64 *id)
    {
        if (m_service->db().createCustomer(
                {u"Cliente"_s, email, "hash", u"Calle 50"_s, u"Panamá"_s}, id)
            != ServiceDatabase::Outcome::Ok)
            return {};
        const QByteArray token = SecureToken::generate();
        if (!m_service->db().addSession(*id, SecureToken::digest(token),
                                        QDateTime::currentSecsSinceEpoch() + 3600,
                                        ApiService::sessionsPerCustomer))
            return {};
        return token;
    }

    void setPhoto(qint64 id, const QByteArray &token, const QByteArray &photo)
    {
        ServiceClient client(m_service->baseUrl());
        client.setCookies(QNetworkCookie::parseCookies(QByteArray(ApiService::cookieName.data())
                                                       + '=' + token + "; Path=/"));
        const auto reply
            = client.post(u"api_perfil.php"_s,
                          *JsonRecord::encode(PerfilRequest{
                              id, u"Cliente"_s, {}, {}, QString::fromLatin1(photo.toBase64())}));
        QCOMPARE(reply.status, 200);
    }

    std::unique_ptr<ServiceHarness> m_service;
    QByteArray m_anaToken, m_betoToken;
    qint64 m_anaId = 0, m_betoId = 0;
};

QTEST_GUILESS_MAIN(TestAvatarEndpoint)
#include "tst_avatarendpoint.moc"
