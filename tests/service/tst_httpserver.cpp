// The service's HTTP layer against clients that do not behave: pipelining without reading,
// request smuggling, heads and bodies trickled byte by byte, and thousands of silent
// connections; and the dashboard reply of a big customer, which is written as it is read.
#include "RawClient.h"
#include "ServiceClient.h"
#include "ServiceHarness.h"
#include "StoredPackages.h"
#include "api/DashboardJson.h"
#include "http/SharedReply.h"

#include "models/Requests.h"
#include "models/Responses.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString email = u"ana@example.com"_s;
const QString password = u"Ana-Segura1"_s;

qint64 residentBytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

int countOf(const QByteArray &haystack, QByteArrayView needle)
{
    int count = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        ++count;
    return count;
}

// The head of a POST whose body is yet to come; with Expect, the server answers "100 Continue"
// once it has taken the body on.
QByteArray postHead(QByteArrayView path, qint64 length, const QByteArray &cookie,
                    bool expectContinue = false)
{
    QByteArray head = "POST " + path.toByteArray() + " HTTP/1.1\r\nHost: x\r\nContent-Length: "
                      + QByteArray::number(length) + "\r\n";
    if (!cookie.isEmpty())
        head += "Cookie: " + cookie + "\r\n";
    if (expectContinue)
        head += "Expect: 100-continue\r\n";
    return head + "\r\n";
}

} // namespace

class TestHttpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bigDashboardArrivesWholeAndInOrder_data();
    void bigDashboardArrivesWholeAndInOrder();
    void keptDashboardFollowsEveryChange_data();
    void keptDashboardFollowsEveryChange();
    void bigDashboardIsStreamedPastTheBudget();
    void dashboardOfLongQuotesIsTheSameText_data();
    void dashboardOfLongQuotesIsTheSameText();
    void pipeliningWithoutReadingStaysBounded();
    void smugglingIsRefused_data();
    void smugglingIsRefused();
    void nulInAValueRefusesTheHead();
    void trickledHeadIsCutAtItsDeadline();
    void trickledBodyIsCutAtItsDeadline();
    void connectionsPerAddressAreCapped();
    void idleConnectionsGoFirstNearTheCap();
    void customerBodyIsRefusedBeforeItIsRead_data();
    void customerBodyIsRefusedBeforeItIsRead();
    void bodiesShareAMemoryBudget();
    void responderSeesItsClientLeave();
    void clientIsServedBesideThousandsOfSilentConnections();

private:
    // Adds count packages for the customer in one transaction, with texts that need escaping.
    void addPackages(ServiceHarness &service, qint64 customer, int count);
    // Adds count quotes straight to the store, as an older service let them be, every fourth a
    // vehicle; each text is about length characters and needs escaping.
    void addQuotes(qint64 customer, int count, int length);
    // The dashboard's text as the rows make it, read with plain SQL.
    QByteArray expectedDashboard(qint64 customer);
    QByteArray cookieHeader() const;
    // The customer's dashboard as the service answers it now; fails the test unless a success.
    std::optional<DashboardResponse> dashboard(bool *streamed = nullptr);

    std::unique_ptr<ServiceHarness> m_service;
    std::unique_ptr<ServiceClient> m_client;
    qint64 m_id = 0;
};

void TestHttpServer::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestHttpServer::init()
{
    m_service = std::make_unique<ServiceHarness>();
    QVERIFY(m_service->isReady());
    m_client = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_id = m_client->registerCustomer(u"Ana Pérez"_s, email, password);
    QVERIFY(m_id > 0);
}

void TestHttpServer::cleanup()
{
    m_client.reset();
    m_service.reset();
}

void TestHttpServer::addPackages(ServiceHarness &service, qint64 customer, int count)
{
    // A hundred rows a statement: on PostgreSQL a statement a row was a round trip and the
    // triggers' work each, most of the suite's time.
    constexpr int rowsPerStatement = 100;
    QSqlDatabase &db = service.db().connection();
    QVERIFY(db.transaction());
    QSqlQuery insert(db);
    for (int done = 0; done < count;) {
        const int rows = std::min(rowsPerStatement, count - done);
        QStringList values(rows, u"(?, ?, ?, ?, ?)"_s);
        QVERIFY(insert.prepare(u"INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                               "fecha_recibido) VALUES "_s
                               + values.join(u", "_s)));
        for (int row = 0; row < rows; ++row, ++done) {
            insert.addBindValue(customer);
            insert.addBindValue(u"TRK-%1"_s.arg(done, 6, 10, QLatin1Char('0')));
            insert.addBindValue(u"Caja \"%1\" \\ línea\ttab\n\u0001 📦"_s.arg(done));
            insert.addBindValue(u"en tránsito"_s);
            // Several packages share a day, so the order also rests on the id.
            insert.addBindValue(QDate(2025, 1, 1).addDays(done / 7).toString(Qt::ISODate));
        }
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    QVERIFY(db.commit());
}

QByteArray TestHttpServer::cookieHeader() const
{
    QByteArray header;
    for (const QNetworkCookie &cookie : m_client->cookies())
        header += cookie.name() + '=' + cookie.value() + "; ";
    return header;
}

void TestHttpServer::bigDashboardArrivesWholeAndInOrder_data()
{
    QTest::addColumn<int>("packages");
    // The count of packages the store keeps, set by hand (-1: left as the store keeps it);
    // the service only guesses the reply's size from it.
    QTest::addColumn<int>("counted");
    QTest::newRow("none") << 0 << -1;
    QTest::newRow("one") << 1 << -1;
    QTest::newRow("just under a page") << 499 << -1;
    QTest::newRow("exactly a page") << 500 << -1;
    QTest::newRow("many pages") << 2'345 << -1;
    QTest::newRow("many pages, counted as none") << 2'345 << 0;
    QTest::newRow("many pages, counted as one") << 2'345 << 1;
    QTest::newRow("many pages, counted as a million") << 2'345 << 1'000'000;
}

void TestHttpServer::bigDashboardArrivesWholeAndInOrder()
{
    QFETCH(int, packages);
    QFETCH(int, counted);
    addPackages(*m_service, m_id, packages);
    if (counted >= 0) {
        QSqlQuery query(m_service->db().connection());
        QVERIFY(query.exec(
            u"UPDATE paquetes_cuentas SET paquetes = %1 WHERE cliente_id = %2"_s.arg(counted).arg(
                m_id)));
        QCOMPARE(query.numRowsAffected(), 1);
    }
    bool ok = false;
    const auto expected = storedPackages(m_service->db(), m_id, &ok);
    QVERIFY(ok);
    QCOMPARE(expected.size(), packages);

    const auto reply = m_client->get(u"api_paquetes.php?user_id="_s + QString::number(m_id));
    QCOMPARE(reply.status, 200);
    const auto decoded = JsonRecord::decode<DashboardResponse>(reply.body);
    QVERIFY2(decoded, reply.body.left(200).constData());
    QVERIFY(isSuccess(decoded));
    QVERIFY(!decoded->avatar);
    QVERIFY(decoded->cotizaciones && decoded->cotizaciones->isEmpty());
    QVERIFY(decoded->paquetes);
    QCOMPARE(decoded->paquetes->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const auto &got = decoded->paquetes->at(i);
        QCOMPARE(got.tracking, expected[i].tracking);
        QCOMPARE(got.descripcion, expected[i].descripcion);
        QCOMPARE(got.estado, expected[i].estado);
        QCOMPARE(got.fecha_recibido, expected[i].fecha_recibido);
    }
}

std::optional<DashboardResponse> TestHttpServer::dashboard(bool *streamed)
{
    const auto reply = m_client->get(u"api_paquetes.php?user_id="_s + QString::number(m_id));
    if (streamed)
        *streamed = reply.streamed;
    auto decoded = JsonRecord::decode<DashboardResponse>(reply.body);
    if (reply.status != 200 || !isSuccess(decoded) || !decoded->paquetes)
        return std::nullopt;
    return decoded;
}

void TestHttpServer::keptDashboardFollowsEveryChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("count");
    QTest::newRow("a package arrives") << u"arrive"_s << 1'200;
    QTest::newRow("a package changes state") << u"state"_s << 1'200;
    QTest::newRow("a package goes") << u"delete"_s << 1'200;
    QTest::newRow("a package moves to another month") << u"month"_s << 1'200;
    QTest::newRow("a date of another form") << u"date"_s << 1'200;
    QTest::newRow("a quote through the service") << u"quote"_s << 1'200;
    QTest::newRow("a package arrives, one page") << u"arrive"_s << 120;
    QTest::newRow("a quote through the service, one page") << u"quote"_s << 120;
}

// A dashboard of some size is kept between loads; whatever changes the store, through the
// service or beside it, shows in the very next load.
void TestHttpServer::keptDashboardFollowsEveryChange()
{
    QFETCH(QString, change);
    QFETCH(int, count);
    addPackages(*m_service, m_id, count);
    const auto before = dashboard();
    QVERIFY(before);
    QCOMPARE(before->paquetes->size(), count);
    const auto again = dashboard();
    QVERIFY(again);
    QCOMPARE(again->paquetes->size(), count);

    // The harness's own connection is not one of those that serve requests.
    QSqlQuery query(m_service->db().connection());
    qsizetype packages = count;
    qsizetype quotes = 0;
    if (change == u"arrive"_s) {
        QVERIFY(query.exec(u"INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                           "fecha_recibido) VALUES (%1, 'NUEVO-1', 'Llegó hoy', 'recibido', "
                           "'2030-01-01')"_s.arg(m_id)));
        ++packages;
    } else if (change == u"state"_s) {
        QVERIFY(query.exec(u"UPDATE paquetes SET estado = 'entregado' WHERE tracking = "
                           "'TRK-000000'"_s));
    } else if (change == u"delete"_s) {
        QVERIFY(query.exec(u"DELETE FROM paquetes WHERE tracking = 'TRK-000001'"_s));
        --packages;
    } else if (change == u"month"_s) {
        QVERIFY(query.exec(u"UPDATE paquetes SET fecha_recibido = '2025-03-15' WHERE tracking = "
                           "'TRK-000002'"_s));
    } else if (change == u"date"_s) {
        QVERIFY(query.exec(u"UPDATE paquetes SET fecha_recibido = 'sin fecha' WHERE tracking = "
                           "'TRK-000002'"_s));
    } else {
        const auto reply = m_client->post(
            u"api_cotizar.php"_s,
            JsonRecord::encode(CotizacionRequest{m_id, u"aereo"_s, u"Miami"_s, u"Panamá"_s, 2.5,
                                                 100.0, u"Libros"_s})
                .value_or(QByteArray()));
        QCOMPARE(reply.status, 200);
        ++quotes;
    }

    const auto after = dashboard();
    QVERIFY(after);
    QCOMPARE(after->paquetes->size(), packages);
    QCOMPARE(after->cotizaciones.value_or(QList<DashboardResponse::Cotizacion>()).size(), quotes);
    bool ok = false;
    const auto expected = storedPackages(m_service->db(), m_id, &ok);
    QVERIFY(ok);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(after->paquetes->at(i).tracking, expected[i].tracking);
        QCOMPARE(after->paquetes->at(i).descripcion, expected[i].descripcion);
        QCOMPARE(after->paquetes->at(i).estado, expected[i].estado);
        QCOMPARE(after->paquetes->at(i).fecha_recibido, expected[i].fecha_recibido);
    }
}

// Replies kept in memory share one budget: once it is spent, a big reply is streamed instead,
// and arrives just the same.
void TestHttpServer::bigDashboardIsStreamedPastTheBudget()
{
    addPackages(*m_service, m_id, 1'200);
    bool streamed = true;
    QVERIFY(dashboard(&streamed));
    QVERIFY(!streamed);
    m_service.reset(); // no cache keeps the reply any more: the whole budget is free
    QVERIFY(SharedReply::fits(SharedReply::budget));

    m_service = std::make_unique<ServiceHarness>(); // a store of its own, empty
    QVERIFY(m_service->isReady());
    m_client = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_id = m_client->registerCustomer(u"Ana Pérez"_s, email, password);
    addPackages(*m_service, m_id, 1'200);
    const auto spent = SharedReply::make(QByteArray(SharedReply::budget, 'x'));
    const auto reply = dashboard(&streamed);
    QVERIFY(reply);
    QVERIFY(streamed);
    QCOMPARE(reply->paquetes->size(), 1'200);
    // The streamed reply took none of the budget: the spent block is all it holds, exactly.
    QVERIFY(SharedReply::fits(0));
    QVERIFY(!SharedReply::fits(1));
}

void TestHttpServer::addQuotes(qint64 customer, int count, int length)
{
    QSqlDatabase &db = m_service->db().connection();
    QVERIFY(db.transaction());
    QSqlQuery insert(db);
    QVERIFY(insert.prepare(u"INSERT INTO cotizaciones (cliente_id, tipo, origen, destino, peso, "
                           "valor, descripcion, marca, modelo, anio) "
                           "VALUES (?, ?, ?, 'Panamá', 1, 1, ?, ?, ?, ?)"_s));
    for (int i = 0; i < count; ++i) {
        const QString text = u"«%1» \"comillas\" \\ ñ\t📦 "_s.arg(i).leftJustified(length, u'x');
        const bool vehicle = i % 4 == 3;
        insert.bindValue(0, customer);
        insert.bindValue(1, vehicle ? u"auto"_s : u"aereo"_s);
        insert.bindValue(2, u"Miami %1"_s.arg(i));
        insert.bindValue(3, vehicle ? u""_s : text);
        insert.bindValue(4, vehicle ? u"Kia"_s : QVariant());
        insert.bindValue(5, vehicle ? text : QVariant());
        insert.bindValue(6, vehicle ? u"2020"_s : QVariant());
        QVERIFY(insert.exec());
    }
    QVERIFY(db.commit());
}

QByteArray TestHttpServer::expectedDashboard(qint64 customer)
{
    QByteArray text = R"({"status":"success","cotizaciones":[)";
    QSqlQuery quotes(m_service->db().connection());
    quotes.prepare(u"SELECT tipo, origen, descripcion, marca, modelo, anio, estado "
                   "FROM cotizaciones WHERE cliente_id = ? ORDER BY id DESC"_s);
    quotes.addBindValue(customer);
    if (!quotes.exec())
        return {};
    for (bool first = true; quotes.next(); first = false) {
        text += first ? R"({"origen":)" : R"(,{"origen":)";
        DashboardJson::appendString(text, quotes.value(1).toString());
        text += R"(,"descripcion":)";
        DashboardJson::appendString(
            text, Store::describeQuote([&](int i) { return quotes.value(i).toString(); }));
        text += R"(,"estado":)";
        DashboardJson::appendString(text, quotes.value(6).toString());
        text += '}';
    }
    text += R"(],"paquetes":[)";
    // From the columns themselves, not the records the store keeps of them.
    QSqlQuery packages(m_service->db().connection());
    packages.prepare(u"SELECT tracking, descripcion, estado, fecha_recibido FROM paquetes "
                     "WHERE cliente_id = ? ORDER BY fecha_recibido DESC, id DESC"_s);
    packages.addBindValue(customer);
    if (!packages.exec())
        return {};
    for (bool first = true; packages.next(); first = false) {
        text += first ? R"({"tracking":)" : R"(,{"tracking":)";
        DashboardJson::appendString(text, packages.value(0).toString());
        text += R"(,"descripcion":)";
        DashboardJson::appendString(text, packages.value(1).toString());
        text += R"(,"estado":)";
        DashboardJson::appendString(text, packages.value(2).toString());
        text += R"(,"fecha_recibido":)";
        DashboardJson::appendString(text, packages.value(3).toString());
        text += '}';
    }
    return text + "]}";
}

void TestHttpServer::dashboardOfLongQuotesIsTheSameText_data()
{
    QTest::addColumn<int>("quotes");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("packages");
    QTest::addColumn<bool>("streamed");

    QTest::newRow("a few short quotes") << 5 << 40 << 3 << false;
    QTest::newRow("a few short quotes, many packages") << 5 << 40 << 1'200 << false;
    QTest::newRow("quotes of many pages") << 300 << 4'000 << 0 << true;
    QTest::newRow("quotes of many pages, then packages of many") << 300 << 4'000 << 1'200 << true;
    QTest::newRow("one quote longer than a page") << 1 << 300'000 << 2 << true;
    QTest::newRow("quotes ending just past a page") << 64 << 4'096 << 1 << true;
}

// However the quotes and packages are split into pages, the reply is the same text, byte for
// byte, as the rows make at once; kept or streamed, it is the same on the next load.
void TestHttpServer::dashboardOfLongQuotesIsTheSameText()
{
    QFETCH(int, quotes);
    QFETCH(int, length);
    QFETCH(int, packages);
    QFETCH(bool, streamed);
    addQuotes(m_id, quotes, length);
    addPackages(*m_service, m_id, packages);
    const QByteArray expected = expectedDashboard(m_id);
    QVERIFY(!expected.isEmpty());
    for (int load = 0; load < 2; ++load) {
        const auto reply = m_client->get(u"api_paquetes.php?user_id="_s + QString::number(m_id));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body.size(), expected.size());
        QVERIFY(reply.body == expected);
        QCOMPARE(reply.streamed, streamed);
    }
}

void TestHttpServer::pipeliningWithoutReadingStaysBounded()
{
    // Each reply is about 0.7 MB; queued whole, 300 of them would be 200 MB.
    addPackages(*m_service, m_id, 5'000);
    const QByteArray request = "GET /api_paquetes.php?user_id=" + QByteArray::number(m_id)
                               + " HTTP/1.1\r\nHost: x\r\nCookie: " + cookieHeader() + "\r\n\r\n";
    QByteArray requests;
    for (int i = 0; i < 300; ++i)
        requests += request;
    const qint64 before = residentBytes();
    RawClient client(m_service->port());
    QVERIFY(client.isOpen());
    // Sent from here while nothing is read: the service may stop taking them, so send what it
    // takes within a moment and leave the rest.
    std::thread sender([&client, requests] { client.send(requests); });
    QTest::qWait(1'500);
    const qint64 grown = residentBytes() - before;
    QVERIFY2(grown < 64 * 1024 * 1024, QByteArray::number(grown / (1024 * 1024)).constData());

    // The replies that were asked for still come, one after the other, when read.
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (countOf(answer, "HTTP/1.1 200 ") < 3 && clock.elapsed() < 30'000)
        answer += client.readUntilClosed(200);
    QVERIFY(answer.startsWith("HTTP/1.1 200 "));
    QVERIFY(countOf(answer, "HTTP/1.1 200 ") >= 3);
    client.shutdown();
    sender.join();
}

void TestHttpServer::smugglingIsRefused_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");

    // The hidden request would answer 404; it must never run.
    const QByteArray hidden = "GET /oculto HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray chunked = "0\r\n\r\n" + hidden;
    const QByteArray length = "Content-Length: " + QByteArray::number(chunked.size()) + "\r\n";
    QTest::newRow("empty transfer coding, then chunked, and a length")
        << "POST /api_login.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding:\r\n"
           "Transfer-Encoding: chunked\r\n"
               + length + "\r\n"
        << chunked;
    QTest::newRow("chunked and a length")
        << "POST /api_login.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n" + length
               + "\r\n"
        << chunked;
    QTest::newRow("chunked alone")
        << "POST /api_login.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"_ba
        << chunked;
    QTest::newRow("two lengths")
        << "POST /api_login.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n" + length + "\r\n"
        << chunked;
    QTest::newRow("signed length")
        << "POST /api_login.php HTTP/1.1\r\nHost: x\r\nContent-Length: +" + length.mid(16) + "\r\n"
        << chunked;
    QTest::newRow("bare CR in a value")
        << "GET /api_paquetes.php HTTP/1.1\r\nHost: x\r\nX-Nota: a\rContent-Length: 0\r\n\r\n"_ba
        << hidden;
    QTest::newRow("control character in a value")
        << "GET /api_paquetes.php HTTP/1.1\r\nHost: x\r\nX-Nota: a\x01z\r\n\r\n"_ba << hidden;
    QTest::newRow("NUL in a name")
        << "GET /api_paquetes.php HTTP/1.1\r\nHost: x\r\nX"_ba + '\0' + "Y: a\r\n\r\n"
        << hidden;
    QTest::newRow("NUL in a value, a length behind it")
        << "GET /api_paquetes.php HTTP/1.1\r\nHost: x\r\nX-Nota: a"_ba + '\0'
               + "\r\nContent-Length: 0\r\n\r\n"
        << hidden;
    QTest::newRow("NUL in the last value")
        << "GET /api_paquetes.php HTTP/1.1\r\nHost: x"_ba + '\0' + "y\r\n\r\n"
        << hidden;
    QTest::newRow("folded length")
        << "POST /api_login.php HTTP/1.1\r\nHost: x\r\nContent-Length:\r\n "
               + QByteArray::number(hidden.size()) + "\r\n\r\n"
        << hidden;
    QTest::newRow("folded value")
        << "POST /api_login.php HTTP/1.1\r\nHost: x\r\nX-Nota: a\r\n\tb\r\nContent-Length: 0\r\n\r\n"_ba
        << hidden;
    QTest::newRow("space before the colon")
        << "GET /api_paquetes.php HTTP/1.1\r\nHost: x\r\nContent-Length : 5\r\n\r\n"_ba << hidden;
}

void TestHttpServer::smugglingIsRefused()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    RawClient client(m_service->port());
    QVERIFY(client.send(head + body));
    const QByteArray answer = client.readUntilClosed();
    QVERIFY2(answer.startsWith("HTTP/1.1 4"), answer.left(80).constData());
    QVERIFY2(!answer.contains("HTTP/1.1 404 "), answer.constData());
    QVERIFY2(!answer.contains("HTTP/1.1 2"), answer.constData());
    // The service goes on serving.
    QCOMPARE(m_client->login(email, password), m_id);
}

void TestHttpServer::nulInAValueRefusesTheHead()
{
    // The parser ends a value at a NUL and would drop what follows on the line, here a valid
    // session cookie behind a harmless one: the whole head is refused instead.
    const QByteArray request = "GET /api_paquetes.php?user_id=" + QByteArray::number(m_id)
                               + " HTTP/1.1\r\nHost: x\r\nCookie: a=b"_ba + '\0' + "; "
                               + cookieHeader() + "\r\nConnection: close\r\n\r\n";
    RawClient client(m_service->port());
    QVERIFY(client.send(request));
    const QByteArray answer = client.readUntilClosed();
    QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.left(80).constData());

    // The same cookie without the NUL is let in, also with blanks after values and bare line
    // feeds for line ends.
    const std::pair<QByteArray, QByteArray> ends[]
        = {{"\r\n", "\r\n"}, {"  \r\n", "\r\n"}, {"\n", "\n"}};
    for (const auto &[afterValue, end] : ends) {
        RawClient plain(m_service->port());
        QVERIFY(plain.send("GET /api_paquetes.php?user_id=" + QByteArray::number(m_id) + " HTTP/1.1"
                           + end + "Host: x" + afterValue + "Cookie: " + cookieHeader() + afterValue
                           + "Connection: close" + afterValue + end));
        const QByteArray served = plain.readUntilClosed();
        QVERIFY2(served.startsWith("HTTP/1.1 200 "), served.left(80).constData());
    }
}

void TestHttpServer::trickledHeadIsCutAtItsDeadline()
{
    HttpServer::Limits limits;
    limits.headDeadline = std::chrono::milliseconds(600);
    ServiceHarness service(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, limits);
    QVERIFY(service.isReady());
    RawClient client(service.port());
    QVERIFY(client.send("GET /api_paquetes.php?user_id=1 HTTP/1.1\r\n"));
    // One byte every 100 ms: never idle, but the head would take 10 s to arrive.
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i)
        closed = !client.send("X") || client.closedWithin(100);
    QVERIFY2(closed, "a head trickled for 10 s was still being read");
    // Well-behaved clients still get in.
    ServiceClient other(service.baseUrl());
    QVERIFY(other.registerCustomer(u"Beto"_s, u"beto@example.com"_s, password) > 0);
}

void TestHttpServer::trickledBodyIsCutAtItsDeadline()
{
    HttpServer::Limits limits;
    limits.bodyDeadline = std::chrono::milliseconds(500);
    ServiceHarness service(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, limits);
    QVERIFY(service.isReady());
    RawClient client(service.port());
    QVERIFY(client.send("POST /api_login.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n"));
    bool closed = false;
    for (int i = 0; i < 99 && !closed; ++i)
        closed = !client.send("{") || client.closedWithin(100);
    QVERIFY2(closed, "a body trickled for 10 s was still being read");
}

void TestHttpServer::connectionsPerAddressAreCapped()
{
    HttpServer::Limits limits;
    limits.connectionsPerAddress = 5;
    ServiceHarness service(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, limits);
    QVERIFY(service.isReady());
    std::vector<RawClient> held;
    for (int i = 0; i < 5; ++i) {
        held.emplace_back(service.port(), "127.0.0.3");
        QVERIFY(held.back().isOpen());
    }
    QTest::qWait(200);
    // A sixth from the same address is closed at once; one from elsewhere is served.
    RawClient sixth(service.port(), "127.0.0.3");
    QVERIFY(sixth.closedWithin(5'000));
    RawClient other(service.port(), "127.0.0.4");
    QVERIFY(other.send("GET /nada HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    QVERIFY(other.readUntilClosed().startsWith("HTTP/1.1 404 "));
    // And the held ones are still served.
    QVERIFY(held.front().send("GET /nada HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    QVERIFY(held.front().readUntilClosed().startsWith("HTTP/1.1 404 "));
}

void TestHttpServer::idleConnectionsGoFirstNearTheCap()
{
    HttpServer::Limits limits;
    limits.threads = 2;
    limits.maxConnections = 64;
    ServiceHarness service(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, limits);
    QVERIFY(service.isReady());
    QCOMPARE(service.connectionLimit(), 64);
    // Silent connections from a few addresses, each under its own cap, up to the total.
    std::vector<RawClient> silent;
    for (int i = 0; i < 64; ++i) {
        const QByteArray source = "127.0.9." + QByteArray::number(1 + i % 4);
        silent.emplace_back(service.port(), source.constData());
        QVERIFY(silent.back().isOpen());
    }
    // A customer still gets in, again and again, and the oldest silent ones made way.
    ServiceClient customer(service.baseUrl());
    QVERIFY(customer.registerCustomer(u"Carla"_s, u"carla@example.com"_s, password) > 0);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(customer.get(u"api_paquetes.php?user_id=0"_s).status, 403);
    QVERIFY(silent.front().closedWithin(5'000));
}

void TestHttpServer::customerBodyIsRefusedBeforeItIsRead_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("cookie");
    const QByteArray unknown = "tnv_sesion=" + QByteArray(43, 'A');
    for (const char *path :
         {"/api_casillero.php", "/api_cotizar.php", "/api_auto.php", "/api_perfil.php"}) {
        QTest::addRow("%s, no cookie", path) << QByteArray(path) << QByteArray();
        QTest::addRow("%s, unknown session", path) << QByteArray(path) << unknown;
    }
}

void TestHttpServer::customerBodyIsRefusedBeforeItIsRead()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, cookie);
    // The head of the largest body the path takes, and not a byte of the body: the answer
    // comes at once, and the connection ends with it.
    RawClient client(m_service->port());
    QVERIFY(client.send(postHead(path, ApiService::bodyLimit(QString::fromLatin1(path)), cookie)));
    const QByteArray answer = client.readUntilClosed(5'000);
    QVERIFY2(answer.startsWith("HTTP/1.1 401 "), answer.left(80).constData());
    QVERIFY(answer.contains("Inicia sesi"));
    QVERIFY(client.closedWithin(5'000));
}

void TestHttpServer::bodiesShareAMemoryBudget()
{
    constexpr qint64 kib = 1024;
    HttpServer::Limits limits;
    limits.bodyBudget = 1024 * kib;
    limits.bodyBudgetPerAddress = 600 * kib;
    ServiceHarness service(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, limits);
    QVERIFY(service.isReady());
    ServiceClient ana(service.baseUrl());
    QVERIFY(ana.registerCustomer(u"Ana"_s, email, password) > 0);
    QByteArray cookie;
    for (const QNetworkCookie &c : ana.cookies())
        cookie += c.name() + '=' + c.value() + "; ";

    // A body held on the way in, taken on by the server.
    const auto hold = [&](const char *source, qint64 length) {
        RawClient client(service.port(), source);
        client.send(postHead("/api_perfil.php", length, cookie, true));
        return std::pair(client.readUntil("HTTP/1.1 100 ").startsWith("HTTP/1.1 100 "),
                         std::move(client));
    };
    const auto refused = [&](const char *source, qint64 length) {
        RawClient client(service.port(), source);
        client.send(postHead("/api_perfil.php", length, cookie, true));
        const QByteArray answer = client.readUntilClosed(5'000);
        return answer.startsWith("HTTP/1.1 503 ") && answer.contains("\r\nRetry-After: ")
               && answer.contains("\"status\":\"error\"");
    };

    auto [first, firstClient] = hold("127.0.0.5", 500 * kib);
    QVERIFY(first);
    // The address has no room for a second such body; another address has.
    QVERIFY(refused("127.0.0.5", 200 * kib));
    auto [second, secondClient] = hold("127.0.0.6", 400 * kib);
    QVERIFY(second);
    // Nor has the service, from a third address.
    QVERIFY(refused("127.0.0.7", 200 * kib));
    // A body that fits is still taken, as is one without a body at all.
    auto [small, smallClient] = hold("127.0.0.7", 100 * kib);
    QVERIFY(small);
    QCOMPARE(ana.get(u"api_paquetes.php?user_id=0"_s).status, 403);

    // Once the first leaves, its room is free again.
    firstClient.close();
    // Tried until taken, and kept once taken: a second try would find the room taken again.
    std::optional<RawClient> again;
    QVERIFY(QTest::qWaitFor(
        [&] {
            auto [taken, client] = hold("127.0.0.5", 500 * kib);
            if (taken)
                again.emplace(std::move(client));
            return taken;
        },
        30'000));
}

void TestHttpServer::responderSeesItsClientLeave()
{
    // A handler that answers later, as the hashing endpoints do.
    std::mutex mutex;
    std::optional<HttpResponder> kept;
    HttpServer server(
        [&](const HttpRequest &, HttpResponder responder) {
            const std::lock_guard lock(mutex);
            kept.emplace(std::move(responder));
        },
        [](const QString &) { return qint64(1024); });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const auto waiting = [&] {
        const std::lock_guard lock(mutex);
        return kept.has_value();
    };

    RawClient client(server.port());
    QVERIFY(client.send("GET /espera HTTP/1.1\r\nHost: x\r\n\r\n"));
    QTRY_VERIFY(waiting());
    {
        const std::lock_guard lock(mutex);
        QVERIFY(!kept->clientGone());
    }
    client.close();
    QTRY_VERIFY([&] {
        const std::lock_guard lock(mutex);
        return kept->clientGone();
    }());
    {
        // A reply now goes nowhere and harms nothing.
        const std::lock_guard lock(mutex);
        kept->send(HttpServer::errorReply(500, u"tarde"_s));
        kept.reset();
    }

    // One that stays gets the late reply.
    RawClient stays(server.port());
    QVERIFY(stays.send("GET /espera HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    QTRY_VERIFY(waiting());
    {
        const std::lock_guard lock(mutex);
        QVERIFY(!kept->clientGone());
        kept->send(HttpServer::errorReply(418, u"a tiempo"_s));
        kept.reset();
    }
    QVERIFY(stays.readUntilClosed().startsWith("HTTP/1.1 418 "));
}

void TestHttpServer::clientIsServedBesideThousandsOfSilentConnections()
{
    // Two descriptors per connection in this process, the client's and the service's.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    const int count = int(std::min<rlim_t>(2'000, (files.rlim_cur - 256) / 2));
    if (count < 500)
        QSKIP("too few file descriptors for this test");
    // The service was started under the old limit; start one that may use the new one.
    m_client.reset();
    m_service = std::make_unique<ServiceHarness>();
    QVERIFY(m_service->isReady());

    std::vector<RawClient> silent = RawClient::many(m_service->port(), count, 1);
    for (std::size_t i = 0; i < silent.size(); ++i) {
        QVERIFY(silent[i].isOpen());
        if (i % 3 == 0)
            QVERIFY(silent[i].send("GET /api_paquetes.php HTTP/1.1\r\nHost"));
    }
    ServiceClient client(m_service->baseUrl());
    QVERIFY(client.registerCustomer(u"Carla"_s, u"carla@example.com"_s, password) > 0);
    const auto reply = client.get(u"api_paquetes.php?user_id=0"_s);
    QCOMPARE(reply.status, 403);
}

QTEST_MAIN(TestHttpServer)
#include "tst_httpserver.moc"
