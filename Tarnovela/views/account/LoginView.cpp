#include "views/account/LoginView.h"

#include "core/ApiClient.h"
#include "core/AppSettings.h"
#include "ui/Alert.h"
#include "ui/AssetImage.h"
#include "ui/Edge.h"
#include "ui/NavigationStack.h"
#include "ui/PrimaryButton.h"
#include "ui/Screen.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"
#include "ui/forms/CustomSecureField.h"
#include "ui/forms/CustomTextField.h"
#include "views/account/RegistroView.h"
#include "views/account/SignIn.h"
#include "views/account/UserId.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

LoginView::LoginView(QWidget *parent)
    : QWidget(parent)
{
    m_navigation = new NavigationStack(buildContent(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigation);

    m_recuperarDialog = new Alert(u"Recuperar Contraseña"_s, this);
    m_recuperarDialog->setMessage(u"Se enviará una solicitud con el enlace de cambio a "_s
                                  + AppSettings::supportEmail.toString() + u"."_s);
    m_recuperarDialog->addTextField(u"Ingresa tu correo registrado"_s, &m_recuperarEmail);
    m_recuperarDialog->addButton(u"Enviar"_s, Alert::Default, [this] { sendRecuperar(); });
    m_recuperarDialog->addButton(u"Cancelar"_s, Alert::Cancel);
    m_recuperarDialog->bindPresented(&m_showRecuperarDialog);
}

LoginView::~LoginView() = default;

Screen *LoginView::buildContent()
{
    auto *content = new Screen;
    auto *stack = Stack::vertical(Qt::AlignHCenter, 16);
    stack->setPadding(Edge::all(32));
    stack->setBackground(Theme::backdrop());

    auto *logo = new AssetImage(u"tarnova_logo"_s, AssetImage::Fit);
    logo->setFixedSize(160, 160);
    stack->add(logo, Edge::bottom(8));

    stack->add((new Text(u"Ingresa a tu panel logístico"_s))->color(SystemColor::Gray),
               Edge::bottom(24));

    m_emailField = stack->add(new CustomTextField(u"Correo Electrónico"_s, &m_email, false));
    m_passField = stack->add(new CustomSecureField(u"Contraseña"_s, &m_pass));

    auto *forgotRow = Stack::horizontal(Qt::AlignVCenter);
    forgotRow->addFlexibleSpace();
    m_forgotButton = forgotRow->add(new TextButton(
        u"¿Olvidaste tu contraseña?"_s, TextStyle::Caption, SystemColor::Blue, Theme::Bold));
    stack->add(forgotRow, Edge::bottom(16));

    m_loginButton = stack->add(new PrimaryButton(u"Iniciar Sesión"_s));

    m_messageLine = stack->add((new Text({}, TextStyle::Caption))
                                   ->color(SystemColor::Red)
                                   ->centredLines()
                                   ->bind(&m_msg)
                                   ->hideWhileEmpty()
                                   ->announced());

    m_registroLink = stack->add(new TextButton(u"¿No tienes cuenta? Regístrate aquí"_s,
                                               TextStyle::Body, SystemColor::Blue, Theme::Bold),
                                Edge::top(16));

    // No flexible space: the padded stack is as tall as its content, centred in the screen;
    // on a screen too short for it, it scrolls.
    Stack::centreOrScrollIn(content, stack);

    connect(m_forgotButton, &QAbstractButton::clicked, this, &LoginView::openRecuperarDialog);
    connect(m_loginButton, &QAbstractButton::clicked, this, &LoginView::login);
    connect(m_registroLink, &QAbstractButton::clicked, this, &LoginView::openRegistro);
    return content;
}

void LoginView::login()
{
    if (m_email.value().isEmpty() || m_pass.value().isEmpty()) {
        m_msg = u"Completa los campos"_s;
        return;
    }
    ApiClient().post(u"api_login.php"_s, LoginRequest{m_email, m_pass},
                     [self = QPointer<LoginView>(this),
                      sentEmail = m_email.value()](std::optional<LoginResponse> reply) {
                         if (isSuccess(reply)) {
                             // The session belongs to the app, not to this screen: written even
                             // when the screen is gone, then with the e-mail as it was sent.
                             const QString email = self ? self->email() : sentEmail;
                             SignIn::writeSession(SignIn::whoSignsIn(email),
                                                  UserId::fromReply(reply->id),
                                                  reply->nombre.value_or(QString()), email);
                             return;
                         }
                         if (self)
                             self->m_msg = reply && reply->message ? *reply->message
                                                                   : u"Error de credenciales"_s;
                     });
}

void LoginView::openRecuperarDialog()
{
    m_recuperarEmail = QString();
    m_showRecuperarDialog = true;
}

void LoginView::sendRecuperar()
{
    if (m_recuperarEmail.value().isEmpty())
        return;
    ApiClient().post(u"api_recuperar.php"_s, RecuperarRequest{m_recuperarEmail},
                     [self = QPointer<LoginView>(this)](std::optional<StandardResponse> reply) {
                         if (self)
                             self->m_msg = reply && reply->message ? *reply->message
                                                                   : u"Solicitud procesada"_s;
                     });
}

void LoginView::openRegistro()
{
    m_navigation->push(new RegistroView);
}
