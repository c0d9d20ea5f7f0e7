#include "views/account/RegistroView.h"

#include "core/ApiClient.h"
#include "text/PasswordRule.h"
#include "ui/Edge.h"
#include "ui/PrimaryButton.h"
#include "ui/ScrollArea.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/forms/CustomSecureField.h"
#include "ui/forms/CustomTextField.h"
#include "views/account/SignIn.h"
#include "views/account/UserId.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

RegistroView::RegistroView(QWidget *parent)
    : Screen(parent)
{
    setBackdrop(Theme::backdrop());

    auto *stack = Stack::vertical(Qt::AlignHCenter, 16);
    stack->setPadding(Edge::all(24));

    m_title = stack->add(
        (new Text(u"Crear Cuenta"_s, TextStyle::LargeTitle))->bold()->color(SystemColor::Blue));
    m_nomField = stack->add(new CustomTextField(u"Nombre Completo"_s, &m_nom, false));
    m_emailField = stack->add(new CustomTextField(u"Correo Electrónico"_s, &m_email, false));
    m_direccionField
        = stack->add(new CustomTextField(u"Dirección de Domicilio"_s, &m_direccion, false));
    m_ciudadField = stack->add(new CustomTextField(u"Ciudad"_s, &m_ciudad, false));
    m_passField = stack->add(new CustomSecureField(u"Contraseña"_s, &m_pass), Edge::bottom(8));
    m_registrarButton = stack->add(new PrimaryButton(u"Registrarme"_s));
    m_messageLine = stack->add((new Text({}, TextStyle::Caption))
                                   ->color(SystemColor::Red)
                                   ->centredLines()
                                   ->bind(&m_msg)
                                   ->hideWhileEmpty()
                                   ->announced());

    m_scroll = new ScrollArea(stack, Qt::Vertical, ScrollArea::ShowsIndicator);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    connect(m_registrarButton, &QAbstractButton::clicked, this, &RegistroView::registrar);
}

void RegistroView::registrar()
{
    const QString nombre = m_nom.value().trimmed();
    const QString email = m_email.value().trimmed();
    const QString direccion = m_direccion.value().trimmed();
    const QString ciudad = m_ciudad.value().trimmed();
    const QString password = m_pass.value().trimmed();

    if (nombre.isEmpty() || email.isEmpty() || direccion.isEmpty() || ciudad.isEmpty()
        || password.isEmpty()) {
        m_msg = u"Por favor completa todos los campos"_s;
        return;
    }
    if (!PasswordRule::accepts(password)) {
        m_msg = u"La contraseña debe incluir al menos una mayúscula y un carácter especial"_s;
        return;
    }

    ApiClient().post(
        u"api_registro.php"_s, RegistroRequest{nombre, email, password, direccion, ciudad},
        [self = QPointer<RegistroView>(this), nombre, email](std::optional<LoginResponse> reply) {
            if (isSuccess(reply)) {
                // The session belongs to the app, not to this screen: written even when the
                // screen is gone.
                // A new account: whatever photo is stored is someone else's.
                SignIn::writeSession(SignIn::Customer::New, UserId::fromReply(reply->id),
                                     reply->nombre.value_or(nombre), email);
                return;
            }
            if (self)
                self->m_msg = reply && reply->message ? *reply->message : u"Error al registrar"_s;
        });
}
