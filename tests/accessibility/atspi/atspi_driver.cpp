// The app as it starts for a user, with a short splash, against a canned loopback service, for
// the screen-reader test over the desktop's accessibility bus (tst_atspi.py). It starts logged
// out with a session of its own. The service knows one customer, whose password is "secreto9":
// any other password gets the service's refusal. The customer has three packages, and every
// quote is refused.
#include "TestHttpServer.h"
#include "core/ApiClient.h"
#include "core/SessionStore.h"
#include "shell/PhoneWindow.h"
#include "shell/TarnovaApp.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

TestHttpServer::Reply json(const char *body)
{
    return TestHttpServer::Reply(200, QByteArray(body));
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    Theme::prepareFonts();
    QApplication app(argc, argv);
    TarnovaApp::configureApplication(app);
    SessionStore::instance().setUserId(0);

    TestHttpServer service;
    ApiClient::setBaseUrlOverride(service.baseUrl());
    service.setResponder(u"/api_login.php"_s, [](const TestHttpServer::Request &request) {
        const QJsonObject login = QJsonDocument::fromJson(request.body).object();
        if (login.value(u"password"_s).toString() == u"secreto9"_s)
            return json(R"({"status":"success","id":"7","nombre":"Ana Pérez"})");
        return json(R"({"status":"error","message":"Correo o contraseña incorrectos"})");
    });
    service.setResponder(u"/api_paquetes.php"_s, [](const TestHttpServer::Request &) {
        return json(R"({"status":"success","paquetes":[)"
                    R"({"tracking":"TRK-001","descripcion":"Zapatos","estado":"En Miami"},)"
                    R"({"tracking":"TRK-002","descripcion":"Libros","estado":"En tránsito"},)"
                    R"({"tracking":"TRK-003","descripcion":"Teléfono","estado":"Entregado"}],)"
                    R"("cotizaciones":[]})");
    });
    service.setResponder(u"/api_cotizar.php"_s, [](const TestHttpServer::Request &) {
        return json(R"({"status":"error"})");
    });
    service.setDefaultResponder(
        [](const TestHttpServer::Request &) { return json(R"({"status":"success"})"); });

    // What was asked of the service, for the test's log when it fails.
    QObject::connect(&service, &TestHttpServer::requestReceived,
                     [](const TestHttpServer::Request &request) {
                         std::fprintf(stderr, "request: %s %s\n", request.method.constData(),
                                      request.path.constData());
                     });

    TarnovaApp::Timeline timeline;
    timeline.logoAnimation = std::chrono::milliseconds(100);
    timeline.splashDuration = std::chrono::milliseconds(300);
    timeline.fadeToRoot = std::chrono::milliseconds(50);
    TarnovaApp tarnova(timeline);
    tarnova.start();
    // No window manager hands out the keyboard: the window asks for it itself.
    tarnova.window()->activateWindow();
    return app.exec();
}
