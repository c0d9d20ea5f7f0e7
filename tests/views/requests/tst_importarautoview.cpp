// The vehicle-import form against a loopback peer: the four texts go exactly as typed, the
// reply decides the message, and the fields keep what was sent.
#include "PushedScreen.h"
#include "ui/NavigationBar.h"
#include "ui/Text.h"
#include "ui/forms/CustomTextField.h"
#include "views/requests/ImportarAutoView.h"

#include <QAbstractButton>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

class TestImportarAutoView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_pushed.start(); }
    void init() { m_pushed.reset(42); }
    void cleanup() { m_pushed.finish(); }

    void layoutFollowsTheScreenPlan();
    void textsAreSentAsTyped_data();
    void textsAreSentAsTyped();
    void replyDecidesTheMessage_data();
    void replyDecidesTheMessage();
    void pressingAgainSendsTheSameAgain();
    void replyAfterTheScreenClosedDoesNoHarm();

private:
    QList<CustomTextField *> fields(ImportarAutoView *view) const
    {
        return {view->marcaField(), view->modeloField(), view->anioField(), view->ubicacionField()};
    }

    PushedScreen m_pushed;
};

void TestImportarAutoView::layoutFollowsTheScreenPlan()
{
    auto *view = m_pushed.push(new ImportarAutoView);
    QVERIFY(!view->isNavigationBarHidden());
    QVERIFY(view->navigationTitle().isEmpty());
    QVERIFY(m_pushed.stack()->bar()->isVisible());

    QStringList hints;
    QList<bool> decimal;
    for (CustomTextField *field : fields(view)) {
        hints.append(field->hint());
        decimal.append(field->isDecimal());
        QVERIFY(field->input()->text().isEmpty());
    }
    QCOMPARE(hints, (QStringList{u"Marca (Ej: Toyota)"_s, u"Modelo (Ej: Corolla)"_s, u"Año"_s,
                                 u"Ubicación o Subasta"_s}));
    QCOMPARE(decimal, (QList<bool>{false, false, true, false}));
    QCOMPARE(view->sendButton()->text(), u"Solicitar Importación"_s);

    Text *title = PushedScreen::findText(view, u"Importar Vehículo"_s);
    QVERIFY(title);
    QCOMPARE(title->textStyle(), TextStyle::Title2);
    QVERIFY(title->isBold());

    Text *line = view->messageLine();
    QVERIFY(line->isVisible());
    QVERIFY(line->text().isEmpty());
    QCOMPARE(line->textColor(), Theme::color(SystemColor::Blue));
    QCOMPARE(line->lineAlignment(), Qt::AlignHCenter);

    const QList<QWidget *> order{title,
                                 view->marcaField(),
                                 view->modeloField(),
                                 view->anioField(),
                                 view->ubicacionField(),
                                 view->sendButton(),
                                 line};
    PushedScreen::verifyColumn(view, order, {12, 12, 12, 12, 12 + 12, 12}, 24);
    QCOMPARE(line->width(), Theme::windowWidth - 2 * 24);
}

void TestImportarAutoView::textsAreSentAsTyped_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::newRow("empty form") << QStringList(4, QString());
    QTest::newRow("a usual vehicle")
        << QStringList{u"Toyota"_s, u"Corolla"_s, u"2019"_s, u"Copart Miami"_s};
    QTest::newRow("blanks and a year that is no number")
        << QStringList{u"  Ford "_s, u"F-150  "_s, u"2019.5"_s, u" "_s};
    QTest::newRow("a year in words, accents")
        << QStringList{u"Citroën"_s, u"Méhari"_s, u"mil novecientos ochenta"_s, u"Subasta Ñ"_s};
}

void TestImportarAutoView::textsAreSentAsTyped()
{
    QFETCH(QStringList, typed);
    auto *view = m_pushed.push(new ImportarAutoView);
    const QList<CustomTextField *> boxes = fields(view);
    for (int i = 0; i < boxes.size(); ++i)
        PushedScreen::type(boxes[i]->input(), typed[i]);
    QCOMPARE((QStringList{view->marca(), view->modelo(), view->anio(), view->ubicacion()}), typed);

    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    QVERIFY(m_pushed.server().waitForRequests(1));
    const TestHttpServer::Request request = m_pushed.server().requests().at(0);
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/api_auto.php");
    const QJsonObject body = m_pushed.body(0);
    QCOMPARE(body.size(), 5);
    QVERIFY(body.value(u"user_id"_s).isDouble());
    QCOMPARE(body.value(u"user_id"_s).toInteger(), 42);
    QStringList sent;
    for (const QString &key : {u"marca"_s, u"modelo"_s, u"anio"_s, u"ubicacion"_s}) {
        QVERIFY2(body.value(key).isString(), qPrintable(key));
        sent.append(body.value(key).toString());
    }
    QCOMPARE(sent, typed);
}

void TestImportarAutoView::replyDecidesTheMessage_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("success") << Reply{200, R"({"status":"success","message":"Recibida"})"}
                             << u"Solicitud enviada"_s;
    QTest::newRow("success with HTTP 422")
        << Reply{422, R"({"status":"success"})"} << u"Solicitud enviada"_s;
    QTest::newRow("upper case") << Reply{200, R"({"status":"SUCCESS"})"} << u"Error al enviar"_s;
    QTest::newRow("refused with a message")
        << Reply{422, R"({"status":"error","message":"Indica la marca"})"} << u"Error al enviar"_s;
    QTest::newRow("no status") << Reply{200, R"({"message":"ok"})"} << u"Error al enviar"_s;
    QTest::newRow("status of the wrong type")
        << Reply{200, R"({"status":true})"} << u"Error al enviar"_s;
    QTest::newRow("connection dropped") << Reply::drop() << u"Error al enviar"_s;
}

void TestImportarAutoView::replyDecidesTheMessage()
{
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    m_pushed.server().enqueue(reply);
    auto *view = m_pushed.push(new ImportarAutoView);
    const QStringList typed{u"Toyota"_s, u"Corolla"_s, u"2019"_s, u"Copart"_s};
    const QList<CustomTextField *> boxes = fields(view);
    for (int i = 0; i < boxes.size(); ++i)
        PushedScreen::type(boxes[i]->input(), typed[i]);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(!view->msg().isEmpty(), 20000);
    QCOMPARE(view->msg(), message);
    QCOMPARE(view->messageLine()->text(), message);
    QCOMPARE(view->messageLine()->textColor(), Theme::color(SystemColor::Blue));
    // Nothing is cleared, whatever the reply.
    QCOMPARE((QStringList{view->marca(), view->modelo(), view->anio(), view->ubicacion()}), typed);
    QStringList shown;
    for (CustomTextField *field : boxes)
        shown.append(field->input()->text());
    QCOMPARE(shown, typed);
}

void TestImportarAutoView::pressingAgainSendsTheSameAgain()
{
    m_pushed.server().enqueue({200, R"({"status":"success"})"});
    m_pushed.server().enqueue(Reply{200, R"({"status":"error"})"}.after(400ms));
    auto *view = m_pushed.push(new ImportarAutoView);
    QTest::keyClicks(view->marcaField()->input(), u"Honda"_s);
    QTest::keyClicks(view->modeloField()->input(), u"Civic"_s);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    QTRY_COMPARE(view->msg(), u"Solicitud enviada"_s);

    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    QVERIFY(m_pushed.server().waitForRequests(2));
    QCOMPARE(m_pushed.body(1), m_pushed.body(0));
    QCOMPARE(view->msg(), u"Solicitud enviada"_s); // not cleared while the request is out
    QTRY_COMPARE(view->msg(), u"Error al enviar"_s);
}

void TestImportarAutoView::replyAfterTheScreenClosedDoesNoHarm()
{
    m_pushed.server().enqueue(Reply{200, R"({"status":"success"})"}.after(300ms));
    auto *view = m_pushed.push(new ImportarAutoView);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    m_pushed.popBeforeTheReply();
}

QTEST_MAIN(TestImportarAutoView)
#include "tst_importarautoview.moc"
