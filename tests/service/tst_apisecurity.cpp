// The service's security: sessions, ownership of every customer endpoint, throttling, the
// recovery flow, body caps, malformed input and password storage.
#include "RawClient.h"
#include "ServiceClient.h"
#include "ServiceHarness.h"
#include "TestImages.h"

#include "api/ResetPasswordRequest.h"
#include "security/PasswordHasher.h"
#include "security/SecureToken.h"

#include "models/Requests.h"
#include "models/Responses.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString anaEmail = u"ana@example.com"_s;
const QString anaPassword = u"Ana-Segura1"_s;
const QString betoEmail = u"beto@example.com"_s;
const QString betoPassword = u"Beto-Segura1"_s;

bool isError(const ServiceClient::Reply &reply)
{
    const auto decoded = JsonRecord::decode<StandardResponse>(reply.body);
    return decoded && decoded->status == u"error"_s && decoded->message
           && !decoded->message->isEmpty();
}

// Sends raw bytes on a fresh connection and returns everything the service answers until it
// closes the connection or goes quiet.
QByteArray rawExchange(quint16 port, const QByteArray &bytes)
{
    // The service runs on this thread, so wait with the event loop running, never blocking.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10'000))
        return {};
    socket.write(bytes);
    QByteArray answer;
    [[maybe_unused]] const bool complete = QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            const qsizetype headEnd = answer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return socket.state() != QAbstractSocket::ConnectedState;
            const auto length = QRegularExpression(u"Content-Length: (\\d+)"_s)
                                    .match(QString::fromLatin1(answer.left(headEnd)));
            return length.hasMatch()
                   && answer.size() >= headEnd + 4 + length.captured(1).toLongLong();
        },
        10'000);
    return answer;
}

// A photo check that holds every photo until the test lets them all go.
class PhotoGate
{
public:
    bool check()
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_wake.wait(lock, [&] { return m_open; });
        return true;
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_wake.notify_all();
    }
    int entered()
    {
        const std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = false;
    int m_entered = 0;
};

// A service whose photo checks wait at the gate; the gate opens before the service stops.
struct GatedService
{
    std::shared_ptr<PhotoGate> gate = std::make_shared<PhotoGate>();
    ServiceHarness service;
    explicit GatedService(int photoQueueLimit = ServiceConfig().photoQueueLimit)
        : service(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, {},
                  [&](ServiceConfig &config) {
                      config.photoCheck = [gate = gate](const QByteArray &) {
                          return gate->check();
                      };
                      config.photoQueueLimit = photoQueueLimit;
                  })
    {}
    ~GatedService() { gate->open(); }
};

// A customer made in the store, with a client signed in to it.
std::unique_ptr<ServiceClient> signedIn(ServiceHarness &service, const QString &email, qint64 *id)
{
    if (service.db().createCustomer({u"Cliente"_s, email, "hash", u"Calle 50"_s, u"Panamá"_s}, id)
        != ServiceDatabase::Outcome::Ok)
        return nullptr;
    const QByteArray token = SecureToken::generate();
    if (!service.db().addSession(*id, SecureToken::digest(token),
                                 QDateTime::currentSecsSinceEpoch() + 3600,
                                 ApiService::sessionsPerCustomer))
        return nullptr;
    auto client = std::make_unique<ServiceClient>(service.baseUrl());
    client->setCookies(QNetworkCookie::parseCookies("tnv_sesion=" + token + "; Path=/"));
    return client;
}

QByteArray photoChange(qint64 id)
{
    return *JsonRecord::encode(PerfilRequest{
        id, {}, {}, {}, QString::fromLatin1(TestImages::png(QSize(64, 48)).toBase64())});
}

} // namespace

class TestApiSecurity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void otherCustomersIdIsRefused_data();
    void otherCustomersIdIsRefused();
    void requestWithoutSessionIsRefused_data();
    void requestWithoutSessionIsRefused();
    void sessionCookieIsHardenedAndStoredAsDigest();
    void severalDevicesKeepTheirSessions();
    void logoutEndsTheSession();
    void recoveryAnswersAlikeForKnownAndUnknown();
    void resetTokenIsSingleUseAndExpires();
    void expiredRecordsArePurged();
    void recoveryMailsAreLimitedPerEmail();
    void registrationAndRecoveryAreLimitedPerAddress();
    void failedLoginsPerEmailAreThrottled();
    void failedLoginsPerAddressAreThrottled();
    void successfulLoginResetsTheEmailCount();
    void oversizedBodyIsRefused_data();
    void oversizedBodyIsRefused();
    void malformedBodyGetsAnError_data();
    void malformedBodyGetsAnError();
    void malformedHttpGetsAnErrorAndServiceGoesOn();
    void passwordsAreStoredAsArgon2id();
    void hashingDoesNotStallOtherRequests();
    void replyToAClosedConnectionIsDropped();
    void photoIsDecodedOffTheHashQueue();
    void photosDoNotHoldUpOtherRequests();
    void photoQueueIsBoundedInAllAndPerCustomer();
    void hashQueueIsBounded_data();
    void hashQueueIsBounded();
    void unusableResetLinkCostsNoHash();
    void stoppingDropsQueuedHashes();
    void pipelinedRequestsAreAnsweredInOrder();
    void profilePhotoIsChecked_data();
    void profilePhotoIsChecked();
    void emptyProfileFieldsKeepStoredValues();
    void quoteOutOfBoundsIsRefused_data();
    void quoteOutOfBoundsIsRefused();
    void quotesPerHourAreLimited();
    void nulInTextIsRefused_data();
    void nulInTextIsRefused();
    void profileNeverSetsThePassword_data();
    void profileNeverSetsThePassword();
    void emailChangeWaitsForBothAddresses();
    void emailChangeExpires();
    void emailWrittenAnotherWayIsTheSameAccount_data();
    void emailWrittenAnotherWayIsTheSameAccount();
    void emailChangeIsRefusedOnceTheAddressIsTaken();

private:
    static bool sharesItsFixture(const QByteArray &function);
    void dropFixture();
    DashboardResponse dashboardOf(ServiceClient &client, qint64 id);
    // The token of the newest link mailed to the address, or empty.
    QString linkMailedTo(const QString &email, const QString &page);
    // The status of Ana's profile saved with a new e-mail.
    int anaAsksForEmail(const QString &email);

    std::unique_ptr<ServiceHarness> m_service;
    std::unique_ptr<ServiceClient> m_ana;
    std::unique_ptr<ServiceClient> m_beto;
    qint64 m_anaId = 0;
    qint64 m_betoId = 0;
    QByteArray m_fixtureOf; // the test function whose rows share the fixture now
};

void TestApiSecurity::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
    QStandardPaths::setTestModeEnabled(true);
}

void TestApiSecurity::cleanupTestCase()
{
    dropFixture();
}

bool TestApiSecurity::sharesItsFixture(const QByteArray &function)
{
    // The rows of these change nothing on a service that behaves, so one service with its two
    // customers serves all the rows of each; every other test gets fresh ones.
    static const QByteArrayList stateless{"otherCustomersIdIsRefused",
                                          "requestWithoutSessionIsRefused",
                                          "oversizedBodyIsRefused", "malformedBodyGetsAnError"};
    return stateless.contains(function);
}

void TestApiSecurity::dropFixture()
{
    m_ana.reset();
    m_beto.reset();
    m_service.reset();
    m_fixtureOf.clear();
}

void TestApiSecurity::init()
{
    const QByteArray function = QTest::currentTestFunction();
    if (m_service && m_fixtureOf == function && sharesItsFixture(function))
        return;
    dropFixture();
    m_service = std::make_unique<ServiceHarness>();
    QVERIFY(m_service->isReady());
    m_ana = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_beto = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_anaId = m_ana->registerCustomer(u"Ana Pérez"_s, anaEmail, anaPassword);
    m_betoId = m_beto->registerCustomer(u"Beto Gómez"_s, betoEmail, betoPassword);
    QVERIFY(m_anaId > 0);
    QVERIFY(m_betoId > 0);
    QVERIFY(m_anaId != m_betoId);
    QVERIFY(m_service->db().receivePackage(betoEmail, u"BETO-1"_s, u"Guitarra"_s, u"recibido"_s,
                                           u"2026-01-02"_s)
            == ServiceDatabase::Outcome::Ok);
    m_fixtureOf = function;
}

void TestApiSecurity::cleanup()
{
    // A failed row may have left the service changed: the next row starts afresh.
    if (!sharesItsFixture(QTest::currentTestFunction()) || QTest::currentTestFailed())
        dropFixture();
}

DashboardResponse TestApiSecurity::dashboardOf(ServiceClient &client, qint64 id)
{
    const auto reply = client.get(u"api_paquetes.php?user_id="_s + QString::number(id));
    return JsonRecord::decode<DashboardResponse>(reply.body).value_or(DashboardResponse{});
}

void TestApiSecurity::otherCustomersIdIsRefused_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body"); // %1 stands for the other customer's id

    QTest::newRow("paquetes") << u"api_paquetes.php?user_id=%1"_s << QByteArray();
    QTest::newRow("paquetes, own id after the other's")
        << u"api_paquetes.php?user_id=%1&user_id=%2"_s << QByteArray();
    QTest::newRow("casillero") << u"api_casillero.php"_s << R"({"user_id":"%1"})"_ba;
    QTest::newRow("cotizar") << u"api_cotizar.php"_s
                             << R"({"user_id":%1,"tipo":"aereo","origen":"Miami, USA",)"
                                R"("destino":"Panamá","peso":2,"valor":10,"descripcion":"x"})"_ba;
    QTest::newRow("auto") << u"api_auto.php"_s
                          << R"({"user_id":%1,"marca":"Kia","modelo":"Rio","anio":"2020",)"
                             R"("ubicacion":"Miami"})"_ba;
    QTest::newRow("perfil") << u"api_perfil.php"_s
                            << R"({"user_id":%1,"nombre":"Intruso","email":"intruso@example.com",)"
                               R"("password":"Intruso-99","avatar_base64":""})"_ba;
    QTest::newRow("prealerta")
        << u"api_prealerta.php"_s
        << R"({"user_id":%1,"tracking":"BETO-1","tienda":"","valor":1,)"
           R"("descripcion":"","factura_nombre":"f.pdf",)"
           R"("factura_tipo":"application/pdf","factura_base64":"JVBERi0x"})"_ba;
}

void TestApiSecurity::otherCustomersIdIsRefused()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    const DashboardResponse betoBefore = dashboardOf(*m_beto, m_betoId);
    const auto betoRowBefore = m_service->db().customerById(m_betoId);
    const qint64 quotesBefore = m_service->count(u"cotizaciones"_s);

    const QString betoId = QString::number(m_betoId);
    const QString anaId = QString::number(m_anaId);
    ServiceClient::Reply reply;
    if (body.isEmpty())
        reply = m_ana->get(endpoint.replace(u"%1"_s, betoId).replace(u"%2"_s, anaId));
    else
        reply = m_ana->post(endpoint, body.replace("%1", betoId.toLatin1()));

    QCOMPARE(reply.status, 403);
    QVERIFY(isError(reply));
    QVERIFY(!reply.body.contains("Beto"));
    QVERIFY(!reply.body.contains("BETO-1"));
    QVERIFY(!reply.body.contains("TNV-"));

    QCOMPARE(m_service->count(u"cotizaciones"_s), quotesBefore);
    QCOMPARE(m_service->count(u"prealertas"_s), 0);
    const auto betoRowAfter = m_service->db().customerById(m_betoId);
    QVERIFY(betoRowBefore && betoRowAfter);
    QCOMPARE(betoRowAfter->nombre, betoRowBefore->nombre);
    QCOMPARE(betoRowAfter->email, betoRowBefore->email);
    QCOMPARE(betoRowAfter->passwordHash, betoRowBefore->passwordHash);
    QCOMPARE(m_beto->login(betoEmail, betoPassword), m_betoId);
    const DashboardResponse betoAfter = dashboardOf(*m_beto, m_betoId);
    QCOMPARE(JsonRecord::encode(betoAfter), JsonRecord::encode(betoBefore));
    QVERIFY(betoAfter.paquetes && betoAfter.paquetes->size() == 1);
}

void TestApiSecurity::requestWithoutSessionIsRefused_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body"); // %1 stands for the customer's id
    QTest::addColumn<QByteArray>("cookie");

    const QByteArray forged = "tnv_sesion=" + SecureToken::generate();
    const struct
    {
        const char *name;
        QString endpoint;
        QByteArray body;
    } endpoints[] = {
        {"paquetes", u"api_paquetes.php?user_id=%1"_s, {}},
        {"casillero", u"api_casillero.php"_s, R"({"user_id":"%1"})"_ba},
        {"cotizar", u"api_cotizar.php"_s,
         R"({"user_id":%1,"tipo":"aereo","origen":"a","destino":"b","peso":1,"valor":1,)"
         R"("descripcion":"x"})"_ba},
        {"auto", u"api_auto.php"_s,
         R"({"user_id":%1,"marca":"Kia","modelo":"Rio","anio":"2020","ubicacion":"x"})"_ba},
        {"perfil", u"api_perfil.php"_s,
         R"({"user_id":%1,"nombre":"Nadie","email":"","password":"","avatar_base64":""})"_ba},
        {"paquete", u"api_paquete.php?tracking=BETO-1&user_id=%1"_s, {}},
        {"prealerta", u"api_prealerta.php"_s,
         R"({"user_id":%1,"tracking":"BETO-1","tienda":"","valor":1,"descripcion":"",)"
         R"("factura_nombre":"","factura_tipo":"","factura_base64":""})"_ba},
    };
    for (const auto &endpoint : endpoints) {
        QTest::addRow("%s, no cookie", endpoint.name)
            << endpoint.endpoint << endpoint.body << QByteArray();
        QTest::addRow("%s, forged token", endpoint.name)
            << endpoint.endpoint << endpoint.body << forged;
        QTest::addRow("%s, garbage cookie", endpoint.name)
            << endpoint.endpoint << endpoint.body << "tnv_sesion=;;==x"_ba;
    }
}

void TestApiSecurity::requestWithoutSessionIsRefused()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, cookie);
    const qint64 quotesBefore = m_service->count(u"cotizaciones"_s);
    const QString id = QString::number(m_betoId);

    ServiceClient anonymous(m_service->baseUrl());
    if (!cookie.isEmpty())
        anonymous.setCookies(QNetworkCookie::parseCookies(cookie));
    const ServiceClient::Reply reply
        = body.isEmpty() ? anonymous.get(endpoint.arg(id))
                         : anonymous.post(endpoint, body.replace("%1", id.toLatin1()));
    QCOMPARE(reply.status, 401);
    QVERIFY(isError(reply));
    QVERIFY(!reply.body.contains("Beto"));
    QCOMPARE(m_service->count(u"cotizaciones"_s), quotesBefore);
    QCOMPARE(m_service->count(u"prealertas"_s), 0);
    QCOMPARE(m_service->db().customerById(m_betoId)->nombre, u"Beto Gómez"_s);
}

void TestApiSecurity::sessionCookieIsHardenedAndStoredAsDigest()
{
    ServiceClient client(m_service->baseUrl());
    const ServiceClient::Reply reply
        = client.post(u"api_login.php"_s, *JsonRecord::encode(LoginRequest{anaEmail, anaPassword}));
    QCOMPARE(reply.status, 200);
    // The session's cookie and the device's, each hardened and each stored as a digest only.
    QCOMPARE(reply.cookies.size(), 2);
    for (const QNetworkCookie &cookie : reply.cookies) {
        const bool session = cookie.name() == "tnv_sesion";
        QVERIFY2(session || cookie.name() == "tnv_dispositivo", cookie.name().constData());
        QVERIFY(cookie.isHttpOnly());
        QVERIFY(!cookie.isSecure()); // plain HTTP here; TLS adds it
        QCOMPARE(cookie.sameSitePolicy(), QNetworkCookie::SameSite::Strict);
        QCOMPARE(cookie.path(), u"/"_s);
        const QByteArray token = cookie.value();
        QVERIFY(token.size() >= 22); // at least 128 bits in Base64
        QVERIFY(reply.setCookieHeader.contains(
            cookie.name() + '=' + token + "; Max-Age=" + (session ? "2592000" : "31536000")));

        QSqlQuery query(m_service->db().connection());
        QVERIFY(
            query.exec((session ? u"SELECT token_hash FROM sesiones WHERE cliente_id = %1"_s
                                : u"SELECT token_hash FROM dispositivos WHERE cliente_id = %1"_s)
                           .arg(m_anaId)));
        QList<QByteArray> stored;
        while (query.next())
            stored.append(query.value(0).toByteArray());
        QVERIFY(stored.contains(SecureToken::digest(token)));

        // The token itself is nowhere in the database files (of a SQLite store).
        for (const QString &suffix : {u""_s, u"-wal"_s}) {
            if (m_service->databasePath().isEmpty())
                break;
            QFile file(m_service->databasePath() + suffix);
            if (file.open(QIODevice::ReadOnly))
                QVERIFY(!file.readAll().contains(token));
        }
    }
}

void TestApiSecurity::severalDevicesKeepTheirSessions()
{
    const QString dashboard = u"api_paquetes.php?user_id="_s + QString::number(m_anaId);
    ServiceClient laptop(m_service->baseUrl());
    QCOMPARE(laptop.login(anaEmail, anaPassword), m_anaId);
    QCOMPARE(m_ana->get(dashboard).status, 200); // the registration's session goes on
    QCOMPARE(laptop.get(dashboard).status, 200);

    // Only the newest ten are kept: eight more sign-ins leave the first one, the eleventh ends it.
    std::vector<std::unique_ptr<ServiceClient>> others;
    for (int i = 0; i < ApiService::sessionsPerCustomer - 1; ++i) {
        m_service->advanceClock(1s);
        others.push_back(std::make_unique<ServiceClient>(m_service->baseUrl()));
        QCOMPARE(others.back()->login(anaEmail, anaPassword), m_anaId);
        QCOMPARE(m_ana->get(dashboard).status, i < ApiService::sessionsPerCustomer - 2 ? 200 : 401);
    }
    QCOMPARE(laptop.get(dashboard).status, 200);
    QSqlQuery query(m_service->db().connection());
    QVERIFY(query.exec(u"SELECT COUNT(*) FROM sesiones WHERE cliente_id = %1"_s.arg(m_anaId)));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), ApiService::sessionsPerCustomer);
    // Another customer's sessions are not counted with hers.
    QCOMPARE(m_beto->get(u"api_paquetes.php?user_id="_s + QString::number(m_betoId)).status, 200);
}

void TestApiSecurity::logoutEndsTheSession()
{
    ServiceClient laptop(m_service->baseUrl());
    QCOMPARE(laptop.login(anaEmail, anaPassword), m_anaId);
    const QList<QNetworkCookie> session = laptop.cookies();
    const QString dashboard = u"api_paquetes.php?user_id="_s + QString::number(m_anaId);
    QCOMPARE(laptop.get(dashboard).status, 200);

    const ServiceClient::Reply out = laptop.post(u"api_logout.php"_s, "{}");
    QCOMPARE(out.status, 200);
    QCOMPARE(JsonRecord::decode<StandardResponse>(out.body)->status, u"success"_s);
    QVERIFY2(out.setCookieHeader.contains("Max-Age=0"), out.setCookieHeader.constData());
    QVERIFY(out.setCookieHeader.contains("HttpOnly"));

    // Whoever kept the cookie has no session with it any more.
    ServiceClient thief(m_service->baseUrl());
    thief.setCookies(session);
    QCOMPARE(thief.get(dashboard).status, 401);
    // The registration's session, on another device, goes on.
    QCOMPARE(m_ana->get(dashboard).status, 200);
    QCOMPARE(m_service->count(u"sesiones"_s), 2);

    // Without a session, or once more, it is the same answer, and nobody else is touched.
    QCOMPARE(thief.post(u"api_logout.php"_s, "{}").status, 200);
    QCOMPARE(ServiceClient(m_service->baseUrl()).post(u"api_logout.php"_s, {}).status, 200);
    QCOMPARE(m_beto->get(u"api_paquetes.php?user_id="_s + QString::number(m_betoId)).status, 200);
    QCOMPARE(laptop.get(u"api_logout.php"_s).status, 405);
}

void TestApiSecurity::recoveryAnswersAlikeForKnownAndUnknown()
{
    ServiceClient client(m_service->baseUrl());
    QElapsedTimer timer;
    timer.start();
    const auto known
        = client.post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{anaEmail}));
    const qint64 knownMs = timer.restart();
    const auto unknown = client.post(u"api_recuperar.php"_s,
                                     *JsonRecord::encode(RecuperarRequest{u"nadie@example.com"_s}));
    const qint64 unknownMs = timer.elapsed();

    QCOMPARE(known.status, 200);
    QCOMPARE(unknown.status, known.status);
    QCOMPARE(unknown.body, known.body);
    QVERIFY(isSuccess(JsonRecord::decode<StandardResponse>(known.body)));
    // Both wait for the same floor, which hides the extra work for a known address.
    const qint64 floor = ServiceHarness::recoveryDelay.count();
    QVERIFY2(knownMs >= floor - 5, QByteArray::number(knownMs).constData());
    QVERIFY2(unknownMs >= floor - 5, QByteArray::number(unknownMs).constData());

    bool ok = false;
    const auto mails = m_service->db().outbox(&ok);
    QVERIFY(ok);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().recipient, anaEmail);
    QVERIFY(mails.first().body.contains(m_service->baseUrl() + u"restablecer?token="_s));
    QCOMPARE(m_service->count(u"recuperaciones"_s), 1);
}

void TestApiSecurity::recoveryMailsAreLimitedPerEmail()
{
    // Letter case does not make another e-mail, and the answer never changes.
    const QStringList requests
        = {anaEmail, anaEmail.toUpper(), anaEmail, u" "_s + anaEmail, anaEmail};
    QByteArray firstBody;
    for (const QString &email : requests) {
        const auto reply
            = ServiceClient(m_service->baseUrl())
                  .post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{email}));
        QCOMPARE(reply.status, 200);
        if (firstBody.isEmpty())
            firstBody = reply.body;
        QCOMPARE(reply.body, firstBody);
    }
    QCOMPARE(m_service->count(u"outbox"_s), qint64(ApiService::recoveryMailsPerWindow));
    // Another customer is not held back by Ana's count.
    ServiceClient(m_service->baseUrl())
        .post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{betoEmail}));
    QCOMPARE(m_service->count(u"outbox"_s), qint64(ApiService::recoveryMailsPerWindow) + 1);
    // An hour later Ana may ask again.
    m_service->advanceClock(std::chrono::milliseconds(ApiService::recoveryWindowMs));
    ServiceClient(m_service->baseUrl())
        .post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{anaEmail}));
    QCOMPARE(m_service->count(u"outbox"_s), qint64(ApiService::recoveryMailsPerWindow) + 2);
}

void TestApiSecurity::registrationAndRecoveryAreLimitedPerAddress()
{
    // The two registrations of init() count too. A duplicate keeps its message until the
    // address has used up its hour, then every e-mail gets the same refusal.
    const int limit = ServiceConfig().requestsPerAddress;
    ServiceClient prober(m_service->baseUrl());
    auto registro = [&](const QString &email) {
        return prober.post(u"api_registro.php"_s,
                           *JsonRecord::encode(RegistroRequest{u"Sonda"_s, email, anaPassword,
                                                               u"Calle 1"_s, u"Panamá"_s}));
    };
    for (int i = 2; i < limit; ++i)
        QCOMPARE(registro(anaEmail).status, 409);
    const auto refusedKnown = registro(anaEmail);
    const auto refusedNew = registro(u"nueva@example.com"_s);
    QCOMPARE(refusedKnown.status, 429);
    QCOMPARE(refusedNew.status, 429);
    QCOMPARE(refusedNew.body, refusedKnown.body);
    QVERIFY(isError(refusedNew));
    QCOMPARE(m_service->count(u"clientes"_s), 2);

    // A burst of recovery requests for one customer queues no more than a few mails, and the
    // refusals say nothing of the e-mail either.
    std::vector<std::unique_ptr<ServiceClient>> clients;
    QList<QNetworkReply *> replies;
    for (int i = 0; i < 300; ++i) {
        if (i % 6 == 0)
            clients.push_back(std::make_unique<ServiceClient>(m_service->baseUrl()));
        replies.append(clients.back()->startPost(u"api_recuperar.php"_s,
                                                 *JsonRecord::encode(RecuperarRequest{anaEmail})));
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(replies.cbegin(), replies.cend(),
                               [](QNetworkReply *reply) { return reply->isFinished(); });
        },
        60'000));
    const auto answered = std::count_if(replies.cbegin(), replies.cend(), [](QNetworkReply *r) {
        return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    });
    QCOMPARE(answered, qsizetype(limit));
    QVERIFY(m_service->count(u"outbox"_s) <= ApiService::recoveryMailsPerWindow);
    const auto unknown = prober.post(u"api_recuperar.php"_s,
                                     *JsonRecord::encode(RecuperarRequest{u"nadie@example.com"_s}));
    QCOMPARE(unknown.status, 429);
    const auto refused = std::find_if(replies.cbegin(), replies.cend(), [](QNetworkReply *r) {
        return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 429;
    });
    QVERIFY(refused != replies.cend());
    QCOMPARE(unknown.body, (*refused)->readAll());

    // An hour later the address may register again.
    m_service->advanceClock(std::chrono::milliseconds(ApiService::addressWindowMs));
    QCOMPARE(registro(u"nueva@example.com"_s).status, 200);
}

void TestApiSecurity::resetTokenIsSingleUseAndExpires()
{
    auto requestLink = [&] {
        ServiceClient(m_service->baseUrl())
            .post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{anaEmail}));
        bool ok = false;
        const QString body = m_service->db().outbox(&ok).last().body;
        const auto match = QRegularExpression(u"token=([A-Za-z0-9_-]+)"_s).match(body);
        return match.captured(1);
    };
    const QString token = requestLink();
    QCOMPARE(token.size(), 43);

    // Only the digest is stored.
    QSqlQuery query(m_service->db().connection());
    QVERIFY(query.exec(u"SELECT token_hash FROM recuperaciones"_s) && query.next());
    QCOMPARE(query.value(0).toByteArray(), SecureToken::digest(token.toLatin1()));

    ServiceClient client(m_service->baseUrl());
    auto reset = [&](const QString &t, const QString &password) {
        return client.post(u"api_restablecer.php"_s, R"({"token":")"_ba + t.toLatin1()
                                                         + R"(","password":")"_ba
                                                         + password.toUtf8() + R"("})"_ba);
    };
    ServiceClient laptop(m_service->baseUrl());
    QCOMPARE(laptop.login(anaEmail, anaPassword), m_anaId);
    QCOMPARE(reset(token, u"Nueva-Clave1"_s).status, 200);
    QCOMPARE(client.login(anaEmail, u"Nueva-Clave1"_s), m_anaId);
    // Every device signed in with the old password is signed out.
    const QString dashboard = u"api_paquetes.php?user_id="_s + QString::number(m_anaId);
    QCOMPARE(m_ana->get(dashboard).status, 401);
    QCOMPARE(laptop.get(dashboard).status, 401);
    QCOMPARE(client.get(dashboard).status, 200);

    const auto again = reset(token, u"Otra-Clave22"_s);
    QCOMPARE(again.status, 400);
    QVERIFY(isError(again));
    QCOMPARE(client.login(anaEmail, u"Nueva-Clave1"_s), m_anaId);

    const QString late = requestLink();
    m_service->advanceClock(61min);
    QCOMPARE(reset(late, u"Tarde-Clave3"_s).status, 400);
    QCOMPARE(client.login(anaEmail, u"Nueva-Clave1"_s), m_anaId);
}

void TestApiSecurity::expiredRecordsArePurged()
{
    ServiceHarness service(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, {},
                           [](ServiceConfig &config) { config.housekeepingInterval = 20ms; });
    QVERIFY(service.isReady());
    ServiceClient ana(service.baseUrl());
    QVERIFY(ana.registerCustomer(u"Ana"_s, anaEmail, anaPassword) > 0);
    auto requestLink = [&] {
        ana.post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{anaEmail}));
        bool ok = false;
        const QString body = service.db().outbox(&ok).last().body;
        return QRegularExpression(u"token=([A-Za-z0-9_-]+)"_s).match(body).captured(1);
    };
    const QString used = requestLink();
    QCOMPARE(ana.post(u"api_restablecer.php"_s,
                      R"({"token":")"_ba + used.toLatin1() + R"(","password":"Nueva-Clave1"})"_ba)
                 .status,
             200);
    QVERIFY(ana.login(anaEmail, u"Nueva-Clave1"_s) > 0);
    QCOMPARE(requestLink().size(), 43);

    // What still serves stays: the session, the device, the pending link and both mails. The
    // pass that purged the used link (on this thread) is over, and kept them.
    QTRY_COMPARE(service.count(u"recuperaciones"_s), 1);
    QCOMPARE(service.count(u"outbox"_s), 2);
    QCOMPARE(service.count(u"sesiones"_s), 1);
    QVERIFY(service.count(u"dispositivos"_s) >= 1);

    service.advanceClock(61min);
    QTRY_COMPARE(service.count(u"recuperaciones"_s), 0);
    QTRY_COMPARE(service.count(u"outbox"_s), 0);
    QCOMPARE(service.count(u"sesiones"_s), 1);
    service.advanceClock(std::chrono::seconds(ApiService::sessionLifetimeSecs));
    QTRY_COMPARE(service.count(u"sesiones"_s), 0);
    QVERIFY(service.count(u"dispositivos"_s) >= 1);
    service.advanceClock(std::chrono::seconds(ApiService::deviceLifetimeSecs));
    QTRY_COMPARE(service.count(u"dispositivos"_s), 0);
}

void TestApiSecurity::failedLoginsPerEmailAreThrottled()
{
    ServiceClient client(m_service->baseUrl());
    auto attempt = [&](const QString &password) {
        return client.post(u"api_login.php"_s,
                           *JsonRecord::encode(LoginRequest{anaEmail, password}));
    };
    for (int i = 0; i < ApiService::failuresPerEmail; ++i) {
        const auto reply = attempt(u"mala"_s);
        QCOMPARE(reply.status, 401);
        QVERIFY(isError(reply));
    }
    // Now even the right password is refused, and no session is started.
    const auto locked = attempt(anaPassword);
    QCOMPARE(locked.status, 429);
    QVERIFY(isError(locked));
    QVERIFY(locked.cookies.isEmpty());
    // Another customer is not affected.
    QCOMPARE(client.login(betoEmail, betoPassword), m_betoId);

    // One more failure after the first lock doubles it.
    m_service->advanceClock(31s);
    QCOMPARE(attempt(u"mala"_s).status, 401);
    m_service->advanceClock(31s);
    QCOMPARE(attempt(anaPassword).status, 429);
    m_service->advanceClock(30s);
    QCOMPARE(client.login(anaEmail, anaPassword), m_anaId);
}

void TestApiSecurity::failedLoginsPerAddressAreThrottled()
{
    ServiceClient client(m_service->baseUrl());
    for (int i = 0; i < ApiService::failuresPerAddress; ++i) {
        const QString email = u"nadie%1@example.com"_s.arg(i);
        QCOMPARE(
            client.post(u"api_login.php"_s, *JsonRecord::encode(LoginRequest{email, u"mala"_s}))
                .status,
            401);
    }
    QCOMPARE(
        client.post(u"api_login.php"_s, *JsonRecord::encode(LoginRequest{betoEmail, betoPassword}))
            .status,
        429);
    m_service->advanceClock(31s);
    QCOMPARE(client.login(betoEmail, betoPassword), m_betoId);
}

void TestApiSecurity::successfulLoginResetsTheEmailCount()
{
    ServiceClient client(m_service->baseUrl());
    auto fail = [&] {
        QCOMPARE(
            client.post(u"api_login.php"_s, *JsonRecord::encode(LoginRequest{anaEmail, u"mala"_s}))
                .status,
            401);
    };
    for (int i = 0; i < ApiService::failuresPerEmail - 1; ++i)
        fail();
    QCOMPARE(client.login(anaEmail, anaPassword), m_anaId);
    // Without the reset, these would make twice the limit inside the window.
    for (int i = 0; i < ApiService::failuresPerEmail - 1; ++i)
        fail();
    QCOMPARE(client.login(anaEmail, anaPassword), m_anaId);
}

void TestApiSecurity::oversizedBodyIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("length");

    QTest::newRow("login, just over 64 KiB") << u"/api_login.php"_s << qint64(64 * 1024 + 1);
    QTest::newRow("registro, a gigabyte") << u"/api_registro.php"_s << (qint64(1) << 30);
    QTest::newRow("perfil, just over 8 MiB") << u"/api_perfil.php"_s << qint64(8 * 1024 * 1024 + 1);
    QTest::newRow("prealerta, just over 14 MiB")
        << u"/api_prealerta.php"_s << qint64(14 * 1024 * 1024 + 1);
}

void TestApiSecurity::oversizedBodyIsRefused()
{
    QFETCH(QString, path);
    QFETCH(qint64, length);
    // Only the head is sent: the refusal must come before the body is read.
    const QByteArray head = "POST " + path.toLatin1()
                            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                              "Content-Length: "
                            + QByteArray::number(length) + "\r\n\r\n";
    const QByteArray answer = rawExchange(m_service->port(), head);
    QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.left(80).constData());
    const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    const auto decoded = JsonRecord::decode<StandardResponse>(body);
    QVERIFY(decoded && decoded->status == u"error"_s);

    // The service goes on serving.
    QCOMPARE(m_ana->login(anaEmail, anaPassword), m_anaId);
}

void TestApiSecurity::malformedBodyGetsAnError_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body");

    const QStringList endpoints
        = {u"api_login.php"_s,     u"api_registro.php"_s,    u"api_recuperar.php"_s,
           u"api_casillero.php"_s, u"api_cotizar.php"_s,     u"api_auto.php"_s,
           u"api_perfil.php"_s,    u"api_restablecer.php"_s, u"api_prealerta.php"_s};
    const QList<QPair<const char *, QByteArray>> bodies = {
        {"empty", ""_ba},
        {"not JSON", "hola"_ba},
        {"truncated", R"({"email":"ana@)"_ba},
        {"array", R"([{"email":"ana@example.com"}])"_ba},
        {"string", R"("ana@example.com")"_ba},
        {"empty object", "{}"_ba},
        {"wrong types", R"({"email":1,"password":[],"user_id":"x","nombre":{}})"_ba},
        {"binary", QByteArray("\x00\xff\xfe{", 4)},
    };
    for (const QString &endpoint : endpoints) {
        for (const auto &[name, body] : bodies)
            QTest::addRow("%s, %s", qPrintable(endpoint), name) << endpoint << body;
    }
}

void TestApiSecurity::malformedBodyGetsAnError()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    const qint64 customers = m_service->count(u"clientes"_s);
    const auto reply = m_ana->post(endpoint, body);
    // Usually 400; a body that happens to decode is refused for its session instead.
    QVERIFY2(reply.status == 400 || reply.status == 403,
             QByteArray::number(reply.status).constData());
    QVERIFY(isError(reply));
    QCOMPARE(m_service->count(u"clientes"_s), customers);
    QCOMPARE(m_service->count(u"outbox"_s), 0);
}

void TestApiSecurity::malformedHttpGetsAnErrorAndServiceGoesOn()
{
    const QByteArray garbage[] = {
        "GARBAGE\r\n\r\n",
        "GET /api_paquetes.php HTTP/9.9\r\n\r\n",
        "POST /api_login.php HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
        "POST /api_login.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "GET /api_paquetes.php HTTP/1.1\r\nX: " + QByteArray(20'000, 'a') + "\r\n\r\n",
    };
    for (const QByteArray &request : garbage) {
        const QByteArray answer = rawExchange(m_service->port(), request);
        // A first line that is not HTTP at all gets the connection closed without a reply.
        QVERIFY2(answer.startsWith("HTTP/1.1 4") || answer.startsWith("HTTP/1.1 5")
                     || (answer.isEmpty() && !request.startsWith("GET ")
                         && !request.startsWith("POST ")),
                 answer.left(60).constData());
    }
    QCOMPARE(m_ana->login(anaEmail, anaPassword), m_anaId);
}

void TestApiSecurity::passwordsAreStoredAsArgon2id()
{
    const auto ana = m_service->db().customerById(m_anaId);
    QVERIFY(ana);
    QVERIFY(ana->passwordHash.startsWith("$argon2id$"));
    QVERIFY(!ana->passwordHash.contains(anaPassword.toUtf8()));
    QVERIFY(PasswordHasher::verify(ana->passwordHash, anaPassword));
    QVERIFY(!PasswordHasher::verify(ana->passwordHash, anaPassword + u'x'));
    // Two customers with the same password get different hashes (salted).
    ServiceClient other(m_service->baseUrl());
    const qint64 id = other.registerCustomer(u"Otra"_s, u"otra@example.com"_s, anaPassword);
    QVERIFY(id > 0);
    QVERIFY(m_service->db().customerById(id)->passwordHash != ana->passwordHash);
    // The service's own cost, outside tests, is at least 19 MiB and two passes.
    const ServiceConfig defaults;
    QVERIFY(defaults.pwhashMem >= 19u * 1024 * 1024);
    QVERIFY(defaults.pwhashOps >= 2);
}

void TestApiSecurity::hashingDoesNotStallOtherRequests()
{
    // A costly hash (about half a second here) next to a dashboard read that takes a few
    // milliseconds: the read must not wait for the hash.
    ServiceHarness costly(24, 32u * 1024 * 1024);
    QVERIFY(costly.isReady());
    ServiceClient reader(costly.baseUrl());
    const qint64 id = reader.registerCustomer(u"Lectora"_s, u"lee@example.com"_s, anaPassword);
    QVERIFY(id > 0);

    ServiceClient other(costly.baseUrl());
    QNetworkReply *login = other.startPost(
        u"api_login.php"_s, *JsonRecord::encode(LoginRequest{u"lee@example.com"_s, anaPassword}));
    // The login's hash is under way before the read goes out.
    QVERIFY(QTest::qWaitFor([&costly] { return costly.api().queuedHashes() == 1; }, 10'000));
    const auto dashboard = reader.get(u"api_paquetes.php?user_id="_s + QString::number(id));
    QCOMPARE(dashboard.status, 200);
    QVERIFY2(!login->isFinished(), "the login finished before the read: hashing blocked it");
    QTRY_VERIFY_WITH_TIMEOUT(login->isFinished(), 60'000);
    QCOMPARE(login->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    login->deleteLater();
}

void TestApiSecurity::replyToAClosedConnectionIsDropped()
{
    // The client leaves while its password is being hashed; the late reply must go nowhere.
    for (int i = 0; i < 5; ++i) {
        auto *socket = new QTcpSocket;
        socket->connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(QTest::qWaitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; },
                                10'000));
        const QByteArray body = *JsonRecord::encode(LoginRequest{anaEmail, anaPassword});
        socket->write("POST /api_login.php HTTP/1.1\r\nHost: x\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY(QTest::qWaitFor([&] { return socket->bytesToWrite() == 0; }, 10'000));
        socket->abort();
        delete socket;
    }
    // Every hash of a client that left has run or been skipped.
    QVERIFY(QTest::qWaitFor([this] { return m_service->api().queuedHashes() == 0; }, 30'000));
    QCOMPARE(m_ana->login(anaEmail, anaPassword), m_anaId);
}

void TestApiSecurity::photosDoNotHoldUpOtherRequests()
{
    // More photos held in their check than there are writer threads: were they checked on the
    // writers, every login, registration and quote would wait behind them.
    GatedService gated;
    ServiceHarness &service = gated.service;
    QVERIFY(service.isReady());
    constexpr int photos = ApiService::maxWritingThreads + 2;
    std::vector<std::unique_ptr<ServiceClient>> customers;
    std::vector<QNetworkReply *> changes;
    for (int i = 0; i < photos; ++i) {
        qint64 id = 0;
        customers.push_back(signedIn(service, u"foto%1@example.com"_s.arg(i), &id));
        QVERIFY(customers.back());
        changes.push_back(customers.back()->startPost(u"api_perfil.php"_s, photoChange(id)));
    }
    QTRY_VERIFY(gated.gate->entered() >= 1);

    ServiceClient ana(service.baseUrl());
    const qint64 anaId = ana.registerCustomer(u"Ana Pérez"_s, anaEmail, anaPassword);
    QVERIFY(anaId > 0);
    QCOMPARE(ana.login(anaEmail, anaPassword), anaId);
    const auto quote
        = ana.post(u"api_cotizar.php"_s,
                   *JsonRecord::encode(CotizacionRequest{anaId, u"aereo"_s, u"Miami"_s, u"Panamá"_s,
                                                         2.5, 120.0, u"Zapatos"_s}));
    QCOMPARE(quote.status, 200);
    QVERIFY(std::none_of(changes.begin(), changes.end(),
                         [](QNetworkReply *reply) { return reply->isFinished(); }));

    gated.gate->open();
    for (QNetworkReply *reply : changes) {
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30'000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }
}

void TestApiSecurity::photoQueueIsBoundedInAllAndPerCustomer()
{
    GatedService gated(1);
    ServiceHarness &service = gated.service;
    QVERIFY(service.isReady());
    qint64 anaId = 0;
    qint64 betoId = 0;
    const auto ana = signedIn(service, anaEmail, &anaId);
    const auto beto = signedIn(service, betoEmail, &betoId);
    QVERIFY(ana && beto);
    QNetworkReply *held = ana->startPost(u"api_perfil.php"_s, photoChange(anaId));
    QTRY_COMPARE(gated.gate->entered(), 1);

    // One change per customer at a time; one in all here.
    const auto again = ana->post(u"api_perfil.php"_s, photoChange(anaId));
    QCOMPARE(again.status, 429);
    QVERIFY(isError(again));
    const auto other = beto->post(u"api_perfil.php"_s, photoChange(betoId));
    QCOMPARE(other.status, 503);
    QVERIFY(isError(other));

    gated.gate->open();
    QTRY_VERIFY(held->isFinished());
    QCOMPARE(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(beto->post(u"api_perfil.php"_s, photoChange(betoId)).status, 200);
    QCOMPARE(gated.gate->entered(), 2);
}

void TestApiSecurity::hashQueueIsBounded_data()
{
    QTest::addColumn<int>("queueLimit");
    QTest::addColumn<int>("perAddress");
    QTest::addColumn<int>("refusal");

    QTest::newRow("the whole queue") << 2 << 64 << 503;
    QTest::newRow("one address's share") << 64 << 2 << 429;
}

void TestApiSecurity::hashQueueIsBounded()
{
    QFETCH(int, queueLimit);
    QFETCH(int, perAddress);
    QFETCH(int, refusal);
    // Hashes slow enough that eight logins sent at once are all waiting together.
    ServiceHarness costly(8, 16u * 1024 * 1024, {}, [&](ServiceConfig &config) {
        config.hashQueueLimit = queueLimit;
        config.hashesPerAddress = perAddress;
    });
    QVERIFY(costly.isReady());
    ServiceClient client(costly.baseUrl());
    // Each for another e-mail, so that no e-mail is throttled.
    QList<QNetworkReply *> logins;
    for (int i = 0; i < 8; ++i) {
        logins.append(client.startPost(
            u"api_login.php"_s,
            *JsonRecord::encode(LoginRequest{u"n%1@example.com"_s.arg(i), anaPassword})));
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(logins.begin(), logins.end(),
                                         [](QNetworkReply *reply) { return reply->isFinished(); }),
                             60'000);
    int refused = 0;
    int checked = 0;
    for (QNetworkReply *reply : std::as_const(logins)) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == refusal) {
            ++refused;
            QVERIFY(isError(ServiceClient::Reply{status, reply->readAll(), {}, {}}));
        } else {
            QCOMPARE(status, 401); // the customer is not registered here
            ++checked;
        }
        reply->deleteLater();
    }
    QVERIFY2(refused > 0 && checked >= 2 && checked <= 8 - refused,
             qPrintable(u"%1 refused, %2 checked"_s.arg(refused).arg(checked)));
}

void TestApiSecurity::photoIsDecodedOffTheHashQueue()
{
    // With no room for any hash, a new photo (no password change) is still taken: decoding it
    // does not wait behind, nor hold up, other customers' password hashes.
    ServiceHarness service({}, {}, {}, [](ServiceConfig &config) { config.hashQueueLimit = 0; });
    QVERIFY(service.isReady());
    qint64 id = 0;
    QCOMPARE(service.db().createCustomer(
                 {u"Ana Pérez"_s, anaEmail, "hash", u"Calle 50"_s, u"Panamá"_s}, &id),
             ServiceDatabase::Outcome::Ok);
    const QByteArray token = SecureToken::generate();
    QVERIFY(service.db().addSession(id, SecureToken::digest(token),
                                    QDateTime::currentSecsSinceEpoch() + 3600,
                                    ApiService::sessionsPerCustomer));
    ServiceClient client(service.baseUrl());
    client.setCookies(QNetworkCookie::parseCookies("tnv_sesion=" + token + "; Path=/"));
    const QByteArray photo = TestImages::png(QSize(64, 48));
    const auto reply
        = client.post(u"api_perfil.php"_s,
                      *JsonRecord::encode(PerfilRequest{
                          id, u"Ana Pérez"_s, {}, {}, QString::fromLatin1(photo.toBase64())}));
    QCOMPARE(reply.status, 200);
    // The service keeps the photo and never hands it out again: the row itself tells.
    QSqlQuery stored(service.db().connection());
    QVERIFY(stored.prepare(u"SELECT avatar FROM clientes WHERE id = ?"_s));
    stored.addBindValue(id);
    QVERIFY(stored.exec() && stored.next());
    QCOMPARE(stored.value(0).toByteArray(), photo);
}

void TestApiSecurity::unusableResetLinkCostsNoHash()
{
    // With no room for any hash, a reset with a link that cannot be used is still told so:
    // the link is looked at before anything is hashed.
    ServiceHarness service({}, {}, {}, [](ServiceConfig &config) { config.hashQueueLimit = 0; });
    QVERIFY(service.isReady());
    ServiceClient client(service.baseUrl());
    const auto reply = client.post(
        u"api_restablecer.php"_s,
        *JsonRecord::encode(ResetPasswordRequest{QString(43, u'x'), u"Nueva-Clave-1"_s}));
    QCOMPARE(reply.status, 400);
    QVERIFY(isError(reply));
}

void TestApiSecurity::stoppingDropsQueuedHashes()
{
    // A hundred logins of about half a second each wait for four hashing threads: finishing
    // them all would take over ten seconds.
    // All from one address, which may then hold that many connections.
    HttpServer::Limits limits;
    limits.connectionsPerAddress = 200;
    auto costly = std::make_unique<ServiceHarness>(24, 32u * 1024 * 1024, limits,
                                                   [](ServiceConfig &config) {
                                                       config.hashQueueLimit = 1000;
                                                       config.hashesPerAddress = 1000;
                                                   });
    QVERIFY(costly->isReady());
    std::vector<RawClient> clients;
    for (int i = 0; i < 100; ++i) {
        const QByteArray body
            = *JsonRecord::encode(LoginRequest{u"n%1@example.com"_s.arg(i), anaPassword});
        clients.emplace_back(costly->port());
        QVERIFY(clients.back().send("POST /api_login.php HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                    + QByteArray::number(body.size()) + "\r\n\r\n" + body));
    }
    // The logins are in the queue before the service stops (the first few may be hashed by
    // then: each hashing thread takes one in half a second).
    QVERIFY(QTest::qWaitFor(
        [&costly] { return costly->api().queuedHashes() >= 100 - ApiService::maxHashingThreads; },
        30'000));
    QElapsedTimer stopping;
    stopping.start();
    costly.reset();
    QVERIFY2(stopping.elapsed() < 5'000, QByteArray::number(stopping.elapsed()).constData());
    // Each client has its answer or its connection closed; none is left waiting.
    for (RawClient &client : clients) {
        const QByteArray answer = client.readUntilClosed(1'000);
        QVERIFY2(answer.isEmpty() || answer.startsWith("HTTP/1.1 503 ")
                     || answer.startsWith("HTTP/1.1 401 "),
                 answer.left(60).constData());
        QVERIFY(client.closedWithin(1'000));
    }
}

void TestApiSecurity::pipelinedRequestsAreAnsweredInOrder()
{
    const QByteArray login = *JsonRecord::encode(LoginRequest{anaEmail, u"mala"_s});
    const QByteArray requests
        = "POST /api_login.php HTTP/1.1\r\nHost: x\r\nContent-Length: "
          + QByteArray::number(login.size()) + "\r\n\r\n" + login
          + "GET /nada HTTP/1.1\r\nHost: x\r\n\r\n"
            "GET /api_paquetes.php?user_id=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_service->port());
    QVERIFY(
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10'000));
    socket.write(requests);
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        30'000));
    answer += socket.readAll();
    const qsizetype first = answer.indexOf("HTTP/1.1 401 ");
    const qsizetype second = answer.indexOf("HTTP/1.1 404 ");
    const qsizetype third = answer.indexOf("HTTP/1.1 401 ", first + 1);
    QVERIFY2(first == 0 && second > first && third > second, answer.constData());
}

void TestApiSecurity::profilePhotoIsChecked_data()
{
    QTest::addColumn<QByteArray>("photoBase64");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("small PNG") << TestImages::png(QSize(64, 48)).toBase64() << true;
    QTest::newRow("not Base64") << "@@@@not base64@@@@"_ba << false;
    QTest::newRow("Base64 of text") << "hola, no soy una imagen"_ba.toBase64() << false;
    QTest::newRow("too wide") << TestImages::png(QSize(4097, 1)).toBase64() << false;
    QTest::newRow("truncated PNG") << TestImages::png(QSize(64, 48)).left(60).toBase64() << false;
    QTest::newRow("progressive JPEG") << TestImages::jpeg(QSize(64, 48), true).toBase64() << true;
    // Decoded at an eighth of each side, rounded up: sides of any size, up to the largest.
    QTest::newRow("JPEG of odd sides")
        << TestImages::jpeg(QSize(1001, 677), false).toBase64() << true;
    QTest::newRow("largest progressive JPEG")
        << TestImages::jpeg(QSize(4096, 4096), true).toBase64() << true;
    // Small, but each of its scans would cost a pass over the whole image.
    QTest::newRow("JPEG with hundreds of scans")
        << TestImages::jpegWithExtraScans(QSize(2048, 2048), 400).toBase64() << false;
}

void TestApiSecurity::profilePhotoIsChecked()
{
    QFETCH(QByteArray, photoBase64);
    QFETCH(bool, accepted);
    const auto reply
        = m_ana->post(u"api_perfil.php"_s,
                      *JsonRecord::encode(PerfilRequest{
                          m_anaId, u"Ana Pérez"_s, {}, {}, QString::fromLatin1(photoBase64)}));
    QSqlQuery query(m_service->db().connection());
    QVERIFY(query.exec(u"SELECT avatar FROM clientes WHERE id = %1"_s.arg(m_anaId)));
    QVERIFY(query.next());
    if (accepted) {
        QCOMPARE(reply.status, 200);
        QCOMPARE(query.value(0).toByteArray(), QByteArray::fromBase64(photoBase64));
    } else {
        QVERIFY(reply.status >= 400);
        QVERIFY(isError(reply));
        QVERIFY(query.value(0).isNull());
    }
}

void TestApiSecurity::emptyProfileFieldsKeepStoredValues()
{
    const auto before = m_service->db().customerById(m_anaId);
    const auto reply
        = m_ana->post(u"api_perfil.php"_s,
                      *JsonRecord::encode(PerfilRequest{m_anaId, u"Ana María"_s, {}, {}, {}}));
    QCOMPARE(reply.status, 200);
    const auto after = m_service->db().customerById(m_anaId);
    QCOMPARE(after->nombre, u"Ana María"_s);
    QCOMPARE(after->email, before->email);
    QCOMPARE(after->passwordHash, before->passwordHash);

    // A taken e-mail is refused and nothing changes.
    const auto taken
        = m_ana->post(u"api_perfil.php"_s,
                      *JsonRecord::encode(PerfilRequest{m_anaId, u"Otra"_s, betoEmail, {}, {}}));
    QCOMPARE(taken.status, 409);
    QCOMPARE(m_service->db().customerById(m_anaId)->nombre, u"Ana María"_s);
}

void TestApiSecurity::profileNeverSetsThePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("a password the rule accepts") << u"Clave-Del-Intruso-1"_s;
    QTest::newRow("one it refuses") << u"corta"_s;
    QTest::newRow("the current one") << anaPassword;
}

void TestApiSecurity::profileNeverSetsThePassword()
{
    // A copied session cookie is all a thief needs to call the profile: a password sent there
    // is refused, with nothing else of the request applied, and the owner's login still works.
    QFETCH(QString, password);
    ServiceClient thief(m_service->baseUrl());
    thief.setCookies(m_ana->cookies());
    const auto before = m_service->db().customerById(m_anaId);
    const auto reply
        = thief.post(u"api_perfil.php"_s,
                     *JsonRecord::encode(PerfilRequest{m_anaId, u"Intruso"_s, {}, password, {}}));
    QCOMPARE(reply.status, 422);
    QVERIFY(isError(reply));
    QVERIFY(JsonRecord::decode<StandardResponse>(reply.body)
                ->message.value_or(QString())
                .contains(u"¿Olvidaste tu contraseña?"_s));
    const auto after = m_service->db().customerById(m_anaId);
    QCOMPARE(after->passwordHash, before->passwordHash);
    QCOMPARE(after->nombre, before->nombre);
    QCOMPARE(ServiceClient(m_service->baseUrl()).login(anaEmail, anaPassword), m_anaId);
}

QString TestApiSecurity::linkMailedTo(const QString &email, const QString &page)
{
    bool ok = false;
    const QList<ServiceDatabase::Mail> mails = m_service->db().outbox(&ok);
    for (auto mail = mails.rbegin(); mail != mails.rend(); ++mail) {
        if (mail->recipient != email)
            continue;
        const auto match
            = QRegularExpression(QRegularExpression::escape(m_service->baseUrl() + page)
                                 + u"\\?token=([A-Za-z0-9_-]{43})"_s)
                  .match(mail->body);
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

void TestApiSecurity::emailChangeWaitsForBothAddresses()
{
    const QString thiefEmail = u"ladron@example.com"_s;
    // The owner asked for a reset link earlier; the thief holds a copy of the owner's cookie.
    QCOMPARE(ServiceClient(m_service->baseUrl())
                 .post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{anaEmail}))
                 .status,
             200);
    const QString resetToken = linkMailedTo(anaEmail, u"restablecer"_s);
    QVERIFY(!resetToken.isEmpty());
    ServiceClient thief(m_service->baseUrl());
    thief.setCookies(m_ana->cookies());
    const auto reply = thief.post(
        u"api_perfil.php"_s,
        *JsonRecord::encode(PerfilRequest{m_anaId, u"Ana Pérez"_s, thiefEmail, {}, {}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(JsonRecord::decode<StandardResponse>(reply.body)->message,
             std::optional(u"Perfil actualizado"_s));
    // Nothing changed yet: the owner signs in as before, the thief's address is no login.
    QCOMPARE(m_service->db().customerById(m_anaId)->email, anaEmail);
    QCOMPARE(ServiceClient(m_service->baseUrl()).login(anaEmail, anaPassword), m_anaId);
    QCOMPARE(ServiceClient(m_service->baseUrl()).login(thiefEmail, anaPassword), 0);
    QVERIFY(linkMailedTo(thiefEmail, u"confirmar-correo"_s).isEmpty());
    bool ok = false;
    const auto mails = m_service->db().outbox(&ok);
    QVERIFY(mails.last().body.contains(u"Se solicitó cambiar el correo de tu cuenta a "_s
                                       + thiefEmail + u"; si no fuiste tú, ignora este mensaje"_s));

    // The current address approves; only then is the new one asked, and it must confirm.
    const QString approval = linkMailedTo(anaEmail, u"confirmar-correo"_s);
    QVERIFY(!approval.isEmpty());
    ServiceClient browser(m_service->baseUrl());
    const auto confirm = [&](const QString &token) {
        return browser.post(u"api_confirmar_correo.php"_s,
                            *JsonRecord::encode(LinkTokenRequest{token}));
    };
    QCOMPARE(confirm(approval).status, 200);
    QCOMPARE(confirm(approval).status, 400); // used
    QCOMPARE(m_service->db().customerById(m_anaId)->email, anaEmail);
    QCOMPARE(ServiceClient(m_service->baseUrl()).login(anaEmail, anaPassword), m_anaId);
    const QString confirmation = linkMailedTo(thiefEmail, u"confirmar-correo"_s);
    QVERIFY(!confirmation.isEmpty());
    QCOMPARE(confirm(confirmation).status, 200);
    QCOMPARE(m_service->db().customerById(m_anaId)->email, thiefEmail);

    // Every session ended with it, and the reset link mailed to the old address is dead.
    const QString dashboard = u"api_paquetes.php?user_id="_s + QString::number(m_anaId);
    QCOMPARE(thief.get(dashboard).status, 401);
    QCOMPARE(m_ana->get(dashboard).status, 401);
    QCOMPARE(browser
                 .post(u"api_restablecer.php"_s,
                       *JsonRecord::encode(ResetPasswordRequest{resetToken, u"Otra-Clave1"_s}))
                 .status,
             400);
    QCOMPARE(confirm(confirmation).status, 400);
    QCOMPARE(ServiceClient(m_service->baseUrl()).login(thiefEmail, anaPassword), m_anaId);
}

int TestApiSecurity::anaAsksForEmail(const QString &email)
{
    return m_ana
        ->post(u"api_perfil.php"_s,
               *JsonRecord::encode(PerfilRequest{m_anaId, u"Ana Pérez"_s, email, {}, {}}))
        .status;
}

void TestApiSecurity::emailChangeExpires()
{
    QCOMPARE(anaAsksForEmail(u"nueva@example.com"_s), 200);
    const QString approval = linkMailedTo(anaEmail, u"confirmar-correo"_s);
    QVERIFY(!approval.isEmpty());
    m_service->advanceClock(std::chrono::hours(24) + std::chrono::minutes(1));
    QCOMPARE(
        ServiceClient(m_service->baseUrl())
            .post(u"api_confirmar_correo.php"_s, *JsonRecord::encode(LinkTokenRequest{approval}))
            .status,
        400);
    QCOMPARE(m_service->db().customerById(m_anaId)->email, anaEmail);
}

void TestApiSecurity::emailWrittenAnotherWayIsTheSameAccount_data()
{
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("typed");

    QTest::newRow("capitals") << u"Nandu@Example.com"_s << u"nandu@example.com"_s;
    QTest::newRow("accented capitals") << u"ñandú@example.com"_s << u"ÑANDÚ@EXAMPLE.COM"_s;
    QTest::newRow("sharp s") << u"strauß@example.com"_s << u"STRAUSS@example.com"_s;
    QTest::newRow("full-width") << u"nandu@example.com"_s << u"ＮＡＮＤＵ@example.com"_s;
}

// Registration, login, recovery and a profile's new e-mail all find the account by its key;
// mail goes to the address as it was registered.
void TestApiSecurity::emailWrittenAnotherWayIsTheSameAccount()
{
    QFETCH(QString, registered);
    QFETCH(QString, typed);
    const QString password = u"Ñandú-Segura1"_s;
    const qint64 id
        = ServiceClient(m_service->baseUrl()).registerCustomer(u"Ñandú"_s, registered, password);
    QVERIFY(id > 0);

    const auto again = ServiceClient(m_service->baseUrl())
                           .post(u"api_registro.php"_s,
                                 *JsonRecord::encode(RegistroRequest{u"Otra"_s, typed, password,
                                                                     u"Calle 2"_s, u"Colón"_s}));
    QCOMPARE(again.status, 409);
    QCOMPARE(JsonRecord::decode<StandardResponse>(again.body)->message,
             std::optional(u"Ese correo ya está registrado"_s));
    QCOMPARE(ServiceClient(m_service->baseUrl()).login(typed, password), id);

    QCOMPARE(ServiceClient(m_service->baseUrl())
                 .post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{typed}))
                 .status,
             200);
    QVERIFY(!linkMailedTo(registered, u"restablecer"_s).isEmpty());

    const auto taken = m_beto->post(
        u"api_perfil.php"_s,
        *JsonRecord::encode(PerfilRequest{m_betoId, u"Beto Gómez"_s, typed, {}, {}}));
    QCOMPARE(taken.status, 409);
    QCOMPARE(m_service->db().customerById(m_betoId)->email, betoEmail);
}

// An address registered between the approval of a change and its confirmation, written
// another way, still belongs to someone else.
void TestApiSecurity::emailChangeIsRefusedOnceTheAddressIsTaken()
{
    QCOMPARE(anaAsksForEmail(u"Ñandú@example.com"_s), 200);
    ServiceClient browser(m_service->baseUrl());
    const auto confirm = [&](const QString &token) {
        return browser.post(u"api_confirmar_correo.php"_s,
                            *JsonRecord::encode(LinkTokenRequest{token}));
    };
    QCOMPARE(confirm(linkMailedTo(anaEmail, u"confirmar-correo"_s)).status, 200);
    const QString confirmation = linkMailedTo(u"Ñandú@example.com"_s, u"confirmar-correo"_s);
    QVERIFY(!confirmation.isEmpty());
    QVERIFY(ServiceClient(m_service->baseUrl())
                .registerCustomer(u"Ñandú"_s, u"ñandú@EXAMPLE.com"_s, u"Ñandú-Segura1"_s)
            > 0);
    const auto reply = confirm(confirmation);
    QCOMPARE(reply.status, 409);
    QCOMPARE(JsonRecord::decode<StandardResponse>(reply.body)->message,
             std::optional(u"Ese correo ya está registrado"_s));
    QCOMPARE(m_service->db().customerById(m_anaId)->email, anaEmail);
}

void TestApiSecurity::quoteOutOfBoundsIsRefused_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // The user id is filled in by the test.
    const auto quote = [](double peso, double valor, const QString &descripcion) {
        return *JsonRecord::encode(CotizacionRequest{0, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s,
                                                     peso, valor, descripcion});
    };
    const auto vehicle = [](const QString &marca, const QString &modelo, const QString &ubicacion) {
        return *JsonRecord::encode(AutoRequest{0, marca, modelo, u"2020"_s, ubicacion});
    };
    const QString longest(ApiService::maxQuoteText, u'a');
    const QString tooLong = longest + u'é';
    QTest::newRow("negative weight") << u"api_cotizar.php"_s << quote(-1, 10, u"x"_s) << 422;
    QTest::newRow("zero weight") << u"api_cotizar.php"_s << quote(0, 10, u"x"_s) << 422;
    QTest::newRow("zero value") << u"api_cotizar.php"_s << quote(2, 0, u"x"_s) << 422;
    QTest::newRow("weight past a double")
        << u"api_cotizar.php"_s << quote(1, 10, u"x"_s).replace("\"peso\":1", "\"peso\":1e999")
        << 400;
    QTest::newRow("longest description") << u"api_cotizar.php"_s << quote(1, 10, longest) << 200;
    QTest::newRow("description too long") << u"api_cotizar.php"_s << quote(1, 10, tooLong) << 422;
    QTest::newRow("make too long")
        << u"api_auto.php"_s << vehicle(tooLong, u"Corolla"_s, {}) << 422;
    QTest::newRow("model too long")
        << u"api_auto.php"_s << vehicle(u"Toyota"_s, tooLong, {}) << 422;
    QTest::newRow("location too long")
        << u"api_auto.php"_s << vehicle(u"Toyota"_s, u"Corolla"_s, tooLong) << 422;
    QTest::newRow("longest vehicle texts")
        << u"api_auto.php"_s << vehicle(longest, longest, longest) << 200;
}

void TestApiSecurity::quoteOutOfBoundsIsRefused()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    body.replace("\"user_id\":0", "\"user_id\":" + QByteArray::number(m_anaId));
    const auto reply = m_ana->post(endpoint, body);
    QCOMPARE(reply.status, status);
    if (status == 200) {
        QCOMPARE(m_service->count(u"cotizaciones"_s), 1);
        return;
    }
    QVERIFY(isError(reply));
    QCOMPARE(m_service->count(u"cotizaciones"_s), 0);
}

void TestApiSecurity::quotesPerHourAreLimited()
{
    const auto quote = *JsonRecord::encode(
        CotizacionRequest{m_anaId, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 2, 10, u"Libros"_s});
    const auto vehicle
        = *JsonRecord::encode(AutoRequest{m_anaId, u"Toyota"_s, u"Corolla"_s, u"2020"_s, {}});
    // Quotes and vehicle requests count together.
    for (int i = 0; i < ApiService::quotesPerWindow; ++i)
        QCOMPARE(
            m_ana->post(i % 2 ? u"api_auto.php"_s : u"api_cotizar.php"_s, i % 2 ? vehicle : quote)
                .status,
            200);
    for (const QString &endpoint : {u"api_cotizar.php"_s, u"api_auto.php"_s}) {
        const auto refused = m_ana->post(endpoint, endpoint.contains(u"auto"_s) ? vehicle : quote);
        QCOMPARE(refused.status, 429);
        QVERIFY(isError(refused));
    }
    QCOMPARE(m_service->count(u"cotizaciones"_s), ApiService::quotesPerWindow);
    // Another customer is not held back by Ana's.
    const auto beto = *JsonRecord::encode(
        CotizacionRequest{m_betoId, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 2, 10, u"Libros"_s});
    QCOMPARE(m_beto->post(u"api_cotizar.php"_s, beto).status, 200);
    m_service->advanceClock(std::chrono::milliseconds(ApiService::quoteWindowMs));
    QCOMPARE(m_ana->post(u"api_cotizar.php"_s, quote).status, 200);
}

void TestApiSecurity::nulInTextIsRefused_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("status");
    // The user id, where there is one, is filled in by the test.
    QTest::newRow("registration name")
        << u"api_registro.php"_s
        << QByteArray(R"({"nombre":"Nu\u0000l","email":"nul@example.com","password":)"
                      R"("Nul-Clave12","direccion":"Calle 1","ciudad":"Panamá"})")
        << u"clientes"_s << 422;
    QTest::newRow("quote description")
        << u"api_cotizar.php"_s
        << QByteArray(R"({"user_id":0,"tipo":"aereo","origen":"Miami","destino":"Panamá",)"
                      R"("peso":1,"valor":2,"descripcion":"Li\u0000bros"})")
        << u"cotizaciones"_s << 422;
    QTest::newRow("vehicle make")
        << u"api_auto.php"_s
        << QByteArray(R"({"user_id":0,"marca":"\u0000","modelo":"Corolla","anio":"2020",)"
                      R"("ubicacion":""})")
        << u"cotizaciones"_s << 422;
    // A raw NUL is no JSON text at all.
    QTest::newRow("raw NUL in the profile name")
        << u"api_perfil.php"_s
        << QByteArray(R"({"user_id":0,"nombre":"A)") + '\0' + QByteArray(R"(na"})") << u"clientes"_s
        << 400;
    QTest::newRow("login e-mail") << u"api_login.php"_s
                                  << QByteArray(
                                         R"({"email":"ana@example.com\u0000","password":"x"})")
                                  << u"intentos"_s << 422;
}

void TestApiSecurity::nulInTextIsRefused()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(QString, table);
    QFETCH(int, status);
    body.replace("\"user_id\":0", "\"user_id\":" + QByteArray::number(m_anaId));
    const qint64 before = m_service->count(table);
    const auto reply = m_ana->post(endpoint, body);
    QCOMPARE(reply.status, status);
    QVERIFY(isError(reply));
    QCOMPARE(m_service->count(table), before);
    QCOMPARE(m_service->db().customerById(m_anaId)->nombre, u"Ana Pérez"_s);

    // An escaped backslash before "u0000" is a backslash and some digits, not a NUL.
    const auto kept = m_ana->post(
        u"api_cotizar.php"_s,
        R"({"user_id":)" + QByteArray::number(m_anaId)
            + R"(,"tipo":"aereo","origen":"Miami","destino":"Panamá","peso":1,"valor":2,)"
              R"("descripcion":"C:\\u0000"})");
    QCOMPARE(kept.status, 200);
}

QTEST_MAIN(TestApiSecurity)
#include "tst_apisecurity.moc"
