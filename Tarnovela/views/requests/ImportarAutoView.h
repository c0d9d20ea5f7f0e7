// The vehicle-import form: make, model, year and location or auction, sent exactly as typed
// (the year stays text). "Solicitar Importación" sends one request and shows "Solicitud
// enviada" or "Error al enviar" under the button; the fields keep what was sent. Pushed from the
// dashboard; the bar's back control closes it.
#pragma once

#include "models/Responses.h"

#include "ui/Screen.h"

#include <QProperty>
#include <QString>

#include <optional>

class CustomTextField;
class QAbstractButton;
class Text;

class ImportarAutoView : public Screen
{
    Q_OBJECT

public:
    explicit ImportarAutoView(QWidget *parent = nullptr);

    // The session's "user_id", read live.
    qint64 userId() const;
    QString marca() const { return m_marca; }
    QString modelo() const { return m_modelo; }
    QString anio() const { return m_anio; }
    QString ubicacion() const { return m_ubicacion; }
    QString msg() const { return m_msg; }
    QBindable<QString> bindableMarca() { return &m_marca; }
    QBindable<QString> bindableModelo() { return &m_modelo; }
    QBindable<QString> bindableAnio() { return &m_anio; }
    QBindable<QString> bindableUbicacion() { return &m_ubicacion; }
    QBindable<QString> bindableMsg() { return &m_msg; }

    // The button: sends the four texts as they stand.
    void send();
    void handleReply(const std::optional<StandardResponse> &reply);

    CustomTextField *marcaField() const { return m_marcaField; }
    CustomTextField *modeloField() const { return m_modeloField; }
    CustomTextField *anioField() const { return m_anioField; }
    CustomTextField *ubicacionField() const { return m_ubicacionField; }
    QAbstractButton *sendButton() const { return m_sendButton; }
    Text *messageLine() const { return m_messageLine; }

private:
    QProperty<QString> m_marca;
    QProperty<QString> m_modelo;
    QProperty<QString> m_anio;
    QProperty<QString> m_ubicacion;
    QProperty<QString> m_msg;

    CustomTextField *m_marcaField = nullptr;
    CustomTextField *m_modeloField = nullptr;
    CustomTextField *m_anioField = nullptr;
    CustomTextField *m_ubicacionField = nullptr;
    QAbstractButton *m_sendButton = nullptr;
    Text *m_messageLine = nullptr;
};
