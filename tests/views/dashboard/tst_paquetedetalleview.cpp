// A package's page against a loopback service, driven through its widgets: what the list knew
// at once, then the reply's fields, the history newest first in the device's time zone and what
// is on file; the request with its tracking number encoded; failed replies; the copy control and
// the tracking page; a reply after the page closed; and the ways in: a row of "Mis Paquetes" by
// click and by Enter, a dashboard card's small control and long press, while the card's tap
// still opens the tracking page.
#include "ServedSession.h"
#include "UrlCatcher.h"
#include "UserView.h"
#include "core/AppSettings.h"
#include "ui/NavigationStack.h"
#include "ui/Text.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/MisPaquetesView.h"
#include "views/dashboard/PaqueteDetalleView.h"
#include "views/dashboard/RecentCard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QPointer>
#include <QStyleHints>
#include <QTest>

#include <memory>
#include <time.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;
using UserView::button;
using UserView::requestInFlight;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

namespace {

const DashboardResponse::Paquete listed{u"1Z999AA10123456784"_s, u"Zapatos deportivos"_s,
                                        u"en tránsito"_s, u"2026-03-02"_s};

const QByteArray fullReply = R"({"status":"success","tracking":"1Z999AA10123456784",
  "descripcion":"Zapatos deportivos talla 42","estado":"listo para retirar",
  "fecha_recibido":"2026-03-03",
  "historial":[
    {"estado":"Recibido en Miami","fecha":"2026-03-02T10:15:00-05:00"},
    {"estado":"Listo para retirar","fecha":"2026-03-06T21:40:00Z"},
    {"estado":"Enviado a Panamá","fecha":"2026-03-03T22:05:00-05:00"}],
  "prealerta":true,"factura":true,"factura_nombre":"factura-marzo.pdf"})";

// The texts shown on the screen, in layout order, of the visible Text widgets.
QStringList shownTexts(QWidget *screen)
{
    QStringList texts;
    for (Text *text : screen->findChildren<Text *>()) {
        if (text->isVisibleTo(screen))
            texts.append(text->text());
    }
    return texts;
}

// The history's entries as shown, "state | date and time", newest first.
QStringList historyShown(QWidget *screen)
{
    const QStringList texts = shownTexts(screen);
    const qsizetype from = texts.indexOf(u"Historial"_s);
    const qsizetype to = texts.indexOf(u"Documentos"_s);
    QStringList entries;
    // Entries come in pairs of lines; a note above them makes the count odd.
    for (qsizetype i = from + 1 + (to - from - 1) % 2; i + 1 < to; i += 2)
        entries.append(texts.at(i) + u" | "_s + texts.at(i + 1));
    return entries;
}

// The value shown beside a label of the page ("Prealerta", "Factura", "Estado").
QString valueOf(QWidget *screen, const QString &label)
{
    const QStringList texts = shownTexts(screen);
    const qsizetype at = texts.indexOf(label);
    return at >= 0 && at + 1 < texts.size() ? texts.at(at + 1) : QString();
}

} // namespace

class TestPaqueteDetalleView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(u"https"_s); }
    void init();
    void cleanup();

    void showsTheListThenTheReply();
    void requestEncodesTheTrackingNumber_data();
    void requestEncodesTheTrackingNumber();
    void failedRepliesKeepWhatTheListKnew_data();
    void failedRepliesKeepWhatTheListKnew();
    void historyOfOddEntries();
    void longHistoryShowsTheNewest();
    void packageWithoutTrackingAsksNothing();
    void copyAndTrackingPage();
    void replyAfterThePageClosedDoesNoHarm();
    void rowsOfMisPaquetesOpenThePage();
    void dashboardCardsOpenThePage();

private:
    // A stack with a plain root and the page pushed over it, shown at the phone's size.
    PaqueteDetalleView *push(const DashboardResponse::Paquete &paquete);
    QList<TestHttpServer::Request> paqueteRequests();

    ServedSession m_served;
    UrlCatcher m_urls;
    std::unique_ptr<NavigationStack> m_stack;
};

void TestPaqueteDetalleView::initTestCase()
{
    // Panama's time, UTC-5 all year, written so that no time-zone data is needed.
    qputenv("TZ", "EST5");
    tzset();
    QVERIFY(m_served.start());
    QDesktopServices::setUrlHandler(u"https"_s, &m_urls, "open");
    NavigationStack::setSlideDuration(0ms);
}

void TestPaqueteDetalleView::init()
{
    m_served.newUser();
    m_served.server().clearRequests();
    m_urls.urls.clear();
}

void TestPaqueteDetalleView::cleanup()
{
    m_stack.reset();
    // A page's request ends with its page; on a busy machine it may still be on its way to the
    // peer, and must not be counted by the next test.
    QTRY_VERIFY(!requestInFlight());
}

PaqueteDetalleView *TestPaqueteDetalleView::push(const DashboardResponse::Paquete &paquete)
{
    m_stack = std::make_unique<NavigationStack>(new Screen);
    m_stack->resize(Theme::windowWidth, Theme::windowHeight);
    m_stack->show();
    auto *view = new PaqueteDetalleView(paquete);
    m_stack->push(view);
    return view;
}

QList<TestHttpServer::Request> TestPaqueteDetalleView::paqueteRequests()
{
    QList<TestHttpServer::Request> result;
    for (const TestHttpServer::Request &request : m_served.server().requests()) {
        if (request.pathOnly() == "/api_paquete.php")
            result.append(request);
    }
    return result;
}

void TestPaqueteDetalleView::showsTheListThenTheReply()
{
    m_served.server().enqueue(u"/api_paquete.php"_s, Reply{200, fullReply}.after(200ms));
    auto *view = push(listed);
    QCOMPARE(m_stack->top(), view);
    QCOMPARE(view->navigationTitle(), u"Detalle del Paquete"_s);

    // At once, what the list knew; the rest is loading.
    QVERIFY(shownTexts(view).contains(u"1Z999AA10123456784"_s));
    QVERIFY(shownTexts(view).contains(u"Zapatos deportivos"_s));
    QCOMPARE(valueOf(view, u"Estado"_s), u"EN TRÁNSITO"_s);
    QCOMPARE(valueOf(view, u"Recibido en Miami"_s), u"02/03/2026"_s);
    QCOMPARE(valueOf(view, u"Historial"_s), u"Cargando..."_s);
    QCOMPARE(valueOf(view, u"Prealerta"_s), u"Cargando..."_s);

    // Then the reply's fields, and the history newest first in the device's time zone.
    QTRY_VERIFY(view->detalle().has_value());
    QVERIFY(shownTexts(view).contains(u"Zapatos deportivos talla 42"_s));
    QCOMPARE(valueOf(view, u"Estado"_s), u"LISTO PARA RETIRAR"_s);
    QCOMPARE(valueOf(view, u"Recibido en Miami"_s), u"03/03/2026"_s);
    QCOMPARE(historyShown(view), (QStringList{u"Listo para retirar | 06/03/2026 16:40"_s,
                                              u"Enviado a Panamá | 03/03/2026 22:05"_s,
                                              u"Recibido en Miami | 02/03/2026 10:15"_s}));
    // The newest entry stands out.
    for (Text *text : view->findChildren<Text *>()) {
        if (text->text() == u"Listo para retirar"_s)
            QVERIFY(text->isBold());
        if (text->text() == u"Enviado a Panamá"_s)
            QVERIFY(!text->isBold());
    }
    QCOMPARE(valueOf(view, u"Prealerta"_s), u"Sí"_s);
    QCOMPARE(valueOf(view, u"Factura"_s), u"factura-marzo.pdf"_s);
    QCOMPARE(paqueteRequests().size(), 1);
    QCOMPARE(paqueteRequests().at(0).method, "GET");
}

void TestPaqueteDetalleView::requestEncodesTheTrackingNumber_data()
{
    QTest::addColumn<QString>("tracking");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("plain") << u"1Z999AA10123456784"_s
                           << "/api_paquete.php?tracking=1Z999AA10123456784"_ba;
    QTest::newRow("blanks around it") << u"  TBA304 "_s << "/api_paquete.php?tracking=TBA304"_ba;
    QTest::newRow("another parameter in it")
        << u"A1&user_id=7"_s << "/api_paquete.php?tracking=A1%26user_id%3D7"_ba;
    QTest::newRow("a fragment and a space in it")
        << u"A 1#x"_s << "/api_paquete.php?tracking=A%201%23x"_ba;
    QTest::newRow("letters beyond ASCII") << u"ÑU-1"_s << "/api_paquete.php?tracking=%C3%91U-1"_ba;
}

void TestPaqueteDetalleView::requestEncodesTheTrackingNumber()
{
    QFETCH(QString, tracking);
    QFETCH(QByteArray, path);
    push({tracking, {}, {}, {}});
    QTRY_COMPARE(paqueteRequests().size(), 1);
    QCOMPARE(paqueteRequests().at(0).path, path);
}

void TestPaqueteDetalleView::failedRepliesKeepWhatTheListKnew_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::newRow("not found") << Reply{404,
                                        R"({"status":"error","message":"Paquete no encontrado"})"};
    QTest::newRow("no session") << Reply{401, R"({"status":"error"})"};
    QTest::newRow("no status") << Reply{200, R"({"descripcion":"Otra cosa"})"};
    QTest::newRow("a flag of the wrong type") << Reply{200, R"({"status":"success","factura":1})"};
    QTest::newRow("not JSON") << Reply{200, "<html>"};
    QTest::newRow("connection dropped") << Reply::drop();
}

void TestPaqueteDetalleView::failedRepliesKeepWhatTheListKnew()
{
    QFETCH(Reply, reply);
    m_served.server().enqueue(u"/api_paquete.php"_s, reply);
    auto *view = push(listed);
    QTRY_COMPARE_WITH_TIMEOUT(valueOf(view, u"Historial"_s), u"No se pudo cargar el historial"_s,
                              20000);
    QCOMPARE(valueOf(view, u"Prealerta"_s), u"No disponible"_s);
    QCOMPARE(valueOf(view, u"Factura"_s), u"No disponible"_s);
    QVERIFY(shownTexts(view).contains(u"Zapatos deportivos"_s));
    QCOMPARE(valueOf(view, u"Estado"_s), u"EN TRÁNSITO"_s);
    QVERIFY(historyShown(view).isEmpty());
}

void TestPaqueteDetalleView::historyOfOddEntries()
{
    m_served.server().enqueue(u"/api_paquete.php"_s, {200, R"({"status":"success","historial":[
        {"estado":"Sin hora","fecha":"ayer por la tarde"},
        {"fecha":"2026-03-04T08:00:00-05:00"},
        {"estado":"Antes","fecha":"2026-03-01T08:00:00-05:00"},
        {"estado":"Sin fecha"}],"prealerta":false,"factura":false})"});
    auto *view = push(listed);
    QTRY_VERIFY(view->detalle().has_value());
    // Entries without a time that reads follow the others, in the reply's order.
    QCOMPARE(historyShown(view),
             (QStringList{u"Sin estado | 04/03/2026 08:00"_s, u"Antes | 01/03/2026 08:00"_s,
                          u"Sin hora | ayer por la tarde"_s, u"Sin fecha | Sin fecha"_s}));
    QCOMPARE(valueOf(view, u"Prealerta"_s), u"No"_s);
    QCOMPARE(valueOf(view, u"Factura"_s), u"No"_s);
    // A reply without fields of the package keeps the list's.
    QCOMPARE(valueOf(view, u"Recibido en Miami"_s), u"02/03/2026"_s);

    m_served.server().enqueue(u"/api_paquete.php"_s,
                              {200, R"({"status":"success","historial":[]})"});
    view->load();
    QTRY_COMPARE(valueOf(view, u"Historial"_s), u"Todavía no hay movimientos"_s);
}

void TestPaqueteDetalleView::longHistoryShowsTheNewest()
{
    QByteArray body = R"({"status":"success","historial":[)";
    for (int i = 0; i < 150; ++i) {
        const QDateTime moment = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60);
        body += (i ? "," : "") + R"({"estado":"E)"_ba + QByteArray::number(i) + R"(","fecha":")"
                + moment.toString(Qt::ISODate).toLatin1() + "\"}";
    }
    m_served.server().enqueue(u"/api_paquete.php"_s, {200, body + "]}"});
    auto *view = push(listed);
    QTRY_VERIFY(view->detalle().has_value());
    const QStringList entries = historyShown(view);
    QCOMPARE(entries.size(), PaqueteDetalleView::shownHistory);
    QVERIFY(entries.constFirst().startsWith(u"E149 | "_s));
    QVERIFY(entries.constLast().startsWith(u"E50 | "_s));
    QCOMPARE(valueOf(view, u"Historial"_s), u"Los 100 movimientos más recientes"_s);
}

void TestPaqueteDetalleView::packageWithoutTrackingAsksNothing()
{
    auto *view = push({std::nullopt, u"Caja"_s, std::nullopt, std::nullopt});
    QVERIFY(!requestInFlight());
    QVERIFY(shownTexts(view).contains(u"N/A"_s));
    QCOMPARE(valueOf(view, u"Estado"_s), u"RECIBIDO"_s);
    QCOMPARE(valueOf(view, u"Recibido en Miami"_s), u"Sin fecha"_s);
    QCOMPARE(valueOf(view, u"Historial"_s), u"No se pudo cargar el historial"_s);
    QVERIFY(!button(view, u"Copiar número de tracking"_s));
    QTest::mouseClick(button(view, u"Ver en la página de rastreo"_s), Qt::LeftButton);
    QVERIFY(m_urls.urls.isEmpty());
}

void TestPaqueteDetalleView::copyAndTrackingPage()
{
    m_served.server().enqueue(u"/api_paquete.php"_s, {200, fullReply});
    auto *view = push({u" 1Z999AA10123456784 "_s, {}, {}, {}});
    QApplication::clipboard()->clear();
    QVERIFY(!shownTexts(view).contains(u"Número de tracking copiado"_s));
    QTest::mouseClick(button(view, u"Copiar número de tracking"_s), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), u"1Z999AA10123456784"_s);
    QVERIFY(shownTexts(view).contains(u"Número de tracking copiado"_s));

    // Both controls are reached with the keyboard and pressed with it.
    view->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view->window()));
    QAbstractButton *page = button(view, u"Ver en la página de rastreo"_s);
    QVERIFY(page->focusPolicy() & Qt::TabFocus);
    page->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page, Qt::Key_Return);
    QCOMPARE(m_urls.texts(),
             QStringList{AppSettings::trackingBaseUrl.toString() + u"1Z999AA10123456784"_s});
}

void TestPaqueteDetalleView::replyAfterThePageClosedDoesNoHarm()
{
    m_served.server().enqueue(u"/api_paquete.php"_s, Reply{200, fullReply}.after(200ms));
    QPointer<PaqueteDetalleView> view = push(listed);
    QTRY_VERIFY(!paqueteRequests().isEmpty());
    m_stack->pop();
    QTRY_VERIFY(!view);
    // The reply comes and is handled by nobody.
    QTRY_VERIFY(!requestInFlight());
    QCoreApplication::processEvents();
    QCOMPARE(m_stack->depth(), 1);
}

void TestPaqueteDetalleView::rowsOfMisPaquetesOpenThePage()
{
    m_served.serve({200, R"({"status":"success","paquetes":[
        {"tracking":"T-0","descripcion":"Libros"},
        {"tracking":"T-1","descripcion":"Audífonos","estado":"en aduana"},
        {"tracking":"T-2"}]})"});
    m_served.server().setResponder(u"/api_paquete.php"_s, [](const TestHttpServer::Request &) {
        return Reply{404, R"({"status":"error"})"};
    });
    m_stack = std::make_unique<NavigationStack>(new Screen);
    m_stack->resize(Theme::windowWidth, Theme::windowHeight);
    m_stack->show();
    auto *list = new MisPaquetesView;
    m_stack->push(list);
    auto *rows = list->findChild<HistoryList *>();
    QTRY_COMPARE(rows->model()->rowCount(), 3);

    const QRect second = rows->visualRect(rows->model()->index(1, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, second.center());
    auto *page = qobject_cast<PaqueteDetalleView *>(m_stack->top());
    QVERIFY(page);
    QCOMPARE(*page->paquete().tracking, u"T-1"_s);
    QCOMPARE(valueOf(page, u"Estado"_s), u"EN ADUANA"_s);
    m_stack->pop();
    QTRY_COMPARE(m_stack->top(), list);

    // From the keyboard: the current row, then Enter.
    m_stack->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_stack.get()));
    rows->setFocus(Qt::TabFocusReason);
    rows->setCurrentIndex(rows->model()->index(2, 0));
    QTest::keyClick(rows, Qt::Key_Return);
    page = qobject_cast<PaqueteDetalleView *>(m_stack->top());
    QVERIFY(page);
    QCOMPARE(*page->paquete().tracking, u"T-2"_s);
    QCOMPARE(m_stack->depth(), 3);
}

void TestPaqueteDetalleView::dashboardCardsOpenThePage()
{
    // The dashboard loads again each time a page over it closes.
    for (int load = 0; load < 3; ++load)
        m_served.serve({200, R"({"status":"success","paquetes":[
            {"tracking":"T-0","descripcion":"Libros"},{"tracking":"T-1","descripcion":"Audífonos"}]})"});
    m_served.server().setResponder(u"/api_paquete.php"_s, [](const TestHttpServer::Request &) {
        return Reply{404, R"({"status":"error"})"};
    });
    DashboardView dashboard;
    dashboard.resize(Theme::windowWidth, Theme::windowHeight);
    dashboard.show();
    auto *navigation = dashboard.findChild<NavigationStack *>();
    const auto detailControls = [&dashboard] {
        QList<QAbstractButton *> found;
        for (QAbstractButton *control : dashboard.findChildren<QAbstractButton *>()) {
            if (control->isVisibleTo(&dashboard)
                && control->accessibleName() == u"Ver detalle del paquete"_s)
                found.append(control);
        }
        return found;
    };
    QTRY_COMPARE(detailControls().size(), 2);
    const QList<QAbstractButton *> details = detailControls();
    QVERIFY(details.at(1)->focusPolicy() & Qt::TabFocus);

    // The card's own control opens its package's page.
    QTest::mouseClick(details.at(1), Qt::LeftButton);
    auto *page = qobject_cast<PaqueteDetalleView *>(navigation->top());
    QVERIFY(page);
    QCOMPARE(*page->paquete().tracking, u"T-1"_s);
    QVERIFY(m_urls.urls.isEmpty());
    navigation->pop();
    QTRY_COMPARE(navigation->depth(), 1);
    QTRY_COMPARE(m_served.requests().size(), 2);
    QTRY_COMPARE(detailControls().size(), 2);

    // A tap on the card still opens the tracking page, and pushes nothing.
    QWidget *ancestor = details.at(0);
    while (ancestor && !qobject_cast<RecentCard *>(ancestor))
        ancestor = ancestor->parentWidget();
    auto *card = qobject_cast<RecentCard *>(ancestor);
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, card->height() / 2));
    QCOMPARE(m_urls.texts(), QStringList{AppSettings::trackingBaseUrl.toString() + u"T-0"_s});
    QCOMPARE(navigation->depth(), 1);

    // A long press opens the page instead, and its release is no tap.
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(50);
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(10, card->height() / 2));
    QTRY_COMPARE(navigation->depth(), 2);
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(10, card->height() / 2));
    QCOMPARE(*qobject_cast<PaqueteDetalleView *>(navigation->top())->paquete().tracking, u"T-0"_s);
    QCOMPARE(m_urls.urls.size(), 1);
    QCOMPARE(navigation->depth(), 2);
}

QTEST_MAIN(TestPaqueteDetalleView)
#include "tst_paquetedetalleview.moc"
