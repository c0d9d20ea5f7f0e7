// The registration screen, pushed over the login screen: name, e-mail, address, city and
// password, checked on the device and sent trimmed. A successful reply writes the session like a
// login does; the root routing then replaces the whole login stack, this screen included. A reply
// that comes after the screen is gone still writes the session; what it would have shown on the
// screen is dropped.
#pragma once

#include "ui/Screen.h"

#include <QBindable>
#include <QProperty>
#include <QString>

class CustomSecureField;
class CustomTextField;
class QAbstractButton;
class ScrollArea;
class Text;

class RegistroView : public Screen
{
    Q_OBJECT

public:
    explicit RegistroView(QWidget *parent = nullptr);

    // Screen state.
    QString nom() const { return m_nom; }
    QString email() const { return m_email; }
    QString direccion() const { return m_direccion; }
    QString ciudad() const { return m_ciudad; }
    QString pass() const { return m_pass; }
    QString msg() const { return m_msg; }
    QBindable<QString> bindableNom() { return &m_nom; }
    QBindable<QString> bindableEmail() { return &m_email; }
    QBindable<QString> bindableDireccion() { return &m_direccion; }
    QBindable<QString> bindableCiudad() { return &m_ciudad; }
    QBindable<QString> bindablePass() { return &m_pass; }
    QBindable<QString> bindableMsg() { return &m_msg; }

    // The "Registrarme" button.
    void registrar();

    ScrollArea *scrollArea() const { return m_scroll; }
    Text *title() const { return m_title; }
    CustomTextField *nomField() const { return m_nomField; }
    CustomTextField *emailField() const { return m_emailField; }
    CustomTextField *direccionField() const { return m_direccionField; }
    CustomTextField *ciudadField() const { return m_ciudadField; }
    CustomSecureField *passField() const { return m_passField; }
    QAbstractButton *registrarButton() const { return m_registrarButton; }
    Text *messageLine() const { return m_messageLine; }

private:
    QProperty<QString> m_nom;
    QProperty<QString> m_email;
    QProperty<QString> m_direccion;
    QProperty<QString> m_ciudad;
    QProperty<QString> m_pass;
    QProperty<QString> m_msg;

    ScrollArea *m_scroll = nullptr;
    Text *m_title = nullptr;
    CustomTextField *m_nomField = nullptr;
    CustomTextField *m_emailField = nullptr;
    CustomTextField *m_direccionField = nullptr;
    CustomTextField *m_ciudadField = nullptr;
    CustomSecureField *m_passField = nullptr;
    QAbstractButton *m_registrarButton = nullptr;
    Text *m_messageLine = nullptr;
};
