// The shipping-quote form: air or sea, weight, declared value and contents. "Enviar Cotización"
// sends one quote request from Miami to Panama and shows the outcome under the button: on
// success "Enviado con éxito", and the three typed fields are cleared for the next quote; on
// anything else "Error al cotizar", and they stay. Pushed from the dashboard; the bar's back
// control closes it.
//
// The reply is applied one more turn of the main thread's event loop after the service client
// delivers it. Weight and value are read only when sending (DecimalText): what does not convert
// is sent as 0.
#pragma once

#include "models/Responses.h"

#include "ui/Screen.h"

#include <QProperty>
#include <QString>

#include <optional>

class CustomTextField;
class QAbstractButton;
class SegmentedPicker;
class Text;

class CotizarView : public Screen
{
    Q_OBJECT

public:
    explicit CotizarView(QWidget *parent = nullptr);

    // The session's "user_id", read live.
    qint64 userId() const;
    QString tipo() const { return m_tipo; }
    QString origen() const { return m_origen; }
    QString destino() const { return m_destino; }
    QString peso() const { return m_peso; }
    QString valor() const { return m_valor; }
    QString descripcion() const { return m_descripcion; }
    QString msg() const { return m_msg; }
    QBindable<QString> bindableTipo() { return &m_tipo; }
    QBindable<QString> bindablePeso() { return &m_peso; }
    QBindable<QString> bindableValor() { return &m_valor; }
    QBindable<QString> bindableDescripcion() { return &m_descripcion; }
    QBindable<QString> bindableMsg() { return &m_msg; }

    // The button: builds the quote request from the form and sends it.
    void send();
    void handleReply(const std::optional<StandardResponse> &reply);

    SegmentedPicker *tipoPicker() const { return m_tipoPicker; }
    CustomTextField *pesoField() const { return m_pesoField; }
    CustomTextField *valorField() const { return m_valorField; }
    CustomTextField *descripcionField() const { return m_descripcionField; }
    QAbstractButton *sendButton() const { return m_sendButton; }
    Text *messageLine() const { return m_messageLine; }

private:
    QProperty<QString> m_tipo;
    const QString m_origen;
    const QString m_destino;
    QProperty<QString> m_peso;
    QProperty<QString> m_valor;
    QProperty<QString> m_descripcion;
    QProperty<QString> m_msg;

    SegmentedPicker *m_tipoPicker = nullptr;
    CustomTextField *m_pesoField = nullptr;
    CustomTextField *m_valorField = nullptr;
    CustomTextField *m_descripcionField = nullptr;
    QAbstractButton *m_sendButton = nullptr;
    Text *m_messageLine = nullptr;
};
