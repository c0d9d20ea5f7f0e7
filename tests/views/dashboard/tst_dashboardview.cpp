// The dashboard against a loopback service: counts and recent cards, the text rules of a card,
// the tracking search, reloading on every appearance, logout, and the live header.
#include "ServedSession.h"
#include "TestHttpServer.h"
#include "TestImages.h"
#include "UrlCatcher.h"
#include "core/ApiClient.h"
#include "core/AppSettings.h"
#include "core/ReplyDecodeQueue.h"
#include "core/SessionStore.h"
#include "ui/AvatarView.h"
#include "ui/FocusRing.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "ui/Text.h"
#include "views/dashboard/DashboardBtn.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/MisCotizacionesView.h"
#include "views/dashboard/MisPaquetesView.h"
#include "views/dashboard/RecentCard.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using Reply = ServedSession::Reply;

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonArray paquetes(int count)
{
    QJsonArray array;
    for (int i = 1; i <= count; ++i)
        array.append(QJsonObject{{u"tracking"_s, u"TRK%1"_s.arg(i)},
                                 {u"descripcion"_s, u"Caja %1"_s.arg(i)},
                                 {u"estado"_s, u"recibido"_s}});
    return array;
}

QJsonArray cotizaciones(int count)
{
    QJsonArray array;
    for (int i = 1; i <= count; ++i)
        array.append(QJsonObject{{u"origen"_s, u"Origen %1"_s.arg(i)},
                                 {u"descripcion"_s, u"Laptop %1"_s.arg(i)},
                                 {u"estado"_s, u"pendiente"_s}});
    return array;
}

QStringList firstLines(const QList<RecentCard *> &cards)
{
    QStringList lines;
    for (const RecentCard *card : cards)
        lines.append(card->firstLine());
    return lines;
}

// Runs the event loop a turn at a time until the condition holds, looking at it after every
// turn: a state that lasts only a few turns is not missed.
template <typename Condition>
bool everyTurnUntil(Condition condition)
{
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

QString trackingPage(const QString &number)
{
    return AppSettings::trackingBaseUrl.toString() + number;
}

} // namespace

Q_DECLARE_METATYPE(TestHttpServer::Reply)

class TestDashboardView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_served.start());
        QDesktopServices::setUrlHandler(u"https"_s, &m_urls, "open");
        QDesktopServices::setUrlHandler(u"http"_s, &m_urls, "open");
    }
    void init()
    {
        m_served.newUser();
        SessionStore &session = SessionStore::instance();
        session.setUserNombre(u"Ana"_s);
        session.setUserEmail(u"ana@example.com"_s);
        m_urls.urls.clear();
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"http"_s);
    }

    void countsAndRecentCards_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("paqueteCount");
        QTest::addColumn<QString>("cotizacionCount");
        QTest::addColumn<QStringList>("paqueteLines");
        QTest::addColumn<QStringList>("cotizacionLines");

        const QStringList firstThree{u"Tracking: TRK1"_s, u"Tracking: TRK2"_s, u"Tracking: TRK3"_s};
        QTest::newRow("five packages, no quotes key")
            << json({{u"status"_s, u"success"_s}, {u"paquetes"_s, paquetes(5)}}) << u"5"_s << u"0"_s
            << firstThree << QStringList();
        QTest::newRow("empty arrays")
            << json({{u"paquetes"_s, QJsonArray()}, {u"cotizaciones"_s, QJsonArray()}}) << u"0"_s
            << u"0"_s << QStringList() << QStringList();
        QTest::newRow("two of each")
            << json({{u"paquetes"_s, paquetes(2)}, {u"cotizaciones"_s, cotizaciones(2)}}) << u"2"_s
            << u"2"_s << QStringList{u"Tracking: TRK1"_s, u"Tracking: TRK2"_s}
            << QStringList{u"Origen: Origen 1"_s, u"Origen: Origen 2"_s};
        QTest::newRow("counts without digit grouping")
            << json({{u"paquetes"_s, paquetes(1234)}, {u"cotizaciones"_s, cotizaciones(4)}})
            << u"1234"_s << u"4"_s << firstThree
            << QStringList{u"Origen: Origen 1"_s, u"Origen: Origen 2"_s, u"Origen: Origen 3"_s};
        QTest::newRow("status is not looked at")
            << json({{u"status"_s, u"error"_s}, {u"paquetes"_s, paquetes(1)}}) << u"1"_s << u"0"_s
            << QStringList{u"Tracking: TRK1"_s} << QStringList();
    }
    void countsAndRecentCards()
    {
        QFETCH(QByteArray, reply);
        m_served.serve({200, reply});

        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.show();
        QVERIFY(applied.wait(20000));
        QCOMPARE(m_served.requests().at(0).path,
                 "/api_paquetes.php?user_id=" + QByteArray::number(m_served.userId()));

        QTEST(view.paqueteCount()->text(), "paqueteCount");
        QTEST(view.cotizacionCount()->text(), "cotizacionCount");
        QTEST(firstLines(view.paqueteCards()), "paqueteLines");
        QTEST(firstLines(view.cotizacionCards()), "cotizacionLines");
        // Both section headers stay, with their links, whatever the reply holds.
        QVERIFY(view.verTodos()->isVisible());
        QVERIFY(view.verTodas()->isVisible());
    }

    void cardTexts_data()
    {
        QTest::addColumn<QJsonObject>("paquete");
        QTest::addColumn<QJsonObject>("cotizacion");
        QTest::addColumn<QStringList>("paqueteTexts");
        QTest::addColumn<QStringList>("cotizacionTexts");

        QTest::newRow("accented lower case")
            << QJsonObject{{u"tracking"_s, u"1Z"_s},
                           {u"descripcion"_s, u"Zapatos"_s},
                           {u"estado"_s, u"en tránsito a panamá"_s}}
            << QJsonObject{{u"origen"_s, u"Miami, USA"_s},
                           {u"descripcion"_s, u"Laptop"_s},
                           {u"estado"_s, u"revisión"_s}}
            << QStringList{u"Tracking: 1Z"_s, u"Zapatos"_s, u"EN TRÁNSITO A PANAMÁ"_s}
            << QStringList{u"Origen: Miami, USA"_s, u"Laptop"_s, u"REVISIÓN"_s};
        QTest::newRow("absent fields")
            << QJsonObject() << QJsonObject()
            << QStringList{u"Tracking: N/A"_s, u"Sin descripción"_s, u"RECIBIDO"_s}
            << QStringList{u"Origen: N/A"_s, u"Sin descripción"_s, u"PENDIENTE"_s};
        QTest::newRow("empty fields")
            << QJsonObject{{u"tracking"_s, u""_s}, {u"descripcion"_s, u""_s}, {u"estado"_s, u""_s}}
            << QJsonObject{{u"origen"_s, u""_s}, {u"descripcion"_s, u""_s}, {u"estado"_s, u""_s}}
            << QStringList{u"Tracking: "_s, QString(), QString()}
            << QStringList{u"Origen: "_s, QString(), QString()};
    }
    void cardTexts()
    {
        QFETCH(QJsonObject, paquete);
        QFETCH(QJsonObject, cotizacion);
        m_served.serve({200, json({{u"paquetes"_s, QJsonArray{paquete}},
                                   {u"cotizaciones"_s, QJsonArray{cotizacion}}})});

        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.show();
        QVERIFY(applied.wait(20000));
        QCOMPARE(view.paqueteCards().size(), 1);
        QCOMPARE(view.cotizacionCards().size(), 1);
        const RecentCard *p = view.paqueteCards().at(0);
        const RecentCard *c = view.cotizacionCards().at(0);
        QTEST((QStringList{p->firstLine(), p->secondLine(), p->status()}), "paqueteTexts");
        QTEST((QStringList{c->firstLine(), c->secondLine(), c->status()}), "cotizacionTexts");
    }

    void onlyPackageCardsArePressable()
    {
        m_served.serve(
            {200, json({{u"paquetes"_s, QJsonArray{QJsonObject{{u"tracking"_s, u"1Z"_s}}}},
                        {u"cotizaciones"_s, cotizaciones(1)}})});
        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.show();
        QVERIFY(applied.wait(20000));
        // Found as a reader finds them: by the names the cards are read with.
        QAccessibleInterface *paquete = nullptr;
        QAccessibleInterface *cotizacion = nullptr;
        for (RecentCard *card : view.findChildren<RecentCard *>()) {
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(card);
            const QString name = read->text(QAccessible::Name);
            if (name.contains(u"Tracking: 1Z"_s))
                paquete = read;
            else if (name.contains(u"Origen: "_s))
                cotizacion = read;
        }
        QVERIFY(paquete && cotizacion);
        QCOMPARE(paquete->role(), QAccessible::Button);
        QVERIFY(paquete->state().focusable);
        QCOMPARE(paquete->actionInterface()->actionNames().value(0),
                 QAccessibleActionInterface::pressAction());
        // A quote card does nothing when pressed, so it claims no button and no action.
        QCOMPARE(cotizacion->role(), QAccessible::StaticText);
        QVERIFY(!cotizacion->state().focusable);
        QVERIFY(!cotizacion->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }

    void packageCardTapOpensTracking_data()
    {
        QTest::addColumn<QJsonObject>("paquete");
        QTest::addColumn<QStringList>("opened");

        QTest::newRow("number") << QJsonObject{{u"tracking"_s, u"1Z999AA"_s}}
                                << QStringList{trackingPage(u"1Z999AA"_s)};
        QTest::newRow("number with spaces around") << QJsonObject{{u"tracking"_s, u" 1Z999AA\n"_s}}
                                                   << QStringList{trackingPage(u"1Z999AA"_s)};
        QTest::newRow("absent") << QJsonObject() << QStringList();
        QTest::newRow("N/A") << QJsonObject{{u"tracking"_s, u"N/A"_s}} << QStringList();
        QTest::newRow("empty") << QJsonObject{{u"tracking"_s, u""_s}} << QStringList();
    }
    void packageCardTapOpensTracking()
    {
        QFETCH(QJsonObject, paquete);
        m_served.serve({200, json({{u"paquetes"_s, QJsonArray{paquete}},
                                   {u"cotizaciones"_s, cotizaciones(1)}})});

        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.resize(390, 844);
        view.show();
        QVERIFY(applied.wait(20000));
        QTest::mouseClick(view.paqueteCards().at(0), Qt::LeftButton);
        // A quote card does not react.
        QTest::mouseClick(view.cotizacionCards().at(0), Qt::LeftButton);
        QTEST(m_urls.texts(), "opened");
    }

    void trackingSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("opened");

        QTest::newRow("plain") << u"1Z999AA"_s << QStringList{trackingPage(u"1Z999AA"_s)};
        QTest::newRow("spaces around")
            << u"   1Z999AA  "_s << QStringList{trackingPage(u"1Z999AA"_s)};
        QTest::newRow("unicode spaces around")
            << u"\u00A0\u20031Z999AA\u3000"_s << QStringList{trackingPage(u"1Z999AA"_s)};
        QTest::newRow("spaces only") << u"    "_s << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("N/A") << u"N/A"_s << QStringList();
        QTest::newRow("N/A with spaces") << u" N/A "_s << QStringList();
        QTest::newRow("n/a is a number") << u"n/a"_s << QStringList{trackingPage(u"n/a"_s)};
        QTest::newRow("no escaping") << u"AB?x=1#y"_s << QStringList{trackingPage(u"AB?x=1#y"_s)};
        QTest::newRow("space inside: not a URL") << u"AB 12"_s << QStringList();
        QTest::newRow("bad percent: not a URL") << u"AB%zz"_s << QStringList();
    }
    void trackingSearch()
    {
        QFETCH(QString, typed);
        DashboardView view;
        view.resize(390, 844);
        view.show();
        view.trackingField()->setText(typed);
        QTest::mouseClick(view.buscarButton(), Qt::LeftButton);
        QTEST(m_urls.texts(), "opened");
        // The text stays in the field.
        QCOMPARE(view.trackingText(), typed);
    }

    void openTrackingWithNothing()
    {
        DashboardView::openTracking(std::nullopt);
        QVERIFY(m_urls.urls.isEmpty());
    }

    void returnKeyOnlyEndsEditing()
    {
        DashboardView view;
        view.show();
        view.trackingField()->setFocus();
        QTest::keyClicks(view.trackingField(), u"1Z999"_s);
        QTest::keyClick(view.trackingField(), Qt::Key_Return);
        QVERIFY(m_urls.urls.isEmpty());
        QCOMPARE(view.trackingText(), u"1Z999"_s);
    }

    void linksPushTheLists_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("screen");
        QTest::newRow("package count") << u"paquetesLink"_s << u"MisPaquetesView"_s;
        QTest::newRow("Ver todos") << u"verTodos"_s << u"MisPaquetesView"_s;
        QTest::newRow("quote count") << u"cotizacionesLink"_s << u"MisCotizacionesView"_s;
        QTest::newRow("Ver todas") << u"verTodas"_s << u"MisCotizacionesView"_s;
    }
    void linksPushTheLists()
    {
        QFETCH(QString, control);
        QFETCH(QString, screen);
        DashboardView view;
        view.resize(390, 844);
        view.show();
        const QHash<QString, QAbstractButton *> controls{
            {u"paquetesLink"_s, view.paquetesLink()},
            {u"verTodos"_s, view.verTodos()},
            {u"cotizacionesLink"_s, view.cotizacionesLink()},
            {u"verTodas"_s, view.verTodas()}};
        QTest::mouseClick(controls.value(control), Qt::LeftButton);
        QCOMPARE(view.navigation()->depth(), 2);
        QCOMPARE(QString::fromLatin1(view.navigation()->top()->metaObject()->className()), screen);
        QCOMPARE(view.navigation()->top()->navigationTitle(),
                 screen == u"MisPaquetesView"_s ? u"Mis Paquetes"_s : u"Mis Cotizaciones"_s);
        QVERIFY(view.navigation()->bar()->isVisible());
        // The dashboard's own bar is hidden.
        view.navigation()->pop();
        QVERIFY(!view.navigation()->bar()->isVisible());
    }

    void tilesPushAFreshScreen_data()
    {
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("barShown");
        QTest::newRow("Casillero") << 0 << u"CasilleroView"_s << false;
        QTest::newRow("Prealertar") << 1 << u"PrealertaView"_s << true;
        QTest::newRow("Cotizar") << 2 << u"CotizarView"_s << true;
        QTest::newRow("Autos") << 3 << u"ImportarAutoView"_s << true;
    }
    void tilesPushAFreshScreen()
    {
        QFETCH(int, tile);
        QFETCH(QString, screen);
        QFETCH(bool, barShown);
        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.resize(390, 844);
        view.show();
        // Answered, so that coming back may load again.
        QTRY_COMPARE(applied.size(), 1);
        QCOMPARE(m_served.requests().size(), 1);

        QTest::mouseClick(view.tiles().at(tile), Qt::LeftButton);
        QCOMPARE(view.navigation()->depth(), 2);
        QPointer<Screen> first = view.navigation()->top();
        QCOMPARE(QString::fromLatin1(first->metaObject()->className()), screen);
        QCOMPARE(view.navigation()->bar()->isVisible(), barShown);

        // Closing it shows the dashboard again, which reloads; the closed screen is gone and
        // the next tap makes a new one.
        view.navigation()->pop();
        QTRY_COMPARE(m_served.requests().size(), 2);
        QTRY_VERIFY(!first);
        QTest::mouseClick(view.tiles().at(tile), Qt::LeftButton);
        QCOMPARE(view.navigation()->depth(), 2);
        QCOMPARE(QString::fromLatin1(view.navigation()->top()->metaObject()->className()), screen);
    }

    void tilesInOrder()
    {
        DashboardView view;
        QStringList tiles;
        for (const DashboardBtn *tile : view.tiles())
            tiles.append(tile->iconName() + u' ' + tile->text());
        QCOMPARE(tiles, (QStringList{u"shippingbox Casillero"_s, u"bell Prealertar"_s,
                                     u"doc.text Cotizar"_s, u"car Autos"_s, u"person Perfil"_s,
                                     u"info.circle Dev"_s}));
    }

    void returningReloadsAndAFailedReloadKeepsTheData()
    {
        m_served.serve(
            {200, json({{u"paquetes"_s, paquetes(5)}, {u"cotizaciones"_s, cotizaciones(2)}})});
        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.resize(390, 844);
        view.show();
        QVERIFY(applied.wait(20000));
        QCOMPARE(view.paqueteCount()->text(), u"5"_s);

        // The pushed list loads on its own; then going back reloads the dashboard, and that
        // reload fails.
        m_served.serve({200, json({{u"paquetes"_s, paquetes(5)}})});
        view.pushMisPaquetes();
        QTRY_COMPARE(m_served.requests().size(), 2);
        QVERIFY(view.data().has_value());
        m_served.serve(Reply::drop());
        view.navigation()->pop();
        QVERIFY(applied.wait(20000));
        QVERIFY(m_served.requests().size() >= 3); // a dropped connection may be retried once
        QVERIFY(view.data().has_value());
        QCOMPARE(view.paqueteCount()->text(), u"5"_s);
        QCOMPARE(view.cotizacionCount()->text(), u"2"_s);
        QCOMPARE(view.paqueteCards().size(), 3);
        QCOMPARE(view.cotizacionCards().size(), 2);
    }

    void previousReplyStaysUntilTheNextArrives()
    {
        m_served.serve({200, json({{u"paquetes"_s, paquetes(2)}})});
        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.show();
        QVERIFY(applied.wait(20000));
        m_served.serve(
            Reply{200, json({{u"paquetes"_s, paquetes(4)}})}.after(std::chrono::milliseconds(300)));
        view.load();
        QTRY_COMPARE(m_served.requests().size(), 2);
        QCOMPARE(view.paqueteCount()->text(), u"2"_s);
        QVERIFY(applied.wait(20000));
        QCOMPARE(view.paqueteCount()->text(), u"4"_s);
    }

    void logoutWritesOnlyTheIdAndEndsTheSession()
    {
        SessionStore &session = SessionStore::instance();
        session.setUserAvatar(TestImages::png());
        DashboardView view;
        QSignalSpy written(&session, &SessionStore::userIdChanged);
        QSignalSpy nombre(&session, &SessionStore::userNombreChanged);
        QSignalSpy avatar(&session, &SessionStore::userAvatarChanged);
        view.resize(390, 844);
        view.show();
        QTest::mouseClick(view.logoutButton(), Qt::LeftButton);
        // At once: the service is asked to end the session, nobody waits for its answer.
        QCOMPARE(written.size(), 1);
        QCOMPARE(session.userId(), 0);
        QTRY_VERIFY([this] {
            const QList<TestHttpServer::Request> all = m_served.server().requests();
            return std::any_of(all.cbegin(), all.cend(), [](const TestHttpServer::Request &r) {
                return r.method == "POST" && r.path == "/api_logout.php";
            });
        }());
        QCOMPARE(nombre.size(), 0);
        QCOMPARE(avatar.size(), 0);
        QCOMPARE(session.userNombre(), u"Ana"_s);
        QCOMPARE(session.userEmail(), u"ana@example.com"_s);
        QCOMPARE(session.userAvatar(), TestImages::png());
    }

    void headerShowsTheSession_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("avatar");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<bool>("hasImage");
        QTest::newRow("name and photo") << u"Ana"_s << TestImages::png() << u"Hola, Ana"_s << true;
        QTest::newRow("no photo") << u"Ana"_s << QByteArray() << u"Hola, Ana"_s << false;
        QTest::newRow("bytes that are no image")
            << u"Ana"_s << QByteArray("GIF89a, or so it says") << u"Hola, Ana"_s << false;
        QTest::newRow("empty name") << QString() << QByteArray() << u"Hola, "_s << false;
    }
    void headerShowsTheSession()
    {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, avatar);
        SessionStore &session = SessionStore::instance();
        session.setUserNombre(nombre);
        session.setUserAvatar(avatar);

        DashboardView view;
        QTEST(view.greeting()->text(), "greeting");
        QTEST(view.avatar()->hasImage(), "hasImage");

        // Written elsewhere while the dashboard shows: the header follows at once.
        session.setUserNombre(u"Beatriz"_s);
        QCOMPARE(view.greeting()->text(), u"Hola, Beatriz"_s);
        session.setUserAvatar(TestImages::png());
        QVERIFY(view.avatar()->hasImage());
        session.setUserAvatar("not an image");
        QVERIFY(!view.avatar()->hasImage());
    }

    void photoFromTheService_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray older = TestImages::png(QSize(8, 8));
        const QByteArray newer = TestImages::png(QSize(16, 16));
        QTest::newRow("none held, one saved elsewhere") << QByteArray() << 200 << newer << newer;
        QTest::newRow("an older one held") << older << 200 << newer << newer;
        QTest::newRow("the same one held") << newer << 304 << QByteArray() << newer;
        QTest::newRow("none on the service") << older << 404 << QByteArray() << older;
        QTest::newRow("service failing") << older << 500 << QByteArray("{}") << older;
    }
    void photoFromTheService()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, status);
        QFETCH(QByteArray, served);
        QFETCH(QByteArray, expected);
        SessionStore::instance().setUserAvatar(stored);
        m_served.server().enqueue(u"/api_avatar.php"_s, {status, served});
        const qsizetype before = m_served.server().requests().size();
        DashboardView view;
        view.resize(390, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QList<TestHttpServer::Request> asked;
        QTRY_VERIFY([&] {
            asked.clear();
            const QList<TestHttpServer::Request> all = m_served.server().requests();
            for (qsizetype i = before; i < all.size(); ++i) {
                if (all.at(i).path == "/api_avatar.php")
                    asked.append(all.at(i));
            }
            return !asked.isEmpty();
        }());
        QCOMPARE(asked.constFirst().method, QByteArray("GET"));
        QCOMPARE(asked.constFirst().header("if-none-match"),
                 stored.isEmpty() ? QByteArray() : ApiClient::avatarTag(stored));
        QTRY_COMPARE(SessionStore::instance().userAvatar(), expected);
        // What the header shows follows the store.
        QCOMPARE(view.avatar()->hasImage(), !expected.isEmpty());
    }

    void focusedTileIsScrolledIntoView()
    {
        DashboardView view;
        view.resize(320, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<DashboardBtn *> tiles = view.findChildren<DashboardBtn *>();
        QVERIFY(tiles.size() >= 5);
        std::sort(tiles.begin(), tiles.end(),
                  [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        QWidget *strip = tiles.constFirst()->parentWidget();
        while (strip && !qobject_cast<QScrollArea *>(strip))
            strip = strip->parentWidget();
        QVERIFY(strip);
        auto *viewport = static_cast<QScrollArea *>(strip)->viewport();
        const auto inView = [viewport](QWidget *tile) {
            return viewport->rect().contains(
                QRect(tile->mapTo(viewport, QPoint(0, 0)), tile->size()));
        };
        // The strip is narrower than its tiles here: the last one starts out of view.
        QVERIFY(!inView(tiles.constLast()));
        tiles.constLast()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(inView(tiles.constLast()));
        // Tab wrapping round lands on the first tile again: it comes back into view.
        tiles.constFirst()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(inView(tiles.constFirst()));
    }

    void countLinkRingClearsTheDigits()
    {
        DashboardView view;
        view.resize(320, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QAbstractButton *link = nullptr;
        for (QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
            for (const Text *text : button->findChildren<Text *>())
                link = text->text() == u"Cotizaciones"_s ? button : link;
        }
        QVERIFY(link);
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Tab from control to control, as a user does, until the link has the focus.
        for (int i = 0; i < 40 && QApplication::focusWidget() != link; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : static_cast<QWidget *>(&view),
                            Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), link);
        FocusRing *ring = nullptr;
        QTRY_VERIFY((ring = [&view]() -> FocusRing * {
            for (FocusRing *r : view.findChildren<FocusRing *>())
                if (r->isVisible())
                    return r;
            return nullptr;
        }()));
        QCOMPARE(ring->control(), link);
        // The ring (a gap, then its band) starts well clear of the link's own edges.
        const QRect linkArea(link->mapTo(ring->parentWidget(), QPoint(0, 0)), link->size());
        QVERIFY(ring->geometry().contains(linkArea.adjusted(-10, -10, 10, 10)));
    }

    void wholeNameAtEveryWidth_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<int>("width");
        const QString twoSurnames = u"María de los Ángeles Fernández de la Guardia"_s;
        for (int width : {320, 390, 600})
            QTest::addRow("two surnames at %d", width) << twoSurnames << width;
        QTest::newRow("one unbroken word at 320") << u"Maximilianoalejandrofernandez"_s << 320;
        QTest::newRow("short at 320") << u"Ana"_s << 320;
    }
    void wholeNameAtEveryWidth()
    {
        QFETCH(QString, nombre);
        QFETCH(int, width);
        SessionStore::instance().setUserNombre(nombre);
        DashboardView view;
        view.resize(width, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The greeting as a reader finds it: the text that says "Hola, " and the name.
        Text *greeting = nullptr;
        for (Text *text : view.findChildren<Text *>()) {
            if (text->isVisible() && text->text() == u"Hola, "_s + nombre)
                greeting = text;
        }
        QVERIFY(greeting);
        // Every line it breaks into fits inside it, and it lies wholly inside each of its
        // containers, so no word is cut off or left undrawn.
        QTRY_VERIFY(greeting->height() >= greeting->heightForWidth(greeting->width()));
        for (QWidget *inner = greeting; inner != &view; inner = inner->parentWidget()) {
            QWidget *outer = inner->parentWidget();
            const QRect placed(inner->mapTo(outer, QPoint(0, 0)), inner->size());
            QVERIFY2(outer->rect().contains(placed),
                     qPrintable(u"%1 leaves %2"_s.arg(
                         QString::fromLatin1(inner->metaObject()->className()),
                         QString::fromLatin1(outer->metaObject()->className()))));
        }
        const int oneLine = greeting->fontMetrics().height();
        if (greeting->sizeHint().width() > greeting->width())
            QVERIFY(greeting->height() > oneLine + oneLine / 2);
    }

    void replyAfterTheDashboardClosedDoesNoHarm()
    {
        m_served.serve(
            Reply{200, json({{u"paquetes"_s, paquetes(3)}})}.after(std::chrono::milliseconds(100)));
        {
            DashboardView view;
            view.show();
            QTRY_COMPARE(m_served.requests().size(), 1);
        }
        QTest::qWait(400);
    }

    // A long reply is decoded over many turns; the dashboard closing meanwhile does no harm,
    // and nothing of it reaches the closed screen (the reply is still kept for the next launch).
    void closingMidDecodeDoesNoHarm()
    {
        m_served.serve({200, json({{u"paquetes"_s, paquetes(100'000)}})});
        auto view = std::make_unique<DashboardView>();
        QSignalSpy applied(view.get(), &DashboardView::dataApplied);
        view->show();
        QVERIFY(everyTurnUntil([&] { return !ReplyDecodeQueue::instance().isIdle(); }));
        view.reset();
        QTRY_VERIFY_WITH_TIMEOUT(ReplyDecodeQueue::instance().isIdle(), 30'000);
        QCOMPARE(applied.count(), 0);
    }

    // A reload asked for while a long reply is still being decoded sends nothing more: the
    // load is still in flight until its reply is applied, and that reply is the one that shows.
    void reloadWhileDecodingWaitsForTheReply()
    {
        m_served.serve({200, json({{u"paquetes"_s, paquetes(100'000)}})});
        m_served.serve({200, json({{u"paquetes"_s, paquetes(2)}})});
        DashboardView view;
        QSignalSpy applied(&view, &DashboardView::dataApplied);
        view.show();
        QVERIFY(everyTurnUntil([&] { return !ReplyDecodeQueue::instance().isIdle(); }));
        view.load();
        QTRY_VERIFY_WITH_TIMEOUT(applied.count() == 1, 30'000);
        QCOMPARE(m_served.requests().size(), 1);
        QVERIFY(textShowing(view, u"100000"_s)); // the package count
    }

private:
    // The texts on screen that begin with prefix, in the order of the widget tree.
    static QStringList shownTexts(const QWidget &view, const QString &prefix)
    {
        QStringList texts;
        for (const Text *text : view.findChildren<Text *>()) {
            if (text->isVisibleTo(&view) && text->text().startsWith(prefix))
                texts.append(text->text());
        }
        return texts;
    }
    static Text *textShowing(const QWidget &view, const QString &shown)
    {
        for (Text *text : view.findChildren<Text *>()) {
            if (text->isVisibleTo(&view) && text->text() == shown)
                return text;
        }
        return nullptr;
    }

    ServedSession m_served;
    UrlCatcher m_urls;
};

QTEST_MAIN(TestDashboardView)
#include "tst_dashboardview.moc"
