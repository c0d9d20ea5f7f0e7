// The registration screen, pushed over the login screen by its link and driven through its
// widgets against a loopback peer: the checks and their order, what is sent, what the session
// receives, what the message line shows, and replies that come late.
#include "TestHttpServer.h"
#include "TypeText.h"
#include "core/ApiClient.h"
#include "core/SessionStore.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationStack.h"
#include "ui/ScrollArea.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/forms/CustomSecureField.h"
#include "ui/forms/CustomTextField.h"
#include "views/account/LoginView.h"
#include "views/account/RegistroView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(TestHttpServer::Reply)

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString incomplete = u"Por favor completa todos los campos"_s;
const QString weakPassword
    = u"La contraseña debe incluir al menos una mayúscula y un carácter especial"_s;

struct Form
{
    QString nom = u"Ana Pérez"_s;
    QString email = u"ana@correo.com"_s;
    QString direccion = u"Calle 50"_s;
    QString ciudad = u"Panamá"_s;
    QString pass = u"Secreta#1"_s;
};

} // namespace

class TestRegistroView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void linkPushesAFreshScreen();
    void layoutFollowsTheScreenPlan();
    void scrollsWhenTheWindowIsShort();

    void incompleteFormSendsNothing_data();
    void incompleteFormSendsNothing();
    void weakPasswordSendsNothing_data();
    void weakPasswordSendsNothing();
    void incompleteFormHidesAWeakPassword();
    void sendsTheTrimmedValues();
    void everyValidTapSendsAgain();

    void successWritesTheSession_data();
    void successWritesTheSession();
    void failureShowsItsText_data();
    void failureShowsItsText();
    void emptyFailureMessageHidesTheLine();
    void lastReplyToArriveDecides_data();
    void lastReplyToArriveDecides();

    void lateReplyStillWritesTheSession();
    void lateFailureToAGoneScreenIsHarmless();

private:
    void fill(const Form &form);
    void send(const Form &form = {});
    QJsonObject lastBody() const;

    std::unique_ptr<TestHttpServer> m_server;
    QPointer<LoginView> m_login;
    QPointer<RegistroView> m_view;
};

void TestRegistroView::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Theme::install(*qApp);
    ApiClient::setPostTimeoutOverride(5s);
}

void TestRegistroView::init()
{
    SessionStore::resetInstance();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    m_server = std::make_unique<TestHttpServer>();
    ApiClient::setBaseUrlOverride(m_server->baseUrl());
    m_login = new LoginView;
    m_login->resize(Theme::windowWidth, Theme::windowHeight);
    m_login->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_login));
    QTest::mouseClick(m_login->registroLink(), Qt::LeftButton);
    m_view = qobject_cast<RegistroView *>(m_login->navigation()->top());
    QVERIFY(m_view);
    QTRY_VERIFY(m_view->isVisible());
    // The screen has slid into place.
    QTRY_VERIFY(!m_login->navigation()->isSliding());
}

void TestRegistroView::cleanup()
{
    delete m_login;
    ApiClient::setBaseUrlOverride(std::nullopt);
    m_server.reset();
    SessionStore::resetInstance();
}

void TestRegistroView::fill(const Form &form)
{
    typeText(m_view->nomField()->input(), form.nom);
    typeText(m_view->emailField()->input(), form.email);
    typeText(m_view->direccionField()->input(), form.direccion);
    typeText(m_view->ciudadField()->input(), form.ciudad);
    typeText(m_view->passField()->input(), form.pass);
}

void TestRegistroView::send(const Form &form)
{
    fill(form);
    QTest::mouseClick(m_view->registrarButton(), Qt::LeftButton);
}

QJsonObject TestRegistroView::lastBody() const
{
    return QJsonDocument::fromJson(m_server->requests().constLast().body).object();
}

void TestRegistroView::linkPushesAFreshScreen()
{
    NavigationStack *navigation = m_login->navigation();
    QCOMPARE(navigation->depth(), 2);
    QVERIFY(m_view->navigationTitle().isEmpty());
    QVERIFY(!m_view->isNavigationBarHidden());
    QVERIFY(navigation->bar()->backButton()->isVisible());
    for (const QString &state : {m_view->nom(), m_view->email(), m_view->direccion(),
                                 m_view->ciudad(), m_view->pass(), m_view->msg()})
        QVERIFY(state.isEmpty());

    fill({});
    m_view->bindableMsg().setValue(u"Un mensaje"_s);
    QTest::mouseClick(navigation->bar()->backButton(), Qt::LeftButton);
    QCOMPARE(navigation->depth(), 1);
    QTRY_VERIFY(!m_view);

    QTest::mouseClick(m_login->registroLink(), Qt::LeftButton);
    m_view = qobject_cast<RegistroView *>(navigation->top());
    QVERIFY(m_view);
    QCOMPARE(navigation->depth(), 2);
    QVERIFY(m_view->nom().isEmpty());
    QVERIFY(m_view->pass().isEmpty());
    QVERIFY(m_view->nomField()->input()->text().isEmpty());
    QVERIFY(m_view->messageLine()->isHidden());
}

void TestRegistroView::layoutFollowsTheScreenPlan()
{
    m_view->bindableMsg().setValue(u"Un mensaje"_s);
    QTest::qWait(20);
    const auto frame = [this](QWidget *w) {
        return QRect(w->mapTo(m_view, QPoint(0, 0)), w->size());
    };

    Text *title = m_view->title();
    QCOMPARE(title->text(), u"Crear Cuenta"_s);
    QCOMPARE(title->textStyle(), TextStyle::LargeTitle);
    QVERIFY(title->isBold());
    QCOMPARE(title->textColor(), Theme::color(SystemColor::Blue));

    const QList<std::pair<FieldBox *, QString>> fields{
        {m_view->nomField(), u"Nombre Completo"_s},
        {m_view->emailField(), u"Correo Electrónico"_s},
        {m_view->direccionField(), u"Dirección de Domicilio"_s},
        {m_view->ciudadField(), u"Ciudad"_s},
        {m_view->passField(), u"Contraseña"_s}};
    for (const auto &[field, hint] : fields)
        QCOMPARE(field->hint(), hint);
    for (CustomTextField *box : {m_view->nomField(), m_view->emailField(), m_view->direccionField(),
                                 m_view->ciudadField()}) {
        QVERIFY(!box->isDecimal());
        QCOMPARE(box->input()->echoMode(), QLineEdit::Normal);
    }
    QCOMPARE(m_view->passField()->input()->echoMode(), QLineEdit::Password);
    QCOMPARE(m_view->registrarButton()->text(), u"Registrarme"_s);

    Text *message = m_view->messageLine();
    QCOMPARE(message->textStyle(), TextStyle::Caption);
    QCOMPARE(message->textColor(), Theme::color(SystemColor::Red));
    QCOMPARE(message->lineAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // Top to bottom under the bar and the 24-point padding, 16 points apart, 8 more under the
    // password box.
    QCOMPARE(frame(title).top(), NavigationStack::barHeight + 24);
    const QList<std::pair<QWidget *, int>> order{{title, 16},
                                                 {m_view->nomField(), 16},
                                                 {m_view->emailField(), 16},
                                                 {m_view->direccionField(), 16},
                                                 {m_view->ciudadField(), 16},
                                                 {m_view->passField(), 8 + 16},
                                                 {m_view->registrarButton(), 16},
                                                 {message, 0}};
    for (int i = 0; i + 1 < order.size(); ++i) {
        const int gap = frame(order[i + 1].first).top() - frame(order[i].first).bottom() - 1;
        QVERIFY2(gap == order[i].second, qPrintable(u"after child %1: %2"_s.arg(i + 1).arg(gap)));
    }
    // Boxes and button stretch between the paddings; title and message are centred.
    for (const auto &[field, hint] : fields) {
        QCOMPARE(frame(field).left(), 24);
        QCOMPARE(frame(field).width(), m_view->width() - 48);
    }
    QCOMPARE(frame(m_view->registrarButton()).left(), 24);
    QCOMPARE(frame(m_view->registrarButton()).width(), m_view->width() - 48);
    for (QWidget *centred : {static_cast<QWidget *>(title), static_cast<QWidget *>(message)}) {
        const QRect r = frame(centred);
        QVERIFY(qAbs(r.left() - (m_view->width() - r.right() - 1)) <= 1);
    }

    // The backdrop reaches under the bar and to the bottom edge.
    QVERIFY(m_view->scrollArea()->showsIndicator());
    const QImage picture = m_login->grab().toImage();
    const QColor underBar = picture.pixelColor(picture.width() / 2, 4);
    const QColor bottom = picture.pixelColor(picture.width() / 2, picture.height() - 4);
    QCOMPARE(underBar, bottom);
    QVERIFY(underBar != QColor(Qt::white));
}

void TestRegistroView::scrollsWhenTheWindowIsShort()
{
    m_login->resize(Theme::windowWidth, 360);
    QScrollBar *bar = m_view->scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTest::qWait(20);
    const QRect button(m_view->registrarButton()->mapTo(m_view, QPoint(0, 0)),
                       m_view->registrarButton()->size());
    QVERIFY(m_view->rect().contains(button));
}

void TestRegistroView::incompleteFormSendsNothing_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    const QList<std::pair<const char *, QString>> blanks{
        {"empty", QString()},
        {"spaces", u"   "_s},
        {"tab and no-break space", u"\t\u00A0"_s},
        {"ideographic and thin space", u"\u3000\u2009"_s},
        {"line breaks", u"\n\r\u2028\u0085"_s}};
    const char *names[] = {"nom", "email", "direccion", "ciudad", "pass"};
    for (int field = 0; field < 5; ++field)
        for (const auto &[kind, value] : blanks)
            QTest::addRow("%s, %s", names[field], kind) << field << value;
}

void TestRegistroView::incompleteFormSendsNothing()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    fill({});
    QBindable<QString> bindables[]
        = {m_view->bindableNom(), m_view->bindableEmail(), m_view->bindableDireccion(),
           m_view->bindableCiudad(), m_view->bindablePass()};
    bindables[field].setValue(value);
    QVERIFY(m_view->messageLine()->isHidden());

    QTest::mouseClick(m_view->registrarButton(), Qt::LeftButton);

    QCOMPARE(m_view->messageLine()->text(), incomplete);
    QVERIFY(m_view->messageLine()->isVisible());
    QCOMPARE(bindables[field].value(), value); // the field keeps what was typed
    QVERIFY(!m_server->waitForRequests(1, 200ms));
}

void TestRegistroView::weakPasswordSendsNothing_data()
{
    QTest::addColumn<QString>("pass");
    QTest::newRow("no capital") << u"secreta#1"_s;
    QTest::newRow("no special") << u"Secreta1"_s;
    QTest::newRow("accented capital only") << u"Ásecreta!"_s;
    QTest::newRow("combining mark is no special") << u"Secreta\u0301"_s;
    QTest::newRow("outer spaces are trimmed away") << u"  Secreta1  "_s;
    QTest::newRow("special on an earlier line") << u"secreta!\nSecreta"_s;
}

void TestRegistroView::weakPasswordSendsNothing()
{
    QFETCH(QString, pass);
    fill({});
    m_view->bindablePass().setValue(pass);
    QTest::mouseClick(m_view->registrarButton(), Qt::LeftButton);

    QCOMPARE(m_view->messageLine()->text(), weakPassword);
    QVERIFY(m_view->messageLine()->isVisible());
    QVERIFY(!m_server->waitForRequests(1, 200ms));
}

void TestRegistroView::incompleteFormHidesAWeakPassword()
{
    Form form;
    form.direccion = u" "_s;
    form.pass = u"debil"_s;
    send(form);
    QCOMPARE(m_view->msg(), incomplete);
    QVERIFY(!m_server->waitForRequests(1, 200ms));
}

void TestRegistroView::sendsTheTrimmedValues()
{
    m_server->enqueue(u"/api_registro.php"_s, {200, R"({"status":"error"})"});
    Form form;
    form.nom = u"  María Núñez\u00A0"_s;
    form.email = u"\u3000ana@correo.com "_s;
    form.direccion = u" Calle 50,  Edificio Sol "_s;
    form.ciudad = u"\tPanamá"_s;
    form.pass = u" Clave Segura "_s; // the inner space is its special character
    fill(form);
    m_view->bindableCiudad().setValue(u"\n\u2028"_s + form.ciudad + u"\r\n\u0085"_s);
    QTest::mouseClick(m_view->registrarButton(), Qt::LeftButton);

    QVERIFY(m_server->waitForRequests(1));
    const TestHttpServer::Request request = m_server->requests().constFirst();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.pathOnly(), "/api_registro.php");
    QCOMPARE(lastBody(), QJsonObject({{u"nombre"_s, u"María Núñez"_s},
                                      {u"email"_s, u"ana@correo.com"_s},
                                      {u"password"_s, u"Clave Segura"_s},
                                      {u"direccion"_s, u"Calle 50,  Edificio Sol"_s},
                                      {u"ciudad"_s, u"Panamá"_s}}));
    // The fields stay as typed.
    QCOMPARE(m_view->nom(), form.nom);
    QCOMPARE(m_view->pass(), form.pass);
    QCOMPARE(m_view->emailField()->input()->text(), form.email);
}

void TestRegistroView::everyValidTapSendsAgain()
{
    m_server->setResponder(u"/api_registro.php"_s, [](const TestHttpServer::Request &) {
        return TestHttpServer::Reply{200, R"({"status":"error","message":"No"})"};
    });
    send();
    QTest::mouseClick(m_view->registrarButton(), Qt::LeftButton);
    QVERIFY(m_server->waitForRequests(2));
    QVERIFY(m_view->registrarButton()->isEnabled());
}

void TestRegistroView::successWritesTheSession_data()
{
    QTest::addColumn<QByteArray>("members"); // of the reply besides "status"
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<QString>("nombre");
    const QString typed = u"Ana Pérez"_s;
    QTest::newRow("id 57, no nombre") << QByteArray(R"("id":"57")") << qint64(57) << typed;
    QTest::newRow("id and nombre")
        << QByteArray(R"("id":"12","nombre":"Ana P.")") << qint64(12) << u"Ana P."_s;
    QTest::newRow("nombre null") << QByteArray(R"("id":"12","nombre":null)") << qint64(12) << typed;
    QTest::newRow("nombre empty") << QByteArray(R"("id":"12","nombre":"")") << qint64(12)
                                  << QString();
    QTest::newRow("no id") << QByteArray(R"("nombre":"Ana P.")") << qint64(0) << u"Ana P."_s;
    QTest::newRow("id not decimal") << QByteArray(R"("id":"12a")") << qint64(0) << typed;
    QTest::newRow("id with space") << QByteArray(R"("id":" 12")") << qint64(0) << typed;
    QTest::newRow("id minus 5") << QByteArray(R"("id":"-5")") << qint64(-5) << typed;
    QTest::newRow("id beyond 64 bits")
        << QByteArray(R"("id":"9223372036854775808")") << qint64(0) << typed;
}

void TestRegistroView::successWritesTheSession()
{
    QFETCH(QByteArray, members);
    QFETCH(qint64, userId);
    QFETCH(QString, nombre);
    SessionStore &session = SessionStore::instance();
    session.setUserId(99); // so that a 0 is seen to be written
    session.setUserNombre(u"antes"_s);
    session.setUserAvatar("avatar bytes");
    // A message from before stays: success does not touch it.
    m_view->bindableMsg().setValue(u"Mensaje anterior"_s);
    m_server->enqueue(u"/api_registro.php"_s, {200, R"({"status":"success",)" + members + "}"});
    Form form;
    form.nom = u" Ana Pérez "_s;
    form.email = u" ana@correo.com\u00A0"_s;
    send(form);

    QTRY_COMPARE_WITH_TIMEOUT(session.userEmail(), u"ana@correo.com"_s, 10000);
    QCOMPARE(session.userId(), userId);
    QCOMPARE(session.userNombre(), nombre);
    // A new account: the photo of whoever used the app before is gone.
    QVERIFY(session.userAvatar().isEmpty());
    QCOMPARE(m_view->msg(), u"Mensaje anterior"_s);
    QCOMPARE(m_login->navigation()->top(), m_view.data()); // the screen does not navigate

    SessionStore::resetInstance();
    QCOMPARE(SessionStore::instance().userId(), userId);
}

void TestRegistroView::failureShowsItsText_data()
{
    QTest::addColumn<TestHttpServer::Reply>("reply");
    QTest::addColumn<QString>("message");
    const QString fallback = u"Error al registrar"_s;
    QTest::newRow("e-mail taken, verbatim")
        << TestHttpServer::Reply{409,
                                 R"({"status":"error","message":"Ese correo ya está registrado"})"}
        << u"Ese correo ya está registrado"_s;
    QTest::newRow("Success capitalised")
        << TestHttpServer::Reply{200, R"({"status":"Success","id":"5","message":"Hola"})"}
        << u"Hola"_s;
    QTest::newRow("error, no message")
        << TestHttpServer::Reply{200, R"({"status":"error","id":"5"})"} << fallback;
    QTest::newRow("no status") << TestHttpServer::Reply{200, R"({"id":"5"})"} << fallback;
    QTest::newRow("id as a number")
        << TestHttpServer::Reply{200, R"({"status":"success","id":5})"} << fallback;
    QTest::newRow("not JSON") << TestHttpServer::Reply{200, "<html>oops</html>"} << fallback;
    QTest::newRow("empty body") << TestHttpServer::Reply{200, ""} << fallback;
    QTest::newRow("dropped") << TestHttpServer::Reply::drop() << fallback;
    QTest::newRow("no service") << TestHttpServer::Reply() << fallback;
}

void TestRegistroView::failureShowsItsText()
{
    QFETCH(TestHttpServer::Reply, reply);
    QFETCH(QString, message);
    SessionStore &session = SessionStore::instance();
    session.setUserNombre(u"Sin tocar"_s);
    session.setUserEmail(u"antes@correo.com"_s);
    if (QTest::currentDataTag() == "no service"_ba)
        ApiClient::setBaseUrlOverride(TestHttpServer::closedPortUrl());
    else
        m_server->enqueue(u"/api_registro.php"_s, reply);
    send();

    QTRY_COMPARE_WITH_TIMEOUT(m_view->messageLine()->text(), message, 10000);
    QVERIFY(m_view->messageLine()->isVisible());
    QCOMPARE(session.userId(), qint64(0));
    QCOMPARE(session.userNombre(), u"Sin tocar"_s);
    QCOMPARE(session.userEmail(), u"antes@correo.com"_s);
}

void TestRegistroView::emptyFailureMessageHidesTheLine()
{
    m_view->bindableMsg().setValue(u"Mensaje anterior"_s);
    m_server->enqueue(u"/api_registro.php"_s, {200, R"({"status":"error","message":""})"});
    send();
    QTRY_VERIFY_WITH_TIMEOUT(m_view->messageLine()->isHidden(), 10000);
    QCOMPARE(m_view->msg(), QString());
}

void TestRegistroView::lastReplyToArriveDecides_data()
{
    QTest::addColumn<QByteArray>("slow");
    QTest::addColumn<QByteArray>("fast");
    QTest::newRow("two refusals") << QByteArray(R"({"status":"error","message":"primera"})")
                                  << QByteArray(R"({"status":"error","message":"segunda"})");
    QTest::newRow("two successes")
        << QByteArray(R"({"status":"success","id":"1","nombre":"primera"})")
        << QByteArray(R"({"status":"success","id":"2","nombre":"segunda"})");
}

void TestRegistroView::lastReplyToArriveDecides()
{
    QFETCH(QByteArray, slow);
    QFETCH(QByteArray, fast);
    m_server->enqueue(u"/api_registro.php"_s, TestHttpServer::Reply{200, slow}.after(600ms));
    m_server->enqueue(u"/api_registro.php"_s, TestHttpServer::Reply{200, fast});
    send();
    QVERIFY(m_server->waitForRequests(1));
    QTest::mouseClick(m_view->registrarButton(), Qt::LeftButton);
    QVERIFY(m_server->waitForRequests(2));

    const auto outcome = [this] {
        return m_view->msg().isEmpty() ? SessionStore::instance().userNombre() : m_view->msg();
    };
    QTRY_COMPARE_WITH_TIMEOUT(outcome(), u"segunda"_s, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(outcome(), u"primera"_s, 10000);
    if (m_view->msg().isEmpty())
        QCOMPARE(SessionStore::instance().userId(), qint64(1));
}

void TestRegistroView::lateReplyStillWritesTheSession()
{
    m_server->enqueue(u"/api_registro.php"_s,
                      TestHttpServer::Reply{200, R"({"status":"success","id":"57"})"}.after(300ms));
    Form form;
    form.nom = u" Ana Pérez "_s;
    send(form);
    QVERIFY(m_server->waitForRequests(1));
    m_login->navigation()->pop();
    QTRY_VERIFY(!m_view);

    SessionStore &session = SessionStore::instance();
    QTRY_COMPARE_WITH_TIMEOUT(session.userId(), qint64(57), 10000);
    QCOMPARE(session.userNombre(), u"Ana Pérez"_s);
    QCOMPARE(session.userEmail(), u"ana@correo.com"_s);
}

void TestRegistroView::lateFailureToAGoneScreenIsHarmless()
{
    m_server->enqueue(
        u"/api_registro.php"_s,
        TestHttpServer::Reply{200, R"({"status":"error","message":"No"})"}.after(300ms));
    send();
    QVERIFY(m_server->waitForRequests(1));
    delete m_login; // the whole stack goes, as when the root is replaced
    QVERIFY(!m_view);
    QTest::qWait(600);
    QCOMPARE(SessionStore::instance().userId(), qint64(0));
    QVERIFY(SessionStore::instance().userEmail().isEmpty());
}

QTEST_MAIN(TestRegistroView)
#include "tst_registroview.moc"
