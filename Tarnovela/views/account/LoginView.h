// The screen shown while nobody is logged in: e-mail and password, the login button, the
// password-recovery dialog and the way to registration. It is the root of its own navigation
// stack, so that registration is pushed over it.
//
// A successful login only writes the session ("user_id", "user_nombre", "user_email"); the root
// routing then replaces this screen. A reply that comes after the screen is gone still writes the
// session; what it would have shown on the screen is dropped.
#pragma once

#include <QBindable>
#include <QProperty>
#include <QString>
#include <QWidget>

class Alert;
class CustomSecureField;
class CustomTextField;
class NavigationStack;
class QAbstractButton;
class Screen;
class Text;

class LoginView : public QWidget
{
    Q_OBJECT

public:
    explicit LoginView(QWidget *parent = nullptr);
    ~LoginView() override;

    // Screen state.
    QString email() const { return m_email; }
    QString pass() const { return m_pass; }
    QString msg() const { return m_msg; }
    bool showRecuperarDialog() const { return m_showRecuperarDialog; }
    QString recuperarEmail() const { return m_recuperarEmail; }
    QBindable<QString> bindableEmail() { return &m_email; }
    QBindable<QString> bindablePass() { return &m_pass; }
    QBindable<QString> bindableMsg() { return &m_msg; }
    QBindable<bool> bindableShowRecuperarDialog() { return &m_showRecuperarDialog; }
    QBindable<QString> bindableRecuperarEmail() { return &m_recuperarEmail; }

    // The login button.
    void login();
    // The "¿Olvidaste tu contraseña?" button: the dialog opens with an empty box.
    void openRecuperarDialog();
    // The dialog's "Enviar" button.
    void sendRecuperar();
    // The registration link: pushes a fresh registration screen.
    void openRegistro();

    NavigationStack *navigation() const { return m_navigation; }
    CustomTextField *emailField() const { return m_emailField; }
    CustomSecureField *passField() const { return m_passField; }
    QAbstractButton *forgotButton() const { return m_forgotButton; }
    QAbstractButton *loginButton() const { return m_loginButton; }
    Text *messageLine() const { return m_messageLine; }
    QAbstractButton *registroLink() const { return m_registroLink; }
    Alert *recuperarDialog() const { return m_recuperarDialog; }

private:
    Screen *buildContent();

    QProperty<QString> m_email;
    QProperty<QString> m_pass;
    QProperty<QString> m_msg;
    QProperty<bool> m_showRecuperarDialog{false};
    QProperty<QString> m_recuperarEmail;

    NavigationStack *m_navigation = nullptr;
    CustomTextField *m_emailField = nullptr;
    CustomSecureField *m_passField = nullptr;
    QAbstractButton *m_forgotButton = nullptr;
    QAbstractButton *m_loginButton = nullptr;
    Text *m_messageLine = nullptr;
    QAbstractButton *m_registroLink = nullptr;
    Alert *m_recuperarDialog = nullptr;
};
