// The pre-alert form: the customer tells the courier that a package is on its way to the
// warehouse, with its tracking number, the shop, the declared value, the contents and the shop's
// invoice. "Enviar Prealerta" sends one pre-alert and shows the outcome under the button: on
// success "Prealerta enviada", and the form is cleared for the next package; on anything else
// "Error al enviar la prealerta", and everything stays. Pushed from the dashboard's "Prealertar"
// tile; the bar's back control closes it.
//
// The tracking number is the one field the form needs: without one nothing is sent and the note
// above the button says so. The invoice is chosen with the desktop's file chooser and read off
// the UI thread (FacturaFile); a file that is too large, of another kind or unreadable is
// refused with a note, and whatever invoice was attached before stays. The declared value is
// read as the quote form reads its numbers (DecimalText).
#pragma once

#include "models/Responses.h"
#include "views/requests/FacturaFile.h"

#include "ui/Screen.h"

#include <QProperty>
#include <QString>

#include <optional>

class CustomTextField;
class QAbstractButton;
class Text;

class PrealertaView : public Screen
{
    Q_OBJECT

public:
    explicit PrealertaView(QWidget *parent = nullptr);
    ~PrealertaView() override;

    // The session's "user_id", read live.
    qint64 userId() const;
    QString tracking() const { return m_tracking; }
    QString tienda() const { return m_tienda; }
    QString valor() const { return m_valor; }
    QString descripcion() const { return m_descripcion; }
    std::optional<Factura> factura() const { return m_factura; }
    // The outcome of the last send: one of the screen's two fixed texts, or empty.
    QString msg() const { return m_msg; }
    // Why the form refused to send or to take a file; empty when nothing was refused.
    QString aviso() const { return m_aviso; }

    // "Adjuntar factura": opens the file chooser.
    void chooseFactura();
    // A file chosen: reads and checks it. Only the latest choice counts.
    void attach(const QString &path);
    // "Quitar factura".
    void removeFactura();
    // "Enviar Prealerta".
    void send();

private:
    // What a send took from the form, as typed: a success clears only what still holds it.
    struct Sent
    {
        QString tracking;
        QString tienda;
        QString valor;
        QString descripcion;
        std::optional<Factura> factura;
    };

    QWidget *buildFacturaSection();
    void handleReply(const std::optional<StandardResponse> &reply, const Sent &sent);
    void applyRead(const FacturaFile::Read &read);
    void showFactura();

    QProperty<QString> m_tracking;
    QProperty<QString> m_tienda;
    QProperty<QString> m_valor;
    QProperty<QString> m_descripcion;
    QProperty<std::optional<Factura>> m_factura;
    QProperty<QString> m_msg;
    QProperty<QString> m_aviso;
    QProperty<QString> m_facturaHint;
    QPropertyNotifier m_facturaNotifier;
    // Counts the files chosen; a read applies only while it is the latest.
    quint64 m_reads = 0;
    bool m_reading = false;

    CustomTextField *m_trackingField = nullptr;
    QAbstractButton *m_adjuntar = nullptr;
    QWidget *m_facturaCard = nullptr;
    Text *m_facturaNombre = nullptr;
    Text *m_facturaDetalle = nullptr;
    QAbstractButton *m_quitar = nullptr;
};
