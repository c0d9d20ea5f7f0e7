// The registration screen, pushed over the login screen as the registration link does.
#include "TourContext.h"
#include "TourRegistry.h"
#include "ui/NavigationStack.h"
#include "ui/forms/CustomSecureField.h"
#include "ui/forms/CustomTextField.h"
#include "views/account/LoginView.h"
#include "views/account/RegistroView.h"

#include <QAbstractButton>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Form
{
    QString nom = u"Ana María Pérez"_s;
    QString email = u"ana.perez@correo.com"_s;
    QString direccion = u"Calle 50, Edificio Sol, Apto 4B"_s;
    QString ciudad = u"Panamá"_s;
    QString pass = u"Secreta#2024"_s;
};

RegistroView *openRegistro(TourContext &tour)
{
    auto *login = tour.show(new LoginView);
    tour.click(login->registroLink());
    return qobject_cast<RegistroView *>(login->navigation()->top());
}

RegistroView *fill(TourContext &tour, const Form &form)
{
    RegistroView *registro = openRegistro(tour);
    tour.type(registro->nomField()->input(), form.nom);
    tour.type(registro->emailField()->input(), form.email);
    tour.type(registro->direccionField()->input(), form.direccion);
    tour.type(registro->ciudadField()->input(), form.ciudad);
    tour.type(registro->passField()->input(), form.pass);
    return registro;
}

void send(TourContext &tour, RegistroView *registro)
{
    tour.click(registro->registrarButton());
    tour.waitUntil([registro] { return !registro->msg().isEmpty(); });
}

void sendWithReply(TourContext &tour, const QByteArray &body)
{
    tour.server().enqueue(u"/api_registro.php"_s, {200, body});
    send(tour, fill(tour, {}));
}

const TourRegistry::Entry registroEmpty(u"registro-1-empty"_s,
                                        [](TourContext &tour) { openRegistro(tour); });

const TourRegistry::Entry registroFilled(u"registro-2-filled"_s,
                                         [](TourContext &tour) { fill(tour, {}); });

const TourRegistry::Entry registroIncomplete(u"registro-3-incomplete"_s, [](TourContext &tour) {
    Form form;
    form.ciudad = u"   "_s;
    send(tour, fill(tour, form));
});

const TourRegistry::Entry registroWeak(u"registro-4-weak-password"_s, [](TourContext &tour) {
    Form form;
    form.pass = u"secreta2024"_s;
    send(tour, fill(tour, form));
});

const TourRegistry::Entry registroRefused(u"registro-5-email-taken"_s, [](TourContext &tour) {
    sendWithReply(tour, R"({"status":"error","message":"Ese correo ya está registrado"})");
});

const TourRegistry::Entry registroFailed(u"registro-6-failed"_s, [](TourContext &tour) {
    sendWithReply(tour, R"({"status":"error"})");
});

const TourRegistry::Entry registroLong(u"registro-7-long-message"_s, [](TourContext &tour) {
    sendWithReply(tour, R"({"status":"error","message":"No pudimos crear tu cuenta en este )"
                        R"(momento porque el servicio está en mantenimiento. Inténtalo de )"
                        R"(nuevo en unos minutos o escríbenos si el problema continúa."})");
});

} // namespace
