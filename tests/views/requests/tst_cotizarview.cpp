// The shipping-quote form against a loopback peer: the request it builds from what was typed
// and picked, the reading of weight and value in any process locale, and what each reply shows
// and clears.
#include "ProcessLocale.h"
#include "PushedScreen.h"
#include "ui/NavigationBar.h"
#include "ui/PrimaryButton.h"
#include "ui/SegmentedPicker.h"
#include "ui/Text.h"
#include "ui/forms/CustomTextField.h"
#include "views/requests/CotizarView.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

class TestCotizarView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_pushed.start();
        ProcessLocale::prepare({"de_DE.UTF-8"_ba, "es_PA.UTF-8"_ba});
    }
    void init() { m_pushed.reset(42); }
    void cleanup()
    {
        ProcessLocale::restore();
        m_pushed.finish();
    }

    void layoutFollowsTheScreenPlan();
    void untouchedFormSendsTheDefaults();
    void pickedKindIsSent_data();
    void pickedKindIsSent();
    void numbersAreReadInTheCLocale_data();
    void numbersAreReadInTheCLocale();
    void nonFiniteNumberSendsNoBody_data();
    void nonFiniteNumberSendsNoBody();
    void replyDecidesMessageAndClearing_data();
    void replyDecidesMessageAndClearing();
    void everyPressSendsAndTheMessageStays();
    void replyAfterTheScreenClosedDoesNoHarm();

private:
    CotizarView *pushFilled(const QString &peso, const QString &valor, const QString &descripcion);

    PushedScreen m_pushed;
};

CotizarView *TestCotizarView::pushFilled(const QString &peso, const QString &valor,
                                         const QString &descripcion)
{
    auto *view = m_pushed.push(new CotizarView);
    QTest::keyClicks(view->pesoField()->input(), peso);
    QTest::keyClicks(view->valorField()->input(), valor);
    QTest::keyClicks(view->descripcionField()->input(), descripcion);
    return view;
}

void TestCotizarView::layoutFollowsTheScreenPlan()
{
    auto *view = m_pushed.push(new CotizarView);
    // The bar stays, with its back control and no title.
    QVERIFY(!view->isNavigationBarHidden());
    QVERIFY(view->navigationTitle().isEmpty());
    QVERIFY(m_pushed.stack()->bar()->isVisible());

    QCOMPARE(view->tipo(), u"Aéreo"_s);
    QCOMPARE(view->origen(), u"Miami, USA"_s);
    QCOMPARE(view->destino(), u"Panamá"_s);
    QCOMPARE(view->tipoPicker()->segments(), (QStringList{u"Aéreo"_s, u"Marítimo"_s}));
    QCOMPARE(view->tipoPicker()->currentText(), u"Aéreo"_s);
    QCOMPARE(view->tipoPicker()->accessibleName(), u"Tipo"_s);

    const QList<std::tuple<CustomTextField *, QString, bool>> fields{
        {view->pesoField(), u"Peso (Lbs)"_s, true},
        {view->valorField(), u"Valor Declarado (USD)"_s, true},
        {view->descripcionField(), u"Descripción del contenido"_s, false}};
    for (const auto &[field, hint, isDecimal] : fields) {
        QCOMPARE(field->hint(), hint);
        QCOMPARE(field->isDecimal(), isDecimal);
        QVERIFY(field->input()->text().isEmpty());
    }
    QCOMPARE(view->sendButton()->text(), u"Enviar Cotización"_s);
    QVERIFY(qobject_cast<PrimaryButton *>(view->sendButton()));

    // The message line is there before any send: empty, blue, as wide as the form.
    Text *line = view->messageLine();
    QVERIFY(line->isVisible());
    QVERIFY(line->text().isEmpty());
    QVERIFY(line->height() > 0);
    QCOMPARE(line->textColor(), Theme::color(SystemColor::Blue));
    QCOMPARE(line->textStyle(), TextStyle::Body);
    QCOMPARE(line->lineAlignment(), Qt::AlignHCenter);
    QCOMPARE(line->width(), view->sendButton()->width());

    // Children top to bottom, leading-aligned, 12 points apart (8 and 12 more where asked).
    Text *title = PushedScreen::findText(view, u"Cotizar Importación"_s);
    QVERIFY(title);
    QCOMPARE(title->textStyle(), TextStyle::Title2);
    QVERIFY(title->isBold());
    const QList<QWidget *> order{title,
                                 view->tipoPicker(),
                                 view->pesoField(),
                                 view->valorField(),
                                 view->descripcionField(),
                                 view->sendButton(),
                                 line};
    PushedScreen::verifyColumn(view, order, {12, 12 + 8, 12, 12, 12 + 12, 12}, 24);
    QCOMPARE(view->pesoField()->width(), Theme::windowWidth - 2 * 24);
}

void TestCotizarView::untouchedFormSendsTheDefaults()
{
    auto *view = m_pushed.push(new CotizarView);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    QVERIFY(m_pushed.server().waitForRequests(1));

    const TestHttpServer::Request request = m_pushed.server().requests().at(0);
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/api_cotizar.php");
    const QJsonObject body = m_pushed.body(0);
    QCOMPARE(body.size(), 7);
    QVERIFY(body.value(u"user_id"_s).isDouble());
    QCOMPARE(body.value(u"user_id"_s).toInteger(), 42);
    QCOMPARE(body.value(u"tipo"_s).toString(), u"aereo"_s);
    QCOMPARE(body.value(u"origen"_s).toString(), u"Miami, USA"_s);
    QCOMPARE(body.value(u"destino"_s).toString(), u"Panamá"_s);
    QVERIFY(body.value(u"peso"_s).isDouble());
    QCOMPARE(body.value(u"peso"_s).toDouble(), 0.0);
    QVERIFY(body.value(u"valor"_s).isDouble());
    QCOMPARE(body.value(u"valor"_s).toDouble(), 0.0);
    QVERIFY(body.value(u"descripcion"_s).isString());
    QCOMPARE(body.value(u"descripcion"_s).toString(), QString());
}

void TestCotizarView::pickedKindIsSent_data()
{
    QTest::addColumn<QList<int>>("taps");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("sent");
    QTest::newRow("Marítimo") << QList<int>{1} << u"Marítimo"_s << u"maritimo"_s;
    QTest::newRow("Aéreo") << QList<int>{0} << u"Aéreo"_s << u"aereo"_s;
    QTest::newRow("Marítimo, then Aéreo again") << QList<int>{1, 0} << u"Aéreo"_s << u"aereo"_s;
}

void TestCotizarView::pickedKindIsSent()
{
    QFETCH(QList<int>, taps);
    QFETCH(QString, tipo);
    QFETCH(QString, sent);
    auto *view = m_pushed.push(new CotizarView);
    for (int segment : taps)
        QTest::mouseClick(view->tipoPicker(), Qt::LeftButton, {},
                          view->tipoPicker()->segmentRect(segment).center());
    QCOMPARE(view->tipo(), tipo);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    QVERIFY(m_pushed.server().waitForRequests(1));
    QCOMPARE(m_pushed.lastBody().value(u"tipo"_s).toString(), sent);
}

void TestCotizarView::numbersAreReadInTheCLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("peso");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<double>("sentPeso");
    QTest::addColumn<double>("sentValor");
    for (const QByteArray &locale : {"C"_ba, "de_DE.UTF-8"_ba, "es_PA.UTF-8"_ba}) {
        QTest::addRow("%s: decimal points", locale.constData())
            << locale << u"2.5"_s << u"100.75"_s << 2.5 << 100.75;
        QTest::addRow("%s: decimal commas", locale.constData())
            << locale << u"2,5"_s << u"1,000"_s << 0.0 << 0.0;
    }
    QTest::newRow("blank before, blank after") << "C"_ba << u" 2.5"_s << u"3 "_s << 0.0 << 0.0;
    QTest::newRow("a unit after the number") << "C"_ba << u"2.5 lbs"_s << u"$100"_s << 0.0 << 0.0;
    QTest::newRow("exponent and hexadecimal") << "C"_ba << u"1e2"_s << u"0x10"_s << 100.0 << 16.0;
}

void TestCotizarView::numbersAreReadInTheCLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, peso);
    QFETCH(QString, valor);
    QFETCH(double, sentPeso);
    QFETCH(double, sentValor);
    if (!ProcessLocale::use(locale))
        QSKIP(qPrintable(
            u"the locale %1 cannot be made on this machine"_s.arg(QString::fromLatin1(locale))));

    auto *view = pushFilled(peso, valor, u"Libros"_s);
    QCOMPARE(view->peso(), peso);
    QCOMPARE(view->valor(), valor);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    QVERIFY(m_pushed.server().waitForRequests(1));
    const QJsonObject body = m_pushed.lastBody();
    QCOMPARE(body.value(u"peso"_s).toDouble(), sentPeso);
    QCOMPARE(body.value(u"valor"_s).toDouble(), sentValor);
    QCOMPARE(body.value(u"descripcion"_s).toString(), u"Libros"_s);
}

void TestCotizarView::nonFiniteNumberSendsNoBody_data()
{
    QTest::addColumn<QString>("peso");
    QTest::addColumn<QString>("valor");
    QTest::newRow("weight infinite") << u"inf"_s << u"10"_s;
    QTest::newRow("value not a number") << u"2"_s << u"nan"_s;
    QTest::newRow("weight out of range") << u"1e999"_s << u"10"_s;
}

void TestCotizarView::nonFiniteNumberSendsNoBody()
{
    QFETCH(QString, peso);
    QFETCH(QString, valor);
    m_pushed.server().enqueue({200, R"({"status":"success"})"});
    auto *view = pushFilled(peso, valor, u"Libros"_s);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    QVERIFY(m_pushed.server().waitForRequests(1));
    QCOMPARE(m_pushed.server().requests().at(0).path, "/api_cotizar.php");
    QVERIFY(m_pushed.server().requests().at(0).body.isEmpty());
    // The reply still decides.
    QTRY_COMPARE(view->msg(), u"Enviado con éxito"_s);
}

void TestCotizarView::replyDecidesMessageAndClearing_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("success");
    QTest::newRow("success") << Reply{200, R"({"status":"success","message":"Recibida"})"} << true;
    QTest::newRow("success with HTTP 500") << Reply{500, R"({"status":"success"})"} << true;
    QTest::newRow("another letter case") << Reply{200, R"({"status":"Success"})"} << false;
    QTest::newRow("error with a message")
        << Reply{200, R"({"status":"error","message":"No se pudo"})"} << false;
    QTest::newRow("no status") << Reply{200, "{}"} << false;
    QTest::newRow("not JSON") << Reply{200, "ok"} << false;
    QTest::newRow("connection dropped") << Reply::drop() << false;
}

void TestCotizarView::replyDecidesMessageAndClearing()
{
    QFETCH(Reply, reply);
    QFETCH(bool, success);
    m_pushed.server().enqueue(reply);
    auto *view = pushFilled(u"2.5"_s, u"100"_s, u"Repuestos"_s);
    QTest::mouseClick(view->tipoPicker(), Qt::LeftButton, {},
                      view->tipoPicker()->segmentRect(1).center());
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(!view->msg().isEmpty(), 20000);
    QCOMPARE(view->msg(), success ? u"Enviado con éxito"_s : u"Error al cotizar"_s);
    QCOMPARE(view->messageLine()->text(), view->msg());
    QCOMPARE(view->messageLine()->textColor(), Theme::color(SystemColor::Blue));
    const QStringList typed{u"2.5"_s, u"100"_s, u"Repuestos"_s};
    const QStringList expected = success ? QStringList(3, QString()) : typed;
    QCOMPARE((QStringList{view->peso(), view->valor(), view->descripcion()}), expected);
    // The boxes show the state.
    QCOMPARE((QStringList{view->pesoField()->input()->text(), view->valorField()->input()->text(),
                          view->descripcionField()->input()->text()}),
             expected);
    // The kind stays, ready for another quote of the same kind.
    QCOMPARE(view->tipo(), u"Marítimo"_s);
    QCOMPARE(view->tipoPicker()->currentText(), u"Marítimo"_s);
}

void TestCotizarView::everyPressSendsAndTheMessageStays()
{
    m_pushed.server().enqueue({200, R"({"status":"error"})"});
    m_pushed.server().enqueue(Reply{200, R"({"status":"success"})"}.after(400ms));
    auto *view = pushFilled(u"1"_s, u"2"_s, u"Caja"_s);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    QTRY_COMPARE(view->msg(), u"Error al cotizar"_s);

    // The second press sends the same again; the message is not cleared meanwhile.
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    QVERIFY(m_pushed.server().waitForRequests(2));
    QCOMPARE(m_pushed.body(1), m_pushed.body(0));
    QCOMPARE(view->msg(), u"Error al cotizar"_s);
    QTRY_COMPARE(view->msg(), u"Enviado con éxito"_s);
}

void TestCotizarView::replyAfterTheScreenClosedDoesNoHarm()
{
    m_pushed.server().enqueue(Reply{200, R"({"status":"success"})"}.after(300ms));
    auto *view = pushFilled(u"1"_s, u"2"_s, u"Caja"_s);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    m_pushed.popBeforeTheReply();
}

QTEST_MAIN(TestCotizarView)
#include "tst_cotizarview.moc"
