// The service when its store fails under it: every endpoint answers 503 with the standard
// error record and Retry-After, never a success whose write was lost and never a 401 or 429,
// and it serves again once the store is back.
#include "PostgresOutage.h"
#include "ServiceClient.h"
#include "ServiceHarness.h"

#include "api/ResetPasswordRequest.h"

#include "models/Requests.h"
#include "models/Responses.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString anaEmail = u"ana@example.com"_s;
const QString anaPassword = u"Ana-Segura1"_s;

// A store that can no longer keep a write. On SQLite this process may not make any file
// bigger than the write-ahead log is now, so the log, which every commit appends to, cannot
// take the commit, while reads go on. On PostgreSQL the store is away (PostgresOutage): every
// statement finds its connection lost.
class StoreFault
{
public:
    explicit StoreFault(ServiceHarness &service)
        : m_service(service)
        , m_outage(service.db().connection())
    {}
    ~StoreFault() { lift(); }
    StoreFault(const StoreFault &) = delete;
    StoreFault &operator=(const StoreFault &) = delete;

    bool begin(QString *why)
    {
        if (m_service.store().isPostgres()) {
            if (!m_outage.begin()) {
                *why = QString::fromUtf8(m_outage.failure());
                return false;
            }
            return true;
        }
        const qint64 log = QFileInfo(m_service.databasePath() + u"-wal"_s).size();
        if (log <= 0 || getrlimit(RLIMIT_FSIZE, &m_saved) != 0) {
            *why = u"no write-ahead log to hold at its size"_s;
            return false;
        }
        rlimit held = m_saved;
        held.rlim_cur = rlim_t(log);
        m_limited = setrlimit(RLIMIT_FSIZE, &held) == 0;
        if (!m_limited)
            *why = u"the file size limit could not be set"_s;
        return m_limited;
    }

    void lift()
    {
        m_outage.end();
        if (m_limited)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        m_limited = false;
    }

private:
    ServiceHarness &m_service;
    PostgresOutage m_outage;
    bool m_limited = false;
    rlimit m_saved{};
};

struct Context
{
    qint64 anaId = 0;
    QString resetToken;
};

// One request of the table below: what it sends, and a query of the store that tells whether
// its write was kept.
struct Case
{
    const char *name;
    const char *endpoint; // a path with a query is sent as GET
    std::function<QByteArray(const Context &)> body;
    QString stored;
    // Whether the request only reads: SQLite, which still reads, then answers it.
    bool readOnly = false;
    // The answer once the store is back.
    int afterwards = 200;
};

const QList<Case> &cases()
{
    static const QList<Case> list = {
        {"registration", "api_registro.php",
         [](const Context &) {
             return *JsonRecord::encode(RegistroRequest{u"Nueva Persona"_s, u"nueva@example.com"_s,
                                                        u"Nueva-Clave1"_s, u"Calle 2"_s,
                                                        u"Colón"_s});
         },
         u"SELECT COUNT(*) FROM clientes"_s},
        {"login", "api_login.php",
         [](const Context &) {
             return *JsonRecord::encode(LoginRequest{anaEmail, anaPassword});
         },
         u"SELECT token_hash FROM sesiones ORDER BY token_hash"_s},
        {"login with a wrong password", "api_login.php",
         [](const Context &) {
             return *JsonRecord::encode(LoginRequest{anaEmail, u"Otra-Clave9"_s});
         },
         u"SELECT COUNT(*) FROM intentos"_s, false, 401},
        {"logout", "api_logout.php", [](const Context &) { return QByteArray("{}"); },
         u"SELECT COUNT(*) FROM sesiones"_s},
        {"recovery", "api_recuperar.php",
         [](const Context &) { return *JsonRecord::encode(RecuperarRequest{anaEmail}); },
         u"SELECT COUNT(*) FROM outbox"_s},
        {"password reset", "api_restablecer.php",
         [](const Context &context) {
             return *JsonRecord::encode(
                 ResetPasswordRequest{context.resetToken, u"Nueva-Clave1"_s});
         },
         u"SELECT COUNT(*) FROM recuperaciones WHERE usado = 0"_s},
        {"shipping quote", "api_cotizar.php",
         [](const Context &context) {
             return *JsonRecord::encode(CotizacionRequest{
                 context.anaId, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 2.5, 80, u"Zapatos"_s});
         },
         u"SELECT COUNT(*) FROM cotizaciones"_s},
        {"vehicle import", "api_auto.php",
         [](const Context &context) {
             return *JsonRecord::encode(
                 AutoRequest{context.anaId, u"Toyota"_s, u"Corolla"_s, u"2020"_s, u"Copart"_s});
         },
         u"SELECT COUNT(*) FROM cotizaciones"_s},
        {"profile", "api_perfil.php",
         [](const Context &context) {
             PerfilRequest request;
             request.user_id = context.anaId;
             request.nombre = u"Ana Cambiada"_s;
             return *JsonRecord::encode(request);
         },
         u"SELECT COUNT(*) FROM clientes WHERE nombre = 'Ana Cambiada'"_s},
        {"mailbox address", "api_casillero.php",
         [](const Context &context) {
             return *JsonRecord::encode(CasilleroRequest{QString::number(context.anaId)});
         },
         u"SELECT COUNT(*) FROM clientes"_s, true},
        {"dashboard", "api_paquetes.php?user_id=", {}, u"SELECT COUNT(*) FROM clientes"_s, true},
        {"changes feed", "api_novedades.php?desde=", {}, u"SELECT COUNT(*) FROM clientes"_s, true},
        // A number nobody has: 404 once the store answers.
        {"package page",
         "api_paquete.php?tracking=",
         {},
         u"SELECT COUNT(*) FROM clientes"_s,
         true,
         404},
    };
    return list;
}

bool isStandardError(const ServiceClient::Reply &reply)
{
    const auto decoded = JsonRecord::decode<StandardResponse>(reply.body);
    return decoded && decoded->status == u"error"_s && decoded->message
           && !decoded->message->isEmpty();
}

} // namespace

class TestStoreFailure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void failedStoreGets503_data();
    void failedStoreGets503();
    void onlyKeptQuotesAreAcknowledged();

private:
    ServiceClient::Reply send(const Case &request);
    // The rows of a query of the store, one after another; empty when it fails.
    QByteArray stored(const QString &query);

    std::unique_ptr<ServiceHarness> m_service;
    std::unique_ptr<ServiceClient> m_ana;
    Context m_context;
};

void TestStoreFailure::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
    // A write past the file size limit then fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestStoreFailure::init()
{
    m_service = std::make_unique<ServiceHarness>();
    QVERIFY(m_service->isReady());
    m_ana = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_context.anaId = m_ana->registerCustomer(u"Ana Pérez"_s, anaEmail, anaPassword);
    QVERIFY(m_context.anaId > 0);
    m_ana->post(u"api_recuperar.php"_s, *JsonRecord::encode(RecuperarRequest{anaEmail}));
    bool ok = false;
    const QList<ServiceDatabase::Mail> mails = m_service->db().outbox(&ok);
    QVERIFY(ok && !mails.isEmpty());
    m_context.resetToken
        = QRegularExpression(u"token=([A-Za-z0-9_-]+)"_s).match(mails.last().body).captured(1);
    QCOMPARE(m_context.resetToken.size(), 43);
}

void TestStoreFailure::cleanup()
{
    m_ana.reset();
    m_service.reset();
}

ServiceClient::Reply TestStoreFailure::send(const Case &request)
{
    const QString endpoint = QString::fromLatin1(request.endpoint);
    if (!request.body)
        return m_ana->get(endpoint + QString::number(m_context.anaId));
    return m_ana->post(endpoint, request.body(m_context));
}

QByteArray TestStoreFailure::stored(const QString &text)
{
    QSqlQuery query(m_service->db().connection());
    if (!query.exec(text))
        return {};
    QByteArray rows = "rows:";
    while (query.next())
        rows += ' ' + query.value(0).toByteArray().toHex();
    return rows;
}

void TestStoreFailure::failedStoreGets503_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases().size(); ++i)
        QTest::newRow(cases()[i].name) << i;
}

void TestStoreFailure::failedStoreGets503()
{
    QFETCH(int, index);
    const Case &request = cases()[index];
    const QByteArray before = stored(request.stored);
    QVERIFY(!before.isEmpty());

    ServiceClient::Reply reply;
    {
        StoreFault fault(*m_service);
        QString why;
        QVERIFY2(fault.begin(&why), qPrintable(why));
        reply = send(request);
    }
    QCOMPARE(stored(request.stored), before);
    if (request.readOnly && !m_service->store().isPostgres()) {
        // A store that cannot write still reads.
        QCOMPARE(reply.status, request.afterwards);
        return;
    }
    QCOMPARE(reply.status, 503);
    QVERIFY(isStandardError(reply));
    QVERIFY(reply.retryAfter.toInt() > 0);

    // Once the store is back (a PostgreSQL connection is opened again at most once a second),
    // the same request is served, and its write kept.
    ServiceClient::Reply again;
    QVERIFY(QTest::qWaitFor(
        [&] {
            again = send(request);
            return again.status != 503;
        },
        10'000));
    QCOMPARE(again.status, request.afterwards);
    if (!request.readOnly)
        QVERIFY(stored(request.stored) != before);
}

void TestStoreFailure::onlyKeptQuotesAreAcknowledged()
{
    const Case &quote = *std::find_if(cases().cbegin(), cases().cend(), [](const Case &c) {
        return qstrcmp(c.endpoint, "api_cotizar.php") == 0;
    });
    int acknowledged = 0;
    int refused = 0;
    {
        StoreFault fault(*m_service);
        QString why;
        QVERIFY2(fault.begin(&why), qPrintable(why));
        for (int i = 0; i < 10; ++i) {
            const int status = send(quote).status;
            acknowledged += status == 200;
            refused += status == 503;
        }
    }
    QCOMPARE(refused, 10);
    int status = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            status = send(quote).status;
            return status != 503;
        },
        10'000));
    acknowledged += status == 200;
    for (int i = 0; i < 9; ++i)
        acknowledged += send(quote).status == 200;
    QCOMPARE(acknowledged, 10);
    QCOMPARE(stored(quote.stored), stored(u"SELECT %1"_s.arg(acknowledged)));
}

QTEST_MAIN(TestStoreFailure)
#include "tst_storefailure.moc"
