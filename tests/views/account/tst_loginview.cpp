// The login screen and its recovery dialog, driven through their widgets against a loopback
// peer: what is sent, what the session receives and what the message line shows.
#include "TestHttpServer.h"
#include "core/ApiClient.h"
#include "core/AppSettings.h"
#include "core/SessionStore.h"
#include "ui/Alert.h"
#include "ui/AssetImage.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/forms/CustomSecureField.h"
#include "ui/forms/CustomTextField.h"
#include "views/account/LoginView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <limits>
#include <memory>

Q_DECLARE_METATYPE(TestHttpServer::Reply)

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

class TestLoginView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layoutFollowsTheScreenPlan();
    void incompleteFormSendsNothing_data();
    void incompleteFormSendsNothing();
    void sendsTheFieldsAsTyped();
    void stateAndWidgetsAreBoundBothWays();
    void returnKeyDoesNotSubmit();
    void everyTapSendsAgain();

    void successWritesTheSession_data();
    void successWritesTheSession();
    void smallestScreen();
    void photoOfAnotherCustomerIsCleared_data();
    void photoOfAnotherCustomerIsCleared();
    void missingNombreWritesEmptyText();
    void successLeavesTheMessageAsItWas();
    void failureLeavesTheSession_data();
    void failureLeavesTheSession();
    void emptyFailureMessageHidesTheLine();

    void recoveryWithEmptyEmailSendsNothing();
    void recoveryShowsTheOutcome_data();
    void recoveryShowsTheOutcome();
    void recoveryDialogOpensEmpty();
    void recoveryReplyOnlyChangesTheMessage();
    void recoveryDialogText();

    void lateLoginReplyStillWritesTheSession();
    void lateReplyToAGoneScreenIsHarmless_data();
    void lateReplyToAGoneScreenIsHarmless();

private:
    void typeCredentials(const QString &email, const QString &pass);
    void openDialogAndSend(const QString &email);
    QJsonObject lastBody() const;

    std::unique_ptr<TestHttpServer> m_server;
    QPointer<LoginView> m_view;
};

void TestLoginView::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Theme::install(*qApp);
    ApiClient::setPostTimeoutOverride(5s);
}

void TestLoginView::init()
{
    SessionStore::resetInstance();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    m_server = std::make_unique<TestHttpServer>();
    ApiClient::setBaseUrlOverride(m_server->baseUrl());
    m_view = new LoginView;
    m_view->resize(Theme::windowWidth, Theme::windowHeight);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestLoginView::cleanup()
{
    delete m_view;
    ApiClient::setBaseUrlOverride(std::nullopt);
    m_server.reset();
    SessionStore::resetInstance();
}

void TestLoginView::typeCredentials(const QString &email, const QString &pass)
{
    QTest::keyClicks(m_view->emailField()->input(), email);
    QTest::keyClicks(m_view->passField()->input(), pass);
}

void TestLoginView::openDialogAndSend(const QString &email)
{
    QTest::mouseClick(m_view->forgotButton(), Qt::LeftButton);
    QVERIFY(m_view->recuperarDialog()->isVisible());
    QTest::keyClicks(m_view->recuperarDialog()->textField(), email);
    QTest::mouseClick(m_view->recuperarDialog()->button(u"Enviar"_s), Qt::LeftButton);
}

QJsonObject TestLoginView::lastBody() const
{
    return QJsonDocument::fromJson(m_server->requests().constLast().body).object();
}

void TestLoginView::layoutFollowsTheScreenPlan()
{
    m_view->bindableMsg().setValue(u"Un mensaje"_s);
    QTest::qWait(20);
    const auto frame = [this](QWidget *w) {
        return QRect(w->mapTo(m_view, QPoint(0, 0)), w->size());
    };
    const auto *logo = m_view->findChild<AssetImage *>();
    QVERIFY(logo);
    const Text *subtitle = nullptr;
    for (const Text *text : m_view->findChildren<Text *>())
        if (text->text() == u"Ingresa a tu panel logístico"_s)
            subtitle = text;
    QVERIFY(subtitle);
    QCOMPARE(subtitle->textColor(), Theme::color(SystemColor::Gray));

    // Top to bottom, 16 points apart plus each child's own padding.
    const QList<std::pair<QWidget *, int>> order{{const_cast<AssetImage *>(logo), 8 + 16},
                                                 {const_cast<Text *>(subtitle), 24 + 16},
                                                 {m_view->emailField(), 16},
                                                 {m_view->passField(), 16},
                                                 {m_view->forgotButton(), 16 + 16},
                                                 {m_view->loginButton(), 16},
                                                 {m_view->messageLine(), 16 + 16},
                                                 {m_view->registroLink(), 0}};
    for (int i = 0; i + 1 < order.size(); ++i) {
        const int gap = frame(order[i + 1].first).top() - frame(order[i].first).bottom() - 1;
        QVERIFY2(gap == order[i].second, qPrintable(u"after child %1: %2"_s.arg(i + 1).arg(gap)));
    }
    QCOMPARE(logo->size(), QSize(160, 160));
    QCOMPARE(frame(const_cast<AssetImage *>(logo)).left(), (m_view->width() - 160) / 2);
    // Boxes and button stretch between the 32-point paddings; the forgot button sits trailing.
    for (QWidget *wide :
         {static_cast<QWidget *>(m_view->emailField()), static_cast<QWidget *>(m_view->passField()),
          static_cast<QWidget *>(m_view->loginButton())}) {
        QCOMPARE(frame(wide).left(), 32);
        QCOMPARE(frame(wide).width(), m_view->width() - 64);
    }
    QCOMPARE(frame(m_view->forgotButton()).right(), m_view->width() - 32 - 1);
    // The padded stack sits centred in the screen's height.
    const int above = frame(const_cast<AssetImage *>(logo)).top() - 32;
    const int below = m_view->height() - (frame(m_view->registroLink()).bottom() + 1 + 32);
    QVERIFY2(qAbs(above - below) <= 1, qPrintable(u"%1 %2"_s.arg(above).arg(below)));
}

void TestLoginView::incompleteFormSendsNothing_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("pass");
    QTest::newRow("no e-mail") << QString() << u"secreto"_s;
    QTest::newRow("no password") << u"ana@correo.com"_s << QString();
    QTest::newRow("nothing") << QString() << QString();
}

void TestLoginView::incompleteFormSendsNothing()
{
    QFETCH(QString, email);
    QFETCH(QString, pass);
    typeCredentials(email, pass);
    QVERIFY(m_view->messageLine()->isHidden());

    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);

    QCOMPARE(m_view->messageLine()->text(), u"Completa los campos"_s);
    QVERIFY(m_view->messageLine()->isVisible());
    QVERIFY(!m_server->waitForRequests(1, 300ms));
}

void TestLoginView::sendsTheFieldsAsTyped()
{
    m_server->enqueue(u"/api_login.php"_s, {200, R"({"status":"error"})"});
    typeCredentials(u"  "_s, u" clave con espacios "_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);

    QVERIFY(m_server->waitForRequests(1));
    const TestHttpServer::Request request = m_server->requests().constFirst();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.pathOnly(), "/api_login.php");
    QCOMPARE(lastBody().value(u"email"_s).toString(), u"  "_s);
    QCOMPARE(lastBody().value(u"password"_s).toString(), u" clave con espacios "_s);
}

void TestLoginView::stateAndWidgetsAreBoundBothWays()
{
    typeCredentials(u"ana@correo.com"_s, u" s e "_s);
    QCOMPARE(m_view->email(), u"ana@correo.com"_s);
    QCOMPARE(m_view->pass(), u" s e "_s); // masked, and untrimmed

    // A change of the state shows in its widget, with nothing else to call.
    m_view->bindableEmail().setValue(u"otra@correo.com"_s);
    QCOMPARE(m_view->emailField()->input()->text(), u"otra@correo.com"_s);
    m_view->bindablePass().setValue(QString());
    QCOMPARE(m_view->passField()->input()->text(), QString());
    m_view->bindableMsg().setValue(u"Aviso"_s);
    QCOMPARE(m_view->messageLine()->text(), u"Aviso"_s);
    QVERIFY(m_view->messageLine()->isVisible());
    m_view->bindableMsg().setValue(QString());
    QVERIFY(m_view->messageLine()->isHidden());

    Alert *dialog = m_view->recuperarDialog();
    m_view->bindableShowRecuperarDialog().setValue(true);
    QVERIFY(dialog->isVisible());
    m_view->bindableRecuperarEmail().setValue(u"x@y.pa"_s);
    QCOMPARE(dialog->textField()->text(), u"x@y.pa"_s);
    QTest::keyClicks(dialog->textField(), u"z"_s);
    QCOMPARE(m_view->recuperarEmail(), u"x@y.paz"_s);
    m_view->bindableShowRecuperarDialog().setValue(false);
    QVERIFY(!dialog->isVisible());
}

void TestLoginView::returnKeyDoesNotSubmit()
{
    typeCredentials(u"ana@correo.com"_s, u"secreto"_s);
    QLineEdit *pass = m_view->passField()->input();
    pass->setFocus();
    QTest::keyClick(pass, Qt::Key_Return);
    QTest::keyClick(pass, Qt::Key_Enter);

    QVERIFY(!m_server->waitForRequests(1, 300ms));
    QVERIFY(m_view->msg().isEmpty());
    QVERIFY(pass->hasFocus());
}

void TestLoginView::everyTapSendsAgain()
{
    m_server->setResponder(u"/api_login.php"_s, [](const TestHttpServer::Request &) {
        return TestHttpServer::Reply{200, R"({"status":"error","message":"No"})"};
    });
    typeCredentials(u"ana@correo.com"_s, u"secreto"_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);
    QVERIFY(m_server->waitForRequests(2));
    QVERIFY(m_view->loginButton()->isEnabled());
}

void TestLoginView::successWritesTheSession_data()
{
    QTest::addColumn<QByteArray>("idMember"); // the "id" member of the reply, or empty
    QTest::addColumn<qint64>("userId");
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    QTest::newRow("12") << QByteArray(R"("id":"12",)") << qint64(12);
    QTest::newRow("absent") << QByteArray() << qint64(0);
    QTest::newRow("0") << QByteArray(R"("id":"0",)") << qint64(0);
    QTest::newRow("empty") << QByteArray(R"("id":"",)") << qint64(0);
    QTest::newRow("leading space") << QByteArray(R"("id":" 12",)") << qint64(0);
    QTest::newRow("trailing space") << QByteArray(R"("id":"12 ",)") << qint64(0);
    QTest::newRow("letter after") << QByteArray(R"("id":"12a",)") << qint64(0);
    QTest::newRow("beyond 64 bits") << QByteArray(R"("id":"9223372036854775808",)") << qint64(0);
    QTest::newRow("far beyond") << QByteArray(R"("id":"123456789012345678901234",)") << qint64(0);
    QTest::newRow("largest") << QByteArray(R"("id":"9223372036854775807",)") << max;
    QTest::newRow("smallest") << QByteArray(R"("id":"-9223372036854775808",)") << min;
    QTest::newRow("below smallest") << QByteArray(R"("id":"-9223372036854775809",)") << qint64(0);
    QTest::newRow("minus 5") << QByteArray(R"("id":"-5",)") << qint64(-5);
    QTest::newRow("plus 7") << QByteArray(R"("id":"+7",)") << qint64(7);
    QTest::newRow("sign only") << QByteArray(R"("id":"-",)") << qint64(0);
    QTest::newRow("two signs") << QByteArray(R"("id":"+-7",)") << qint64(0);
    QTest::newRow("leading zeros") << QByteArray(R"("id":"007",)") << qint64(7);
    QTest::newRow("decimal point") << QByteArray(R"("id":"12.0",)") << qint64(0);
    QTest::newRow("arabic-indic digits") << QByteArray(R"("id":"\u0661\u0662",)") << qint64(0);
}

void TestLoginView::successWritesTheSession()
{
    QFETCH(QByteArray, idMember);
    QFETCH(qint64, userId);
    SessionStore &session = SessionStore::instance();
    session.setUserId(99);             // so that a 0 is seen to be written
    session.setUserNombre(u"antes"_s); // so that the wait below is for the reply's write
    session.setUserAvatar("avatar bytes");
    session.setUserEmail(u"ana@correo.com"_s); // the same customer, who keeps the photo
    m_server->enqueue(u"/api_login.php"_s,
                      {200, "{" + idMember + R"("status":"success","nombre":"Ana Pérez"})"});
    typeCredentials(u" Ana@Correo.com"_s, u"secreto"_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(session.userNombre(), u"Ana Pérez"_s, 10000);
    QCOMPARE(session.userId(), userId);
    QCOMPARE(session.userEmail(), u" Ana@Correo.com"_s);
    QCOMPARE(session.userAvatar(), QByteArray("avatar bytes"));
    QVERIFY(m_view->msg().isEmpty());
    QVERIFY(m_view->messageLine()->isHidden());

    // What was written is what a restart reads.
    SessionStore::resetInstance();
    QCOMPARE(SessionStore::instance().userId(), userId);
}

void TestLoginView::smallestScreen()
{
    m_view->resize(320, 568);
    QAbstractButton *link = nullptr;
    for (QAbstractButton *button : m_view->findChildren<QAbstractButton *>()) {
        if (button->text() == u"¿No tienes cuenta? Regístrate aquí"_s)
            link = button;
    }
    QVERIFY(link);
    QList<AssetImage *> images = m_view->findChildren<AssetImage *>();
    QCOMPARE(images.size(), 1);
    // The logo keeps its round shape; the screen scrolls instead of squeezing it.
    QTRY_COMPARE(images.constFirst()->size(), QSize(160, 160));
    // The link wraps onto lines that all fit, and lies wholly inside its container.
    QVERIFY(link->sizeHint().width() > link->width());
    QVERIFY(link->height() >= link->heightForWidth(link->width()));
    QVERIFY(link->height() > link->sizeHint().height());
    QVERIFY(link->parentWidget()->rect().contains(link->geometry()));
    // A message of two lines is centred like the rest of the screen.
    m_server->enqueue(u"/api_login.php"_s,
                      {200, R"({"status":"error","message":"Demasiados intentos fallidos. )"
                            R"(Espera unos minutos e intenta de nuevo."})"});
    typeCredentials(u"ana@correo.com"_s, u"secreto"_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->msg().isEmpty(), 10000);
    QCOMPARE(m_view->messageLine()->lineAlignment(), Qt::AlignHCenter);
}

void TestLoginView::photoOfAnotherCustomerIsCleared_data()
{
    QTest::addColumn<QString>("storedEmail");
    QTest::addColumn<QString>("typedEmail");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the same customer") << u"ana@correo.com"_s << u"ana@correo.com"_s << true;
    QTest::newRow("the same, other letter case and spaces")
        << u"Ana@Correo.com"_s << u" ana@CORREO.com "_s << true;
    QTest::newRow("another customer") << u"ana@correo.com"_s << u"beto@correo.com"_s << false;
    QTest::newRow("nobody before") << QString() << u"beto@correo.com"_s << false;
}

void TestLoginView::photoOfAnotherCustomerIsCleared()
{
    QFETCH(QString, storedEmail);
    QFETCH(QString, typedEmail);
    QFETCH(bool, kept);
    SessionStore &session = SessionStore::instance();
    session.setUserEmail(storedEmail);
    session.setUserAvatar("photo of the customer before");
    m_server->enqueue(u"/api_login.php"_s,
                      {200, R"({"status":"success","id":"8","nombre":"Beto"})"});
    typeCredentials(typedEmail, u"secreto"_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(session.userId(), qint64(8), 10000);
    QCOMPARE(session.userAvatar(),
             kept ? QByteArray("photo of the customer before") : QByteArray());
    SessionStore::resetInstance();
    QCOMPARE(SessionStore::instance().userAvatar().isEmpty(), !kept);
}

void TestLoginView::missingNombreWritesEmptyText()
{
    SessionStore::instance().setUserNombre(u"Nombre anterior"_s);
    m_server->enqueue(u"/api_login.php"_s, {200, R"({"status":"success","id":"3"})"});
    typeCredentials(u"ana@correo.com"_s, u"secreto"_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(SessionStore::instance().userId(), qint64(3), 10000);
    QCOMPARE(SessionStore::instance().userNombre(), QString());
    QCOMPARE(SessionStore::instance().userEmail(), u"ana@correo.com"_s);
}

void TestLoginView::successLeavesTheMessageAsItWas()
{
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton); // "Completa los campos"
    m_server->enqueue(u"/api_login.php"_s, {200, R"({"status":"success","id":"abc"})"});
    typeCredentials(u"ana@correo.com"_s, u"secreto"_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(SessionStore::instance().userEmail(), u"ana@correo.com"_s, 10000);
    QCOMPARE(SessionStore::instance().userId(), qint64(0)); // the screen stays
    QCOMPARE(m_view->messageLine()->text(), u"Completa los campos"_s);
    QVERIFY(m_view->messageLine()->isVisible());
}

void TestLoginView::failureLeavesTheSession_data()
{
    QTest::addColumn<TestHttpServer::Reply>("reply");
    QTest::addColumn<QString>("message");
    const QString fallback = u"Error de credenciales"_s;
    QTest::newRow("Success capitalised")
        << TestHttpServer::Reply{200, R"({"status":"Success","id":"5","message":"Hola"})"}
        << u"Hola"_s;
    QTest::newRow("SUCCESS, no message")
        << TestHttpServer::Reply{200, R"({"status":"SUCCESS","id":"5"})"} << fallback;
    QTest::newRow("no status") << TestHttpServer::Reply{200, R"({"id":"5"})"} << fallback;
    QTest::newRow("refused with message")
        << TestHttpServer::Reply{200, R"({"status":"error","message":"Contraseña incorrecta"})"}
        << u"Contraseña incorrecta"_s;
    QTest::newRow("markup shown as text")
        << TestHttpServer::Reply{200, R"({"status":"error","message":"<b>No</b>"})"}
        << u"<b>No</b>"_s;
    QTest::newRow("not JSON") << TestHttpServer::Reply{200, "<html>oops</html>"} << fallback;
    QTest::newRow("server error page")
        << TestHttpServer::Reply{500, "<h1>Internal Server Error</h1>"} << fallback;
    QTest::newRow("dropped") << TestHttpServer::Reply::drop() << fallback;
    QTest::newRow("no service") << TestHttpServer::Reply() << fallback;
}

void TestLoginView::failureLeavesTheSession()
{
    QFETCH(TestHttpServer::Reply, reply);
    QFETCH(QString, message);
    SessionStore &session = SessionStore::instance();
    session.setUserNombre(u"Sin tocar"_s);
    session.setUserEmail(u"antes@correo.com"_s);
    if (QTest::currentDataTag() == "no service"_ba)
        ApiClient::setBaseUrlOverride(TestHttpServer::closedPortUrl());
    else
        m_server->enqueue(u"/api_login.php"_s, reply);
    typeCredentials(u"ana@correo.com"_s, u"secreto"_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(m_view->messageLine()->text(), message, 10000);
    QVERIFY(m_view->messageLine()->isVisible());
    QCOMPARE(session.userId(), qint64(0));
    QCOMPARE(session.userNombre(), u"Sin tocar"_s);
    QCOMPARE(session.userEmail(), u"antes@correo.com"_s);
}

void TestLoginView::emptyFailureMessageHidesTheLine()
{
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton); // "Completa los campos"
    QVERIFY(m_view->messageLine()->isVisible());
    m_server->enqueue(u"/api_login.php"_s, {200, R"({"status":"error","message":""})"});
    typeCredentials(u"ana@correo.com"_s, u"secreto"_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(m_view->messageLine()->isHidden(), 10000);
    QCOMPARE(m_view->msg(), QString());
}

void TestLoginView::recoveryWithEmptyEmailSendsNothing()
{
    openDialogAndSend(QString());
    QVERIFY(!m_view->recuperarDialog()->isVisible());
    QVERIFY(!m_view->showRecuperarDialog());
    QVERIFY(!m_server->waitForRequests(1, 300ms));
    QVERIFY(m_view->messageLine()->isHidden());
}

void TestLoginView::recoveryShowsTheOutcome_data()
{
    QTest::addColumn<TestHttpServer::Reply>("reply");
    QTest::addColumn<QString>("message");
    const QString fallback = u"Solicitud procesada"_s;
    QTest::newRow("message, status ignored")
        << TestHttpServer::Reply{200, R"({"status":"error","message":"Correo no registrado"})"}
        << u"Correo no registrado"_s;
    QTest::newRow("success with message")
        << TestHttpServer::Reply{200, R"({"status":"success","message":"Revisa tu correo"})"}
        << u"Revisa tu correo"_s;
    QTest::newRow("no message") << TestHttpServer::Reply{200, R"({"status":"success"})"}
                                << fallback;
    QTest::newRow("not JSON") << TestHttpServer::Reply{200, "nada"} << fallback;
    QTest::newRow("no service") << TestHttpServer::Reply() << fallback;
}

void TestLoginView::recoveryShowsTheOutcome()
{
    QFETCH(TestHttpServer::Reply, reply);
    QFETCH(QString, message);
    if (QTest::currentDataTag() == "no service"_ba)
        ApiClient::setBaseUrlOverride(TestHttpServer::closedPortUrl());
    else
        m_server->enqueue(u"/api_recuperar.php"_s, reply);
    openDialogAndSend(u" ana@correo.com "_s);
    QVERIFY(!m_view->recuperarDialog()->isVisible());

    QTRY_COMPARE_WITH_TIMEOUT(m_view->messageLine()->text(), message, 10000);
    QVERIFY(m_view->messageLine()->isVisible());
    QCOMPARE(m_view->messageLine()->textColor(), Theme::color(SystemColor::Red));
    if (QTest::currentDataTag() != "no service"_ba) {
        QCOMPARE(m_server->requests().constLast().pathOnly(), "/api_recuperar.php");
        QCOMPARE(lastBody(), QJsonObject({{u"email"_s, u" ana@correo.com "_s}}));
    }
    QCOMPARE(SessionStore::instance().userId(), qint64(0));
}

void TestLoginView::recoveryDialogOpensEmpty()
{
    Alert *dialog = m_view->recuperarDialog();
    QTest::mouseClick(m_view->forgotButton(), Qt::LeftButton);
    QTest::keyClicks(dialog->textField(), u"escrito@antes.com"_s);
    QTest::mouseClick(dialog->button(u"Cancelar"_s), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!m_view->showRecuperarDialog());
    QCOMPARE(m_view->recuperarEmail(), u"escrito@antes.com"_s); // kept until opened again

    QTest::mouseClick(m_view->forgotButton(), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QVERIFY(m_view->showRecuperarDialog());
    QCOMPARE(dialog->textField()->text(), QString());
    QCOMPARE(m_view->recuperarEmail(), QString());
    QVERIFY(!m_server->waitForRequests(1, 200ms));
}

void TestLoginView::recoveryReplyOnlyChangesTheMessage()
{
    m_server->enqueue(u"/api_recuperar.php"_s,
                      TestHttpServer::Reply{200, R"({"message":"Enviado"})"}.after(300ms));
    openDialogAndSend(u"ana@correo.com"_s);
    QVERIFY(m_server->waitForRequests(1));
    // Opened again while the reply is on its way.
    QTest::mouseClick(m_view->forgotButton(), Qt::LeftButton);
    QTest::keyClicks(m_view->recuperarDialog()->textField(), u"otra@correo.com"_s);

    QTRY_COMPARE_WITH_TIMEOUT(m_view->msg(), u"Enviado"_s, 10000);
    QVERIFY(m_view->recuperarDialog()->isVisible());
    QVERIFY(m_view->showRecuperarDialog());
    QCOMPARE(m_view->recuperarEmail(), u"otra@correo.com"_s);
    QCOMPARE(m_view->recuperarDialog()->textField()->text(), u"otra@correo.com"_s);
}

void TestLoginView::recoveryDialogText()
{
    Alert *dialog = m_view->recuperarDialog();
    QTest::mouseClick(m_view->forgotButton(), Qt::LeftButton);
    QCOMPARE(dialog->title(), u"Recuperar Contraseña"_s);
    QCOMPARE(dialog->message(), u"Se enviará una solicitud con el enlace de cambio a "_s
                                    + AppSettings::supportEmail.toString() + u"."_s);
    QCOMPARE(dialog->textField()->placeholderText(), u"Ingresa tu correo registrado"_s);
    QCOMPARE(dialog->buttons().size(), 2);
    // The dialog covers the window, so the screen below takes no taps.
    QCOMPARE(dialog->geometry(), m_view->window()->rect());
    QTest::mouseClick(
        m_view->window(), Qt::LeftButton, {},
        m_view->loginButton()->mapTo(m_view->window(), m_view->loginButton()->rect().center()));
    QVERIFY(m_view->messageLine()->isHidden());
}

void TestLoginView::lateLoginReplyStillWritesTheSession()
{
    m_server->enqueue(
        u"/api_login.php"_s,
        TestHttpServer::Reply{200, R"({"status":"success","id":"12","nombre":"Ana"})"}.after(
            300ms));
    typeCredentials(u"ana@correo.com"_s, u"secreto"_s);
    QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);
    QVERIFY(m_server->waitForRequests(1));
    delete m_view;

    QTRY_COMPARE_WITH_TIMEOUT(SessionStore::instance().userId(), qint64(12), 10000);
    QCOMPARE(SessionStore::instance().userNombre(), u"Ana"_s);
    QCOMPARE(SessionStore::instance().userEmail(), u"ana@correo.com"_s);
}

void TestLoginView::lateReplyToAGoneScreenIsHarmless_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("refused login")
        << u"/api_login.php"_s << QByteArray(R"({"status":"error","message":"No"})");
    QTest::newRow("recovery") << u"/api_recuperar.php"_s
                              << QByteArray(R"({"status":"success","message":"Listo"})");
}

void TestLoginView::lateReplyToAGoneScreenIsHarmless()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    m_server->enqueue(endpoint, TestHttpServer::Reply{200, body}.after(300ms));
    if (endpoint == u"/api_login.php"_s) {
        typeCredentials(u"ana@correo.com"_s, u"secreto"_s);
        QTest::mouseClick(m_view->loginButton(), Qt::LeftButton);
    } else {
        openDialogAndSend(u"ana@correo.com"_s);
    }
    QVERIFY(m_server->waitForRequests(1));
    delete m_view;

    // The reply comes, finds no screen, and leaves the session alone.
    QSignalSpy idWrites(&SessionStore::instance(), &SessionStore::userIdChanged);
    QTest::qWait(800);
    QCOMPARE(idWrites.count(), 0);
    QCOMPARE(SessionStore::instance().userEmail(), QString());
}

QTEST_MAIN(TestLoginView)
#include "tst_loginview.moc"
