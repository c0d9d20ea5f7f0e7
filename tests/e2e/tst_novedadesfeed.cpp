// A customer's feed of changes (api_novedades.php) from two instances of the real service on one
// store: the courier's commands write the changes, either instance tells them in order from a
// cursor, an idle poll that names its cursor is answered 304, and no customer ever sees
// another's changes.
#include "ServiceClient.h"
#include "ServiceProcess.h"
#include "store/ServiceDatabase.h"

#include "models/Requests.h"
#include "models/Responses.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString password = u"Clave-Segura-2026"_s;

// A feed reply as the app decodes it, with what came around it.
struct Feed
{
    int status = 0;
    QByteArray etag;
    QByteArray body;
    std::optional<NovedadesResponse> reply;

    qint64 cursor() const { return reply && reply->cursor ? *reply->cursor : -1; }
    QList<NovedadesResponse::Novedad> novedades() const
    {
        return reply && reply->novedades ? *reply->novedades : QList<NovedadesResponse::Novedad>();
    }
};

Feed feedOf(ServiceClient &client, const QString &query, const QByteArray &ifNoneMatch = {})
{
    const QString endpoint = u"api_novedades.php"_s + query;
    const ServiceClient::Reply reply
        = ifNoneMatch.isEmpty() ? client.get(endpoint) : client.get(endpoint, ifNoneMatch);
    return {reply.status, reply.etag, reply.body,
            JsonRecord::decode<NovedadesResponse>(reply.body)};
}

QString since(qint64 cursor)
{
    return u"?desde="_s + QString::number(cursor);
}

QByteArray tagOf(qint64 cursor)
{
    return '"' + QByteArray::number(cursor) + '"';
}

} // namespace

class tst_NovedadesFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void withoutCursorOnlyTellsWhereTheFeedStands();
    void changesComeInOrderFromEitherInstance();
    void idlePollIsNotModified();
    void longFeedComesInPages();
    void othersChangesNeverAppear();
    void refusals_data();
    void refusals();

private:
    // A new customer of the first instance with a session in client; the customer's id.
    qint64 newCustomer(ServiceClient &client, const QString &email);
    bool courier(const QStringList &arguments);

    ServiceProcess m_first;
    ServiceProcess m_second{m_first.store()};
    ServiceDatabase m_db;
    std::unique_ptr<ServiceClient> m_signedIn;
};

void tst_NovedadesFeed::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_first.start(), m_first.failure());
    QVERIFY2(m_second.start(), m_second.failure());
    QVERIFY2(m_db.open(m_first.storeLocation()), qPrintable(m_db.error()));
}

void tst_NovedadesFeed::cleanupTestCase()
{
    m_second.stop();
    m_first.stop();
}

qint64 tst_NovedadesFeed::newCustomer(ServiceClient &client, const QString &email)
{
    return client.registerCustomer(u"Cliente"_s, email, password);
}

bool tst_NovedadesFeed::courier(const QStringList &arguments)
{
    const ServiceProcess::Result result = m_first.command(arguments);
    if (result.exitCode != 0)
        qWarning("%s: %s", qPrintable(arguments.join(u' ')), result.err.constData());
    return result.exitCode == 0;
}

void tst_NovedadesFeed::withoutCursorOnlyTellsWhereTheFeedStands()
{
    ServiceClient ana(m_first.baseUrl());
    QVERIFY(newCustomer(ana, u"ana@example.com"_s) > 0);

    // Nothing yet: the feed stands at 0.
    Feed feed = feedOf(ana, {});
    QCOMPARE(feed.status, 200);
    QVERIFY(isSuccess(feed.reply));
    QCOMPARE(feed.cursor(), 0);
    QCOMPARE(feed.etag, tagOf(0));

    // A package received before the app asks is past: not told, only counted in the cursor.
    QVERIFY(courier({u"receive-package"_s, u"--email"_s, u"ana@example.com"_s, u"--tracking"_s,
                     u"ANA-1"_s, u"--descripcion"_s, u"Libros"_s}));
    feed = feedOf(ana, {});
    QCOMPARE(feed.status, 200);
    QVERIFY(feed.cursor() > 0);
    QVERIFY(feed.reply->novedades);
    QVERIFY(feed.novedades().isEmpty());
    QCOMPARE(feed.reply->mas, std::optional<bool>(false));
    QCOMPARE(feed.etag, tagOf(feed.cursor()));
}

void tst_NovedadesFeed::changesComeInOrderFromEitherInstance()
{
    ServiceClient first(m_first.baseUrl());
    const qint64 id = newCustomer(first, u"beto@example.com"_s);
    QVERIFY(id > 0);
    // The session cookie belongs to the host, so it is valid on the other instance too.
    ServiceClient second(m_second.baseUrl());
    second.setCookies(first.cookies());
    const QByteArray quote = *JsonRecord::encode(
        CotizacionRequest{id, u"maritimo"_s, u"Miami, USA"_s, u"Panamá"_s, 40, 500, u"Muebles"_s});
    QCOMPARE(first.post(u"api_cotizar.php"_s, quote).status, 200);
    bool ok = false;
    const QList<ServiceDatabase::QuoteEntry> quotes = m_db.allQuotes(&ok);
    QVERIFY(ok && !quotes.isEmpty());
    const qint64 quoteId = quotes.constLast().id;

    const Feed start = feedOf(first, {});
    QCOMPARE(start.cursor(), 0); // a quote asked for is no change of state
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(courier({u"receive-package"_s, u"--email"_s, u"beto@example.com"_s, u"--tracking"_s,
                     u"1Z999AA10123456784"_s, u"--descripcion"_s, u"Zapatos deportivos"_s}));
    QVERIFY(courier({u"set-package-state"_s, u"--tracking"_s, u"1Z999AA10123456784"_s,
                     u"--estado"_s, u"en tránsito"_s}));
    // The state it has already is no change.
    QVERIFY(courier({u"set-package-state"_s, u"--tracking"_s, u"1Z999AA10123456784"_s,
                     u"--estado"_s, u"en tránsito"_s}));
    QVERIFY(courier({u"set-quote-state"_s, u"--quote-id"_s, QString::number(quoteId), u"--estado"_s,
                     u"cotizada"_s}));

    // Both instances read the same feed from the same cursor.
    for (ServiceClient *client : {&second, &first}) {
        const Feed feed = feedOf(*client, since(start.cursor()), tagOf(start.cursor()));
        QCOMPARE(feed.status, 200);
        const QList<NovedadesResponse::Novedad> list = feed.novedades();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].tracking, u"1Z999AA10123456784"_s);
        QCOMPARE(list[0].descripcion, u"Zapatos deportivos"_s);
        QCOMPARE(list[0].estado, u"recibido"_s);
        QVERIFY(!list[0].cotizacion_id);
        QCOMPARE(list[1].estado, u"en tránsito"_s);
        QCOMPARE(list[2].cotizacion_id, std::optional<qint64>(quoteId));
        QVERIFY(!list[2].tracking);
        QCOMPARE(list[2].descripcion, u"Muebles"_s);
        QCOMPARE(list[2].estado, u"cotizada"_s);
        QVERIFY(*list[0].id < *list[1].id && *list[1].id < *list[2].id);
        const QDateTime at = QDateTime::fromString(*list[0].fecha, Qt::ISODate);
        QVERIFY2(at.isValid() && list[0].fecha->endsWith(u'Z'), qPrintable(*list[0].fecha));
        QVERIFY(at.toSecsSinceEpoch() >= before - 1);
        QCOMPARE(feed.cursor(), *list[2].id);
        QCOMPARE(feed.etag, tagOf(feed.cursor()));
    }

    // From a cursor in the middle only what follows it.
    const Feed all = feedOf(first, since(start.cursor()));
    const Feed rest = feedOf(second, since(*all.novedades().at(1).id));
    QCOMPARE(rest.novedades().size(), 1);
    QCOMPARE(rest.novedades().at(0).estado, u"cotizada"_s);

    // From the end: nothing, and the cursor stays.
    const Feed end = feedOf(second, since(all.cursor()));
    QCOMPARE(end.status, 200);
    QVERIFY(end.novedades().isEmpty());
    QCOMPARE(end.cursor(), all.cursor());
    // A cursor past the end (a database restored from a backup) is brought back to it.
    const Feed past = feedOf(first, since(all.cursor() + 1000));
    QVERIFY(past.novedades().isEmpty());
    QCOMPARE(past.cursor(), all.cursor());
}

void tst_NovedadesFeed::idlePollIsNotModified()
{
    ServiceClient first(m_first.baseUrl());
    QVERIFY(newCustomer(first, u"carla@example.com"_s) > 0);
    ServiceClient second(m_second.baseUrl());
    second.setCookies(first.cookies());
    QVERIFY(courier({u"receive-package"_s, u"--email"_s, u"carla@example.com"_s, u"--tracking"_s,
                     u"CARLA-1"_s, u"--descripcion"_s, u"Caja"_s}));
    const Feed start = feedOf(first, {});
    QVERIFY(start.cursor() > 0);

    // Naming the cursor the reply would carry: 304 with nothing in it, with or without "desde",
    // on either instance. A tag of another cursor gets the reply.
    for (ServiceClient *client : {&first, &second}) {
        for (const QString &query : {QString(), since(start.cursor())}) {
            const Feed idle = feedOf(*client, query, start.etag);
            QCOMPARE(idle.status, 304);
            QVERIFY(idle.body.isEmpty());
            QCOMPARE(idle.etag, start.etag);
        }
        QCOMPARE(feedOf(*client, since(start.cursor()), tagOf(start.cursor() - 1)).status, 200);
    }

    // A change made meanwhile is told to the next poll, on the instance the poll reaches.
    QVERIFY(courier(
        {u"set-package-state"_s, u"--tracking"_s, u"CARLA-1"_s, u"--estado"_s, u"entregado"_s}));
    const Feed changed = feedOf(second, since(start.cursor()), start.etag);
    QCOMPARE(changed.status, 200);
    QCOMPARE(changed.novedades().size(), 1);
    QCOMPARE(changed.novedades().at(0).estado, u"entregado"_s);
    QCOMPARE(changed.etag, tagOf(changed.cursor()));
    QCOMPARE(feedOf(first, since(changed.cursor()), changed.etag).status, 304);
}

void tst_NovedadesFeed::longFeedComesInPages()
{
    ServiceClient client(m_first.baseUrl());
    QVERIFY(newCustomer(client, u"dora@example.com"_s) > 0);
    const qint64 start = feedOf(client, {}).cursor();
    QCOMPARE(m_db.receivePackage(u"dora@example.com"_s, u"DORA-1"_s, u"Caja"_s, u"recibido"_s,
                                 QDate::currentDate().toString(Qt::ISODate)),
             ServiceDatabase::Outcome::Ok);
    // 1 + 150 changes: two pages, the first full.
    for (int i = 0; i < 150; ++i)
        QCOMPARE(m_db.setPackageState(u"DORA-1"_s, i % 2 ? u"recibido"_s : u"en tránsito"_s),
                 ServiceDatabase::Outcome::Ok);

    const Feed page = feedOf(client, since(start));
    QCOMPARE(page.novedades().size(), 100);
    QCOMPARE(page.reply->mas, std::optional<bool>(true));
    QCOMPARE(page.cursor(), *page.novedades().constLast().id);
    const Feed next = feedOf(client, since(page.cursor()));
    QCOMPARE(next.novedades().size(), 51);
    QCOMPARE(next.reply->mas, std::optional<bool>(false));
    QVERIFY(*next.novedades().constFirst().id > page.cursor());
    QCOMPARE(next.cursor(), feedOf(client, {}).cursor());
}

void tst_NovedadesFeed::othersChangesNeverAppear()
{
    ServiceClient eva(m_first.baseUrl());
    QVERIFY(newCustomer(eva, u"eva@example.com"_s) > 0);
    ServiceClient fito(m_second.baseUrl());
    QVERIFY(newCustomer(fito, u"fito@example.com"_s) > 0);
    QVERIFY(courier({u"receive-package"_s, u"--email"_s, u"eva@example.com"_s, u"--tracking"_s,
                     u"EVA-1"_s, u"--descripcion"_s, u"Caja"_s}));
    const Feed evaStart = feedOf(eva, {});
    const Feed fitoStart = feedOf(fito, {});

    QVERIFY(courier({u"receive-package"_s, u"--email"_s, u"fito@example.com"_s, u"--tracking"_s,
                     u"FITO-1"_s, u"--descripcion"_s, u"Caja"_s}));
    QVERIFY(courier(
        {u"set-package-state"_s, u"--tracking"_s, u"FITO-1"_s, u"--estado"_s, u"entregado"_s}));

    // Eva's feed does not move, whatever cursor she names: even one from before the other
    // customer's changes lists only her own.
    const Feed evaIdle = feedOf(eva, since(evaStart.cursor()), evaStart.etag);
    QCOMPARE(evaIdle.status, 304);
    const Feed evaAll = feedOf(eva, since(0));
    QCOMPARE(evaAll.novedades().size(), 1);
    QCOMPARE(evaAll.novedades().at(0).tracking, u"EVA-1"_s);
    QCOMPARE(evaAll.cursor(), evaStart.cursor());

    const Feed fitoFeed = feedOf(fito, since(fitoStart.cursor()));
    QCOMPARE(fitoFeed.novedades().size(), 2);
    for (const NovedadesResponse::Novedad &novedad : fitoFeed.novedades())
        QCOMPARE(novedad.tracking, u"FITO-1"_s);
}

void tst_NovedadesFeed::refusals_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<int>("status");

    QTest::newRow("no session") << u""_s << false << 401;
    QTest::newRow("no session, with a cursor") << u"?desde=0"_s << false << 401;
    QTest::newRow("negative") << u"?desde=-1"_s << true << 400;
    QTest::newRow("plus sign") << u"?desde=%2B1"_s << true << 400;
    QTest::newRow("letters") << u"?desde=abc"_s << true << 400;
    QTest::newRow("fraction") << u"?desde=1.5"_s << true << 400;
    QTest::newRow("empty") << u"?desde="_s << true << 400;
    QTest::newRow("spaces") << u"?desde=%201"_s << true << 400;
    QTest::newRow("beyond 64 bits") << u"?desde=99999999999999999999"_s << true << 400;
    QTest::newRow("twice") << u"?desde=1&desde=2"_s << true << 400;
    QTest::newRow("zero") << u"?desde=0"_s << true << 200;
}

void tst_NovedadesFeed::refusals()
{
    QFETCH(QString, query);
    QFETCH(bool, withSession);
    QFETCH(int, status);
    if (!m_signedIn) {
        m_signedIn = std::make_unique<ServiceClient>(m_first.baseUrl());
        QVERIFY(newCustomer(*m_signedIn, u"gil@example.com"_s) > 0);
    }
    ServiceClient anonymous(m_first.baseUrl());
    const Feed feed = feedOf(withSession ? *m_signedIn : anonymous, query);
    QCOMPARE(feed.status, status);
    const auto standard = JsonRecord::decode<StandardResponse>(feed.body);
    QVERIFY(standard && standard->status);
    QCOMPARE(*standard->status, status == 200 ? u"success"_s : u"error"_s);
    if (status != 200)
        QVERIFY(standard->message && !standard->message->isEmpty());
}

QTEST_GUILESS_MAIN(tst_NovedadesFeed)
#include "tst_novedadesfeed.moc"
