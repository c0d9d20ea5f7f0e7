// The mailbox screen against a loopback peer: what it asks for on every appearance, what the
// name line shows for each kind of reply, the fixed address, and the way back.
#include "PushedScreen.h"
#include "ShortScreen.h"
#include "core/AppSettings.h"
#include "ui/NavigationBar.h"
#include "ui/RoundedBox.h"
#include "ui/Text.h"
#include "views/requests/CasilleroView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

class TestCasilleroView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_pushed.start(); }
    void init() { m_pushed.reset(42); }
    void cleanup() { m_pushed.finish(); }

    void layoutFollowsTheScreenPlan();
    void addressIsTheFiveSettingLines();
    void asksWithTheUserIdAsText_data();
    void asksWithTheUserIdAsText();
    void nameLineShowsTheReply_data();
    void nameLineShowsTheReply();
    void longNameWrapsInsideTheCard();
    void everyAppearanceAsksAgainWithoutReset();
    void volverAlPanelCloses();
    void nameAndAddressAreReachableByTab();
    void replyAfterTheScreenClosedDoesNoHarm();
    void shortWindowScrollsInsteadOfSqueezing();

private:
    PushedScreen m_pushed;
};

void TestCasilleroView::layoutFollowsTheScreenPlan()
{
    m_pushed.server().enqueue(Reply{200, R"({"nombreCompleto":"Ana"})"}.after(10s));
    auto *view = m_pushed.push(new CasilleroView);

    // Before the reply: the name line waits, the address and the button are already there.
    QCOMPARE(view->info(), u"Cargando..."_s);
    QCOMPARE(view->nameLine()->text(), u"Cargando..."_s);
    QVERIFY(view->addressText()->isVisible());
    QVERIFY(view->volverButton()->isVisible());

    // The bar is hidden: the button is the only way back.
    QVERIFY(view->isNavigationBarHidden());
    QVERIFY(!m_pushed.stack()->bar()->isVisible());

    QCOMPARE(view->title()->text(), u"Mi Casillero"_s);
    QCOMPARE(view->title()->textStyle(), TextStyle::Title);
    QVERIFY(view->title()->isBold());
    QCOMPARE(view->nameLine()->textStyle(), TextStyle::Headline);
    QCOMPARE(view->nameLine()->textColor(), Theme::color(SystemColor::Blue));
    QCOMPARE(view->nameLine()->lineAlignment(), Qt::AlignHCenter);
    QCOMPARE(view->addressText()->textStyle(), TextStyle::Body);
    QCOMPARE(view->addressText()->textColor(), Theme::color(SystemColor::Gray));
    QCOMPARE(view->addressText()->lineAlignment(), Qt::AlignHCenter);

    // Title, card (name above address), button, top to bottom; card and button full width.
    auto *card = qobject_cast<RoundedBox *>(view->nameLine()->parentWidget());
    QVERIFY(card);
    QCOMPARE(card->style().radius, 24.0);
    QVERIFY(card->style().hasOutline());
    QCOMPARE(card->style().fill, Theme::color(SystemColor::White));
    const auto top = [view](QWidget *w) {
        return w->mapTo(view, QPoint(0, 0)).y();
    };
    QVERIFY(top(view->title()) + view->title()->height() + 24 <= top(card));
    QVERIFY(top(view->nameLine()) + view->nameLine()->height() + 16 <= top(view->addressText()));
    QVERIFY(top(card) + card->height() + 32 <= top(view->volverButton()));
    QCOMPARE(view->volverButton()->width(), card->width());
    QCOMPARE(card->width(), Theme::windowWidth - 2 * 24);
    QCOMPARE(view->volverButton()->text(), u"Volver al Panel"_s);
    QVERIFY(!view->volverButton()->font().bold());

    // The content is centred in the screen's height, not pinned to the top.
    const int above = top(view->title());
    const int below = view->height() - (top(view->volverButton()) + view->volverButton()->height());
    QVERIFY2(qAbs(above - below) <= 2, qPrintable(u"%1 above, %2 below"_s.arg(above).arg(below)));
}

void TestCasilleroView::addressIsTheFiveSettingLines()
{
    auto *view = m_pushed.push(new CasilleroView);
    const QString expected = u"Dirección: "_s + AppSettings::warehouseStreet.toString()
                             + u"\nCiudad: "_s + AppSettings::warehouseCity.toString()
                             + u"\nEstado: "_s + AppSettings::warehouseState.toString()
                             + u"\nZip Code: "_s + AppSettings::warehouseZip.toString()
                             + u"\nTeléfono: "_s + AppSettings::warehousePhone.toString();
    QCOMPARE(CasilleroView::warehouseAddress(), expected);
    QCOMPARE(view->addressText()->text(), expected);

    // 8 points between lines: four gaps over the same text without extra spacing.
    Text plain(expected);
    const int width = 2000; // no line wraps
    QCOMPARE(view->addressText()->heightForWidth(width) - plain.heightForWidth(width), 4 * 8);
}

void TestCasilleroView::asksWithTheUserIdAsText_data()
{
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<QString>("sent");
    QTest::newRow("user 42") << qint64(42) << u"42"_s;
    QTest::newRow("nobody logged in") << qint64(0) << u"0"_s;
    QTest::newRow("negative") << qint64(-3) << u"-3"_s;
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << u"9223372036854775807"_s;
}

void TestCasilleroView::asksWithTheUserIdAsText()
{
    QFETCH(qint64, userId);
    QFETCH(QString, sent);
    m_pushed.reset(userId);
    m_pushed.push(new CasilleroView);

    QVERIFY(m_pushed.server().waitForRequests(1));
    const TestHttpServer::Request request = m_pushed.server().requests().at(0);
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/api_casillero.php");
    const QJsonObject body = m_pushed.body(0);
    QCOMPARE(body.keys(), QStringList{u"user_id"_s});
    QVERIFY(body.value(u"user_id"_s).isString());
    QCOMPARE(body.value(u"user_id"_s).toString(), sent);
}

void TestCasilleroView::nameLineShowsTheReply_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("success with a name")
        << Reply{200, R"({"status":"success","nombreCompleto":"Ana Pérez TNV-0042"})"}
        << u"Ana Pérez TNV-0042"_s;
    QTest::newRow("another status still shows the name")
        << Reply{200, R"({"status":"error","nombreCompleto":"Ana Pérez"})"} << u"Ana Pérez"_s;
    QTest::newRow("HTTP 500 with a name") << Reply{500, R"({"nombreCompleto":"Ana"})"} << u"Ana"_s;
    QTest::newRow("name shown verbatim")
        << Reply{200, R"({"nombreCompleto":"  <b>Ana</b> %1 "})"} << u"  <b>Ana</b> %1 "_s;
    QTest::newRow("empty name") << Reply{200, R"({"nombreCompleto":""})"} << QString();
    QTest::newRow("success without a name") << Reply{200, R"({"status":"success"})"} << u"Error"_s;
    QTest::newRow("null name") << Reply{200, R"({"nombreCompleto":null})"} << u"Error"_s;
    QTest::newRow("name of the wrong type") << Reply{200, R"({"nombreCompleto":42})"} << u"Error"_s;
    QTest::newRow("not JSON") << Reply{200, "<html></html>"} << u"Error"_s;
    QTest::newRow("empty body") << Reply{200, {}} << u"Error"_s;
    QTest::newRow("connection dropped") << Reply::drop() << u"Error"_s;
    QTest::newRow("silence until the time-out") << Reply::silence() << u"Error"_s;
}

void TestCasilleroView::nameLineShowsTheReply()
{
    QFETCH(Reply, reply);
    QFETCH(QString, shown);
    m_pushed.server().enqueue(reply);
    auto *view = m_pushed.push(new CasilleroView);

    QTRY_VERIFY_WITH_TIMEOUT(view->info() != u"Cargando..."_s, 20000);
    QCOMPARE(view->info(), shown);
    QCOMPARE(view->nameLine()->text(), shown);
    // The address does not depend on the reply.
    QCOMPARE(view->addressText()->text(), CasilleroView::warehouseAddress());
}

void TestCasilleroView::longNameWrapsInsideTheCard()
{
    const QString name = u"María de los Ángeles Fernández-Castillo de la Guardia Montenegro"_s;
    m_pushed.server().enqueue(
        {200, QJsonDocument(QJsonObject{{u"nombreCompleto"_s, name}}).toJson()});
    auto *view = m_pushed.push(new CasilleroView);
    QTRY_COMPARE(view->info(), name);
    QCoreApplication::processEvents(); // the layouts the new name asked for

    Text *line = view->nameLine();
    QVERIFY2(line->height() >= 2 * line->fontMetrics().height(),
             qPrintable(QString::number(line->height())));
    QCOMPARE(line->heightForWidth(line->width()), line->height());
    QVERIFY(line->geometry().right() < line->parentWidget()->width());
}

void TestCasilleroView::everyAppearanceAsksAgainWithoutReset()
{
    m_pushed.server().enqueue({200, R"({"nombreCompleto":"Ana"})"});
    m_pushed.server().enqueue(Reply{200, R"({"nombreCompleto":"Ana María"})"}.after(500ms));
    auto *view = m_pushed.push(new CasilleroView);
    QTRY_COMPARE(view->info(), u"Ana"_s);

    // A screen over it closes: the mailbox shows again and asks again, keeping the old name
    // until the new reply is handled.
    m_pushed.stack()->push(new Screen);
    m_pushed.stack()->pop();
    QVERIFY(m_pushed.server().waitForRequests(2));
    QCOMPARE(m_pushed.body(1).value(u"user_id"_s).toString(), u"42"_s);
    QCOMPARE(view->info(), u"Ana"_s);
    QTRY_COMPARE(view->info(), u"Ana María"_s);
}

void TestCasilleroView::volverAlPanelCloses()
{
    auto *root = m_pushed.stack()->root();
    QPointer<CasilleroView> view = m_pushed.push(new CasilleroView);
    QCOMPARE(m_pushed.stack()->depth(), 2);
    QTest::mouseClick(view->volverButton(), Qt::LeftButton);
    QCOMPARE(m_pushed.stack()->depth(), 1);
    QCOMPARE(m_pushed.stack()->top(), root);
    QTRY_VERIFY(!view);
}

void TestCasilleroView::nameAndAddressAreReachableByTab()
{
    auto *view = m_pushed.push(new CasilleroView);
    QApplication::setActiveWindow(view->window());
    QVERIFY(QTest::qWaitForWindowActive(view->window()));
    // What a screen reader reads of each control the focus reaches, from the pushed screen's
    // first one on.
    QStringList heard;
    for (int step = 0; step < 3; ++step) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused && view->isAncestorOf(focused));
        heard.append(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name));
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QCOMPARE(heard,
             (QStringList{view->info(), CasilleroView::warehouseAddress(), u"Volver al Panel"_s}));
}

void TestCasilleroView::replyAfterTheScreenClosedDoesNoHarm()
{
    m_pushed.server().enqueue(Reply{200, R"({"nombreCompleto":"Ana"})"}.after(300ms));
    m_pushed.push(new CasilleroView);
    m_pushed.popBeforeTheReply();
}

void TestCasilleroView::shortWindowScrollsInsteadOfSqueezing()
{
    m_pushed.server().enqueue({200, R"({"nombreCompleto":"Ana"})"});
    m_pushed.stack()->resize(Theme::windowWidth, 360);
    auto *view = m_pushed.push(new CasilleroView);
    QVERIFY(ShortScreen::scrollsTo(view, view->volverButton()));
}

QTEST_MAIN(TestCasilleroView)
#include "tst_casilleroview.moc"
