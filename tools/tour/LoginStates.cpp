// The login screen and its recovery dialog.
#include "TourContext.h"
#include "TourRegistry.h"
#include "ui/Alert.h"
#include "ui/forms/CustomSecureField.h"
#include "ui/forms/CustomTextField.h"
#include "views/account/LoginView.h"

#include <QAbstractButton>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

const TourRegistry::Entry loginEmpty(u"login-1-empty"_s,
                                     [](TourContext &tour) { tour.show(new LoginView); });

const TourRegistry::Entry loginMessage(u"login-2-message"_s, [](TourContext &tour) {
    tour.server().enqueue(
        u"/api_login.php"_s,
        {200, R"({"status":"error","message":"Usuario o contraseña incorrectos"})"});
    auto *login = tour.show(new LoginView);
    tour.type(login->emailField()->input(), u"ana.perez@correo.com"_s);
    tour.type(login->passField()->input(), u"clave-equivocada"_s);
    tour.click(login->loginButton());
    tour.waitUntil([login] { return !login->msg().isEmpty(); });
});

// The smallest phone: the screen scrolls instead of squeezing the logo, and the link wraps.
const TourRegistry::Entry loginNarrow(u"login-7-320"_s, [](TourContext &tour) {
    tour.window().resize(320, 568);
    tour.show(new LoginView);
});

// A message of two lines is centred like the rest of the screen.
const TourRegistry::Entry loginLongMessage(u"login-8-long-message"_s, [](TourContext &tour) {
    tour.server().enqueue(
        u"/api_login.php"_s,
        {200,
         R"({"status":"error","message":"Demasiados intentos fallidos. Espera unos minutos e intenta de nuevo."})"});
    auto *login = tour.show(new LoginView);
    tour.type(login->emailField()->input(), u"ana.perez@correo.com"_s);
    tour.type(login->passField()->input(), u"clave-equivocada"_s);
    tour.click(login->loginButton());
    tour.waitUntil([login] { return !login->msg().isEmpty(); });
});

const TourRegistry::Entry loginTyped(u"login-3-typed"_s, [](TourContext &tour) {
    auto *login = tour.show(new LoginView);
    tour.type(login->emailField()->input(), u"ana.perez@correo.com"_s);
    tour.type(login->passField()->input(), u"Secreta#2024"_s);
});

const TourRegistry::Entry recoveryOpen(u"login-4-recovery"_s, [](TourContext &tour) {
    auto *login = tour.show(new LoginView);
    tour.click(login->forgotButton());
});

const TourRegistry::Entry recoveryTyped(u"login-5-recovery-typed"_s, [](TourContext &tour) {
    auto *login = tour.show(new LoginView);
    tour.click(login->forgotButton());
    tour.type(login->recuperarDialog()->textField(), u"ana.perez@correo.com"_s);
});

const TourRegistry::Entry recoverySent(u"login-6-recovery-sent"_s, [](TourContext &tour) {
    tour.server().enqueue(
        u"/api_recuperar.php"_s,
        {200, R"({"status":"success","message":"Revisa tu correo para cambiar la contraseña"})"});
    auto *login = tour.show(new LoginView);
    tour.click(login->forgotButton());
    tour.type(login->recuperarDialog()->textField(), u"ana.perez@correo.com"_s);
    tour.click(login->recuperarDialog()->button(u"Enviar"_s));
    tour.waitUntil([login] { return !login->msg().isEmpty(); });
});

} // namespace
